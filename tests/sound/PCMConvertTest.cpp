// Sample conversion: one table of layouts and edge values, each row run on the plain and the vector
// path; the vector loops against a model of their own rules at every alignment and tail length.
#include "sound/NYXWaveFormat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace {

// Taking int lets the rows spell bytes as plain numbers; each one is cut to its low 8 bits.
std::vector<vex_uint8> Bytes(std::initializer_list<int> b)
{
    std::vector<vex_uint8> v;
    for (int x : b)
        v.push_back(vex_uint8(x));
    return v;
}

// Copies the floats' own bit patterns, so a NaN or a value found by ScalesTo reaches the converter
// unchanged.
std::vector<vex_uint8> Floats(std::initializer_list<float> f)
{
    std::vector<vex_uint8> v(f.size() * 4);
    std::memcpy(v.data(), f.begin(), v.size());
    return v;
}

const float Nan = std::numeric_limits<float>::quiet_NaN();

// A float whose single-precision product with 32767 is exactly v.
float ScalesTo(float v)
{
    // The quotient is itself rounded, so its product with 32767 can miss v by a step or so.
    float x = v / 32767.0f;
    // Walks to the neighbouring float, up if the product is too small and down if it is too large,
    // until the product hits v. After 64 steps it gives up and returns the last x without a sign
    // of failure, so a new v needs a check like the ASSERT in the halves test. The direction
    // targets of 1 and -1 suit only values of v within the 16-bit range.
    for (int i = 0; i < 64 && x * 32767.0f != v; i++)
        x = std::nextafter(x, x * 32767.0f < v ? 1.0f : -1.0f);
    return x;
}

// One conversion: input bytes and layout; what 16-bit output and float output (when given) must hold
// on each path. An empty expectation means "not checked"; `untouched` means no value may be written.
struct tCase
{
    const char *What;
    std::vector<vex_uint8> Input;
    // Bytes is the size of one sample's container and Bits the number of its upper bits that
    // count; the rows vary them independently, even to contradictory pairs.
    vex_int Channels, Bytes, Bits;
    bool IsFloat;
    bool DownMix;
    // The two paths have separate expectations because they round halves differently inside a
    // vector group and scale full 16-bit samples differently to float.
    std::vector<vex_int16> To16Plain, To16Vector;
    std::vector<float> ToFloatPlain, ToFloatVector;
    bool Untouched = false;
};

std::vector<tCase> Cases()
{
    // The vector path multiplies 16-bit samples by 1/32767 where the plain path divides by 32768,
    // so -32768 comes out slightly below -1 there. The expectation uses the same single-precision
    // expression because the float results are compared bit for bit.
    const float m16v = float(-32768) * (1.0f / 32767.0f);
    const float p16v = float(32767) * (1.0f / 32767.0f);
    // Some rows worked through: 8-bit 255 becomes (255 - 128) * 256 = 32512, and 32512 / 32768 =
    // 0.9921875. With 12 valid bits the low four are cleared, so 0x0007 gives 0 and 0xffff gives
    // 0xfff0 = -16; that row expects the 1/32768 scale on both paths. Integer down-mix divides
    // toward zero: (-3 + 0) / 2 is -1 and 3 / 4 is 0. Float down-mix scales by 32768, so two
    // channels of -1 reach -32768, while -1 without down-mix gives -32767.
    return {
        {"8-bit 0/128/255", Bytes({0, 128, 255}), 1, 1, 8, false, false, {-32768, 0, 32512}, {-32768, 0, 32512},
         {-1.0f, 0.0f, 0.9921875f}, {-1.0f, 0.0f, 0.9921875f}},
        {"16-bit full scale", Bytes({0x00, 0x80, 0xff, 0x7f}), 1, 2, 16, false, false, {-32768, 32767},
         {-32768, 32767}, {-1.0f, 32767.0f / 32768.0f}, {m16v, p16v}},
        {"16-bit container, 12 valid bits", Bytes({0x07, 0x00, 0xff, 0xff}), 1, 2, 12, false, false, {0, -16},
         {0, -16}, {0.0f, -16.0f / 32768.0f}, {0.0f, -16.0f / 32768.0f}},
        {"24-bit extremes", Bytes({0x00, 0x00, 0x80, 0xff, 0xff, 0x7f}), 1, 3, 24, false, false, {-32768, 32767},
         {-32768, 32767}, {-1.0f, 0.99999988f}, {-1.0f, 0.99999988f}},
        {"24 valid bits in 32", Bytes({0xff, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f}), 1, 4, 24, false, false,
         {-32768, 32767}, {-32768, 32767}, {-1.0f, float(0x7fffff00 / 2147483648.0)},
         {-1.0f, float(0x7fffff00 / 2147483648.0)}},
        {"32-bit integer", Bytes({0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00}), 1, 4, 32, false, false,
         {-32768, 1}, {-32768, 1}, {-1.0f, 65536.0f / 2147483648.0f}, {-1.0f, 65536.0f / 2147483648.0f}},
        {"valid bits above the container clear nothing", Bytes({0x01, 0x00}), 1, 2, 40, false, false, {1}, {1},
         {1.0f / 32768.0f}, {1.0f / 32767.0f}},
        {"no valid bits clear everything", Bytes({0x34, 0x12, 0x56}), 1, 3, 0, false, false, {0}, {0}, {0.0f},
         {0.0f}},
        {"float +-1 and +-2", Floats({1.0f, -1.0f, 2.0f, -2.0f}), 1, 4, 32, true, false, {32767, -32767, 32767, -32768},
         {32767, -32767, 32767, -32768}, {1.0f, -1.0f, 2.0f, -2.0f}, {1.0f, -1.0f, 2.0f, -2.0f}},
        {"float halves", Floats({ScalesTo(2.5f), ScalesTo(1.5f), ScalesTo(-2.5f)}), 1, 4, 32, true, false,
         {3, 2, -3}, {3, 2, -3}, {}, {}},
        {"a half inside a vector group", Floats({ScalesTo(2.5f), ScalesTo(2.5f), ScalesTo(2.5f), ScalesTo(2.5f),
                                                 ScalesTo(1.5f), ScalesTo(1.5f), ScalesTo(-2.5f), ScalesTo(-1.5f)}),
         1, 4, 32, true, false, {3, 3, 3, 3, 2, 2, -3, -2}, {2, 2, 2, 2, 2, 2, -2, -2}, {}, {}},
        {"float NaN alone is silence", Floats({Nan}), 1, 4, 32, true, false, {0}, {0}, {}, {}},
        {"down-mix stereo 16-bit truncates", Bytes({0xfd, 0xff, 0x00, 0x00}), 2, 2, 16, false, true, {-1}, {-1}, {},
         {}},
        {"down-mix four channels", Bytes({1, 0, 1, 0, 1, 0, 0, 0}), 4, 2, 16, false, true, {0}, {0}, {}, {}},
        {"down-mix of one integer channel copies", Bytes({0xfd, 0xff}), 1, 2, 16, false, true, {-3}, {-3}, {}, {}},
        {"down-mix stereo float clamps", Floats({1.0f, 1.0f}), 2, 4, 32, true, true, {32767}, {32767}, {}, {}},
        {"down-mix stereo float negative", Floats({-1.0f, -1.0f}), 2, 4, 32, true, true, {-32768}, {-32768}, {}, {}},
        {"down-mix mono float scales by 32768", Floats({0.5f}), 1, 4, 32, true, true, {16384}, {16384}, {}, {}},
        {"mono float 0.5 without down-mix", Floats({0.5f}), 1, 4, 32, true, false, {16384}, {16384}, {}, {}},
        {"5 bytes per sample", Bytes({1, 2, 3, 4, 5}), 1, 5, 40, false, false, {}, {}, {}, {}, true},
        {"0 bytes per sample", Bytes({1}), 1, 0, 8, false, true, {}, {}, {}, {}, true},
    };
}

std::string Name(const tCase &c, bool vector) { return std::string(c.What) + (vector ? " (vector)" : " (plain)"); }

TEST(PCMConvertTest, TableOnBothPaths)
{
    for (const tCase &c : Cases())
        for (bool vector : {false, true})
        {
            SCOPED_TRACE(Name(c, vector));
            const tNYXPCMPath path = vector ? tNYXPCMPath::SIMD : tNYXPCMPath::Plain;
            // The frame count follows from the input size; a row with 0 bytes per sample would
            // divide by zero here, so it asks for one frame instead.
            const vex_int frames = c.Bytes > 0 ? vex_int(c.Input.size()) / (c.Bytes * c.Channels) : 1;
            // The alignment decides the expectations: with no values before the boundary, a row of
            // eight floats is exactly one vector group, and shorter float rows stay on the plain
            // rule. An input may not exceed these 64 bytes.
            alignas(16) vex_uint8 input[64];
            std::memcpy(input, c.Input.data(), c.Input.size()); // starts on a 16-byte boundary
            // The marker shows which values were written, so no row may expect it as a result.
            const vex_int16 marker16 = 0x5a5a;
            std::vector<vex_int16> out16(64, marker16);
            NYXConvertPCMTo16bitsOn(path, out16.data(), input, c.Channels, c.Bytes, c.Bits, c.IsFloat,
                                    frames, c.DownMix);
            const std::vector<vex_int16> &want16 = vector ? c.To16Vector : c.To16Plain;
            for (vex_size i = 0; i < want16.size(); i++)
                EXPECT_EQ(out16[i], want16[i]) << "16-bit value " << i;
            // Starts where the expected values end, so a row must list its whole 16-bit output; an
            // empty list demands that nothing was written.
            for (vex_size i = c.Untouched ? 0 : want16.size(); i < out16.size(); i++)
                ASSERT_EQ(out16[i], marker16) << "written beyond the output at " << i;

            const float markerf = 12345.0f;
            std::vector<float> outf(64, markerf);
            NYXConvertPCMToFloatOn(path, outf.data(), input, c.Channels, c.Bytes, c.Bits, c.IsFloat,
                                   frames);
            // Unlike the 16-bit lists, an empty float list really skips the check: those rows
            // still write floats, and only untouched rows are searched for the marker below.
            const std::vector<float> &wantf = vector ? c.ToFloatVector : c.ToFloatPlain;
            // Comparing bytes instead of values also catches a zero of the wrong sign and a
            // difference in the last bit.
            for (vex_size i = 0; i < wantf.size(); i++)
                EXPECT_EQ(std::memcmp(&outf[i], &wantf[i], 4), 0)
                    << "float value " << i << ": " << outf[i] << " instead of " << wantf[i];
            if (c.Untouched)
            {
                for (float v : outf)
                    ASSERT_EQ(v, markerf);
            }
        }
}

// Exact halves: the plain rule rounds away from zero everywhere; the vector loop takes it only for the
// values before the input's 16-byte boundary and after the last group of 8.
TEST(PCMConvertTest, HalvesInsideAVectorGroupRoundToEven)
{
    alignas(16) float in[16];
    for (float &v : in)
        v = ScalesTo(2.5f);
    // Proves that ScalesTo found an exact half; otherwise both rounding rules could give the same
    // result and the test would show nothing.
    ASSERT_EQ(in[0] * 32767.0f, 2.5f);
    vex_int16 out[16];
    // The input is aligned and holds two whole groups, so there is neither head nor tail and all
    // 16 values round to even.
    NYXConvertFloatToInt16(out, in, 16, tNYXPCMPath::SIMD);
    for (vex_int16 v : out)
        EXPECT_EQ(v, 2);
    NYXConvertFloatToInt16(out, in, 16, tNYXPCMPath::Plain);
    for (vex_int16 v : out)
        EXPECT_EQ(v, 3);
    NYXConvertFloatToInt16(out, in + 1, 15, tNYXPCMPath::SIMD); // 3 head values, one group, 4 tail
    const vex_int16 want[15] = {3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3};
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(out[i], want[i]) << i;
}

// The model of the vector loop: head up to the input's 16-byte boundary and tail after the last whole
// group by the plain rule; the groups scaled in single precision, rounded to nearest-even, saturated,
// out-of-range and NaN giving -32768.
vex_int16 PlainModel(float x)
{
    // The product is rounded to single precision before it is widened, as the halves depend on
    // that; adding 0.5 in double is then exact.
    double v = x * 32767.0f;
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    // NaN fails both range comparisons above and so arrives here.
    if (std::isnan(v))
        return 0;
    // Halves move away from zero: 2.5 becomes trunc(3.0) = 3 and -2.5 becomes -3.
    return vex_int16(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

vex_int16 GroupModel(float x)
{
    float v = x * 32767.0f;
    // The bounds are those of a 32-bit integer, checked before the 16-bit saturation. A large
    // positive input therefore turns negative: 70000 * 32767 is about 2.29e9, beyond 2^31, and
    // gives -32768 where PlainModel gives 32767. An input of 1.00002 scales to about 32767.7,
    // stays in range and saturates to 32767.
    if (std::isnan(v) || v >= 2147483648.0f || v < -2147483648.0f)
        return -32768;
    double r = std::nearbyint(double(v)); // the test runs under round-to-nearest
    if (r > 32767)
        return 32767;
    if (r < -32768)
        return -32768;
    return vex_int16(r);
}

TEST(PCMConvertTest, VectorFloatTo16AtEveryAlignmentAndTail)
{
    // GroupModel's nearbyint follows the current rounding mode, so the model holds only under
    // round-to-nearest.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    alignas(16) float pool[64];
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, ScalesTo(2.5f), ScalesTo(-2.5f), ScalesTo(0.5f),
                              1e10f, -1e10f, 70000.0f, -70000.0f, Nan, 0.25f, -0.75f, 1.00002f, -1.00004f};
    for (int i = 0; i < 64; i++)
        pool[i] = specials[i % 16] + (i / 16) * 0.0f;
    for (int skew = 0; skew <= 3; skew++)
        for (int groups = 0; groups <= 2; groups++)
            for (int tail = 0; tail <= 7; tail++)
            {
                // Four floats fill 16 bytes, so a start skew floats past a boundary has 4 - skew
                // values before the next one: skew 1 gives 3, and skew 0 gives none. The tail
                // stops at 7 because an eighth value would make another group.
                const int head = skew == 0 ? 0 : 4 - skew;
                const int n = head + groups * 8 + tail;
                SCOPED_TRACE("skew " + std::to_string(skew) + " groups " + std::to_string(groups) + " tail " +
                             std::to_string(tail));
                // pool + 4 is again on a 16-byte boundary, so skew alone sets the alignment. The
                // longest run, 3 + 16 + 7 = 26 values from pool + 5, stays inside the pool.
                const float *in = pool + 4 + skew;
                // One value more than the output needs, to catch a write past the end; it also
                // keeps the pointer valid when n is 0.
                std::vector<vex_int16> out(vex_size(n) + 1, 0x5a5a);
                NYXConvertFloatToInt16(out.data(), in, n, tNYXPCMPath::SIMD);
                for (int i = 0; i < n; i++)
                {
                    const bool ingroup = i >= head && i < head + groups * 8;
                    EXPECT_EQ(out[i], ingroup ? GroupModel(in[i]) : PlainModel(in[i])) << "value " << i;
                }
                EXPECT_EQ(out[n], 0x5a5a);
            }
}

TEST(PCMConvertTest, VectorLoopsRestoreTheRoundingModeAndRoundToNearestInside)
{
    alignas(16) float in[8];
    for (float &v : in)
        v = ScalesTo(2.5f);
    vex_int16 out[8];
    const unsigned saved = _mm_getcsr();
    // 0x6000 covers the two rounding-control bits of MXCSR, and both set mean truncation.
    _mm_setcsr((saved & ~0x6000u) | 0x6000u); // toward zero
    NYXConvertFloatToInt16(out, in, 8, tNYXPCMPath::SIMD);
    // Read before the restore below, which would hide a mode the converter had changed; the
    // restore itself comes before the expectations so that a failure cannot leave the altered mode
    // to later tests.
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after & 0x6000u, 0x6000u);
    for (vex_int16 v : out)
        EXPECT_EQ(v, 2);
}

TEST(PCMConvertTest, VectorInt16ToFloatEqualsTheSingleScaleEverywhere)
{
    alignas(16) vex_int16 in[40];
    for (int i = 0; i < 40; i++)
        in[i] = vex_int16(i * 1723 - 32768);
    in[39] = 32767;
    alignas(16) float pool[48];
    for (int skew = 0; skew <= 3; skew++)
        for (int n = 0; n <= 35; n++)
        {
            // Here the output's alignment varies, while the input stays one sample, 2 bytes, past
            // its boundary.
            float *out = pool + skew;
            // Refilled for each length, since the results of an earlier, longer run would
            // otherwise stand where the marker is expected. No result can be 7, as the scaled
            // samples stay close to the range from -1 to 1.
            for (float &v : pool)
                v = 7.0f;
            NYXConvertInt16ToFloat(out, in + 1, n, tNYXPCMPath::SIMD);
            // One scale holds for all positions: unlike in the float to 16-bit loop, values at the
            // head and tail may not fall back to the plain path's 1/32768.
            for (int i = 0; i < n; i++)
                ASSERT_EQ(out[i], float(in[1 + i]) * (1.0f / 32767.0f)) << skew << " " << n << " " << i;
            ASSERT_EQ(out[n], 7.0f);
            NYXConvertInt16ToFloat(out, in + 1, n, tNYXPCMPath::Plain);
            for (int i = 0; i < n; i++)
                ASSERT_EQ(out[i], float(in[1 + i]) / 32768.0f);
        }
}

TEST(PCMConvertTest, FormatFormsUseTheRecord)
{
    tNYXWaveFormat format{};
    format.Channels = 2;
    format.BytesPerSample = 1;
    format.BitsPerSample = 8;
    const vex_uint8 in[4] = {0, 255, 128, 128};
    vex_int16 out16[4] = {};
    // The count of 2 is in frames, so four input bytes make two stereo frames and, mixed down, two
    // output values.
    NYXConvertPCMTo16bits(out16, in, format, 2, true);
    // The 8-bit samples 0 and 255 widen to -32768 and 32512 before they are averaged, which gives
    // -128.
    EXPECT_EQ(out16[0], (-32768 + 32512) / 2);
    EXPECT_EQ(out16[1], 0);
    float outf[4] = {};
    // This form takes no down-mix flag and keeps the channels apart, so two stereo frames need
    // room for four floats.
    NYXConvertPCMToFloat(outf, in, format, 2);
    EXPECT_EQ(outf[0], -1.0f);
    EXPECT_EQ(outf[1], 0.9921875f);
}

} // namespace
