// One call of any member of the record with arguments its argument list takes, into an arena of
// separate regions: what the tests that run every member under every flag word share.
#pragma once

#include "NYXYQMKernels.h"
#include "PixelOpTestSupport.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace nPixelTest {
inline constexpr tNYXGLGammaAdjustData GammaRecord{1.5f, 0, 255, 1.0f, 10, 240, 0.5f, 0, 255};

// Runs the members read from: disjoint regions of 64 KiB, each pointer in the middle of its region (the
// backward walks read before it), destinations apart from sources, maps and rules with levels 0..64,
// weights 0..255.
class tArena {
public:
    static constexpr size_t RegionBytes = 65536, Room = RegionBytes / 2;
    enum tRegion { D0, D1, S0, S1, S2, Map, Weights, Count };
    tArena() : Bytes(new unsigned char[RegionBytes * Count + 64]) {
        std::mt19937 rng(98);
        for (size_t i = 0; i < RegionBytes * Count + 64; i++) Bytes[i] = (unsigned char)rng();
        for (size_t i = 0; i < RegionBytes; i++) Region(Map)[i] = (unsigned char)(rng() % 65);
        for (size_t i = 0; i < RegionBytes / 4; i++) reinterpret_cast<u32 *>(Region(Weights))[i] = rng() % 256;
        Tables().Portable.NYXInitGammaAdjustTempData(&Gamma, &GammaRecord);
        Planes[0] = At<vex_uint8>(S0), Planes[1] = At<vex_uint8>(S1), Planes[2] = At<vex_uint8>(S2),
        Planes[3] = At<vex_uint8>(Map);
    }
    template <typename T> T *At(tRegion r) { return reinterpret_cast<T *>(Region(r) + Room); }
    // Every byte of every region, to tell whether a call wrote anything.
    std::vector<unsigned char> Contents() { return std::vector<unsigned char>(Region(D0), Region(Count)); }
    bool Holds(const std::vector<unsigned char> &contents) {
        return contents.size() == RegionBytes * Count && std::memcmp(Region(D0), contents.data(), contents.size()) == 0;
    }
    tNYXGLGammaAdjustTempData Gamma;
    vex_uint8 *Planes[4];

private:
    unsigned char *Region(tRegion r) {
        auto base = reinterpret_cast<std::uintptr_t>(Bytes.get());
        return Bytes.get() + (64 - base % 64) % 64 + RegionBytes * r;
    }
    std::unique_ptr<unsigned char[]> Bytes;
};

// One call of a member with arguments its argument list takes: a run of n pixels (n bytes, n words), and
// the other numbers small, within what the member's callers pass. The first destination starts Shift
// bytes past the middle of its region; with Overlap, the source runs and maps lie in the destination's
// region, that many bytes above the destination (below it when negative).
struct tCall {
    tArena &A;
    vex_int N;
    std::ptrdiff_t Overlap = 0, Shift = 0;
    using R = tArena;
    u32 *D() { return D<u32>(); }
    template <typename T> T *D(int k = 0) {
        return k ? A.At<T>(R::D1) : reinterpret_cast<T *>(A.At<unsigned char>(R::D0) + Shift);
    }
    template <typename T> T *S(int k = 0) {
        if (Overlap) return Overlapping<T>();
        return A.At<T>(k == 0 ? R::S0 : k == 1 ? R::S1 : R::S2);
    }
    vex_uint8 *M() { return Overlap ? Overlapping<vex_uint8>() : A.At<vex_uint8>(R::Map); }
    template <typename T> T *Overlapping() { return reinterpret_cast<T *>(D<unsigned char>() + Overlap); }
    static constexpr vex_int Opa = 200, Level = 1 << 18, Pitch = 1024;
    static constexpr u32 Colour = 0x80C04020;

    // blends, copies and conversions of runs
    void operator()(void (*f)(u32 *, const u32 *, vex_int)) { f(D(), S<u32>(), N); }
    void operator()(void (*f)(u32 *, const u32 *, vex_int, vex_int)) { f(D(), S<u32>(), N, Opa); }
    void operator()(void (*f)(u32 *, const u32 *, const u32 *, vex_int, vex_int)) { f(D(), S<u32>(), S<u32>(1), N, Opa); }
    void operator()(void (*f)(u32 *, const u32, vex_int)) { f(D(), Colour, N); }
    void operator()(void (*f)(u32 *, vex_int)) { f(D(), N); }
    void operator()(void (*f)(u32 *, vex_int, vex_int)) { f(D(), N, 16); }
    void operator()(void (*f)(u32 *, vex_int, u32)) { f(D(), N, Colour); }
    void operator()(void (*f)(u32 *, vex_int, u32, vex_int)) { f(D(), N, Colour, Opa); }
    void operator()(void (*f)(u32 *, u32 *, vex_int)) { f(D(), D<u32>(1), N); }
    void operator()(void (*f)(vex_uint8 *, vex_uint8 *, vex_int)) { f(D<vex_uint8>(), D<vex_uint8>(1), N); }
    void operator()(void (*f)(vex_uint8 *, vex_int)) { f(D<vex_uint8>(), N); }
    void operator()(void (*f)(u32 *, const vex_uint16 *, vex_int)) { f(D(), S<vex_uint16>(), N); }
    void operator()(void (*f)(vex_uint16 *, const u32 *, vex_int, vex_int, vex_int)) { f(D<vex_uint16>(), S<u32>(), N, 1, 2); }
    void operator()(void (*f)(vex_uint8 *, const u32 *, vex_int, vex_int, vex_int)) { f(D<vex_uint8>(), S<u32>(), N, 1, 2); }
    void operator()(void (*f)(vex_uint8 *, const vex_uint16 *, vex_int)) { f(D<vex_uint8>(), S<vex_uint16>(), N); }
    void operator()(void (*f)(vex_uint8 *, const u32 *, vex_int)) { f(D<vex_uint8>(), S<u32>(), N); }
    void operator()(void (*f)(vex_uint8 *, const vex_uint8 *, vex_int)) { f(D<vex_uint8>(), M(), N); }
    void operator()(void (*f)(vex_uint8 *, const vex_uint8 *, vex_int, const u32 *)) { f(D<vex_uint8>(), M(), N, S<u32>()); }
    // maps of levels and palettes
    void operator()(void (*f)(u32 *, const vex_uint8 *, vex_int)) { f(D(), M(), N); }
    void operator()(void (*f)(u32 *, const vex_uint8 *, vex_int, vex_int)) { f(D(), M(), N, Opa); }
    void operator()(void (*f)(u32 *, const vex_uint8 *, vex_int, u32)) { f(D(), M(), N, Colour); }
    void operator()(void (*f)(u32 *, const vex_uint8 *, vex_int, u32, vex_int)) { f(D(), M(), N, Colour, Opa); }
    void operator()(void (*f)(u32 *, const vex_uint8 *, vex_int, const u32 *)) { f(D(), M(), N, S<u32>()); }
    void operator()(void (*f)(vex_uint8 *, const vex_uint8 *, vex_int, vex_int)) { f(D<vex_uint8>(), M(), N, Level); }
    void operator()(void (*f)(vex_uint8 *, vex_int, vex_int, vex_int, const vex_uint8 *, vex_int, vex_int, vex_int, vex_int, vex_int)) {
        f(D<vex_uint8>(), N + 2, N + 2, 4, M(), N, N, 2, 1, Level);
    }
    // stretched rows (16.16 positions) and lines through a bitmap of 1024-byte rows
    void operator()(void (*f)(u32 *, vex_int, const u32 *, vex_int, vex_int)) { f(D(), N, S<u32>(), 0x8000, 0xC000); }
    void operator()(void (*f)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int)) { f(D(), N, S<u32>(), 0x8000, 0xC000, Opa); }
    void operator()(void (*f)(u32 *, vex_int, const u32 *, const u32 *, vex_int, vex_int, vex_int)) {
        f(D(), N, S<u32>(), S<u32>(1), 0x80, 0x8000, 0xC000);
    }
    void operator()(void (*f)(u32 *, vex_int, const u32 *, const u32 *, vex_int, vex_int, vex_int, vex_int)) {
        f(D(), N, S<u32>(), S<u32>(1), 0x80, 0x8000, 0xC000, Opa);
    }
    void operator()(void (*f)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int)) {
        f(D(), N, S<u32>(), 0x8000, 0x8000, 0xC000, 0x4000, Pitch);
    }
    void operator()(void (*f)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int)) {
        f(D(), N, S<u32>(), 0x8000, 0x8000, 0xC000, 0x4000, Pitch, Opa);
    }
    void operator()(void (*f)(u32 *, vex_int, const u32 *)) { f(D(), N, S<u32>() + (N > 0 ? N : 0)); }
    void operator()(void (*f)(u32 *, vex_int, const u32 *, const u32 *)) { f(D(), N, S<u32>(), S<u32>(1)); }
    // transitions through a rule row and its weight table
    void operator()(void (*f)(u32 *, const u32 *, const u32 *, const vex_uint8 *, const u32 *, vex_int)) {
        f(D(), S<u32>(), S<u32>(1), M(), A.At<u32>(R::Weights), N);
    }
    void operator()(void (*f)(u32 *, const u32 *, const u32 *, const vex_uint8 *, const u32 *, vex_int, vex_int, vex_int)) {
        f(D(), S<u32>(), S<u32>(1), M(), A.At<u32>(R::Weights), N, 60, 20);
    }
    // box blur sums and averages
    void operator()(void (*f)(vex_uint16 *, const u32 *, const u32 *, vex_int)) { f(D<vex_uint16>(1), S<u32>(), S<u32>(1), N); }
    void operator()(void (*f)(u32 *, const u32 *, const u32 *, vex_int)) { f(D<u32>(1), S<u32>(), S<u32>(1), N); }
    void operator()(void (*f)(u32 *, vex_uint16 *, const vex_uint16 *, const vex_uint16 *, vex_int, vex_int)) {
        f(D(), D<vex_uint16>(1), S<vex_uint16>(), S<vex_uint16>(1), 9, N);
    }
    void operator()(void (*f)(u32 *, u32 *, const u32 *, const u32 *, vex_int, vex_int)) {
        f(D(), D<u32>(1), S<u32>(), S<u32>(1), 9, N);
    }
    // gamma
    void operator()(void (*f)(u32 *, vex_int, tNYXGLGammaAdjustTempData *)) { f(D(), N, &A.Gamma); }
    void operator()(void (*f)(tNYXGLGammaAdjustTempData *, const tNYXGLGammaAdjustData *)) { f(&A.Gamma, &GammaRecord); }
    void operator()(void (*f)(tNYXGLGammaAdjustTempData *)) { f(&A.Gamma); }
    // the image decoder's kernels, bounded by the room behind each pointer (what they decode from these
    // bytes is as good as corrupt: only that they run matters here)
    void operator()(tNYXYQMResult (*f)(vex_int8 *, vex_int, vex_uint8 *, size_t, size_t)) {
        f(D<vex_int8>(), N, S<vex_uint8>(), R::Room, R::Room / 4);
    }
    void operator()(tNYXYQMResult (*f)(u32 *, u32 *, vex_int, vex_int, vex_int, vex_uint8 *, vex_int, u32 *, u32, vex_int,
                                       vex_int, size_t, size_t)) {
        f(S<u32>(), D(), N, 0, 1, M(), 0, S<u32>(1), 0, 0, 0, R::Room, R::Room / 4);
    }
    void operator()(tNYXYQMResult (*f)(u32 *, u32 *, vex_int, vex_int, vex_uint8 *, vex_int, u32 *, u32, vex_int, vex_int,
                                       size_t, size_t)) {
        f(S<u32>(), D(), N, 1, M(), 0, S<u32>(1), 0, 0, 0, R::Room, R::Room / 4);
    }
    void operator()(tNYXYQMResult (*f)(vex_uint8 *, const vex_uint8 *, vex_int, vex_uint8 *, vex_int, size_t, tNYXYQMSlide *)) {
        tNYXYQMSlide slide{};
        f(D<vex_uint8>(), S<vex_uint8>(), N, D<vex_uint8>(1), 0, R::Room, &slide);
    }
    void operator()(void (*f)(vex_uint8 *, const vex_uint8 *, vex_uint8 *const *, vex_int)) {
        f(D<vex_uint8>(), S<vex_uint8>(), A.Planes, N);
    }
};
} // namespace nPixelTest
