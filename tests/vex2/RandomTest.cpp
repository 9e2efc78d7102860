/*
 * Checks a 32-bit Mersenne Twister and the script class built on it, mostly by comparing two
 * generators that must agree. The engine tests set seeds against std::mt19937 and fixed outputs,
 * then save a state as text, read it back with its two counters, and compare the draws that
 * follow. The script tests repeat this through member calls, where a dictionary carries the saved
 * text and counters. Two things are shared by the whole process, the platform hooks and the Math
 * random generator, so a test that installs a hook takes it out again before it makes its checks.
 */
#include "LibraryClassTestSupport.h"
#include "VEXCustomObject.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXPlatformHooks.h"
#include "VEXRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Text(const ttstr &s)
{
    // Copies by length and not up to a terminator, so the result has GetLen() units whatever they
    // hold.
    return std::u16string(s.c_str(), s.GetLen());
}

ttstr MakeText(const std::u16string &s)
{
    // The length goes along with the pointer because one refused state text below has a zero unit
    // in its middle.
    return ttstr(s.c_str(), static_cast<int>(s.size()));
}

// Advances the generator it is given, so a second call continues the sequence and does not repeat
// it.
std::vector<vex_uint32> Draws(tVEXMersenneTwister &mt, int count)
{
    std::vector<vex_uint32> out;
    for (int i = 0; i < count; i++)
        out.push_back(mt.Draw32());
    return out;
}

// The word that the tempering turns into `out`, so that a test can choose what the next draws give.
vex_uint32 Untemper(vex_uint32 y)
{
    // This step is its own inverse: the shift is more than half the word, so the bits XORed in
    // come from the top 18, which the step leaves alone.
    y ^= y >> 18;
    // Also its own inverse: the lowest bit of the mask is 17, and 17 + 15 = 32 lies outside the
    // word, so no changed bit feeds another.
    y ^= (y << 15) & 0xEFC60000u;
    vex_uint32 x = y;
    // Here changed bits do feed others, so the value is recovered from the bottom up. The low 7
    // bits of y are right at once, and each round makes 7 more right: 14, 21, 28, then all 32
    // after the fourth round. The fifth changes nothing.
    for (int i = 0; i < 5; i++)
        x = y ^ ((x << 7) & 0x9D2C5680u);
    y = x;
    x = y;
    // The same from the top down in steps of 11 bits: 11 are right at the start, 22 after one
    // round and all 32 after two.
    for (int i = 0; i < 3; i++)
        x = y ^ (x >> 11);
    return x;
}

// A generator whose next two draws give a and then b.
std::unique_ptr<tVEXMersenneTwister> GeneratorDrawing(vex_uint32 a, vex_uint32 b)
{
    tVEXMersenneTwisterData data;
    data.State[0] = Untemper(a);
    data.State[1] = Untemper(b);
    // A draw that finds Left at 1 generates a new block and would overwrite the chosen words.
    // Starting at 3, the two draws take Left to 2 and to 1 and read State[0] and State[1] as they
    // stand.
    data.Left = 3;
    data.Next = 0;
    return std::make_unique<tVEXMersenneTwister>(data);
}

void ExpectNotReconstructive(const std::function<void()> &f)
{
    // The message is compared too, since other failures also arrive as eVEXError. ADD_FAILURE does
    // not leave the test, so the caller's checks on the untouched data still run.
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const eVEXError &e) {
        EXPECT_EQ(Text(e.GetMessage()), std::u16string(VEXNotReconstructiveRandomizeData.GetMessage()));
    }
}

} // namespace

TEST(MersenneTwister, OneWordSeedsMatchTheStandardGenerator)
{
    for (vex_uint32 seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 19650218u}) {
        tVEXMersenneTwister mt(seed);
        std::mt19937 reference(seed);
        // A block holds 624 words, so 2000 draws pass through four of them and cover the
        // generation step as well as the seeding.
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(mt.Draw32(), reference()) << "seed " << seed << " draw " << i;
    }
    // A fixed number ties the result down without relying on the standard library. The seed 5489
    // is the default seed of std::mt19937.
    tVEXMersenneTwister mt(5489u);
    EXPECT_EQ(mt.Draw32(), 3499211612u);
}

TEST(MersenneTwister, ArraySeedsGiveThePublishedOutputs)
{
    const vex_uint32 key[] = {0x123, 0x234, 0x345, 0x456};
    tVEXMersenneTwister mt(key, 4);
    EXPECT_EQ(Draws(mt, 5), (std::vector<vex_uint32>{1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u}));

    // A 64-bit seed is the key [low word, high word]; a seed of 5 is the key [5, 0].
    std::unique_ptr<tVEXMersenneTwister> big(VEXCreateMersenneTwister(0x100000005LL));
    // 0x100000005 has the low word 5 and the high word 1, so this is the sequence of the key [5,
    // 1].
    EXPECT_EQ(Draws(*big, 3), (std::vector<vex_uint32>{675479763u, 2085189291u, 1213270837u}));
    const vex_uint32 five[] = {5, 0};
    tVEXMersenneTwister keyed(five, 2);
    std::unique_ptr<tVEXMersenneTwister> small(VEXCreateMersenneTwister(5));
    // 700 draws go past the first 624 words, so the generation of a second block is compared as
    // well.
    EXPECT_EQ(Draws(*small, 700), Draws(keyed, 700));
    tVEXMersenneTwister oneword(5u);
    std::unique_ptr<tVEXMersenneTwister> again(VEXCreateMersenneTwister(5));
    // The number 5 as a one-word seed and as a key gives different sequences, so the two ways of
    // seeding cannot stand in for each other. A new generator is needed because `small` has
    // already moved on by 700 draws.
    EXPECT_NE(Draws(*again, 3), Draws(oneword, 3));
}

TEST(MersenneTwister, CountersFollowTheDraws)
{
    tVEXMersenneTwister mt(1u);
    // Left at 1 means that the next draw has to generate a block first. A seeded generator starts
    // so, with no word ready to be read.
    EXPECT_EQ(mt.Left, 1);
    EXPECT_EQ(mt.Next, 0);
    mt.Draw32();
    EXPECT_EQ(mt.Left, 624);
    EXPECT_EQ(mt.Next, 1);
    // Each draw takes one from Left and adds one to Next, so within a block their sum stays 625.
    // After these 623 draws the block is used up, at 1 and 624.
    for (int i = 0; i < 623; i++)
        mt.Draw32();
    EXPECT_EQ(mt.Left, 1);
    EXPECT_EQ(mt.Next, 624);
    mt.Draw32();
    EXPECT_EQ(mt.Left, 624);
    EXPECT_EQ(mt.Next, 1);
}

TEST(MersenneTwister, StateTextRestoresTheSequence)
{
    // The counts stand for different positions: nothing generated yet, one word used, one word
    // still unused (Left 2, Next 623), a block just used up, and the middle of the second block
    // (1000 - 624 = 376, so Left 249 and Next 376).
    for (int drawn : {0, 1, 623, 624, 1000}) {
        tVEXMersenneTwister a(42u);
        Draws(a, drawn);
        const ttstr text = a.GetStateText();
        ASSERT_EQ(text.GetLen(), VEX_MT_STATE_TEXT_LENGTH);
        tVEXMersenneTwisterData data;
        // The text holds the state words only. Left and Next travel beside it, and without them
        // the reader could not tell where in the block to go on.
        VEXReadMersenneTwisterData(data, text, a.Left, a.Next);
        tVEXMersenneTwister b(data);
        // Two blocks are 1248 words, so 1300 draws make both generators produce at least two new
        // blocks from the restored state.
        EXPECT_EQ(Draws(b, 1300), Draws(a, 1300)) << "after " << drawn << " draws";
    }

    // Lower-case digits are written, both cases are read.
    tVEXMersenneTwister c(7u);
    std::u16string text = Text(c.GetStateText());
    EXPECT_EQ(text.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
    // Each word is written as eight digits with the highest first, and the first state word of a
    // one-word seed is the seed itself, here 7.
    EXPECT_EQ(text.substr(0, 8), u"00000007");
    for (auto &ch : text)
        if (ch >= u'a' && ch <= u'f')
            ch = ch - u'a' + u'A';
    tVEXMersenneTwisterData data;
    // c has not drawn yet, so its counters are still 1 and 0.
    VEXReadMersenneTwisterData(data, MakeText(text), 1, 0);
    tVEXMersenneTwister d(data);
    EXPECT_EQ(Draws(d, 10), Draws(c, 10));
}

TEST(MersenneTwister, BadSavedDataIsRefusedAndLeavesTheDataAlone)
{
    tVEXMersenneTwister source(3u);
    const std::u16string good = Text(source.GetStateText());
    std::u16string withG = good;
    withG[100] = u'g';
    std::u16string withNul = good;
    withNul[4000] = 0;
    // The counters are 64 bits wide so that values beyond 32 bits can be tried. A `next` of
    // 0x100000000 cut to its low word would be 0, which is valid with left 1, so the range has to
    // be checked before any narrowing. The sum rule is tried with 2 + 624 = 626, one over the
    // limit.
    struct Case
    {
        const char *what;
        std::u16string text;
        vex_int64 left, next;
    } cases[] = {
        {"4991 characters", good.substr(0, 4991), 1, 0},
        {"4993 characters", good + u"0", 1, 0},
        {"empty", u"", 1, 0},
        {"a 'g'", withG, 1, 0},
        {"a NUL inside", withNul, 1, 0},
        {"left 0", good, 0, 0},
        {"left negative", good, -5, 0},
        {"next negative", good, 1, -1},
        {"next past the state", good, 1, 625},
        {"next far past the state", good, 1, 0x100000000LL},
        {"next + left over 625", good, 2, 624},
        {"left over 625", good, 626, 0},
        {"left with its low word 0", good, 0x100000000LL, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tVEXMersenneTwisterData data;
        // Marker values that the source state does not supply on purpose: if they survive, the
        // refused read has stored neither words nor counters.
        data.State[0] = 0x12345678u;
        data.Left = 77;
        data.Next = 88;
        ExpectNotReconstructive([&] { VEXReadMersenneTwisterData(data, MakeText(c.text), c.left, c.next); });
        EXPECT_EQ(data.State[0], 0x12345678u);
        EXPECT_EQ(data.Left, 77);
        EXPECT_EQ(data.Next, 88);
    }

    // The edges of what is consistent are accepted.
    for (auto [left, next] : {std::pair<vex_int64, vex_int64>{1, 624}, {625, 0}, {1, 0}, {300, 325}}) {
        tVEXMersenneTwisterData data;
        VEXReadMersenneTwisterData(data, MakeText(good), left, next);
        tVEXMersenneTwister mt(data);
        // The values are not compared; the draws only have to run from these positions. With left
        // 625 and next 0 all 624 words are read before a new block is generated, and with 1 and
        // 624 the first draw generates one.
        Draws(mt, 1300);
    }

    // Data that was never checked cannot become a generator either.
    tVEXMersenneTwisterData raw;
    // Left 10 allows nine draws before a new block, which would read words 620 to 628, while the
    // last word is 623. The constructor has to refuse this by itself, as no reader has seen the
    // data.
    raw.Left = 10;
    raw.Next = 620;
    ExpectNotReconstructive([&] { tVEXMersenneTwister mt(raw); });
}

TEST(MersenneTwister, WideDrawsKeepTheirRanges)
{
    // random: 52 bits below 1.0; the high 12 bits of the second draw are dropped.
    EXPECT_EQ(GeneratorDrawing(0xFFFFFFFFu, 0xFFFFFFFFu)->DrawReal(), 1.0 - std::ldexp(1.0, -52));
    EXPECT_EQ(GeneratorDrawing(0, 0xFFF00000u)->DrawReal(), 0.0);
    EXPECT_EQ(GeneratorDrawing(1, 0)->DrawReal(), std::ldexp(1.0, -52));
    // The second draw supplies the upper 20 of the 52 bits. Its bit 19 becomes bit 51, and 2^51 /
    // 2^52 = 0.5.
    EXPECT_EQ(GeneratorDrawing(0, 0x80000u)->DrawReal(), 0.5);

    EXPECT_EQ(GeneratorDrawing(0xFFFFFFFFu, 0xFFFFFFFFu)->Draw63(), INT64_MAX);
    // The first draw is the low word and the second the high word. The top bit of 0x81234567 is
    // dropped, which leaves 0x01234567 and keeps the result from being negative.
    EXPECT_EQ(GeneratorDrawing(0x89ABCDEFu, 0x81234567u)->Draw63(), 0x0123456789ABCDEFLL);
    EXPECT_EQ(GeneratorDrawing(0xFFFFFFFFu, 0xFFFFFFFFu)->Draw64(), -1);
    EXPECT_EQ(GeneratorDrawing(0x89ABCDEFu, 0x01234567u)->Draw64(), 0x0123456789ABCDEFLL);
    EXPECT_EQ(GeneratorDrawing(0xDEADBEEFu, 0)->Draw32(), 0xDEADBEEFu);

    tVEXMersenneTwister mt(99u);
    int negative = 0;
    for (int i = 0; i < 2000; i++) {
        const vex_real r = mt.DrawReal();
        ASSERT_TRUE(r >= 0.0 && r < 1.0);
        ASSERT_GE(mt.Draw63(), 0);
        negative += mt.Draw64() < 0;
    }
    // About half of the 2000 signed values should be negative. The seed is fixed, so the count is
    // the same in every run, and the wide limits only catch a sign bit that is stuck or badly
    // skewed.
    EXPECT_GT(negative, 800);
    EXPECT_LT(negative, 1200);
}

TEST(MersenneTwister, UnseededGeneratorsUseTheSeedSource)
{
    // Without a source the clock seeds: two generators made in the same second agree (retried once
    // should the second change in between).
    vex_uint8 probe[16] = {};
    // The comparison below only means something while no seed source is installed, so the test
    // stops here if one answers.
    ASSERT_FALSE(VEXGetPlatformHooks().GetRandomBits128(probe));
    bool same = false;
    for (int attempt = 0; attempt < 2 && !same; attempt++) {
        std::unique_ptr<tVEXMersenneTwister> a(VEXCreateUnseededMersenneTwister());
        std::unique_ptr<tVEXMersenneTwister> b(VEXCreateUnseededMersenneTwister());
        same = Draws(*a, 5) == Draws(*b, 5);
    }
    EXPECT_TRUE(same);

    // With a source: 32 bytes, each spread over one key word.
    static int calls;
    // The counter is static so that the lambda can use it without a capture. It is set back here
    // because the test may run more than once in a process.
    calls = 0;
    VEXSetPlatformHooks({.GetRandomBits128 = [](void *dest) {
        auto *bytes = static_cast<vex_uint8 *>(dest);
        // The first call fills in 1 to 16 and the second 17 to 32, so both the order of the calls
        // and the order of the bytes show in the key.
        for (int i = 0; i < 16; i++)
            bytes[i] = static_cast<vex_uint8>(calls * 16 + i + 1);
        calls++;
        return true;
    }});
    std::unique_ptr<tVEXMersenneTwister> seeded(VEXCreateUnseededMersenneTwister());
    // Taken out before the checks, so that later tests find no source even if a check here fails.
    VEXSetPlatformHooks({});
    EXPECT_EQ(calls, 2);
    vex_uint32 key[32];
    // Multiplying by 0x01010101 repeats a byte in all four places: byte 2 becomes 0x02020202.
    for (int i = 0; i < 32; i++)
        key[i] = vex_uint32(i + 1) * 0x01010101u;
    tVEXMersenneTwister expected(key, 32);
    EXPECT_EQ(Draws(*seeded, 10), Draws(expected, 10));
}

TEST(MersenneTwister, MathRandomIsA31BitDrawOverItsMaximum)
{
    VEXSeedMathRandom(12345u);
    std::vector<vex_real> first;
    for (int i = 0; i < 1000; i++) {
        const vex_real r = VEXDrawMathRandom();
        // 1.0 itself is allowed here, unlike with DrawReal: the largest 31-bit draw, 2147483647,
        // divided by the same number gives exactly 1.0.
        ASSERT_TRUE(r >= 0.0 && r <= 1.0);
        first.push_back(r);
    }
    VEXSeedMathRandom(12345u);
    tVEXMersenneTwister reference(12345u);
    for (vex_real r : first)
        ASSERT_EQ(r, static_cast<vex_real>(reference.Draw32() >> 1) / 2147483647.0);
}

namespace {

// Each test gets its own class object. The helpers turn member calls into plain values, and a
// failed lookup or store into an exception.
class RandomGeneratorClass : public testing::Test
{
protected:
    tRef<iVEXDispatch2> Class{VEXCreateRandomGeneratorClass()};

    static std::vector<vex_int64> Draw32s(iVEXDispatch2 *obj, int count)
    {
        std::vector<vex_int64> out;
        for (int i = 0; i < count; i++) {
            tVEXVariant v = Call(obj, u"random32");
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns one.
            EXPECT_EQ(v.Type(), VEX_TYPE_INTEGER);
            out.push_back(v.AsInteger());
        }
        return out;
    }

    static tVEXVariant Member(iVEXDispatch2 *obj, const vex_char *name)
    {
        tVEXVariant value;
        VEXThrowFromErrorCode(obj->GetMember(VEX_FLAG_MUST_EXIST, name, nullptr, &value, obj), name);
        return value;
    }

    // A dictionary holding the given members.
    static iVEXDispatch2 *SavedData(std::initializer_list<std::pair<const vex_char *, tVEXVariant>> members)
    {
        iVEXDispatch2 *dict = VEXCreateDictionaryObject();
        for (const auto &[name, value] : members)
            VEXThrowFromErrorCode(dict->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &value, dict));
        return dict;
    }
};

} // namespace

TEST_F(RandomGeneratorClass, SeedsGiveTheirSequences)
{
    tTestInstance big(Class.Get(), {tVEXVariant(vex_int64(0x100000005LL))});
    EXPECT_EQ(Draw32s(big.Get(), 3), (std::vector<vex_int64>{675479763, 2085189291, 1213270837}));

    // A seed is the integer of the value: 0 and 0.0 and "0" give one sequence; the draws are unsigned.
    tTestInstance zero(Class.Get(), {tVEXVariant(vex_int64(0))});
    tTestInstance realZero(Class.Get(), {tVEXVariant(0.0)});
    tTestInstance textZero(Class.Get(), {tVEXVariant(u"0")});
    const std::vector<vex_int64> draws = Draw32s(zero.Get(), 50);
    EXPECT_EQ(Draw32s(realZero.Get(), 50), draws);
    EXPECT_EQ(Draw32s(textZero.Get(), 50), draws);
    bool high = false;
    for (vex_int64 d : draws) {
        ASSERT_TRUE(d >= 0 && d <= 0xFFFFFFFFLL);
        // A draw above INT32_MAX shows that the upper half of the range arrives as positive
        // numbers and is not sign-extended.
        high = high || d > INT32_MAX;
    }
    EXPECT_TRUE(high);

    // randomize seeds again; the draws advance the generator also when no result is taken.
    Call(zero.Get(), u"randomize", {tVEXVariant(vex_int64(0x100000005LL))});
    EXPECT_EQ(CallOn(zero.Get(), u"random32", {}, false).Status, VEX_STATUS_OK);
    // The call without a result used up the first value, 675479763, so the sequence goes on with
    // the second.
    EXPECT_EQ(Draw32s(zero.Get(), 2), (std::vector<vex_int64>{2085189291, 1213270837}));
    for (const vex_char *name : {u"random", u"random63", u"random64"}) {
        Call(zero.Get(), u"randomize", {tVEXVariant(vex_int64(0x100000005LL))});
        EXPECT_EQ(CallOn(zero.Get(), name, {}, false).Status, VEX_STATUS_OK);
        // Each of these members takes two 32-bit words, so the next draw is the third of the
        // sequence.
        EXPECT_EQ(Draw32s(zero.Get(), 1), (std::vector<vex_int64>{1213270837}));
    }
}

TEST_F(RandomGeneratorClass, DrawsKeepTheirRanges)
{
    tTestInstance rg(Class.Get(), {tVEXVariant(vex_int64(77))});
    for (int i = 0; i < 500; i++) {
        tVEXVariant r = Call(rg.Get(), u"random");
        ASSERT_EQ(r.Type(), VEX_TYPE_REAL);
        ASSERT_TRUE(r.AsReal() >= 0.0 && r.AsReal() < 1.0);
        ASSERT_GE(Call(rg.Get(), u"random63").AsInteger(), 0);
        ASSERT_EQ(Call(rg.Get(), u"random64").Type(), VEX_TYPE_INTEGER);
    }
}

TEST_F(RandomGeneratorClass, SerializedDataContinuesTheSequence)
{
    tTestInstance a(Class.Get(), {tVEXVariant(vex_int64(2024))});
    {
        tVEXVariant fresh = Call(a.Get(), u"serialize");
        // Borrowed from `fresh`, so it may be used only while that variant lives.
        iVEXDispatch2 *dict = fresh.AsObjectNoAddRef();
        EXPECT_EQ(Member(dict, u"left").AsInteger(), 1);
        EXPECT_EQ(Member(dict, u"next").AsInteger(), 0);
        EXPECT_EQ(ttstr(Member(dict, u"state")).GetLen(), VEX_MT_STATE_TEXT_LENGTH);
    }
    Draw32s(a.Get(), 1);
    tVEXVariant saved = Call(a.Get(), u"serialize");
    EXPECT_EQ(Member(saved.AsObjectNoAddRef(), u"left").AsInteger(), 624);
    EXPECT_EQ(Member(saved.AsObjectNoAddRef(), u"next").AsInteger(), 1);
    EXPECT_EQ(CallOn(a.Get(), u"serialize", {}, false).Status, VEX_STATUS_OK);

    // The saved data is taken up by both routes, the constructor and randomize. c starts from
    // another seed, so it can only agree if its generator was replaced.
    tTestInstance b(Class.Get(), {saved});
    tTestInstance c(Class.Get(), {tVEXVariant(vex_int64(1))});
    Call(c.Get(), u"randomize", {saved});
    // One word was used before saving and 623 remain, so 700 draws cross into a new block. As `a`
    // was serialized twice in between, equal sequences also show that serializing draws nothing.
    const std::vector<vex_int64> expected = Draw32s(a.Get(), 700);
    EXPECT_EQ(Draw32s(b.Get(), 700), expected);
    EXPECT_EQ(Draw32s(c.Get(), 700), expected);
}

TEST_F(RandomGeneratorClass, BadSavedDataKeepsTheOldGenerator)
{
    tTestInstance source(Class.Get(), {tVEXVariant(vex_int64(5))});
    Draw32s(source.Get(), 10);
    tVEXVariant saved = Call(source.Get(), u"serialize");
    const ttstr state(Member(saved.AsObjectNoAddRef(), u"state"));
    std::u16string withG = Text(state);
    withG[17] = u'g';
    const std::u16string notFound = VEXMemberNotFoundNoNameGiven.GetMessage();
    const std::u16string notReconstructive = VEXNotReconstructiveRandomizeData.GetMessage();
    const std::u16string nullAccess = VEXNullAccess.GetMessage();

    struct Case
    {
        const char *what;
        iVEXDispatch2 *data; // null: the null object
        std::u16string error;
    } cases[] = {
        {"a 'g' in the state",
         SavedData({{u"state", tVEXVariant(MakeText(withG))}, {u"left", tVEXVariant(1)}, {u"next", tVEXVariant(0)}}),
         notReconstructive},
        {"a short state",
         SavedData({{u"state", tVEXVariant(MakeText(Text(state).substr(1)))}, {u"left", tVEXVariant(1)},
                    {u"next", tVEXVariant(0)}}),
         notReconstructive},
        {"left 0", SavedData({{u"state", tVEXVariant(state)}, {u"left", tVEXVariant(0)}, {u"next", tVEXVariant(0)}}),
         notReconstructive},
        {"next past the state",
         SavedData({{u"state", tVEXVariant(state)}, {u"left", tVEXVariant(624)}, {u"next", tVEXVariant(5)}}),
         notReconstructive},
        {"next negative",
         SavedData({{u"state", tVEXVariant(state)}, {u"left", tVEXVariant(1)}, {u"next", tVEXVariant(-1)}}),
         notReconstructive},
        {"no next", SavedData({{u"state", tVEXVariant(state)}, {u"left", tVEXVariant(1)}}), notFound},
        {"no state", SavedData({{u"left", tVEXVariant(1)}, {u"next", tVEXVariant(0)}}), notFound},
        {"an empty object", VEXCreateCustomObject(), notFound},
        {"the null object", nullptr, nullAccess},
    };
    // The twin has the same seed and never sees bad data. Both draw three values after every case,
    // so they stay in step only if the failed randomize left the victim's generator as it was.
    tTestInstance victim(Class.Get(), {tVEXVariant(vex_int64(99))});
    tTestInstance twin(Class.Get(), {tVEXVariant(vex_int64(99))});
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        tVEXVariant data(c.data);
        if (c.data)
            c.data->Release();
        EXPECT_EQ(TestErrorOf([&] { Call(victim.Get(), u"randomize", {data}); }), c.error);
        EXPECT_EQ(TestErrorOf([&] { tTestInstance made(Class.Get(), {data}); }), c.error);
        EXPECT_EQ(Draw32s(victim.Get(), 3), Draw32s(twin.Get(), 3));
    }
}

TEST_F(RandomGeneratorClass, MembersNeedARandomGenerator)
{
    iVEXDispatch2 *plain = VEXCreateCustomObject();
    // The members are called on an object that holds no generator. They have to answer with a
    // status, while finalize below accepts such an object.
    for (const vex_char *name : {u"randomize", u"random", u"random32", u"random63", u"random64", u"serialize"}) {
        tVEXVariant result;
        EXPECT_EQ(Class->CallMember(0, name, nullptr, &result, 0, nullptr, plain), VEX_STATUS_NATIVE_CLASS_CRASH);
    }
    EXPECT_EQ(Class->CallMember(0, u"finalize", nullptr, nullptr, 0, nullptr, plain), VEX_STATUS_OK);
    plain->Release();

    // Without a seed: the seed source, or the clock when there is none.
    VEXSetPlatformHooks({.GetRandomBits128 = [](void *dest) {
        std::memset(dest, 0xA5, 16);
        return true;
    }});
    tTestInstance sourced(Class.Get());
    VEXSetPlatformHooks({});
    vex_uint32 key[32];
    // Every source byte is 0xA5, and a byte is repeated over its whole key word.
    std::fill(std::begin(key), std::end(key), 0xA5A5A5A5u);
    tVEXMersenneTwister expected(key, 32);
    for (vex_int64 d : Draw32s(sourced.Get(), 5))
        EXPECT_EQ(d, expected.Draw32());
}
