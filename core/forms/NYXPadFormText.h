// The pad's text rules, apart from any window: line ends, the code page, caret positions, the font's
// points and pixels, style flags and saving the text to a file.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <string>

// Every LF that is the first character or does not follow a CR becomes CR LF; CR LF and a lone CR stay.
ttstr NYXPadNormalizeLineEnds(const ttstr &text);
// The text as a narrow control holds it: through the system code page and back.
ttstr NYXPadThroughCodePage(const ttstr &text);

// A position in a text, lines and columns from 1 (a column is the UTF-16 offset from the line's first
// character plus 1).
struct tNYXTextPosition
{
    vex_int Line = 1;
    vex_int Column = 1;
};
// The line and column of the UTF-16 offset `unit` in a UTF-8 text (an offset past the end counts as the
// end).
tNYXTextPosition NYXPadPositionOf(const std::string &utf8, vex_int unit);
// The UTF-16 offset of the first character of 0-based line `line` (the end of the text when it has fewer
// lines; 0 for a negative line).
vex_int NYXPadLineStart(const std::string &utf8, vex_int line);
// The caret panel's text: "12 : 5" without a selection, "3:1-4:7" with one (the end is the position just
// past the selection).
ttstr NYXPadCaretStatus(const std::string &utf8, vex_int selStart, vex_int selEnd);
// The status bar's text panel shows one line: each line end (CR LF, CR or LF) of its text as a space.
ttstr NYXPadStatusLine(const ttstr &text);

// Font size in points from a height in pixels and back, at 96 pixels per inch: size = |height| × 72 / 96,
// height = −(size × 96 / 72), halves rounded away from zero.
vex_int NYXPadPointsFromPixels(vex_int height);
vex_int NYXPadPixelsFromPoints(vex_int size);

// Style flags of the memo font.
enum : vex_uint32
{
    NYX_PAD_FONT_ITALIC = 1,
    NYX_PAD_FONT_BOLD = 2,
    NYX_PAD_FONT_UNDERLINE = 4,
    NYX_PAD_FONT_STRIKEOUT = 8,
};
// The flag a script value stands for: 1, 2, 4 and 8 themselves, any other value bold.
vex_uint32 NYXPadFontStyleFlag(vex_int value);

// The save dialog's filter: script files, then all files.
extern const char16_t *const NYXPadSaveFilter;
// Writes the text to the file as narrow text (the system code page): a temporary file beside it renamed
// over it, so a failed save keeps the old file. Raises an engine error on failure.
void NYXPadWriteTextFile(const ttstr &fileName, const ttstr &text);
