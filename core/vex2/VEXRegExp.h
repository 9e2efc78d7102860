// Regular expressions of the script language: the compiled expression over UTF-16 text, the
// searching, splitting and replacing built on it, and the script class RegExp (whose splitting
// Array.split also uses).
//
// The matching itself is Boost.Regex over wide characters. wchar_t is 32-bit here, so the library
// matches over a UTF-32 copy of the engine's UTF-16 text (a surrogate pair becomes one character, a
// lone surrogate stays a character of its own), and every position it reports is mapped back to
// UTF-16 units: scripts only ever see UTF-16 positions and lengths.
#pragma once

#include "VEXNative.h"
#include "VEXString.h"
#include "VEXTypes.h"
#include "VEXVariant.h"

#include <boost/regex.hpp>

#include <functional>
#include <vector>

// --- The flag word ----------------------------------------------------------------------------------
// Bits 0-23 are syntax options, numbered as scripts and stored data have always seen them (they are
// translated to the library's current option values when compiling); bit 31 is the global flag,
// which only this class reads.
constexpr vex_uint32 VEX_REGEXP_ESCAPE_IN_LISTS = 0x1;
constexpr vex_uint32 VEX_REGEXP_CHAR_CLASSES = 0x2;
constexpr vex_uint32 VEX_REGEXP_INTERVALS = 0x4;
constexpr vex_uint32 VEX_REGEXP_BK_REFS = 0x100;
constexpr vex_uint32 VEX_REGEXP_USE_EXCEPT = 0x400;
constexpr vex_uint32 VEX_REGEXP_ICASE = 0x2000;
constexpr vex_uint32 VEX_REGEXP_NOCOLLATE = 0x4000;
constexpr vex_uint32 VEX_REGEXP_SYNTAX_MASK = 0x00FFFFFF;
constexpr vex_uint32 VEX_REGEXP_GLOBAL = 0x80000000;
// Perl-compatible syntax with escapes in brackets, classes, intervals and back-references, no
// locale-dependent collation, errors raised.
constexpr vex_uint32 VEX_REGEXP_DEFAULT_FLAGS = VEX_REGEXP_ESCAPE_IN_LISTS | VEX_REGEXP_CHAR_CLASSES |
                                                VEX_REGEXP_INTERVALS | VEX_REGEXP_BK_REFS | VEX_REGEXP_USE_EXCEPT |
                                                VEX_REGEXP_NOCOLLATE;

// The flag word of a flag text, read up to its first "/": the default word, "g" adds the global flag,
// "i" case-insensitive matching, "l" removes the no-collation option; every other character (upper
// case included) is ignored.
vex_uint32 VEXRegExpFlagsFromString(const vex_char *text);
inline vex_uint32 VEXRegExpFlagsFromString(const ttstr &text) { return VEXRegExpFlagsFromString(text.c_str()); }

// The library's syntax options for the syntax bits of a flag word.
boost::regex_constants::syntax_option_type VEXRegExpSyntaxOptions(vex_uint32 flags);

// --- Match results ----------------------------------------------------------------------------------
// One sub-expression of a match; positions are UTF-16 units from the start of the searched text.
struct tVEXRegExpGroup
{
    bool Matched = false;
    vex_uint Position = 0;
    vex_uint Length = 0;
};

// The sub-expressions of one match: group 0 is the whole match, group i sub-expression i.
class tVEXRegExpMatch
{
public:
    void Clear() { Groups.clear(); }
    bool IsEmpty() const { return Groups.empty(); }
    vex_size GetCount() const { return Groups.size(); }
    const tVEXRegExpGroup &operator[](vex_size i) const { return Groups[i]; }

    vex_uint GetPosition() const { return Groups[0].Position; }
    vex_uint GetLength() const { return Groups[0].Length; }
    vex_uint GetEnd() const { return Groups[0].Position + Groups[0].Length; }
    // The text of group i in target; the empty text for a group that took no part.
    ttstr GetText(const ttstr &target, vex_size i) const;

    std::vector<tVEXRegExpGroup> Groups;
};

// Units [pos, pos + len) of text, clamped to its end.
ttstr VEXRegExpSubText(const ttstr &text, vex_uint64 pos, vex_uint64 len);

// --- The compiled expression ------------------------------------------------------------------------
class tVEXRegExpExpression
{
public:
    // Compiles the pattern (the empty pattern as "(?:)") with the syntax bits of flags. A pattern the
    // library rejects raises eVEXError with the library's text and leaves the expression unusable.
    void Compile(const ttstr &pattern, vex_uint32 flags);
    // Forgets the compiled pattern: the expression is no longer usable.
    void Reset();
    // Whether the last compilation succeeded. A never-compiled expression is not usable.
    bool IsUsable() const;
    // Number of sub-expressions of the pattern (0 when not usable).
    vex_size GetSubExpressionCount() const;

    // Searches target from unit `start` to its end; positions in match count from the start of
    // target. Nothing is found by an unusable expression, nor at or beyond the end of the text (so
    // even a pattern matching the empty text finds nothing in the empty text).
    bool Search(const ttstr &target, vex_uint start, tVEXRegExpMatch &match) const;

    // Calls fn for every match in the whole target, in order, as long as fn answers true. After an
    // empty match the next one may be a non-empty match at the same place; no match follows one that
    // ends at the end of the text. Nothing happens with an unusable expression. fn may recompile this
    // expression: the enumeration goes on with the pattern it started with.
    void Enumerate(const ttstr &target, const std::function<bool(const tVEXRegExpMatch &)> &fn) const;

    // The target cut at every match, each match followed by the texts of its sub-expressions. No piece
    // is made before an empty match at the very start; the rest after the last match is kept unless
    // that match was empty and at the end. With purgeempty no empty text is kept at all.
    std::vector<ttstr> Split(const ttstr &target, bool purgeempty) const;

    // The target with the first match (every match when global) replaced by what replacement answers
    // for it; the text between matches is kept.
    ttstr Replace(const ttstr &target, bool global,
                  const std::function<ttstr(const tVEXRegExpMatch &)> &replacement) const;

private:
    boost::wregex Expression;
};

// --- The script class RegExp --------------------------------------------------------------------------
// The native data of one RegExp object: the expression, its flags, where test and exec search from,
// and what the last test or exec found.
class tVEXNI_RegExp : public tVEXNativeInstance
{
public:
    // Compiles from script arguments: the pattern, and the flag text when there is a second one. The
    // flag word changes only when the pattern compiles.
    void Compile(vex_int numparams, tVEXVariant **params);
    // Compiles a regular-expression literal's text: "//" + flag letters + "/" + pattern. False, with
    // nothing changed, when the text has another form.
    bool CompileLiteral(const ttstr &text);

    // A search of target from Start; nothing found when the expression is not usable.
    bool Search(tVEXRegExpMatch &match, const ttstr &target) const;
    // A search that records its outcome in the properties (and moves Start under the global flag).
    bool Exec(tVEXRegExpMatch &match, const ttstr &target);
    // A new Array of the texts of the match's groups (empty when nothing was found); non-participating
    // groups give empty texts.
    static tVEXVariant GetMatchArray(bool found, const tVEXRegExpMatch &match, const ttstr &target);
    // Writes the pieces of target (tVEXRegExpExpression::Split) at index 0, 1, ... of the array that
    // array holds; a void holder first receives a new Array.
    void Split(tVEXVariant &array, const ttstr &target, bool purgeempty) const;
    // The target with the first match (every match under the global flag) replaced by the text, taken
    // literally, or by what the function answers for the match's array. The function's closure is
    // called on its own this object, or on self when it has none.
    ttstr Replace(const ttstr &target, const tVEXVariant &replacement, iVEXDispatch2 *self) const;

    bool IsGlobal() const { return (Flags & VEX_REGEXP_GLOBAL) != 0; }

    tVEXRegExpExpression Expression;
    vex_uint32 Flags = VEX_REGEXP_DEFAULT_FLAGS;
    vex_uint32 Start = 0;
    tVEXVariant Matches;
    vex_uint32 Index = 0;
    ttstr Input;
    vex_uint32 LastIndex = 0;
    ttstr LastMatch;
    ttstr LastParen;
    ttstr LeftContext;
    ttstr RightContext;
};

// The class object "RegExp". The first one made registers the class ID and lets Array.split hand
// RegExp patterns over; RegExp.last is cleared when the last class object goes.
class tVEXNC_RegExp : public tVEXNativeClass
{
public:
    tVEXNC_RegExp();
    ~tVEXNC_RegExp() override;
    tVEXNativeInstance *CreateNativeInstance() override;
};

// A new RegExp class object (one reference for the caller), for the engine's global object.
tVEXNativeClass *VEXCreateRegExpClass();

// RegExp.last: the object the last test or exec ran on (void before the first).
const tVEXVariant &VEXGetLastRegExp();
