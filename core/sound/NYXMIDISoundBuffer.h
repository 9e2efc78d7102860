// MIDISoundBuffer: plays a standard MIDI file (format 0 or 1) through the process's MIDI output. One
// MIDI thread steps every MIDI buffer every 5 ms: each step sends the events whose time the buffer's
// position has passed, in time order over all tracks, and moves the position on by the real time gone.
#pragma once

#include "NYXSoundBuffer.h"

#include <memory>
#include <vector>

class tVEXNI_MIDISoundBuffer;
class tNYXMainThreadSink;
class tVEXBinaryStream;

// One track of a file: its bytes after the track header and a cursor over them.
class tNYXSMFTrack
{
public:
    // Reads exactly size bytes (a short read raises the stream's read error) and resets.
    tNYXSMFTrack(tVEXNI_MIDISoundBuffer *owner, tVEXBinaryStream *stream, vex_uint32 size);
    // Back to the first event.
    void Reset();
    // Runs the event at the cursor and reads the next delta time.
    void Step();
    vex_uint64 GetNextTick() const { return NextTick; }
    bool GetFinished() const { return Finished; }

private:
    bool ReadNumber(vex_uint64 &value); // a variable-length number; false when cut off by the end
    bool Left(vex_uint64 count) const { return count <= Data.size() - Cursor; }
    void RunEvent();

    std::vector<vex_uint8> Data;
    size_t Cursor = 0;
    vex_uint64 NextTick = 0; // unsigned: deltas add up without overflow
    vex_uint8 RunningStatus = 0;
    bool Finished = false;
    tVEXNI_MIDISoundBuffer *Owner;
};

class tVEXNI_BaseMIDISoundBuffer : public tVEXNI_VolumePairSoundBuffer
{
};

class tVEXNI_MIDISoundBuffer : public tVEXNI_BaseMIDISoundBuffer
{
public:
    tVEXNI_MIDISoundBuffer();
    ~tVEXNI_MIDISoundBuffer() override;
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;

    void Open(const ttstr &storagename) { LoadSMF(storagename); }
    void Play();
    void Stop();

    // --- the player
    void LoadSMF(const ttstr &storagename);
    bool StartPlaying();
    bool StopPlaying();
    // One step of the MIDI thread (under the MIDI lock); false once the buffer is not playing.
    bool Step();
    void SetTempo(vex_int microseconds);
    void SetMasterVolume(vex_int v);
    vex_int GetMasterVolume() const { return MasterVolume; }
    vex_int64 GetTickRate() const { return TickRate; }

    // What the track's events do to the channels, then the message sent (short: status | d1 << 8 | d2 << 16).
    void SendChannelMessage(vex_uint8 status, vex_uint8 d1, vex_uint8 d2);
    // A system-exclusive message just sent; a reset message delays the next one and restores the volumes.
    void NoticeSystemExclusive(const vex_uint8 *data, size_t length);

protected:
    // The MIDI volume: the combined volume x 127 / 100000.
    void ApplyVolume() override;

private:
    void SendChannelVolume(int channel);
    void DeleteTracks();

    std::vector<std::unique_ptr<tNYXSMFTrack>> Tracks;
    vex_int Division = 0;
    vex_int64 TickPosition = 0; // ticks x 65536
    vex_int64 TickRate = 0;     // ticks x 65536 per ms
    vex_uint64 Tempo = 500000;  // us per quarter note
    vex_uint64 TickCarry = 0;   // what TickRate's truncation has dropped so far, x Tempo
    bool ChannelUsed[16] = {};
    vex_uint64 NotesOn[16][2] = {};
    vex_int ChannelVolume[16];
    vex_int MasterVolume = 127;
    bool Playing = false, Loaded = false, VolumeChanged = false;
    vex_uint64 LastTick = 0;
    std::unique_ptr<tNYXMainThreadSink> StatusSink; // the end of the music reaches the main thread here
};

void NYXAddMIDIBuffer(tVEXNI_MIDISoundBuffer *buffer);
void NYXRemoveMIDIBuffer(tVEXNI_MIDISoundBuffer *buffer);

// The MIDISoundBuffer class object (the global class table's row).
tVEXNativeClass *NYXCreateMIDISoundBufferClassObject();

// --- for tests ----------------------------------------------------------------------------------------
// Off: no MIDI thread is made, and the test steps the buffers itself (one pass of the thread's loop).
void NYXSetMIDIThreadEnabled(bool on);
void NYXStepMIDIBuffers();
bool NYXHasMIDIThread();
