// UTF-8 forms of engine texts, for readable comparisons and failure messages in tests.
#pragma once

#include "VEXCharset.h"
#include "VEXString.h"

#include <stdexcept>
#include <string>

// UTF-8 of an engine text; "" for null.
inline std::string Utf8(const vex_char *text)
{
    if (!text)
        return {};
    vex_int n = NYXWideCharToUtf8String(text, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    NYXWideCharToUtf8String(text, out.data());
    return out;
}

inline std::string Utf8(const ttstr &text)
{
    return Utf8(text.c_str());
}

// The engine text of a UTF-8 text; std::invalid_argument for bytes that are no UTF-8.
inline std::u16string Utf16(const std::string &text)
{
    vex_int n = NYXUtf8ToWideCharString(text.c_str(), nullptr);
    if (n < 0)
        throw std::invalid_argument("not UTF-8");
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    NYXUtf8ToWideCharString(text.c_str(), out.data());
    return out;
}
