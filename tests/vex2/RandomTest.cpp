#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Text(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

ttstr MakeText(const std::u16string &s)
{
    return ttstr(s.c_str(), static_cast<int>(s.size()));
}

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
    y ^= y >> 18;
    y ^= (y << 15) & 0xEFC60000u;
    vex_uint32 x = y;
    for (int i = 0; i < 5; i++)
        x = y ^ ((x << 7) & 0x9D2C5680u);
    y = x;
    x = y;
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
    data.Left = 3;
    data.Next = 0;
    return std::make_unique<tVEXMersenneTwister>(data);
}

void ExpectNotReconstructive(const std::function<void()> &f)
{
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
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(mt.Draw32(), reference()) << "seed " << seed << " draw " << i;
    }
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
    EXPECT_EQ(Draws(*big, 3), (std::vector<vex_uint32>{675479763u, 2085189291u, 1213270837u}));
    const vex_uint32 five[] = {5, 0};
    tVEXMersenneTwister keyed(five, 2);
    std::unique_ptr<tVEXMersenneTwister> small(VEXCreateMersenneTwister(5));
    EXPECT_EQ(Draws(*small, 700), Draws(keyed, 700));
    tVEXMersenneTwister oneword(5u);
    std::unique_ptr<tVEXMersenneTwister> again(VEXCreateMersenneTwister(5));
    EXPECT_NE(Draws(*again, 3), Draws(oneword, 3));
}

TEST(MersenneTwister, CountersFollowTheDraws)
{
    tVEXMersenneTwister mt(1u);
    EXPECT_EQ(mt.Left, 1);
    EXPECT_EQ(mt.Next, 0);
    mt.Draw32();
    EXPECT_EQ(mt.Left, 624);
    EXPECT_EQ(mt.Next, 1);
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
    for (int drawn : {0, 1, 623, 624, 1000}) {
        tVEXMersenneTwister a(42u);
        Draws(a, drawn);
        const ttstr text = a.GetStateText();
        ASSERT_EQ(text.GetLen(), VEX_MT_STATE_TEXT_LENGTH);
        tVEXMersenneTwisterData data;
        VEXReadMersenneTwisterData(data, text, a.Left, a.Next);
        tVEXMersenneTwister b(data);
        EXPECT_EQ(Draws(b, 1300), Draws(a, 1300)) << "after " << drawn << " draws";
    }

    // Lower-case digits are written, both cases are read.
    tVEXMersenneTwister c(7u);
    std::u16string text = Text(c.GetStateText());
    EXPECT_EQ(text.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
    EXPECT_EQ(text.substr(0, 8), u"00000007");
    for (auto &ch : text)
        if (ch >= u'a' && ch <= u'f')
            ch = ch - u'a' + u'A';
    tVEXMersenneTwisterData data;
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
        Draws(mt, 1300);
    }

    // Data that was never checked cannot become a generator either.
    tVEXMersenneTwisterData raw;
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
    EXPECT_EQ(GeneratorDrawing(0, 0x80000u)->DrawReal(), 0.5);

    EXPECT_EQ(GeneratorDrawing(0xFFFFFFFFu, 0xFFFFFFFFu)->Draw63(), INT64_MAX);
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
    EXPECT_GT(negative, 800);
    EXPECT_LT(negative, 1200);
}

TEST(MersenneTwister, UnseededGeneratorsUseTheSeedSource)
{
    // Without a source the clock seeds: two generators made in the same second agree (retried once
    // should the second change in between).
    ASSERT_EQ(VEXGetRandomBits128, nullptr);
    bool same = false;
    for (int attempt = 0; attempt < 2 && !same; attempt++) {
        std::unique_ptr<tVEXMersenneTwister> a(VEXCreateUnseededMersenneTwister());
        std::unique_ptr<tVEXMersenneTwister> b(VEXCreateUnseededMersenneTwister());
        same = Draws(*a, 5) == Draws(*b, 5);
    }
    EXPECT_TRUE(same);

    // With a source: 32 bytes, each spread over one key word.
    static int calls;
    calls = 0;
    VEXGetRandomBits128 = [](void *dest) {
        auto *bytes = static_cast<vex_uint8 *>(dest);
        for (int i = 0; i < 16; i++)
            bytes[i] = static_cast<vex_uint8>(calls * 16 + i + 1);
        calls++;
    };
    std::unique_ptr<tVEXMersenneTwister> seeded(VEXCreateUnseededMersenneTwister());
    VEXGetRandomBits128 = nullptr;
    EXPECT_EQ(calls, 2);
    vex_uint32 key[32];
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
        ASSERT_TRUE(r >= 0.0 && r <= 1.0);
        first.push_back(r);
    }
    VEXSeedMathRandom(12345u);
    tVEXMersenneTwister reference(12345u);
    for (vex_real r : first)
        ASSERT_EQ(r, static_cast<vex_real>(reference.Draw32() >> 1) / 2147483647.0);
}
