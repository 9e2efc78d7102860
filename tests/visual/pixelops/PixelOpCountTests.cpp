// A count of zero or less writes nothing: every member that takes a count, under every flag word and
// implementation level, with the destination above and below its sources in one region, for counts
// down to the most negative one (whose count less one, or times four, wraps in 32 bits).
#include "PixelOpCallSupport.h"

#include <climits>
#include <set>
#include <sstream>

using namespace nPixelTest;

namespace {
// The members whose numbers are all something else than a count of pixels.
const std::set<std::string> WithoutCount = {"NYXInitUnivTransBlendTable", "NYXInitUnivTransBlendTable_d",
                                            "NYXInitUnivTransBlendTable_a", "NYXInitGammaAdjustTempData",
                                            "NYXUninitGammaAdjustTempData"};

// The channel blur's counts are the destination's width and height: with either of them at N nothing is
// cleared nor blurred (a source of zero width or height still clears a destination that has a size).
struct tCountCall : tCall {
    using tCall::operator();
    void operator()(void (*f)(vex_uint8 *, vex_int, vex_int, vex_int, const vex_uint8 *, vex_int, vex_int, vex_int,
                              vex_int, vex_int)) {
        f(D<vex_uint8>(), 16, N, 4, M(), 16, 2, 2, 1, Level);
        f(D<vex_uint8>(), 16, 8, N, M(), 16, 2, 2, 1, Level);
    }
};

// Every word of the bits the replacement reads, each subset of them.
std::vector<u32> EveryFlagWord() {
    const u32 bits[] = {NYXCPUFlagFPU,  NYXCPUFlagMMX,  NYXCPUFlagSSE, NYXCPUFlagCMOV,
                        NYXCPUFlagEMMX, NYXCPUFlagSSE2, NYXCPUFlagTSC};
    std::vector<u32> words;
    for (unsigned subset = 0; subset < 1u << std::size(bits); subset++) {
        u32 word = 0;
        for (size_t k = 0; k < std::size(bits); k++)
            if (subset & (1u << k)) word |= bits[k];
        words.push_back(word);
    }
    return words;
}
} // namespace

TEST(PixelOpCounts, NoCountOfZeroOrLessWritesAnything) {
    tArena arena;
    const std::vector<unsigned char> before = arena.Contents();
    const tNYXPixelOpTable saved = NYXPixelOpTable; // the channel blur calls through the process record
    std::vector<tNYXPixelOpTable> tables;
    for (int level = slSSE2; level <= NYXBestSimdLevel(); level++)
        for (u32 word : EveryFlagWord()) tables.push_back(NYXMakePixelOpTable(word, false, (tNYXSimdLevel)level));
    tables.push_back(NYXMakePixelOpTable(0, true));
    // Each routine once per member, whatever number of words selects it.
    std::set<std::pair<std::string, std::uintptr_t>> done;
    std::set<std::string> called;
    std::ostringstream wrote;
    for (const tNYXPixelOpTable &t : tables) {
        NYXPixelOpTable = t;
        auto run = [&](const char *name, auto routine) {
            std::uintptr_t address;
            static_assert(sizeof address == sizeof routine);
            std::memcpy(&address, &routine, sizeof address);
            if (WithoutCount.count(name) || !done.insert({name, address}).second) return;
            called.insert(name);
            // 32 bytes apart, a pair or two pairs of pixels reaching from one run into the other; the
            // destination on a 16-byte boundary or one pixel past it (where a pairing walk takes a
            // single pixel first)
            for (std::ptrdiff_t overlap : {32, -32})
                for (std::ptrdiff_t shift : {0, 4})
                    for (vex_int n : {0, -1, -2, -3, -4, -7, -8, -1000, INT_MIN / 4, INT_MIN / 4 - 1, INT_MIN + 1, INT_MIN}) {
                        tCountCall call{{arena, n, overlap, shift}};
                        call(routine);
                        if (arena.Holds(before)) continue;
                        wrote << name << " count " << n << (overlap > 0 ? ", destination below" : ", destination above")
                              << " its sources, " << shift << " bytes past a 16-byte boundary\n";
                        arena = tArena();
                    }
        };
#define NYX_RUN_MEMBER(name, ret, params, rule, built) run(#name, t.name);
        NYX_PIXEL_OP_LIST(NYX_RUN_MEMBER)
#undef NYX_RUN_MEMBER
    }
    NYXPixelOpTable = saved;
    EXPECT_EQ(wrote.str(), "") << "members that wrote with a count of zero or less";
    EXPECT_EQ(called.size() + WithoutCount.size(), (size_t)NYXPixelOpCount);
    for (const std::string &name : WithoutCount) EXPECT_GE(NYXFindPixelOp(name.c_str()), 0) << name;
}
