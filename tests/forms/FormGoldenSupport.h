// Screens of forms compared loosely with golden images in tests/data/forms (WYFR_UPDATE_GOLDEN=1 writes
// them anew): glyph edges may differ by a shade, a caret may blink.
#pragma once

#include "../visual/GoldenPNG.h"
#include "NYXForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

inline void ExpectFormLooksLikeTheGolden(TNYXForm &form, const std::string &name, int framesBefore = 3)
{
    const std::string path = std::string(WYFR_TEST_DATA) + "/forms/" + name;
    for (int frame = 0; frame < framesBefore; frame++)
        form.DrawNow();
    std::vector<vex_uint32> pixels;
    vex_int width = 0, height = 0;
    ASSERT_TRUE(form.CaptureFrame(pixels, width, height));
    for (vex_uint32 &p : pixels)
        p |= 0xFF000000;
    std::vector<uint32_t> actual(pixels.begin(), pixels.end());
    if (std::getenv("WYFR_UPDATE_GOLDEN"))
    {
        ASSERT_TRUE(golden::WritePNG(path, width, height, actual));
    }
    int w = 0, h = 0;
    std::vector<uint32_t> expect;
    ASSERT_TRUE(golden::ReadPNG(path, w, h, expect)) << path;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    EXPECT_LT(golden::CountClearlyDiffering(expect, actual), expect.size() / 50) << name << ": pixels that differ clearly";
}
