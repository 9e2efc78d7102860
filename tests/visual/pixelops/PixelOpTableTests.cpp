// The shared tables against a model of their float steps, and the form each CPU flag word selects,
// checked in the library and in what the pixop tool prints.
#include "PixelOpTestSupport.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

using namespace nPixelTest;

namespace {
// The share of the source colour from the single-precision steps, the sum and quotient at long double.
int ModelShare(int d, double bnum, double bden) {
    // Column d = 0 is set by hand: a would be 0, and b / a would give infinity, or 0 / 0 when bnum
    // is 0 too.
    if (d == 0) return 255;
    // Each step is rounded back to float, and this rounding is what the model has to reproduce.
    // For d = 17 and 30 / 255 the true value of r is 2/3, which makes 170, yet the rounded steps
    // land just under it and the truncation below gives 169.
    float a = (float)((long double)d / 255.0L), b = (float)((long double)bnum / bden);
    float t = (float)((long double)b / a);
    // Multiplying out t = b / a turns this into b / (a + b - a·b), the quotient that ExactShare
    // computes in integers.
    float r = (float)((long double)t / ((1.0L - b) + t));
    long v = (long)((long double)r * 255.0L);
    return v > 255 ? 255 : (int)v;
}
// The exact quotient 255·b/(a + b − a·b) truncated, with a = d/255 and b = num/den, in integers.
int ExactShare(int d, long num, long den) {
    if (d == 0) return 255;
    // For d = 17 and 30 / 255, numer is 1950750 and denom is 7650 + 4335 - 510 = 11475, which
    // divides to exactly 170.
    long numer = 255L * 255 * num, denom = 255 * num + d * den - d * num; // scaled by 255 · den
    long v = numer / denom;
    return v > 255 ? 255 : (int)v;
}

// Each table is flat with 256 entries to a row. The row is the source alpha s or the level l and
// the column is d, except in Unmultiply, where the row is d and the column the colour c. The push
// order in the loops makes this layout, so swapping two loops would transpose a table.
struct tTableModel {
    std::vector<int> Share, Combined, Share65, Combined65, Unmultiply;
    tTableModel() {
        for (int s = 0; s < 256; s++)
            for (int d = 0; d < 256; d++) {
                Share.push_back(ModelShare(d, s, 255));
                // The part that stays transparent is truncated, so the combined alpha rounds up.
                // For d = s = 127 that part is 128 * 128 / 255 = 64, which leaves 191.
                Combined.push_back(255 - ((255 - d) * (255 - s)) / 255);
            }
        for (int l = 0; l <= 64; l++)
            for (int d = 0; d < 256; d++) {
                Share65.push_back(ModelShare(d, l, 64));
                // 4 * 64 is 256, one more than an alpha can be, so the cap makes level 64 fully
                // opaque. Level 63 counts as 252.
                Combined65.push_back(255 - ((255 - d) * (255 - std::min(4 * l, 255))) / 255);
            }
        // A colour larger than its alpha would exceed 255 and is capped; d = 0 yields 0 in place
        // of a division by zero. For d = 128 and c = 64 the entry is 16320 / 128 = 127.
        for (int d = 0; d < 256; d++)
            for (int c = 0; c < 256; c++) Unmultiply.push_back(d == 0 ? 0 : std::min(255, c * 255 / d));
    }
};
// Built on the first call and kept until the program ends, which lets TableCases hand out pointers
// to its vectors.
const tTableModel &Model() {
    static tTableModel model;
    return model;
}

// Must match the print of pixop --table byte for byte: two hex digits per value, commas between,
// and a line feed in place of the comma after every 256th value.
std::string HexRows(const std::vector<int> &values) {
    std::string out;
    char cell[4];
    for (size_t i = 0; i < values.size(); i++) {
        std::snprintf(cell, sizeof cell, "%02x", values[i]);
        out += cell;
        out += (i % 256 == 255) ? '\n' : ',';
    }
    return out;
}

struct tTableCase {
    const char *Name;
    const vex_uint8 *Data;
    const std::vector<int> *Expected;
};
std::vector<tTableCase> TableCases() {
    Tables();
    const tTableModel &m = Model();
    return {{"NYXSourceShareTable", NYXSourceShareTable, &m.Share},
            {"NYXCombinedAlphaTable", NYXCombinedAlphaTable, &m.Combined},
            {"NYXSourceShareTable65", NYXSourceShareTable65, &m.Share65},
            {"NYXCombinedAlphaTable65", NYXCombinedAlphaTable65, &m.Combined65},
            {"NYXUnmultiplyTable", NYXUnmultiplyTable, &m.Unmultiply}};
}
} // namespace

TEST(PixelOpSharedTables, EqualTheModelInTheLibraryAndInPixop) {
    for (const tTableCase &c : TableCases()) {
        SCOPED_TRACE(c.Name);
        std::vector<int> actual(c.Data, c.Data + c.Expected->size());
        EXPECT_EQ(actual, *c.Expected);
        EXPECT_EQ(RunPixop(std::string("--table ") + c.Name), HexRows(*c.Expected));
    }
}

TEST(PixelOpSharedTables, FloatStepsFallBelowTheExactQuotientWhereItIsWhole) {
    Tables();
    const tTableModel &m = Model();
    int below = 0, below65 = 0;
    for (int s = 0; s < 256; s++)
        for (int d = 0; d < 256; d++) {
            int exact = ExactShare(d, s, 255);
            // The model may fall one short of the exact quotient but no further.
            EXPECT_LE(exact - m.Share[s * 256 + d], 1);
            below += m.Share[s * 256 + d] != exact;
        }
    for (int l = 0; l <= 64; l++)
        for (int d = 0; d < 256; d++) below65 += m.Share65[l * 256 + d] != ExactShare(d, l, 64);
    EXPECT_EQ(below, 7);
    EXPECT_EQ(below65, 6);
    EXPECT_EQ(NYXSourceShareTable[30 * 256 + 17], 169);
    // Level 4 of 64 on d = 34 is 260100 / 3060 = 85 exactly, and the float steps store 84.
    EXPECT_EQ(NYXSourceShareTable65[4 * 256 + 34], 84);
}

TEST(PixelOpSharedTables, EdgeRowsAndColumns) {
    Tables();
    // With b = 0 the share is 0, with b = 1 the term 1 - b vanishes and t / t is 1, and with a = 1
    // the share is b itself, so these rows and columns have simple values. Where row s = 0 meets
    // column d = 0, the column rule wins, hence the 255.
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(NYXSourceShareTable[0 * 256 + i], i == 0 ? 255 : 0) << i; // row s = 0
        EXPECT_EQ(NYXSourceShareTable[i * 256 + 0], 255) << i;              // column d = 0
        EXPECT_EQ(NYXSourceShareTable[255 * 256 + i], 255) << i;            // row s = 255
        EXPECT_EQ(NYXSourceShareTable[i * 256 + 255], i) << i;              // column d = 255
        EXPECT_EQ(NYXCombinedAlphaTable[i * 256 + 0], i) << i;
        EXPECT_EQ(NYXCombinedAlphaTable[i * 256 + 255], 255) << i;
        EXPECT_EQ(NYXCombinedAlphaTable65[64 * 256 + i], 255) << i;
        EXPECT_EQ(NYXUnmultiplyTable[0 * 256 + i], 0) << i;
        for (int d = 1; d <= i; d++) EXPECT_EQ(NYXUnmultiplyTable[d * 256 + i], 255);
    }
    // At d = 255 the share is the level itself, l / 64 scaled to 255 and truncated: level 32 gives
    // 127.
    for (int l = 0; l <= 64; l++) EXPECT_EQ(NYXSourceShareTable65[l * 256 + 255], l * 255 / 64) << l;
    // One index reaches both tables of a pair.
    EXPECT_EQ(&NYXCombinedAlphaTable[0], &NYXSourceShareTable[0] + 65536);
    EXPECT_EQ(&NYXCombinedAlphaTable65[0], &NYXSourceShareTable65[0] + 65 * 256);
}

namespace {
// The replacement table, written out member by member: which form a flag word gives each member.
const char *const EmmxMembers[] = {
    "NYXAlphaBlend", "NYXAlphaBlend_HDA", "NYXAlphaBlend_o", "NYXAlphaBlend_d", "NYXAdditiveAlphaBlend",
    "NYXAdditiveAlphaBlend_HDA", "NYXAdditiveAlphaBlend_o", "NYXAdditiveAlphaBlend_a", "NYXConstAlphaBlend",
    "NYXConstAlphaBlend_SD", "NYXUnivTransBlend", "NYXUnivTransBlend_switch", "NYXApplyColorMap65",
    "NYXApplyColorMap65_d", "NYXApplyColorMap65_a", "NYXAddSubVertSum16", "NYXAddSubVertSum16_d",
    "NYXAddSubVertSum32", "NYXAddSubVertSum32_d", "NYXDoBoxBlurAvg32", "NYXDoBoxBlurAvg32_d"};
const char *const MmxMembers[] = {
    "NYXInitUnivTransBlendTable", "NYXStretchAlphaBlend", "NYXStretchAdditiveAlphaBlend",
    "NYXInterpStretchAdditiveAlphaBlend", "NYXInterpStretchAdditiveAlphaBlend_o",
    "NYXInterpLinTransAdditiveAlphaBlend", "NYXInterpLinTransAdditiveAlphaBlend_o", "NYXStretchConstAlphaBlend",
    "NYXInterpStretchConstAlphaBlend", "NYXLinTransConstAlphaBlend", "NYXInterpLinTransConstAlphaBlend",
    "NYXConstColorAlphaBlend", "NYXConstColorAlphaBlend_d", "NYXConstColorAlphaBlend_a", "NYXAddBlend",
    "NYXAddBlend_HDA", "NYXAddBlend_o", "NYXAddBlend_HDA_o", "NYXSubBlend", "NYXSubBlend_HDA", "NYXSubBlend_o",
    "NYXSubBlend_HDA_o", "NYXMulBlend", "NYXMulBlend_HDA", "NYXMulBlend_o", "NYXMulBlend_HDA_o", "NYXDarkenBlend",
    "NYXDarkenBlend_HDA", "NYXLightenBlend", "NYXLightenBlend_HDA", "NYXScreenBlend", "NYXScreenBlend_HDA",
    "NYXScreenBlend_o", "NYXScreenBlend_HDA_o", "NYXStretchCopy", "NYXInterpStretchCopy", "NYXFastLinearInterpH2F",
    "NYXFastLinearInterpH2B", "NYXFastLinearInterpV2", "NYXLinTransCopy", "NYXInterpLinTransCopy", "NYXFillColor",
    "NYXAdjustGamma_a", "NYXBLConvert24BitTo32Bit", "NYXConvert24BitTo32Bit", "NYXDither32BitTo16Bit565",
    "NYXDither32BitTo16Bit555", "NYXYQM5ComposeColors3To4", "NYXYQM5ComposeColors4To4"};
// Each name expands to four members in ExpectedForms, with no suffix, _o, _HDA and _HDA_o, so the
// 16 families stand for 64 members.
const char *const PsFamilies[] = {"Alpha",  "Add",         "Sub",         "Mul",          "Screen", "Overlay",
                                  "HardLight", "SoftLight", "ColorDodge", "ColorDodge5", "ColorBurn", "Lighten",
                                  "Darken", "Diff",        "Diff5",       "Exclusion"};

// Plain literals, apart from the header's NYXCPUFlag constants, so that a changed constant there
// can't shift the expectations along with it.
constexpr u32 MMX = 0x20000, SSE = 0x80000, CMOV = 0x100000, EMMX = 0x400000;

// Starts with every member as portable and then overwrites the members that have other forms. A
// word such as 0x1db0000 holds all four bits tested here.
std::map<std::string, std::string> ExpectedForms(u32 word) {
    const bool mmx = word & MMX, emmx = word & EMMX, sse = word & SSE, cmov = word & CMOV;
    std::map<std::string, std::string> forms;
    for (int i = 0; i < NYXPixelOpCount; i++) forms[NYXPixelOpInfo[i].Name] = "portable";
    const std::string mmxish = !mmx ? "portable" : emmx ? "emmx" : "mmx";
    for (const char *m : EmmxMembers) forms[m] = mmxish;
    for (const char *m : MmxMembers) forms[m] = mmx ? "mmx" : "portable";
    for (const char *f : PsFamilies)
        for (const char *suffix : {"", "_o", "_HDA", "_HDA_o"})
            forms[std::string("NYXPs") + f + "Blend" + suffix] = mmx ? "mmx" : "portable";
    // SSE decides only when EMMX is present as well, so MMX with SSE but without EMMX still gives
    // mmx.
    for (const char *m : {"NYXDoBoxBlurAvg16", "NYXDoBoxBlurAvg16_d"})
        forms[m] = !mmx ? "portable" : !emmx ? "mmx" : sse ? "sse" : "emmx";
    // Without MMX these fall back to ia32, not to portable, so they are non-portable under every
    // word.
    for (const char *m : {"NYXYQM6DecodeGolombValuesForFirst", "NYXYQM6DecodeGolombValues"})
        forms[m] = !mmx ? "ia32" : emmx ? "emmx" : "mmx";
    forms["NYXYQM5DecompressSlide"] = "ia32";
    // There is no emmx form here: MMX with EMMX but no SSE stays at mmx.
    forms["NYXYQM6DecodeLine"] = !mmx ? "portable" : (emmx && sse) ? "sse" : "mmx";
    forms["NYXFillARGB"] = sse ? "sse" : mmx ? "mmx" : "portable";
    forms["NYXFillARGB_NC"] = sse ? "sse" : "portable";
    forms["NYXMakeAlphaFromKey"] = cmov ? "cmov" : "portable";
    return forms;
}
} // namespace

TEST(PixelOpForms, EachFlagWordSelectsTheReplacementTablesForms) {
    ASSERT_EQ(NYXPixelOpCount, 259);
    for (u32 word : FlagWords) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word);
        std::map<std::string, std::string> expected = ExpectedForms(word);
        // A misspelt name in the lists above would add a key of its own, so the size shows it.
        ASSERT_EQ(expected.size(), 259u);
        std::ostringstream listing;
        for (const tNYXPixelOpInfo &info : NYXPixelOpInfo) {
            EXPECT_EQ(NYXPixelOpFormName(NYXPixelOpFormFor(info.Rule, word)), expected[info.Name]) << info.Name;
            listing << info.Name << ' ' << expected[info.Name] << '\n';
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", word);
        EXPECT_EQ(RunPixop(std::string("--forms ") + hex), listing.str());
    }
}

// The routines the record holds at each implementation level: a member whose form is portable holds the
// portable routine, save the opaque copy's AVX2 variant (the same results), which a word only gets where
// it has MMX, as the SIMD forms the other variants replace. The record of the portable routines holds
// them all at any level. (Only compared, never called: this machine need not have AVX2.)
TEST(PixelOpForms, MembersOfThePortableFormHoldThePortableRoutineAtEveryLevel) {
    using Any = void (*)();
    const tNYXPixelOpTable portable = NYXMakePixelOpTable(0, true, slSSE2);
    for (tNYXSimdLevel level : {slSSE2, slAVX2}) {
        std::set<std::string> changed;
        const tNYXPixelOpTable portableonly = NYXMakePixelOpTable(NYXCPUWordX86_64, true, level);
        for (int i = 0; i < NYXPixelOpCount; i++)
            if (MemberByName<Any>(portableonly, NYXPixelOpInfo[i].Name) != MemberByName<Any>(portable, NYXPixelOpInfo[i].Name))
                changed.insert(NYXPixelOpInfo[i].Name);
        EXPECT_EQ(changed, std::set<std::string>{}) << "portable only, level " << level;
        for (u32 word : FlagWords) {
            SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word << ", level " << level);
            const tNYXPixelOpTable t = NYXMakePixelOpTable(word, false, level);
            std::map<std::string, std::string> expected = ExpectedForms(word);
            changed.clear();
            for (int i = 0; i < NYXPixelOpCount; i++) {
                const std::string name = NYXPixelOpInfo[i].Name;
                // Members expected to have another form are left out here; only a portable one
                // that points elsewhere is collected.
                if (expected[name] == "portable" && MemberByName<Any>(t, name) != MemberByName<Any>(portable, name))
                    changed.insert(name);
            }
            const bool variant = level == slAVX2 && (word & MMX);
            EXPECT_EQ(changed, variant ? std::set<std::string>{"NYXCopyOpaqueImage"} : std::set<std::string>{});
        }
    }
}

TEST(PixelOpForms, CountsOfReplaceableMembers) {
    std::set<std::string> replaceable;
    for (u32 word : {u32(0), NYXCPUWordX86_64})
        for (const auto &[name, form] : ExpectedForms(word))
            if (form != "portable") replaceable.insert(name);
    // 21 emmx members, 49 mmx ones and 64 of the families make 134; two box blurs, two Golomb
    // decoders, the slide and line decoders, two fills and the key routine bring it to 143.
    EXPECT_EQ(replaceable.size(), 143u);
    std::set<std::string> atzero;
    for (const auto &[name, form] : ExpectedForms(0))
        if (form != "portable") atzero.insert(name);
    EXPECT_EQ(atzero, (std::set<std::string>{"NYXYQM5DecompressSlide", "NYXYQM6DecodeGolombValuesForFirst",
                                             "NYXYQM6DecodeGolombValues"}));
}

TEST(PixelOpForms, StartUpFillIsPortableAndNoMemberIsEmpty) {
    NYXInitPixelOps();
    tNYXPixelOpTable portable = NYXMakePixelOpTable(0, true), native = NYXMakePixelOpTable(NYXCPUWordX86_64);
    EXPECT_EQ(NYXPixelOpTable.NYXYQM5DecompressSlide, portable.NYXYQM5DecompressSlide);
    EXPECT_EQ(NYXPixelOpTable.NYXAlphaBlend, portable.NYXAlphaBlend);
    const void *const *slots = reinterpret_cast<const void *const *>(&NYXPixelOpTable);
    // The slot view holds only if the record is nothing but 259 pointers without padding, one for
    // each entry of NYXPixelOpInfo.
    static_assert(sizeof(tNYXPixelOpTable) == 259 * sizeof(void *));
    for (int i = 0; i < NYXPixelOpCount; i++) EXPECT_NE(slots[i], nullptr) << NYXPixelOpInfo[i].Name;
    EXPECT_NE(native.NYXAlphaBlend, portable.NYXAlphaBlend);
    NYXInitPixelOpsForCPU();
    EXPECT_EQ(NYXPixelOpTable.NYXAlphaBlend, native.NYXAlphaBlend);
    EXPECT_EQ(NYXPixelOpTable.NYXFillARGB_NC, native.NYXFillARGB_NC);
    // Uninit must leave the routines in place: the pointer is still the native one afterwards.
    NYXUninitPixelOps();
    EXPECT_EQ(NYXPixelOpTable.NYXAlphaBlend, native.NYXAlphaBlend);
}

TEST(PixelOpTool, RunsOneMemberAndGuardsItsRuns) {
    // Status 0 is a finished run, 3 a guard word overwritten and 2 a rejected command line. The
    // fifth case fills three pixels in a destination of two, so the third write lands on a guard.
    struct tCase {
        const char *Args, *Output;
        int Status;
    } const cases[] = {
        {"--cpu=0 NYXAlphaBlend 0 ffffffff 1", "00fefefe\n", 0},
        {"--cpu=1db0000 NYXAlphaBlend 0 ffffffff 1", "ffffffff\n", 0},
        {"--align=3 NYXFillARGB 0*3 3 0x12345678", "12345678,12345678,12345678\n", 0},
        {"NYXBindMaskToMain 11223344,55667788 ff,0 2", "ff223344,00667788\n", 0},
        {"NYXFillARGB 0*2 3 1", "guard overwritten\n", 3},
        {"NYXNoSuchMember 1", "pixop: no member \"NYXNoSuchMember\" in the pixel-operation table\n", 2},
        {"NYXFillARGB 0 1", "pixop: NYXFillARGB takes 3 arguments, not 2\n", 2},
    };
    for (const tCase &c : cases) {
        // Starts at -1 so that a tool that couldn't be started fails the status check, as RunPixop
        // leaves the value alone then.
        int status = -1;
        EXPECT_EQ(RunPixop(c.Args, &status), c.Output) << c.Args;
        EXPECT_EQ(status, c.Status) << c.Args;
    }
}
