// Key, mask and fill, portable forms: the alpha byte (mask) and the 24-bit colour treated apart.
#include "NYXPixelOpForms.h"

#include <cstdint>
#include <cstring>

using namespace nNYXPixel;

void NYXMakeAlphaFromKey_c(vex_uint32 *dest, vex_int len, vex_uint32 key) {
    Modify(dest, len, [key](vex_uint32 p) {
        vex_uint32 c = p & 0x00FFFFFF;
        return c == key ? c : c | 0xFF000000;
    });
}

namespace {
// Overlapping runs are walked so that every source pixel is read before its memory is written. The
// backward walk starts at len - 1, which wraps for the most negative count.
template <typename Op> void CopyPart(vex_uint32 *dest, const vex_uint32 *src, vex_int len, Op op) {
    if (len <= 0) return;
    if (reinterpret_cast<std::uintptr_t>(dest) > reinterpret_cast<std::uintptr_t>(src)) {
        for (vex_int i = len - 1; i >= 0; i--) dest[i] = op(dest[i], src[i]);
    } else {
        for (vex_int i = 0; i < len; i++) dest[i] = op(dest[i], src[i]);
    }
}
} // namespace

void NYXCopyMask_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    CopyPart(dest, src, len, [](vex_uint32 d, vex_uint32 s) { return (s & 0xFF000000) | (d & 0x00FFFFFF); });
}
void NYXCopyColor_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    CopyPart(dest, src, len, [](vex_uint32 d, vex_uint32 s) { return (d & 0xFF000000) | (s & 0x00FFFFFF); });
}

void NYXBindMaskToMain_c(vex_uint32 *dest, const vex_uint8 *mask, vex_int len) {
    for (vex_int i = 0; i < len; i++) dest[i] = (vex_uint32)mask[i] << 24 | (dest[i] & 0x00FFFFFF);
}

// A destination that is not 4-byte aligned is filled too: the stores go through memcpy.
void NYXFillARGB_c(vex_uint32 *dest, vex_int len, vex_uint32 value) {
    for (vex_int i = 0; i < len; i++) std::memcpy(dest + i, &value, sizeof value);
}
void NYXFillARGB_NC_c(vex_uint32 *dest, vex_int len, vex_uint32 value) { NYXFillARGB_c(dest, len, value); }

void NYXFillColor_c(vex_uint32 *dest, vex_int len, vex_uint32 value) {
    Modify(dest, len, [value](vex_uint32 p) { return (p & 0xFF000000) | (value & 0x00FFFFFF); });
}
void NYXFillMask_c(vex_uint32 *dest, vex_int len, vex_uint32 value) {
    Modify(dest, len, [value](vex_uint32 p) { return (value & 0xFF) << 24 | (p & 0x00FFFFFF); });
}

// Compares only the low 24 bits of the key: a key with its top byte set matches like its colour.
void NYXMakeAlphaFromKey_cmov(vex_uint32 *dest, vex_int len, vex_uint32 key) {
    const vex_uint32 k = key | 0xFF000000;
    Modify(dest, len, [k](vex_uint32 p) {
        vex_uint32 c = p & 0x00FFFFFF, opaque = c | 0xFF000000;
        return opaque == k ? c : opaque;
    });
}
