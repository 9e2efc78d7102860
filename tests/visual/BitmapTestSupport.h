// Helpers of the bitmap tests: plain top-down pixel arrays to compare with, random images, the
// pixel routines by name, the thread setting for one test, and raised texts.
#pragma once

#include "NYXLog.h"
#include "NYXPixelOps.h"
#include "NYXThread.h"
#include "VEXError.h"
#include "visual/NYXBaseBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace nBitmapTest {
using u32 = vex_uint32;

// A top-down array of pixels (bytes widened for 8 bpp).
struct tImage {
    vex_int W = 0, H = 0;
    std::vector<u32> P;
    tImage() = default;
    tImage(vex_int w, vex_int h, u32 fill = 0) : W(w), H(h), P((size_t)w * h, fill) {}
    u32 &At(vex_int x, vex_int y) { return P[(size_t)y * W + x]; }
    u32 At(vex_int x, vex_int y) const { return P[(size_t)y * W + x]; }
    u32 *Row(vex_int y) { return P.data() + (size_t)y * W; }
    bool operator==(const tImage &r) const { return W == r.W && H == r.H && P == r.P; }
};

inline tImage Pixels(const tNYXBaseBitmap &b) {
    tImage img((vex_int)b.GetWidth(), (vex_int)b.GetHeight());
    for (vex_int y = 0; y < img.H; y++)
        for (vex_int x = 0; x < img.W; x++) img.At(x, y) = b.GetPoint(x, y);
    return img;
}

inline void Load(tNYXBaseBitmap &b, const tImage &img) {
    for (vex_int y = 0; y < img.H; y++) {
        void *row = b.GetScanLineForWrite(y);
        if (b.Is32BPP())
            std::memcpy(row, img.P.data() + (size_t)y * img.W, (size_t)img.W * 4);
        else
            for (vex_int x = 0; x < img.W; x++) static_cast<vex_uint8 *>(row)[x] = (vex_uint8)img.At(x, y);
    }
}

inline tImage RandomImage(vex_int w, vex_int h, unsigned seed, bool bytes = false) {
    std::mt19937 gen(seed);
    tImage img(w, h);
    for (u32 &p : img.P) p = bytes ? gen() & 0xFF : gen();
    return img;
}

inline tNYXBaseBitmap MakeBitmap(const tImage &img, vex_uint bpp = 32) {
    tNYXBaseBitmap b(img.W, img.H, bpp);
    Load(b, img);
    return b;
}

// Every routine of the pixel-operation table by name (as filled now).
using tAnyRoutine = void (*)();
inline std::map<std::string, tAnyRoutine> RoutinesByName() {
    std::map<std::string, tAnyRoutine> m;
#define NYX_TEST_ROUTINE(name, ret, params, rule, built) m[#name] = reinterpret_cast<tAnyRoutine>(NYXPixelOpTable.name);
    NYX_PIXEL_OP_LIST(NYX_TEST_ROUTINE)
#undef NYX_TEST_ROUTINE
    return m;
}

// The text an operation raises ("" when it raises nothing).
template <typename F> std::u16string ErrorOf(F f) {
    try {
        f();
    } catch (const eVEXError &e) {
        return std::u16string(e.GetMessage().c_str());
    }
    return u"";
}

// The thread setting for the life of the object.
struct tThreads {
    vex_int Saved;
    explicit tThreads(vex_int n) : Saved(ConfiguredThreadNum) { ConfiguredThreadNum = n; }
    ~tThreads() { ConfiguredThreadNum = Saved; }
};

// The portable routines, with the shared tables.
class tBitmapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { NYXInitPixelOps(); }
};
} // namespace nBitmapTest
