#include "VEXRegExp.h"

#include "VEXArray.h"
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

namespace {

// The state of one split, called for every match in order.
class tVEXSplitPredicator
{
public:
    tVEXSplitPredicator(const ttstr &target, bool purgeempty) : Target(target), PurgeEmpty(purgeempty) {}

    bool operator()(const tVEXRegExpMatch &m)
    {
        const vex_int64 p = m.GetPosition(), len = m.GetLength();
        // No piece before an empty match at the very start.
        if (LastPosition <= p && !(p == 0 && len == 0)) Add(VEXRegExpSubText(Target, LastPosition, p - LastPosition));
        for (vex_size i = 1; i < m.GetCount(); i++) Add(m.GetText(Target, i));
        LastPosition = p + len;
        LastLength = len;
        return true;
    }

    // The rest after the last match, unless that match was empty and at the end.
    std::vector<ttstr> Finish()
    {
        const vex_int64 n = Target.GetLen();
        if (!(LastLength == 0 && LastPosition == n))
            Add(VEXRegExpSubText(Target, LastPosition, n - std::min(LastPosition, n)));
        return std::move(Pieces);
    }

private:
    void Add(ttstr piece)
    {
        if (!(PurgeEmpty && piece.IsEmpty())) Pieces.push_back(std::move(piece));
    }

    const ttstr Target; // a copy: the caller's string may be changed by code run for a match
    std::vector<ttstr> Pieces;
    vex_int64 LastPosition = 0;
    vex_int64 LastLength = 0;
    const bool PurgeEmpty;
};

// The state of one replace, called for every match in order.
class tVEXReplacePredicator
{
public:
    tVEXReplacePredicator(const ttstr &target, bool global,
                          const std::function<ttstr(const tVEXRegExpMatch &)> &replacement)
        : Target(target), Global(global), Replacement(replacement)
    {
    }

    bool operator()(const tVEXRegExpMatch &m)
    {
        if (LastPosition < m.GetPosition()) AppendTarget(LastPosition, m.GetPosition());
        const ttstr piece = Replacement(m);
        Result.append(piece.c_str(), static_cast<vex_size>(piece.GetLen()));
        LastPosition = m.GetEnd();
        return Global;
    }

    ttstr Finish()
    {
        AppendTarget(LastPosition, static_cast<vex_uint>(Target.GetLen()));
        return Result.empty() ? ttstr() : ttstr(Result.c_str(), static_cast<int>(Result.size()));
    }

private:
    void AppendTarget(vex_uint from, vex_uint to)
    {
        if (from < to) Result.append(Target.c_str() + from, to - from);
    }

    const ttstr Target; // a copy: the caller's string may be changed by the replacement
    const bool Global;
    const std::function<ttstr(const tVEXRegExpMatch &)> &Replacement;
    std::u16string Result;
    vex_uint LastPosition = 0;
};

} // namespace

std::vector<ttstr> tVEXRegExpExpression::Split(const ttstr &target, bool purgeempty) const
{
    tVEXSplitPredicator predicator(target, purgeempty);
    Enumerate(target, std::ref(predicator));
    return predicator.Finish();
}

ttstr tVEXRegExpExpression::Replace(const ttstr &target, bool global,
                                    const std::function<ttstr(const tVEXRegExpMatch &)> &replacement) const
{
    tVEXReplacePredicator predicator(target, global, replacement);
    Enumerate(target, std::ref(predicator));
    return predicator.Finish();
}

// ---------------------------------------------------------------------------------------------------
// The native instance

namespace {

// The one object RegExp.last names.
tVEXVariant LastRegExp;
// Class objects alive: RegExp.last is let go with the last of them, while the engine still exists.
vex_int LiveClassObjects = 0;

// Writes value as item index of the array object.
void SetArrayItem(iVEXDispatch2 *array, vex_int index, const tVEXVariant &value)
{
    VEXThrowFromErrorCode(array->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, index, &value, array));
}

tVEXVariant NewArray()
{
    iVEXDispatch2 *array = VEXCreateArrayObject();
    tVEXVariant value(array, array);
    array->Release();
    return value;
}

// The position after an empty match at pos: one character on (a whole surrogate pair). At the end
// of the text there is none, and no search is made from there anyway.
vex_uint32 NextCharacter(const ttstr &text, vex_uint32 pos)
{
    vex_uint32 n = static_cast<vex_uint32>(text.GetLen());
    if (pos >= n) return pos;
    if (pos + 1 < n && IsHighSurrogate(text[pos]) && IsLowSurrogate(text[pos + 1])) return pos + 2;
    return pos + 1;
}

} // namespace

void tVEXNI_RegExp::Compile(vex_int numparams, tVEXVariant **params)
{
    const ttstr pattern(*params[0]);
    const vex_uint32 flags = numparams >= 2 ? VEXRegExpFlagsFromString(ttstr(*params[1])) : VEX_REGEXP_DEFAULT_FLAGS;
    Expression.Compile(pattern, flags);
    Flags = flags;
}

bool tVEXNI_RegExp::CompileLiteral(const ttstr &text)
{
    if (!text.StartsWith(u"//")) return false;
    const vex_char *flags = text.c_str() + 2;
    const vex_char *slash = flags;
    while (*slash && *slash != '/') slash++;
    if (!*slash) return false;
    // The flag reader stops at the slash by itself.
    const vex_uint32 newflags = VEXRegExpFlagsFromString(flags);
    const vex_char *pattern = slash + 1;
    Expression.Compile(ttstr(pattern, static_cast<int>(text.c_str() + text.GetLen() - pattern)), newflags);
    Flags = newflags;
    return true;
}

bool tVEXNI_RegExp::Search(tVEXRegExpMatch &match, const ttstr &target) const
{
    return Expression.Search(target, Start, match);
}

bool tVEXNI_RegExp::Exec(tVEXRegExpMatch &match, const ttstr &target)
{
    const ttstr text = target;
    const bool found = Search(match, text);
    Matches = GetMatchArray(found, match, text);
    Input = text;
    if (!found) {
        Index = LastIndex = Start;
        LastMatch.Clear();
        LastParen.Clear();
        LeftContext = VEXRegExpSubText(text, 0, Start);
        RightContext = VEXRegExpSubText(text, Start, static_cast<vex_uint64>(text.GetLen()));
        return false;
    }
    Index = match.GetPosition();
    LastIndex = match.GetEnd();
    LastMatch = match.GetText(text, 0);
    LastParen = match.GetText(text, match.GetCount() - 1);
    LeftContext = VEXRegExpSubText(text, 0, Index);
    RightContext = VEXRegExpSubText(text, LastIndex, static_cast<vex_uint64>(text.GetLen()));
    // After an empty match the next search begins one character on, or a loop over exec would find
    // the same empty match for ever.
    if (IsGlobal()) Start = match.GetLength() ? LastIndex : NextCharacter(text, LastIndex);
    return true;
}

tVEXVariant tVEXNI_RegExp::GetMatchArray(bool found, const tVEXRegExpMatch &match, const ttstr &target)
{
    tVEXVariant array = NewArray();
    if (found) {
        iVEXDispatch2 *obj = array.AsObjectNoAddRef();
        for (vex_size i = 0; i < match.GetCount(); i++)
            SetArrayItem(obj, static_cast<vex_int>(i), tVEXVariant(match.GetText(target, i)));
    }
    return array;
}

void tVEXNI_RegExp::Split(tVEXVariant &array, const ttstr &target, bool purgeempty) const
{
    const std::vector<ttstr> pieces = Expression.Split(target, purgeempty);
    if (array.Type() == VEX_TYPE_VOID) array = NewArray();
    // Held by a copy: the holder may be changed by code that setting an item runs.
    const tVEXVariant held = array;
    iVEXDispatch2 *obj = held.AsObjectNoAddRef();
    for (vex_size i = 0; i < pieces.size(); i++) SetArrayItem(obj, static_cast<vex_int>(i), tVEXVariant(pieces[i]));
}

ttstr tVEXNI_RegExp::Replace(const ttstr &target, const tVEXVariant &replacement, iVEXDispatch2 *self) const
{
    if (replacement.Type() != VEX_TYPE_OBJECT) {
        const ttstr text(replacement);
        return Expression.Replace(target, IsGlobal(), [&](const tVEXRegExpMatch &) { return text; });
    }
    // The closure is held for the whole replace: the function may drop the value that held it.
    const tVEXVariant function = replacement;
    const tVEXVariantClosure &closure = function.AsObjectClosureNoAddRef();
    iVEXDispatch2 *functhis = closure.ObjThis ? closure.ObjThis : self;
    const ttstr text = target;
    return Expression.Replace(text, IsGlobal(), [&](const tVEXRegExpMatch &m) {
        if (!closure.Object) VEXThrowNullAccess();
        tVEXVariant matcharray = GetMatchArray(true, m, text);
        tVEXVariant *params[] = {&matcharray};
        tVEXVariant result;
        // A failure status is an error like any other: nothing is quietly left unreplaced.
        VEXThrowFromErrorCode(closure.Object->CallMember(0, nullptr, nullptr, &result, 1, params, functhis));
        return result.Type() == VEX_TYPE_VOID ? ttstr() : ttstr(result);
    });
}

const tVEXVariant &VEXGetLastRegExp() { return LastRegExp; }

// ---------------------------------------------------------------------------------------------------
// Script members

namespace {

tVEXNI_RegExp *GetRegExpNI(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<tVEXNI_RegExp>(objthis, VEXRegExpClassID);
}

// The common check of every member: the this object's RegExp instance.
#define VEX_REGEXP_THIS                                                                                        \
    tVEXNI_RegExp *ni = GetRegExpNI(objthis);                                                                  \
    if (!ni) return VEX_STATUS_NATIVE_CLASS_CRASH

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams >= 1) ni->Compile(numparams, params);
    return VEX_STATUS_OK;
}

vex_int32 CompileMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->Compile(numparams, params);
    return VEX_STATUS_OK;
}

// The run-time form of a regular-expression literal.
vex_int32 CompileLiteralMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams != 1) return VEX_STATUS_BAD_PARAM_COUNT;
    return ni->CompileLiteral(ttstr(*params[0])) ? VEX_STATUS_OK : VEX_STATUS_FAIL;
}

vex_int32 Test(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    tVEXRegExpMatch match;
    const bool found = ni->Exec(match, ttstr(*params[0]));
    if (result) *result = found;
    LastRegExp = tVEXVariant(objthis, objthis);
    return VEX_STATUS_OK;
}

vex_int32 Exec(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    tVEXRegExpMatch match;
    ni->Exec(match, ttstr(*params[0]));
    if (result) *result = ni->Matches;
    LastRegExp = tVEXVariant(objthis, objthis);
    return VEX_STATUS_OK;
}

vex_int32 Match(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    if (!result) return VEX_STATUS_OK;
    const ttstr target(*params[0]);
    tVEXRegExpMatch match;
    const bool found = ni->Search(match, target);
    *result = tVEXNI_RegExp::GetMatchArray(found, match, target);
    return VEX_STATUS_OK;
}

vex_int32 Replace(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams < 2) return VEX_STATUS_BAD_PARAM_COUNT;
    const ttstr text = ni->Replace(ttstr(*params[0]), *params[1], objthis);
    if (result) *result = text;
    return VEX_STATUS_OK;
}

vex_int32 Split(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    const bool purge = numparams >= 3 && static_cast<bool>(*params[2]);
    tVEXVariant array;
    ni->Split(array, ttstr(*params[0]), purge);
    if (result) *result = array;
    return VEX_STATUS_OK;
}

// Array.split's way in, for a RegExp given as its delimiter.
void SplitForArray(iVEXNativeInstance *regexp, iVEXDispatch2 *array, const ttstr &target, bool purgeempty)
{
    // Array found the instance by the class ID only; a plug-in may have put another type there.
    auto *ni = VEXNativeInstanceAs<tVEXNI_RegExp>(regexp);
    if (!ni) return;
    tVEXVariant holder(array, array);
    ni->Split(holder, target, purgeempty);
}

// Read-only properties answer -1007 to a write.
vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    return VEX_STATUS_ACCESS_DENIED;
}

#define VEX_REGEXP_GETTER(name, expression)                                                                   \
    vex_int32 name(tVEXVariant *result, iVEXDispatch2 *objthis)                                                 \
    {                                                                                                          \
        VEX_REGEXP_THIS;                                                                                       \
        *result = expression;                                                                                  \
        return VEX_STATUS_OK;                                                                                  \
    }

VEX_REGEXP_GETTER(GetMatches, ni->Matches)
VEX_REGEXP_GETTER(GetStart, static_cast<vex_int64>(ni->Start))
VEX_REGEXP_GETTER(GetIndex, static_cast<vex_int64>(ni->Index))
VEX_REGEXP_GETTER(GetLastIndex, static_cast<vex_int64>(ni->LastIndex))
VEX_REGEXP_GETTER(GetInput, ni->Input)
VEX_REGEXP_GETTER(GetLastMatch, ni->LastMatch)
VEX_REGEXP_GETTER(GetLastParen, ni->LastParen)
VEX_REGEXP_GETTER(GetLeftContext, ni->LeftContext)
VEX_REGEXP_GETTER(GetRightContext, ni->RightContext)

#undef VEX_REGEXP_GETTER

vex_int32 SetStart(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    VEX_REGEXP_THIS;
    ni->Start = static_cast<vex_uint32>(static_cast<vex_uint64>(value->AsInteger()));
    return VEX_STATUS_OK;
}

vex_int32 GetLast(tVEXVariant *result, iVEXDispatch2 *)
{
    *result = LastRegExp;
    return VEX_STATUS_OK;
}

vex_int32 SetLast(const tVEXVariant *, iVEXDispatch2 *) { return VEX_STATUS_ACCESS_DENIED; }

#undef VEX_REGEXP_THIS

} // namespace

// ---------------------------------------------------------------------------------------------------
// Class object

tVEXNC_RegExp::tVEXNC_RegExp() : tVEXNativeClass(ttstr(u"RegExp"))
{
    if (VEXRegExpClassID == -1) VEXRegExpClassID = VEXRegisterNativeClass(u"RegExp");
    SetClassID(VEXRegExpClassID);
    VEXRegExpSplit = SplitForArray;
    LiveClassObjects++;

    const vex_char *cn = u"RegExp";
    VEXNativeClassRegisterNCM(this, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), cn, VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(this, cn, VEXCreateNativeClassConstructor(Constructor), cn, VEX_NIT_METHOD, 0);
    const tVEXNativeMethodEntry methods[] = {
        {u"compile", CompileMethod}, {u"_compile", CompileLiteralMethod}, {u"test", Test}, {u"exec", Exec},
        {u"match", Match},           {u"replace", Replace},               {u"split", Split},
    };
    VEXNativeClassRegisterMethods(this, methods, cn);
    const struct
    {
        const vex_char *Name;
        tVEXNativeClassPropertyGetCallback Get;
        tVEXNativeClassPropertySetCallback Set;
        vex_uint32 Flags;
    } properties[] = {
        {u"matches", GetMatches, DenyWrite, 0},
        {u"start", GetStart, SetStart, 0},
        {u"index", GetIndex, DenyWrite, 0},
        {u"lastIndex", GetLastIndex, DenyWrite, 0},
        {u"input", GetInput, DenyWrite, 0},
        {u"lastMatch", GetLastMatch, DenyWrite, 0},
        {u"lastParen", GetLastParen, DenyWrite, 0},
        {u"leftContext", GetLeftContext, DenyWrite, 0},
        {u"rightContext", GetRightContext, DenyWrite, 0},
        {u"last", GetLast, SetLast, VEX_FLAG_STATIC},
    };
    for (const auto &p : properties)
        VEXNativeClassRegisterNCM(this, p.Name, VEXCreateNativeClassProperty(p.Get, p.Set), cn, VEX_NIT_PROPERTY,
                                  p.Flags);
}

tVEXNC_RegExp::~tVEXNC_RegExp()
{
    if (--LiveClassObjects == 0) LastRegExp.Clear();
}

tVEXNativeInstance *tVEXNC_RegExp::CreateNativeInstance() { return new tVEXNI_RegExp(); }

tVEXNativeClass *VEXCreateRegExpClass() { return new tVEXNC_RegExp(); }
