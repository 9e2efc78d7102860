// The environment profile and its INI text.
#include "NYXProfile.h"

#include "NYXLayeredOption.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Folds a to z by hand, so the result does not depend on the locale; bytes from 0x80 up must match
// exactly.
bool SameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
    {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    // A text of blanks only has no first character, and substr called with npos would throw.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

// --- INI text ------------------------------------------------------------------------------------------

tNYXIniFile::tNYXIniFile(const std::string &path) : FileName(path)
{
    std::string bytes;
    int error = NYXReadFileBytes(path, 0, UINT64_MAX, bytes, nullptr);
    // FileName is already set, so a later UpdateFile has a path to write to.
    if (error == ENOENT)
        return;
    if (error)
        NYXThrowExceptionMessage(NYXCannotOpenStorage, ttstr(path.c_str()) + u" (" + ttstr(std::strerror(error)) + u")");
    SetText(bytes);
}

// Replaces all that was loaded before. A section that appears twice is merged into the first, and
// a repeated key keeps its place and spelling but takes the last value: "[a]", "x=1", "[A]", "X=2"
// load as one section a with x=2.
void tNYXIniFile::SetText(const std::string &text)
{
    Sections.clear();
    tSection *current = nullptr;
    for (const std::string &raw : NYXSplitOptionLines(text))
    {
        std::string line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            std::string name = line.substr(1, line.size() - 2);
            current = const_cast<tSection *>(Find(name));
            // Adding a section may move the others in memory and invalidate older pointers, so
            // current is set anew from the result.
            if (!current)
                current = &Sections.emplace_back(tSection{name, {}});
            continue;
        }
        size_t eq = line.find('=');
        // A blank line has no "=" and leaves the test before line[0] is read. Lines that start
        // with ";" are dropped too, so they do not survive a save.
        if (!current || eq == std::string::npos || line[0] == ';')
            continue;
        // The key loses its blanks on both sides. The value keeps those right after "=", while
        // blanks at its end went with the trimming of the whole line.
        std::string key = Trim(line.substr(0, eq)), value = line.substr(eq + 1);
        bool replaced = false;
        for (auto &kv : current->Values)
            if (SameName(kv.first, key))
            {
                kv.second = value;
                replaced = true;
                break;
            }
        if (!replaced)
            current->Values.emplace_back(key, value);
    }
}

// The blank line after each section is for readers of the file; SetText drops it again.
std::string tNYXIniFile::GetText() const
{
    std::string text;
    for (const tSection &s : Sections)
    {
        text += "[" + s.Name + "]\r\n";
        for (const auto &kv : s.Values)
            text += kv.first + "=" + kv.second + "\r\n";
        text += "\r\n";
    }
    return text;
}

const tNYXIniFile::tSection *tNYXIniFile::Find(const std::string &section) const
{
    for (const tSection &s : Sections)
        if (SameName(s.Name, section))
            return &s;
    return nullptr;
}

std::string tNYXIniFile::ReadString(const std::string &section, const std::string &key, const std::string &def) const
{
    if (const tSection *s = Find(section))
        for (const auto &kv : s->Values)
            if (SameName(kv.first, key))
                return kv.second;
    return def;
}

void tNYXIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    // Find returns a const pointer for the reading methods; this method is not const, so the
    // section may be changed through it.
    tSection *s = const_cast<tSection *>(Find(section));
    if (!s)
        s = &Sections.emplace_back(tSection{section, {}});
    for (auto &kv : s->Values)
        if (SameName(kv.first, key))
        {
            kv.second = value;
            return;
        }
    s->Values.emplace_back(key, value);
}

vex_int tNYXIniFile::ReadInteger(const std::string &section, const std::string &key, vex_int def) const
{
    // With an empty default, a missing key and a blank value both end at def.
    std::string text = Trim(ReadString(section, key, std::string()));
    if (text.empty())
        return def;
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first character that is no digit, so the test of end rejects "12px" and
    // "abc". errno catches numbers beyond long long, and the range test those beyond 32 bits, such
    // as 3000000000.
    if (errno || *end || value < INT32_MIN || value > INT32_MAX)
        return def;
    return static_cast<vex_int>(value);
}

void tNYXIniFile::WriteInteger(const std::string &section, const std::string &key, vex_int value)
{
    WriteString(section, key, std::to_string(value));
}

bool tNYXIniFile::ReadBool(const std::string &section, const std::string &key, bool def) const
{
    // Goes through the integer: "2" is true, while "true" is not a number and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void tNYXIniFile::WriteBool(const std::string &section, const std::string &key, bool value)
{
    WriteInteger(section, key, value ? 1 : 0);
}

void tNYXIniFile::UpdateFile() const { NYXReplaceFileContents(FileName, GetText()); }

// --- String lists --------------------------------------------------------------------------------------

std::string NYXStringListText(const std::vector<std::string> &list)
{
    std::string text;
    for (const std::string &line : list)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> NYXSplitStringListText(const std::string &text) { return NYXSplitOptionLines(text); }

// Works on bytes, not characters, so a 0x40 inside a double-byte character is doubled as well and
// restored on reading. CR LF becomes "@-@*". Shifted bytes lie between 0x20 and 0x3F, so they
// cannot be confused with "@@".
std::string NYXEscapeProfileString(const std::string &text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text)
    {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == 0x40)
            out += "@@";
        else if (b < 0x20)
        {
            out += '@';
            out += static_cast<char>(b + 0x20);
        }
        else
            out += c;
    }
    return out;
}

std::string NYXUnescapeProfileString(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
    {
        if (text[i] != '@')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            break; // a lone escape at the end: nothing follows it
        // Takes the byte after the escape: "@-" is 0x2D - 0x20 = 0x0D, a CR.
        out += text[i] == '@' ? '@' : static_cast<char>(static_cast<unsigned char>(text[i]) - 0x20);
    }
    return out;
}

void tNYXProfileHolder::WriteStrings(const std::string &section, const std::string &key,
                                     const std::vector<std::string> &list)
{
    // The list "a", "b" is stored as "a@-@*b@-@*". This keeps it on one INI line, and since it
    // ends in "*", blanks at the end of the last item are not trimmed on loading.
    WriteString(section, key, NYXEscapeProfileString(NYXStringListText(list)));
}

void tNYXProfileHolder::ReadStrings(const std::string &section, const std::string &key,
                                    std::vector<std::string> &list) const
{
    std::string value = ReadString(section, key, std::string());
    if (!value.empty())
        list = NYXSplitStringListText(NYXUnescapeProfileString(value));
}

// --- The process's profile -----------------------------------------------------------------------------

namespace {

// Writable describes the open Holder. Users counts holds and is separate from it: getting the
// holder opens the profile without adding a hold.
std::unique_ptr<tNYXProfileHolder> Holder;
bool Writable = false;
vex_int Users = 0;

} // namespace

void NYXOpenProfileAt(const std::string &folder)
{
    // While a profile is open, a call with another folder changes nothing; NYXCloseProfile must
    // come first.
    if (Holder)
        return;
    char16_t delimiter = NYXGetArchiveDelimiter();
    // The folder is narrow text, so only an ASCII delimiter can be compared as a single char.
    Writable = !(delimiter < 0x80 && folder.find(static_cast<char>(delimiter)) != std::string::npos);
    try
    {
        Holder = std::make_unique<tNYXProfileHolder>(folder + NYXProfileFileName);
    }
    catch (...)
    {
        // an unreadable profile: the windows work with an empty one that is never saved
        Holder = std::make_unique<tNYXProfileHolder>();
        Writable = false;
    }
}

void NYXOpenProfile() { NYXOpenProfileAt(NYXGetNativeDataPath()); }

// The pointer is valid until NYXCloseProfile, which the last release calls, so fetch it again for
// each use rather than keep it.
tNYXProfileHolder *NYXGetProfileHolder()
{
    NYXOpenProfile();
    return Holder.get();
}

void NYXHoldProfile() { Users++; }

void NYXReleaseProfile()
{
    // Each release must match one NYXHoldProfile; only the one that brings the count to zero goes
    // on to save.
    if (--Users != 0)
        return;
    // windows let go as they are destroyed, at shutdown too: a write that fails is said, never raised
    try
    {
        NYXCloseProfile();
    }
    catch (const eVEX &e)
    {
        NYXLogProfileNotUpdated(e);
    }
}

void NYXLogProfileNotUpdated(const eVEX &e)
{
    NYXAddLog(ttstr(u"(info) The environment profile was not updated: ") + e.GetMessage());
}

void NYXCloseProfile()
{
    // the copy goes away even when saving it fails; the failure reaches the caller
    struct tReset
    {
        // The destructor runs whether NYXSaveProfile returns or throws, so no catch is needed
        // here.
        std::unique_ptr<tNYXProfileHolder> &H;
        ~tReset() { H.reset(); }
    } reset{Holder};
    NYXSaveProfile();
}

void NYXSaveProfile()
{
    if (Holder && Writable)
        Holder->UpdateFile();
}

bool NYXIsProfileWritable() { return Holder && Writable; }

bool NYXIsProfileOpen() { return Holder != nullptr; }

vex_int NYXFitStoredPosition(vex_int position, vex_int size, vex_int screenExtent)
{
    // The sum is taken in 64 bits because a large stored position plus the size could overflow 32.
    // Only the far edge is checked: position 100 with size 300 on 1000 stays, 900 becomes 700, and
    // a negative position that fits is returned unchanged.
    if (position != -1 && static_cast<vex_int64>(position) + size > screenExtent)
        return screenExtent - size;
    return position;
}
