// The environment profile's INI text: any bytes load without harm and the text written back loads to
// the same text; an escaped value unescapes to itself; a string list reads back line for line.
//
// Input: the bytes of a profile file.
#include "NYXProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    tNYXProfileHolder profile;
    profile.SetText(bytes);
    std::string text = profile.GetText();
    tNYXProfileHolder again;
    again.SetText(text);
    if (again.GetText() != text)
        std::abort();

    // escapes of every byte survive the round trip; any text unescapes without harm
    if (NYXUnescapeProfileString(NYXEscapeProfileString(bytes)) != bytes)
        std::abort();
    NYXUnescapeProfileString(bytes);
    // a string list written under a key reads back line for line
    std::vector<std::string> lines = NYXSplitStringListText(bytes);
    again.WriteStrings("s", "k", lines);
    std::vector<std::string> back;
    again.ReadStrings("s", "k", back);
    if (back != lines)
        std::abort();
    return 0;
}
