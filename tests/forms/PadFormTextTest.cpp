// The pad's text rules without a window: line ends, caret positions, points and pixels, style flags,
// saving.
#include "NYXPadFormText.h"

#include "ToolsTestSupport.h"

#include <sys/stat.h>

namespace {

// Checks the functions behind the pad form with tables of input and expected output, so no
// application or window has to exist. Str turns a ttstr into a std::u16string for comparing and
// handles the empty one apart. Offsets and the line index given to NYXPadLineStart count from 0,
// offsets in UTF-16 units, while reported lines and columns count from 1. Only the last test
// touches the disk, in a temporary folder of its own.
std::u16string Str(const ttstr &s)
{
    return s.IsEmpty() ? std::u16string() : std::u16string(s.c_str());
}

} // namespace

TEST(PadText, LineEndsBecomeCrLfOnlyWhereBare)
{
    // What counts is the unit before each LF. In "a\r\n\nb\n" the first LF already has its CR and
    // stays, while the other two gain one. In "\n\r" the CR comes too late to pair, so the LF
    // gains one and the trailing CR is left alone.
    struct
    {
        const char16_t *In, *Out;
    } rows[] = {
        {u"a\nb", u"a\r\nb"},
        {u"\nx", u"\r\nx"},
        {u"a\rb", u"a\rb"},
        {u"a\r\nb", u"a\r\nb"},
        {u"\n\n", u"\r\n\r\n"},
        {u"a\r\n\nb\n", u"a\r\n\r\nb\r\n"},
        {u"\n\r", u"\r\n\r"},
        {u"", u""},
    };
    for (const auto &row : rows)
    {
        EXPECT_EQ(Str(NYXPadNormalizeLineEnds(ttstr(row.In))), row.Out) << U8(ttstr(row.In));
        // applying it again changes nothing: only bare line feeds change
        EXPECT_EQ(Str(NYXPadNormalizeLineEnds(NYXPadNormalizeLineEnds(ttstr(row.In)))), row.Out);
    }
}

TEST(PadText, StatusLineShowsEachLineEndAsASpace)
{
    // CR LF is one line end and gives one space, but LF CR is two. So "a\n\r\nb\r" gets two spaces
    // after the a and one after the b.
    struct
    {
        const char16_t *In, *Out;
    } rows[] = {
        {u"a\nb", u"a b"},     {u"a\r\nb", u"a b"},       {u"a\rb", u"a b"},  {u"a\n\r\nb\r", u"a  b "},
        {u"\n\r", u"  "},      {u"one line", u"one line"}, {u"", u""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Str(NYXPadStatusLine(ttstr(row.In))), row.Out) << U8(ttstr(row.In));
}

TEST(PadText, CodePageKeepsWhatItCanHold)
{
    EXPECT_EQ(Str(NYXPadThroughCodePage(ttstr(u"日本語 text"))), u"日本語 text");
    // A high surrogate followed by an ordinary letter has no valid encoding, so it becomes a
    // question mark and its neighbours survive. An array needs its terminator written out.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Str(NYXPadThroughCodePage(ttstr(lone))), u"a?b");
    EXPECT_TRUE(NYXPadThroughCodePage(ttstr()).IsEmpty());
}

TEST(PadText, CaretStatusCountsLinesAndUtf16Units)
{
    std::string eleven;
    for (int i = 0; i < 11; i++)
        eleven += "line\r\n";
    std::string twelve = eleven + "abcdefg";
    vex_int lineTwelve = NYXPadLineStart(twelve, 11);
    // Each line takes 4 + 2 units, and 11 * 6 = 66.
    EXPECT_EQ(lineTwelve, 66);
    // Equal start and end give the short form with a single position.
    EXPECT_EQ(U8(NYXPadCaretStatus(twelve, lineTwelve + 4, lineTwelve + 4)), "12 : 5");

    // from line 3, column 1 to just before line 4, column 7
    std::string text = "x\ny\rabc\r\nabcdefgh";
    vex_int three = NYXPadLineStart(text, 2), four = NYXPadLineStart(text, 3);
    EXPECT_EQ(three, 4);
    EXPECT_EQ(four, 9);
    EXPECT_EQ(U8(NYXPadCaretStatus(text, three, four + 6)), "3:1-4:7");

    // Unit is an offset in UTF-16 units into UTF-8 text, so bytes must not be counted: a character
    // of three bytes moves the column by one, one of four bytes by two.
    struct
    {
        const char *Text;
        vex_int Unit, Line, Column;
    } rows[] = {
        {"", 0, 1, 1},
        {"ab", 9, 1, 3},              // past the end: the end
        {"a\r\nb", 2, 1, 3},          // between CR and LF: still the first line
        {"a\r\nb", 3, 2, 1},
        {"a\rb", 2, 2, 1},            // a lone CR ends a line
        {"\xe6\x97\xa5\xe6\x9c\xac", 2, 1, 3},   // two BMP characters, one unit each
        {"\xf0\x9f\x98\x80x", 2, 1, 3},          // one astral character, two units
        {"\n\n\n", 3, 4, 1},
    };
    for (const auto &row : rows)
    {
        tNYXTextPosition at = NYXPadPositionOf(row.Text, row.Unit);
        EXPECT_EQ(at.Line, row.Line) << row.Text << " @" << row.Unit;
        EXPECT_EQ(at.Column, row.Column) << row.Text << " @" << row.Unit;
    }
    // A line index past the last line gives the end of the text, a negative one the start.
    EXPECT_EQ(NYXPadLineStart("a\nb", 7), 3);
    EXPECT_EQ(NYXPadLineStart("a\nb", -1), 0);
}

TEST(PadText, PointsAndPixelsAt96PerInch)
{
    // Points are the magnitude times 72 / 96, rounded with halves going up: 13 gives 9.75 and so
    // 10, 6 gives 4.5 and so 5.
    struct
    {
        vex_int Height, Points;
    } heights[] = {{-12, 9}, {12, 9}, {-13, 10}, {16, 12}, {2, 2}, {6, 5}, {0, 0}, {-1, 1}};
    for (const auto &row : heights)
        EXPECT_EQ(NYXPadPointsFromPixels(row.Height), row.Points) << row.Height;
    // The result is negative for either sign of the input, and zero stays zero. 8 points are 8 *
    // 96 / 72 = 10.67 pixels, so -11.
    struct
    {
        vex_int Points, Height;
    } sizes[] = {{9, -12}, {-10, -13}, {10, -13}, {8, -11}, {0, 0}, {1, -1}};
    for (const auto &row : sizes)
        EXPECT_EQ(NYXPadPixelsFromPoints(row.Points), row.Height) << row.Points;
    // the extremes neither wrap nor overflow
    EXPECT_LT(NYXPadPixelsFromPoints(INT32_MIN), 0);
    // The magnitude of INT32_MIN, 2147483648, does not fit in 32 bits, so it has to be taken in a
    // wider type.
    EXPECT_GT(NYXPadPointsFromPixels(INT32_MIN), 0);
}

TEST(PadText, StyleFlagsOtherValuesActAsBold)
{
    // The value is not read as a mask: 3 gives bold alone, not italic with bold.
    struct
    {
        vex_int Value;
        vex_uint32 Flag;
    } rows[] = {{1, NYX_PAD_FONT_ITALIC}, {2, NYX_PAD_FONT_BOLD}, {4, NYX_PAD_FONT_UNDERLINE},
                {8, NYX_PAD_FONT_STRIKEOUT}, {16, NYX_PAD_FONT_BOLD}, {0, NYX_PAD_FONT_BOLD},
                {3, NYX_PAD_FONT_BOLD}, {-1, NYX_PAD_FONT_BOLD}};
    for (const auto &row : rows)
        EXPECT_EQ(NYXPadFontStyleFlag(row.Value), row.Flag) << row.Value;
}

TEST(PadText, SavingReplacesTheFileWhole)
{
    tStartupTempFolder dir;
    std::string path = dir / "saved.vex";
    // Longer than the new text, so an overwrite in place without truncation would leave a visible
    // tail.
    WriteFile(path, "old text that is longer than the new one");
    NYXPadWriteTextFile(ttstr(path.c_str()), ttstr(u"新しい\r\ntext"));
    EXPECT_EQ(ReadAll(path), "新しい\r\ntext");
    // a folder in the way: an error, the folder untouched, no temporary file left beside it
    std::string folder = dir / "folder.vex";
    mkdir(folder.c_str(), 0755);
    EXPECT_NE(ErrorOf([&] { NYXPadWriteTextFile(ttstr(folder.c_str()), ttstr(u"x")); }), "(no error)");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.Path))
        entries++;
    // The two are saved.vex and folder.vex; a third entry would be a leftover temporary file.
    EXPECT_EQ(entries, 2u);
}
