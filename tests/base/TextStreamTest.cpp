// Text streams over byte streams held in memory: every form written and read back, the bytes on the
// storage (zlib bodies checked with Python's zlib), start offsets, damaged headers, narrow text in UTF-8
// and in Shift_JIS, and failures while writing.
#include "NYXMessages.h"
#include "NYXTextStream.h"
#include "StreamTestSupport.h"
#include "VEXGccWarnings.h"
#include "VEXMessage.h"
#include "VEXPlatformHooks.h"
#include "VEXStreamHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace streamtest;
using namespace std::string_literals;

namespace {

// The line break and tab are units below 0x20, which the scramble transforms leave as they are, so
// this text mixes changed and unchanged units. It has 25 units, 50 bytes in UTF-16.
const std::u16string Ascii = u"Hello, world!\r\nline 2\ttab";
// 𠮷 lies outside the basic plane and takes two UTF-16 units, so counts taken from this text are
// units, not characters.
const std::u16string Japanese = u"吾輩は猫である。名前はまだ無い。\r\nどこで生れたか𠮷とんと見当がつかぬ。";

// The bytes always come from the memory stream. The name only goes to the reader, and the expected
// error texts are formatted with it.
const ttstr Name(u"file://./test/text.txt");

// Writes at the current position of `m` without rewinding, so a caller can put other data first.
// Pieces pass through a C string and must not contain a NUL unit.
void WriteText(tNYXMemoryStream &m, const ttstr &mode, const std::vector<std::u16string> &pieces)
{
    iVEXTextWriteStream *w = NYXCreateTextStreamForWrite(new tViewStream(m), mode);
    for (const std::u16string &p : pieces)
        w->Write(ttstr(p.c_str()));
    // Destruct completes the text. The compressed form writes its body here, so the bytes may be
    // inspected only after this call.
    w->Destruct();
}

// The caller must end the returned reader with Destruct, and `m` must outlive it because the view
// only refers to it.
iVEXTextReadStream *OpenRead(tNYXMemoryStream &m, const ttstr &mode = ttstr())
{
    // Writing leaves the position at the end of the data. Going back to 0 also lets one storage be
    // opened several times.
    m.Seek(0, 0);
    return NYXCreateTextStreamForRead(new tViewStream(m), Name, mode);
}

std::u16string Units(const ttstr &s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

// Everything with one Read(target, 0); the next Read must then answer 0 and an empty target.
std::u16string ReadAll(tNYXMemoryStream &m, const ttstr &mode = ttstr())
{
    iVEXTextReadStream *r = OpenRead(m, mode);
    ttstr target;
    const vex_uint n = r->Read(target, 0);
    std::u16string text = Units(target);
    // Read answers in UTF-16 units, the same measure as the size of a u16string.
    EXPECT_EQ(n, text.size());
    // The target starts out filled, so an empty result proves that Read cleared it and did not
    // merely leave it alone.
    ttstr after(u"x");
    EXPECT_EQ(r->Read(after, 0), 0u);
    EXPECT_TRUE(after.IsEmpty());
    r->Destruct();
    return text;
}

// Reads in pieces of `piece` characters until Read answers 0.
std::u16string ReadInPieces(tNYXMemoryStream &m, vex_uint piece)
{
    // Pieces are joined as raw units, so a surrogate pair cut between two reads would come back
    // whole.
    iVEXTextReadStream *r = OpenRead(m);
    std::u16string text;
    ttstr target;
    for (vex_uint n; (n = r->Read(target, piece)) != 0;) {
        EXPECT_LE(n, piece);
        EXPECT_EQ(static_cast<vex_uint>(target.GetLen()), n);
        text += Units(target);
    }
    // This is the target of the read that answered 0. The previous piece must not linger in it.
    EXPECT_TRUE(target.IsEmpty());
    r->Destruct();
    return text;
}

// The eight bytes from `at` on must exist; nothing is checked here.
vex_uint64 Le64(const std::string &bytes, size_t at)
{
    vex_uint64 v = 0;
    // Goes from the highest byte down: the bytes 02 01 followed by six zeros give 0x0102. The cast
    // to an unsigned byte keeps values from 0x80 up from being sign-extended over the higher bits.
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | static_cast<vex_uint8>(bytes[at + i]);
    return v;
}

// The inverse of Le64, used to forge size fields: 0x0102 becomes 02 01 and six zero bytes.
std::string Le64Bytes(vex_uint64 v)
{
    std::string out;
    for (int i = 0; i < 8; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// Python's zlib inflates each body (one interpreter for all of them); an empty result when it refuses.
std::vector<std::string> PythonInflate(const std::vector<std::string> &bodies)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/wyfr-zbody-XXXXXX";
    // Without a folder the result has no elements, which differs from the caller's list of
    // expected texts and fails its comparison.
    if (!mkdtemp(dir))
        return {};
    std::string files;
    // File names are the indexes, and they go to the script in the same order, so output `i`
    // belongs to body `i`.
    for (size_t i = 0; i < bodies.size(); i++) {
        WriteFile(std::string(dir) + "/" + std::to_string(i), bodies[i]);
        files += " " + std::string(dir) + "/" + std::to_string(i);
    }
    (void)streamtest::Run("python3 -c 'import sys, zlib\n"
                          "for f in sys.argv[1:]: open(f + \".out\", \"wb\").write(zlib.decompress(open(f, \"rb\").read()))'" +
                          files);
    std::vector<std::string> out;
    // The script opens each output before it inflates, so a refused body leaves an empty file. The
    // exception also ends the script, and the bodies after it get no output.
    for (size_t i = 0; i < bodies.size(); i++)
        out.push_back(ReadFile(std::string(dir) + "/" + std::to_string(i) + ".out"));
    std::filesystem::remove_all(dir);
    return out;
}

// The UTF-16 little-endian byte-order mark and nothing else; the units follow from offset 2.
const std::string PlainHeader("\xFF\xFE", 2);
// FE FE, a mode byte and then the byte-order mark. The scrambled units follow from offset 5.
const std::string ScrambledHeader("\xFE\xFE\x01\xFF\xFE", 5);
// Mode byte 2. Two 8-byte little-endian sizes follow, the compressed one at offset 5 and the
// uncompressed one at 13, and the zlib body starts at 21.
const std::string CompressedHeader("\xFE\xFE\x02\xFF\xFE", 5);

} // namespace

TEST(TextStream, EveryFormRoundTripsWithItsHeader)
{
    struct tForm
    {
        const char16_t *mode;
        // A reference to one of the constants above, which outlive the table. The branches below
        // compare it by value.
        const std::string &header;
        const char *zlibStart; // the first two bytes of the zlib stream, or null
    } const forms[] = {
        {u"", PlainHeader, nullptr},
        {u"c", ScrambledHeader, nullptr},
        {u"z", CompressedHeader, "\x78\x9C"},
        {u"c1z9", CompressedHeader, "\x78\xDA"},
    };
    // The empty text matters too: its compressed form still has to carry a complete zlib stream.
    const std::u16string texts[] = {Ascii, Japanese, u""};
    // Filled in step, one expected UTF-16 text for each body, so that a single Python run after
    // the loops can check them all.
    std::vector<std::string> bodies, inflated;
    for (const tForm &form : forms) {
        for (const std::u16string &text : texts) {
            SCOPED_TRACE(std::string("mode \"") + ttstr(form.mode).AsAnsiString() + "\", " +
                         std::to_string(text.size()) + " characters");
            tNYXMemoryStream m;
            WriteText(m, form.mode, {text});
            const std::string bytes = Bytes(m);
            // An ASSERT ends the whole test here, not just this form, because the checks below cut
            // the bytes at offsets that rely on this header.
            ASSERT_EQ(bytes.substr(0, form.header.size()), form.header);
            const std::string utf16 = Utf16Le(text);
            if (form.zlibStart) {
                // 5 bytes of header and two sizes of 8 make 21. With fewer bytes, the substr below
                // would throw instead of reporting a failure.
                ASSERT_GE(bytes.size(), 21u);
                const std::string body = bytes.substr(21);
                EXPECT_EQ(Le64(bytes, 5), body.size()) << "compressed size";
                // The uncompressed size counts bytes, two per unit: Ascii with its 25 units must
                // store 50.
                EXPECT_EQ(Le64(bytes, 13), 2 * text.size()) << "uncompressed size";
                EXPECT_EQ(body.substr(0, 2), std::string(form.zlibStart, 2));
                bodies.push_back(body);
                inflated.push_back(utf16);
            } else if (form.header == PlainHeader) {
                EXPECT_EQ(bytes.substr(2), utf16);
            } else {
                // Scrambling maps one unit to one unit, so the length stays that of the plain
                // text.
                EXPECT_EQ(bytes.size(), 5 + utf16.size());
                if (!text.empty())
                {
                    // An empty text has nothing that could differ, hence the condition.
                    EXPECT_NE(bytes.substr(5), utf16) << "scrambled";
                }
            }
            EXPECT_EQ(ReadAll(m), text);
            // Pieces written one after another read back as one text, also in small reads.
            if (!text.empty()) {
                tNYXMemoryStream pieces;
                // The empty piece in the middle checks that a Write of nothing neither ends nor
                // disturbs the text.
                WriteText(pieces, form.mode, {text.substr(0, 5), u"", text.substr(5)});
                EXPECT_EQ(ReadInPieces(pieces, 3), text);
                EXPECT_EQ(ReadAll(pieces), text);
            }
        }
    }
    // Compared only after every form is done: an independent zlib must accept the bodies, not just
    // the reader that belongs to this writer.
    EXPECT_EQ(PythonInflate(bodies), inflated);
}

TEST(TextStream, ReadCountsAreCutToWhatIsLeft)
{
    for (const char16_t *mode : {u"", u"c", u"z"}) {
        SCOPED_TRACE(ttstr(mode).AsAnsiString());
        tNYXMemoryStream m;
        // Four units, so a request for 10 must answer 4, and the next one 0.
        WriteText(m, mode, {u"abcd"});
        iVEXTextReadStream *r = OpenRead(m);
        ttstr target;
        EXPECT_EQ(r->Read(target, 10), 4u);
        EXPECT_EQ(Units(target), u"abcd");
        EXPECT_EQ(r->Read(target, 10), 0u);
        EXPECT_TRUE(target.IsEmpty());
        r->Destruct();

        // A count far beyond the text costs no buffer of that size.
        r = OpenRead(m);
        EXPECT_EQ(r->Read(target, 0xFFFFFFFFu), 4u);
        r->Destruct();
    }
}

TEST(TextStream, EmptyAndTinyStorages)
{
    struct tCase
    {
        // A std::string, because one row has a NUL byte inside; its literal needs the `s` suffix
        // to keep the bytes after it.
        std::string bytes;
        std::u16string text;
    } const cases[] = {
        {"", u""},
        {PlainHeader, u""},
        {"A", u"A"},                        // narrow
        {PlainHeader + "A", u""},           // half a unit
        {PlainHeader + "A\0B"s, u"A"},      // a unit and a half
        {ScrambledHeader, u""},
    };
    for (const tCase &c : cases) {
        tNYXMemoryStream m;
        Fill(m, c.bytes);
        // A storage that ends early is no error in these rows: an incomplete last unit is dropped,
        // and what came before it is returned.
        EXPECT_EQ(ReadAll(m), c.text) << c.bytes.size() << " bytes";
    }
}

TEST(TextStream, StartOffset)
{
    // Exactly 16 bytes, so `o16` lands on the first byte behind them and `o8` on the digit 8.
    const std::string skipped = "0123456789abcdef";
    // Two rows hold narrow text, which is converted by the current locale. It stays in force to
    // the end of the test.
    tScopedLocale utf8("C.UTF-8");
    struct tCase
    {
        // The header is looked for at the offset, not at the start of the storage. In the `bo8z`
        // row the text starts with \"89abcdef\", and the other letters of the mode do not change
        // how it is read.
        std::string bytes;
        const char16_t *mode;
        std::u16string text;
    } const cases[] = {
        {skipped + PlainHeader + Utf16Le(u"plain"), u"o16", u"plain"},
        {skipped + "narrow \xE7\x8C\xAB", u"o16", u"narrow 猫"},
        {skipped + "narrow", u"bo8z", u"89abcdefnarrow"},
        {PlainHeader + Utf16Le(u"xy"), u"o", u"xy"},   // no digits: from the start
        {PlainHeader + Utf16Le(u"xy"), u"o-4", u"xy"},
        {skipped, u"o16", u""},                        // at the end
        {skipped, u"o17", u""},                        // beyond it
        {skipped, u"o99999999999999999999999999", u""},
    };
    for (const tCase &c : cases) {
        tNYXMemoryStream m;
        Fill(m, c.bytes);
        EXPECT_EQ(ReadAll(m, c.mode), c.text) << ttstr(c.mode).AsAnsiString();
    }

    // A compressed text after other data.
    tNYXMemoryStream m;
    // This leaves the position at 16, and WriteText goes on from there.
    m.Write(skipped.data(), 16);
    WriteText(m, u"z", {Japanese});
    // The sizes and the body must be found relative to the start offset, and the writer must have
    // put the final sizes there too, not at the start of the storage.
    EXPECT_EQ(ReadAll(m, u"o16"), Japanese);
}

TEST(TextStream, DamagedHeadersAndBodies)
{
    // Formatted with the same Name that OpenRead passes to the reader, so the whole message can be
    // compared.
    const std::u16string unsupported = Units(NYXFormatMessage(NYXUnsupportedCipherMode, Name));
    const std::u16string readError = VEXReadError.GetMessage();

    // A body made by the writer itself serves as the base, so each row below can spoil one aspect
    // of a text that is otherwise readable.
    tNYXMemoryStream good;
    WriteText(good, u"z", {Ascii});
    const std::string body = Bytes(good).substr(21);
    // A count of bytes: two for each of the 25 units, so 50.
    const vex_uint64 units = 2 * Ascii.size();
    // Puts any two sizes in front of any body, consistent or not.
    auto compressed = [](vex_uint64 c, vex_uint64 u, const std::string &rest) {
        return CompressedHeader + Le64Bytes(c) + Le64Bytes(u) + rest;
    };
    std::string flipped = body;
    // XOR with a nonzero value always changes the byte, whatever the body holds there.
    flipped[body.size() / 2] ^= 0x55;

    struct tCase
    {
        const char *what;
        // In the ratio row, 8 compressed bytes times 1032 give 8256 and the row claims 8258.
        // Deflate cannot expand that far, so the claim can be refused from the sizes alone.
        std::string bytes;
        // The read error belongs to rows where the storage ends before the sizes or before the
        // promised body. Bad modes, cut headers, impossible sizes and bodies that do not inflate
        // to the stated size give the unsupported message.
        std::u16string message;
    } const cases[] = {
        {"mode 3", "\xFE\xFE\x03\xFF\xFE"s, unsupported},
        {"mode 255", "\xFE\xFE\xFF\xFF\xFE"s, unsupported},
        {"no byte-order mark after the mode", "\xFE\xFE\x01\x00\x00"s, unsupported},
        {"header cut after the mode", "\xFE\xFE\x01"s, unsupported},
        {"header cut before the mode", "\xFE\xFE"s, unsupported},
        {"sizes cut short", CompressedHeader + "\x01\x02", readError},
        {"compressed size of 2^32", compressed(vex_uint64(1) << 32, units, body), unsupported},
        {"uncompressed size of 2^32", compressed(body.size(), vex_uint64(1) << 32, body), unsupported},
        {"compressed size beyond the bytes left", compressed(body.size() + 1, units, body), readError},
        {"compressed size far beyond them", compressed(0xFFFFFFFF, units, body), readError},
        {"uncompressed size over 1032 times the compressed", compressed(8, 8 * 1032 + 2, body.substr(0, 8)),
         unsupported},
        {"the largest uncompressed size", compressed(body.size(), 0xFFFFFFFF, body), unsupported},
        {"uncompressed size too small", compressed(body.size(), units - 2, body), unsupported},
        {"uncompressed size too large", compressed(body.size(), units + 2, body), unsupported},
        {"damaged body", compressed(body.size(), units, flipped), unsupported},
        {"no zlib stream", compressed(4, 4, "abcd"), unsupported},
        {"an empty body", compressed(0, 0, ""), unsupported},
    };
    for (const tCase &c : cases) {
        tNYXMemoryStream m;
        Fill(m, c.bytes);
        // The lambda covers both opening and Destruct, so a row passes whichever of the two
        // raises. When opening raises, there is no reader to end.
        EXPECT_EQ(ErrorOf([&m] { OpenRead(m)->Destruct(); }), c.message) << c.what;
    }

    // The undamaged text reads.
    tNYXMemoryStream m;
    // The same builder with the true sizes, which shows that the rows above fail because of their
    // damage and not because of how they are put together.
    Fill(m, compressed(body.size(), units, body));
    EXPECT_EQ(ReadAll(m), Ascii);
}

TEST(TextStream, ScrambledModeZeroReads)
{
    // The mode byte is zero, so the length must be given; without it the string would end after FE
    // FE.
    std::string bytes("\xFE\xFE\x00\xFF\xFE", 5);
    std::u16string scrambled;
    // The text is scrambled by hand because the writer refuses `c0`, as
    // WriterRefusesFormsItCannotMake checks.
    for (char16_t c : Japanese)
        scrambled += NYXTextScrambleMode0(c);
    tNYXMemoryStream m;
    Fill(m, bytes + Utf16Le(scrambled));
    EXPECT_EQ(ReadAll(m), Japanese);
    // If the transform changed nothing, the read above would pass without proving anything.
    EXPECT_NE(scrambled, Japanese);
}

TEST(TextStream, ScrambleTransforms)
{
    // The counter is wider than a unit on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (vex_uint u = 0; u <= 0xFFFF; u++) {
        const vex_char c = static_cast<vex_char>(u);
        for (auto transform : {NYXTextScrambleMode0, NYXTextScrambleMode1}) {
            const vex_char s = transform(c);
            // Since applying it twice gives the unit back, one function serves for both writing
            // and reading, and no two units can share a scrambled value.
            ASSERT_EQ(transform(s), c) << "its own inverse at " << u;
            // Checks both directions: no control unit becomes printable, and no other unit becomes
            // a control unit.
            ASSERT_EQ(c < 0x20, s < 0x20) << "control units stay control units at " << u;
            if (c < 0x20)
            {
                ASSERT_EQ(s, c);
            }
        }
    }
}

TEST(TextStream, ModeStrings)
{
    struct tCase
    {
        const char16_t *mode;
        bool hasOffset;
        vex_uint64 offset;
        // -1 means not given. That keeps `z`, with level -1, apart from `z0`, which asks for level
        // 0.
        vex_int form, level;
    } const cases[] = {
        {u"", false, 0, -1, -1},     {u"x", false, 0, -1, -1},    {u"c", false, 0, 1, -1},
        {u"c1", false, 0, 1, -1},    {u"c2", false, 0, 2, -1},    {u"cz", false, 0, 2, -1},
        {u"z", false, 0, 2, -1},     {u"z0", false, 0, 2, 0},     {u"c1z9", false, 0, 2, 9},
        {u"z9c1", false, 0, 2, 9},   {u"o12c", true, 12, 1, -1},  {u"zo", true, 0, 2, -1},
        {u"o1o2", true, 1, -1, -1},  {u"c3c1", false, 0, 3, -1},  {u"o0012z5", true, 12, 2, 5},
        {u"o99999999999999999999999", true, 0x7FFFFFFFFFFFFFFF, -1, -1},
    };
    // The rows fix how letters combine: `z9c1` stays at form 2 with level 9, so a later `c1` does
    // not undo `z`; `o1o2` keeps the first offset; an offset too large for the type stops at the
    // largest signed 64-bit value.
    for (const tCase &c : cases) {
        const tNYXTextStreamMode m = NYXParseTextStreamMode(c.mode);
        EXPECT_EQ(m.HasOffset, c.hasOffset) << ttstr(c.mode).AsAnsiString();
        EXPECT_EQ(m.Offset, c.offset) << ttstr(c.mode).AsAnsiString();
        EXPECT_EQ(m.Mode, c.form) << ttstr(c.mode).AsAnsiString();
        EXPECT_EQ(m.Level, c.level) << ttstr(c.mode).AsAnsiString();
    }
    // 255 digits are read, no more.
    // gcc 12 takes the string library's move of a short string for a read past it; there is none
    VEX_GCC_IGNORE_BOUNDS
    std::u16string longOffset = u"o" + std::u16string(254, u'0') + u"78";
    // 254 zeros and the 7 make 255 digits, so the 8 is left unread and the offset is 7. One more
    // digit would give 78.
    VEX_GCC_IGNORE_END
    EXPECT_EQ(NYXParseTextStreamMode(ttstr(longOffset.c_str())).Offset, 7u);
}

TEST(TextStream, WriterRefusesFormsItCannotMake)
{
    const std::u16string expected = Units(NYXFormatMessage(NYXUnsupportedModeString, ttstr(u"unsupported cipher mode")));
    // The last row has an offset after the form, which must not hide the refusal.
    for (const char16_t *mode : {u"c0", u"c3", u"c9", u"c3o4"}) {
        tNYXMemoryStream m;
        EXPECT_EQ(ErrorOf([&] { NYXCreateTextStreamForWrite(new tViewStream(m), mode)->Destruct(); }), expected)
            << ttstr(mode).AsAnsiString();
        // The form must be judged before the header goes out, so a refused mode leaves the storage
        // untouched.
        EXPECT_EQ(m.GetSize(), 0u) << "nothing written";
    }
}

TEST(TextStream, LongCompressedTextsFillTheOutputBufferManyTimes)
{
    // Level 0 stores: 1.5 MB of text gives more than one full 1 MiB output buffer.
    std::u16string text;
    // The units run from 0x4E00 to 0x9DFF, below the surrogate range, so each is a character of
    // its own. 750000 of them make 1500000 bytes, more than the 1048576 of one buffer.
    for (vex_uint i = 0; text.size() < 750000; i++)
        text += static_cast<char16_t>(0x4E00 + (i * 7919) % 0x5000);
    for (const char16_t *mode : {u"z0", u"z9"}) {
        tNYXMemoryStream m;
        // Split unevenly, so the input of the second Write alone is larger than a full output
        // buffer at level 0.
        WriteText(m, mode, {text.substr(0, 100000), text.substr(100000)});
        const std::string bytes = Bytes(m);
        // With several flushes the stored sizes must be totals, not those of the last buffer.
        EXPECT_EQ(Le64(bytes, 5), bytes.size() - 21);
        EXPECT_EQ(Le64(bytes, 13), 2 * text.size());
        EXPECT_EQ(ReadAll(m), text) << ttstr(mode).AsAnsiString();
    }
}

TEST(TextStream, NarrowTextInUtf8)
{
    tScopedLocale utf8("C.UTF-8");
    tNYXMemoryStream m;
    // Characters of three, one and four bytes; the last one becomes two units.
    Fill(m, "\xE5\x90\xBE\xE8\xBC\xA9\xE3\x81\xAF cat \xF0\xA0\xAE\xB7");
    EXPECT_EQ(ReadAll(m), u"吾輩は cat 𠮷");
    // Ends with two of the three bytes of a character. A cut character at the end is an error and
    // is not dropped, unlike the half unit of a UTF-16 text.
    Fill(m, "ok \xE5\x90");
    EXPECT_EQ(ErrorOf([&m] { OpenRead(m)->Destruct(); }), Text(VEXNarrowToWideConversionError));
    // FE FF is not one of the known headers, so the bytes count as narrow text, and FE cannot
    // occur in UTF-8.
    Fill(m, "\xFE\xFF no mark");
    EXPECT_EQ(ErrorOf([&m] { OpenRead(m)->Destruct(); }), Text(VEXNarrowToWideConversionError));
    // As the engine's converter reads it, the text ends at a NUL byte.
    Fill(m, "abc\0\xFF\xFF"s);
    // The FF bytes behind the NUL would be an error if they were converted.
    EXPECT_EQ(ReadAll(m), u"abc");

    // Longer than the converter's buffer: characters split at its edge read whole, and a bad byte far
    // in is found.
    std::string narrow;
    std::u16string wide;
    // Seven rounds add one group of 5 bytes and six characters of 3, 23 bytes together. As 23 is
    // odd, character boundaries shift against any power-of-two buffer size instead of always
    // meeting its edge.
    for (int i = 0; narrow.size() < 0x280000; i++) {
        narrow += i % 7 ? "\xE7\x8C\xAB" : "\xF0\xA0\xAE\xB7x";
        wide += i % 7 ? u"猫" : u"𠮷x";
    }
    Fill(m, narrow);
    EXPECT_EQ(ReadAll(m), wide);
    Fill(m, narrow + "\xE7\x8C");
    EXPECT_EQ(ErrorOf([&m] { OpenRead(m)->Destruct(); }), Text(VEXNarrowToWideConversionError)) << "cut at the end";
    // FF is invalid at any place in UTF-8, so it does not matter which byte of a character it
    // replaces. This spoils `narrow` itself, so it has to come after the checks that need it
    // whole.
    narrow[0x180001] = '\xFF';
    Fill(m, narrow);
    EXPECT_EQ(ErrorOf([&m] { OpenRead(m)->Destruct(); }), Text(VEXNarrowToWideConversionError));
}

// --- Shift_JIS ---------------------------------------------------------------------------------------

namespace {

// Compiles a locale of another charset into a LOCPATH folder. localedef reports a charset's ASCII
// incompatibility through its exit status; the locale is usable when its LC_CTYPE exists.
bool CompileLocale(const std::string &dir, const char *charmap, const char *source, const char *name)
{
    const std::string command = std::string("localedef -f ") + charmap + " -i " + source + " --no-warnings=ascii " +
                                dir + "/" + name + " >/dev/null 2>&1";
    (void)std::system(command.c_str());
    return std::filesystem::exists(dir + "/" + name + "/LC_CTYPE");
}

// A Shift_JIS locale compiled with localedef into a temporary LOCPATH, and a CP932 text made with iconv
// from a Japanese manual page.
class TextStreamShiftJis : public ::testing::Test
{
protected:
    // Runs once for the suite because compiling a locale is slow. It reports nothing itself:
    // whatever could not be made stays empty or absent, and SetUp turns that into a skip.
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/wyfr-sjis-XXXXXX";
        if (!mkdtemp(dir))
            return;
        Dir = dir;
        // The result is not needed here, since SetUp looks for LC_CTYPE itself.
        CompileLocale(Dir, "SHIFT_JIS", "ja_JP", "ja_JP.SJIS");
        const char *page = "/usr/share/man/ja/man1/ls.1.gz";
        if (std::filesystem::exists(page)) {
            if (auto sjis = streamtest::Run(std::string("zcat ") + page + " | iconv -f UTF-8 -t CP932"))
                Fixture = *sjis;
        }
    }
    static void TearDownTestSuite()
    {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }
    void SetUp() override
    {
        // GTEST_SKIP in SetUp keeps the test body from running, so the body can rely on both the
        // text and the locale.
        if (Fixture.empty())
            GTEST_SKIP() << "no Japanese manual page to convert (package manpages-ja)";
        if (Dir.empty() || !std::filesystem::exists(Dir + "/ja_JP.SJIS/LC_CTYPE"))
            GTEST_SKIP() << "localedef could not make a Shift_JIS locale (package locales)";
    }

    // Static because googletest makes a new fixture object for each test, while these are shared
    // by the suite.
    static inline std::string Dir;
    static inline std::string Fixture;
};

} // namespace

TEST_F(TextStreamShiftJis, ReadsTheLocalesCharset)
{
    const std::string path = Dir + "/ls.sjis";
    WriteFile(path, Fixture);
    // Decoded as SHIFT_JIS, the charset of the compiled locale, although the text was encoded as
    // CP932: iconv must read the bytes by the same table as the reader.
    const auto expected = streamtest::Run("iconv -f SHIFT_JIS -t UTF-16LE " + path);
    ASSERT_TRUE(expected);
    // Keeps an empty or broken conversion from passing as a match of two short texts.
    ASSERT_GT(expected->size(), 1000u);

    tNYXMemoryStream m;
    Fill(m, Fixture);
    {
        tScopedLocale sjis("ja_JP.SJIS", Dir);
        // If the locale had not taken effect, the comparisons below would test another charset.
        ASSERT_EQ(VEXGetSystemCodePage(), "SHIFT_JIS");
        EXPECT_EQ(Utf16Le(ReadAll(m)), *expected);

        // After 16 bytes of other data, with the start offset.
        tNYXMemoryStream shifted;
        Fill(shifted, std::string(16, '\x01') + Fixture);
        EXPECT_EQ(Utf16Le(ReadAll(shifted, u"o16")), *expected);

        // Longer than the converter's buffer: after one single-byte character, every double-byte
        // character starts at an odd offset, so one of them spans the buffer's (even) edge.
        const std::u16string sentence = u"吾輩は猫である。名前はまだ無い。";
        // AsAnsiString converts by the current locale, so this must stay inside the Shift_JIS
        // scope.
        const std::string narrowSentence = ttstr(sentence.c_str()).AsAnsiString();
        // 16 characters must give 32 bytes. A single-byte character among them would move the
        // following ones back to even offsets and miss the case.
        ASSERT_EQ(narrowSentence.size(), 2 * sentence.size());
        std::string longText = "x";
        std::u16string longWide = u"x";
        while (longText.size() < 0x180000)
            longText += narrowSentence, longWide += sentence;
        Fill(shifted, longText);
        // Compared as a bool, so a failure does not print megabytes of text.
        EXPECT_TRUE(ReadAll(shifted) == longWide);
    }
    // The Shift_JIS scope has ended. The same bytes must now be refused, which shows that the
    // locale current at the time of reading decides.
    tScopedLocale utf8("C.UTF-8");
    EXPECT_EQ(ErrorOf([&m] { OpenRead(m)->Destruct(); }), Text(VEXNarrowToWideConversionError));
}

TEST(TextStream, NarrowTextWithMoreUnitsThanBytes)
{
    // In TSCII one byte can stand for four characters: the converter's first room is too small.
    char dir[] = "/tmp/wyfr-tscii-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const bool made = CompileLocale(dir, "TSCII", "ta_IN", "ta_IN.TSCII");
    // One `a` and 3000 pairs of 0x82 and a space, 6001 bytes in all.
    std::string narrow = "a";
    for (int i = 0; i < 3000; i++)
        narrow += "\x82 ";
    const std::string path = std::string(dir) + "/tscii.txt";
    WriteFile(path, narrow);
    const auto expected = streamtest::Run("iconv -f TSCII -t UTF-16LE " + path);
    // A missing locale or converter is not reported yet, because the folder has to be removed
    // first and GTEST_SKIP returns at once.
    if (made && expected) {
        tScopedLocale tscii("ta_IN.TSCII", dir);
        tNYXMemoryStream m;
        Fill(m, narrow);
        const std::string read = Utf16Le(ReadAll(m));
        // Each pair gives four units and a space, so there are 1 + 3000 * 5 = 15001 units, or
        // 30002 bytes.
        EXPECT_EQ(read.size(), 2 * (1 + 3000 * 5u));
        EXPECT_TRUE(read == *expected);
    }
    std::filesystem::remove_all(dir);
    if (!made || !expected)
        GTEST_SKIP() << "no TSCII locale or converter";
}

// --- Failures while writing ---------------------------------------------------------------------------

namespace {

// A memory stream that takes at most `Limit` bytes in all and then writes nothing more.
class tFullStream : public tNYXMemoryStream
{
public:
    explicit tFullStream(vex_uint64 limit) : Limit(limit) {}
    // With a limit of 10, a write of 6 bytes at position 8 stores 2 and answers 2. A full stream
    // thus shows itself only by a short count, which the writer has to notice.
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        const vex_uint64 pos = Tell();
        // The position is compared first because the subtraction is unsigned and would wrap beyond
        // the limit. Bytes below the limit can still be rewritten once the stream is full.
        const vex_uint n = pos >= Limit ? 0 : static_cast<vex_uint>(std::min<vex_uint64>(size, Limit - pos));
        return n ? tNYXMemoryStream::Write(buffer, n) : 0;
    }
    vex_uint64 Limit;
};

// Gives the test's full stream to the text-stream creator.
tFullStream *NextFull = nullptr;
// The hook is a plain function without a context argument, so the stream reaches it through
// NextFull, which must be set before a writer is created.
iVEXTextWriteStream *CreateOverNextFull(const ttstr &, const ttstr &mode)
{
    return NYXCreateTextStreamForWrite(new tViewStream(*NextFull), mode);
}

} // namespace

TEST(TextStream, WriteFailuresRaise)
{
    const std::u16string writeError = VEXWriteError.GetMessage();
    {
        // Room for the 2-byte header and four units.
        tFullStream full(10);
        iVEXTextWriteStream *w = NYXCreateTextStreamForWrite(new tViewStream(full), u"");
        EXPECT_EQ(ErrorOf([&] { w->Write(ttstr(u"more than four units")); }), writeError);
        // The failure sticks: a later Write raises again even though its text is short.
        EXPECT_EQ(ErrorOf([&] { w->Write(ttstr(u"more")); }), writeError) << "nothing more is written";
        EXPECT_EQ(ErrorOf([&] { w->Destruct(); }), writeError) << "the text is not saved";
    }
    {
        // The compressed form writes its body when it is finished: the error comes from Destruct, and
        // the stream is gone all the same (the leak checker watches).
        tFullStream full(21);
        iVEXTextWriteStream *w = NYXCreateTextStreamForWrite(new tViewStream(full), u"z");
        w->Write(ttstr(Ascii.c_str()));
        EXPECT_EQ(ErrorOf([&] { w->Destruct(); }), writeError);
        // The size fields lie below the limit and could still be rewritten, so the zero shows that
        // the writer left its placeholder there on failure.
        EXPECT_EQ(Le64(Bytes(full), 5), 0u) << "no sizes for an unfinished text";
    }
    // The header alone does not fit (after the deflate state was made, for the compressed form: the
    // leak checker watches).
    const struct
    {
        const char16_t *mode;
        // Each room is smaller than its header, which takes 2, 5 and 21 bytes.
        vex_uint64 room;
    } shortHeaders[] = {{u"", 1}, {u"c", 3}, {u"z", 10}};
    for (const auto &c : shortHeaders) {
        tFullStream full(c.room);
        EXPECT_EQ(ErrorOf([&] { NYXCreateTextStreamForWrite(new tViewStream(full), c.mode)->Destruct(); }), writeError)
            << ttstr(c.mode).AsAnsiString();
    }
}

TEST(TextStream, DestructWhileAnErrorUnwindsAbandonsTheText)
{
    // Plenty of room, so a missing body cannot come from a full stream.
    tFullStream full(1000);
    iVEXTextWriteStream *w = NYXCreateTextStreamForWrite(new tViewStream(full), u"z");
    w->Write(ttstr(Ascii.c_str()));
    struct tCloser
    {
        iVEXTextWriteStream *Stream;
        // Runs while the exception is unwinding, where a second exception leaving a destructor
        // would end the program. Destruct must therefore release the stream without raising.
        ~tCloser() { Stream->Destruct(); }
    };
    try {
        tCloser closer{w};
        throw 42;
    } catch (int) {
    }
    // 5 + 8 + 8 bytes. Finishing the text would have added a zlib body behind them.
    EXPECT_EQ(full.GetSize(), 21u) << "header and size placeholders only";
}

TEST(TextStream, SaversSeeTheFinishingError)
{
    // The engine's holder lets Destruct's error through to the script's save.
    tFullStream full(21);
    NextFull = &full;
    // The hooks are global, so the old ones are kept and put back before the check below.
    const tVEXPlatformHooks saved = VEXGetPlatformHooks();
    VEXSetPlatformHooks({.CreateTextWriteStream = CreateOverNextFull});
    const std::u16string message = ErrorOf([] {
        // The holder gets its writer through the hook. It goes out of scope at the end of the
        // lambda, and the error of its Destruct must still reach ErrorOf.
        tVEXTextWriteStreamHolder stream(Name, ttstr(u"z"));
        stream->Write(ttstr(u"text"));
    });
    VEXSetPlatformHooks(saved);
    // `full` dies with this test, so the pointer must not keep its address.
    NextFull = nullptr;
    EXPECT_EQ(message, VEXWriteError.GetMessage());
}
