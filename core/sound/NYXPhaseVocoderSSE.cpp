// The phase vocoder's vector kernels: the windowed de-interleave and overlap-add four frames at a time,
// and the per-channel core four bins at a time (SSE2, single precision throughout). Memory operands of
// the ring pieces may have any 4-byte alignment; the loops use unaligned loads and stores there.
#include "NYXPhaseVocoderDSP.h"

#include <cmath>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

constexpr float Pi = 3.14159265358979323846f;

// Mask takes raw bits, not a number: it builds patterns such as the sign bit alone or everything
// but the sign bit, which the estimate below applies with and / xor.
inline __m128 Ps(float v) { return _mm_set1_ps(v); }
inline __m128 Mask(unsigned bits) { return _mm_castsi128_ps(_mm_set1_epi32(int(bits))); }

// Four phase estimates without branches. A negative y flips the angle; a y of -0 does not, as on the
// plain path (a silent bin would otherwise start its running phase half a turn away from the plain
// path's and keep that distance once sound arrives).
inline __m128 PhaseEstimate4(__m128 x, __m128 y)
{
    // The tiny addend keeps the selected divisor above zero even for x = y = 0. That bin then gets
    // ratio -1 and the angle Pi/4 + Pi/4 = Pi/2.
    const __m128 a = _mm_add_ps(_mm_and_ps(y, Mask(0x7fffffffu)), Ps(1e-10f));
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    // Both quotients are computed in all four lanes, so the one a lane does not need may divide by
    // zero (x = a here, x = -a below). The and / andnot selection then drops those bits.
    const __m128 rneg = _mm_div_ps(_mm_add_ps(x, a), _mm_sub_ps(a, x));
    const __m128 rpos = _mm_div_ps(_mm_sub_ps(x, a), _mm_add_ps(x, a));
    const __m128 ratio = _mm_or_ps(_mm_and_ps(negative, rneg), _mm_andnot_ps(negative, rpos));
    const __m128 base = _mm_or_ps(_mm_and_ps(negative, Ps(3 * Pi / 4)), _mm_andnot_ps(negative, Ps(Pi / 4)));
    // The ratio runs from 1 to -1 across each quadrant, so the angle is linear in it. With |y| =
    // a: x = 1, a = 0 gives Pi/4 - Pi/4 = 0; x = 0 gives Pi/2; x = -1, a = 0 gives 3 Pi/4 + Pi/4 =
    // Pi.
    const __m128 phi = _mm_sub_ps(base, _mm_mul_ps(Ps(Pi / 4), ratio));
    return _mm_xor_ps(phi, _mm_and_ps(_mm_cmplt_ps(y, _mm_setzero_ps()), Mask(0x80000000u)));
}

// d - n pi with n = trunc(d / pi) moved one step away from zero when odd.
inline __m128 WrapDeviation4(__m128 d)
{
    // Truncation is explicit here, so this count does not depend on the rounding mode. For d = 4,
    // d / Pi = 1.27 gives n = 1, which is odd and becomes 2, and the result is 4 - 6.283 = -2.283.
    // For d = 7, n = 2 stays and leaves 0.717.
    __m128i n = _mm_cvttps_epi32(_mm_mul_ps(d, Ps(1 / Pi)));
    const __m128i odd = _mm_and_si128(n, _mm_set1_epi32(1));
    const __m128i sign = _mm_srai_epi32(n, 31);
    // With sign = -1 for a negative n, (odd ^ sign) - sign negates odd, so the step goes away from
    // zero on both sides: n = -1 becomes -2. An even n has odd = 0 and is unchanged.
    n = _mm_add_epi32(n, _mm_sub_epi32(_mm_xor_si128(odd, sign), sign));
    return _mm_sub_ps(d, _mm_mul_ps(_mm_cvtepi32_ps(n), Ps(Pi)));
}

// The plain approximation four lanes at a time, with the same operations in the same order; only the
// rounding of the turn count differs (halves to even), which gives the same sine and cosine.
inline void SinCos4(__m128 theta, __m128 &sine, __m128 &cosine)
{
    const float *k = MavoSinCosConstants;
    const __m128 u = _mm_mul_ps(theta, Ps(k[MavoSC_InvTwoPi]));
    // Removing the nearest whole number of turns leaves v in -0.5 to 0.5, the range the
    // polynomials work on. The conversion follows the rounding mode in the control register, which
    // is why ProcessChannelSSE sets it first.
    const __m128 v = _mm_sub_ps(u, _mm_cvtepi32_ps(_mm_cvtps_epi32(u)));
    const __m128 s = _mm_mul_ps(v, v);
    __m128 sq = _mm_add_ps(_mm_mul_ps(Ps(k[MavoSC_S7]), s), Ps(k[MavoSC_S5]));
    sq = _mm_add_ps(_mm_mul_ps(sq, s), Ps(k[MavoSC_S3]));
    sq = _mm_mul_ps(v, _mm_add_ps(_mm_mul_ps(sq, s), Ps(k[MavoSC_S1])));
    __m128 cq = _mm_add_ps(_mm_mul_ps(Ps(k[MavoSC_C6]), s), Ps(k[MavoSC_C4]));
    cq = _mm_add_ps(_mm_mul_ps(cq, s), Ps(k[MavoSC_C2]));
    cq = _mm_add_ps(_mm_mul_ps(cq, s), Ps(1.0f));
    // sq and cq belong to a quarter of the angle. Two doublings lead back to the full one: c2 and
    // s2 are the cosine and sine of half the angle, and the products below double once more.
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(cq, cq), _mm_mul_ps(sq, sq));
    const __m128 s2 = _mm_mul_ps(Ps(2.0f), _mm_mul_ps(sq, cq));
    const __m128 cc = _mm_mul_ps(c2, c2), ss = _mm_mul_ps(s2, s2);
    // A correction of the length: the doubled pair has length cc + ss, which polynomial error
    // moves off 1. Multiplying by 2 - (cc + ss) cancels that error to first order: a length of
    // 1.001 gets the factor 0.999 and becomes 0.999999.
    const __m128 f = _mm_sub_ps(_mm_sub_ps(Ps(2.0f), cc), ss);
    cosine = _mm_mul_ps(_mm_sub_ps(cc, ss), f);
    sine = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Ps(2.0f), s2), c2), f);
}

// m x (cos, sin) interleaved into 8 floats at s.
inline void StorePolar(float *s, __m128 mag, __m128 sine, __m128 cosine)
{
    const __m128 re = _mm_mul_ps(mag, cosine), im = _mm_mul_ps(mag, sine);
    // These are aligned stores, so s must lie on a 16-byte boundary.
    _mm_store_ps(s, _mm_unpacklo_ps(re, im));
    _mm_store_ps(s + 4, _mm_unpackhi_ps(re, im));
}

} // namespace

void MavoSinCos4SSE(const float *angles, float *sines, float *cosines)
{
    __m128 s, c;
    SinCos4(_mm_loadu_ps(angles), s, c);
    _mm_store_ps(sines, s);
    _mm_store_ps(cosines, c);
}

void MavoPhaseEstimate4SSE(const float *x, const float *y, float *phases)
{
    _mm_storeu_ps(phases, PhaseEstimate4(_mm_loadu_ps(x), _mm_loadu_ps(y)));
}

void MavoDeinterleaveWindowedSSE(float *const *dest, const float *src, const float *window, vex_uint channels,
                                 vex_uint destOffset, vex_uint length)
{
    // i is shared by the vector loops and the scalar loop at the end, which takes over where they
    // stop: 13 mono frames go as 8 + 5. Other channel counts run wholly in the scalar loop. The
    // window is read from its own start whatever destOffset is, so a caller that splits a frame
    // must advance the window pointer too.
    vex_uint i = 0;
    if (channels == 1 && length > 7)
    {
        float *d = dest[0] + destOffset;
        for (; i + 8 <= length; i += 8)
        {
            _mm_storeu_ps(d + i, _mm_mul_ps(_mm_loadu_ps(window + i), _mm_loadu_ps(src + i)));
            _mm_storeu_ps(d + i + 4, _mm_mul_ps(_mm_loadu_ps(window + i + 4), _mm_loadu_ps(src + i + 4)));
        }
    }
    else if (channels == 2 && length > 3)
    {
        float *l = dest[0] + destOffset, *r = dest[1] + destOffset;
        for (; i + 4 <= length; i += 4)
        {
            const __m128 w = _mm_loadu_ps(window + i);
            // Each weight is doubled to cover a left / right pair: (w0 w0 w1 w1) times (L0 R0 L1
            // R1). The shuffles below then gather the even lanes into the left channel and the odd
            // lanes into the right.
            const __m128 p0 = _mm_mul_ps(_mm_unpacklo_ps(w, w), _mm_loadu_ps(src + 2 * i));
            const __m128 p1 = _mm_mul_ps(_mm_unpackhi_ps(w, w), _mm_loadu_ps(src + 2 * i + 4));
            _mm_storeu_ps(l + i, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(r + i, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    for (; i < length; i++)
    {
        // The address may lie past the end of the input near the last frames; a prefetch is only a
        // hint and does not fault.
        _mm_prefetch(reinterpret_cast<const char *>(src + (i + 16) * channels), _MM_HINT_T0);
        for (vex_uint c = 0; c < channels; c++)
            dest[c][destOffset + i] = window[i] * src[i * channels + c];
    }
}

void MavoInterleaveOverlapAddSSE(float *dest, const float *const *src, const float *window, vex_uint channels,
                                 vex_uint srcOffset, vex_uint length)
{
    // The same split into vector and scalar parts as in the de-interleave. The results are added
    // to what dest already holds, so dest must contain defined values before the first frame is
    // laid over it.
    vex_uint i = 0;
    if (channels == 1 && length > 7)
    {
        const float *s = src[0] + srcOffset;
        for (; i + 8 <= length; i += 8)
        {
            _mm_storeu_ps(dest + i, _mm_add_ps(_mm_loadu_ps(dest + i),
                                               _mm_mul_ps(_mm_loadu_ps(window + i), _mm_loadu_ps(s + i))));
            _mm_storeu_ps(dest + i + 4, _mm_add_ps(_mm_loadu_ps(dest + i + 4),
                                                   _mm_mul_ps(_mm_loadu_ps(window + i + 4), _mm_loadu_ps(s + i + 4))));
        }
    }
    else if (channels == 2 && length > 3)
    {
        const float *l = src[0] + srcOffset, *r = src[1] + srcOffset;
        for (; i + 4 <= length; i += 4)
        {
            const __m128 w = _mm_loadu_ps(window + i);
            const __m128 pl = _mm_mul_ps(w, _mm_loadu_ps(l + i)), pr = _mm_mul_ps(w, _mm_loadu_ps(r + i));
            float *d = dest + 2 * i;
            // unpacklo and unpackhi turn the separate products back into L0 R0 L1 R1 and L2 R2 L3
            // R3, the order of the interleaved output.
            _mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), _mm_unpacklo_ps(pl, pr)));
            _mm_storeu_ps(d + 4, _mm_add_ps(_mm_loadu_ps(d + 4), _mm_unpackhi_ps(pl, pr)));
        }
    }
    for (; i < length; i++)
    {
        _mm_prefetch(reinterpret_cast<const char *>(dest + (i + 16) * channels), _MM_HINT_T0);
        for (vex_uint c = 0; c < channels; c++)
            dest[i * channels + c] += window[i] * src[c][srcOffset + i];
    }
}

// Works in place on the channel's frame: forward transform, magnitude and phase per bin, new
// running phases, inverse transform. At unit pitch one loop does it all; otherwise the spectrum
// passes through (magnitude, frequency) pairs and MavoRemapSpectrum. The aligned accesses need
// work and phase arrays on 16-byte boundaries, and steps of four bins need FrameSize to be a
// multiple of 8.
void tMavoPhaseVocoderDSP::ProcessChannelSSE(vex_uint channel)
{
    _mm_setcsr(_mm_getcsr() & ~0x6000u); // round to nearest
    float *a = AnalysisWork[channel];
    float *s = SynthesisWork[channel];
    float *lastanalysis = LastAnalysisPhase[channel];
    float *lastsynthesis = LastSynthesisPhase[channel];
    const vex_uint m = FrameSize / 2;
    const __m128 omega = Ps(PhasePerHop), r = Ps(ExactTimeRatio);
    const __m128 lanes = _mm_set_ps(3, 2, 1, 0);
    const float p = PitchScale;

    MavoRealFFTSSE(vex_int(FrameSize), 1, a, FFTBitReverseWork, FFTTable);
    // The transform packs R(n/2) here. Left in place, it would be read as the imaginary part of
    // bin 0.
    a[1] = 0;
    const bool unitpitch = p == 1.0f;
    for (vex_uint k = 0; k < m; k += 4)
    {
        const __m128 v0 = _mm_load_ps(a + 2 * k), v1 = _mm_load_ps(a + 2 * k + 4);
        const __m128 x = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 mag = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
        const __m128 phi = PhaseEstimate4(x, y);
        const __m128 bin = _mm_add_ps(Ps(float(k)), lanes);
        // The transform's e^(+i) sign makes phases fall as time advances, so the advance is the
        // last phase minus the new one. Taking off bin x omega, the advance expected at the bin's
        // centre, leaves the deviation to wrap. The old phase must be read before the store below
        // replaces it.
        const __m128 d = WrapDeviation4(_mm_sub_ps(_mm_sub_ps(_mm_load_ps(lastanalysis + k), phi), _mm_mul_ps(bin, omega)));
        _mm_store_ps(lastanalysis + k, phi);
        if (unitpitch)
        {
            // d + bin x omega is the bin's full advance over an input hop, and r stretches it to
            // the output hop: 0.5 radians at r = 2 become 1.0. It is subtracted to keep the
            // falling direction of the analysed phases.
            const __m128 phase = _mm_sub_ps(_mm_load_ps(lastsynthesis + k), _mm_mul_ps(_mm_add_ps(d, _mm_mul_ps(bin, omega)), r));
            _mm_store_ps(lastsynthesis + k, phase);
            __m128 sine, cosine;
            SinCos4(phase, sine, cosine);
            StorePolar(s + 2 * k, mag, sine, cosine);
        }
        else
        {
            // The deviation becomes a fraction of a bin, is added to the bin number and scaled to
            // Hz. The pairs overwrite the spectrum in a, whose values for these four bins are
            // already in registers.
            const __m128 freq = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(d, Ps(HopPerPhase)), bin), Ps(HzPerBin));
            _mm_store_ps(a + 2 * k, _mm_unpacklo_ps(mag, freq));
            _mm_store_ps(a + 2 * k + 4, _mm_unpackhi_ps(mag, freq));
        }
    }
    if (!unitpitch)
    {
        MavoRemapSpectrum(s, a, m, p);
        for (vex_uint k = 0; k < m; k += 4)
        {
            const __m128 v0 = _mm_load_ps(s + 2 * k), v1 = _mm_load_ps(s + 2 * k + 4);
            const __m128 mag = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 freq = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 bin = _mm_add_ps(Ps(float(k)), lanes);
            // The reverse of the analysis: Hz to bins, then to radians per output hop. A bin that
            // the remapping left at zero has frequency 0, so its advance is (0 - bin + bin) x
            // omega x r = 0 and its running phase stays where it was.
            const __m128 advance =
                _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(freq, Ps(BinPerHz)), bin), bin), omega), r);
            const __m128 phase = _mm_sub_ps(_mm_load_ps(lastsynthesis + k), advance);
            _mm_store_ps(lastsynthesis + k, phase);
            __m128 sine, cosine;
            SinCos4(phase, sine, cosine);
            StorePolar(s + 2 * k, mag, sine, cosine);
        }
    }
    // The inverse reads this slot as R(n/2), but StorePolar has just put the imaginary part of bin
    // 0 there.
    s[1] = 0;
    MavoRealFFTSSE(vex_int(FrameSize), -1, s, FFTBitReverseWork, FFTTable);
}
