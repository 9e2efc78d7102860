// The environment profile: the developer windows' placement and tool settings, kept between runs in
// "wyenvprf.wep" in the data folder. One in-memory copy is shared by every window that holds it; it is
// written when a tool window closes and when the last holder lets go.
//
// Texts are narrow (the system code page), as in the file.
#pragma once

#include "VEXTypes.h"

class eVEX;

#include <string>
#include <vector>

// An INI text in memory: "[section]" lines, each followed by "key=value" lines. Section and key names
// match in any ASCII case; the first spelling stays. Lines before any section, lines without "=" and
// blank lines are dropped on loading; sections and keys nobody asks for are kept and written back.
class tNYXIniFile
{
public:
    tNYXIniFile() = default;
    // Loads a file; a missing file gives an empty profile. An existing file that cannot be read raises.
    explicit tNYXIniFile(const std::string &path);
    virtual ~tNYXIniFile() = default;

    const std::string &GetFileName() const { return FileName; }
    void SetText(const std::string &text);
    std::string GetText() const;

    std::string ReadString(const std::string &section, const std::string &key, const std::string &def) const;
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    // A decimal integer (leading blanks and a sign allowed); the default for anything else.
    vex_int ReadInteger(const std::string &section, const std::string &key, vex_int def) const;
    void WriteInteger(const std::string &section, const std::string &key, vex_int value);
    bool ReadBool(const std::string &section, const std::string &key, bool def) const;
    void WriteBool(const std::string &section, const std::string &key, bool value);

    // Writes the whole copy over the file (a temporary file renamed over it); raises on failure and
    // keeps the old file.
    void UpdateFile() const;

private:
    struct tSection
    {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    const tSection *Find(const std::string &section) const;
    std::string FileName;
    std::vector<tSection> Sections;
};

// The profile's holder.
class tNYXProfileHolder : public tNYXIniFile
{
public:
    explicit tNYXProfileHolder(const std::string &path) : tNYXIniFile(path) {}
    // An empty profile tied to no file.
    tNYXProfileHolder() = default;

    // A string list stored as one escaped value: each line + CR LF.
    void WriteStrings(const std::string &section, const std::string &key, const std::vector<std::string> &list);
    // Reads it back; an absent or empty value leaves the list as it is.
    void ReadStrings(const std::string &section, const std::string &key, std::vector<std::string> &list) const;
};

// The file name of the profile inside the data folder.
constexpr const char *NYXProfileFileName = "wyenvprf.wep";

// Opens the profile of the process's data folder once (nothing when it is open).
void NYXOpenProfile();
// The same for a given folder (ending with "/"): not writable when the folder lies inside an archive
// (holds the archive delimiter); an unreadable file gives an empty profile that is never written.
void NYXOpenProfileAt(const std::string &folder);
// Opens the profile when needed and returns it (never null).
tNYXProfileHolder *NYXGetProfileHolder();
void NYXHoldProfile();
// The last release saves and closes the profile; a save that fails is written to the log, not raised
// (windows let go as they are destroyed).
void NYXReleaseProfile();
// The log's line for a profile write that failed where nobody can be handed the error.
void NYXLogProfileNotUpdated(const eVEX &e);
// Saves (when open and writable), then forgets the copy; a later get reads the file again.
void NYXCloseProfile();
// Writes the copy to its file when open and writable; errors are raised to the caller.
void NYXSaveProfile();
bool NYXIsProfileWritable();
bool NYXIsProfileOpen();

// A list's text: each line followed by CR LF; and the reverse (lines end at CR LF, CR or LF; a final
// line end adds no line).
std::string NYXStringListText(const std::vector<std::string> &list);
std::vector<std::string> NYXSplitStringListText(const std::string &text);

// Multi-line values as one INI value: "@" becomes "@@", a byte below 0x20 "@" + (byte + 0x20).
std::string NYXEscapeProfileString(const std::string &text);
// The reverse; a lone "@" at the end ends the text.
std::string NYXUnescapeProfileString(const std::string &text);

// A stored position (-1: not stored) pulled back so that a window of `size` ends at the screen's edge.
vex_int NYXFitStoredPosition(vex_int position, vex_int size, vex_int screenExtent);
