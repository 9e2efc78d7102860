// Option layers, the escaped values of the user configuration file, and the option area reader of the
// configuration dialog.
#include "NYXConfigDialog.h"
#include "NYXLayeredOption.h"

#include "NYXLocalFileStream.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXStorageErrors.h"
#include "VEXCharset.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <algorithm>
#include <cstring>

namespace {

// UTF-8 to UTF-16 units; raises the conversion error for invalid UTF-8.
std::u16string Utf8ToUnits(const std::string &text)
{
    vex_int count = NYXUtf8ToWideCharString(text.c_str(), nullptr);
    if (count < 0)
        VEXThrowNarrowToWideConversionError();
    std::u16string units(static_cast<size_t>(count), u'\0');
    NYXUtf8ToWideCharString(text.c_str(), units.data());
    return units;
}

std::string UnitsToUtf8(const std::u16string &units) { return VEXToUtf8(ttstr(units.c_str())); }

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool EqualNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
               return up(x) == up(y);
           });
}

std::string ValueOfLine(const std::string &line)
{
    size_t eq = line.find('=');
    return NYXUnescapeOptionValue(eq == std::string::npos ? std::string() : line.substr(eq + 1));
}

} // namespace

std::string NYXOptionLineName(const std::string &line)
{
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

// --- Escaped values ------------------------------------------------------------------------------------

std::string NYXEscapeOptionValue(const std::string &value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char16_t unit : Utf8ToUnits(value))
    {
        out += "\\x";
        char hex[4];
        int n = 0;
        do
            hex[n++] = digits[unit & 15];
        while ((unit >>= 4) != 0);
        while (n > 0)
            out += hex[--n];
    }
    out += '"';
    return out;
}

std::string NYXUnescapeOptionValue(const std::string &text)
{
    if (text.empty() || text[0] != '"')
        return text;
    std::u16string units;
    size_t at = 1;
    while (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == 'x')
    {
        at += 2;
        std::uint16_t value = 0;
        for (int digit; at < text.size() && (digit = HexDigitValue(text[at])) >= 0; at++)
            value = static_cast<std::uint16_t>(value * 16 + digit);
        if (value)
            units += static_cast<char16_t>(value);
    }
    return UnitsToUtf8(units);
}

// --- Layers --------------------------------------------------------------------------------------------

void TLayeredOption::SetText(const std::string &text) { Lines = NYXSplitOptionLines(text); }

void TLayeredOption::LoadFromFile(const std::string &path)
{
    std::string bytes;
    if (int error = NYXReadFileBytes(path, 0, UINT64_MAX, bytes, nullptr))
        NYXThrowExceptionMessage(NYXCannotOpenStorage, ttstr(path.c_str()) + u" (" + ttstr(std::strerror(error)) + u")");
    Lines.clear();
    for (const std::string &line : NYXSplitOptionLines(bytes))
        if (line.empty() || line[0] != ';')
            Lines.push_back(VEXToUtf8(ttstr(line.c_str()))); // the system code page, strictly
}

bool TLayeredOption::GetValue(const std::string &name, std::string &value) const
{
    for (const TLayeredOption *layer = this; layer; layer = layer->Lower)
        for (const std::string &line : layer->Lines)
            if (NYXOptionLineName(line) == name)
            {
                value = ValueOfLine(line);
                return true;
            }
    return false;
}

void TLayeredOption::SetValue(const std::string &name, const std::string &value)
{
    std::string line = name + "=" + NYXEscapeOptionValue(value);
    for (std::string &old : Lines)
        if (EqualNoCase(NYXOptionLineName(old), name))
        {
            old = line;
            return;
        }
    Lines.push_back(line);
}

void TLayeredOption::CollectNames(std::vector<std::string> &names) const
{
    for (const TLayeredOption *layer = this; layer; layer = layer->Lower)
        for (const std::string &line : layer->Lines)
            names.push_back(NYXOptionLineName(line));
}

void TLayeredOption::GetAllNames(std::vector<std::string> &names) const
{
    names.clear();
    CollectNames(names);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

std::string TLayeredOption::GetDifferenceText() const
{
    std::string text;
    for (const std::string &line : Lines)
    {
        std::string lower;
        if (Lower && Lower->GetValue(NYXOptionLineName(line), lower) && lower == ValueOfLine(line))
            continue;
        text += line;
        text += "\r\n";
    }
    return text;
}

// --- The user configuration file -----------------------------------------------------------------------

const std::string &NYXUserConfigFileHeader()
{
    static const std::string header =
        "; ============================================================================\n"
        "; *DO NOT EDIT* this file unless you are understanding what you are doing.\n"
        "; FYI:\n"
        ";  Each line consists of NAME=\"VALUE\" pair, VALUE is a series of\n"
        ";  \\xNN, where NN is hexadecimal representation of UNICODE codepoint.\n"
        ";  For example, opt=\"\\x61\\x62\\x63\\x3042\\x3044\\x3046\" means that the\n"
        ";  value of options \"opt\" is alphabets a, b, and c followed by Japanese\n"
        ";  Hiraganas A, I, and U.\n"
        ";  DO NOT PUT non-escaped value like opt=\"abc\". This doesn't work and should\n"
        ";  be like opt=\"\\x61\\x62\\x63\".\n"
        "; ============================================================================\n";
    return header;
}

void NYXReplaceFileContents(const std::string &path, const std::string &bytes)
{
    ttstr name(path.c_str());
    tNYXLocalFileStream stream(name, path, NYX_BS_WRITE);
    if (stream.Write(bytes.data(), static_cast<vex_uint>(bytes.size())) != bytes.size())
        NYXStorageThrowWriteError(NYXStorageMessage(eNYXStorageMessage::NYXWriteError), name);
    stream.Finish();
}

void NYXWriteUserConfigFile(const TLayeredOption &layer, const std::string &path)
{
    std::string text = layer.GetDifferenceText();
    // names are ASCII; a value set through a layer is escaped ASCII; loaded lines go back as they came
    NYXReplaceFileContents(path, NYXUserConfigFileHeader() + ttstr(Utf8ToUnits(text).c_str()).AsAnsiString());
}

// --- Small text helpers --------------------------------------------------------------------------------

void NYXSplitString(const std::string &text, const std::string &separator, std::vector<std::string> &pieces)
{
    pieces.clear();
    size_t start = 0;
    for (size_t at; !separator.empty() && (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
}

std::string NYXReplaceAll(const std::string &text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(text, start, at - start).append(to);
    return out.append(text, start, std::string::npos);
}

// --- The option area, as the dialog reads it ------------------------------------------------------------

namespace {

constexpr std::uint64_t DialogAreaScanEnd = 0x400000;

[[noreturn]] void ThrowFileError(const std::string &path, int error)
{
    NYXThrowExceptionMessage(NYXCannotOpenStorage, ttstr(path.c_str()) + u" (" + ttstr(std::strerror(error)) + u")");
}

} // namespace

std::uint64_t TConfMainFrame::FindOptionArea(const std::string &exePath)
{
    std::string bytes;
    if (int error = NYXReadFileBytes(exePath, 0, DialogAreaScanEnd, bytes, nullptr))
        ThrowFileError(exePath, error);
    size_t at = NYXFindOptionAreaMarker(bytes);
    if (at == std::string::npos)
    {
        std::string message = NYXGetOptionAreaMarker() + " not found in executable.";
        throw eVEXError(ttstr(message.c_str()));
    }
    return at;
}

std::string TConfMainFrame::ReadOptionAreaString(const std::string &exePath, int index)
{
    std::uint64_t at = FindOptionArea(exePath);
    std::string head;
    std::uint64_t size = 0;
    if (int error = NYXReadFileBytes(exePath, at + 16, 4, head, &size))
        ThrowFileError(exePath, error);
    if (head.size() < 4)
        NYXThrowExceptionMessage(NYXReadError);
    std::uint64_t count = 0;
    for (int i = 3; i >= 0; i--)
        count = count << 8 | static_cast<unsigned char>(head[i]);
    // the count is checked against the file before anything is allocated for it
    if (count > size - (at + 20))
        NYXThrowExceptionMessage(NYXReadError);
    std::string area;
    if (int error = NYXReadFileBytes(exePath, at + 20, count, area, nullptr))
        ThrowFileError(exePath, error);
    if (area.size() != count)
        NYXThrowExceptionMessage(NYXReadError);
    size_t start = 0;
    for (int i = 0; i < index && start < area.size(); i++)
    {
        size_t end = area.find('\0', start);
        start = end == std::string::npos ? area.size() : end + 1;
    }
    if (start >= area.size())
        return std::string();
    size_t end = area.find('\0', start);
    return area.substr(start, (end == std::string::npos ? area.size() : end) - start);
}
