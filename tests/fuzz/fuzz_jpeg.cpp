// JPEG files from anywhere: every load mode ends in an image or in the format's error, reading nothing
// outside the file and writing nothing outside the rows it is given.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzImageHandler(NYXLoadJPEG, data, size);
    return 0;
}
