// pixop: calls one member of the pixel-operation table with its argument list and prints what it wrote.
//   pixop [--cpu=HEX] [--align=N] MEMBER ARG...   runs are comma-separated hex (VALUE*COUNT repeats),
//                                                  other arguments decimal or 0x-hex
//   pixop --forms [HEX]                            the form every member holds for a flag word
//   pixop --table NAME                             a shared table in hex, 256 entries a line
//   pixop NYXYQM... ARG...                         the YQM kernels with their exported arguments, each
//                                                  buffer bounded by its run; compose planes are runs
//                                                  joined by '/'; data that breaks the format prints
//                                                  "corrupt" (status 2)
//   pixop NYXResampleRect DEST L,T,R,B SRC TYPE L,T,R,B
//                                                  bitmaps are WxH: and their words row by row; prints
//                                                  the destination bitmap the same way
#include "NYXPixelOps.h"
#include "NYXYQMKernels.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "visual/Resampler.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
// Status 2 also reports corrupt YQM data, and 3 means a kernel wrote outside its buffer. An
// exception from the resampler gives 1.
constexpr int ExitUsage = 2, ExitGuard = 3;
constexpr unsigned char GuardByte = 0xA5;
// Must stay a multiple of 64: the guard lies between the aligned base and the elements, and any
// other size would shift the alignment that tRun promises.
constexpr size_t GuardBytes = 64;

// Never returns, so functions with a result may end in a call to it, and values checked before it
// can be used afterwards without another test.
[[noreturn]] void Fail(const std::string &message) {
    std::fprintf(stderr, "pixop: %s\n", message.c_str());
    std::exit(ExitUsage);
}

bool ParseUnsigned(const std::string &text, int base, unsigned long long &value) {
    // strtoull accepts a sign and would wrap "-1" to a huge value, so signs are refused first. On
    // this early return value is left unset.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(text.c_str(), &end, base);
    // errno was cleared beforehand because strtoull sets it only on overflow. The end check
    // refuses trailing characters such as the "z" in "12z".
    return errno == 0 && *end == 0;
}

// A scalar argument: decimal (with sign) or 0x-hex.
long long ParseNumber(const std::string &text) {
    unsigned long long u;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Hex is limited to 32 bits. 0xFFFFFFFF is accepted and becomes -1 when the caller casts
        // it to a signed 32-bit parameter.
        if (ParseUnsigned(text.substr(2), 16, u) && u <= 0xFFFFFFFFull) return (long long)u;
    } else {
        errno = 0;
        char *end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // The range joins signed and unsigned 32-bit values, from -2147483648 to 4294967295. A
        // signed hex number such as "-0x10" also lands here and fails at the "x".
        if (!text.empty() && errno == 0 && *end == 0 && v >= INT32_MIN && v <= 0xFFFFFFFFll) return v;
    }
    Fail("bad number: \"" + text + "\"");
}

// Set by --align before any run is built, and applied to every run alike. It counts elements, so 1
// moves a byte run by 1 byte and a 32-bit run by 4.
size_t Align = 0; // elements past a 64-byte boundary

// A run of elements in a buffer of its own, N elements past a 64-byte boundary, guard bytes around it.
template <typename E> struct tRun {
    using U = std::make_unsigned_t<E>; // elements are read and shown as unsigned hex
    std::vector<unsigned char> Storage;
    // Points into Storage. Moving a run keeps the vector's heap block and so this pointer; a
    // copied run would still point into the original's storage.
    E *Data = nullptr;
    size_t Count = 0;

    // Parses the text into values first, then lays them out between guards. "1,ff*3" gives 1, ff,
    // ff, ff. Empty text gives an empty run and a trailing comma adds nothing, but an empty item
    // between two commas is refused.
    explicit tRun(const std::string &text) {
        std::vector<E> values;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t comma = text.find(',', pos);
            std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            pos = comma == std::string::npos ? text.size() : comma + 1;
            unsigned long long value, repeat = 1;
            size_t star = item.find('*');
            if (star != std::string::npos) {
                // The limit of 16777216 applies to each item, so a mistyped count does not ask for
                // a huge buffer. A count of 0 adds no element.
                if (!ParseUnsigned(item.substr(star + 1), 10, repeat) || repeat > (1u << 24))
                    Fail("bad repeat count: \"" + item + "\"");
                item.resize(star);
            }
            if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) item.erase(0, 2);
            // The value is checked against the unsigned range of the element, so a signed byte run
            // takes ff and stores -1, while 100 is refused.
            if (!ParseUnsigned(item, 16, value) || value > (unsigned long long)std::numeric_limits<U>::max())
                Fail("bad run element: \"" + item + "\"");
            values.insert(values.end(), repeat, (E)value);
        }
        Count = values.size();
        // With 4-byte elements and Align 3 the lead is 64 + 12 = 76 bytes, which puts the first
        // element 12 bytes past a 64-byte boundary with at least 64 guard bytes before it.
        size_t lead = GuardBytes + Align * sizeof(E);
        // The extra 64 bytes pay for moving the base up to the next boundary, at most 63 bytes.
        // Whatever is not used up there lengthens the rear guard.
        Storage.assign(64 + lead + Count * sizeof(E) + GuardBytes, GuardByte);
        unsigned char *base = Storage.data();
        base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
        Data = reinterpret_cast<E *>(base + lead);
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (Count) std::memcpy(Data, values.data(), Count * sizeof(E));
    }
    // Checks every byte outside the elements, including the slack left by alignment, so a stray
    // write is noticed there unless it stores the guard value itself.
    bool GuardsIntact() const {
        const unsigned char *first = reinterpret_cast<const unsigned char *>(Data);
        const unsigned char *last = first + Count * sizeof(E);
        for (const unsigned char *p = Storage.data(); p < first; p++)
            if (*p != GuardByte) return false;
        for (const unsigned char *p = last; p < Storage.data() + Storage.size(); p++)
            if (*p != GuardByte) return false;
        return true;
    }
    // Two digits per byte of the element. Going through U keeps a negative value from being
    // sign-extended: a signed byte of -1 prints as ff. An empty run prints an empty line.
    void Print() const {
        for (size_t i = 0; i < Count; i++)
            std::printf("%s%0*llx", i ? "," : "", (int)(sizeof(E) * 2), (unsigned long long)(U)Data[i]);
        std::printf("\n");
    }
};

// How one argument of a member's signature is read from the command line and shown afterwards.
template <typename P, typename = void> struct tArg {
    // Parameter types without a specialisation end up here. Invoke then refuses the member at run
    // time, so the whole table still compiles.
    static constexpr bool Supported = false;
};
template <typename P> struct tArg<P, std::enable_if_t<std::is_integral_v<P>>> {
    static constexpr bool Supported = true;
    P Value;
    // ParseNumber checks only the 32-bit range; the cast then narrows to the parameter, so 0x1FF
    // for an 8-bit parameter arrives as 0xFF.
    explicit tArg(const std::string &text) : Value((P)ParseNumber(text)) {}
    P Get() { return Value; }
    bool GuardsIntact() const { return true; }
    void Print() const {}
};
template <typename P>
struct tArg<P, std::enable_if_t<std::is_pointer_v<P> && std::is_integral_v<std::remove_pointer_t<P>>>> {
    using E = std::remove_const_t<std::remove_pointer_t<P>>;
    static constexpr bool Supported = true;
    // A const pointee marks an input, which is not printed. Its guards are checked all the same.
    static constexpr bool Output = !std::is_const_v<std::remove_pointer_t<P>>;
    tRun<E> Run;
    explicit tArg(const std::string &text) : Run(text) {}
    P Get() { return Run.Data; }
    bool GuardsIntact() const { return Run.GuardsIntact(); }
    void Print() const {
        if (Output) Run.Print();
    }
};

// A gamma parameter record: its nine fields comma-separated (gamma, floor, ceiling for red, green, blue).
template <> struct tArg<const tNYXGLGammaAdjustData *> {
    static constexpr bool Supported = true;
    tNYXGLGammaAdjustData Data{};
    explicit tArg(const std::string &text) {
        std::vector<std::string> fields;
        // Unlike a run, a trailing comma counts here: the text after it becomes an empty last
        // field, so the count below or the field's own parser refuses it.
        for (size_t pos = 0;;) {
            size_t comma = text.find(',', pos);
            fields.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        if (fields.size() != 9) Fail("a gamma record has nine fields: \"" + text + "\"");
        auto gamma = [](const std::string &f) {
            char *end = nullptr;
            float g = std::strtof(f.c_str(), &end);
            if (f.empty() || *end) Fail("bad gamma: \"" + f + "\"");
            return g;
        };
        Data = {gamma(fields[0]), (vex_int)ParseNumber(fields[1]), (vex_int)ParseNumber(fields[2]),
                gamma(fields[3]), (vex_int)ParseNumber(fields[4]), (vex_int)ParseNumber(fields[5]),
                gamma(fields[6]), (vex_int)ParseNumber(fields[7]), (vex_int)ParseNumber(fields[8])};
    }
    const tNYXGLGammaAdjustData *Get() { return &Data; }
    bool GuardsIntact() const { return true; }
    void Print() const {}
};
// A gamma tables record: its 768 bytes (blue, green, red tables) as a run, shown again afterwards.
template <> struct tArg<tNYXGLGammaAdjustTempData *> {
    static constexpr bool Supported = true;
    tRun<vex_uint8> Run;
    explicit tArg(const std::string &text) : Run(text) {
        // The run is reinterpreted as the record, so its size must match exactly before the member
        // may use it.
        if (Run.Count != sizeof(tNYXGLGammaAdjustTempData)) Fail("a gamma tables record is 768 bytes");
    }
    tNYXGLGammaAdjustTempData *Get() { return reinterpret_cast<tNYXGLGammaAdjustTempData *>(Run.Data); }
    bool GuardsIntact() const { return Run.GuardsIntact(); }
    void Print() const { Run.Print(); }
};

// Builds one holder per parameter, calls the member with their values, then checks the guards and
// prints. args must already have one entry per parameter, because args[I] is not bounds-checked.
template <typename R, typename... A, size_t... I>
int Call(R (*fn)(A...), const std::vector<std::string> &args, std::index_sequence<I...>) {
    // Braces fix the order from left to right, so the leftmost bad argument is the one reported.
    // The holders are moved into the tuple, which keeps their data pointers valid, and they
    // outlive the call.
    std::tuple<tArg<A>...> holders{tArg<A>(args[I])...};
    if constexpr (std::is_void_v<R>) {
        fn(std::get<I>(holders).Get()...);
    } else {
        R result = fn(std::get<I>(holders).Get()...);
        // All guards are checked before anything is printed, so a run that was overrun yields no
        // output to mistake for a result. Otherwise the writable buffers come in argument order
        // and the return value last.
        if (!(std::get<I>(holders).GuardsIntact() && ...)) goto guard;
        (std::get<I>(holders).Print(), ...);
        std::printf("%lld\n", (long long)result);
        return 0;
    }
    if (!(std::get<I>(holders).GuardsIntact() && ...)) goto guard;
    (std::get<I>(holders).Print(), ...);
    return 0;
guard:
    std::fprintf(stderr, "guard overwritten\n");
    return ExitGuard;
}

template <typename R, typename... A> int Invoke(const char *name, R (*fn)(A...), const std::vector<std::string> &args) {
    // Decided at compile time, so Call is not instantiated for a signature that has no holder for
    // one of its parameters.
    if constexpr (!(tArg<A>::Supported && ...)) {
        Fail(std::string(name) + " takes an argument that pixop cannot build");
    } else {
        if (args.size() != sizeof...(A))
            Fail(std::string(name) + " takes " + std::to_string(sizeof...(A)) + " arguments, not " +
                 std::to_string(args.size()));
        return Call(fn, args, std::index_sequence_for<A...>{});
    }
}

// Always hex, with or without the prefix: "10" means 16 here, whereas ParseNumber would read it as
// ten.
vex_uint32 ParseWord(const std::string &text) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    unsigned long long value;
    if (!ParseUnsigned(digits, 16, value) || value > 0xFFFFFFFFull) Fail("bad CPU flag word: \"" + text + "\"");
    return (vex_uint32)value;
}

int PrintTable(const std::string &name) {
    // The tables are reached through bare pointers, so Rows is what bounds the printing: each row
    // is 256 bytes. The bit-length table is viewed as raw bytes in memory order.
    struct {
        const char *Name;
        const vex_uint8 *Data;
        int Rows;
    } const tables[] = {
        {"NYXSourceShareTable", NYXSourceShareTable, 256},
        {"NYXCombinedAlphaTable", NYXCombinedAlphaTable, 256},
        {"NYXSourceShareTable65", NYXSourceShareTable65, 65},
        {"NYXCombinedAlphaTable65", NYXCombinedAlphaTable65, 65},
        {"NYXUnmultiplyTable", NYXUnmultiplyTable, 256},
        {"NYXYQM6LowestBitTable", NYXYQM6LowestBitTable, 16},
        {"NYXYQM6GolombBitLengthTable", reinterpret_cast<const vex_uint8 *>(NYXYQM6GolombBitLengthTable), 16},
    };
    for (const auto &table : tables) {
        if (name != table.Name) continue;
        for (int r = 0; r < table.Rows; r++)
            for (int c = 0; c < 256; c++) std::printf("%02x%c", table.Data[r * 256 + c], c == 255 ? '\n' : ',');
        return 0;
    }
    std::string known;
    for (const auto &table : tables) known += std::string(" ") + table.Name;
    Fail("no shared table \"" + name + "\"; the tables are:" + known);
}

// A 32-bit bitmap given as "WxH:" and its words row by row (comma-separated hex, VALUE*COUNT repeats).
class tArgBitmap : public iNYXScanLineAccess {
public:
    // The first "x" must come before the colon, so "2x2:0xff*4" is read properly and "4:0x1" is
    // refused.
    explicit tArgBitmap(const std::string &text) {
        size_t colon = text.find(':'), x = text.find('x');
        unsigned long long w, h;
        if (colon == std::string::npos || x == std::string::npos || x > colon ||
            !ParseUnsigned(text.substr(0, x), 10, w) || !ParseUnsigned(text.substr(x + 1, colon - x - 1), 10, h) ||
            w > 65536 || h > 65536)
            Fail("bad bitmap: \"" + text + "\" (WxH:words)");
        W = (vex_int)w, H = (vex_int)h;
        // A run serves only as the parser here. Its words are copied into Pixels, which has no
        // guard bytes around it.
        tRun<vex_uint32> words(text.substr(colon + 1));
        // w and h are at most 65536, so the product cannot overflow 64 bits, and the exact count
        // makes every row complete.
        if (words.Count != w * h) Fail("bitmap " + text.substr(0, colon) + " needs " + std::to_string(w * h) + " words");
        Pixels.assign(words.Data, words.Data + words.Count);
    }
    // Rows are packed without padding, which must agree with GetPitchBytes. The row is not checked
    // here, so callers have to stay within the height.
    const void *GetScanLine(vex_int y) const override { return Pixels.data() + (size_t)y * W; }
    void *GetScanLineForWrite(vex_int y) override { return Pixels.data() + (size_t)y * W; }
    vex_int GetPitchBytes() const override { return W * 4; }
    // Right and bottom are exclusive, so they may equal the width and height. An empty rectangle,
    // such as one with left equal to right, passes.
    bool Holds(const tNYXRect &r) const {
        return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= W && r.bottom <= H;
    }
    void Print() const {
        std::printf("%dx%d:", W, H);
        for (size_t i = 0; i < Pixels.size(); i++) std::printf("%s%08x", i ? "," : "", Pixels[i]);
        std::printf("\n");
    }

private:
    vex_int W = 0, H = 0;
    std::vector<vex_uint32> Pixels;
};

tNYXRect ParseRect(const std::string &text) {
    vex_int v[4];
    size_t pos = 0;
    for (int i = 0; i < 4; i++) {
        size_t comma = text.find(',', pos);
        // A comma must follow the first three numbers and not the fourth. "1,2,3" fails at the
        // third number, "1,2,3,4,5" at the fourth.
        if ((comma == std::string::npos) != (i == 3)) Fail("bad rectangle: \"" + text + "\" (l,t,r,b)");
        long long n = ParseNumber(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // ParseNumber also accepts unsigned values up to 0xFFFFFFFF, which would turn negative in
        // a coordinate.
        if (n < INT32_MIN || n > INT32_MAX) Fail("bad rectangle: \"" + text + "\"");
        v[i] = (vex_int)n;
        pos = comma + 1;
    }
    return {v[0], v[1], v[2], v[3]};
}

// The resampler is a function of bitmaps, not a member of the table.
int Resample(const std::vector<std::string> &args) {
    if (args.size() != 5) Fail("NYXResampleRect takes 5 arguments, not " + std::to_string(args.size()));
    tArgBitmap dest(args[0]), src(args[2]);
    tNYXRect destrect = ParseRect(args[1]), srcrect = ParseRect(args[4]);
    // Checked before the call because the bitmaps do not check the rows they are asked for.
    if (!dest.Holds(destrect) || !src.Holds(srcrect)) Fail("a rectangle lies outside its bitmap");
    try {
        NYXResampleRect(&dest, destrect, &src, (vex_int)ParseNumber(args[3]), srcrect);
    } catch (const eVEXError &e) {
        std::fprintf(stderr, "%s\n", VEXToUtf8(e.GetMessage()).c_str());
        return 1;
    }
    // The whole bitmap is printed, so pixels outside the destination rectangle show up too and can
    // be compared with the input.
    dest.Print();
    return 0;
}

// The YQM kernels take their exported arguments here; pixop bounds every buffer by the run given.
template <typename... R> int YQMFinish(tNYXYQMResult result, const R &...shown) {
    // An overwritten guard takes precedence over the kernel's own result, so corrupt input that
    // also caused a stray write is reported as status 3. On either failure no buffer is printed.
    if (!(shown.GuardsIntact() && ...)) {
        std::fprintf(stderr, "guard overwritten\n");
        return ExitGuard;
    }
    if (result != yqmOk) {
        std::printf("corrupt\n");
        return ExitUsage;
    }
    (shown.Print(), ...);
    return 0;
}

int RunYQM(const std::string &member, const std::vector<std::string> &a) {
    auto need = [&](size_t n) {
        if (a.size() != n)
            Fail(member + " takes " + std::to_string(n) + " arguments, not " + std::to_string(a.size()));
    };
    auto number = [](const std::string &text) { return (vex_int)ParseNumber(text); };
    if (member == "NYXYQM5DecompressSlide") {
        need(5);
        tRun<vex_uint8> out(a[0]), in(a[1]), ring(a[3]);
        vex_int inlen = number(a[2]), pos = number(a[4]);
        if (ring.Count != 4096) Fail("the ring is 4096 bytes");
        // A length shorter than the run is allowed, to decode only part of it. Zero and negative
        // lengths are passed on as given.
        if (inlen > 0 && (size_t)inlen > in.Count) Fail("the input length passes its run");
        tNYXYQMSlide slide{};
        tNYXYQMResult r = NYXPixelOpTable.NYXYQM5DecompressSlide(out.Data, in.Data, inlen, ring.Data, pos, out.Count, &slide);
        int status = YQMFinish(r, out, ring);
        // Printed after the output and ring, and only on success.
        if (status == 0) std::printf("%d\n", slide.Position);
        return status;
    }
    if (member == "NYXYQM5ComposeColors3To4" || member == "NYXYQM5ComposeColors4To4") {
        need(4);
        const size_t planecount = member == "NYXYQM5ComposeColors3To4" ? 3 : 4;
        tRun<vex_uint8> out(a[0]), upper(a[1]);
        // Each plane keeps its own run alive until the kernel returns, since the pointer array
        // below only borrows their data.
        std::vector<std::unique_ptr<tRun<vex_uint8>>> planes;
        for (size_t pos = 0;;) {
            size_t slash = a[2].find('/', pos);
            planes.push_back(std::make_unique<tRun<vex_uint8>>(a[2].substr(pos, slash == std::string::npos ? std::string::npos : slash - pos)));
            if (slash == std::string::npos) break;
            pos = slash + 1;
        }
        if (planes.size() != planecount) Fail(member + " takes " + std::to_string(planecount) + " planes");
        vex_int width = number(a[3]);
        // A negative width counts as 0 for the size checks but reaches the kernel unchanged. A
        // width of 5 needs 20 bytes in each line run and 5 in each plane.
        size_t w = width > 0 ? (size_t)width : 0;
        if (out.Count < 4 * w || upper.Count < 4 * w) Fail("a line run is shorter than the width");
        std::vector<vex_uint8 *> pointers;
        for (auto &plane : planes) {
            if (plane->Count < w) Fail("a plane run is shorter than the width");
            pointers.push_back(plane->Data);
        }
        (planecount == 3 ? NYXPixelOpTable.NYXYQM5ComposeColors3To4 : NYXPixelOpTable.NYXYQM5ComposeColors4To4)(
            out.Data, upper.Data, pointers.data(), width);
        return YQMFinish(yqmOk, out);
    }
    if (member == "NYXYQM6DecodeGolombValuesForFirst" || member == "NYXYQM6DecodeGolombValues") {
        need(3);
        const bool first = member == "NYXYQM6DecodeGolombValuesForFirst";
        tRun<vex_uint8> res(a[0]), stream(a[2]);
        // the first channel writes whole words, a later one every 4th byte from its start
        size_t words = first ? res.Count / 4 : (res.Count + 3) / 4;
        auto fn = first ? NYXPixelOpTable.NYXYQM6DecodeGolombValuesForFirst : NYXPixelOpTable.NYXYQM6DecodeGolombValues;
        tNYXYQMResult r = fn(reinterpret_cast<vex_int8 *>(res.Data), number(a[1]), stream.Data, stream.Count, words);
        return YQMFinish(r, res);
    }
    const bool generic = member == "NYXYQM6DecodeLineGeneric";
    need(generic ? 11 : 10);
    tRun<vex_uint32> upper(a[0]), cur(a[1]);
    vex_int w = number(a[2]);
    if (w < 0 || upper.Count < (size_t)w || cur.Count < (size_t)w) Fail("a line run is shorter than the width");
    // The generic form has one more number before the codes, so everything from there on moves by
    // one. With k at 5 the last argument is a[10], the eleventh; with k at 4 it is a[9].
    size_t k = generic ? 5 : 4;
    tRun<vex_uint8> codes(a[k]);
    tRun<vex_uint32> res(a[k + 2]);
    vex_int s = number(a[k + 1]), o = number(a[k + 4]), d = number(a[k + 5]);
    vex_uint32 p = (vex_uint32)ParseNumber(a[k + 3]);
    tNYXYQMResult r = generic ? NYXPixelOpTable.NYXYQM6DecodeLineGeneric(upper.Data, cur.Data, w, number(a[3]), number(a[4]), codes.Data, s,
                                                                         res.Data, p, o, d, codes.Count, res.Count)
                              : NYXPixelOpTable.NYXYQM6DecodeLine(upper.Data, cur.Data, w, number(a[3]), codes.Data, s, res.Data,
                                                                  p, o, d, codes.Count, res.Count);
    return YQMFinish(r, cur);
}

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: pixop [--cpu=HEX] [--align=N] MEMBER ARG...\n"
                         "       pixop --forms [HEX]\n"
                         "       pixop --table NAME\n");
    std::exit(ExitUsage);
}
} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vex_uint32 word = NYXCPUWordX86_64;
    NYXInitPixelOps();
    size_t i = 0;
    // Options end at the first argument without a leading "--". Later ones go to the member, so
    // negative numbers there are not taken for options.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; i++) {
        const std::string &opt = args[i];
        if (opt.rfind("--cpu=", 0) == 0) {
            word = ParseWord(opt.substr(6));
        } else if (opt.rfind("--align=", 0) == 0) {
            unsigned long long n;
            if (!ParseUnsigned(opt.substr(8), 10, n) || n > 4096) Fail("bad alignment: \"" + opt + "\"");
            Align = (size_t)n;
        } else if (opt == "--forms") {
            if (args.size() > i + 2) Usage();
            // The word after --forms replaces one given by an earlier --cpu; without it, that
            // earlier word or the default applies.
            if (args.size() == i + 2) word = ParseWord(args[i + 1]);
            for (const tNYXPixelOpInfo &info : NYXPixelOpInfo)
                std::printf("%s %s\n", info.Name, NYXPixelOpFormName(NYXPixelOpFormFor(info.Rule, word)));
            return 0;
        } else if (opt == "--table") {
            if (args.size() != i + 2) Usage();
            return PrintTable(args[i + 1]);
        } else {
            Fail("unknown option \"" + opt + "\"");
        }
    }
    if (i >= args.size()) Usage();
    // Done after the option loop, so the table is filled for the final CPU word before any member
    // is called through it.
    NYXFillPixelOpsForCPU(word);
    const std::string member = args[i];
    std::vector<std::string> rest(args.begin() + i + 1, args.end());
    // Tested before the table because the resampler is not one of its members.
    if (member == "NYXResampleRect") return Resample(rest);
    // These kernels need length and buffer checks that the generic path does not make. A name the
    // table does not know falls through to the error at the end.
    if (member.rfind("NYXYQM", 0) == 0 && NYXFindPixelOp(member.c_str()) >= 0) return RunYQM(member, rest);
// Expands to one comparison per table member. The dispatch is spelled out this way because each
// member has its own signature, from which Invoke deduces how to read the arguments.
#define NYX_PIXOP_DISPATCH(name, ret, params, rule, built)                                                 \
    if (member == #name) return Invoke(#name, NYXPixelOpTable.name, rest);
    NYX_PIXEL_OP_LIST(NYX_PIXOP_DISPATCH)
#undef NYX_PIXOP_DISPATCH
    Fail("no member \"" + member + "\" in the pixel-operation table");
}
