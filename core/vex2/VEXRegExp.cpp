#include "VEXRegExp.h"

#include "VEXCharset.h"
#include "VEXError.h"

#include <algorithm>
#include <stdexcept>
#include <string>

// The library matches wide characters; one wchar_t must hold any code point.
static_assert(sizeof(wchar_t) == 4, "regular expressions match over UTF-32 text");

namespace {

using tMatchResults = boost::match_results<const wchar_t *>;

const boost::regex_constants::match_flag_type MatchFlags =
    boost::regex_constants::match_default | boost::regex_constants::match_not_dot_null;

bool IsHighSurrogate(vex_char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(vex_char c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A UTF-16 range as the library sees it: one wchar_t per code point, with the UTF-16 offset of each
// of them (only kept when some surrogate pair made the two differ).
class tWideText
{
public:
    tWideText(const vex_char *text, vex_size len)
    {
        bool pairs = false;
        for (vex_size i = 0; i + 1 < len; i++)
            if (IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) { pairs = true; break; }
        Units.reserve(len);
        if (pairs) Offsets.reserve(len + 1);
        for (vex_size i = 0; i < len; i++) {
            if (pairs) Offsets.push_back(static_cast<vex_uint>(i));
            vex_char c = text[i];
            if (IsHighSurrogate(c) && i + 1 < len && IsLowSurrogate(text[i + 1])) {
                Units.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
                i++;
            } else {
                Units.push_back(static_cast<wchar_t>(c));
            }
        }
        if (pairs) Offsets.push_back(static_cast<vex_uint>(len));
    }

    const wchar_t *Begin() const { return Units.data(); }
    const wchar_t *End() const { return Units.data() + Units.size(); }
    // The UTF-16 offset of a position in the wide text.
    vex_uint ToUtf16(const wchar_t *p) const
    {
        vex_size i = static_cast<vex_size>(p - Units.data());
        return Offsets.empty() ? static_cast<vex_uint>(i) : Offsets[i];
    }

private:
    std::wstring Units;
    std::vector<vex_uint> Offsets;
};

// The library's results as UTF-16 groups, offset by base.
void FillMatch(tVEXRegExpMatch &match, const tMatchResults &results, const tWideText &text, vex_uint base)
{
    match.Groups.resize(results.size());
    for (vex_size i = 0; i < results.size(); i++) {
        tVEXRegExpGroup &g = match.Groups[i];
        g.Matched = results[i].matched;
        if (g.Matched) {
            vex_uint first = text.ToUtf16(results[i].first);
            g.Position = base + first;
            g.Length = text.ToUtf16(results[i].second) - first;
        } else {
            g.Position = g.Length = 0;
        }
    }
}

// The library's error texts are narrow. Those of a bad pattern quote a piece of the pattern with each
// wide character cut to one byte, which may not be text in the system code page: such bytes are shown
// as "?" rather than losing the library's message to a conversion error.
ttstr LibraryText(const char *text)
{
    if (VEXConvertNarrowToWide(nullptr, text, 0) >= 0) return ttstr(text);
    std::string ascii(text);
    for (char &c : ascii)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return ttstr(ascii.c_str());
}

// The library reports bad patterns, patterns too complex to match and exhausted resources as runtime
// errors: they reach scripts as engine errors with the library's text.
[[noreturn]] void ThrowLibraryError(const std::exception &e) { VEXThrowError(LibraryText(e.what())); }

} // namespace

vex_uint32 VEXRegExpFlagsFromString(const vex_char *text)
{
    vex_uint32 flags = VEX_REGEXP_DEFAULT_FLAGS;
    if (!text) return flags;
    for (; *text && *text != '/'; text++) {
        switch (*text) {
        case 'g': flags |= VEX_REGEXP_GLOBAL; break;
        case 'i': flags |= VEX_REGEXP_ICASE; break;
        case 'l': flags &= ~VEX_REGEXP_NOCOLLATE; break;
        default: break;
        }
    }
    return flags;
}

boost::regex_constants::syntax_option_type VEXRegExpSyntaxOptions(vex_uint32 flags)
{
    namespace rc = boost::regex_constants;
    // Character classes and intervals are always part of the Perl syntax, and the library always
    // raises on a bad pattern (it is never given no_except).
    rc::syntax_option_type options = rc::perl;
    if (flags & VEX_REGEXP_ICASE) options |= rc::icase;
    if (!(flags & VEX_REGEXP_NOCOLLATE)) options |= rc::collate;
    if (!(flags & VEX_REGEXP_ESCAPE_IN_LISTS)) options |= rc::no_escape_in_lists;
    if (!(flags & VEX_REGEXP_BK_REFS)) options |= boost::regbase::no_bk_refs;
    return options;
}

ttstr VEXRegExpSubText(const ttstr &text, vex_uint64 pos, vex_uint64 len)
{
    vex_uint64 n = static_cast<vex_uint64>(text.GetLen());
    if (pos >= n || len == 0) return ttstr();
    if (len > n - pos) len = n - pos;
    return ttstr(text.c_str() + pos, static_cast<int>(len));
}

ttstr tVEXRegExpMatch::GetText(const ttstr &target, vex_size i) const
{
    const tVEXRegExpGroup &g = Groups[i];
    return g.Matched ? VEXRegExpSubText(target, g.Position, g.Length) : ttstr();
}

void tVEXRegExpExpression::Compile(const ttstr &pattern, vex_uint32 flags)
{
    const vex_char *p = pattern.IsEmpty() ? u"(?:)" : pattern.c_str();
    tWideText wide(p, pattern.IsEmpty() ? 4 : static_cast<vex_size>(pattern.GetLen()));
    try {
        boost::wregex compiled(wide.Begin(), wide.End(), VEXRegExpSyntaxOptions(flags));
        Expression.swap(compiled);
    } catch (const std::runtime_error &e) {
        Reset();
        ThrowLibraryError(e);
    }
}

void tVEXRegExpExpression::Reset() { Expression = boost::wregex(); }

bool tVEXRegExpExpression::IsUsable() const
{
    return !Expression.empty() && !(Expression.flags() & boost::regex_constants::failbit);
}

vex_size tVEXRegExpExpression::GetSubExpressionCount() const
{
    return IsUsable() ? Expression.mark_count() : 0;
}

bool tVEXRegExpExpression::Search(const ttstr &target, vex_uint start, tVEXRegExpMatch &match) const
{
    match.Clear();
    vex_uint n = static_cast<vex_uint>(target.GetLen());
    if (!IsUsable() || start >= n) return false;
    tWideText text(target.c_str() + start, n - start);
    tMatchResults results;
    try {
        if (!boost::regex_search(text.Begin(), text.End(), results, Expression, MatchFlags)) return false;
    } catch (const std::runtime_error &e) {
        ThrowLibraryError(e);
    }
    FillMatch(match, results, text, start);
    return true;
}

void tVEXRegExpExpression::Enumerate(const ttstr &target,
                                     const std::function<bool(const tVEXRegExpMatch &)> &fn) const
{
    if (!IsUsable()) return;
    // Copies keep the compiled pattern and the text alive whatever fn does to their owners.
    boost::wregex expression = Expression;
    ttstr held = target;
    tWideText text(held.c_str(), static_cast<vex_size>(held.GetLen()));
    tVEXRegExpMatch match;
    auto each = [&](const tMatchResults &results) {
        FillMatch(match, results, text, 0);
        return fn(match);
    };
    try {
        boost::regex_grep(each, text.Begin(), text.End(), expression, MatchFlags);
    } catch (const std::runtime_error &e) {
        ThrowLibraryError(e);
    }
}

std::vector<ttstr> tVEXRegExpExpression::Split(const ttstr &target, bool purgeempty) const
{
    const ttstr text = target; // the caller's string may be changed by code run for a match
    std::vector<ttstr> pieces;
    auto add = [&](ttstr piece) {
        if (!(purgeempty && piece.IsEmpty())) pieces.push_back(std::move(piece));
    };
    vex_uint64 last = 0, lastlength = 0;
    Enumerate(text, [&](const tVEXRegExpMatch &m) {
        vex_uint64 p = m.GetPosition(), len = m.GetLength();
        if (last <= p && !(p == 0 && len == 0)) add(VEXRegExpSubText(text, last, p - last));
        for (vex_size i = 1; i < m.GetCount(); i++) add(m.GetText(text, i));
        last = p + len;
        lastlength = len;
        return true;
    });
    vex_uint64 n = static_cast<vex_uint64>(text.GetLen());
    if (!(lastlength == 0 && last == n)) add(VEXRegExpSubText(text, last, n - std::min(last, n)));
    return pieces;
}

ttstr tVEXRegExpExpression::Replace(const ttstr &target, bool global,
                                    const std::function<ttstr(const tVEXRegExpMatch &)> &replacement) const
{
    const ttstr text = target; // the caller's string may be changed by the replacement
    const vex_char *units = text.c_str();
    std::u16string result;
    vex_uint last = 0;
    Enumerate(text, [&](const tVEXRegExpMatch &m) {
        if (last < m.GetPosition()) result.append(units + last, m.GetPosition() - last);
        ttstr piece = replacement(m);
        result.append(piece.c_str(), static_cast<vex_size>(piece.GetLen()));
        last = m.GetEnd();
        return global;
    });
    vex_uint n = static_cast<vex_uint>(text.GetLen());
    if (last < n) result.append(units + last, n - last);
    if (result.empty()) return ttstr();
    return ttstr(result.c_str(), static_cast<int>(result.size()));
}
