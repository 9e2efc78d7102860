// The loop manager over a 16-bit mono ramp (sample = frame index, 20000 frames at 44100 Hz): links,
// conditions, the jump limit, looping, cross-fades, labels and flag expressions, each case a loop-
// information text, a decode and the frames, segments and labels it must give.
#include "SoundTestSupport.h"
#include "sound/NYXWaveLoopManager.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace soundtest;

// A manager over one of the fixture files.
struct tPipe
{
    // Declared before Manager and so destroyed after it, because Manager is given only the raw
    // pointer.
    std::unique_ptr<tNYXWaveDecoder> Decoder;
    tNYXWaveLoopManager Manager;

    // An empty sli means no loop information and skips ReadInformation, which answers false to an
    // empty text and would fail the expectation here.
    tPipe(const std::string &file, const std::string &sli, bool looping = false)
        : Decoder(NYXCreateWaveDecoder(W(file)))
    {
        Manager.SetDecoder(Decoder.get());
        Manager.SetLooping(looping);
        if (!sli.empty())
        {
            std::string text = sli;
            EXPECT_TRUE(Manager.ReadInformation(text.data())) << sli;
        }
    }

    // Decodes n frames into Frames (replacing them) and Queue.
    vex_uint Decode(vex_uint n)
    {
        // One frame more than asked for, as a guard. The ramp ends at 19999 and 0x5a5a is 23130,
        // so no ramp sample can pass for the untouched guard.
        Frames.assign(n + 1, 0x5a5a);
        Queue.Clear();
        vex_uint rendered = 0;
        Manager.Decode(Frames.data(), n, rendered, Queue);
        // Fails when the manager writes past the n frames it was given.
        EXPECT_EQ(Frames[n], 0x5a5a);
        // Cut to the rendered count, so comparing Frames with the expected ramp also checks how
        // many frames came out.
        Frames.resize(rendered);
        return rendered;
    }

    std::vector<vex_int16> Frames;
    tNYXWaveSegmentQueue Queue;
};

// The expected frames: stretches of the ramp.
std::vector<vex_int16> Ramp(std::initializer_list<std::pair<int, int>> stretches)
{
    // Each stretch is half open: {{0, 100}, {700, 710}} gives 0 to 99 and then 700 to 709, 110
    // frames in all.
    std::vector<vex_int16> v;
    for (auto [from, to] : stretches)
        for (int i = from; i < to; i++)
            v.push_back(vex_int16(i));
    return v;
}

// Reduces the segments to {Start, Length} pairs, which compare and print without help from the
// segment type.
std::vector<std::vector<vex_int64>> SegsOf(const tNYXWaveSegmentQueue &q)
{
    std::vector<std::vector<vex_int64>> out;
    for (const tNYXWaveSegment &s : q.GetSegments())
        out.push_back({s.Start, s.Length});
    return out;
}

class LoopManagerTest : public WaveFilesFixture
{
};

// Frames is the number asked for; Want may be shorter when decoding has to stop early.
struct tLinkCase
{
    const char *What;
    const char *Sli;
    std::vector<std::pair<int, vex_int>> Flags; // set before decoding
    vex_uint Frames;
    std::vector<vex_int16> Want;
};

TEST_F(LoopManagerTest, Links)
{
    // In "le, lt, ne" flag 1 is 3 and flag 0 is 2: 3 <= 2 fails at 5, 2 < 2 fails at 7, and 2 != 3
    // holds at 9, so 9 frames are followed by 3 from 200. The old form makes a link from 150 to
    // 100, so 200 frames are 150 and then 50.
    const tLinkCase cases[] = {
        {"a plain loop", "#2.00\nLink{From=1000;To=0;}", {}, 5000,
         Ramp({{0, 1000}, {0, 1000}, {0, 1000}, {0, 1000}, {0, 1000}})},
        {"eq on flag 2 while it is 0", "#2.00\nLink{From=100;To=0;Condition=eq;RefValue=1;CondVar=2;}", {}, 150,
         Ramp({{0, 150}})},
        {"eq on flag 2 once it is 1", "#2.00\nLink{From=100;To=0;Condition=eq;RefValue=1;CondVar=2;}", {{2, 1}},
         150, Ramp({{0, 100}, {0, 50}})},
        {"the conditional link of one From goes first",
         "#2.00\nLink{From=100;To=500;}\nLink{From=100;To=700;Condition=ge;RefValue=0;}", {}, 110,
         Ramp({{0, 100}, {700, 710}})},
        {"a failing condition goes on to a later From",
         "#2.00\nLink{From=100;To=500;Condition=gt;RefValue=0;CondVar=3;}\nLink{From=200;To=900;}", {}, 210,
         Ramp({{0, 200}, {900, 910}})},
        {"CondVar -1 is unconditional", "#2.00\nLink{From=10;To=0;Condition=eq;RefValue=5;CondVar=-1;}", {}, 15,
         Ramp({{0, 10}, {0, 5}})},
        {"a flag index out of range never holds", "#2.00\nLink{From=10;To=0;CondVar=16;}", {}, 15, Ramp({{0, 15}})},
        {"an unknown condition code never holds", "#2.00\nLink{From=10;To=0;CondVar=-7;}", {}, 15, Ramp({{0, 15}})},
        {"the tenth jump in a row stops", "#2.00\nLink{From=100;To=100;}", {}, 300, Ramp({{0, 100}})},
        {"links that meet at zero distance stop too", "#2.00\nLink{From=50;To=60;}\nLink{From=60;To=50;}", {}, 300,
         Ramp({{0, 50}})},
        {"the old form", "LoopStart=100;LoopLength=50;", {}, 200, Ramp({{0, 150}, {100, 150}})},
        {"le, lt, ne", "#2.00\nLink{From=5;To=0;Condition=le;RefValue=2;CondVar=1;}"
                       "Link{From=7;To=100;Condition=lt;RefValue=2;}Link{From=9;To=200;Condition=ne;RefValue=3;}",
         {{1, 3}, {0, 2}}, 12, Ramp({{0, 9}, {200, 203}})},
        // targets outside the data land on its first or last frame
        {"a target before the start, smooth", "#2.00\nLink{From=100;To=-9223372036854775808;Smooth=True;}", {},
         150, Ramp({{0, 100}, {0, 50}})},
        {"a target before the start", "#2.00\nLink{From=100;To=-5;}", {}, 150, Ramp({{0, 100}, {0, 50}})},
        {"a target past the end", "#2.00\nLink{From=100;To=20000;}", {}, 150, Ramp({{0, 100}, {19999, 20000}})},
    };
    for (const tLinkCase &c : cases)
    {
        SCOPED_TRACE(c.What);
        tPipe pipe("ramp.wav", c.Sli);
        // The flags have to be set before decoding, because a link's condition is tested when
        // decoding reaches its From.
        for (auto [index, value] : c.Flags)
            pipe.Manager.SetFlag(index, value);
        pipe.Decode(c.Frames);
        EXPECT_EQ(pipe.Frames, c.Want);
    }
}

TEST_F(LoopManagerTest, PlainLoopSegmentsStartAtZeroEachTime)
{
    // 5000 frames over a loop of 1000 are five passes. Each must be a segment of its own starting
    // at 0, not one long stretch.
    tPipe pipe("ramp.wav", "#2.00\nLink{From=1000;To=0;}");
    ASSERT_EQ(pipe.Decode(5000), 5000u);
    EXPECT_EQ(SegsOf(pipe.Queue), (std::vector<std::vector<vex_int64>>(5, {0, 1000})));
}

TEST_F(LoopManagerTest, ConditionSeenByTheNextPass)
{
    // With flag 2 at 0 the first decode runs straight through 100, and only the second may jump.
    tPipe pipe("ramp.wav", "#2.00\nLink{From=100;To=0;Condition=eq;RefValue=1;CondVar=2;}");
    pipe.Decode(150);
    // Without the move back, decoding would go on at frame 150, already past the link's From, and
    // the changed flag would have no effect.
    pipe.Manager.SetPosition(0);
    pipe.Manager.SetFlag(2, 1);
    pipe.Decode(150);
    EXPECT_EQ(pipe.Frames, Ramp({{0, 100}, {0, 50}}));
}

TEST_F(LoopManagerTest, EndOfDataAndLooping)
{
    tPipe plain("ramp1300.wav", "");
    EXPECT_EQ(plain.Decode(2000), 1300u);
    // Looping without links goes back to the start at the end of the data: 1300 + 1300 + 400 =
    // 3000 frames.
    tPipe looping("ramp1300.wav", "", true);
    EXPECT_EQ(looping.Decode(3000), 3000u);
    EXPECT_EQ(looping.Frames, Ramp({{0, 1300}, {0, 1300}, {0, 400}}));
    // With no frames to repeat, looping must still return instead of going round forever.
    tPipe empty("empty.wav", "", true);
    EXPECT_EQ(empty.Decode(100), 0u);
    tPipe beyond("ramp1300.wav", "#2.00\nLabel{Position=1299;Name=last;}Label{Position=1350;Name=beyond;}");
    EXPECT_EQ(beyond.Decode(2000), 1300u);
    ASSERT_EQ(beyond.Queue.GetLabels().size(), 1u) << "a label past the end of the data is not reported";
    EXPECT_EQ(beyond.Queue.GetLabels()[0].Offset, 1299);
}

TEST_F(LoopManagerTest, LabelsReachTheQueueWithTheirOffsets)
{
    // The labels stand in the text out of order, but the queue reports them in playing order.
    // Offsets count decoded frames, not positions in the file: the second pass starts at 100, so
    // position 50 is reported at 150.
    tPipe pipe("ramp.wav", "#2.00\nLink{From=100;To=0;}\nLabel{Position=50;Name=a;}\nLabel{Position=0;Name='b c';}");
    pipe.Decode(250);
    std::vector<std::pair<std::string, vex_int>> got;
    for (const tNYXWaveLabel &l : pipe.Queue.GetLabels())
        got.push_back({N(l.Name), l.Offset});
    const std::vector<std::pair<std::string, vex_int>> want = {{"b c", 0}, {"a", 50}, {"b c", 100},
                                                                {"a", 150}, {"b c", 200}};
    EXPECT_EQ(got, want);
    // decoding runs on other threads than the main one, which reads the manager's list: the labels
    // handed out share no string record with it
    for (const tNYXWaveLabel &l : pipe.Queue.GetLabels())
        for (const tNYXWaveLabel &listed : pipe.Manager.GetLabels())
            EXPECT_NE(l.Name.c_str(), listed.Name.c_str()) << N(l.Name);
}

TEST_F(LoopManagerTest, FlagExpressions)
{
    // A label whose name starts with ":" changes flags when decoding passes it. Results stay
    // within 0 to 9999, even where 9000 + 2147483647 would overflow 32 bits. The second case lists
    // malformed or out-of-range expressions, which must leave flag 0 at 3.
    const struct
    {
        const char *Names; // labels at positions 10, 11, ... in this order
        // The value of flag 0 before decoding and after it.
        vex_int Before, After;
    } cases[] = {
        {"':[0]=5' ':[0]+=[0]'", 0, 10},
        {"':[16]=1' ':[0]=' ':[0]+5' ':[0]=x' ':0]=1' ':[0]1' ':[-1]=1' ':[0]=[16]'", 3, 3},
        {"':[0]++'", 3, 4},
        {"':[0]--' ':[0]--'", 1, 0},
        {"':[0]-=2'", 7, 5},
        {"':[0]=12345'", 0, 9999},
        {"':[0]+=2147483647' ':[0]+=2147483647'", 9000, 9999},
        {"':[0]-=2147483647'", 9000, 0},
        {"': [ 0 ] = 7 '", 0, 7},
        {"':[0]=7x'", 1, 1},
        {"':[0]++5'", 1, 2},
        {"':[0]++[1]'", 1, 2},
        {"':[0]=4294967303'", 0, 7}, // a 32-bit value: the digits wrap
        {"'[0]=4' 'x:[0]=4'", 1, 1},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.Names);
        std::string sli = "#2.00\n";
        std::istringstream names(c.Names);
        std::string name;
        // Splitting at the quotes puts the names in the odd parts and the blanks between them in
        // the even ones, so count picks the odd ones. Each name gets the next position, which
        // fixes the order in which the expressions run.
        int position = 10, count = 0;
        // names are quoted single words in the case text
        for (std::string part; std::getline(names, part, '\'');)
            if (count++ % 2 == 1)
                sli += "Label{Position=" + std::to_string(position++) + ";Name='" + part + "';}\n";
        tPipe pipe("ramp.wav", sli);
        pipe.Manager.SetFlag(0, c.Before);
        // Flag 1 holds 5 so that "++[1]" can be told from an addition: 1 must become 2, not 6.
        pipe.Manager.SetFlag(1, 5);
        // The labels lie at 10 and the few positions after it, so 100 frames pass them all.
        pipe.Decode(100);
        EXPECT_EQ(pipe.Manager.GetFlag(0), c.After);
        EXPECT_EQ(vex_int(pipe.Queue.GetLabels().size()), position - 10) << "every label is reported";
    }
}

TEST_F(LoopManagerTest, SetFlagClamps)
{
    tNYXWaveLoopManager m;
    m.SetFlag(3, 12345);
    EXPECT_EQ(m.GetFlag(3), 9999);
    m.SetFlag(3, -3);
    EXPECT_EQ(m.GetFlag(3), 0);
    // 17 is within the range, so the 0 read after ClearFlags comes from the clearing and not from
    // the clamp.
    m.SetFlag(4, 17);
    m.ClearFlags();
    EXPECT_EQ(m.GetFlag(4), 0);
}

// The integer mix of one 16-bit sample, as the cross-fade computes it.
vex_int16 Mix16(vex_int64 from, vex_int64 to, vex_int64 w)
{
    // The weight w is a fraction of 2^32. The two products are shifted separately and each rounds
    // down, so the sum can be one below the exact mix: 1 with 1 at half weight gives 0 + 0. Adding
    // before the shift would not match.
    return vex_int16(((to * w) >> 32) + ((from * ((vex_int64(1) << 32) - w)) >> 32));
}

// What a prepared fade holds: `before` frames of A to B from 0 % to 50 %, `after` from 50 % to 100 %.
std::vector<vex_int16> FadeModel(int a0, int b0, int before, int after)
{
    // Sample values equal frame numbers in the ramp, so a0 and b0 are the first frames of the two
    // stretches and a0 + k is the sample k frames on.
    std::vector<vex_int16> v;
    const vex_int64 one = vex_int64(1) << 32;
    for (int part = 0; part < 2; part++)
    {
        const int frames = part == 0 ? before : after;
        // An empty half is left out, as the step below divides by frames.
        if (frames == 0)
            continue;
        // The second half starts at exactly 50 % instead of going on from the first, so the
        // rounding of the first step is not carried across the link.
        vex_int64 w = part == 0 ? 0 : one / 2;
        // Half of the full weight spread over the frames, rounded down; the weight therefore stays
        // below the half's end value on its last frame.
        const vex_int64 step = 50 * one / 100 / frames;
        for (int i = 0; i < frames; i++, w += step)
        {
            const int k = (part == 0 ? 0 : before) + i;
            v.push_back(Mix16(a0 + k, b0 + k, w));
        }
    }
    return v;
}

TEST_F(LoopManagerTest, SmoothLinks)
{
    {
        SCOPED_TRACE("before is 10: the fade is prepared at once");
        tPipe pipe("ramp.wav", "#2.00\nLink{From=10;To=500;Smooth=yes;}");
        pipe.Decode(2000);
        // The fade covers up to 1102 frames on either side of the link. Only 10 lie before From,
        // so the incoming stretch starts at 500 - 10 = 490; from 1602 on the plain ramp is back.
        std::vector<vex_int16> want = FadeModel(0, 490, 10, 1102);
        for (int i = 500 + 1102; i < 500 + 1990; i++)
            want.push_back(vex_int16(i));
        EXPECT_EQ(pipe.Frames, want);
        // The segments report the jump itself, at From and To, regardless of the mixed frames
        // around it.
        EXPECT_EQ(SegsOf(pipe.Queue), (std::vector<std::vector<vex_int64>>{{0, 10}, {500, 1990}}));
    }
    {
        SCOPED_TRACE("To 0 never fades");
        // There are no frames ahead of To to blend in, so the jump must be as plain as one without
        // Smooth.
        tPipe pipe("ramp.wav", "#2.00\nLink{From=1000;To=0;Smooth=yes;}");
        pipe.Decode(1100);
        EXPECT_EQ(pipe.Frames, Ramp({{0, 1000}, {0, 100}}));
    }
    {
        SCOPED_TRACE("the next link 100 frames after To ends the fade there");
        // The condition of the link at 600 fails, as flag 0 is 0, yet its From still limits the
        // fade.
        tPipe pipe("ramp.wav", "#2.00\nLink{From=3000;To=500;Smooth=yes;}\n"
                               "Link{From=600;To=5000;Condition=eq;RefValue=1;}");
        pipe.Decode(3500);
        // To is 500, so the first half can be only 500 frames long and starts at 3000 - 500 =
        // 2500. The rest is 100 frames of fade and 400 plain ones, 3500 in all.
        std::vector<vex_int16> want = Ramp({{0, 2500}});
        for (vex_int16 v : FadeModel(2500, 0, 500, 100))
            want.push_back(v);
        for (int i = 600; i < 600 + 400; i++)
            want.push_back(vex_int16(i));
        EXPECT_EQ(pipe.Frames, want);
        EXPECT_EQ(SegsOf(pipe.Queue), (std::vector<std::vector<vex_int64>>{{0, 3000}, {500, 500}}));
    }
    {
        SCOPED_TRACE("a fade near the end of the data is cut to it");
        tPipe pipe("ramp.wav", "#2.00\nLink{From=19950;To=2000;Smooth=yes;}");
        pipe.Manager.SetPosition(18000);
        pipe.Decode(2100);
        // The first half has its full 1102 frames here, so it starts at 19950 - 1102 = 18848. The
        // second has only 20000 - 19950 = 50 left, which the outgoing stretch needs as well.
        std::vector<vex_int16> want = Ramp({{18000, 18848}});
        for (vex_int16 v : FadeModel(18848, 2000 - 1102, 1102, 50))
            want.push_back(v);
        for (int i = 2050; i < 2150; i++)
            want.push_back(vex_int16(i));
        EXPECT_EQ(pipe.Frames, want);
    }
    {
        SCOPED_TRACE("a target past the end fades into the last frame");
        tPipe pipe("ramp.wav", "#2.00\nLink{From=100;To=9223372036854775807;Smooth=True;}");
        // The target lands on the last frame, 19999: 100 frames before the jump and one after it
        // make 101, although 150 are asked for.
        EXPECT_EQ(pipe.Decode(150), 101u);
        EXPECT_EQ(pipe.Frames, FadeModel(0, 19899, 100, 1));
        // Reaching the end of the data leaves an empty segment at 20000.
        EXPECT_EQ(SegsOf(pipe.Queue), (std::vector<std::vector<vex_int64>>{{0, 100}, {19999, 1}, {20000, 0}}));
    }
    {
        SCOPED_TRACE("a move drops the pending fade");
        tPipe pipe("ramp.wav", "#2.00\nLink{From=3000;To=500;Smooth=yes;}");
        pipe.Decode(2600); // 100 frames into the fade
        // The move leaves the faded region with part of the fade still unplayed; the ten frames
        // after it must be the plain ramp from 100.
        pipe.Manager.SetPosition(100);
        pipe.Decode(10);
        EXPECT_EQ(pipe.Frames, Ramp({{100, 110}}));
    }
}

// The example of the format's description: at 900 the conditional link is tried first.
TEST_F(LoopManagerTest, ExampleTextLeavesTheLoopOnceFlagZeroIsSet)
{
    const char *example = "#2.00\n"
                          "# loop the body; leave the loop once flag 0 is 1\n"
                          "Link { From=900; To=300; Smooth=True; }\n"
                          "Link { From=900; To=950; Condition=eq; RefValue=1; CondVar=0; }\n"
                          "Label { Position=300; Name='body'; }\n"
                          "Label { Position=950; Name=':[0]=0'; }\n";
    tPipe pipe("ramp.wav", example);
    pipe.Manager.SetFlag(0, 1);
    pipe.Decode(1000);
    EXPECT_EQ(pipe.Frames, Ramp({{0, 900}, {950, 1050}}));
    ASSERT_EQ(pipe.Manager.GetLinks().size(), 2u);
    // The text gives the link to 300 first. For an equal From the list holds the conditional link
    // ahead of the unconditional one, and so it is tried first.
    EXPECT_EQ(pipe.Manager.GetLinks()[0].To, 950);
    EXPECT_EQ(pipe.Manager.GetLinks()[1].To, 300);
    EXPECT_EQ(pipe.Manager.GetFlag(0), 0) << "the label at 950 cleared the flag";
    std::vector<std::string> names;
    // The label at 950 has offset 900: it is the first frame played after the jump, and 900 frames
    // came before it.
    for (const tNYXWaveLabel &l : pipe.Queue.GetLabels())
        names.push_back(N(l.Name) + "@" + std::to_string(l.Offset));
    EXPECT_EQ(names, (std::vector<std::string>{"body@300", ":[0]=0@900"}));
}

// 8-bit mix of all 0 into all 255 over 4 frames from 0 % to 50 %.
TEST(CrossFadeTest, EightBitWeights)
{
    // Zeroed first, so that IsFloat is false and the samples are mixed as integers.
    tNYXWaveFormat f{};
    f.Channels = 1;
    f.BytesPerSample = 1;
    f.BitsPerSample = 8;
    const vex_uint8 from[4] = {0, 0, 0, 0}, to[4] = {255, 255, 255, 255};
    // The fifth byte is a guard that a fade of four frames must leave at 1.
    vex_uint8 out[5] = {1, 1, 1, 1, 1};
    tNYXWaveLoopManager::MakeCrossFade(f, out, from, to, 0, 50, 4);
    // The weights are 0, 12.5, 25 and 37.5 %, as the end value of 50 % is not reached: 255 * 0.125
    // = 31.875 gives 31, then 63.75 gives 63 and 95.625 gives 95.
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{0, 31, 63, 95, 1}));
    // A fade of no frames has to be accepted; out[0] keeps the 0 of the fade before.
    tNYXWaveLoopManager::MakeCrossFade(f, out, from, to, 0, 50, 0);
    EXPECT_EQ(out[0], 0);
}

// The 16-, 24-, 32-bit and float forms against crossfade_model.py, which prints for each case the
// layout, the percentages, the frame count and the bytes of "from", "to" and the expected output.
TEST(CrossFadeTest, EqualsTheModel)
{
    FILE *p = popen("python3 '" WYFR_TEST_DATA "/../sound/crossfade_model.py'", "r");
    ASSERT_NE(p, nullptr);
    std::string all;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        all.append(buf, n);
    // The exit status catches a script that fails after printing some of its cases.
    ASSERT_EQ(pclose(p), 0);
    std::istringstream lines(all);
    // Counted so that a script printing nothing fails the test instead of passing it without a
    // comparison.
    int cases = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream in(line);
        int bytes, isfloat, channels, start, end, frames;
        std::string from, to, want;
        in >> bytes >> isfloat >> channels >> start >> end >> frames >> from >> to >> want;
        // Turns two hex digits into one byte; an odd digit at the end is dropped.
        auto hex = [](const std::string &h) {
            std::vector<vex_uint8> v;
            for (size_t i = 0; i + 1 < h.size(); i += 2)
                v.push_back(vex_uint8(std::stoi(h.substr(i, 2), nullptr, 16)));
            return v;
        };
        tNYXWaveFormat f{};
        f.Channels = vex_uint32(channels);
        f.BytesPerSample = vex_uint32(bytes);
        f.BitsPerSample = vex_uint32(bytes * 8);
        f.IsFloat = isfloat != 0;
        // The output has the size of the expected bytes and starts as 0xee, so bytes the fade
        // leaves unwritten show up as differences unless 0xee is expected there.
        std::vector<vex_uint8> a = hex(from), b = hex(to), w = hex(want), out(w.size(), 0xee);
        tNYXWaveLoopManager::MakeCrossFade(f, out.data(), a.data(), b.data(), start, end, frames);
        EXPECT_EQ(out, w) << line;
        cases++;
    }
    EXPECT_GT(cases, 0);
}

} // namespace
