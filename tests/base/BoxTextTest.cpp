// A message box's text broken to a width: at spaces, between characters (never inside one), lines that
// were there kept, and a text too long for the screen cut in its middle, its last line kept.
#include "NYXBoxText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A font of 10 pixels for an ASCII character and 20 for any other.
int Measure(const char *text, std::size_t length)
{
    int width = 0;
    for (std::size_t i = 0; i < length; i++)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            width += 10;
        else if (c >= 0xC0)
            width += 20;
    }
    return width;
}

struct tCase
{
    const char *Text;
    int Width;
    std::size_t Lines;
    const char *Expected;
};

TEST(BoxText, BreaksToTheWidth)
{
    const tCase cases[] = {
        {"short", 100, 40, "short"},
        {"", 100, 40, ""},
        {"aaa bbb ccc", 70, 40, "aaa bbb\nccc"},           // after the last space that fits
        {"aaaa bbbb", 40, 40, "aaaa\nbbbb"},               // the space that does not fit goes
        {"abcdefghij", 40, 40, "abcd\nefgh\nij"},          // no space: between characters
        {"ab cdefghij", 40, 40, "ab\ncdef\nghij"},
        {"日本語です", 50, 40, "日本\n語で\nす"},           // a character is never split
        {"日a", 10, 40, "日\na"},                            // wider than the box: alone
        {"ab\ncd\n\nef", 100, 40, "ab\ncd\n\nef"},           // its own lines kept
        {"aaa bbb\nccc ddd", 30, 40, "aaa\nbbb\nccc\nddd"},
        {"1\n2\n3\n4\n5\n6\n7", 100, 5, "1\n2\n...\n6\n7"}, // too many: the middle goes
        {"1\n2\n3\n4", 100, 1, "1\n2\n3\n4"},               // four lines at least
        {"1\n2\n3\n4\n5", 100, 1, "1\n...\n4\n5"},
        {"one two three four five six seven at x.vex line 9", 100, 5,
         "one two\nthree four\n...\nx.vex line\n9"},
    };
    for (const tCase &c : cases)
        EXPECT_EQ(NYXBreakBoxText(c.Text, c.Width, c.Lines, Measure), c.Expected) << c.Text << " in " << c.Width;
}

} // namespace
