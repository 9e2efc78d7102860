#include "VEXCharset.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <new>
#include <string>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

// --- Routines over UTF-16 units ---------------------------------------------------------------------

vex_size VEX_strlen(const vex_char *s)
{
    const vex_char *p = s;
    while (*p)
        ++p;
    return static_cast<vex_size>(p - s);
}

vex_char *VEX_strcpy(vex_char *dst, const vex_char *src)
{
    vex_char *d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

vex_char *VEX_strcpy_maxlen(vex_char *dst, const vex_char *src, vex_size n)
{
    vex_size i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

namespace {

inline vex_char FoldAsciiUpper(vex_char c) { return (c >= u'a' && c <= u'z') ? vex_char(c - (u'a' - u'A')) : c; }

// The shared comparison loop; Fold maps a unit before it is compared. At most n units are compared.
template <typename Fold>
vex_int CompareUnits(const vex_char *a, const vex_char *b, vex_size n, Fold fold)
{
    for (vex_size i = 0; i < n; ++i) {
        if (!a[i])
            return b[i] ? -1 : 0;
        if (!b[i])
            return 1;
        vex_char ca = fold(a[i]), cb = fold(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

} // namespace

vex_int VEX_strnicmp(const vex_char *a, const vex_char *b, vex_size n)
{
    return CompareUnits(a, b, n, [](vex_char c) { return c; });
}

vex_int VEX_stricmp(const vex_char *a, const vex_char *b)
{
    return CompareUnits(a, b, SIZE_MAX, FoldAsciiUpper);
}

vex_int VEX_atoi(const vex_char *text)
{
    auto skipBlanks = [](const vex_char *p) {
        while (*p >= 1 && *p <= 32)
            ++p;
        return p;
    };
    const vex_char *p = skipBlanks(text);
    bool negative = false;
    if (*p == u'-') {
        negative = true;
        p = skipBlanks(p + 1);
    }
    vex_uint value = 0;  // wraps like the 32-bit arithmetic it stands for
    for (; *p >= u'0' && *p <= u'9'; ++p)
        value = value * 10u + vex_uint(*p - u'0');
    return static_cast<vex_int>(negative ? 0u - value : value);
}

namespace {

vex_char *UnsignedToText(vex_uint64 magnitude, bool negative, vex_char *buf)
{
    vex_char digits[20];
    int n = 0;
    do {
        digits[n++] = vex_char(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    vex_char *p = buf;
    if (negative)
        *p++ = u'-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return buf;
}

} // namespace

vex_char *VEX_int_to_str(vex_int value, vex_char *buf)
{
    return VEX_tTVInt_to_str(value, buf);
}

vex_char *VEX_tTVInt_to_str(vex_int64 value, vex_char *buf)
{
    // The magnitude is taken in unsigned arithmetic so that the most negative value is written in full.
    vex_uint64 magnitude = value < 0 ? 0 - static_cast<vex_uint64>(value) : static_cast<vex_uint64>(value);
    return UnsignedToText(magnitude, value < 0, buf);
}

// --- System code page -------------------------------------------------------------------------------

namespace {

constexpr const char *kWideCharset = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

struct tCodePageState
{
    std::mutex Lock;
    std::string Name;
    std::atomic<unsigned> Generation{0};  // 0: the locale has not been read yet
};

tCodePageState &CodePageState()
{
    static tCodePageState state;
    return state;
}

// Reads LC_CTYPE from the environment; the caller holds the state's lock.
void LoadCodePageLocked(tCodePageState &state)
{
    setlocale(LC_CTYPE, "");
    std::string name = nl_langinfo(CODESET);
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII")
        name = "UTF-8";
    // A charset iconv does not know could convert nothing at all; UTF-8 is the sensible stand-in.
    iconv_t probe = iconv_open(kWideCharset, name.c_str());
    if (probe == kNoConverter)
        name = "UTF-8";
    else
        iconv_close(probe);
    state.Name = name;
    unsigned next = state.Generation.load() + 1;
    state.Generation.store(next ? next : 1);
}

unsigned CurrentGeneration(tCodePageState &state)
{
    unsigned g = state.Generation.load(std::memory_order_acquire);
    if (g == 0) {
        std::lock_guard<std::mutex> hold(state.Lock);
        if (state.Generation.load() == 0)
            LoadCodePageLocked(state);
        g = state.Generation.load();
    }
    return g;
}

// iconv descriptors are not shareable between threads: every thread keeps its own pair, reopened when
// the code page is reloaded.
struct tConverters
{
    unsigned Generation = 0;
    bool Utf8 = false;
    iconv_t ToWide = kNoConverter;
    iconv_t ToNarrow = kNoConverter;

    ~tConverters() { Close(); }
    void Close()
    {
        if (ToWide != kNoConverter)
            iconv_close(ToWide);
        if (ToNarrow != kNoConverter)
            iconv_close(ToNarrow);
        ToWide = ToNarrow = kNoConverter;
    }
};

tConverters &Converters()
{
    thread_local tConverters conv;
    tCodePageState &state = CodePageState();
    unsigned g = CurrentGeneration(state);
    if (conv.Generation != g) {
        conv.Close();
        std::lock_guard<std::mutex> hold(state.Lock);
        conv.ToWide = iconv_open(kWideCharset, state.Name.c_str());
        conv.ToNarrow = iconv_open(state.Name.c_str(), kWideCharset);
        conv.Utf8 = state.Name == "UTF-8";
        conv.Generation = state.Generation.load();
    }
    return conv;
}

enum class tRunEnd { Done, Full, Invalid, Incomplete };

struct tRun
{
    vex_size Produced = 0;  // bytes
    tRunEnd End = tRunEnd::Done;
};

// Runs a converter over [in, in + inLeft). With an output it writes at most `room` bytes and stops before
// the first character that does not fit (Full); without one it only counts. Stops at a sequence the
// converter rejects, with `in` left at its start. The converter works in a scratch buffer, so that the
// output never holds the first bytes of a character that did not fit.
tRun RunConverter(iconv_t cd, const char *&in, vex_size &inLeft, char *out, vex_size room)
{
    tRun run;
    char scratch[256];
    for (;;) {
        vex_size avail = out ? room - run.Produced : SIZE_MAX;
        vex_size chunk = avail < sizeof scratch ? avail : sizeof scratch;
        char *o = scratch;
        vex_size left = chunk;
        vex_size rc = iconv(cd, const_cast<char **>(&in), &inLeft, &o, &left);
        int err = errno;
        vex_size made = static_cast<vex_size>(o - scratch);
        if (out)
            std::memcpy(out + run.Produced, scratch, made);
        run.Produced += made;
        if (rc != static_cast<vex_size>(-1))
            return run;
        if (err == E2BIG) {
            if (chunk == avail) {
                run.End = tRunEnd::Full;
                return run;
            }
            continue;
        }
        run.End = err == EINVAL ? tRunEnd::Incomplete : tRunEnd::Invalid;
        return run;
    }
}

void ResetConverter(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

bool IsAscii(const vex_nchar *src, vex_size len)
{
    for (vex_size i = 0; i < len; ++i)
        if (static_cast<unsigned char>(src[i]) >= 0x80)
            return false;
    return true;
}

bool IsHighSurrogate(vex_char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(vex_char c) { return c >= 0xDC00 && c <= 0xDFFF; }

vex_int CountOrFail(vex_size n) { return n > vex_size(INT_MAX) ? -1 : static_cast<vex_int>(n); }

} // namespace

std::string VEXGetSystemCodePage()
{
    tCodePageState &state = CodePageState();
    CurrentGeneration(state);
    std::lock_guard<std::mutex> hold(state.Lock);
    return state.Name;
}

void VEXResetSystemCodePage()
{
    tCodePageState &state = CodePageState();
    std::lock_guard<std::mutex> hold(state.Lock);
    LoadCodePageLocked(state);
}

vex_int VEXConvertNarrowToWide(vex_char *dst, const vex_nchar *src, vex_int max)
{
    if (dst && max <= 0)
        return max == 0 ? 0 : -1;
    if (!src)
        src = "";
    tConverters &conv = Converters();
    vex_size len = std::strlen(src);

    if (conv.Utf8 && IsAscii(src, len)) {
        if (!dst)
            return CountOrFail(len);
        vex_size n = len < vex_size(max) ? len : vex_size(max);
        for (vex_size i = 0; i < n; ++i)
            dst[i] = static_cast<vex_char>(src[i]);
        if (n < vex_size(max))
            dst[n] = 0;
        return static_cast<vex_int>(n);
    }
    if (conv.ToWide == kNoConverter)
        return -1;

    ResetConverter(conv.ToWide);
    const char *in = src;
    vex_size inLeft = len;
    tRun run = RunConverter(conv.ToWide, in, inLeft, reinterpret_cast<char *>(dst),
                            dst ? vex_size(max) * sizeof(vex_char) : 0);
    if (run.End == tRunEnd::Full) {
        // Only the room is short: the characters written stay, provided the rest of the text is valid.
        tRun rest = RunConverter(conv.ToWide, in, inLeft, nullptr, 0);
        if (rest.End != tRunEnd::Done)
            return -1;
    } else if (run.End != tRunEnd::Done) {
        return -1;
    }
    vex_size units = run.Produced / sizeof(vex_char);
    if (dst && run.End == tRunEnd::Done && units < vex_size(max))
        dst[units] = 0;
    return CountOrFail(units);
}

namespace {

// Converts units to the system code page, writing "?" for each character the converter refuses.
// Returns the bytes written (or, without an output, needed), stopping before a character that does not
// fit into `room`; -1 when the converter is unusable.
vex_int64 WideToNarrow(const vex_char *src, vex_size units, vex_nchar *dst, vex_size room)
{
    tConverters &conv = Converters();
    if (conv.ToNarrow == kNoConverter)
        return -1;
    ResetConverter(conv.ToNarrow);
    const char *in = reinterpret_cast<const char *>(src);
    vex_size inLeft = units * sizeof(vex_char);
    vex_size total = 0;
    while (inLeft) {
        tRun run = RunConverter(conv.ToNarrow, in, inLeft, dst ? dst + total : nullptr, dst ? room - total : 0);
        total += run.Produced;
        if (run.End == tRunEnd::Done || run.End == tRunEnd::Full)
            break;
        if (dst) {
            if (total >= room)
                break;
            dst[total] = '?';
        }
        ++total;
        const vex_char *at = reinterpret_cast<const vex_char *>(in);
        vex_size skip = (inLeft >= 2 * sizeof(vex_char) && IsHighSurrogate(at[0]) && IsLowSurrogate(at[1])) ? 2 : 1;
        in += skip * sizeof(vex_char);
        inLeft -= skip * sizeof(vex_char);
        ResetConverter(conv.ToNarrow);
    }
    return static_cast<vex_int64>(total);
}

} // namespace

vex_int VEXConvertWideToNarrow(vex_nchar *dst, const vex_char *src, vex_int max)
{
    if (dst && max <= 0)
        return max == 0 ? 0 : -1;
    if (!src)
        return 0;
    vex_int64 n = WideToNarrow(src, VEX_strlen(src), dst, dst ? vex_size(max) : 0);
    return n < 0 ? -1 : CountOrFail(static_cast<vex_size>(n));
}

vex_int VEXConvertWideCharToNarrow(vex_nchar *dst, vex_char ch)
{
    if (!dst)
        return 0;
    vex_nchar scratch[16];
    vex_int64 n = WideToNarrow(&ch, 1, scratch, sizeof scratch);
    if (n < 0 || n > 2)
        return -1;
    std::memcpy(dst, scratch, static_cast<vex_size>(n));
    return static_cast<vex_int>(n);
}

vex_int VEXConvertNarrowCharToWide(vex_char *dst, const vex_nchar *src, vex_int len)
{
    if (!src || len <= 0)
        return 0;
    if (src[0] == 0) {
        if (dst)
            *dst = 0;
        return 0;
    }
    tConverters &conv = Converters();
    if (conv.Utf8 && static_cast<unsigned char>(src[0]) < 0x80) {
        if (dst)
            *dst = static_cast<vex_char>(src[0]);
        return 1;
    }
    if (conv.ToWide == kNoConverter)
        return -1;
    // Grow the sequence byte by byte until it forms a character; a NUL never continues one.
    constexpr vex_int kLongestCharacter = 8;
    for (vex_int k = 1; k <= len && k <= kLongestCharacter && (k == 1 || src[k - 1] != 0); ++k) {
        ResetConverter(conv.ToWide);
        vex_char units[2 * kLongestCharacter];
        const char *in = src;
        vex_size inLeft = static_cast<vex_size>(k);
        tRun run = RunConverter(conv.ToWide, in, inLeft, reinterpret_cast<char *>(units), sizeof units);
        if (run.End == tRunEnd::Incomplete)
            continue;
        if (run.End != tRunEnd::Done || run.Produced != sizeof(vex_char))
            return -1;
        if (dst)
            *dst = units[0];
        return k;
    }
    return -1;
}

namespace {
const vex_nchar kEmptyNarrow[1] = {0};
}

tVEXNarrowStringHolder::tVEXNarrowStringHolder(const vex_char *text) : Buf(kEmptyNarrow), Allocated(false)
{
    if (!text)
        return;
    vex_int needed = VEXConvertWideToNarrow(nullptr, text, 0);
    if (needed < 0)
        return;
    vex_nchar *buf = new vex_nchar[static_cast<vex_size>(needed) + 1];
    vex_int written = needed ? VEXConvertWideToNarrow(buf, text, needed) : 0;
    buf[written > 0 ? written : 0] = 0;
    Buf = buf;
    Allocated = true;
}

tVEXNarrowStringHolder::~tVEXNarrowStringHolder()
{
    if (Allocated)
        delete[] Buf;
}

// --- UTF-16 <-> UTF-8 -------------------------------------------------------------------------------

vex_int NYXWideCharToUtf8String(const vex_char *in, char *out)
{
    if (!in)
        return 0;
    vex_uint64 n = 0;
    auto put = [&](vex_uint32 byte) {
        if (out)
            out[n] = static_cast<char>(byte);
        ++n;
    };
    for (const vex_char *p = in; *p; ++p) {
        vex_uint32 c = *p;
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (IsHighSurrogate(*p) && IsLowSurrogate(p[1])) {
            vex_uint32 cp = 0x10000 + ((c - 0xD800) << 10) + (vex_uint32(p[1]) - 0xDC00);
            ++p;
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return n > vex_uint64(INT_MAX) ? -1 : static_cast<vex_int>(n);
}

vex_int NYXUtf8ToWideCharString(const char *in, vex_char *out)
{
    if (!in)
        return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
    vex_uint64 n = 0;
    auto put = [&](vex_uint32 unit) {
        if (out)
            out[n] = static_cast<vex_char>(unit);
        ++n;
    };
    while (*p) {
        vex_uint32 lead = *p++;
        if (lead < 0x80) {
            put(lead);
            continue;
        }
        int follow;
        vex_uint32 cp, least;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1, cp = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2, cp = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3, cp = lead & 0x07, least = 0x10000;
        } else {
            return -1;  // a continuation byte, an overlong 2-byte lead, or a 5/6-byte or invalid lead
        }
        for (int i = 0; i < follow; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)  // the terminator fails here too
                return -1;
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF)
            return -1;
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // A 3-byte surrogate stands for a unit the encoder met unpaired: it comes back as that unit.
            put(cp);
        }
    }
    return n > vex_uint64(INT_MAX) ? -1 : static_cast<vex_int>(n);
}

// --- Processor utilities ----------------------------------------------------------------------------

void VEXMaskFPUExceptions()
{
#if defined(__x86_64__)
    // x87 control word bits 0-5 and MXCSR bits 7-12 are the six exception masks; the denormal one is
    // outside FE_ALL_EXCEPT, so the words are set directly. Reading them first keeps the usual case (all
    // masked already) to two cheap instructions.
    constexpr unsigned kX87Masks = 0x3F, kSseMasks = 0x1F80;
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    if ((cw & kX87Masks) == kX87Masks && (_mm_getcsr() & kSseMasks) == kSseMasks)
        return;
    fenv_t env;
    fegetenv(&env);
    env.__control_word |= kX87Masks;
    env.__mxcsr |= kSseMasks;
    fesetenv(&env);
#else
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

// Without /proc no tracer can be seen: none is assumed.
bool VEXIsDebuggerAttached()
{
    std::FILE *f = std::fopen("/proc/self/status", "re");
    if (!f)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return tracer != 0;
}

void VEXBreakIntoDebugger()
{
    if (VEXIsDebuggerAttached())
        std::raise(SIGTRAP);
}
