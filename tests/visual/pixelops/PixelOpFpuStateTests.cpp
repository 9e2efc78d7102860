// Every member of the record, under every flag word and implementation level, on odd and even lengths,
// leaves the x87 unit as it found it: no register in MMX use, so that long double arithmetic after a
// drawing call (a sound's position, a dither level) gives its value.
#include "PixelOpCallSupport.h"

#include <iterator>
#include <map>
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
