// Loop-information texts: what each text gives, and the links and labels left after a failure.
#include "sound/NYXWaveLoopManager.h"

#include "VEXCharset.h"
#include "VEXGccWarnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A link as "From>To" plus "~" when smooth and "?cond,ref,var" when conditional; a label as "Pos:Name".
std::string Describe(const tNYXWaveLoopLink &l)
{
    std::string s = std::to_string(l.From) + ">" + std::to_string(l.To);
    if (l.Smooth)
        s += "~";
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    if (l.Condition != NYX_LLC_NONE || l.RefValue != 0 || l.CondVar != 0)
        s += "?" + std::to_string(l.Condition) + "," + std::to_string(l.RefValue) + "," + std::to_string(l.CondVar);
    VEX_GCC_IGNORE_END
    return s;
}

// Renders a label for comparison as plain UTF-8 text, so a failing case prints readable names
// beside the expected ones.
std::string Describe(const tNYXWaveLabel &l)
{
    // A name whose c_str() is null counts as empty, since a std::u16string must not be built from
    // a null pointer.
    std::u16string name(l.Name.c_str() ? l.Name.c_str() : u"");
    // One UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair four for its two
    // units, so this size holds the whole name and a terminator.
    std::string utf8(name.size() * 3 + 1, '\0');
    utf8.resize(vex_size(NYXWideCharToUtf8String(name.c_str(), utf8.data())));
    return std::to_string(l.Position) + ":" + utf8;
}

// One row of the table. Links and Labels are checked for failing texts too: they then list what
// was read completely before the failure.
struct tCase
{
    std::string Text;
    bool Result;
    std::vector<std::string> Links, Labels;
};

// Numbers wrap instead of failing: 18446744073709551617 is 2^64 + 1 and gives From 1, and
// 4294967297 is 2^32 + 1 and gives RefValue 1. In the old form From is start plus length, so 100
// and 800 give "900>100". A repeated key keeps its last value, as From=3 shows.
const tCase Cases[] = {
    {"#2.00", true, {}, {}},
    {"#2.00\n", true, {}, {}},
    {"#2.00\n  # note", false, {}, {}},
    {"#2.00\nlink{from=5;to=1;smooth=yes;}", true, {"5>1~"}, {}},
    {"#2.00\nLINK { FROM = 5 ; To=1;smooth=No;}", false, {}, {}}, // "5 ;": the ";" would begin a key
    {"#2.00\nLINK { FROM = 5\tTo=1;smooth=No;}", true, {"5>1"}, {}},
    {"#2.00\nLink{}", false, {}, {}},
    {"#2.00\nLink{", false, {}, {}},
    {"#2.00\nLink", false, {}, {}},
    {"#2.00\nLinkage{From=1;}", false, {}, {}},
    {"#2.00\nLink{From=1;To=0;", false, {}, {}},
    {"#2.00\nLink{From=1;To=0;}\nLabel{Position=5;Name=x", false, {"1>0"}, {}},
    {"LoopStart=100\nLoopLength=50", true, {"150>100"}, {}},
    {"LoopLength=800;LoopStart=100;", true, {"900>100"}, {}},
    {"loopstart=100 looplength=50", false, {}, {}},
    {"LoopStart=100", false, {}, {}},
    {"LoopStart=100;LoopLength=", false, {}, {}},
    {"#3.00\nLink{From=1;To=0;}", false, {}, {}},
    {"#2.01\nLink{From=1;To=0;}", false, {}, {}},
    {"#1.00\nLink{From=1;To=0;}", true, {"1>0"}, {}},
    {"#2.00\nLabel{Position=-1;Name='\xC3\x83';}", true, {}, {"-1:\xC3\x83"}},
    {"#2.00\nLabel{Position=1;Name='\xC3';}", false, {}, {}},
    {"#2.00\nLink{From=1;To=0;Smooth=1;}", false, {}, {}},
    {"#2.00\nLink{From=1;To=0;Condition=eq;RefValue=-3;CondVar=20;}", true, {"1>0?1,-3,20"}, {}},
    {"#2.00\nLink{From=1;To=0;Condition=equal;}", false, {}, {}},
    {"#2.00\nLink{From=abc;To='- 7x';}", true, {"0>-7"}, {}},
    {"#2.00\nLink{From=;To=1;}", false, {}, {}},
    {"#2.00\nLink{From=-;To=1;}", false, {}, {}},
    {"#2.00\nLink{From=' - 12';To=1;From=3;}", true, {"3>1"}, {}},
    {"#2.00\nLink{From=18446744073709551617;To=1;RefValue=4294967297;}", true, {"1>1?0,1,0"}, {}},
    {"#2.00\nLink{Fro=1;}", false, {}, {}},
    {"#2.00\nLabel{Position=3;Name=;}Label{Name='a b;c' ;Position=4;}", true, {}, {"3:", "4:a b;c"}},
    {"#2.00\nLabel{Name='a' Position=4;}", false, {}, {}},
    {"#2.00\nLabel{Name='a;}", false, {}, {}},
    {"#2.00\n# a comment\nLink{From=2;To=1;}\n\n# another\nLabel{Position=1;Name=n;}\n", true, {"2>1"},
     {"1:n"}},
    {"#2.00\nLink{From=2;To=1;} # not at a line start", false, {"2>1"}, {}},
    {"#2.00\nLink{From=2;To=1;}Label{Position=1;Name=n;}", true, {"2>1"}, {"1:n"}},
    {"#2.00\nLink\n{From=2;To=1;}", true, {"2>1"}, {}},
    {"#", true, {}, {}},
    {"", false, {}, {}},
};

TEST(LoopInfoTest, Table)
{
    for (const tCase &c : Cases)
    {
        SCOPED_TRACE(c.Text);
        // A new manager for each row, so links and labels of one text cannot show up in the next.
        tNYXWaveLoopManager m;
        // ReadInformation takes writable characters while the table is const, so it works on a
        // copy; comparing the copy afterwards shows that the text ends up unchanged.
        std::string text = c.Text;
        EXPECT_EQ(m.ReadInformation(text.data()), c.Result);
        EXPECT_EQ(text, c.Text) << "the text is left as it was";
        std::vector<std::string> links, labels;
        for (const tNYXWaveLoopLink &l : m.GetLinks())
            links.push_back(Describe(l));
        for (const tNYXWaveLabel &l : m.GetLabels())
            labels.push_back(Describe(l));
        EXPECT_EQ(links, c.Links);
        EXPECT_EQ(labels, c.Labels);
    }
}

// A second read replaces what the first gave.
TEST(LoopInfoTest, ReadingAgainEmptiesTheLists)
{
    tNYXWaveLoopManager m;
    std::string first = "#2.00\nLink{From=2;To=1;}Label{Position=1;Name=n;}";
    ASSERT_TRUE(m.ReadInformation(first.data()));
    // The header is refused, yet the lists must be empty afterwards: a failed read does not bring
    // back the links and labels of the read before.
    std::string second = "#9.00";
    EXPECT_FALSE(m.ReadInformation(second.data()));
    EXPECT_TRUE(m.GetLinks().empty());
    EXPECT_TRUE(m.GetLabels().empty());
}

} // namespace
