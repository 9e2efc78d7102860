/*
 * Prepares text and numbers for the editor: line ends, code page, caret positions, font sizes and
 * saving. The buffer is UTF-8 while offsets count UTF-16 units, so the position functions walk it
 * from the start with tUnitWalker, and their cost grows with the offset. The functions keep no
 * state between calls, and only NYXPadWriteTextFile touches a file.
 */
#include "NYXPadFormText.h"

#include "NYXLocalFileStream.h"
#include "NYXMessages.h"
#include "NYXStorageErrors.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

const char16_t *const NYXPadSaveFilter = u"VEX2 スクリプト(*.vex)|*.vex|すべてのファイル (*.*)|*.*";

// Looks back in the source, not in the output, so an added CR does not affect the next character:
// LF LF gives CR LF CR LF.
ttstr NYXPadNormalizeLineEnds(const ttstr &text)
{
    std::u16string out;
    const vex_char *p = text.c_str();
    vex_int len = text.GetLen();
    out.reserve(static_cast<size_t>(len));
    for (vex_int i = 0; i < len; i++)
    {
        if (p[i] == u'\n' && (i == 0 || p[i - 1] != u'\r'))
            out += u'\r';
        out += p[i];
    }
    return ttstr(out.c_str());
}

ttstr NYXPadThroughCodePage(const ttstr &text)
{
    if (text.IsEmpty())
        return text;
    return ttstr(text.AsAnsiString().c_str());
}

namespace {

// Walks a UTF-8 text character by character, counting UTF-16 units and lines (CR LF, CR or LF end one).
// Bytes that are not UTF-8 count one unit each.
struct tUnitWalker
{
    // A pointer rather than a reference, so that walkers can be assigned: NYXPadPositionOf steps a
    // copy and then takes it over. The text must outlive the walker.
    const std::string *Text;
    size_t Byte = 0;
    vex_int Unit = 0;
    vex_int Line = 0;      // 0-based
    vex_int LineStart = 0; // unit of the current line's first character

    explicit tUnitWalker(const std::string &text) : Text(&text) {}

    bool AtEnd() const { return Byte >= Text->size(); }

    // Steps over one character.
    void Step()
    {
        unsigned char c = static_cast<unsigned char>((*Text)[Byte]);
        size_t bytes = 1;
        vex_int units = 1;
        // Four UTF-8 bytes hold a character above U+FFFF, which UTF-16 writes as a surrogate pair,
        // hence two units.
        if (c >= 0xF0 && c < 0xF8)
            bytes = 4, units = 2;
        else if (c >= 0xE0)
            bytes = 3;
        else if (c >= 0xC0)
            bytes = 2;
        // A sequence cut off by the end of the text is shortened, so Byte never passes the size.
        if (Byte + bytes > Text->size())
            bytes = Text->size() - Byte;
        Byte += bytes;
        Unit += units;
        // Byte is already past the character here. A CR with an LF behind it does not count, so
        // the pair ends one line, at the LF.
        bool lineEnd = c == '\n' || (c == '\r' && (AtEnd() || (*Text)[Byte] != '\n'));
        if (lineEnd)
        {
            Line++;
            LineStart = Unit;
        }
    }
};

} // namespace

tNYXTextPosition NYXPadPositionOf(const std::string &utf8, vex_int unit)
{
    tUnitWalker walker(utf8);
    while (!walker.AtEnd() && walker.Unit < unit)
    {
        // a position between CR and LF belongs to the line the pair ends
        tUnitWalker next = walker;
        next.Step();
        // Only a two-unit character can overshoot: offset 1 of a text that starts with a surrogate
        // pair stays at column 1.
        if (next.Unit > unit)
            break;
        walker = next;
    }
    return {walker.Line + 1, walker.Unit - walker.LineStart + 1};
}

vex_int NYXPadLineStart(const std::string &utf8, vex_int line)
{
    tUnitWalker walker(utf8);
    while (!walker.AtEnd() && walker.Line < line)
        walker.Step();
    return walker.Unit;
}

ttstr NYXPadCaretStatus(const std::string &utf8, vex_int selStart, vex_int selEnd)
{
    auto number = [](vex_int n) { return ttstr(n); };
    tNYXTextPosition start = NYXPadPositionOf(utf8, selStart);
    if (selEnd == selStart)
        return number(start.Line) + u" : " + number(start.Column);
    tNYXTextPosition end = NYXPadPositionOf(utf8, selEnd);
    return number(start.Line) + u":" + number(start.Column) + u"-" + number(end.Line) + u":" + number(end.Column);
}

ttstr NYXPadStatusLine(const ttstr &text)
{
    std::u16string line;
    for (const vex_char *c = text.c_str(); *c; c++)
        if (*c == u'\r' || *c == u'\n')
        {
            line += u' ';
            if (*c == u'\r' && c[1] == u'\n')
                c++;
        }
        else
            line += *c;
    return ttstr(line.c_str());
}

namespace {

// n × num / den rounded to the nearest, halves away from zero (n ≥ 0).
long long ScaleRounded(vex_int n, vex_int num, vex_int den)
{
    long long scaled = static_cast<long long>(n) * num;
    // Adding half the divisor first makes the integer division round: 10 pixels are 720 / 96 = 7.5
    // points, computed as (1440 + 96) / 192 = 8.
    return (scaled * 2 + den) / (den * 2);
}

vex_int Magnitude(vex_int n)
{
    // INT32_MIN has no positive counterpart, and std::abs of it would overflow.
    return n == INT32_MIN ? INT32_MAX : std::abs(n);
}

} // namespace

vex_int NYXPadPointsFromPixels(vex_int height)
{
    return static_cast<vex_int>(ScaleRounded(Magnitude(height), 72, 96));
}

// Rounding both ways makes the trip inexact: a height of 10 gives 8 points, and 8 points give -11.
vex_int NYXPadPixelsFromPoints(vex_int size)
{
    long long pixels = ScaleRounded(Magnitude(size), 96, 72);
    return pixels > INT32_MAX ? INT32_MIN + 1 : -static_cast<vex_int>(pixels);
}

// The value is one flag, not a mask: 3 (italic and bold together) gives bold alone.
vex_uint32 NYXPadFontStyleFlag(vex_int value)
{
    switch (value)
    {
    case NYX_PAD_FONT_ITALIC:
    case NYX_PAD_FONT_BOLD:
    case NYX_PAD_FONT_UNDERLINE:
    case NYX_PAD_FONT_STRIKEOUT:
        return static_cast<vex_uint32>(value);
    default:
        return NYX_PAD_FONT_BOLD;
    }
}

void NYXPadWriteTextFile(const ttstr &fileName, const ttstr &text)
{
    std::string path;
    if (!NYXToNarrowPath(fileName, path))
        NYXThrowExceptionMessage(NYXCannotOpenStorageForWrite, fileName);
    std::string narrow = text.AsAnsiString();
    tNYXLocalFileStream stream(fileName, path, NYX_BS_WRITE);
    for (size_t done = 0; done < narrow.size();)
    {
        // A size_t may exceed what Write's count holds, so the text goes out in pieces of at most
        // 1 GiB.
        vex_uint chunk = static_cast<vex_uint>(std::min<size_t>(narrow.size() - done, 1u << 30));
        if (stream.Write(narrow.data() + done, chunk) != chunk)
            NYXStorageThrowWriteError(NYXStorageMessage(eNYXStorageMessage::NYXWriteError), fileName);
        done += chunk;
    }
    // Comes after the last chunk; an empty text skips the loop and still gets here.
    stream.Finish();
}
