// Cursor files from anywhere: static (icon directory with DIB or PNG images) and animated (RIFF) cursors
// either parse into frames whose pixels, sequence and steps agree with each other, or are refused,
// reading nothing outside the file.
#include "visual/platform/NYXCursorFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tNYXCursorData d;
    if (!NYXParseCursorFile(data, size, d))
        return 0;
    if (d.Frames.empty() || d.Sequence.empty() || d.Sequence.size() != d.StepDurations.size())
        std::abort();
    for (const tNYXCursorImage &img : d.Frames) {
        if (img.Width <= 0 || img.Height <= 0 || img.Width > NYXCursorMaxSide || img.Height > NYXCursorMaxSide ||
            img.Pixels.size() != static_cast<std::size_t>(img.Width) * img.Height || img.HotX < 0 ||
            img.HotX >= img.Width || img.HotY < 0 || img.HotY >= img.Height)
            std::abort();
    }
    for (vex_uint32 f : d.Sequence)
        if (f >= d.Frames.size())
            std::abort();
    return 0;
}
