// MIDI output and the file player, watched through the output's tap on a clock the test moves: what goes
// out, in which order and at which tick.
#include "SoundTestSupport.h"
#include "sound/NYXMIDIOut.h"
#include "sound/NYXMIDISoundBuffer.h"
#include "sound/platform/NYXDirectSoundDevice.h"
#include "../support/ScopedEnvironment.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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
        Environment.Set("SDL_AUDIODRIVER", "dummy");
        MakeRoot("wyfr-midi-");
    }
    static void TearDownTestSuite()
    {
        Environment.Restore();
        FolderFixture::TearDownTestSuite();
    }
    static inline tScopedEnvironment Environment;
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
        // the synthesizer leaves the mix with its notes silenced, and the device opened for it closes:
        // notes a case left sounding would otherwise go on in the sound of the cases after it
        NYXCloseMIDIOut();
        NYXCloseDirectSound();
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

// Four seconds of an openmsx tune through the player and the synthesizer's mixer voice, stepped on the
// fake clock and mixed as the device would, sound as FluidSynth's own file renderer plays them with the
// same SoundFont: 50 ms loudness envelopes correlate and the sounding parts are as long.
TEST_F(MIDITest, SoundsAsTheSynthesizersOwnRenderer)
{
    const std::string tune = "/usr/share/games/openttd/baseset/openmsx/5432gone_redfarn.mid";
    ASSERT_TRUE(soundtest::RunCommand("python3 '" WYFR_TEST_DATA "/../sound/midi_excerpt.py' '" + tune + "' 4 '" +
                                      Root() + "/piece.mid'"));
    NYXHoldDirectSoundMixer(true); // from here on the synthesizer is mixed here only
    tVEXNI_MIDISoundBuffer buffer;
    NYXAddMIDIBuffer(&buffer);
    buffer.Open(W("piece.mid"));
    ASSERT_TRUE(buffer.StartPlaying());
    const vex_int rate = NYXRenderMIDIOut(nullptr, 0, 2);
    ASSERT_GT(rate, 0);
    std::vector<int16_t> out;
    std::vector<float> sum;
    bool playing = true;
    // until two seconds after the end, for the last notes to die away
    for (vex_uint64 ms = 0, done = 0, tail = 0; tail < 2000; ms += 5)
    {
        if (playing)
            playing = buffer.Step();
        else
            tail += 5;
        FakeTick += 5;
        const vex_uint64 upto = (ms + 5) * vex_uint64(rate) / 1000;
        sum.assign((upto - done) * 2, 0.0f);
        NYXRenderMIDIOut(sum.data(), vex_uint32(upto - done), 2);
        for (float v : sum)
            out.push_back(int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767)));
        done = upto;
    }
    NYXRemoveMIDIBuffer(&buffer);
    NYXHoldDirectSoundMixer(false);
    std::ofstream(Root() + "/ours.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size() * 2));
    EXPECT_TRUE(soundtest::RunCommand("python3 '" WYFR_TEST_DATA "/../sound/wave_disk_check.py' '" + Root() +
                                      "/ours.raw' '" + Root() + "' fluid piece.mid " + std::to_string(rate)));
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

namespace {

struct tDumpEvent
{
    vex_uint64 Tick;
    int Track;
    std::string Bytes;
};

// The channel events of a file as midicsv dumps them (controller 7 left out: the player scales it), in
// playing order: by tick, the earlier track first, file order within a track; and its tempo map.
std::vector<tDumpEvent> ReadDump(const std::string &path, vex_uint64 &division,
                                 std::vector<std::pair<vex_uint64, vex_uint64>> &tempos)
{
    std::vector<tDumpEvent> events;
    FILE *pipe = popen(("midicsv '" + path + "'").c_str(), "r");
    if (!pipe)
        return events;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe))
    {
        std::vector<std::string> f;
        std::string text(line);
        for (size_t at = 0;;)
        {
            size_t comma = text.find(", ", at);
            f.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 2;
        }
        if (f.size() < 3)
            continue;
        auto n = [&](size_t i) { return std::stoul(f[i]); };
        const vex_uint64 tick = n(1);
        const std::string &type = f[2];
        std::vector<vex_uint8> bytes;
        if (type == "Header")
            division = n(5);
        else if (type == "Tempo")
            tempos.emplace_back(tick, n(3));
        else if (type == "Note_on_c" || type == "Note_off_c" || type == "Poly_aftertouch_c")
            bytes = {vex_uint8((type == "Note_on_c" ? 0x90 : type == "Note_off_c" ? 0x80 : 0xA0) | n(3)),
                     vex_uint8(n(4)), vex_uint8(n(5))};
        else if (type == "Control_c" && n(4) != 7)
            bytes = {vex_uint8(0xB0 | n(3)), vex_uint8(n(4)), vex_uint8(n(5))};
        else if (type == "Program_c" || type == "Channel_aftertouch_c")
            bytes = {vex_uint8((type == "Program_c" ? 0xC0 : 0xD0) | n(3)), vex_uint8(n(4))};
        else if (type == "Pitch_bend_c")
            bytes = {vex_uint8(0xE0 | n(3)), vex_uint8(n(4) & 0x7F), vex_uint8(n(4) >> 7)};
        if (!bytes.empty())
            events.push_back({tick, int(n(0)), HexOf(bytes)});
    }
    pclose(pipe);
    std::stable_sort(events.begin(), events.end(), [](const tDumpEvent &a, const tDumpEvent &b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : a.Track < b.Track;
    });
    return events;
}

// The ms from the start at which the position reaches tick (500000 us a quarter until the first tempo).
double TempoMapMs(vex_uint64 tick, vex_uint64 division, const std::vector<std::pair<vex_uint64, vex_uint64>> &tempos)
{
    double ms = 0;
    vex_uint64 at = 0, tempo = 500000;
    for (const auto &[when, value] : tempos)
    {
        if (when >= tick)
            break;
        ms += double(when - at) * double(tempo) / double(division) / 1000.0;
        at = when;
        tempo = value;
    }
    return ms + double(tick - at) * double(tempo) / double(division) / 1000.0;
}

} // namespace

TEST_F(MIDITest, FilesFollowTheirDumpAndTempoMap)
{
    // An event is due once the position has passed its tick, so it goes out when the position reaches the
    // next tick; the clock moves 1 ms a step.
    const std::string folder = "/usr/share/games/openttd/baseset/openmsx/";
    for (const char *name : {"busy_schedule.mid", "midnight_snow_run.mid"})
    {
        SCOPED_TRACE(name);
        vex_uint64 division = 0;
        std::vector<std::pair<vex_uint64, vex_uint64>> tempos;
        const std::vector<tDumpEvent> dump = ReadDump(folder + name, division, tempos);
        ASSERT_FALSE(dump.empty());
        ASSERT_TRUE(soundtest::RunCommand("cp '" + folder + name + "' '" + Root() + "/m.mid'"));
        tVEXNI_MIDISoundBuffer buffer;
        NYXAddMIDIBuffer(&buffer);
        buffer.Open(W("m.mid"));
        Sent.clear();
        FakeTick = 1000;
        ASSERT_TRUE(buffer.StartPlaying());
        for (int step = 0; step < 30 * 60 * 1000; step++)
        {
            FakeTick += 1;
            if (!buffer.Step())
                break;
        }
        std::vector<std::pair<vex_uint64, std::string>> sent;
        for (const std::string &s : Sent)
        {
            const size_t colon = s.find(": ");
            const std::string bytes = s.substr(colon + 2);
            if (bytes.size() == 8 && bytes[0] == 'B' && bytes.compare(3, 2, "07") == 0)
                continue; // volumes: the player's own
            sent.emplace_back(std::stoull(s.substr(0, colon)), bytes);
        }
        ASSERT_GE(sent.size(), dump.size());
        size_t late = 0;
        for (size_t i = 0; i < dump.size(); i++)
        {
            ASSERT_EQ(sent[i].second, dump[i].Bytes) << "event " << i << " at tick " << dump[i].Tick;
            const double due = TempoMapMs(dump[i].Tick + 1, division, tempos);
            if (std::abs(double(sent[i].first) - due) > 5.0)
            {
                if (!late)
                    ADD_FAILURE() << "event " << i << " at tick " << dump[i].Tick << " sent at " << sent[i].first
                                  << " ms, due " << due;
                late++;
            }
        }
        EXPECT_EQ(late, 0u) << "of " << dump.size() << "; the last sent at " << sent[dump.size() - 1].first
                            << " ms, due " << TempoMapMs(dump.back().Tick + 1, division, tempos);
        NYXRemoveMIDIBuffer(&buffer);
    }
}
