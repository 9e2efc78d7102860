// The SIMD fills, with SSE2 stores: single stores up to a 64-byte boundary, whole 64-byte blocks, then
// single stores. The leading single stores stop at the end of the run, so a short run, or one that
// never reaches a 64-byte boundary (a destination not 4-byte aligned), is filled by single stores and
// nothing past it is written.
#include "NYXSimd.h"

#include <cstring>

namespace {
template <typename Single, typename Block>
inline void Blocks64(vex_uint32 *dest, vex_int len, Single single, Block block) {
    if (len <= 0) return;
    vex_int i = 0;
    while (i < len && reinterpret_cast<std::uintptr_t>(dest + i) % 64) single(dest + i++);
    for (; len - i >= 16; i += 16) block(reinterpret_cast<__m128i *>(dest + i));
    for (; i < len; i++) single(dest + i);
}
inline void StoreWord(vex_uint32 *p, vex_uint32 value) { std::memcpy(p, &value, sizeof value); }

template <void (*StoreBlock)(__m128i *, __m128i)> void Fill(vex_uint32 *dest, vex_int len, vex_uint32 value) {
    const __m128i v = _mm_set1_epi32((int)value);
    Blocks64(
        dest, len, [value](vex_uint32 *p) { StoreWord(p, value); },
        [v](__m128i *p) {
            for (int k = 0; k < 4; k++) StoreBlock(p + k, v);
        });
}
} // namespace

// The MMX and SSE fills differ only in the width of their stores: one routine serves both.
void NYXFillARGB_sse(vex_uint32 *dest, vex_int len, vex_uint32 value) { Fill<_mm_store_si128>(dest, len, value); }
void NYXFillARGB_mmx(vex_uint32 *dest, vex_int len, vex_uint32 value) { Fill<_mm_store_si128>(dest, len, value); }

// Stores that bypass the cache, fenced so the run is complete when the call returns.
void NYXFillARGB_NC_sse(vex_uint32 *dest, vex_int len, vex_uint32 value) {
    Fill<_mm_stream_si128>(dest, len, value);
    _mm_sfence();
}

void NYXFillColor_mmx(vex_uint32 *dest, vex_int len, vex_uint32 value) {
    const vex_uint32 colour = value & 0x00FFFFFF;
    const __m128i mask = _mm_set1_epi32((int)0xFF000000), c = _mm_set1_epi32((int)colour);
    Blocks64(
        dest, len,
        [colour](vex_uint32 *p) {
            vex_uint32 w;
            std::memcpy(&w, p, sizeof w);
            StoreWord(p, (w & 0xFF000000) | colour);
        },
        [&](__m128i *p) {
            for (int k = 0; k < 4; k++) _mm_store_si128(p + k, _mm_or_si128(_mm_and_si128(_mm_load_si128(p + k), mask), c));
        });
}
