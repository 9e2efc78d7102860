// The text of a message box laid out to fit the screen: the platform's box draws each line in one piece and
// grows with its longest line and its number of lines, so a long message is broken into lines beforehand.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Width in pixels of `length` bytes of UTF-8 text, in the box's font.
using tNYXBoxTextMeasure = std::function<int(const char *text, std::size_t length)>;

// Breaks each line of a UTF-8 text so that none is wider than `width`: after the last space that lets the
// line fit (the space goes), else between two characters; a character wider than `width` stands alone. A
// result of more than `lines` lines (4 at least) keeps its first lines and its last two, where a message
// tells its storage and line, around a line "..." for those left out.
std::string NYXBreakBoxText(const std::string &text, int width, std::size_t lines, const tNYXBoxTextMeasure &measure);
