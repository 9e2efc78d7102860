// MIDI output and the file player, watched through the output's tap on a clock the test moves: what goes
// out, in which order and at which tick.
#include "SoundTestSupport.h"
#include "sound/NYXMIDIOut.h"
#include "sound/NYXMIDISoundBuffer.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using soundtest::ErrorOf;
using storagetest::W;

namespace {

std::atomic<vex_uint64> FakeTick{1000}; // the MIDI thread reads it too
vex_uint64 ReadFakeTick() { return FakeTick; }
void FakeSleep(vex_int ms) { FakeTick += vex_uint64(ms); }

std::vector<std::string> Sent;

std::string HexOf(const std::vector<vex_uint8> &bytes)
{
    std::string s;
    char b[4];
    for (vex_uint8 v : bytes)
    {
        std::snprintf(b, sizeof(b), s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

std::vector<vex_uint8> Bytes(const std::string &hex)
{
    std::vector<vex_uint8> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(vex_uint8(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A variable-length number.
std::string Var(vex_uint32 v)
{
    std::vector<vex_uint8> b{vex_uint8(v & 0x7F)};
    while (v >>= 7)
        b.insert(b.begin(), vex_uint8(0x80 | (v & 0x7F)));
    return HexOf(b);
}

// A standard MIDI file of the tracks (hex event bytes, delta times included).
std::string SMF(const std::vector<std::string> &tracks, vex_uint32 division = 480, vex_uint32 format = 1)
{
    auto be = [](vex_uint32 v, int n) {
        std::string s;
        for (int i = n - 1; i >= 0; i--)
            s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string file = "MThd" + be(6, 4) + be(format, 2) + be(vex_uint32(tracks.size()), 2) + be(division, 2);
    for (const std::string &t : tracks)
    {
        std::vector<vex_uint8> data = Bytes(t + " ");
        file += "MTrk" + be(vex_uint32(data.size()), 4) + std::string(data.begin(), data.end());
    }
    return file;
}

} // namespace

class MIDITest : public soundtest::FolderFixture
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MakeRoot("wyfr-midi-");
    }
    void SetUp() override
    {
        FolderFixture::SetUp();
        NYXSetMIDIThreadEnabled(false);
        NYXSetMIDIClock(ReadFakeTick, FakeSleep);
        NYXSetMIDITap([](vex_uint64 tick, const std::vector<vex_uint8> &m) {
            Sent.push_back(std::to_string(tick - 1000) + ": " + HexOf(m));
        });
        FakeTick = 1000;
        NYXOpenMIDIOut();
        ASSERT_TRUE(NYXIsMIDIOutOpen());
        Sent.clear();
    }
    void TearDown() override
    {
        NYXSetMIDITap(nullptr);
        NYXSetMIDIClock(nullptr, nullptr);
        NYXSetMIDIThreadEnabled(true);
        FolderFixture::TearDown();
    }
    static void Write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(Root() + "/" + name, std::ios::binary) << bytes;
    }
    // Steps the buffers every ms ms, count times.
    static void Run(vex_int count, vex_int ms = 5)
    {
        for (vex_int i = 0; i < count; i++)
        {
            NYXStepMIDIBuffers();
            FakeTick += vex_uint64(ms);
        }
    }
};

TEST_F(MIDITest, OutDataSendsWhatItCanAndRefusesTheRest)
{
    const std::string malformed = "指定されたメッセージは MIDI メッセージとして有効な形式ではありません";
    struct Row
    {
        const char *data;
        std::vector<std::string> sent;
        bool error;
    };
    const Row rows[] = {
        {"90 3C 64 3E 64", {"0: 90 3C 64", "0: 90 3E 64"}, false},
        {"F0 7E 7F 09 01 F7 FF 00 90 3C 64", {"0: F0 7E 7F 09 01 F7", "50: 90 3C 64"}, false},
        {"C0 05 06", {"0: C0 05", "0: C0 06"}, false},
        {"F7", {}, false},
        {"FF 01 90 3C 64", {"0: 90 3C 64"}, false},
        {"F8 FA", {"0: F8", "0: FA"}, false},
        {"F0 01 F7 02 F7", {"0: F0 01 F7", "0: F0 02 F7"}, false}, // running status of a system exclusive
        {"3C 64", {}, true},
        {"90 3C", {}, true},
        {"90 3C 64 F0 01 02", {"0: 90 3C 64"}, true},
        {"F8 01", {"0: F8"}, true}, // a data byte where the status takes none
        {"F7 01", {}, true},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.data);
        Sent.clear();
        FakeTick = 1000;
        std::vector<vex_uint8> data = Bytes(std::string(row.data) + " ");
        std::string error = ErrorOf([&] { NYXMIDIOutData(data.data(), int(data.size())); });
        EXPECT_EQ(error, row.error ? malformed : "(nothing raised)");
        EXPECT_EQ(Sent, row.sent);
    }
    // a pending delay holds back the next call's first message; nothing at all for empty data
    Sent.clear();
    FakeTick = 1000;
    std::vector<vex_uint8> reset = Bytes("FF 00 ");
    NYXMIDIOutData(reset.data(), 2);
    NYXMIDIOutData(nullptr, 5);
    NYXMIDIOutData(reset.data(), 0);
    FakeTick += 20;
    std::vector<vex_uint8> note = Bytes("90 3C 64 ");
    NYXMIDIOutData(note.data(), 3);
    EXPECT_EQ(Sent, (std::vector<std::string>{"50: 90 3C 64"}));
}

TEST_F(MIDITest, LoadFailuresLeaveTheBufferUnloaded)
{
    const std::string track = "00 90 3C 64 00 FF 2F 00";
    std::string trackLengthBeyondEnd = SMF({track});
    trackLengthBeyondEnd.replace(18, 4, "\x7F\xFF\xFF\xFF"); // refused before anything is allocated
    struct Row
    {
        std::string bytes, error;
    };
    const std::string invalid = "有効な SMF ファイルではありません : ";
    const Row rows[] = {
        {"RIFF" + SMF({track}).substr(4), invalid + "MThd not found"},
        {SMF({track}, 480, 2), invalid + "Format must be 0 or 1"},
        {SMF({track}, 0x8000 | 480), invalid + "Invalid division"},
        {SMF({track}, 0), invalid + "Invalid division"},
        {SMF({track}).substr(0, 14) + "MTrX" + SMF({track}).substr(18), invalid + "MTrk not found"},
        {SMF({track}).substr(0, 20), "読み込みエラーが発生しました"},
        {trackLengthBeyondEnd, "読み込みエラーが発生しました"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.error);
        Write("bad.mid", row.bytes);
        tVEXNI_MIDISoundBuffer buffer;
        NYXAddMIDIBuffer(&buffer);
        std::string error = ErrorOf([&] { buffer.Open(W("bad.mid")); });
        EXPECT_EQ(error.substr(0, row.error.size()), row.error) << error;
        EXPECT_EQ(buffer.GetStatus(), ssUnload);
        EXPECT_FALSE(buffer.StartPlaying());
        NYXRemoveMIDIBuffer(&buffer);
    }
}

TEST_F(MIDITest, PlayerSendsEventsInTimeOrder)
{
    // track 1: tempo 500000 (07 A1 20), a note on channel 0 at tick 0 (still sounding at the stop) and its
    // end at 480; track 2: at tick 0 a program change, a note on channel 1 and its end by velocity 0
    Write("two.mid", SMF({"00 FF 51 03 07 A1 20 00 90 3C 64 83 60 3C 00 00 FF 2F 00",
                          "00 C1 05 00 91 40 50 00 40 00 00 B1 01 02 00 FF 2F 00"}));
    tVEXNI_MIDISoundBuffer buffer;
    NYXAddMIDIBuffer(&buffer);
    buffer.Open(W("two.mid"));
    EXPECT_EQ(buffer.GetTickRate(), 62914);
    ASSERT_TRUE(buffer.StartPlaying());
    Run(2); // the first steps only move the position on: an event is due once the position is past it
    EXPECT_TRUE(Sent.empty());
    Run(1);
    EXPECT_EQ(Sent, (std::vector<std::string>{"10: B0 07 64", "10: 90 3C 64", "10: C1 05", "10: B1 07 64",
                                              "10: 91 40 50", "10: 91 40 00", "10: B1 01 02"}));
    Sent.clear();
    ASSERT_TRUE(buffer.StopPlaying());
    // only used channels get their controllers reset; only notes still sounding get a note-off
    EXPECT_EQ(Sent, (std::vector<std::string>{"15: B0 7B 00", "15: B0 40 00", "15: B1 7B 00", "15: B1 40 00",
                                              "15: 90 3C 00"}));
    NYXRemoveMIDIBuffer(&buffer);
}

TEST_F(MIDITest, TempoResetVolumeAndTheEnd)
{
    // GM system on, then a note: 50 ms later, after the 16 channel volumes; a tempo above 2^31 - 1 is
    // ignored; the note-off at tick 480 comes 500 ms after the start
    Write("gm.mid", SMF({"00 F0 05 7E 7F 09 01 F7 00 FF 51 04 80 00 00 00 00 90 3C 64 83 60 80 3C 40 00 FF 2F 00"}));
    tVEXNI_MIDISoundBuffer buffer;
    NYXAddMIDIBuffer(&buffer);
    buffer.Open(W("gm.mid"));
    ASSERT_TRUE(buffer.StartPlaying());
    Run(3);
    ASSERT_EQ(Sent.size(), 18u);
    EXPECT_EQ(Sent[0], "10: F0 7E 7F 09 01 F7");
    EXPECT_EQ(Sent[1], "60: B0 07 64");
    EXPECT_EQ(Sent[16], "60: BF 07 64");
    EXPECT_EQ(Sent[17], "60: 90 3C 64");
    EXPECT_EQ(buffer.GetTickRate(), 62914);
    Sent.clear();
    buffer.SetVolume(50000); // while playing: the next step sends the scaled volumes of the used channels
    Run(1);
    EXPECT_EQ(Sent.size(), 16u);
    EXPECT_EQ(Sent[0], "65: B0 07 31");
    Sent.clear();
    Run(200);
    ASSERT_FALSE(Sent.empty());
    EXPECT_EQ(Sent[0].substr(Sent[0].find(':')), ": 80 3C 40");
    const vex_int at = std::stoi(Sent[0]);
    EXPECT_GE(at, 500);
    EXPECT_LE(at, 515);
    NYXRemoveMIDIBuffer(&buffer);
}

TEST_F(MIDITest, EndOfMusicStopsOrLoops)
{
    Write("empty.mid", SMF({"00 FF 2F 00"}));
    Write("cut.mid", SMF({"00 90 3C", "00 FF 51 83"})); // events and numbers cut off by the track's end
    for (const char *name : {"empty.mid", "cut.mid"})
    {
        SCOPED_TRACE(name);
        tVEXNI_MIDISoundBuffer buffer;
        NYXAddMIDIBuffer(&buffer);
        buffer.Open(W(name));
        ASSERT_TRUE(buffer.StartPlaying());
        FakeTick += 5;
        EXPECT_TRUE(buffer.Step());
        FakeTick += 5;
        EXPECT_FALSE(buffer.Step()); // ended in the second step
        buffer.SetLooping(true);
        buffer.StopPlaying();
        ASSERT_TRUE(buffer.StartPlaying());
        for (int i = 0; i < 5; i++, FakeTick += 5)
            EXPECT_TRUE(buffer.Step()); // looping: starts again at once
        NYXRemoveMIDIBuffer(&buffer);
    }
    EXPECT_TRUE(Sent.empty());
}

TEST_F(MIDITest, RemovingTheLastPlayingBufferEndsItsThread)
{
    // the thread steps under the MIDI lock: taking the last buffer away must not wait for it under the lock
    Write("long.mid", SMF({"00 90 3C 64 BF 7F 80 3C 40 00 FF 2F 00"}));
    NYXSetMIDIThreadEnabled(true);
    for (int i = 0; i < 200; i++)
    {
        tVEXNI_MIDISoundBuffer buffer;
        NYXAddMIDIBuffer(&buffer);
        ASSERT_TRUE(NYXHasMIDIThread());
        buffer.Open(W("long.mid"));
        ASSERT_TRUE(buffer.StartPlaying());
        FakeTick += 7;
        NYXRemoveMIDIBuffer(&buffer);
        ASSERT_FALSE(NYXHasMIDIThread());
    }
    NYXSetMIDIThreadEnabled(false);
}
