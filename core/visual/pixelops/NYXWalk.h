// The source walks of the stretched and affine routines: 16.16 positions advanced by one 32-bit
// addition per pixel (wrap-around), byte offsets into the source computed in pointer width.
#pragma once

#include "NYXPixelOpForms.h"

#include <cstddef>

namespace nNYXWalk {
// The pixel index of a 16.16 position and its 8-bit fraction.
inline std::ptrdiff_t Whole(vex_uint32 pos) { return (std::ptrdiff_t)((vex_int32)pos >> 16); }
inline vex_uint32 Fraction(vex_uint32 pos) { return (pos >> 8) & 255; }
inline const vex_uint32 *ByteOffset(const vex_uint32 *p, std::ptrdiff_t bytes) {
    return reinterpret_cast<const vex_uint32 *>(reinterpret_cast<const char *>(p) + bytes);
}

// Along one source row.
struct tRowWalk {
    const vex_uint32 *Src;
    vex_uint32 Pos, Step;
    tRowWalk(const vex_uint32 *src, vex_int start, vex_int step) : Src(src), Pos((vex_uint32)start), Step((vex_uint32)step) {}
    const vex_uint32 *At() const { return Src + Whole(Pos); }
    void Advance() { Pos += Step; }
};

// Along a straight line through a bitmap whose rows lie pitch bytes apart (negative when bottom-up).
struct tLineWalk {
    const vex_uint32 *Src;
    vex_uint32 X, Y, DX, DY;
    std::ptrdiff_t Pitch;
    tLineWalk(const vex_uint32 *src, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch)
        : Src(src), X((vex_uint32)x), Y((vex_uint32)y), DX((vex_uint32)dx), DY((vex_uint32)dy), Pitch(pitch) {}
    const vex_uint32 *At() const { return ByteOffset(Src, Whole(Y) * Pitch) + Whole(X); }
    // The pixel one row further than p.
    const vex_uint32 *Below(const vex_uint32 *p) const { return ByteOffset(p, Pitch); }
    void Advance() {
        X += DX;
        Y += DY;
    }
};

// dest[i] = op(dest[i], the source pixel under the walk's position i).
template <typename Walk, typename Op> inline void NearestWalk(vex_uint32 *dest, vex_int len, Walk walk, Op op) {
    for (vex_int i = 0; i < len; i++, walk.Advance()) dest[i] = op(dest[i], *walk.At());
}
} // namespace nNYXWalk
