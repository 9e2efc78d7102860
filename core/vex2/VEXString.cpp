/*
 * Implements a string as one pointer to a reference-counted record, where a null pointer is the
 * empty string. Copies share the record; an operation that edits in place first calls IndependCopy
 * to get a record of its own, and the others build a new record and swap it in. Formatting and
 * escaping collect their output in a std::u16string and turn it into a record through FromUnits,
 * which enforces the length limit.
 */
#include "VEXString.h"

#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXLiteral.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// What c_str() returns for a null record, so callers always get a terminated text and never a null
// pointer.
const vex_char GEmptyText[1] = {0};

// A string view must not be built from a null pointer, so null becomes the empty view. Otherwise
// the view ends at the first NUL, whatever length the record states.
std::u16string_view ViewOf(const vex_char *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Case mapping of `A`-`Z` and `a`-`z` only.
vex_char FoldUpper(vex_char c) { return c >= u'a' && c <= u'z' ? static_cast<vex_char>(c - 0x20) : c; }
vex_char FoldLower(vex_char c) { return c >= u'A' && c <= u'Z' ? static_cast<vex_char>(c + 0x20) : c; }

// A string holding exactly `len` units of `text` (len may be 0).
tVEXString FromUnits(const vex_char *text, vex_size len)
{
    tVEXString s;
    if (len)
    {
        // Checked before the cast below, which could otherwise cut a larger length down to 32 bits
        // and allocate too little.
        if (len > static_cast<vex_size>(VEX_VS_MAX_LEN))
            VEXThrowStringAllocError();
        std::copy(text, text + len, s.AllocBuffer(static_cast<vex_uint>(len)));
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and assignment

tVEXString::tVEXString(const tVEXString &other)
{
    Ptr = other.Ptr;
    if (Ptr)
        Ptr->AddRef();
}

// Takes a reference of its own; the one the caller holds stays the caller's to release.
tVEXString::tVEXString(tVEXVariantString *rec)
{
    Ptr = rec;
    if (Ptr)
        Ptr->AddRef();
}

tVEXString::tVEXString(const vex_char *text) { Ptr = VEXAllocVariantString(text); }

tVEXString::tVEXString(const vex_nchar *text) { Ptr = VEXAllocVariantString(text); }

// The wrapper type selects this constructor. A plain vex_int would select the one that writes the
// number out as digits.
tVEXString::tVEXString(const tVEXStringBufferLength n) { Ptr = VEXAllocVariantStringBuffer(n.n); }

tVEXString::tVEXString(vex_char c)
{
    const vex_char text[2] = {c, 0};
    Ptr = VEXAllocVariantString(text);
}

tVEXString::tVEXString(const tVEXString &s, int n) { Ptr = VEXAllocVariantString(s.Ptr ? s.c_str() : nullptr, n); }

tVEXString::tVEXString(const vex_char *text, int n) { Ptr = VEXAllocVariantString(text, n); }

tVEXString::tVEXString(vex_int n)
{
    vex_char buf[VEX_INT64_STR_SIZE];
    Ptr = VEXAllocVariantString(VEX_tTVInt_to_str(n, buf));
}

tVEXString::~tVEXString()
{
    if (Ptr)
        Ptr->Release();
}

tVEXString &tVEXString::operator=(const tVEXString &other)
{
    // The new record gains its reference before the old one loses its own, so assigning a string
    // to itself cannot free the record in between.
    if (other.Ptr)
        other.Ptr->AddRef();
    if (Ptr)
        Ptr->Release();
    Ptr = other.Ptr;
    return *this;
}

tVEXString &tVEXString::operator=(tVEXString &&other) noexcept
{
    // Without this test a move onto itself would release the record and then null the pointer,
    // losing the text.
    if (this != &other)
    {
        if (Ptr)
            Ptr->Release();
        Ptr = other.Ptr;
        other.Ptr = nullptr;
    }
    return *this;
}

tVEXString &tVEXString::operator=(const vex_char *text)
{
    if (!text || !*text)
        Clear();
    else if (!Ptr)
        Ptr = VEXAllocVariantString(text);
    else
    {
        // A shared record stays alive with its other owners, so `text` may point into it; a private
        // record copies before it frees (ResetString).
        IndependCopy();
        Ptr->ResetString(text);
    }
    return *this;
}

tVEXString &tVEXString::operator=(const vex_nchar *text)
{
    // The new record is made before the old one is released, so a failed allocation leaves the
    // string as it was.
    tVEXVariantString *rec = VEXAllocVariantString(text);
    if (Ptr)
        Ptr->Release();
    Ptr = rec;
    return *this;
}

void tVEXString::Clear()
{
    if (Ptr)
    {
        // The string is already empty when the record is released, so nothing can reach the record
        // through it any more.
        tVEXVariantString *rec = Ptr;
        Ptr = nullptr;
        rec->Release();
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading

const vex_char *tVEXString::c_str() const { return Ptr ? static_cast<const vex_char *>(*Ptr) : GEmptyText; }

vex_char tVEXString::GetLastChar() const { return Ptr && Ptr->Length ? c_str()[Ptr->Length - 1] : 0; }

// A null text counts as empty, and every string starts with the empty text.
bool tVEXString::StartsWith(const vex_char *text) const { return ViewOf(c_str()).starts_with(ViewOf(text)); }

bool tVEXString::StartsWith(const tVEXString &s) const { return StartsWith(s.c_str()); }

vex_int tVEXString::GetNarrowStrLen() const
{
    if (!Ptr)
        return 0;
    // With a null buffer the converter only measures. Text that cannot be converted gives a
    // negative count, reported here as length 0.
    vex_int n = VEXConvertWideToNarrow(nullptr, c_str(), 0);
    return n < 0 ? 0 : n;
}

vex_int tVEXString::ToNarrowStr(vex_nchar *buf, vex_int size) const
{
    // The terminator goes to buf[n], so the buffer needs room for one byte more than the converted
    // text. On failure the negative count is returned and no terminator is written.
    vex_int n = VEXConvertWideToNarrow(buf, c_str(), size);
    if (n >= 0)
        buf[n] = 0;
    return n;
}

std::string tVEXString::AsAnsiString() const
{
    return Ptr ? std::string(tVEXNarrowStringHolder(c_str()).Get()) : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Comparison

bool tVEXString::operator==(const tVEXString &s) const
{
    // Strings sharing a record, and two empty ones, are equal without looking at the text. The
    // length test below then settles most unequal pairs before any characters are compared.
    if (Ptr == s.Ptr)
        return true;
    if (!Ptr || !s.Ptr || Ptr->Length != s.Ptr->Length)
        return false;
    return ViewOf(c_str()) == ViewOf(s.c_str());
}

bool tVEXString::operator==(const vex_char *text) const
{
    // Null and empty text both match only a string without a record.
    if (!text || !*text)
        return !Ptr;
    return Ptr && ViewOf(c_str()) == ViewOf(text);
}

bool tVEXString::operator<(const tVEXString &s) const
{
    // A string without a record sorts before one that has a record, and two without are not less
    // than each other. The rest compare by UTF-16 code unit, not by any language's alphabet.
    if (!Ptr)
        return s.Ptr != nullptr;
    if (!s.Ptr)
        return false;
    return ViewOf(c_str()) < ViewOf(s.c_str());
}

bool tVEXString::operator>(const tVEXString &s) const { return s < *this; }

vex_int tVEXString::CompareIC(const tVEXString &s) const { return VEX_stricmp(c_str(), s.c_str()); }

vex_int tVEXString::CompareIC(const vex_char *text) const { return VEX_stricmp(c_str(), text ? text : GEmptyText); }

// ---------------------------------------------------------------------------------------------------
// Building

tVEXString tVEXString::operator+(const tVEXString &s) const
{
    // When one side is empty the result shares the other side's record, and no text is copied.
    if (!Ptr)
        return s;
    if (!s.Ptr)
        return *this;
    tVEXString result;
    result.Ptr = VEXAllocVariantString(c_str(), s.c_str());
    return result;
}

tVEXString tVEXString::operator+(const vex_char *text) const
{
    if (!text)
        return *this;
    if (!Ptr)
        return tVEXString(text);
    tVEXString result;
    result.Ptr = VEXAllocVariantString(c_str(), text);
    return result;
}

tVEXString tVEXString::operator+(vex_char c) const
{
    const vex_char text[2] = {c, 0};
    return *this + text;
}

tVEXString operator+(const vex_char *text, const tVEXString &s)
{
    if (s.IsEmpty())
        return tVEXString(text);
    tVEXString result;
    result.Ptr = VEXAllocVariantString(text, s.c_str());
    return result;
}

void tVEXString::operator+=(const tVEXString &s) { *this += s.Ptr; }

void tVEXString::operator+=(const vex_char *text)
{
    if (!text || !*text)
        return;
    if (!Ptr)
        Ptr = VEXAllocVariantString(text);
    else
    {
        // Making the record private leaves a shared original with its other owners, so `text` stays
        // valid; appending a private record's own text is handled by Append.
        IndependCopy();
        // Appending may hand back a different record, so the result must replace Ptr.
        Ptr = VEXAppendVariantString(Ptr, text);
    }
}

void tVEXString::operator+=(const tVEXVariantString *rec)
{
    if (rec)
        *this += static_cast<const vex_char *>(*rec);
}

void tVEXString::operator+=(vex_char c)
{
    const vex_char text[2] = {c, 0};
    *this += text;
}

vex_char *tVEXString::AllocBuffer(vex_uint n)
{
    // The former text is dropped, not copied over. The caller must fill the returned buffer, as
    // FromUnits does.
    tVEXVariantString *rec = VEXAllocVariantStringBuffer(n);
    if (Ptr)
        Ptr->Release();
    Ptr = rec;
    return Ptr->GetBuffer();
}

vex_char *tVEXString::AppendBuffer(vex_uint n)
{
    // A shared record whose text was cut short by a NUL copies as the empty string.
    IndependCopy();
    if (!Ptr)
        return AllocBuffer(n);
    Ptr->AppendBuffer(n);
    return Ptr->GetBuffer();
}

void tVEXString::FixLen()
{
    // Correcting the length changes the record itself, so a shared one is copied first and its
    // other owners keep theirs.
    IndependCopy();
    if (Ptr)
        Ptr = Ptr->FixLength();
}

vex_char *tVEXString::Independ()
{
    // Returns null for an empty string, so callers must test the result before writing. Writes
    // through the buffer do not reach strings that shared the record before this call.
    IndependCopy();
    if (!Ptr)
        return nullptr;
    // The text may change through the buffer: its cached hash goes.
    Ptr->Hint = 0;
    return Ptr->GetBuffer();
}

void tVEXString::IndependCopy()
{
    // A RefCount of 0 means a single owner: the count holds only the additional references. Such a
    // record may be edited in place and needs no copy.
    if (!Ptr || Ptr->RefCount == 0)
        return;
    // Copied before the shared record gives up this string's reference, since the source text
    // lives in that record. If the allocation raises, the string still holds its old text.
    tVEXVariantString *copy = VEXAllocVariantString(c_str(), Ptr->Length);
    Ptr->Release();
    Ptr = copy;
}

void tVEXString::Replace(const tVEXString &from, const tVEXString &to, bool all)
{
    // An empty search text must leave here: it would be found at every position without moving on,
    // and the counting loop below would not end.
    if (!Ptr || !from.Ptr)
        return;
    std::u16string_view text(c_str(), static_cast<vex_size>(Ptr->Length));
    std::u16string_view what(from.c_str(), static_cast<vex_size>(from.Ptr->Length));
    std::u16string_view with(to.c_str(), static_cast<vex_size>(to.GetLen()));

    // Inserted text is never searched again, so the occurrences are the non-overlapping ones of the
    // original text, left to right; count them to know the new length before building anything.
    vex_uint64 found = 0;
    // Goes on behind each match, so matches do not overlap: searching "aaa" for "aa" finds one, at
    // 0, because the next search starts at 2.
    for (vex_size pos = text.find(what); pos != text.npos; pos = text.find(what, pos + what.size()))
    {
        found++;
        if (!all)
            break;
    }
    // Without a match the string keeps its record, shared or not.
    if (!found)
        return;
    // Matches do not overlap, so the subtraction cannot go below zero. Replacing "aa" with "b" in
    // "aaa" gives 3 - 1 * 2 + 1 * 1 = 2 units, "ba".
    vex_uint64 newLength = text.size() - found * what.size() + found * with.size();
    if (newLength > static_cast<vex_uint64>(VEX_VS_MAX_LEN))
        VEXThrowStringAllocError();

    // The result is built apart because the three views point into existing records, and from or
    // to may be this very string. Its old record must stay until the last copy is done.
    tVEXString result;
    // When nothing remains, out stays null; every copy below is then empty and the result stays
    // without a record.
    vex_char *out = newLength ? result.AllocBuffer(static_cast<vex_uint>(newLength)) : nullptr;
    vex_size last = 0;
    for (vex_uint64 i = 0; i < found; i++)
    {
        // Repeats the search of the counting loop and so meets the same matches. When only the
        // first is to be replaced, found is 1 and the rest of the text is copied unchanged.
        vex_size pos = text.find(what, last);
        out = std::copy(text.begin() + last, text.begin() + pos, out);
        out = std::copy(with.begin(), with.end(), out);
        last = pos + what.size();
    }
    std::copy(text.begin() + last, text.end(), out);
    *this = std::move(result);
}

// Works in place on a private record. An empty string gives a null pointer and skips the loop;
// letters outside A to Z stay as they are.
void tVEXString::ToLowerCase()
{
    if (vex_char *p = Independ())
        for (; *p; p++)
            *p = FoldLower(*p);
}

void tVEXString::ToUppserCase()
{
    if (vex_char *p = Independ())
        for (; *p; p++)
            *p = FoldUpper(*p);
}

tVEXString tVEXString::AsLowerCase() const
{
    // The copy shares the record until ToLowerCase makes its own, so this string is not changed.
    tVEXString s(*this);
    s.ToLowerCase();
    return s;
}

tVEXString tVEXString::AsUpperCase() const
{
    tVEXString s(*this);
    s.ToUppserCase();
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Formatting

namespace {

// Appends `len` units, checking the 32-bit length limit first.
void AppendChecked(std::u16string &out, const vex_char *text, vex_size len, vex_size padding = 0, bool left = false)
{
    // Added up in 64 bits, so the sum cannot wrap around and slip under the limit.
    if (static_cast<vex_uint64>(out.size()) + len + padding > static_cast<vex_uint64>(VEX_VS_MAX_LEN))
        VEXThrowStringAllocError();
    if (!left)
        out.append(padding, u' ');
    out.append(text, len);
    if (left)
        out.append(padding, u' ');
}

// Formats one numeric conversion with the C library (numbers never depend on the locale's LC_NUMERIC,
// which the engine leaves at "C") and appends the ASCII result.
template <class tValue> void AppendNumber(std::u16string &out, const std::string &dir, tValue value)
{
    // The first call only measures and the second writes. A negative result means the C library
    // refused the conversion, which then adds nothing to the output.
    int n = std::snprintf(nullptr, 0, dir.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<vex_uint64>(out.size()) + static_cast<vex_uint64>(n) > static_cast<vex_uint64>(VEX_VS_MAX_LEN))
        VEXThrowStringAllocError();
    // One byte more than the text, for the terminator snprintf writes; only the n characters
    // before it are appended.
    std::string narrow(static_cast<vex_size>(n) + 1, '\0');
    std::snprintf(narrow.data(), narrow.size(), dir.c_str(), value);
    out.append(narrow.begin(), narrow.begin() + n);
}

// Walks the format once, copying plain text and handling one directive at a time. Numbers go to
// the C library, while characters and strings are padded here because their units are 16 bits
// wide. Each argument must be read with the type the caller passed, or every later one is read
// from the wrong place.
void FormatInto(std::u16string &out, const vex_char *format, va_list args)
{
    const vex_char *p = format;
    while (*p)
    {
        if (*p != u'%')
        {
            const vex_char *start = p;
            while (*p && *p != u'%')
                p++;
            AppendChecked(out, start, static_cast<vex_size>(p - start));
            continue;
        }
        // Remembers the percent sign, so that an unknown or unfinished directive can be copied out
        // as it was written.
        const vex_char *start = p++;
        // Rebuilds the directive in ASCII for snprintf, with stars replaced by their values and
        // the size prefix by the one matching the widened argument: "%*ld" with width 5 becomes
        // "%5lld".
        std::string dir = "%";
        bool left = false;
        for (; *p && std::u16string_view(u"-+ #0").find(*p) != std::u16string_view::npos; p++)
        {
            left = left || *p == u'-';
            dir += static_cast<char>(*p);
        }
        // Width and precision: digits or "*"; huge values are refused rather than allocated.
        auto readNumber = [&](bool allowStar, bool &negative) -> vex_int64 {
            negative = false;
            if (allowStar && *p == u'*')
            {
                p++;
                int v = va_arg(args, int);
                negative = v < 0;
                // Widened before the sign is changed, because the lowest int has no positive
                // counterpart in 32 bits.
                return negative ? -static_cast<vex_int64>(v) : v;
            }
            // Stays -1 when there is no digit, which tells a missing number from a written 0. The
            // loop below caps the value one above the limit, so a long run of digits cannot
            // overflow and is still refused.
            vex_int64 v = -1;
            for (; *p >= u'0' && *p <= u'9'; p++)
                v = std::min<vex_int64>(std::max<vex_int64>(v, 0) * 10 + (*p - u'0'), VEX_VS_MAX_LEN + 1);
            return v;
        };
        bool negative;
        vex_int64 width = readNumber(true, negative);
        if (negative)
            left = true, dir += '-';
        vex_int64 precision = -1;
        if (*p == u'.')
        {
            p++;
            precision = readNumber(true, negative);
            // As in C, a negative precision from a star counts as none given, while a lone dot
            // means precision 0.
            if (negative)
                precision = -1;
            else if (precision < 0)
                precision = 0;
        }
        if (width > VEX_VS_MAX_LEN || precision > VEX_VS_MAX_LEN)
            VEXThrowStringAllocError();
        if (width >= 0)
            dir += std::to_string(width);
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        if (precision >= 0)
            dir += "." + std::to_string(precision);
        VEX_GCC_IGNORE_END

        int size = 0; // -2 hh, -1 h, 0 int, 1 l, 2 ll / 64-bit, 3 size_t, 4 intmax, 5 ptrdiff, 6 long double
        bool narrowText = false, wideText = false;
        // Takes in all size prefixes before the conversion letter: "h" sets -1 and a second one
        // -2, "l" sets 1 and a second one 2. narrowText and wideText matter only to the character
        // and string conversions.
        for (bool more = true; more && *p;)
        {
            switch (*p)
            {
            case u'h': size = size == -1 ? -2 : -1; narrowText = true; p++; break;
            case u'l': size = size == 1 ? 2 : 1; wideText = true; p++; break;
            case u'L': size = 6; p++; break;
            case u'q': size = 2; p++; break;
            case u'j': size = 4; p++; break;
            case u'z': size = 3; p++; break;
            case u't': size = 5; p++; break;
            case u'I':
                // The tests stop at the first mismatch, so they do not read past the end of a
                // format that breaks off after the I.
                if (p[1] == u'6' && p[2] == u'4')
                    size = 2, p += 3;
                else if (p[1] == u'3' && p[2] == u'2')
                    size = 0, p += 3;
                else
                    size = 3, p++;
                break;
            default: more = false; break;
            }
        }
        vex_char conv = *p;
        // The format ended inside a directive: what there is of it goes out as plain text.
        if (!conv)
        {
            AppendChecked(out, start, static_cast<vex_size>(p - start));
            break;
        }
        p++;
        vex_size padTo = width > 0 ? static_cast<vex_size>(width) : 0;
        switch (conv)
        {
        case u'%': AppendChecked(out, u"%", 1); break;
        case u'd':
        case u'i':
        {
            // Types smaller than int arrive as int in a variable argument list, so they are read
            // as int and cut down afterwards: "%hd" with 65537 prints 1. Every size is then
            // widened to long long, so one form of the directive serves all.
            long long v = size == 2 ? va_arg(args, long long)
                        : size == 1 ? va_arg(args, long)
                        : size == 3 ? static_cast<long long>(va_arg(args, ptrdiff_t))
                        : size == 4 ? static_cast<long long>(va_arg(args, intmax_t))
                        : size == 5 ? static_cast<long long>(va_arg(args, ptrdiff_t))
                                    : va_arg(args, int);
            if (size == -1)
                v = static_cast<short>(v);
            else if (size == -2)
                v = static_cast<signed char>(v);
            AppendNumber(out, dir + "lld", v);
            break;
        }
        case u'u':
        case u'o':
        case u'x':
        case u'X':
        {
            unsigned long long v = size == 2 ? va_arg(args, unsigned long long)
                                 : size == 1 ? va_arg(args, unsigned long)
                                 : size == 3 ? static_cast<unsigned long long>(va_arg(args, size_t))
                                 : size == 4 ? static_cast<unsigned long long>(va_arg(args, uintmax_t))
                                 : size == 5 ? static_cast<unsigned long long>(va_arg(args, ptrdiff_t))
                                             : va_arg(args, unsigned);
            // The unsigned counterpart of the narrowing above: "%hhu" with 300 prints 300 - 256 =
            // 44.
            if (size == -1)
                v = static_cast<unsigned short>(v);
            else if (size == -2)
                v = static_cast<unsigned char>(v);
            AppendNumber(out, dir + "ll" + static_cast<char>(conv), v);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            if (size == 6)
                AppendNumber(out, dir + "L" + static_cast<char>(conv), va_arg(args, long double));
            else
                AppendNumber(out, dir + static_cast<char>(conv), va_arg(args, double));
            break;
        case u'p': AppendNumber(out, dir + "p", va_arg(args, void *)); break;
        case u'c':
        case u'C':
        {
            vex_char c;
            // Plain %c takes a wide character and plain %C a narrow one; h and l override this. A
            // narrow one goes through unsigned char, so a negative char does not turn into a code
            // near 0xFFFF.
            if ((conv == u'c' && narrowText) || (conv == u'C' && !wideText))
                c = static_cast<vex_char>(static_cast<unsigned char>(va_arg(args, int)));
            else
                c = static_cast<vex_char>(va_arg(args, int));
            AppendChecked(out, &c, 1, padTo > 1 ? padTo - 1 : 0, left);
            break;
        }
        case u's':
        case u'S':
        {
            // Declared outside the branch because text may point into it until the text has been
            // appended.
            std::u16string converted;
            const vex_char *text;
            // The same rule as for characters: %s is wide unless h is given, %S is narrow unless l
            // is given.
            if ((conv == u's' && narrowText) || (conv == u'S' && !wideText))
            {
                const char *narrow = va_arg(args, const char *);
                tVEXString wide(narrow ? narrow : "(null)");
                converted = wide.c_str();
                text = converted.c_str();
            }
            else
            {
                text = va_arg(args, const vex_char *);
                if (!text)
                    text = u"(null)";
            }
            // A negative precision counts the whole text.
            vex_size len = static_cast<vex_size>(VEX_strnlen(text, static_cast<vex_int>(precision)));
            AppendChecked(out, text, len, padTo > len ? padTo - len : 0, left);
            break;
        }
        // The argument is still taken, so that the directives after it read their own.
        case u'n': va_arg(args, void *); break; // writing through a caller's pointer is never done
        default: AppendChecked(out, start, static_cast<vex_size>(p - start)); break;
        }
    }
}

} // namespace

int tVEXString::Format(const vex_char *format, ...)
{
    // The output is collected apart and assigned at the end, so the format and the arguments may
    // point into this string's own text. If formatting raises, the old text stays.
    std::u16string out;
    if (format)
    {
        va_list args;
        va_start(args, format);
        try
        {
            FormatInto(out, format, args);
        }
        catch (...)
        {
            // A refused length leaves FormatInto by an exception, and va_end must run on that way
            // out too.
            va_end(args);
            throw;
        }
        va_end(args);
    }
    // A NUL produced by %c ends the text, as it would in a C buffer.
    *this = FromUnits(out.data(), std::min(out.size(), out.find(u'\0')));
    // Counts everything produced, including what follows a NUL: "a%cb" with 0 leaves "a" in the
    // string but returns 3.
    return static_cast<int>(out.size());
}

// ---------------------------------------------------------------------------------------------------
// Escapes

tVEXString tVEXString::EscapeC() const
{
    if (!Ptr)
        return tVEXString();
    std::u16string out;
    // Set after a hex escape. A hex digit coming next would be read as part of that escape, so it
    // is escaped as well: U+0001 followed by "2" becomes \x01\x32.
    bool afterHex = false;
    auto hexEscape = [&](vex_char c) {
        char digits[8];
        std::snprintf(digits, sizeof(digits), c > 0xFF ? "\\x%04x" : "\\x%02x", static_cast<unsigned>(c));
        out.append(digits, digits + std::strlen(digits));
        afterHex = true;
    };
    for (const vex_char *p = c_str(); *p; p++)
    {
        vex_char c = *p;
        static const char16_t controls[] = u"abtnvfr";
        // Codes 7 to 13 have letter escapes, listed in code order: a line feed, 10, takes
        // controls[3], which is n.
        if (c >= 7 && c <= 13)
        {
            out += u'\\';
            out += controls[c - 7];
            afterHex = false;
        }
        else if (c == u'"' || c == u'\'' || c == u'\\')
        {
            out += u'\\';
            out += c;
            afterHex = false;
        }
        // The lexer drops U+FFFF, so it too is written as an escape to survive a round trip.
        else if (c < 32 || c == 0xFFFF || (afterHex && VEXHexDigitValue(c) >= 0))
            hexEscape(c);
        else
        {
            out += c;
            afterHex = false;
        }
    }
    return FromUnits(out.data(), out.size());
}

tVEXString tVEXString::UnescapeC() const
{
    // The reverse of EscapeC, reading escapes as the lexer reads them in string literals.
    if (!Ptr)
        return tVEXString();
    std::u16string out;
    const vex_char *p = c_str();
    while (*p)
    {
        vex_char c = *p++;
        // A backslash that ends the text escapes nothing and is kept as an ordinary character.
        if (c != u'\\' || !*p)
        {
            out += c;
            continue;
        }
        c = *p++;
        switch (c)
        {
        case u'a': out += u'\a'; break;
        case u'b': out += u'\b'; break;
        case u't': out += u'\t'; break;
        case u'n': out += u'\n'; break;
        case u'v': out += u'\v'; break;
        case u'f': out += u'\f'; break;
        case u'r': out += u'\r'; break;
        case u'x':
        case u'X':
        {
            unsigned value = 0;
            int digits = 0;
            // Reads at most four digits, so "\x00412" gives U+0041 followed by a plain 2. Without
            // any digit the escape adds nothing.
            for (; digits < 4 && VEXHexDigitValue(*p) >= 0; digits++, p++)
                value = value * 16 + static_cast<unsigned>(VEXHexDigitValue(*p));
            if (digits)
                out += static_cast<vex_char>(value);
            break;
        }
        // Any other character stands for itself, which covers the escaped quotes and the
        // backslash.
        default: out += c; break;
        }
    }
    // A "\x0" escape yields a NUL, which a string cannot hold: the text ends there.
    return FromUnits(out.data(), std::min(out.size(), out.find(u'\0')));
}

tVEXString VEXInt32ToHex(vex_uint32 value, int digits)
{
    // The digit count is a minimum, not a limit: 5 with 4 digits gives "0005", while 0xABC with 2
    // gives "ABC". The clamp keeps the padding within buf, and a 32-bit value has no more than 8
    // digits itself.
    digits = std::clamp(digits, 1, 8);
    vex_char buf[9];
    int n = 0;
    do
    {
        buf[n++] = u"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (n < digits || value);
    // The digits were produced from the lowest up, so they are turned round here.
    std::reverse(buf, buf + n);
    return FromUnits(buf, static_cast<vex_size>(n));
}
