// The option description text and the rules for reading its lines.
#include "NYXOptionsDescription.h"

#include "NYXLayeredOption.h"
#include "NYXMessages.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <zlib.h>

#include <memory>

// The deflated text with its two lengths: the stored size bounds what is read, the text length
// sizes the output buffer and must match the inflated result exactly.
extern const unsigned char NYXOptionsDescriptionData[];
extern const std::size_t NYXOptionsDescriptionDataSize;
extern const std::size_t NYXOptionsDescriptionDataTextLength;

ttstr NYXGetOptionsDescription()
{
    // the text is UTF-8, fixed at build time: it is not read through the locale
    std::string text(NYXOptionsDescriptionDataTextLength, '\0');
    uLongf length = static_cast<uLongf>(text.size());
    // uncompress writes the real length back into length. A text longer than recorded fails with a
    // zlib error, while a shorter one returns Z_OK and is caught only by comparing length with the
    // buffer size.
    int result = uncompress(reinterpret_cast<Bytef *>(text.data()), &length, NYXOptionsDescriptionData,
                            static_cast<uLong>(NYXOptionsDescriptionDataSize));
    if (result != Z_OK || length != text.size())
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/forms/OptionsDesc"), vex_int(__LINE__));
    // With a null target the call only counts units, which sizes the buffer for the second call.
    // The conversion reads up to the first NUL, so a NUL inside the text would silently cut it;
    // the search turns that case into the same internal error.
    vex_int units = NYXUtf8ToWideCharString(text.c_str(), nullptr);
    if (units < 0 || text.find('\0') != std::string::npos)
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/forms/OptionsDesc"), vex_int(__LINE__));
    std::u16string wide(static_cast<size_t>(units), u'\0');
    NYXUtf8ToWideCharString(text.c_str(), wide.data());
    return ttstr(wide.c_str());
}

void NYXParseOptionChoice(const std::string &item, std::string &label, std::string &value)
{
    std::vector<std::string> pieces;
    // One leading "*" is dropped before the split: "*1;Yes" gives value "1" and label "Yes",
    // "*auto" gives "auto" for both. Pieces after the second are ignored.
    NYXSplitString(!item.empty() && item[0] == '*' ? item.substr(1) : item, ";", pieces);
    value = pieces[0];
    label = pieces.size() >= 2 ? pieces[1] : pieces[0];
}

// Splits from the outside in: "|" first, then ";" and ":" within the head. "video:Full
// screen;Fill[cr]all|fs|select,*1;Yes,0;No" gives category "video", caption "Full screen", name
// "fs", default label "Yes" and default value "1". Missing fields become empty strings.
tNYXOptionDescLine NYXParseOptionDescLine(const std::string &line)
{
    tNYXOptionDescLine desc;
    std::vector<std::string> fields, head, caption, items;
    NYXSplitString(line, "|", fields);
    const std::string &headText = fields[0];
    desc.Name = fields.size() > 1 ? fields[1] : std::string();
    desc.Values = fields.size() > 2 ? fields[2] : std::string();

    NYXSplitString(headText, ";", head);
    desc.Description = NYXReplaceAll(head.size() > 1 ? head[1] : std::string(), "[cr]", "\r\n");
    NYXSplitString(head[0], ":", caption);
    desc.HasCategory = caption.size() >= 2;
    // Without ":" the category takes the whole head, description included, while the caption takes
    // only the part before ";".
    desc.Category = desc.HasCategory ? caption[0] : headText;
    desc.Caption = desc.HasCategory ? caption[1] : head[0];

    NYXSplitString(desc.Values, ",", items);
    // Item 0 is the kind, so the search starts at 1. It doesn't stop at the first marked item; a
    // later one overwrites the defaults.
    for (size_t i = 1; i < items.size(); i++)
        if (!items[i].empty() && items[i][0] == '*')
            NYXParseOptionChoice(items[i], desc.DefaultLabel, desc.DefaultValue);
    return desc;
}

// Which choice is the default isn't kept here: the "*" is dropped from each item, and only
// NYXParseOptionDescLine reports the default.
tNYXOptionDescControls NYXParseOptionValues(const std::string &values)
{
    tNYXOptionDescControls controls;
    std::vector<std::string> items;
    NYXSplitString(values, ",", items);
    const std::string &kind = items[0];
    static const std::string text = "string(";
    if (kind == "select")
    {
        for (size_t i = 1; i < items.size(); i++)
        {
            std::string label, value;
            NYXParseOptionChoice(items[i], label, value);
            controls.Choices.emplace_back(label, value);
        }
    }
    else if (kind.compare(0, text.size(), text) == 0)
    {
        controls.IsText = true;
        long long n = 0;
        // Stopping once n passes 0x7fffffff keeps the sum far from overflow however many digits
        // follow; the limit is then capped at that value. "string(40)" gives 40, and "string()"
        // has no digits and gives 0.
        for (size_t i = text.size(); i < kind.size() && kind[i] >= '0' && kind[i] <= '9' && n <= 0x7fffffff; i++)
            n = n * 10 + (kind[i] - '0');
        controls.MaxLength = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
    }
    else
        throw eVEXError(ttstr(u"Options parse error"));
    return controls;
}
