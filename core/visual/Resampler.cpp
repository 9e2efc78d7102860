// The resampler: rows first, then columns, each destination pixel a weighted sum of the source pixels
// around the point it maps to. Weights and sums are 32-bit floats computed in SSE, in a fixed order,
// so a result is the same on every machine.
#include "Resampler.h"

#include "NYXMessages.h"
#include "VEXError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include <emmintrin.h>

namespace {
[[noreturn]] void ThrowInternalError() {
    NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/visual/Resampler"), (vex_int)465);
}

struct tKernel {
    float Support;
    float (*Weight)(float);
};
float Tent(float x) {
    float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}
float Quadratic(float x) {
    float a = std::fabs(x);
    if (a < 0.5f) return 0.75f - a * a;
    if (a < 1.5f) {
        float t = a - 1.5f;
        return 0.5f * (t * t);
    }
    return 0.0f;
}

// One source position and its weight.
struct tTap {
    vex_int32 Index;
    float Weight;
};
// The contribution lists of one axis, one after another in one array: list j is Taps[First[j]] up to
// Taps[First[j + 1]]. Each list takes as many entries as it has taps: with float rounding a reduction
// can reach one tap more than 2 * support + 1.
struct tLists {
    std::vector<tTap> Taps;
    std::vector<std::size_t> First;
    const tTap *Begin(vex_int j) const { return Taps.data() + First[j]; }
    const tTap *End(vex_int j) const { return Taps.data() + First[j + 1]; }
};

// Appends the taps of output index j along an axis of source length n at scale f.
void AddList(tLists &lists, vex_int j, vex_int n, float f, const tKernel &kernel, bool vertical) {
    const bool reducing = f < 1.0f;
    const float support = reducing ? kernel.Support / f : kernel.Support;
    // The vertical lists of a reduction multiply by the rounded reciprocal, the horizontal ones divide.
    const float centre = reducing && vertical ? (float)j * (1.0f / f) : (float)j / f;
    const float first = centre - support, last = centre + support;
    const std::int64_t lo = (std::int64_t)std::ceil((double)first), hi = (std::int64_t)std::floor((double)last);
    const std::size_t begin = lists.Taps.size();
    float sum = 0.0f;
    for (std::int64_t i = lo; i <= hi; i++) {
        const float offset = centre - (float)i;
        float w;
        if (reducing) {
            const float scaled = offset * f;
            w = kernel.Weight(scaled);
            sum += w;
        } else {
            w = kernel.Weight(offset);
        }
        // Mirrored at the edges: -1 reads 1, n reads n - 1; then clamped.
        std::int64_t index = i < 0 ? -i : i >= n ? 2 * (std::int64_t)n - 1 - i : i;
        index = index < 0 ? 0 : index >= n ? n - 1 : index;
        lists.Taps.push_back({(vex_int32)index, w});
    }
    if (reducing && sum != 0.0f) {
        const float scale = 1.0f / sum;
        for (std::size_t t = begin; t < lists.Taps.size(); t++) lists.Taps[t].Weight *= scale;
    }
    lists.First.push_back(lists.Taps.size());
}
tLists MakeLists(vex_int count, vex_int n, float f, const tKernel &kernel, bool vertical) {
    tLists lists;
    // No list has more than 2 * support + 2 taps.
    const double support = f < 1.0f ? (double)kernel.Support / f : kernel.Support;
    lists.Taps.reserve((std::size_t)count * (std::size_t)(2 * support + 2));
    lists.First.reserve((std::size_t)count + 1);
    lists.First.push_back(0);
    for (vex_int j = 0; j < count; j++) AddList(lists, j, n, f, kernel, vertical);
    return lists;
}

// Each byte of the pixels at the taps, weighted and summed from the last tap to the first, rounded
// half away from zero and clamped; a byte that is the same at every tap comes out exactly.
template <typename Fetch> inline vex_uint32 Combine(const tTap *begin, const tTap *end, Fetch fetch) {
    if (begin == end) return 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_cvtsi32_si128((int)fetch(begin->Index));
    __m128i same = _mm_set1_epi32(-1);
    __m128 sum = _mm_setzero_ps();
    for (const tTap *t = end; t-- != begin;) {
        const __m128i p = _mm_cvtsi32_si128((int)fetch(t->Index));
        same = _mm_and_si128(same, _mm_cmpeq_epi8(p, first));
        const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(p, zero), zero));
        sum = _mm_add_ps(sum, _mm_mul_ps(v, _mm_set1_ps(t->Weight)));
    }
    __m128i whole = _mm_cvttps_epi32(sum);
    const __m128 rest = _mm_sub_ps(sum, _mm_cvtepi32_ps(whole));
    const __m128 away = _mm_cmpge_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), rest), _mm_set1_ps(0.5f));
    const __m128i step = _mm_or_si128(_mm_castps_si128(_mm_cmplt_ps(sum, _mm_setzero_ps())), _mm_set1_epi32(1));
    whole = _mm_add_epi32(whole, _mm_and_si128(_mm_castps_si128(away), step));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, zero), zero);
    const __m128i result = _mm_or_si128(_mm_and_si128(same, first), _mm_andnot_si128(same, bytes));
    return (vex_uint32)_mm_cvtsi128_si32(result);
}

const vex_uint32 *RowAt(const void *row0, vex_int pitch, vex_int y) {
    return reinterpret_cast<const vex_uint32 *>(static_cast<const char *>(row0) + (std::ptrdiff_t)y * pitch);
}
} // namespace

void NYXResampleRect(iNYXScanLineAccess *dest, const tNYXRect &destrect, const iNYXScanLineAccess *src, vex_int type,
                     const tNYXRect &srcrect) {
    tKernel kernel;
    switch (type) {
    case NYXResampleTent: kernel = {1.0f, Tent}; break;
    case NYXResampleQuadratic: kernel = {1.5f, Quadratic}; break;
    default: ThrowInternalError();
    }
    const vex_int sw = srcrect.right - srcrect.left, sh = srcrect.bottom - srcrect.top;
    const vex_int dw = destrect.right - destrect.left, dh = destrect.bottom - destrect.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const float fx = (float)dw / (float)sw, fy = (float)dh / (float)sh;

    // The working memory: every list and the rows filtered horizontally (sh rows of dw pixels). Any
    // order of the pixels gives the same sums, so the rows are filtered row by row, not column by column.
    tLists vertical, horizontal;
    std::vector<vex_uint32> rows;
    try {
        vertical = MakeLists(dh, sh, fy, kernel, true);
        horizontal = MakeLists(dw, sw, fx, kernel, false);
        rows.resize((std::size_t)sh * (std::size_t)dw);
    } catch (const std::bad_alloc &) {
        ThrowInternalError();
    } catch (const std::length_error &) {
        ThrowInternalError();
    }

    const void *srcrow0 = src->GetScanLine(srcrect.top);
    const vex_int srcpitch = src->GetPitchBytes();
    for (vex_int y = 0; y < sh; y++) {
        const vex_uint32 *line = RowAt(srcrow0, srcpitch, y) + srcrect.left;
        vex_uint32 *out = rows.data() + (std::size_t)y * dw;
        for (vex_int x = 0; x < dw; x++)
            out[x] = Combine(horizontal.Begin(x), horizontal.End(x), [line](vex_int32 i) { return line[i]; });
    }
    void *destrow0 = dest->GetScanLineForWrite(destrect.top);
    const vex_int destpitch = dest->GetPitchBytes();
    for (vex_int r = 0; r < dh; r++) {
        vex_uint32 *out = const_cast<vex_uint32 *>(RowAt(destrow0, destpitch, r)) + destrect.left;
        const tTap *begin = vertical.Begin(r), *end = vertical.End(r);
        for (vex_int x = 0; x < dw; x++) {
            const vex_uint32 *column = rows.data() + x;
            out[x] = Combine(begin, end, [column, dw](vex_int32 i) { return column[(std::size_t)i * dw]; });
        }
    }
}
