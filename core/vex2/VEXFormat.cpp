#include "VEXFormat.h"

#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXVariant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Width plus precision of a numeric conversion; keeps every number's text within a few pages.
constexpr vex_uint64 kNumericFieldLimit = 900;
// Longest directive text (from "%" up to the conversion character) of a numeric conversion.
constexpr vex_size kSpecTextLimit = 67;
// Literal digits saturate here: far above every limit, far below any overflow of the sums.
constexpr vex_uint64 kDigitsSaturation = vex_uint64(1) << 40;
// The result record starts with this room and grows by at least as much.
constexpr vex_uint64 kGrowStep = 32;

[[noreturn]] void ThrowInvalidFormat() { VEXThrowVariantError(VEXInvalidFormatString.GetMessage()); }
[[noreturn]] void ThrowBadParamCount() { VEXThrowVariantError(VEXBadParamCount.GetMessage()); }

// The result under construction: a string record used as a growable buffer. Its length is the room;
// the text written so far is Pos characters long.
class tResultBuffer
{
public:
    tResultBuffer() : Rec(VEXAllocVariantStringBuffer(static_cast<vex_uint>(kGrowStep))) {}
    ~tResultBuffer()
    {
        if (Rec)
            Rec->Release();
    }
    tResultBuffer(const tResultBuffer &) = delete;
    tResultBuffer &operator=(const tResultBuffer &) = delete;

    void Put(vex_char c) { *Extend(1) = c; }

    void Put(const vex_char *text, vex_size n)
    {
        if (n)
            std::memcpy(Extend(n), text, n * sizeof(vex_char));
    }

    void PutAscii(const char *text, vex_size n)
    {
        vex_char *dst = Extend(n);
        for (vex_size i = 0; i < n; i++)
            dst[i] = static_cast<vex_char>(static_cast<unsigned char>(text[i]));
    }

    void Fill(vex_char c, vex_uint64 n)
    {
        if (n)
            std::fill_n(Extend(n), n, c);
    }

    // Hands the text over (null when it is empty).
    tVEXVariantString *Finish()
    {
        Rec->GetBuffer()[Pos] = 0;
        tVEXVariantString *rec = Rec;
        Rec = nullptr;
        return rec->FixLength();
    }

private:
    // Room for n more characters; returns where they go.
    vex_char *Extend(vex_uint64 n)
    {
        vex_uint64 room = static_cast<vex_uint64>(Rec->GetLength()) - Pos;
        if (n > room)
        {
            // Checked in 64 bits before anything is allocated: a script's width can ask for any
            // length, and the record refuses what exceeds the longest string.
            vex_uint64 grow = n - room + kGrowStep;
            if (grow > static_cast<vex_uint64>(VEX_VS_MAX_LEN))
                VEXThrowStringAllocError();
            Rec->AppendBuffer(static_cast<vex_uint>(grow));
        }
        vex_char *dst = Rec->GetBuffer() + Pos;
        Pos += n;
        return dst;
    }

    tVEXVariantString *Rec;
    vex_uint64 Pos = 0;
};

// Hands out the arguments in order.
class tArgumentCursor
{
public:
    tArgumentCursor(vex_uint count, tVEXVariant **args) : Count(count), Args(args) {}

    const tVEXVariant &Take()
    {
        if (Next >= Count)
            ThrowBadParamCount();
        return *Args[Next++];
    }

    // A "*" value: the low 32 bits of the argument's integer value, signed.
    vex_int32 TakeStar() { return static_cast<vex_int32>(static_cast<vex_uint32>(static_cast<vex_uint64>(Take().AsInteger()))); }

private:
    vex_uint Count;
    tVEXVariant **Args;
    vex_uint Next = 0;
};

// One conversion directive as read from the format.
struct tDirective
{
    vex_char Flag = 0; // '#', '+', '-' or 0
    bool Zero = false;
    bool WidthStar = false;
    bool PrecisionStar = false;
    bool HasPrecision = false;
    bool LeftAlign = false;
    vex_uint64 Width = 0;
    vex_uint64 Precision = 0;
    vex_char Conversion = 0;
};

bool IsDigit(vex_char c) { return c >= u'0' && c <= u'9'; }

vex_uint64 ReadDigits(const vex_char *&p)
{
    vex_uint64 value = 0;
    for (; IsDigit(*p); p++)
        value = std::min(value * 10 + static_cast<vex_uint64>(*p - u'0'), kDigitsSaturation);
    return value;
}

// Reads a directive after its "%" up to and including the conversion character; p is left on
// the conversion character. A format that ends inside it is an error.
tDirective ReadSpec(const vex_char *&p)
{
    tDirective dir;
    if (*p == u'#' || *p == u'+' || *p == u'-')
        dir.Flag = *p++;
    if (*p == u'0')
    {
        dir.Zero = true;
        p++;
    }
    if (*p == u'*')
    {
        dir.WidthStar = true;
        p++;
    }
    else
        dir.Width = ReadDigits(p);
    if (*p == u'.')
    {
        p++;
        dir.HasPrecision = true;
        if (*p == u'*')
        {
            dir.PrecisionStar = true;
            p++;
        }
        else if (IsDigit(*p))
            dir.Precision = ReadDigits(p);
        else
            ThrowInvalidFormat();
    }
    if (!*p)
        ThrowInvalidFormat();
    dir.Conversion = *p;
    dir.LeftAlign = dir.Flag == u'-';
    return dir;
}

// Takes the "*" values of a directive from the arguments. A negative width is a left-aligned
// field of its magnitude, a negative precision is none. For numeric conversions each value is checked
// against the field limit as soon as it is known, before any further argument is read.
void TakeStars(tDirective &dir, tArgumentCursor &args, bool numeric)
{
    auto checkLimit = [&] {
        if (numeric && dir.Width + dir.Precision > kNumericFieldLimit)
            ThrowInvalidFormat();
    };
    if (dir.WidthStar)
    {
        vex_int32 width = args.TakeStar();
        if (width < 0)
            dir.LeftAlign = true;
        dir.Width = width < 0 ? static_cast<vex_uint64>(-static_cast<vex_int64>(width)) : static_cast<vex_uint64>(width);
        checkLimit();
    }
    if (dir.PrecisionStar)
    {
        vex_int32 precision = args.TakeStar();
        dir.HasPrecision = precision >= 0;
        dir.Precision = precision >= 0 ? static_cast<vex_uint64>(precision) : 0;
        checkLimit();
    }
}

// Writes a number's text into its field: the sign or radix prefix, the zeros that make up the
// precision or the zero padding, the digits; spaces before or after as the alignment says.
void PutField(tResultBuffer &out, const tDirective &dir, const char *prefix, vex_size prefixLen, vex_uint64 zeros,
              const char *body, vex_size bodyLen, bool zeroPad)
{
    vex_uint64 len = prefixLen + zeros + bodyLen;
    vex_uint64 pad = dir.Width > len ? dir.Width - len : 0;
    if (!dir.LeftAlign && !zeroPad)
        out.Fill(u' ', pad);
    out.PutAscii(prefix, prefixLen);
    out.Fill(u'0', zeros + (!dir.LeftAlign && zeroPad ? pad : 0));
    out.PutAscii(body, bodyLen);
    if (dir.LeftAlign)
        out.Fill(u' ', pad);
}

void FormatInteger(tResultBuffer &out, const tDirective &dir, vex_int64 value)
{
    char prefix[2];
    vex_size prefixLen = 0;
    vex_uint64 magnitude = static_cast<vex_uint64>(value);
    int base = 10;
    switch (dir.Conversion)
    {
    case u'd':
    case u'i':
        if (value < 0)
        {
            prefix[prefixLen++] = '-';
            magnitude = 0 - magnitude;
        }
        else if (dir.Flag == u'+')
            prefix[prefixLen++] = '+';
        break;
    case u'o':
        base = 8;
        break;
    case u'x':
    case u'X':
        base = 16;
        if (dir.Flag == u'#' && magnitude != 0)
        {
            prefix[prefixLen++] = '0';
            prefix[prefixLen++] = static_cast<char>(dir.Conversion);
        }
        break;
    }

    char digits[24];
    vex_size digitsLen = 0;
    // An explicit precision of 0 writes no digits at all for the value 0.
    if (magnitude != 0 || !dir.HasPrecision || dir.Precision != 0)
    {
        digitsLen = static_cast<vex_size>(std::to_chars(digits, digits + sizeof(digits), magnitude, base).ptr - digits);
        if (dir.Conversion == u'X')
            std::transform(digits, digits + digitsLen, digits, [](char c) { return c >= 'a' ? static_cast<char>(c - 32) : c; });
    }
    vex_uint64 zeros = dir.HasPrecision && dir.Precision > digitsLen ? dir.Precision - digitsLen : 0;
    // The alternative octal form starts with a 0.
    if (dir.Conversion == u'o' && dir.Flag == u'#' && zeros == 0 && (digitsLen == 0 || digits[0] != '0'))
        zeros = 1;
    PutField(out, dir, prefix, prefixLen, zeros, digits, digitsLen, dir.Zero && !dir.HasPrecision);
}

// Scratch text of one real conversion: on the stack for every ordinary case, on the heap when a large
// value with a large precision needs more.
class tRealScratch
{
public:
    char *Data() { return Heap ? Heap.get() : Stack; }
    vex_size Size() const { return HeapSize ? HeapSize : sizeof(Stack); }
    vex_size Length = 0;

    // Writes the value in the given form with the given precision, growing until it fits.
    void Write(double value, std::chars_format form, vex_uint64 precision)
    {
        for (;;)
        {
            // Room for one character more than the text, so that a decimal point can be inserted.
            auto res = std::to_chars(Data(), Data() + Size() - 1, value, form, static_cast<int>(precision));
            if (res.ec == std::errc())
            {
                Length = static_cast<vex_size>(res.ptr - Data());
                return;
            }
            HeapSize = Size() * 2;
            Heap = std::make_unique<char[]>(HeapSize);
        }
    }

    char *Find(char c) { return static_cast<char *>(std::memchr(Data(), c, Length)); }

    void Insert(char *at, char c)
    {
        std::memmove(at + 1, at, static_cast<vex_size>(Data() + Length - at));
        *at = c;
        Length++;
    }

    void Erase(char *from, char *to)
    {
        std::memmove(from, to, static_cast<vex_size>(Data() + Length - to));
        Length -= static_cast<vex_size>(to - from);
    }

private:
    char Stack[1024];
    std::unique_ptr<char[]> Heap;
    vex_size HeapSize = 0;
};

// The general conversion: the exponent the value has when written with P significant digits decides
// between the fixed and the exponent form; trailing zeros go unless the alternative form is asked for.
void WriteGeneral(tRealScratch &text, double magnitude, vex_uint64 precision, bool alternative)
{
    vex_uint64 p = precision == 0 ? 1 : precision;
    text.Write(magnitude, std::chars_format::scientific, p - 1);
    const char *e = text.Find('e');
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, text.Data() + text.Length, exponent);
    if (exponent >= -4 && static_cast<vex_int64>(p) > exponent)
        text.Write(magnitude, std::chars_format::fixed, p - 1 - static_cast<vex_uint64>(static_cast<vex_int64>(exponent)));
    char *end = text.Find('e');
    if (!end)
        end = text.Data() + text.Length;
    char *point = text.Find('.');
    if (alternative)
    {
        if (!point)
            text.Insert(end, '.');
        return;
    }
    if (!point)
        return;
    char *cut = end;
    while (cut[-1] == '0')
        cut--;
    if (cut[-1] == '.')
        cut--;
    text.Erase(cut, end);
}

void FormatReal(tResultBuffer &out, const tDirective &dir, double value)
{
    char sign = std::signbit(value) ? '-' : dir.Flag == u'+' ? '+' : 0;
    bool upper = dir.Conversion == u'E' || dir.Conversion == u'G';
    if (!std::isfinite(value))
    {
        const char *word = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        PutField(out, dir, &sign, sign ? 1 : 0, 0, word, 3, false);
        return;
    }
    double magnitude = std::fabs(value);
    vex_uint64 precision = dir.HasPrecision ? dir.Precision : 6;
    bool alternative = dir.Flag == u'#';
    tRealScratch text;
    switch (dir.Conversion)
    {
    case u'f':
        text.Write(magnitude, std::chars_format::fixed, precision);
        if (alternative && precision == 0)
            text.Insert(text.Data() + text.Length, '.');
        break;
    case u'e':
    case u'E':
        text.Write(magnitude, std::chars_format::scientific, precision);
        if (alternative && precision == 0)
            text.Insert(text.Data() + 1, '.');
        break;
    default:
        WriteGeneral(text, magnitude, precision, alternative);
        break;
    }
    if (upper)
        if (char *e = text.Find('e'))
            *e = 'E';
    PutField(out, dir, &sign, sign ? 1 : 0, 0, text.Data(), text.Length, dir.Zero);
}

void FormatText(tResultBuffer &out, const tDirective &dir, const tVEXVariant &value)
{
    tVEXVariantString *rec = value.AsString();
    if (!rec)
        return;
    ttstr text(rec);
    rec->Release(); // the string holds it now
    vex_uint64 len = static_cast<vex_uint64>(text.GetLen());
    vex_uint64 n = dir.Conversion == u'c'                                        ? 1
                   : dir.HasPrecision && dir.Precision != 0 && dir.Precision < len ? dir.Precision
                                                                                  : len;
    vex_uint64 pad = dir.Width > n ? dir.Width - n : 0;
    if (!dir.LeftAlign)
        out.Fill(u' ', pad);
    out.Put(text.c_str(), static_cast<vex_size>(n));
    if (dir.LeftAlign)
        out.Fill(u' ', pad);
}

bool IsIntegerConversion(vex_char c)
{
    return c == u'd' || c == u'i' || c == u'o' || c == u'u' || c == u'x' || c == u'X';
}

bool IsRealConversion(vex_char c) { return c == u'e' || c == u'E' || c == u'f' || c == u'g' || c == u'G'; }

// Handles one directive starting at its "%"; returns where ordinary text resumes.
const vex_char *FormatOne(tResultBuffer &out, const vex_char *percent, tArgumentCursor &args)
{
    const vex_char *p = percent + 1;
    tDirective dir = ReadSpec(p);
    vex_char c = dir.Conversion;
    if (c == u'%')
    {
        out.Put(u'%');
        return p + 1;
    }
    if (c == u's' || c == u'c')
    {
        TakeStars(dir, args, false);
        FormatText(out, dir, args.Take());
        return p + 1;
    }
    bool integer = IsIntegerConversion(c);
    if (!integer && !IsRealConversion(c))
        return p; // not a conversion: the character is read again as ordinary text
    if (dir.Width + dir.Precision > kNumericFieldLimit || static_cast<vex_size>(p - percent) > kSpecTextLimit)
        ThrowInvalidFormat();
    TakeStars(dir, args, true);
    if (integer)
        FormatInteger(out, dir, args.Take().AsInteger());
    else
        FormatReal(out, dir, args.Take().AsReal());
    return p + 1;
}

} // namespace

tVEXVariantString *VEXFormatString(const vex_char *format, vex_uint count, tVEXVariant **args)
{
    if (!format)
        return nullptr;
    VEXMaskFPUExceptions();
    tResultBuffer out;
    tArgumentCursor cursor(count, args);
    const vex_char *p = format;
    while (*p)
    {
        const vex_char *plain = p;
        while (*p && *p != u'%')
            p++;
        out.Put(plain, static_cast<vex_size>(p - plain));
        if (*p)
            p = FormatOne(out, p, cursor);
    }
    return out.Finish();
}
