/*
 * Turns raw bytes into UTF-16 by one of two routes: after a first byte 0xFF, pairs of bytes become
 * units unchecked; otherwise a strict decoder for one sequence is called in a loop that replaces
 * whatever it rejects. Both routes stop at the first zero.
 */
#include "FuzzText.h"

namespace {

// The length of the well-formed UTF-8 sequence at p (1 to 4) and its code point, or 0.
std::size_t DecodeUtf8(const std::uint8_t *p, std::size_t avail, char32_t &cp)
{
    std::uint8_t b = p[0];
    std::size_t len;
    char32_t min;
    if (b < 0x80)
    {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0)
        len = 2, cp = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0)
        len = 3, cp = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0)
        len = 4, cp = b & 0x07, min = 0x10000;
    else
        return 0;
    if (len > avail)
        return 0;
    for (std::size_t i = 1; i < len; i++)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, values past Unicode's end and encoded surrogates. C0 80 gives 0,
    // below min 0x80, so it becomes two U+FFFD instead of a NUL that ends the text.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::u16string FuzzDecodeText(const std::uint8_t *data, std::size_t size)
{
    std::u16string text;
    if (size == 0)
        return text;
    if (data[0] == 0xFF)
    {
        const std::uint8_t *p = data + 1;
        std::size_t n = size - 1;
        for (std::size_t i = 0; i + 1 < n; i += 2)
        {
            char16_t unit = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return text;
    }
    for (std::size_t i = 0; i < size;)
    {
        char32_t cp;
        std::size_t len = DecodeUtf8(data + i, size - i, cp);
        if (len == 0)
        {
            // Only one byte is skipped, so a valid sequence starting at the next byte is still
            // found.
            cp = 0xFFFD;
            len = 1;
        }
        if (cp == 0)
            break;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600 after the subtraction: the upper bits 0x3D give 0xD83D, the
            // lower ten 0x200 give 0xDE00.
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            text.push_back(static_cast<char16_t>(cp));
        i += len;
    }
    return text;
}
