// Icon rows for the pixel-routine tests: PNG images of the icon theme, read with libpng.
#include "PixelOpTestSupport.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace nPixelTest {
namespace {
constexpr const char *IconFolder = "/usr/share/icons/Adwaita/48x48";
constexpr size_t IconCount = 12;

std::vector<Row> LoadIconRows() {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overload turns a missing folder into an empty walk instead of an exception,
    // so the row list is then empty.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(IconFolder, error))
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes each run pick the same files from an unchanged
    // folder.
    std::sort(files.begin(), files.end());
    std::vector<Row> rows;
    for (size_t i = 0; i < files.size() && i < IconCount; i++) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // A file that can't be read is skipped but still counts towards IconCount.
        if (!png_image_begin_read_from_file(&image, files[i].c_str())) continue;
        image.format = PNG_FORMAT_BGRA; // bytes B, G, R, A: the engine's little-endian word
        Row pixels(image.width * image.height);
        if (!png_image_finish_read(&image, nullptr, pixels.data(), image.width * 4, nullptr)) continue;
        for (png_uint_32 y = 0; y < image.height; y++)
            rows.emplace_back(pixels.begin() + y * image.width, pixels.begin() + (y + 1) * image.width);
    }
    return rows;
}
} // namespace

const std::vector<Row> &IconRows() {
    static const std::vector<Row> rows = LoadIconRows();
    return rows;
}

std::string RunPixop(const std::string &args, int *status) {
    std::string out;
    FILE *pipe = popen((std::string(WYFR_PIXOP) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = pclose(pipe);
    // A tool killed by a signal has no exit status and reports -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

Row IconRow(size_t r, size_t n) {
    const auto &rows = IconRows();
    Row out;
    // Joins rows from row r on, wrapping round after the last one, until n pixels are there. With
    // rows of 48 pixels, n = 64 takes two rows, and resize cuts the 96 pixels back to 64.
    for (size_t i = r; out.size() < n; i++) {
        const Row &src = rows[i % rows.size()];
        out.insert(out.end(), src.begin(), src.end());
    }
    out.resize(n);
    return out;
}
} // namespace nPixelTest
