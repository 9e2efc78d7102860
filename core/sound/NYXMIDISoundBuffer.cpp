// The MIDI file player, the MIDI thread and the MIDISoundBuffer class.
#include "NYXMIDISoundBuffer.h"

#include "NYXAtExit.h"
#include "NYXEventAction.h"
#include "NYXMainThreadSink.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "NYXThread.h"
#include "NYXTickCount.h"
#include "NYXMIDIOut.h"
#include "VEXError.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Loads a MIDI file into tracks and plays them from one shared thread. LoadSMF checks the header
// and builds an event reader per track chunk; StartPlaying marks the buffer as playing and wakes
// the thread, whose passes call Step on the listed buffers. Step merges the tracks' due events by
// time, and channel messages go back through the owner, which scales volumes and remembers
// sounding notes. Buffer list, thread pointer and steps share the recursive MIDI lock. The first
// buffer added opens the output and starts the thread; removing the last one ends both, and the
// join must happen without the lock.
void InvalidSMF(const vex_char *what) { NYXThrowExceptionMessage(NYXInvalidSMF, ttstr(what)); }

// Files store the high byte first: 01 E0 gives 0x01E0 = 480. Up to four bytes fit the result.
vex_uint32 BigEndian(const vex_uint8 *p, int bytes)
{
    vex_uint32 v = 0;
    for (int i = 0; i < bytes; i++)
        v = v << 8 | p[i];
    return v;
}

// --- the MIDI thread ----------------------------------------------------------------------------------

class tNYXMIDIThread final : public tNYXThread
{
public:
    tNYXMIDIThread() : tNYXThread(true)
    {
        SetPriority(6);
        Resume();
    }
    // The join belongs in this body: Wake and the Execute override exist until it ends, and the
    // running thread uses both.
    ~tNYXMIDIThread() override { TerminateAndWait(Wake); }
    void WakeUp() { Wake.Set(); }

protected:
    void Execute() override;

private:
    tNYXThreadEvent Wake; // auto-reset: a start made after the decision to park is kept for the wait
};

std::vector<tVEXNI_MIDISoundBuffer *> BufferList; // under the MIDI lock
tNYXMIDIThread *MIDIThread = nullptr;               // under the MIDI lock
// Read when the first buffer is added, so turning it off does not end a thread that already runs.
bool ThreadEnabled = true;

// One pass: every buffer steps; true when all of them are idle.
bool StepAll()
{
    // Held for the whole pass, so a buffer cannot leave the list in the middle of its step. The
    // lock is recursive because a step may stop or restart its buffer, which takes it again.
    std::lock_guard lock(NYXGetMIDILock());
    size_t idle = 0;
    for (size_t i = 0; i < BufferList.size(); i++) // a step may not change the list, but stay safe
        if (!BufferList[i]->Step())
            idle++;
    // An empty list counts as idle too (0 == 0), so the thread parks.
    return idle == BufferList.size();
}

void tNYXMIDIThread::Execute()
{
    while (!GetTerminated())
    {
        if (StepAll())
        {
            Wake.WaitFor(0);
            continue;
        }
        timespec ts{0, 5 * 1000 * 1000};
        // An interrupted relative sleep writes the time left back to ts, so the repeat sleeps for
        // the rest and not for another full 5 ms.
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR)
        {
        }
    }
}

void DeleteMIDIThread()
{
    tNYXMIDIThread *thread;
    {
        std::lock_guard lock(NYXGetMIDILock());
        // Taking the pointer and clearing it under one lock leaves a second caller with null, so
        // the thread is deleted once.
        thread = MIDIThread;
        MIDIThread = nullptr;
    }
    delete thread; // joined without the lock: its step takes it
}

struct tMIDISetUp
{
    tMIDISetUp()
    {
        NYXAddAtExitHandler(100, DeleteMIDIThread);
        NYXAddAtExitHandler(1000, NYXCloseMIDIOut);
    }
} MIDISetUp;

const vex_uint8 GSReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
// NoticeSystemExclusive compares by prefix, so whatever follows these eight bytes in a message
// does not matter.
const vex_uint8 GSModeSet[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F};
const vex_uint8 GMSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const vex_uint8 XGSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

} // namespace

// --- tracks -------------------------------------------------------------------------------------------

tNYXSMFTrack::tNYXSMFTrack(tVEXNI_MIDISoundBuffer *owner, tVEXBinaryStream *stream, vex_uint32 size) : Owner(owner)
{
    // a length beyond the file's end fails before anything is allocated
    const vex_uint64 pos = stream->Tell(), total = stream->GetSize();
    // The first test keeps total - pos from wrapping below zero. With 10 bytes left, a stated size
    // of 20 raises the read error.
    if (pos > total || size > total - pos)
        VEXThrowError(VEXReadError.GetMessage());
    Data.resize(size);
    stream->ReadExact(Data.data(), size);
    Reset();
}

// Seven bits a byte, high group first, bit 7 set on all but the last: 81 48 gives 1 x 128 + 72 =
// 200.
bool tNYXSMFTrack::ReadNumber(vex_uint64 &value)
{
    value = 0;
    while (Cursor < Data.size())
    {
        const vex_uint8 b = Data[Cursor++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

void tNYXSMFTrack::Reset()
{
    Cursor = 0;
    Finished = false;
    RunningStatus = 0;
    NextTick = 0;
    vex_uint64 delta = 0;
    if (!ReadNumber(delta))
        Finished = true;
    NextTick = delta;
    // A delta time with no event behind it ends the track. This keeps the rule RunEvent relies on:
    // a track that is not finished has a byte at Cursor.
    if (Cursor >= Data.size())
        Finished = true;
}

void tNYXSMFTrack::Step()
{
    if (Finished)
        return;
    RunEvent();
    if (Finished)
        return;
    if (Cursor >= Data.size())
    {
        Finished = true;
        return;
    }
    vex_uint64 delta = 0;
    if (!ReadNumber(delta))
    {
        Finished = true;
        return;
    }
    // Deltas are relative while NextTick counts from the start of the track; a delta of 0 leaves
    // the next event due at the same tick.
    NextTick += delta;
    if (Cursor >= Data.size())
        Finished = true;
}

// An event cut off by the track's end is not sent and finishes the track.
void tNYXSMFTrack::RunEvent()
{
    vex_uint8 status = RunningStatus;
    // A byte below 0x80 is already data, so it stays unread and the event takes the running
    // status.
    if (Data[Cursor] & 0x80)
        status = Data[Cursor++];
    if (status < 0x80)
    {
        RunningStatus = status;
        return; // no status known yet: nothing is read or sent
    }
    if (status < 0xF0)
    {
        const vex_uint8 kind = status & 0xF0;
        // Program change (C0) and channel pressure (D0) carry one data byte, the other channel
        // messages two.
        const int count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        if (!Left(vex_uint64(count)))
        {
            Finished = true;
            return;
        }
        const vex_uint8 d1 = Data[Cursor], d2 = count == 2 ? Data[Cursor + 1] : 0;
        Cursor += size_t(count);
        Owner->SendChannelMessage(status, d1, d2);
        RunningStatus = status;
        return;
    }
    vex_uint64 length = 0;
    switch (status)
    {
    case 0xF0:
    case 0xF7:
    {
        // Left compares with what remains and adds nothing to Cursor, so a huge length cannot wrap
        // past the check.
        if (!ReadNumber(length) || !Left(length))
        {
            Finished = true;
            return;
        }
        std::vector<vex_uint8> message;
        // The file's length does not count the F0, so it is put back in front. An F7 event sends
        // its bytes bare, and an empty one sends nothing.
        if (status == 0xF0)
            message.push_back(0xF0);
        message.insert(message.end(), Data.begin() + vex_int64(Cursor), Data.begin() + vex_int64(Cursor + length));
        Cursor += size_t(length);
        if (!message.empty())
            NYXSendMIDILong(message.data(), vex_int(std::min<size_t>(message.size(), 0x7FFFFFFF)));
        // Told after the sending, so the pause for a reset holds back the messages after it and
        // not the reset itself.
        if (status == 0xF0)
            Owner->NoticeSystemExclusive(message.data(), message.size());
        break;
    }
    case 0xF1:
    case 0xF3:
    case 0xF2:
    {
        const int count = status == 0xF2 ? 2 : 1;
        if (!Left(vex_uint64(count)))
        {
            Finished = true;
            return;
        }
        vex_uint32 msg = status | vex_uint32(Data[Cursor]) << 8;
        if (count == 2)
            msg |= vex_uint32(Data[Cursor + 1]) << 16;
        Cursor += size_t(count);
        NYXSendMIDIShort(msg);
        break;
    }
    case 0xFF:
    {
        if (!Left(1))
        {
            Finished = true;
            return;
        }
        const vex_uint8 type = Data[Cursor++];
        if (!ReadNumber(length) || !Left(length))
        {
            Finished = true;
            return;
        }
        // End of track: bytes left in the chunk are ignored.
        if (type == 0x2F)
        {
            Finished = true;
            return; // the running status stays as it was
        }
        if (type == 0x51)
        {
            // Microseconds per quarter note, high byte first: 07 A1 20 is 500000, or 120 beats a
            // minute. The loop stops once the value passes the limit, so a long event cannot
            // overflow it. An event of length 0 gives 0, which SetTempo turns into 500000.
            vex_uint64 tempo = 0;
            for (vex_uint64 i = 0; i < length && tempo <= 0x7FFFFFFF; i++)
                tempo = tempo << 8 | Data[Cursor + i];
            if (tempo <= 0x7FFFFFFF) // a larger one would run the music backwards: ignored
                Owner->SetTempo(vex_int(tempo));
        }
        // Moves by the stated length whatever the type, which is how meta events of no interest
        // here are skipped.
        Cursor += size_t(length);
        break;
    }
    default: // F4 to F6, F8 to FE
        NYXSendMIDIShort(status);
        break;
    }
    RunningStatus = status;
}

// --- the player ---------------------------------------------------------------------------------------

tVEXNI_MIDISoundBuffer::tVEXNI_MIDISoundBuffer()
{
    std::fill(std::begin(ChannelVolume), std::end(ChannelVolume), 100);
}

tVEXNI_MIDISoundBuffer::~tVEXNI_MIDISoundBuffer()
{
    // normally done by Invalidate
    NYXRemoveMIDIBuffer(this);
}

// The sink is made before the buffer joins the list, since from then on the MIDI thread may step
// it. A failing base leaves the buffer unlisted.
vex_int32 tVEXNI_MIDISoundBuffer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object)
{
    vex_int32 status = tVEXNI_BaseMIDISoundBuffer::Construct(numparams, params, object);
    if (status < 0)
        return status;
    StatusSink = std::make_unique<tNYXMainThreadSink>([this](vex_uint32 message) {
        SetStatusAsync(static_cast<tNYXSoundStatus>(message & 0xFF));
    });
    NYXAddMIDIBuffer(this);
    return VEX_STATUS_OK;
}

// The order matters: Step uses the tracks and the sink, so both go after the buffer has left the
// list. The removal waits for the MIDI lock, and with it for a pass still running.
void tVEXNI_MIDISoundBuffer::Invalidate()
{
    tVEXNI_BaseMIDISoundBuffer::Invalidate();
    StopPlaying();
    NYXRemoveMIDIBuffer(this);
    DeleteTracks();
    StatusSink.reset();
}

void tVEXNI_MIDISoundBuffer::DeleteTracks() { Tracks.clear(); }

// The status changes just when playing really began; with nothing loaded, or when already playing,
// it stays as it is.
void tVEXNI_MIDISoundBuffer::Play()
{
    if (StartPlaying())
        SetStatus(ssPlay);
}

void tVEXNI_MIDISoundBuffer::Stop()
{
    if (StopPlaying())
        SetStatus(ssStop);
}

// Full volume 100000 gives 127, and 50000 gives 63 after truncation.
void tVEXNI_MIDISoundBuffer::ApplyVolume() { SetMasterVolume(std::clamp(GetCombinedVolume() * 127 / 100000, 0, 127)); }

void tVEXNI_MIDISoundBuffer::LoadSMF(const ttstr &storagename)
{
    // Opened before Stop, so a file that cannot be opened leaves the current music playing.
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(storagename, NYX_BS_READ));
    // Once this returns, Step leaves at its Playing test, so the tracks can be replaced without
    // holding the lock.
    Stop();
    try
    {
        vex_uint8 head[14];
        stream->ReadExact(head, 4);
        if (std::memcmp(head, "MThd", 4) != 0)
            InvalidSMF(u"MThd not found");
        stream->ReadExact(head + 4, 10);
        const vex_uint32 headerlength = BigEndian(head + 4, 4);
        const vex_uint32 format = BigEndian(head + 8, 2), count = BigEndian(head + 10, 2);
        const vex_uint32 division = BigEndian(head + 12, 2);
        if (format != 0 && format != 1)
            InvalidSMF(u"Format must be 0 or 1");
        DeleteTracks();
        Division = vex_int(division);
        if (division & 0x8000 || division == 0) // time-code timing, or no tick would ever pass
            InvalidSMF(u"Invalid division");
        // The stated header length counts from byte 8, so 6 leads to byte 14 and a longer header
        // has its extra bytes skipped.
        stream->Seek(8 + vex_int64(headerlength), 0);
        for (vex_uint32 i = 0; i < count; i++)
        {
            vex_uint8 chunk[8];
            stream->ReadExact(chunk, 8);
            if (std::memcmp(chunk, "MTrk", 4) != 0)
                InvalidSMF(u"MTrk not found");
            // The track reads its data from the stream at once, which leaves the stream at the
            // next chunk header.
            Tracks.push_back(std::make_unique<tNYXSMFTrack>(this, stream.get(), BigEndian(chunk + 4, 4)));
        }
        TickPosition = 0;
        // Needs Division, set above, to work out TickRate.
        SetTempo(500000);
        std::memset(NotesOn, 0, sizeof(NotesOn));
        std::fill(std::begin(ChannelVolume), std::end(ChannelVolume), 100);
        Loaded = true;
        SetStatus(ssStop);
    }
    catch (...)
    {
        // Tracks read before the failure may remain in the list; Loaded being false keeps
        // StartPlaying away from them.
        Loaded = false;
        SetStatus(ssUnload);
        throw;
    }
}

// With Division 480 and 500000 us, TickRate is 480000 x 65536 / 500000 = 62914, about 0.96 ticks
// per ms. Zero or less falls back to 500000. The carry is a remainder over the old tempo and means
// nothing under the new one, so it restarts at 0.
void tVEXNI_MIDISoundBuffer::SetTempo(vex_int microseconds)
{
    Tempo = microseconds > 0 ? vex_uint64(microseconds) : 500000;
    TickCarry = 0;
    const vex_uint32 scaled = static_cast<vex_uint32>(Division) * 1000u;
    TickRate = static_cast<vex_int64>(vex_uint64(scaled) * 65536u / Tempo);
}

// ChannelVolume keeps the file's own value and scaling happens at sending, so repeated master
// changes do not pile up rounding: 100 at master 63 goes out as 49.
void tVEXNI_MIDISoundBuffer::SendChannelVolume(int channel)
{
    const vex_int scaled = ChannelVolume[channel] * MasterVolume / 127;
    NYXSendMIDIShort(vex_uint32(0xB0 + channel) | 7u << 8 | vex_uint32(scaled) << 16);
}

void tVEXNI_MIDISoundBuffer::SendChannelMessage(vex_uint8 status, vex_uint8 d1, vex_uint8 d2)
{
    const int c = status & 0x0F;
    const vex_uint32 msg = status | vex_uint32(d1) << 8 | vex_uint32(d2) << 16;
    switch (status & 0xF0)
    {
    case 0x80:
        // Note 64 is bit 0 of word 1. A data byte of 0x80 or more would index past the two words,
        // hence the test.
        if (d1 < 0x80)
            NotesOn[c][d1 >> 6] &= ~(vex_uint64(1) << (d1 & 63));
        break;
    case 0x90:
        // A file may play a channel without ever setting its volume. Sending it before the first
        // note makes the master volume count there too.
        if (!ChannelUsed[c])
            SendChannelVolume(c);
        ChannelUsed[c] = true;
        if (d1 < 0x80)
        {
            // A note-on with velocity 0 is a note-off.
            if (d2)
                NotesOn[c][d1 >> 6] |= vex_uint64(1) << (d1 & 63);
            else
                NotesOn[c][d1 >> 6] &= ~(vex_uint64(1) << (d1 & 63));
        }
        break;
    case 0xB0:
        // The scaled volume replaces the file's message; passing the original on as well would
        // undo the master volume.
        if (d1 == 7)
        {
            ChannelUsed[c] = true;
            ChannelVolume[c] = d2;
            SendChannelVolume(c);
            return;
        }
        // Reset all controllers: the volume follows the message, so the channel ends at the scaled
        // value whatever the synthesizer does with its own.
        if (d1 == 121)
        {
            ChannelUsed[c] = true;
            ChannelVolume[c] = 100;
            NYXSendMIDIShort(msg);
            SendChannelVolume(c);
            return;
        }
        break;
    }
    NYXSendMIDIShort(msg);
}

void tVEXNI_MIDISoundBuffer::NoticeSystemExclusive(const vex_uint8 *data, size_t length)
{
    auto is = [&](const vex_uint8 *pattern, size_t n) { return length >= n && std::memcmp(data, pattern, n) == 0; };
    if (!(is(GSReset, sizeof(GSReset)) || is(GSModeSet, sizeof(GSModeSet)) || is(GMSystemOn, sizeof(GMSystemOn)) ||
          is(XGSystemOn, sizeof(XGSystemOn))))
        return;
    // Set before the loop, so the first volume message waits out the 50 ms. The wait clears the
    // pause, and the other fifteen follow directly.
    NYXSetMIDIDelay(50);
    for (int c = 0; c < 16; c++)
    {
        ChannelVolume[c] = 100;
        ChannelUsed[c] = true;
        SendChannelVolume(c);
    }
}

bool tVEXNI_MIDISoundBuffer::StartPlaying()
{
    if (!Loaded || Playing)
        return false;
    std::lock_guard lock(NYXGetMIDILock());
    // Waking before Playing is set loses nothing: the thread's next pass needs the lock held here,
    // and by then Playing is true.
    if (MIDIThread)
        MIDIThread->WakeUp();
    // ChannelUsed still tells which channels the previous run touched; they get their controllers
    // reset (121) and the sustain pedal released (64 with 0) before the flags are cleared.
    for (int c = 0; c < 16; c++)
        if (ChannelUsed[c])
        {
            NYXSendMIDIShort(vex_uint32(0xB0 + c) | 121u << 8);
            NYXSendMIDIShort(vex_uint32(0xB0 + c) | 64u << 8);
        }
    for (int c = 0; c < 16; c++)
    {
        ChannelUsed[c] = false;
        NotesOn[c][0] = NotesOn[c][1] = 0;
        ChannelVolume[c] = 100;
    }
    // Time starts now, so the first step does not count the silence since the last run.
    LastTick = NYXGetMIDITick();
    Playing = true;
    return true;
}

bool tVEXNI_MIDISoundBuffer::StopPlaying()
{
    if (!Playing)
        return false;
    std::lock_guard lock(NYXGetMIDILock());
    Playing = false;
    for (int c = 0; c < 16; c++)
        if (ChannelUsed[c])
        {
            // All notes off (123), then the sustain pedal up, which could otherwise keep notes
            // ringing.
            NYXSendMIDIShort(vex_uint32(0xB0 + c) | 123u << 8);
            NYXSendMIDIShort(vex_uint32(0xB0 + c) | 64u << 8);
        }
    // Each note still marked as sounding also gets its own note-off (velocity 0), so silence does
    // not depend on the output obeying 123.
    for (int c = 0; c < 16; c++)
        if (ChannelUsed[c])
            for (int note = 0; note < 128; note++)
                if (NotesOn[c][note >> 6] >> (note & 63) & 1)
                    NYXSendMIDIShort(vex_uint32(0x90 + c) | vex_uint32(note) << 8);
    // Rewinds for the next start. ChannelUsed stays, since StartPlaying and SetMasterVolume still
    // need it.
    TickPosition = 0;
    SetTempo(500000);
    for (auto &track : Tracks)
        track->Reset();
    return true;
}

bool tVEXNI_MIDISoundBuffer::Step()
{
    if (!Playing)
        return false;
    const vex_int64 now = TickPosition >> 16;
    size_t unfinished = 0;
    for (;;)
    {
        tNYXSMFTrack *due = nullptr;
        unfinished = 0;
        for (auto &track : Tracks)
        {
            if (track->GetFinished())
                continue;
            unfinished++;
            // An event at tick 96 goes out once the position has reached 97. The strict comparison
            // between tracks lets the earlier track win a tie.
            if (track->GetNextTick() < vex_uint64(now) && (!due || track->GetNextTick() < due->GetNextTick()))
                due = track.get();
        }
        if (!unfinished || !due)
            break;
        const vex_uint64 t = due->GetNextTick();
        // Runs all events of this tick on the track before others get their turn, zero deltas
        // included.
        while (!due->GetFinished() && due->GetNextTick() == t)
            due->Step();
    }
    if (!unfinished)
    {
        // Stopping also rewinds, so a looping buffer can start again at once and its status never
        // leaves playing.
        StopPlaying();
        if (Looping)
            return StartPlaying();
        if (StatusSink)
            StatusSink->Post(ssStop);
        return false;
    }
    // Volume changes made while playing are gathered and sent once a step, however many came in
    // between.
    if (VolumeChanged)
    {
        VolumeChanged = false;
        for (int c = 0; c < 16; c++)
            if (ChannelUsed[c])
                SendChannelVolume(c);
    }
    const vex_uint64 tick = NYXGetMIDITick();
    vex_int64 elapsed = vex_int64(tick - LastTick);
    LastTick = tick;
    // After a gap of more than half a second the music resumes where it was, rather than sending a
    // burst of overdue events.
    if (elapsed > 500 || elapsed < 0)
        elapsed = 0;
    // TickRate x elapsed, with the fraction TickRate drops carried over: no drift against the tempo map
    const vex_uint64 perms = vex_uint64(static_cast<vex_uint32>(Division) * 1000u) * 65536u;
    // With Division 480, tempo 500000 and 5 ms: 157286400000 / 500000 = 314572, or 4.8 ticks, and
    // the remainder 400000 goes into the next step.
    const vex_uint64 exact = perms * vex_uint64(elapsed) + TickCarry;
    const vex_int64 advance = vex_int64(exact / Tempo); // below 2^31 x 1000 x 65536 x 500: no overflow
    TickCarry = exact % Tempo;
    TickPosition = advance > INT64_MAX - TickPosition ? INT64_MAX : TickPosition + advance;
    return true;
}

void tVEXNI_MIDISoundBuffer::SetMasterVolume(vex_int v)
{
    if (v == MasterVolume)
        return;
    MasterVolume = v;
    if (Playing)
    {
        VolumeChanged = true;
        return;
    }
    std::lock_guard lock(NYXGetMIDILock());
    for (int c = 0; c < 16; c++)
        if (ChannelUsed[c])
            SendChannelVolume(c);
}

// --- the buffer list ----------------------------------------------------------------------------------

void NYXAddMIDIBuffer(tVEXNI_MIDISoundBuffer *buffer)
{
    bool first;
    {
        // Being first is decided under the lock, so one caller does the opening below.
        std::lock_guard lock(NYXGetMIDILock());
        BufferList.push_back(buffer);
        first = BufferList.size() == 1;
    }
    if (!first)
        return;
    NYXStartTickWatch();
    NYXOpenMIDIOut(); // outside the lock: it opens the sound device
    std::lock_guard lock(NYXGetMIDILock());
    // Checked again because the lock was free while the output opened, and the buffer may have
    // been removed meanwhile.
    if (!MIDIThread && ThreadEnabled && !BufferList.empty())
        MIDIThread = new tNYXMIDIThread();
}

// Invalidate and the destructor both call this; the second call finds nothing and returns, so the
// shutdown below does not run twice for one buffer.
void NYXRemoveMIDIBuffer(tVEXNI_MIDISoundBuffer *buffer)
{
    {
        std::lock_guard lock(NYXGetMIDILock());
        auto it = std::find(BufferList.begin(), BufferList.end(), buffer);
        if (it == BufferList.end())
            return;
        BufferList.erase(it);
        if (!BufferList.empty())
            return;
    }
    DeleteMIDIThread(); // after the lock: the thread's last step may be waiting for it
    // Closed after the thread has ended, so no step is still sending.
    NYXCloseMIDIOut();
}

void NYXSetMIDIThreadEnabled(bool on) { ThreadEnabled = on; }
void NYXStepMIDIBuffers() { StepAll(); }
bool NYXHasMIDIThread()
{
    std::lock_guard lock(NYXGetMIDILock());
    return MIDIThread != nullptr;
}

// --- the class ----------------------------------------------------------------------------------------

vex_int32 NYXMIDISoundBufferClassID = -1;

namespace {

using NI = tVEXNI_MIDISoundBuffer;

class tVEXNC_MIDISoundBuffer : public tVEXNativeClass
{
public:
    tVEXNC_MIDISoundBuffer() : tVEXNativeClass(ttstr(u"MIDISoundBuffer"))
    {
        tNYXVolumePairMembers<NI, NYXMIDISoundBufferClassID>::Register(this, u"MIDISoundBuffer");
        const tVEXNativeMethodEntry added[] = {{u"midiOut", MIDIOut}};
        VEXNativeClassRegisterMethods(this, added, u"MIDISoundBuffer");
    }
    tVEXNativeInstance *CreateNativeInstance() override { return new tVEXNI_MIDISoundBuffer(); }

private:
    // Needs no instance: works on the class object and on any object.
    static vex_int32 MIDIOut(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
    {
        if (numparams < 1)
            return VEX_STATUS_BAD_PARAM_COUNT;
        // The octet is borrowed without a reference; the caller's parameter holds it during the
        // call. Any other value is accepted and sends nothing.
        if (tVEXVariantOctet *octet = params[0]->AsOctetNoAddRef())
            NYXMIDIOutData(octet->GetData(), static_cast<int>(octet->GetLength()));
        return VEX_STATUS_OK;
    }
};

} // namespace

tVEXNativeClass *NYXCreateMIDISoundBufferClassObject() { return new tVEXNC_MIDISoundBuffer(); }
