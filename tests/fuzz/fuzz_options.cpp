// Configuration text from anywhere (a user's ".cfu", a ".cf", an option area): every line becomes one
// entry beginning with "-" that holds "=", whatever quotes and escapes it has, and the list finds
// each entry's name with the value the entry carries.
//
// Input: the bytes of a configuration file.
#include "NYXOptions.h"
#include "VEXCharset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    tNYXOptionList list;
    for (const std::string &line : NYXSplitOptionLines(text))
    {
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
        if (line.find('\0') != std::string::npos)
            continue; // a NUL ends a line's text in every source
        std::u16string wide(line.size() + 1, u'\0');
        vex_int n = VEXConvertNarrowToWide(wide.data(), line.c_str(), static_cast<vex_int>(wide.size()));
        if (n < 0)
            continue;
        ttstr entry = NYXNormalizeOptionEntry(ttstr(u"-") + ttstr(wide.data(), n));
        const vex_char *e = entry.c_str();
        const vex_char *eq = e;
        while (*eq && *eq != u'=')
            eq++;
        if (e[0] != u'-' || !*eq)
            std::abort();
        ttstr name(e, static_cast<int>(eq - e));
        ttstr value(eq + 1);
        list.Set(name.c_str(), value);
        tVEXVariant found;
        if (!list.Get(name.c_str(), &found) || ttstr(found) != value)
            std::abort();
    }
    return 0;
}
