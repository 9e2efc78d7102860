// Sample conversion to 16-bit integers and to floats; the two hot loops have SSE2 forms.
#include "NYXWaveFormat.h"

#include "NYXCPU.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

// Reads through memcpy: sample data handed in as void* keeps no alignment.
template <typename T> inline T Load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void Store(void *p, T v) { std::memcpy(p, &v, sizeof v); }

// Auto asks the CPU; an explicitly chosen path is taken without asking.
bool UseVector(tNYXPCMPath path)
{
    if (path == tNYXPCMPath::Auto)
        return NYXSoundVectorPathAvailable();
    return path == tNYXPCMPath::SIMD;
}

// The mask that clears the low (container bits - valid bits) bits; valid bits beyond the container
// clear nothing, none valid clear everything.
vex_uint32 ValidBitsMask(vex_int containerbits, vex_int bits)
{
    vex_int clear = containerbits - bits;
    if (clear <= 0)
        return 0xFFFFFFFFu;
    if (clear >= 32)
        return 0;
    return ~((vex_uint32(1) << clear) - 1);
}

// The signed raw value of one integer sample (Table of the format): 1..4 bytes.
inline vex_int32 RawSample(const vex_uint8 *p, vex_int bytes, vex_uint32 mask)
{
    switch (bytes)
    {
    case 1:
        // 8-bit samples are unsigned with silence at 128, so 0..255 becomes -128..127. The mask is
        // not applied to them.
        return vex_int32(p[0]) - 128;
    case 2:
        // The narrowing to 16 bits brings back the sign: 0xFFFF becomes -1.
        return vex_int16(vex_uint16(Load<vex_uint16>(p) & mask));
    case 3: {
        // Built byte by byte, low byte first; a 32-bit load would read one byte past the last
        // sample.
        vex_uint32 u = vex_uint32(p[0]) | (vex_uint32(p[1]) << 8) | (vex_uint32(p[2]) << 16);
        // The bytes 00 00 80 become 0x80000000 here, and the arithmetic shift back gives -8388608.
        // The mask moves along with the value, so it still clears the sample's low bits.
        u = (u << 8) & (mask << 8); // the sign to bit 31
        return vex_int32(u) >> 8;
    }
    default:
        return vex_int32(Load<vex_uint32>(p) & mask);
    }
}

inline vex_int16 RawTo16(vex_int32 s, vex_int bytes)
{
    switch (bytes)
    {
    case 1:
        // The largest 8-bit value, 127, becomes 32512, and -128 becomes -32768.
        return vex_int16(s * 256);
    case 2:
        return vex_int16(s);
    case 3:
        // Keeps the upper 16 bits and drops the rest without rounding, so -1 stays -1.
        return vex_int16(s >> 8);
    default:
        return vex_int16(s >> 16);
    }
}

inline float RawToFloat(vex_int32 s, vex_int bytes)
{
    // the divisors are powers of two, so the double quotient is the exact one rounded once to float
    switch (bytes)
    {
    case 1:
        return float(double(s) / 128.0);
    case 2:
        return float(double(s) / 32768.0);
    case 3:
        return float(double(s) / 8388608.0);
    default:
        return float(double(s) / 2147483648.0);
    }
}

// Float to 16 bits, the plain rule: scale 32767, clamp, round halves away from zero. NaN is silence.
inline vex_int16 FloatTo16Plain(float x)
{
    // 1.0 gives 32767 and -1.0 gives -32767; -32768 is reached just by input below -1.0.
    const float v = x * 32767.0f; // the scaled value in single precision, as the vector groups have it
    if (v > 32767.0f)
        return 32767;
    if (v < -32768.0f)
        return -32768;
    // The conversion to integer cuts toward zero, so half is added first: 0.5 scales to 16383.5
    // and becomes 16384. NaN fails each comparison and ends at the 0 below.
    if (v >= 0)
        return vex_int16(vex_int32(double(v) + 0.5));
    if (v < 0)
        return vex_int16(vex_int32(double(v) - 0.5));
    return 0;
}

// The vector form takes 32767 to about 1.0, while the plain form divides by 32768 and gives
// 0.99997, so the two paths do not match bit for bit.
const float VectorInt16Scale = 1.0f / 32767.0f;

// Values before the pointer reaches a 16-byte boundary (at most n).
vex_int HeadCount(const void *p, vex_int n)
{
    vex_int bytes = vex_int((0 - reinterpret_cast<std::uintptr_t>(p)) & 15);
    vex_int head = (bytes + 3) / 4;
    return head < n ? head : n;
}

// Keeps the caller's MXCSR and runs with round-to-nearest.
class tRoundToNearest
{
public:
    tRoundToNearest() : Saved(_mm_getcsr()) { _mm_setcsr(Saved & ~0x6000u); }
    ~tRoundToNearest() { _mm_setcsr(Saved); }

private:
    unsigned Saved;
};

void Int16ToFloatPlain(float *out, const vex_int16 *in, vex_int n)
{
    for (vex_int i = 0; i < n; i++)
        Store<float>(out + i, float(Load<vex_int16>(in + i)) * (1.0f / 32768.0f));
}

void Int16ToFloatVector(float *out, const vex_int16 *in, vex_int n)
{
    vex_int head = HeadCount(out, n);
    vex_int i = 0;
    // Single values up to the boundary use the same scale as the groups, so the level does not
    // change within a buffer.
    for (; i < head; i++)
        Store<float>(out + i, float(Load<vex_int16>(in + i)) * VectorInt16Scale);
    const __m128 scale = _mm_set1_ps(VectorInt16Scale);
    auto eight = [&](vex_int at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
        // Pairing each sample with itself puts it in the upper half of a 32-bit lane; the
        // arithmetic shift by 16 then leaves it sign-extended. This takes the first four samples,
        // the next line the last four.
        __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        _mm_storeu_ps(out + at, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        _mm_storeu_ps(out + at + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    };
    // two groups a step: the loop's own work no longer shows beside the conversion's
    for (; i + 16 <= n; i += 16)
    {
        eight(i);
        eight(i + 8);
    }
    // At most one group of eight is left here, then up to seven single values. With n 45 and a
    // head of 3: two steps of 16 reach 35, one group reaches 43, and two values remain.
    for (; i + 8 <= n; i += 8)
        eight(i);
    for (; i < n; i++)
        Store<float>(out + i, float(Load<vex_int16>(in + i)) * VectorInt16Scale);
}

void FloatToInt16Plain(vex_int16 *out, const float *in, vex_int n)
{
    for (vex_int i = 0; i < n; i++)
        Store<vex_int16>(out + i, FloatTo16Plain(Load<float>(in + i)));
}

void FloatToInt16Vector(vex_int16 *out, const float *in, vex_int n)
{
    // The head is counted on the floats, here the input; in the other direction they are the
    // output.
    vex_int head = HeadCount(in, n);
    vex_int i = 0;
    for (; i < head; i++)
        Store<vex_int16>(out + i, FloatTo16Plain(Load<float>(in + i)));
    // With no full group to convert, MXCSR is not touched at all.
    if (i + 8 <= n)
    {
        tRoundToNearest nearest;
        const __m128 scale = _mm_set1_ps(32767.0f);
        for (; i + 8 <= n; i += 8)
        {
            // Near the end this address lies past the input, which is harmless: a prefetch does
            // not fault.
            _mm_prefetch(reinterpret_cast<const char *>(in + i) + 256, _MM_HINT_NTA);
            // out of range and NaN convert to 0x80000000, which packs to -32768
            __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in + i), scale));
            __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale));
            // The pack saturates: 40000 becomes 32767. The four values of a come before those of
            // b, which keeps the order.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(a, b));
        }
    }
    for (; i < n; i++)
        Store<vex_int16>(out + i, FloatTo16Plain(Load<float>(in + i)));
}

// Float frames mixed to one 16-bit value each: scale 32768 / channels, single-precision sums.
void FloatDownMix(vex_int16 *out, const vex_uint8 *in, vex_int channels, vex_int count)
{
    // Dividing the scale by the channels makes the sum an average: in stereo each side counts
    // 16384, so two samples of 0.5 give 16384.
    const float scale = 32768.0f / float(channels);
    for (vex_int f = 0; f < count; f++)
    {
        float s = 0.0f;
        for (vex_int c = 0; c < channels; c++)
        {
            float product = Load<float>(in) * scale;
            s = s + product;
            in += 4;
        }
        vex_int16 v;
        // Two full-scale channels sum to 32768, one more than fits, so the limit is tested before
        // the conversion. Halves round away from zero.
        if (s > 0)
            v = s + 0.5 >= 32767.0 ? vex_int16(32767) : vex_int16(vex_int32(double(s) + 0.5));
        else if (s <= 0)
            v = s - 0.5 <= -32768.0 ? vex_int16(-32768) : vex_int16(vex_int32(double(s) - 0.5));
        else
            v = 0; // NaN
        Store<vex_int16>(out + f, v);
    }
}

// count x channels values handed to a loop over single values in pieces that fit its count, each a
// whole number of frames (pieces after the first start 16-byte aligned when the first did).
template <typename F> void InPieces(vex_int count, vex_int channels, F &&loop)
{
    // For stereo a piece is 536870912 frames, 2^30 values, which fits vex_int. Being a multiple of
    // 4 frames, it moves a float pointer by a multiple of 16 bytes.
    const vex_int64 framesper = vex_int64(0x40000000 / (vex_int64(channels) * 4)) * 4;
    for (vex_int64 frame = 0; frame < count;)
    {
        // Without the minimum of 1, a channel count so large that framesper is 0 would never
        // advance the loop.
        vex_int64 frames = count - frame < framesper ? count - frame : (framesper > 0 ? framesper : 1);
        loop(frame * channels, vex_int(frames * channels));
        frame += frames;
    }
}

} // namespace

bool NYXSoundVectorPathAvailable()
{
    const vex_uint32 need = NYX_CPU_HAS_MMX | NYX_CPU_HAS_SSE | NYX_CPU_HAS_CMOV;
    return (NYXGetCPUType() & need) == need;
}

void NYXConvertInt16ToFloat(float *output, const vex_int16 *input, vex_int n, tNYXPCMPath path)
{
    if (n <= 0)
        return;
    if (UseVector(path))
        Int16ToFloatVector(output, input, n);
    else
        Int16ToFloatPlain(output, input, n);
}

void NYXConvertFloatToInt16(vex_int16 *output, const float *input, vex_int n, tNYXPCMPath path)
{
    if (n <= 0)
        return;
    if (UseVector(path))
        FloatToInt16Vector(output, input, n);
    else
        FloatToInt16Plain(output, input, n);
}

// count is in frames. Float input is taken as 4 bytes a value, whatever bytespersample and
// bitspersample say; integer input of an unsupported size leaves the output untouched.
void NYXConvertPCMTo16bitsOn(tNYXPCMPath path, vex_int16 *output, const void *input, vex_int channels,
                             vex_int bytespersample, vex_int bitspersample, bool isfloat, vex_int count,
                             bool downmix)
{
    if (count <= 0 || channels <= 0)
        return;
    const vex_uint8 *in = static_cast<const vex_uint8 *>(input);
    if (isfloat)
    {
        if (downmix)
            FloatDownMix(output, in, channels, count);
        else
            InPieces(count, channels, [&](vex_int64 first, vex_int values) {
                NYXConvertFloatToInt16(output + first, static_cast<const float *>(input) + first, values, path);
            });
        return;
    }
    if (bytespersample < 1 || bytespersample > 4)
        return;
    const vex_uint32 mask = ValidBitsMask(bytespersample * 8, bitspersample);
    // With one channel there is nothing to average, so mono takes the direct loop below.
    if (downmix && channels > 1)
    {
        for (vex_int f = 0; f < count; f++)
        {
            vex_int64 sum = 0;
            // Each sample is reduced to 16 bits before the sum, so the average fits 16 bits again.
            // The division cuts toward zero: -3 over two channels gives -1.
            for (vex_int c = 0; c < channels; c++, in += bytespersample)
                sum += RawTo16(RawSample(in, bytespersample, mask), bytespersample);
            Store<vex_int16>(output + f, vex_int16(sum / channels));
        }
        return;
    }
    // Multiplied in 64 bits, since frames times channels can exceed a 32-bit count.
    const vex_int64 n = vex_int64(count) * channels;
    for (vex_int64 i = 0; i < n; i++, in += bytespersample)
        Store<vex_int16>(output + i, RawTo16(RawSample(in, bytespersample, mask), bytespersample));
}

void NYXConvertPCMToFloatOn(tNYXPCMPath path, float *output, const void *input, vex_int channels,
                            vex_int bytespersample, vex_int bitspersample, bool isfloat, vex_int count)
{
    if (count <= 0 || channels <= 0)
        return;
    const vex_int64 n = vex_int64(count) * channels;
    if (isfloat)
    {
        // Float input needs no conversion, and memmove allows input and output to overlap.
        std::memmove(output, input, vex_size(n) * 4);
        return;
    }
    if (bytespersample < 1 || bytespersample > 4)
        return;
    // Full 16-bit samples need no mask and can take the fast loop; with fewer valid bits they go
    // through the masked loop below.
    if (bytespersample == 2 && bitspersample >= 16)
    {
        InPieces(count, channels, [&](vex_int64 first, vex_int values) {
            NYXConvertInt16ToFloat(output + first, static_cast<const vex_int16 *>(input) + first, values, path);
        });
        return;
    }
    const vex_uint32 mask = ValidBitsMask(bytespersample * 8, bitspersample);
    const vex_uint8 *in = static_cast<const vex_uint8 *>(input);
    // The input steps by the sample size and the output by one float, so 24-bit data advances 3
    // bytes for 4 written.
    for (vex_int64 i = 0; i < n; i++, in += bytespersample)
        Store<float>(output + i, RawToFloat(RawSample(in, bytespersample, mask), bytespersample));
}

void NYXConvertPCMTo16bits(vex_int16 *output, const void *input, vex_int channels, vex_int bytespersample,
                           vex_int bitspersample, bool isfloat, vex_int count, bool downmix)
{
    NYXConvertPCMTo16bitsOn(tNYXPCMPath::Auto, output, input, channels, bytespersample, bitspersample, isfloat,
                            count, downmix);
}

void NYXConvertPCMTo16bits(vex_int16 *output, const void *input, const tNYXWaveFormat &format, vex_int count,
                           bool downmix)
{
    NYXConvertPCMTo16bitsOn(tNYXPCMPath::Auto, output, input, vex_int(format.Channels),
                            vex_int(format.BytesPerSample), vex_int(format.BitsPerSample), format.IsFloat, count,
                            downmix);
}

void NYXConvertPCMToFloat(float *output, const void *input, vex_int channels, vex_int bytespersample,
                          vex_int bitspersample, bool isfloat, vex_int count)
{
    NYXConvertPCMToFloatOn(tNYXPCMPath::Auto, output, input, channels, bytespersample, bitspersample, isfloat,
                           count);
}

void NYXConvertPCMToFloat(float *output, const void *input, const tNYXWaveFormat &format, vex_int count)
{
    NYXConvertPCMToFloatOn(tNYXPCMPath::Auto, output, input, vex_int(format.Channels),
                           vex_int(format.BytesPerSample), vex_int(format.BitsPerSample), format.IsFloat, count);
}
