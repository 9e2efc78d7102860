// Every member of the record, under every flag word and implementation level, on odd and even lengths,
// leaves the x87 unit as it found it: no register in MMX use, so that long double arithmetic after a
// drawing call (a sound's position, a dither level) gives its value.
#include "NYXYQMKernels.h"
#include "PixelOpTestSupport.h"

#include <iterator>
#include <map>
#include <memory>
#include <sstream>

using namespace nPixelTest;

namespace {
// The x87 tag bits as FXSAVE keeps them (one bit per register, set while it holds a value, as every
// register does after an MMX instruction); FXSAVE changes nothing.
unsigned X87Tags() {
    struct alignas(16) {
        unsigned char Bytes[512];
    } area;
    asm volatile("fxsave %0" : "=m"(area));
    return area.Bytes[4];
}
// A sound's position from its sample position in extended precision (6174 samples at 44.1 kHz).
bool LongDoubleArithmeticHolds() {
    volatile long double samples = 6174, rate = 44100;
    const long double ms = samples * 1000 / rate;
    return ms > 139.9L && ms < 140.1L;
}

constexpr tNYXGLGammaAdjustData GammaRecord{1.5f, 0, 255, 1.0f, 10, 240, 0.5f, 0, 255};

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
// the other numbers small, within what the member's callers pass.
struct tCall {
    tArena &A;
    vex_int N;
    using R = tArena;
    u32 *D() { return A.At<u32>(R::D0); }
    template <typename T> T *D(int k = 0) { return A.At<T>(k ? R::D1 : R::D0); }
    template <typename T> T *S(int k = 0) { return A.At<T>(k == 0 ? R::S0 : k == 1 ? R::S1 : R::S2); }
    vex_uint8 *M() { return A.At<vex_uint8>(R::Map); }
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
    void operator()(void (*f)(u32 *, vex_int, const u32 *)) { f(D(), N, S<u32>() + N); }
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
} // namespace

TEST(PixelOpX87State, NoMemberLeavesTheX87UnitInMMXUse) {
    tArena arena;
    const tNYXPixelOpTable saved = NYXPixelOpTable; // the channel blur calls through the process record
    asm volatile("emms");
    ASSERT_EQ(X87Tags(), 0u);
    ASSERT_TRUE(LongDoubleArithmeticHolds());
    std::map<std::string, std::pair<int, std::string>> left; // member: calls, the first of them
    int calls = 0;
    for (int level = slSSE2; level <= NYXBestSimdLevel(); level++)
        for (u32 word : FlagWords) {
            const tNYXPixelOpTable t = NYXMakePixelOpTable(word, false, (tNYXSimdLevel)level);
            NYXPixelOpTable = t;
            for (vex_int n : {1, 2, 7, 8, 21, 67}) {
                tCall call{arena, n};
                auto check = [&](const char *name) {
                    calls++;
                    const unsigned tags = X87Tags();
                    const bool arithmetic = LongDoubleArithmeticHolds();
                    if (tags == 0 && arithmetic) return;
                    auto &[count, first] = left[name];
                    if (count++ == 0)
                        first = (std::ostringstream() << "word 0x" << std::hex << word << std::dec << ", level " << level
                                                      << ", length " << n << ": tags 0x" << std::hex << tags
                                                      << (arithmetic ? "" : ", long double arithmetic wrong"))
                                    .str();
                    asm volatile("emms");
                };
#define NYX_CALL_MEMBER(name, ret, params, rule, built)                                                    \
    call(t.name);                                                                                          \
    check(#name);
                NYX_PIXEL_OP_LIST(NYX_CALL_MEMBER)
#undef NYX_CALL_MEMBER
            }
        }
    NYXPixelOpTable = saved;
    EXPECT_EQ(calls, (NYXBestSimdLevel() + 1) * (int)std::size(FlagWords) * 6 * NYXPixelOpCount);
    std::ostringstream report;
    for (const auto &[name, calls] : left) report << name << ": " << calls.first << " calls, the first " << calls.second << '\n';
    EXPECT_EQ(report.str(), "") << "members that left the x87 registers in MMX use";
}
