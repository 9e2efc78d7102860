// The phase vocoder's real transform: a complex transform of n/2 points (bit reversal, a radix-2 stage
// when the number of binary stages is odd, then radix-4 stages) between the real-data pre- and
// post-processing, in single precision.
#include "NYXPhaseVocoderDSP.h"

#include <cmath>
#include <emmintrin.h>
#include <utility>

namespace {

// e^(+i 2 pi m / n) for 0 <= m < n from the quarter-turn table; sign -1 conjugates.
struct tTwiddles
{
    const float *Cos, *Sin;
    vex_int Quarter; // n / 4
    float Sign;

    inline void Get(vex_int m, float &c, float &s) const
    {
        const vex_int q = m / Quarter, r = m - q * Quarter;
        const float bc = Cos[r], bs = Sin[r];
        switch (q & 3)
        {
        case 0:
            c = bc, s = bs;
            break;
        case 1:
            c = -bs, s = bc;
            break;
        case 2:
            c = -bc, s = -bs;
            break;
        default:
            c = bs, s = -bc;
            break;
        }
        s *= Sign;
    }
};

void BitReverse(float *a, vex_int h)
{
    for (vex_int i = 0, j = 0; i < h; i++)
    {
        if (i < j)
        {
            std::swap(a[2 * i], a[2 * j]);
            std::swap(a[2 * i + 1], a[2 * j + 1]);
        }
        vex_int bit = h >> 1;
        while (bit && (j & bit))
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// One radix-4 butterfly group over blocks of l complex values at base (k = index in the block).
inline void Butterfly4(float *a, vex_int base, vex_int l, vex_int k, float w1r, float w1i, float w2r, float w2i,
                       float w3r, float w3i, float sign)
{
    float *p0 = a + 2 * (base + k), *p1 = p0 + 2 * l, *p2 = p1 + 2 * l, *p3 = p2 + 2 * l;
    const float ar = p0[0], ai = p0[1];
    const float br = p1[0] * w2r - p1[1] * w2i, bi = p1[0] * w2i + p1[1] * w2r;
    const float cr = p2[0] * w1r - p2[1] * w1i, ci = p2[0] * w1i + p2[1] * w1r;
    const float dr = p3[0] * w3r - p3[1] * w3i, di = p3[0] * w3i + p3[1] * w3r;
    const float s0r = ar + br, s0i = ai + bi, d0r = ar - br, d0i = ai - bi;
    const float s1r = cr + dr, s1i = ci + di, d1r = cr - dr, d1i = ci - di;
    p0[0] = s0r + s1r, p0[1] = s0i + s1i;
    p2[0] = s0r - s1r, p2[1] = s0i - s1i;
    // sign i (d1): (-sign d1i, sign d1r)
    p1[0] = d0r - sign * d1i, p1[1] = d0i + sign * d1r;
    p3[0] = d0r + sign * d1i, p3[1] = d0i - sign * d1r;
}

// A complex multiplication of two values per register by twiddles given as (wr wr wr' wr') and
// (-wi wi -wi' wi'): the plain form's products and sums, in the same order.
inline __m128 ComplexMul2(__m128 x, __m128 wrr, __m128 wii)
{
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_add_ps(_mm_mul_ps(x, wrr), _mm_mul_ps(swapped, wii));
}

// One radix-4 stage (l >= 2) two butterflies of a block at a time; the same values as Butterfly4.
void Radix4StageSSE(float *a, vex_int h, vex_int l, vex_int unit, const tTwiddles &tw)
{
    const __m128 sign = _mm_set_ps(tw.Sign, -tw.Sign, tw.Sign, -tw.Sign); // sign i: (-sign im, sign re)
    for (vex_int k = 0; k < l; k += 2)
    {
        float w[3][4];
        for (int t = 0; t < 3; t++)
        {
            tw.Get((t + 1) * k * unit, w[t][0], w[t][1]);
            tw.Get((t + 1) * (k + 1) * unit, w[t][2], w[t][3]);
        }
        // w[0] = w1, w[1] = w2, w[2] = w3
        __m128 wrr[3], wii[3];
        for (int t = 0; t < 3; t++)
        {
            wrr[t] = _mm_set_ps(w[t][2], w[t][2], w[t][0], w[t][0]);
            wii[t] = _mm_set_ps(w[t][3], -w[t][3], w[t][1], -w[t][1]);
        }
        for (vex_int base = 0; base < h; base += 4 * l)
        {
            float *p0 = a + 2 * (base + k), *p1 = p0 + 2 * l, *p2 = p1 + 2 * l, *p3 = p2 + 2 * l;
            const __m128 x0 = _mm_loadu_ps(p0);
            const __m128 b = ComplexMul2(_mm_loadu_ps(p1), wrr[1], wii[1]);
            const __m128 c = ComplexMul2(_mm_loadu_ps(p2), wrr[0], wii[0]);
            const __m128 d = ComplexMul2(_mm_loadu_ps(p3), wrr[2], wii[2]);
            const __m128 s0 = _mm_add_ps(x0, b), d0 = _mm_sub_ps(x0, b);
            const __m128 s1 = _mm_add_ps(c, d), d1 = _mm_sub_ps(c, d);
            const __m128 rot = _mm_mul_ps(_mm_shuffle_ps(d1, d1, _MM_SHUFFLE(2, 3, 0, 1)), sign);
            _mm_storeu_ps(p0, _mm_add_ps(s0, s1));
            _mm_storeu_ps(p2, _mm_sub_ps(s0, s1));
            _mm_storeu_ps(p1, _mm_add_ps(d0, rot));
            _mm_storeu_ps(p3, _mm_sub_ps(d0, rot));
        }
    }
}

// The complex transform of h = n/2 points, interleaved, unscaled, e^(sign i 2 pi j k / h).
void ComplexFFT(float *a, vex_int n, const tTwiddles &tw, bool vector)
{
    const vex_int h = n / 2;
    BitReverse(a, h);
    vex_int l = 1;
    int stages = 0;
    for (vex_int x = h; x > 1; x >>= 1)
        stages++;
    if (stages & 1)
    {
        for (vex_int i = 0; i < h; i += 2)
        {
            float *p = a + 2 * i;
            const float r = p[2], im = p[3];
            p[2] = p[0] - r, p[3] = p[1] - im;
            p[0] += r, p[1] += im;
        }
        l = 2;
    }
    for (; l < h; l *= 4)
    {
        const vex_int span = 4 * l, unit = n / span; // angle index of w1 per k
        if (vector && l >= 2)
        {
            Radix4StageSSE(a, h, l, unit, tw);
            continue;
        }
        for (vex_int k = 0; k < l; k++)
        {
            float w1r, w1i, w2r, w2i, w3r, w3i;
            tw.Get(k * unit, w1r, w1i);
            tw.Get(2 * k * unit, w2r, w2i);
            tw.Get(3 * k * unit, w3r, w3i);
            for (vex_int base = 0; base < h; base += span)
                Butterfly4(a, base, l, k, w1r, w1i, w2r, w2i, w3r, w3i, tw.Sign);
        }
    }
}

void RealFFT(vex_int n, vex_int sign, float *a, vex_int *work, float *table, bool vector)
{
    if (work[0] != n)
    {
        if (vector)
            MavoMakeFFTTableSSE(n, table);
        else
            MavoMakeFFTTable(n, table);
        work[0] = n;
        work[1] = n / 4;
    }
    const vex_int h = n / 2;
    tTwiddles tw{table, table + n / 4, n / 4, 1.0f};
    if (sign >= 0)
    {
        ComplexFFT(a, n, tw, vector);
        const float z0r = a[0], z0i = a[1];
        a[0] = z0r + z0i;
        a[1] = z0r - z0i;
        for (vex_int k = 1; k <= h / 2; k++)
        {
            const vex_int m = h - k;
            const float zr = a[2 * k], zi = a[2 * k + 1], mr = a[2 * m], mi = a[2 * m + 1];
            const float er = 0.5f * (zr + mr), ei = 0.5f * (zi - mi);
            const float orr = 0.5f * (zi + mi), oi = -0.5f * (zr - mr);
            float wr, wi;
            tw.Get(k, wr, wi);
            const float wor = wr * orr - wi * oi, woi = wr * oi + wi * orr;
            a[2 * k] = er + wor, a[2 * k + 1] = ei + woi;
            if (m != k)
                a[2 * m] = er - wor, a[2 * m + 1] = -(ei - woi);
        }
    }
    else
    {
        const float x0 = a[0], xh = a[1];
        a[0] = 0.5f * (x0 + xh);
        a[1] = 0.5f * (x0 - xh);
        for (vex_int k = 1; k <= h / 2; k++)
        {
            const vex_int m = h - k;
            const float xr = a[2 * k], xi = a[2 * k + 1], yr = a[2 * m], yi = -a[2 * m + 1]; // y = conj(X(h-k))
            const float er = 0.5f * (xr + yr), ei = 0.5f * (xi + yi);
            const float dr = 0.5f * (xr - yr), di = 0.5f * (xi - yi);
            float wr, wi;
            tw.Get(k, wr, wi);
            const float orr = wr * dr + wi * di, oi = wr * di - wi * dr; // conj(w) d
            // Z(k) = E + i O, Z(h-k) = conj(E) + i conj(O)
            a[2 * k] = er - oi, a[2 * k + 1] = ei + orr;
            if (m != k)
                a[2 * m] = er + oi, a[2 * m + 1] = -ei + orr;
        }
        tw.Sign = -1.0f;
        ComplexFFT(a, n, tw, vector);
    }
}

} // namespace

void MavoMakeFFTTable(vex_int n, float *table)
{
    const vex_int q = n / 4;
    const double step = double(float(M_PI / 4 / (n / 8.0)));
    for (vex_int k = 0; k < q; k++)
    {
        table[k] = float(std::cos(k * step));
        table[q + k] = float(std::sin(k * step));
    }
}

void MavoMakeFFTTableSSE(vex_int n, float *table)
{
    const vex_int q = n / 4;
    const long double step = (long double)(float(M_PI / 4 / (n / 8.0)));
    for (vex_int k = 0; k < q; k++)
    {
        table[k] = float(std::cos((long double)k * step));
        table[q + k] = float(std::sin((long double)k * step));
    }
}

void MavoRealFFT(vex_int n, vex_int sign, float *a, vex_int *work, float *table)
{
    RealFFT(n, sign, a, work, table, false);
}

void MavoRealFFTSSE(vex_int n, vex_int sign, float *a, vex_int *work, float *table)
{
    RealFFT(n, sign, a, work, table, true);
}
