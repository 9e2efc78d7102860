// The replacing form of the 24-bit to 32-bit conversion (one routine for both members): the same
// pixels as the portable form, four at a time from three source words, or sixteen bytes at a time
// with a byte shuffle where the processor has one.
#include "NYXPixelOpForms.h"

#include <cstddef>
#include <cstring>
#include <tmmintrin.h>

namespace {
vex_uint32 Word(const vex_uint8 *p) {
    vex_uint32 w;
    std::memcpy(&w, p, 4);
    return w;
}

// Leaves the pixels it did not convert (fewer than six, whose sixteen-byte load would read past the
// source) to the caller; returns how many it converted.
__attribute__((target("ssse3"))) vex_int Convert24Shuffle(vex_uint32 *dest, const vex_uint8 *src, vex_int len) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32((int)0xFF000000);
    vex_int n = 0;
    for (; len - n >= 6; n += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * (std::size_t)n));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + n), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
    return n;
}
const bool HasShuffle = __builtin_cpu_supports("ssse3");
} // namespace

void NYXBLConvert24BitTo32Bit_mmx(vex_uint32 *dest, const vex_uint8 *src, vex_int len) {
    vex_int n = (HasShuffle && len > 0) ? Convert24Shuffle(dest, src, len) : 0;
    for (; len - n >= 4; n += 4) {
        const vex_uint8 *s = src + 3 * (std::size_t)n;
        vex_uint32 a = Word(s), b = Word(s + 4), c = Word(s + 8); // BGRB GRBG RBGR
        dest[n] = a | 0xFF000000u;
        dest[n + 1] = (a >> 24 | b << 8) | 0xFF000000u;
        dest[n + 2] = (b >> 16 | c << 16) | 0xFF000000u;
        dest[n + 3] = (c >> 8) | 0xFF000000u;
    }
    for (; n < len; n++) {
        const vex_uint8 *s = src + 3 * (std::size_t)n;
        dest[n] = 0xFF000000u | (vex_uint32)s[2] << 16 | (vex_uint32)s[1] << 8 | s[0];
    }
}
void NYXConvert24BitTo32Bit_mmx(vex_uint32 *dest, const vex_uint8 *src, vex_int len) {
    NYXBLConvert24BitTo32Bit_mmx(dest, src, len);
}
