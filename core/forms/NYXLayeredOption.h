// Option layers of the configuration dialog and the user configuration file (".cfu").
//
// Each layer is a list of "name=value" lines standing over the layer below it; a lookup falls through
// the layers from the top. The dialog edits only the top layer and writes it as the user configuration
// file, keeping only the values that differ from what the layers below give. Texts here are UTF-8;
// files are read and written in the system code page, as the start-up reader reads them.
#pragma once

#include "VEXTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class TLayeredOption
{
public:
    TLayeredOption() = default;
    virtual ~TLayeredOption() = default;

    TLayeredOption *Lower = nullptr; // not owned
    std::vector<std::string> Lines;   // name "=" stored value

    void Clear() { Lines.clear(); }
    // Replaces the lines by those of a text (lines end at CR, LF or CR LF).
    void SetText(const std::string &text);
    // Loads the lines of a text file (system code page), dropping every line that begins with ";".
    // Raises when the file cannot be read or converted.
    void LoadFromFile(const std::string &path);
    // The first line of exactly this name here, else below; its value unescaped.
    bool GetValue(const std::string &name, std::string &value) const;
    // Replaces the first line of the name (any ASCII case) by name "=" escaped value, or appends one.
    void SetValue(const std::string &name, const std::string &value);
    // Adds the names of this layer's lines, then of the lower layers.
    void CollectNames(std::vector<std::string> &names) const;
    // Every distinct name of this layer and those below, sorted.
    void GetAllNames(std::vector<std::string> &names) const;
    // The lines whose value the lower layers do not already give, each + CR LF, as stored.
    std::string GetDifferenceText() const;
};

// The name of an option line: its text before the first "=" (empty without one).
std::string NYXOptionLineName(const std::string &line);

// "\x" + upper-case hexadecimal UTF-16 unit, per unit, between double quotes (raises on invalid UTF-8).
std::string NYXEscapeOptionValue(const std::string &value);
// The reverse: a text not beginning with a double quote is returned as it is; reading stops at the
// first character that does not begin "\x"; a zero unit adds nothing.
std::string NYXUnescapeOptionValue(const std::string &text);

// The fixed 649-byte header of a user configuration file.
const std::string &NYXUserConfigFileHeader();
// Writes a layer as a user configuration file: header + difference text. The file is written beside
// its final name, flushed to disk and renamed over it, so a failed write keeps the old file; the
// error is raised.
void NYXWriteUserConfigFile(const TLayeredOption &layer, const std::string &path);

// Replaces a file's contents with bytes through the local file stream's safe replace (a temporary file
// beside it, flushed and renamed over it); raises when any step fails, keeping the old file.
void NYXReplaceFileContents(const std::string &path, const std::string &bytes);

// Splits a text at every occurrence of a separator; empty pieces stay, an empty text gives one piece.
void NYXSplitString(const std::string &text, const std::string &separator, std::vector<std::string> &pieces);
// The text with every occurrence of `from` replaced by `to` (`from` not empty).
std::string NYXReplaceAll(const std::string &text, const std::string &from, const std::string &to);

// The marker a plug-in module carries within its first 2048 bytes when it offers option descriptions
// (joined at run time), and whether the first bytes of a file hold it whole.
std::string NYXGetOptionDescMarker();
bool NYXHasOptionDescMarker(const std::string &head);
