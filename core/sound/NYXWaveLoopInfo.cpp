// Loop-information texts (the ".sli" file beside a sound): the old one-loop form and the versioned
// form of "Link { ... }" and "Label { ... }" blocks.
#include "NYXWaveLoopManager.h"

#include "VEXCharset.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Plain comparisons keep the result independent of the locale, and bytes above 0x7f, negative
// where char is signed, match none of the three.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (vex_size i = 0; i < a.size(); i++)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// A keyword at p, in any case, not followed by a letter.
bool AtKeyword(const char *p, std::string_view word)
{
    for (vex_size i = 0; i < word.size(); i++)
        if (Lower(p[i]) != Lower(word[i])) // stops at the terminator, which matches no letter
            return false;
    // Reading this character is within the text, since every character before it matched a letter.
    // "Link{" passes, "links" does not.
    return !IsAlpha(p[word.size()]);
}

// The integer reader: leading characters of code 1..32 skipped, an optional "-", decimal digits up to
// the first other character; wraps in the field's width.
template <typename T> bool ReadInteger(std::string_view value, T &result)
{
    vex_size i = 0;
    auto skip = [&] {
        while (i < value.size() && static_cast<unsigned char>(value[i]) >= 1 &&
               static_cast<unsigned char>(value[i]) <= 32)
            i++;
    };
    skip();
    // Only a blank value, or a lone "-", fails. A value without digits, such as "abc", reads as 0
    // and succeeds.
    if (i == value.size())
        return false;
    bool negative = false;
    if (value[i] == '-')
    {
        negative = true;
        i++;
        skip();
        if (i == value.size())
            return false;
    }
    // Unsigned, so that a long number wraps instead of overflowing. For "- 12x" n becomes 12, then
    // 2^64 - 12, which the cast turns into -12 in a signed field of 32 or 64 bits.
    vex_uint64 n = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        n = n * 10u + vex_uint64(value[i++] - '0');
    if (negative)
        n = 0 - n;
    result = static_cast<T>(n); // modular in the field's width
    return true;
}

// Any other word, "1" and "0" included, fails and with it the whole text.
bool ReadTruth(std::string_view value, bool &result)
{
    if (SameWord(value, "true") || SameWord(value, "yes"))
        result = true;
    else if (SameWord(value, "false") || SameWord(value, "no"))
        result = false;
    else
        return false;
    return true;
}

bool ReadCondition(std::string_view value, vex_int8 &result)
{
    // The index is the code stored in the link, "ge" giving 4, so reordering the words changes
    // what links mean.
    static const char *const words[] = {"no", "eq", "ne", "gt", "ge", "lt", "le"};
    for (vex_int8 code = 0; code < 7; code++)
        if (SameWord(value, words[code]))
        {
            result = code;
            return true;
        }
    return false;
}

bool ReadName(std::string_view value, ttstr &result)
{
    std::string bytes(value); // zero-terminated copy
    if (bytes.find('\0') != std::string::npos)
        return false;
    // The first call, without an output, only measures; a negative length marks bytes that cannot
    // be converted. The second call fills the string sized from it.
    vex_int units = NYXUtf8ToWideCharString(bytes.c_str(), nullptr);
    if (units < 0)
        return false;
    std::u16string wide(vex_size(units), u'\0');
    NYXUtf8ToWideCharString(bytes.c_str(), wide.data());
    result = ttstr(wide.c_str());
    return true;
}

// Reads the versioned form.
class tReader
{
public:
    tReader(const char *text, std::vector<tNYXWaveLoopLink> &links, std::vector<tNYXWaveLabel> &labels)
        : Start(text), P(text), Links(links), Labels(labels)
    {
    }

    // True only when the terminator is reached between blocks. Finished blocks go into the lists
    // at once, so those before a faulty one remain there after false.
    bool Read()
    {
        for (;;)
        {
            SkipSpaceAndComments();
            if (!*P)
                return true;
            if (AtKeyword(P, "link"))
            {
                P += 4;
                SkipSpace();
                if (!*P)
                    return false;
                // A fresh link for each block: keys the block leaves out keep the defaults of the
                // type, not the values of the block before.
                tNYXWaveLoopLink link;
                if (!Block([&](std::string_view key, std::string_view value) { return LinkPair(link, key, value); }))
                    return false;
                Links.push_back(link);
            }
            else if (AtKeyword(P, "label"))
            {
                P += 5;
                SkipSpace();
                if (!*P)
                    return false;
                tNYXWaveLabel label;
                if (!Block([&](std::string_view key, std::string_view value) { return LabelPair(label, key, value); }))
                    return false;
                Labels.push_back(label);
            }
            else
                return false;
        }
    }

private:
    bool AtLineStart() const { return P == Start || P[-1] == '\n'; }
    void SkipSpace()
    {
        while (IsSpace(*P))
            P++;
    }
    // White space and the comments among it: a "#" that begins the text or a line runs to the end of
    // its line (blank lines before a comment included).
    void SkipSpaceAndComments()
    {
        for (;;)
        {
            // An indented "#" is no comment: after the spaces P is not at a line start, so this
            // returns and Read refuses the text.
            if (*P == '#' && AtLineStart())
            {
                while (*P && *P != '\n')
                    P++;
                if (*P)
                    P++;
                continue;
            }
            if (!IsSpace(*P))
                return;
            SkipSpace();
        }
    }

    // Reads "{ key=value; ... }" and hands each pair to `pair`, whose refusal ends the reading. "{
    // From=88200; To=44100; }" gives two calls and stops behind the brace. Comments are not
    // recognised inside a block.
    template <typename F> bool Block(F &&pair)
    {
        if (*P != '{' || !P[1])
            return false;
        P++;
        for (;;)
        {
            SkipSpace();
            const char *key = P;
            while (*P && !IsSpace(*P) && *P != '=')
                P++;
            std::string_view k(key, vex_size(P - key));
            SkipSpace();
            if (*P != '=')
                return false;
            P++;
            SkipSpace();
            std::string_view v;
            if (*P == '\'')
            {
                // Quotes let a value hold spaces and semicolons, but there is no escape for a
                // quote inside it. Unlike a bare value, a quoted one must be followed by ";".
                const char *value = ++P;
                while (*P && *P != '\'')
                    P++;
                if (!*P)
                    return false;
                v = std::string_view(value, vex_size(P - value));
                P++;
                SkipSpace();
                if (*P != ';')
                    return false;
                P++;
            }
            else
            {
                const char *value = P;
                // White space ends a bare value as well as ";" does, so "From=10 To=5;" is two
                // pairs. A "}" touching the value becomes part of it.
                while (*P && !IsSpace(*P) && *P != ';')
                    P++;
                if (!*P)
                    return false;
                v = std::string_view(value, vex_size(P - value));
                P++; // the one character that ended it
            }
            if (!pair(k, v))
                return false;
            SkipSpace();
            if (!*P)
                return false;
            // The closing brace is looked for only after a pair, so an empty "{}" is refused: its
            // "}" is taken as the start of a key.
            if (*P == '}')
            {
                P++;
                return true;
            }
        }
    }

    // An unknown key refuses the whole text. A repeated key overwrites the earlier value.
    static bool LinkPair(tNYXWaveLoopLink &link, std::string_view key, std::string_view value)
    {
        if (SameWord(key, "from"))
            return ReadInteger(value, link.From);
        if (SameWord(key, "to"))
            return ReadInteger(value, link.To);
        if (SameWord(key, "smooth"))
            return ReadTruth(value, link.Smooth);
        if (SameWord(key, "condition"))
            return ReadCondition(value, link.Condition);
        if (SameWord(key, "refvalue"))
            return ReadInteger(value, link.RefValue);
        if (SameWord(key, "condvar"))
            return ReadInteger(value, link.CondVar);
        return false;
    }

    static bool LabelPair(tNYXWaveLabel &label, std::string_view key, std::string_view value)
    {
        if (SameWord(key, "position"))
            return ReadInteger(value, label.Position);
        if (SameWord(key, "name"))
            return ReadName(value, label.Name);
        return false;
    }

    const char *Start;
    const char *P;
    std::vector<tNYXWaveLoopLink> &Links;
    std::vector<tNYXWaveLabel> &Labels;
};

// The old form: "LoopStart=" S and "LoopLength=" L anywhere, in this case: one link S + L -> S.
bool ReadOldForm(const char *text, std::vector<tNYXWaveLoopLink> &links)
{
    const char *start = std::strstr(text, "LoopStart=");
    const char *length = std::strstr(text, "LoopLength=");
    if (!start || !length)
        return false;
    vex_int64 s = 0, l = 0;
    // Steps over the 10 and 11 characters of the two names. The views then run to the end of the
    // text, and ReadInteger stops at the first character that is no digit.
    start += 10;
    length += 11;
    if (!ReadInteger(std::string_view(start), s) || !ReadInteger(std::string_view(length), l))
        return false;
    tNYXWaveLoopLink link;
    // Start 44100 and length 88200 give a link from 132300 back to 44100. The sum is made unsigned
    // so that extreme values wrap instead of overflowing.
    link.From = vex_int64(vex_uint64(s) + vex_uint64(l));
    link.To = s;
    links.push_back(link);
    return true;
}

} // namespace

bool tNYXWaveLoopManager::ReadInformation(char *text)
{
    // The lock is held for the whole reading, as the lists are emptied and refilled in place. The
    // old contents are gone even when the text is refused.
    tNYXCriticalSectionHolder hold(InfoLock);
    LinkList.clear();
    LabelList.clear();
    // The first character alone chooses the form: anything but "#" is read as the old one.
    if (text[0] != '#')
        return ReadOldForm(text, LinkList);
    // Compares five characters as text: "#1.50" and "#2.00" go on, "#2.01" is refused. The reader
    // needs no step for this line, since it begins with "#" and is skipped as a comment.
    if (std::strncmp(text, "#2.00", 5) > 0)
        return false;
    return tReader(text, LinkList, LabelList).Read();
}
