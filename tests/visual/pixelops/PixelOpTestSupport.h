// Shared pieces of the pixel-routine tests: records for the portable and the x86-64 forms, guarded
// destination runs at chosen alignments, random and icon rows, and per-channel helpers for models.
#pragma once

#include "NYXPixelOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace nPixelTest {
using u32 = vex_uint32;
using Row = std::vector<u32>;

// The records the tests call through; the shared tables are built once. Native holds the forms of
// the x86-64 word at the best implementation level; the Levels records every level this machine runs.
struct tTables {
    tNYXPixelOpTable Portable, Native;
    std::vector<tNYXPixelOpTable> PortableLevels, NativeLevels;
    tTables() {
        NYXInitPixelOps();
        Portable = NYXMakePixelOpTable(0);
        Native = NYXMakePixelOpTable(NYXCPUWordX86_64);
        for (int level = slSSE2; level <= NYXBestSimdLevel(); level++) {
            PortableLevels.push_back(NYXMakePixelOpTable(0, false, (tNYXSimdLevel)level));
            NativeLevels.push_back(NYXMakePixelOpTable(NYXCPUWordX86_64, false, (tNYXSimdLevel)level));
        }
    }
};
inline const tTables &Tables() {
    static tTables tables;
    return tables;
}

// The flag words the tests fill the record for: no feature, SSE alone, MMX without and with its
// extensions and SSE, CMOV alone, and the word of every x86-64 processor.
inline constexpr u32 FlagWords[] = {0,
                                    NYXCPUFlagSSE,
                                    NYXCPUFlagMMX,
                                    NYXCPUFlagMMX | NYXCPUFlagEMMX,
                                    NYXCPUFlagMMX | NYXCPUFlagEMMX | NYXCPUFlagSSE,
                                    NYXCPUFlagCMOV,
                                    NYXCPUWordX86_64};

inline u32 Ch(u32 p, int k) { return (p >> (8 * k)) & 255; }
inline u32 Pack(const u32 c[4]) { return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24; }
// Builds a pixel channel by channel: f(k) for k = 0 (blue) .. 3 (alpha).
template <typename F> u32 PerChannel(F f) {
    u32 c[4];
    for (int k = 0; k < 4; k++) c[k] = f(k);
    return Pack(c);
}
inline u32 Clamp255(std::int64_t v) { return (u32)(v < 0 ? 0 : v > 255 ? 255 : v); }

// A destination run a given number of pixels past a 16-byte boundary with guard words on both sides.
class tGuardedRun {
public:
    static constexpr int Guard = 8;
    static constexpr u32 GuardWord = 0xA5C3E1F7;
    tGuardedRun(const Row &content, int offset) : Storage(content.size() + 2 * Guard + 8, GuardWord) {
        auto base = reinterpret_cast<std::uintptr_t>(Storage.data());
        size_t skip = ((16 - base % 16) % 16) / 4; // u32 storage is 4-byte aligned
        Begin = skip + Guard + offset;
        Size = content.size();
        if (Size) std::memcpy(Data(), content.data(), Size * 4);
    }
    u32 *Data() { return Storage.data() + Begin; }
    Row Content() const { return Row(Storage.begin() + Begin, Storage.begin() + Begin + Size); }
    bool GuardsIntact() const {
        for (size_t i = 0; i < Storage.size(); i++)
            if ((i < Begin || i >= Begin + Size) && Storage[i] != GuardWord) return false;
        return true;
    }

private:
    std::vector<u32> Storage;
    size_t Begin, Size;
};

// Random pixels whose alphas are often exactly 0 or 255, so pair tests of the SIMD forms are met.
inline Row RandomRow(std::mt19937 &rng, size_t n) {
    Row row(n);
    for (u32 &p : row) {
        p = rng();
        switch (rng() % 4) {
        case 0: p &= 0x00FFFFFF; break;
        case 1: p |= 0xFF000000; break;
        default: break;
        }
    }
    return row;
}

// Rows of icon images (straight alpha, in the engine's word layout), read with libpng.
const std::vector<Row> &IconRows();
// A row of n pixels taken from the icon rows, starting at row r.
Row IconRow(size_t r, size_t n);
// Runs the pixop tool with the arguments; what it writes to standard output and error, and its status.
std::string RunPixop(const std::string &args, int *status = nullptr);
// Premultiplied form of a straight-alpha pixel, rounded (a well-formed additive-alpha pixel).
inline u32 Premultiply(u32 p) {
    u32 a = p >> 24;
    return PerChannel([&](int k) { return k == 3 ? a : (Ch(p, k) * a + 127) / 255; });
}

// A member of a record by name, typed by the caller (the record holds one routine pointer per member,
// in the list's order).
template <typename Fn> Fn MemberByName(const tNYXPixelOpTable &t, const std::string &name) {
    int index = NYXFindPixelOp(name.c_str());
    EXPECT_GE(index, 0) << name;
    Fn fn = nullptr;
    if (index >= 0) std::memcpy(&fn, reinterpret_cast<const char *>(&t) + sizeof(void *) * index, sizeof fn);
    return fn;
}
// One pixel through a (dest, src, len) member, or with an opacity when O is 0 or more, in the portable
// and the native set: the results each set gives.
struct tSideBySide {
    const char *Member;
    u32 Dest, Src;
    int O;
    u32 Portable, Simd;
};
inline void CheckSideBySide(const tSideBySide *cases, size_t count) {
    using Plain = void (*)(vex_uint32 *, const vex_uint32 *, vex_int);
    using Opa = void (*)(vex_uint32 *, const vex_uint32 *, vex_int, vex_int);
    for (size_t i = 0; i < count; i++) {
        const tSideBySide &c = cases[i];
        for (bool simd : {false, true}) {
            const tNYXPixelOpTable &t = simd ? Tables().Native : Tables().Portable;
            u32 d = c.Dest;
            if (c.O < 0) MemberByName<Plain>(t, c.Member)(&d, &c.Src, 1);
            else MemberByName<Opa>(t, c.Member)(&d, &c.Src, 1, c.O);
            EXPECT_EQ(d, simd ? c.Simd : c.Portable) << c.Member << (simd ? " simd " : " portable ") << std::hex << d;
        }
    }
}
} // namespace nPixelTest
