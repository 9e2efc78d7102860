// The YQM decoding kernels: small encoded blocks with known output, every filter code in both
// directions, round trips of icon images through a test-only encoder, and data that breaks the format
// (which must answer corrupt without touching anything outside the buffers given).
#include "../../support/YQMTestEncoder.h"
#include "PixelOpTestSupport.h"
#include "VEXGccWarnings.h"

#include <functional>

using namespace nPixelTest;
using namespace nYQMTest;

namespace {
// Tests loop over this list so that the portable and the native kernels are held to the same
// expected bytes.
std::vector<const tNYXPixelOpTable *> BothSets() { return {&Tables().Portable, &Tables().Native}; }

// A byte buffer with guard bytes on both sides.
struct tGuarded {
    static constexpr size_t Guard = 32;
    Bytes Storage;
    size_t Size;
    // With n of 0 the two guards meet and Data() points at the first rear guard byte, so even a
    // single byte written to an empty buffer shows up.
    explicit tGuarded(size_t n, std::uint8_t fill = 0) : Storage(n + 2 * Guard, 0xA5), Size(n) {
        // gcc 12 allows for a negative size here (a size made from a signed width), which no case has
        VEX_GCC_IGNORE_BOUNDS
        std::fill(Storage.begin() + Guard, Storage.begin() + Guard + n, fill);
        VEX_GCC_IGNORE_END
    }
    std::uint8_t *Data() { return Storage.data() + Guard; }
    Bytes Content() const { return Bytes(Storage.begin() + Guard, Storage.begin() + Guard + Size); }
    // Only writes can be found this way, and only those that change a guard byte: a stray 0xA5 or
    // a read outside the buffer goes unnoticed here.
    bool Intact() const {
        for (size_t i = 0; i < Storage.size(); i++)
            if ((i < Guard || i >= Guard + Size) && Storage[i] != 0xA5) return false;
        return true;
    }
};
// Input bytes in a buffer of exactly their size (a read past it is caught by the address checker).
std::unique_ptr<std::uint8_t[]> Exact(const Bytes &b) {
    // An empty input still gets one zero byte, so the pointer is a real address. The copy is then
    // skipped, because data() of an empty vector may be null.
    auto p = std::make_unique<std::uint8_t[]>(b.size() ? b.size() : 1);
    if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
    return p;
}
} // namespace

TEST(YQMTables, LowestBitAndBitLengths) {
    // Called for its effect, with the result dropped, before the global tables are read directly
    // below.
    Tables();
    EXPECT_EQ(NYXYQM6LowestBitTable[0], 0);
    for (int i : {1, 3, 4095}) EXPECT_EQ(NYXYQM6LowestBitTable[i], 1) << i;
    for (int i : {2, 6, 10}) EXPECT_EQ(NYXYQM6LowestBitTable[i], 2) << i;
    // The entry is the one-based place of the lowest set bit, with 0 kept for "no bit set". 2048
    // is 2 to the 11th, so its entry is 12; 6 is binary 110 and gives 2.
    EXPECT_EQ(NYXYQM6LowestBitTable[2048], 12);
    // column 3 runs 2 zeros, 3 ones, 9 twos ... and ends with 511 eights
    auto at = [](int a, int n) { return NYXYQM6GolombBitLengthTable[a * 4 + n]; };
    EXPECT_EQ(at(0, 3), 0);
    EXPECT_EQ(at(1, 3), 0);
    EXPECT_EQ(at(2, 3), 1);
    EXPECT_EQ(at(4, 3), 1);
    EXPECT_EQ(at(5, 3), 2);
    EXPECT_EQ(at(512, 3), 7);
    EXPECT_EQ(at(513, 3), 8);
    EXPECT_EQ(at(1023, 3), 8);
    EXPECT_EQ(at(893, 0), 7);
    EXPECT_EQ(at(894, 0), 8);
    // Lengths may only stay or grow as the sum grows, and every column must reach 8 by its last
    // row. This covers the rows between the single values checked above.
    for (int n = 0; n < 4; n++) {
        int last = 0;
        for (int a = 0; a < 1024; a++) {
            EXPECT_GE(at(a, n), last);
            last = at(a, n);
        }
        EXPECT_EQ(last, 8);
    }
}

TEST(YQM5Slide, BlocksGiveTheirBytesAndRingPosition) {
    // ring pattern: byte i holds i mod 251
    Bytes pattern(4096);
    // The period is 251 rather than 256, so a ring offset that is wrong by 256 reads a different
    // byte. The wrap is visible too: entry 4095 holds 79 and entry 0 holds 0.
    for (int i = 0; i < 4096; i++) pattern[i] = (std::uint8_t)(i % 251);
    struct tCase {
        const char *What;
        Bytes In;
        bool PatternRing;
        int Pos;
        Bytes Out;
        int EndPos;
    };
    Bytes ten7(10, 7);
    // The longest match: length code 15, plus 255 from the extra byte, plus the minimum of 3 makes
    // 273. Its source, ring bytes 10 to 282, ends before position 300 where writing starts, so the
    // expected bytes are the untouched pattern.
    Bytes run273(273);
    for (int i = 0; i < 273; i++) run273[i] = pattern[(10 + i) % 4096];
    // Length code 14 plus 3 is 17, with no extra byte read. The 0x99 that follows must therefore
    // come out as a literal, which is why it is appended to the expected bytes.
    Bytes run17(17);
    for (int i = 0; i < 17; i++) run17[i] = pattern[(10 + i) % 4096];
    run17.push_back(0x99);
    // Flag bits are used from the lowest up: 0 is a literal, 1 a match of two bytes. The first
    // match byte and the low nibble of the second form the ring offset, the high nibble plus 3 the
    // length. So 04 70 copies 10 bytes from offset 4, and FF 0F copies 3 bytes from offset 4095,
    // wrapping to 0 and 1.
    const tCase cases[] = {
        {"a literal, then a match reading what it writes", {0x02, 0x41, 0x00, 0x00}, false, 0, {0x41, 0x41, 0x41, 0x41}, 4},
        {"one behind the position repeats the last byte", {0x02, 0x07, 0x04, 0x70}, false, 4, [&] {
             Bytes b{7};
             b.insert(b.end(), ten7.begin(), ten7.end());
             return b;
         }(),
         15},
        {"at the position itself: the old contents", {0x01, 100, 0x00}, true, 100, {pattern[100], pattern[101], pattern[102]}, 103},
        {"length code 15 and 255 more", {0x01, 10, 0xF0, 0xFF}, true, 300, run273, 573},
        {"length code 14 reads no extra byte", {0x01, 10, 0xE0, 0x99}, true, 300, run17, 318},
        {"the ring position wraps", {0x00, 1, 2, 3}, false, 4094, {1, 2, 3}, 1},
        {"the window position wraps", {0x01, 0xFF, 0x0F}, true, 10, {pattern[4095], pattern[0], pattern[1]}, 13},
        {"nothing in, nothing out", {}, false, 17, {}, 17},
        {"a flag byte alone ends the block", {0x00}, false, 5, {}, 5},
        {"the last group has fewer tokens than flags", {0x00, 0x61}, false, 0, {0x61}, 1},
    };
    for (const tNYXPixelOpTable *t : BothSets())
        for (const tCase &c : cases) {
            SCOPED_TRACE(c.What);
            // The ring is guarded as well as the output, since the kernel writes each decoded byte
            // to both and has to wrap at 4096.
            tGuarded ring(4096);
            if (c.PatternRing) std::memcpy(ring.Data(), pattern.data(), 4096);
            // Kept for the case whose match reads at the write position: each byte is written back
            // where it came from, so the ring must end unchanged.
            Bytes before = ring.Content();
            tGuarded out(c.Out.size());
            auto in = Exact(c.In);
            tNYXYQMSlide slide{};
            EXPECT_EQ(t->NYXYQM5DecompressSlide(out.Data(), in.get(), (vex_int)c.In.size(), ring.Data(), c.Pos, out.Size,
                                                &slide),
                      yqmOk);
            EXPECT_EQ(out.Content(), c.Out);
            EXPECT_EQ(slide.Position, c.EndPos);
            EXPECT_EQ(slide.Written, c.Out.size());
            EXPECT_TRUE(out.Intact() && ring.Intact());
            // every byte written also went into the ring just behind the end position
            Bytes after = ring.Content();
            // Adding 4096 before the remainder keeps the index right when the block wrapped. Three
            // bytes from position 4094 end at 1, and 1 - 3 + 4096 gives 4094, then 4095, then 0.
            for (size_t k = 0; k < c.Out.size(); k++)
                EXPECT_EQ(after[(c.EndPos - c.Out.size() + k + 4096) % 4096], c.Out[k]);
            // The case is picked by the start of its label, so rewording that label would silently
            // drop this check.
            if (std::string(c.What).rfind("at the position", 0) == 0) { EXPECT_EQ(after, before); }
        }
}

TEST(YQM5Slide, BrokenBlocksAreCorrupt) {
    struct tCase {
        const char *What;
        Bytes In;
        // The capacity decides which rule is broken. The long match gets 400, more than the 273
        // bytes a match can reach, so only the missing extra byte can fail it; the match of 1 + 3
        // = 4 bytes gets 3, one too few.
        size_t Capacity;
        int Pos;
    } const cases[] = {
        {"a match cut after one byte", {0x01, 0x00}, 16, 0},
        {"a long match without its extra byte", {0x01, 0x00, 0xF0}, 400, 0},
        {"a literal past the output", {0x00, 1, 2, 3}, 2, 0},
        {"a match past the output", {0x01, 0x00, 0x10}, 3, 0},
        {"a ring position outside the ring", {0x00, 1}, 4, 4096},
        {"a negative ring position", {0x00, 1}, 4, -1},
    };
    for (const tNYXPixelOpTable *t : BothSets())
        for (const tCase &c : cases) {
            SCOPED_TRACE(c.What);
            tGuarded ring(4096), out(c.Capacity);
            auto in = Exact(c.In);
            tNYXYQMSlide slide{};
            EXPECT_EQ(t->NYXYQM5DecompressSlide(out.Data(), in.get(), (vex_int)c.In.size(), ring.Data(), c.Pos,
                                                out.Size, &slide),
                      yqmCorrupt);
            // A corrupt block may have written some output before it failed, so only the upper
            // limit is checked, not an exact count.
            EXPECT_LE(slide.Written, c.Capacity);
            EXPECT_TRUE(out.Intact() && ring.Intact());
        }
}

TEST(YQM5Compose, PlanesBecomePixels) {
    // planes of one line: blue-minus-green, green and red-minus-green changes, alpha changes
    Bytes p0{1, 0, 0xFF}, p1{2, 1, 0}, p2{3, 0, 1}, p3{0x10, 0x10, 0xF0};
    // The same four planes go to both kernels. The three-colour one must ignore the last plane and
    // set alpha to 0xFF.
    std::vector<vex_uint8 *> planes{p0.data(), p1.data(), p2.data(), p3.data()};
    // The changes add up along the line, and the sum is then added to the pixel above, each byte
    // modulo 256. The first blue is 1 + 2 = 3, and 3 + 0x40 is 0x43. The zero pixel in the middle
    // shows the bare sums, and the third alpha change, 0xF0, wraps 0x20 back to 0x10.
    Row upper{0x10203040, 0x00000000, 0x01010101};
    for (const tNYXPixelOpTable *t : BothSets()) {
        Row out3(3), out4(3);
        t->NYXYQM5ComposeColors3To4(reinterpret_cast<vex_uint8 *>(out3.data()),
                                    reinterpret_cast<const vex_uint8 *>(upper.data()), planes.data(), 3);
        t->NYXYQM5ComposeColors4To4(reinterpret_cast<vex_uint8 *>(out4.data()),
                                    reinterpret_cast<const vex_uint8 *>(upper.data()), planes.data(), 3);
        // sums: B 3, 4, 3; G 2, 3, 3; R 5, 6, 7; A 0x10, 0x20, 0x10
        EXPECT_EQ(out3, (Row{0xFF253243, 0xFF060304, 0xFF080404}));
        EXPECT_EQ(out4, (Row{0x20253243, 0x20060304, 0x11080404}));
    }
}

namespace {
struct tGolombRun {
    Bytes Residuals; // count words of 4 bytes
    tNYXYQMResult Result;
};
// Leaving words at 0 makes the buffer just large enough for count values; a test passes a smaller
// number to provoke the capacity check. The fill of 0xEE marks bytes the kernel left alone.
tGolombRun RunGolomb(const tNYXPixelOpTable &t, bool first, int count, const Bytes &stream, size_t words = 0,
                     std::uint8_t fill = 0xEE) {
    if (!words) words = (size_t)count;
    tGuarded res(words * 4, fill);
    auto in = Exact(stream);
    tNYXYQMResult r = first ? t.NYXYQM6DecodeGolombValuesForFirst(reinterpret_cast<vex_int8 *>(res.Data()), count,
                                                                  in.get(), stream.size(), words)
                            : t.NYXYQM6DecodeGolombValues(reinterpret_cast<vex_int8 *>(res.Data()), count, in.get(),
                                                          stream.size(), words);
    EXPECT_TRUE(res.Intact());
    return {res.Content(), r};
}
// The bytes of channel 0 of each word.
Bytes Channel0(const Bytes &cells) {
    Bytes out;
    for (size_t i = 0; i < cells.size(); i += 4) out.push_back(cells[i]);
    return out;
}
} // namespace

TEST(YQM6Golomb, SmallStreamsGiveTheirValues) {
    // Bits are read from the lowest up. One bit gives the kind of the first run, and the kinds
    // alternate from there. 1C 01 reads as kind 0, gamma 0 1 1 for 3 zeros, gamma 1 for one value,
    // then 0 0 0 1 for quotient 3. Odd codes c mean (c + 1) / 2, so 3 is +2; even ones mean -(c /
    // 2) - 1, so 0 is -1.
    struct tCase {
        const char *What;
        int Count;
        Bytes Stream, Values;
    } const cases[] = {
        {"+1", 1, {0x0B}, {0x01}},
        {"-1", 1, {0x07}, {0xFF}},
        {"a zero run of 3, then +2 as quotient 3", 4, {0x1C, 0x01}, {0, 0, 0, 2}},
        {"one zero run over the whole count", 5, {0x18}, {0, 0, 0, 0, 0}}, // kind 0, prefix 0 0 1, bits 1 0: 4 + 1
    };
    for (const tNYXPixelOpTable *t : BothSets())
        for (const tCase &c : cases) {
            SCOPED_TRACE(c.What);
            // the first channel writes whole words; a later channel only its byte of each word
            tGolombRun first = RunGolomb(*t, true, c.Count, c.Stream);
            EXPECT_EQ(first.Result, yqmOk);
            Bytes words;
            // The three other bytes must be cleared, also for a negative value: -1 gives FF 00 00
            // 00, not a sign-extended word.
            for (std::uint8_t v : c.Values) words.insert(words.end(), {v, 0, 0, 0});
            EXPECT_EQ(first.Residuals, words);
            tGolombRun later = RunGolomb(*t, false, c.Count, c.Stream);
            EXPECT_EQ(later.Result, yqmOk);
            Bytes expect;
            // A later channel shares its words with channels already decoded, so the neighbouring
            // bytes must keep the 0xEE they had.
            for (std::uint8_t v : c.Values) expect.insert(expect.end(), {v, 0xEE, 0xEE, 0xEE});
            EXPECT_EQ(later.Residuals, expect);
        }
}

TEST(YQM6Golomb, EncodedValuesRoundTrip) {
    // A fixed seed makes the sets the same on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<Bytes> sets;
    sets.push_back(Bytes{0x80, 0x7F, 0x80, 0x81, 1, 0xFF});    // the extremes
    sets.push_back(Bytes(300, 0));                             // one long zero run
    Bytes big(5000);
    // About two thirds of the bytes are zero, which gives many short runs of both kinds, while the
    // rest span the whole byte range.
    for (auto &b : big) b = rng() % 3 ? 0 : (std::uint8_t)rng(); // runs of both kinds, large codes
    sets.push_back(big);
    Bytes small(777);
    // Values from -3 to 3 keep the running sum small, so this set stays with the short bit lengths
    // that the large random values soon leave.
    for (auto &b : small) b = (std::uint8_t)((int)(rng() % 7) - 3);
    sets.push_back(small);
    for (const tNYXPixelOpTable *t : BothSets())
        for (const Bytes &values : sets) {
            Bytes stream = GolombEncode(values);
            tGolombRun r = RunGolomb(*t, true, (int)values.size(), stream);
            ASSERT_EQ(r.Result, yqmOk);
            EXPECT_EQ(Channel0(r.Residuals), values);
        }
}

TEST(YQM6Golomb, EscapedQuotientContinuesAtTheNextByte) {
    // quotient 40 at k = 0 (the first value) cannot be unary within the window
    tBitWriter w;
    w.Bit(1);      // non-zero run first
    w.Gamma(2);    // of two values
    w.Quotient(40); // code 40: -21; written with the escape, then reading goes on at a byte boundary
    // The length for the second value follows from the first: code 40 adds 40 >> 1 = 20 to the
    // sum, and the counter drops from 3 to 2, hence row 20, column 2.
    int bits = NYXYQM6GolombBitLengthTable[20 * 4 + 2];
    // Code 1 is split by that length into a unary quotient and its low bits, so the test holds
    // whatever length the table gives.
    w.Quotient(1 >> bits);
    w.Bits(1 & ((1u << bits) - 1), bits); // code 1: +1
    // Fixes the encoder's layout before the decoder is asked, so that a fault in the test's own
    // writer is not taken for one in the kernel.
    ASSERT_EQ(w.Data().size(), 6u); // run bits and zeros to the 4th byte after, the quotient byte, the next code
    for (const tNYXPixelOpTable *t : BothSets()) {
        tGolombRun r = RunGolomb(*t, true, 2, w.Data());
        ASSERT_EQ(r.Result, yqmOk);
        EXPECT_EQ(Channel0(r.Residuals), (Bytes{(std::uint8_t)-21, 1}));
    }
}

TEST(YQM6Golomb, BrokenStreamsAreCorrupt) {
    // Builds a stream while following the decoder's own state, since each code's bit length
    // depends on the values before it.
    auto escapes = [](int values) {
        // escaped quotients of 255 drive the accumulator past the table
        tBitWriter w;
        w.Bit(1);
        w.Gamma(values);
        std::uint32_t a = 0;
        int n = 3;
        for (int i = 0; i < values; i++) {
            // The sum may already be past the 1024 rows here, so the encoder falls back to 8
            // instead of reading outside the table itself.
            int bits = a < 1024 ? NYXYQM6GolombBitLengthTable[a * 4 + n] : 8;
            w.Quotient(255);
            w.Bits(0, bits);
            // The low bits are zero, so the code is 255 << bits and half of it joins the sum. The
            // first value has length 0 and adds 127, which is still inside the table. The second
            // pushes the sum out, but that matters only when a third value looks up its length,
            // which is why two values decode and three do not.
            a += (255u << bits) >> 1;
            // After four values the sum is halved and the counter starts again at 3, in step with
            // the decoder.
            if (--n < 0) a >>= 1, n = 3;
        }
        return w.Data();
    };
    struct tCase {
        const char *What;
        int Count;
        Bytes Stream;
        bool Corrupt;
    } const cases[] = {
        {"an empty stream", 1, {}, true},
        {"all zeros", 4, Bytes(16, 0), true},
        {"a run longer than the pixels", 2, {0x1C, 0x01}, true},
        {"the stream ends before the count", 2, {0x0B}, true},
        {"a gamma prefix of 25", 1, {0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}, true},
        {"no 1 bit in the window", 1, {0x00, 0x00, 0x00, 0x00, 0x01}, true},
        {"a quotient escape without its byte", 1, {0x03, 0, 0, 0}, true},
        {"two large escaped values", 2, escapes(2), false},
        {"a third value after them reads past the table", 3, escapes(3), true},
    };
    for (const tNYXPixelOpTable *t : BothSets())
        for (const tCase &c : cases)
            for (bool first : {true, false}) {
                SCOPED_TRACE(c.What);
                // Both variants are run on the same stream, because the check has to hold for
                // whole-word writes and for single-byte writes.
                EXPECT_EQ(RunGolomb(*t, first, c.Count, c.Stream).Result, c.Corrupt ? yqmCorrupt : yqmOk);
            }
    // more pixels than the residual buffer holds: nothing is written
    for (const tNYXPixelOpTable *t : BothSets()) {
        // This stream decodes correctly for four values in an earlier test, so only the room for
        // three words can be the reason to refuse it.
        tGolombRun r = RunGolomb(*t, true, 4, {0x1C, 0x01}, 3);
        EXPECT_EQ(r.Result, yqmCorrupt);
        EXPECT_EQ(r.Residuals, Bytes(12, 0xEE));
    }
}

namespace {
// One line through the line decoders as the loader calls them: whole blocks, then the partial one.
struct tLineCall {
    Row Upper, Current;
    Bytes Codes;
    Row Residuals;
    int S, O, D;
    std::uint32_t P;
};
// Whole blocks go first because the partial block takes its left neighbour from pixels they have
// just written into c.Current. A line narrower than 8 skips the first call, and a failure there
// skips the second.
tNYXYQMResult DecodeLine(const tNYXPixelOpTable &t, tLineCall &c, int w, int j) {
    const int whole = w / 8;
    tNYXYQMResult r = yqmOk;
    if (whole > 0)
        r = t.NYXYQM6DecodeLine(c.Upper.data(), c.Current.data(), w, whole, c.Codes.data(), c.S,
                                c.Residuals.data() + 8 * j, c.P, c.O, c.D, c.Codes.size(), c.Residuals.size() - 8 * j);
    if (r == yqmOk && w % 8)
        r = t.NYXYQM6DecodeLineGeneric(c.Upper.data(), c.Current.data(), w, whole, (w + 7) / 8, c.Codes.data(), c.S,
                                       c.Residuals.data() + (w % 8) * j, c.P, c.O, c.D, c.Codes.size(),
                                       c.Residuals.size() - (w % 8) * j);
    return r;
}

// Decodes an image's residual strips the way the loader does, with the kernels only.
Pixels DecodeYqm6Pixels(const tNYXPixelOpTable &t, const tImage &img, int colours, const Bytes &codes) {
    // Serves as the line above the image and as the starting pixel value. With three colours no
    // alpha is decoded, so 0xFF has to come from here.
    const std::uint32_t initial = colours == 3 ? 0xFF000000u : 0u;
    const int w = img.Width, across = (w + 7) / 8;
    Pixels out;
    Row upper(w, initial);
    for (int y0 = 0; y0 < img.Height; y0 += 8) {
        const int h = std::min(8, img.Height - y0);
        Pixels cells = StripResiduals(img, codes, y0, h, initial);
        // Must start at zero: a one-colour image uses the kernel that writes a single byte per
        // word, and channels not decoded have to count as no change.
        Row residuals((size_t)w * h, 0);
        for (int c = 0; c < colours; c++) {
            Bytes values;
            for (auto cell : cells) values.push_back(Byte(cell, c));
            Bytes stream = GolombEncode(values);
            // The zero bytes are part of the size passed on, so the decoder has to stop at its
            // value count and not at the end of the stream.
            stream.insert(stream.end(), 3, 0);
            vex_int8 *res = reinterpret_cast<vex_int8 *>(residuals.data()) + c;
            // Channel 0 must come first, because its kernel overwrites whole words and would erase
            // channels decoded earlier.
            tNYXYQMResult r = (c == 0 && colours > 1)
                                  ? t.NYXYQM6DecodeGolombValuesForFirst(res, w * h, stream.data(), stream.size(), residuals.size())
                                  : t.NYXYQM6DecodeGolombValues(res, w * h, stream.data(), stream.size(), residuals.size());
            EXPECT_EQ(r, yqmOk);
        }
        for (int j = 0; j < h; j++) {
            const int y = y0 + j;
            tLineCall call{upper, Row(w, 0), Bytes(codes.begin() + (size_t)(y0 / 8) * across,
                                                   codes.begin() + (size_t)(y0 / 8 + 1) * across),
                           residuals, 8 * h, h - 1 - 2 * j, y % 2 == 0 ? 1 : 0, initial};
            EXPECT_EQ(DecodeLine(t, call, w, j), yqmOk);
            out.insert(out.end(), call.Current.begin(), call.Current.end());
            // Kept outside the strip loop, so the first line of a strip is predicted from the last
            // line of the strip above.
            upper = call.Current;
        }
    }
    return out;
}

tImage RandomImage(std::mt19937 &rng, int w, int h, bool opaque) {
    tImage img{w, h, Pixels((size_t)w * h)};
    for (auto &p : img.Data) p = opaque ? rng() | 0xFF000000u : rng();
    return img;
}

// Rows first to first + h - 1 of the icon data are used. Opaque images get alpha 0xFF because
// three-colour decoding yields nothing else, and the comparison would fail otherwise.
tImage IconImage(size_t first, int w, int h, bool opaque) {
    tImage img{w, h, {}};
    for (int y = 0; y < h; y++) {
        Row row = IconRow(first + y, w);
        for (auto p : row) img.Data.push_back(opaque ? p | 0xFF000000u : p);
    }
    return img;
}
} // namespace

TEST(YQM6Lines, EveryFilterCodeInBothDirections) {
    std::mt19937 rng(11);
    // 32 blocks across: block b of strip s has code (b + s) mod 32, so every code meets even and odd
    // blocks and forward and backward lines
    tImage img = RandomImage(rng, 8 * 32, 16, false);
    // Code 5, for example, is met in block 5 of the first strip and in block 4 of the second.
    Bytes codes = FilterCodes(img, [](int bx, int by) { return (bx + by) % 32; });
    for (const tNYXPixelOpTable *t : BothSets()) EXPECT_EQ(DecodeYqm6Pixels(*t, img, 4, codes), img.Data);
}

TEST(YQM6Lines, IconImagesRoundTrip) {
    // The sizes cover the edges: 48x48 has whole blocks only, 13x9 a partial block and a last
    // strip of one line, 5x3 no whole block at all, 8x17 a single whole block across, and 29x8
    // three whole blocks and one of five.
    struct tCase {
        int W, H, Colours;
    } const cases[] = {{48, 48, 4}, {13, 9, 3}, {5, 3, 4}, {8, 17, 3}, {29, 8, 1}};
    for (const tNYXPixelOpTable *t : BothSets())
        for (const tCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " colours " << c.Colours);
            tImage img = IconImage(3 * c.W, c.W, c.H, c.Colours == 3);
            if (c.Colours == 1)
                for (auto &p : img.Data) p &= 0xFF; // one channel: only byte 0 carries data
            // a single channel carries no colour transform
            Bytes codes = FilterCodes(img, [&](int bx, int by) { return c.Colours == 1 ? (bx + by) % 2 : (bx * 7 + by * 3) % 32; });
            EXPECT_EQ(DecodeYqm6Pixels(*t, img, c.Colours, codes), img.Data);
        }
}

TEST(YQM6Lines, ChosenPixels) {
    for (const tNYXPixelOpTable *t : BothSets()) {
        // median: upper-left equal to the larger of left and upper gives the smaller
        Row upper{0x00000050, 0x00000010};
        Row cur(2, 0);
        Bytes codes{0};
        Row res{0x00000010, 0};
        // pixel 0: left = upper-left = P = 0x50 in blue, upper 0x50: median 0x50, +0x10 -> 0x60
        // pixel 1: left 0x60, upper 0x10, upper-left 0x50: between, so a + u - c = 0x20
        ASSERT_EQ(t->NYXYQM6DecodeLineGeneric(upper.data(), cur.data(), 2, 0, 1, codes.data(), 8, res.data(), 0x50, 0,
                                              1, 1, 2),
                  yqmOk);
        EXPECT_EQ(cur, (Row{0x00000060, 0x00000020}));
        // from block 1: left 0x10, upper 0x30 and upper-left 0x30, the larger: the smaller, 0x10
        Row upper3(9, 0x30), cur3(9, 0x10);
        Row res3(16, 0);
        ASSERT_EQ(t->NYXYQM6DecodeLineGeneric(upper3.data(), cur3.data(), 9, 1, 2, Bytes{0, 0}.data(), 8, res3.data(),
                                              0, 0, 1, 2, 16),
                  yqmOk);
        EXPECT_EQ(cur3[8], 0x10u);
        // codes 30 and 31 add twice the blue residual to green and red
        for (int code : {30, 31}) {
            // The line above, the left value and the pixel start are all zero, so the result is
            // the transformed residual alone: blue 3, green and red 0 + 2 * 3 = 6.
            Row up(1, 0), c(1, 0), r{0x00000003};
            Bytes k{(std::uint8_t)code};
            ASSERT_EQ(t->NYXYQM6DecodeLineGeneric(up.data(), c.data(), 1, 0, 1, k.data(), 8, r.data(), 0, 0, 1, 1, 1), yqmOk);
            EXPECT_EQ(c[0], 0x00060603u) << code;
        }
        // code 32 ends the line at that block: the blocks from there on stay as they were
        Row up16(16, 0), c16(16, 0x12345678), r16(16, 0x01010101);
        Bytes k16{0, 32};
        // The call still answers ok: a code above 31 is a stopping point, not corrupt data.
        ASSERT_EQ(t->NYXYQM6DecodeLineGeneric(up16.data(), c16.data(), 16, 0, 2, k16.data(), 8, r16.data(), 0, 0, 1, 2, 16),
                  yqmOk);
        EXPECT_EQ(c16[7], 0x08080808u); // each pixel adds 1 to every byte of its left
        EXPECT_EQ(c16[8], 0x12345678u);
    }
}

TEST(YQM6Lines, Width13IsOneWholeBlockAndOneOfFive) {
    std::mt19937 rng(3);
    tImage img = RandomImage(rng, 13, 2, false);
    Bytes codes = FilterCodes(img, [](int bx, int) { return bx ? 9 : 4; });
    for (const tNYXPixelOpTable *t : BothSets()) {
        EXPECT_EQ(DecodeYqm6Pixels(*t, img, 4, codes), img.Data);
        // the whole-block decoder refuses the partial block
        Row upper(13, 0), cur(13, 0), res(26, 0);
        // Two whole blocks take 16 pixels, three more than the line has.
        EXPECT_EQ(t->NYXYQM6DecodeLine(upper.data(), cur.data(), 13, 2, codes.data(), 16, res.data(), 0, 1, 1, 2, 26),
                  yqmCorrupt);
    }
}

TEST(YQM6Lines, IndicesOutsideTheBuffersAreCorrupt) {
    // Block b starts b * S words in, and an odd one is moved by O lines of its width. With S 0 and
    // O -2, block 1 would start at -16. With S 8 and O 0, two blocks need 16 words, so 15 is one
    // short.
    struct tCase {
        const char *What;
        int W, B0, B1, S, O;
        size_t Codes, Words;
    } const cases[] = {
        {"residuals too short", 16, 0, 2, 8, 0, 2, 15},
        {"an odd block offset below the buffer", 16, 0, 2, 0, -2, 2, 16},
        {"a block past the width", 16, 0, 3, 8, 0, 3, 24},
        {"a block past the codes", 16, 0, 2, 8, 0, 1, 16},
        {"blocks backwards", 16, 2, 1, 8, 0, 2, 16},
        {"a negative first block", 16, -1, 1, 8, 0, 2, 16},
    };
    for (const tNYXPixelOpTable *t : BothSets())
        for (const tCase &c : cases) {
            SCOPED_TRACE(c.What);
            tGuarded upper(4 * c.W), cur(4 * c.W), codes(c.Codes), res(4 * c.Words);
            EXPECT_EQ(t->NYXYQM6DecodeLineGeneric(reinterpret_cast<vex_uint32 *>(upper.Data()),
                                                  reinterpret_cast<vex_uint32 *>(cur.Data()), c.W, c.B0, c.B1,
                                                  codes.Data(), c.S, reinterpret_cast<vex_uint32 *>(res.Data()), 0,
                                                  c.O, 1, c.Codes, c.Words),
                      yqmCorrupt);
            // The refusal has to come before the bad index is used for writing, so all four
            // buffers are checked, not just the output line.
            EXPECT_TRUE(upper.Intact() && cur.Intact() && codes.Intact() && res.Intact());
        }
}

TEST(YQM5Planes, IconImagesRoundTripThroughLzssAndCompose) {
    for (const tNYXPixelOpTable *t : BothSets())
        for (int colours : {3, 4}) {
            tImage img = IconImage(5, 48, 20, colours == 3);
            Bytes file = Yqm5File(img, colours, 7, {false, true}); // green stored, the rest compressed
            // walk the file as the loader does
            size_t at = 11 + 1 + 12 + 4 * 3;
            // The ring and the position run on through every compressed plane of the file, across
            // channels and strips. Resetting them between planes would make later matches read the
            // wrong bytes.
            tRing ring;
            int pos = 0;
            Row upper(48, 0), line(48);
            Pixels out;
            // Twenty lines at 7 a strip give strips of 7, 7 and 6 lines.
            for (int y0 = 0; y0 < 20; y0 += 7) {
                const int rows = std::min(7, 20 - y0);
                std::vector<Bytes> planes(colours, Bytes((size_t)rows * 48));
                for (int c = 0; c < colours; c++) {
                    // Each plane starts with five bytes: a mark, nonzero for stored data, and a
                    // 32-bit size. The size is copied out because it need not be aligned.
                    std::uint8_t mark = file[at];
                    std::uint32_t size;
                    std::memcpy(&size, &file[at + 1], 4);
                    auto data = Exact(Bytes(file.begin() + at + 5, file.begin() + at + 5 + size));
                    at += 5 + size;
                    if (mark) {
                        // Checked before the copy, as a larger size would write past the plane. A
                        // stored plane leaves the ring and the position as they were.
                        ASSERT_EQ(size, planes[c].size());
                        std::memcpy(planes[c].data(), data.get(), size);
                        continue;
                    }
                    tNYXYQMSlide slide{};
                    ASSERT_EQ(t->NYXYQM5DecompressSlide(planes[c].data(), data.get(), (vex_int)size, ring.Data, pos,
                                                        planes[c].size(), &slide),
                              yqmOk);
                    EXPECT_EQ(slide.Written, planes[c].size());
                    pos = slide.Position;
                }
                for (int j = 0; j < rows; j++) {
                    std::vector<vex_uint8 *> p;
                    for (auto &plane : planes) p.push_back(plane.data() + 48 * j);
                    (colours == 3 ? t->NYXYQM5ComposeColors3To4 : t->NYXYQM5ComposeColors4To4)(
                        reinterpret_cast<vex_uint8 *>(line.data()), reinterpret_cast<const vex_uint8 *>(upper.data()),
                        p.data(), 48);
                    out.insert(out.end(), line.begin(), line.end());
                    // Each line is the base for the next one, also across a strip boundary.
                    upper = line;
                }
            }
            // Shows that the sizes in the file led exactly to its end, with no bytes left over.
            EXPECT_EQ(at, file.size());
            EXPECT_EQ(out, img.Data) << colours;
        }
}

TEST(YQMTool, RunsTheKernelsWithTheirExportedArguments) {
    // In these arguments 0*8 stands for eight zeros. The third case repeats filter code 30,
    // written 1e, with a residual of 3; the second pixel has residual 0 and takes over its left
    // neighbour. The last case claims 3 input bytes but gives 2, and is turned down by the tool's
    // own message instead of a kernel's answer.
    struct tCase {
        const char *Args, *Output;
        int Status;
    } const cases[] = {
        {"NYXYQM6DecodeGolombValuesForFirst 0*8 2 1c,01", "corrupt\n", 2},
        {"NYXYQM6DecodeGolombValues 0*16 4 1c,01", "00,00,00,00,00,00,00,00,00,00,00,00,02,00,00,00\n", 0},
        {"NYXYQM6DecodeLineGeneric 0,0 0*2 2 0 1 1e 8 3,0 0 0 1", "00060603,00060603\n", 0},
        {"NYXYQM6DecodeLine 0*8 0*8 8 1 0 8 0*7 0 0 1", "corrupt\n", 2},
        {"NYXYQM5ComposeColors3To4 0*4 0*4 1/2/3 1", "03,02,05,ff\n", 0},
        {"NYXYQM5DecompressSlide 0*3 01,00 3 0*4096 0", "pixop: the input length passes its run\n", 2},
    };
    for (const tCase &c : cases) {
        // Starts at a value no case expects, so a run that sets no status fails the comparison.
        int status = -1;
        EXPECT_EQ(RunPixop(c.Args, &status), c.Output) << c.Args;
        EXPECT_EQ(status, c.Status) << c.Args;
    }
    int status = -1;
    // Only the start and the end of this long output are compared. The final 4 is both the end
    // position and the number of bytes written, as the block starts at position 0.
    std::string out = RunPixop("NYXYQM5DecompressSlide 0*4 02,41,00,00 4 0*4096 0", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(0, 12), "41,41,41,41\n");
    EXPECT_EQ(out.substr(out.size() - 2), "4\n");
}
