// The device half of a wave sound buffer: it pulls frames from the sample chain of the base half and
// streams them through two rings of 125 ms blocks into one secondary buffer of the sound device. The L2
// ring holds decoded frames in the chain's format and is kept filled by the buffer's decode thread; the
// L1 ring is the secondary buffer itself, in the output format, refilled one block per buffer every
// 60 ms by the shared fill thread. Every block carries the segment queue of its frames, from which the
// buffer answers its playing position and times its label events.
//
// Lock order: the wave buffer list lock, then BufferLock, then L2BufferLock, then L2CountLock. No sound
// lock is held while script code runs (status events are delivered after the locks are released), and
// a thread holding a buffer lock asks for the list lock only when it holds that already.
#pragma once

#include "NYXThread.h"
#include "NYXWaveDecoder.h"
#include "NYXWaveSoundBufferBase.h"
#include "platform/NYXDirectSound.h"
#include "platform/NYXDirectSoundDevice.h"
#include "platform/NYXWaveOutputFormat.h"

#include <atomic>
#include <climits>
#include <memory>
#include <vector>

class tNYXWaveSoundBufferDecodeThread;

// The answer of the label timing operations when no label is pending.
constexpr vex_int32 NYXNoLabelPending = INT32_MIN;

class tVEXNI_WaveSoundBuffer : public tVEXNI_BaseWaveSoundBuffer
{
public:
    tVEXNI_WaveSoundBuffer();
    ~tVEXNI_WaveSoundBuffer() override;

    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;
    void TimerBeatHandler() override;

    // --- Script operations (main thread) ---
    void Open(const ttstr &storage);
    void Play();
    void Stop();
    bool GetPaused() const { return Paused; }
    void SetPaused(bool on);
    vex_int64 GetSamplePosition();
    void SetSamplePosition(vex_int64 pos);
    vex_int64 GetPosition();
    void SetPosition(vex_int64 ms);
    vex_int64 GetTotalTime();
    bool GetLooping() const { return Looping; }
    void SetLooping(bool on);

    void SetVolume(vex_int volume) override;
    vex_int GetVolume() const override { return Volume; }
    void SetVolume2(vex_int volume);
    vex_int GetVolume2() const { return Volume2; }
    void SetPan(vex_int pan);
    vex_int GetPan() const { return Pan; }
    void SetPos(float x, float y, float z);
    void SetPosX(float x);
    void SetPosY(float y);
    void SetPosZ(float z);
    float GetPosX() const { return PosX; }
    float GetPosY() const { return PosY; }
    float GetPosZ() const { return PosZ; }
    // The rate that was set (the input rate at open; 0 before the first open).
    vex_int GetFrequency() const { return Frequency; }
    void SetFrequency(vex_int freq);
    vex_int GetBitsPerSample() const;
    vex_int GetChannels() const;

    bool GetUseVisBuffer() const { return UseVisBuffer; }
    void SetUseVisBuffer(bool on);
    // Up to frames frames of `channels` (the output's count, or 1 to mix down) 16-bit samples of what the
    // device plays `ahead` frames from now; answers the frames written.
    vex_int GetVisBuffer(vex_int16 *dest, vex_int frames, vex_int ahead, vex_int channels);

    // Pushes volume and pan (with the global and focus volumes) to the device buffer.
    void ApplyVolumeAndPan();

    // --- Operations of the threads ---
    // One L1 block (true = nothing written). Fill thread: fromtimer.
    bool FillNextL1Block(bool firstwrite, bool fromtimer);
    // One L2 block (true = one decoded).
    bool DecodeL2Block(bool firstwrite, bool fromdecodethread);
    // Queues the labels due at tick; answers ms to the next one, or NYXNoLabelPending.
    vex_int32 FireDueLabels(vex_uint64 tick);
    vex_int32 GetNextLabelDelay();
    bool GetFillEnabled() const { return FillEnabled.load(std::memory_order_acquire); }

    // Stops the sound and frees the device buffer and the rings (the next play makes new ones).
    void FreeDSBuffer();

    // The object of the script side, for holding it while the buffer is worked on.
    iVEXDispatch2 *GetOwnerObject() const { return GetOwnerNoAddRef(); }

private:
    void Unload();
    void StartStreaming();
    void StopStreaming();
    void SilenceBuffers();
    void ResetBlockQueues();
    void PrepareSoundBuffer();
    void MakeSoundBuffer(bool for3d);
    void FreeRings();
    void ReleaseDeviceBuffer();
    void ApplyPosition3D();
    void ApplyFrequency();
    void MakeVisBuffer();
    void FreeVisBuffer();
    void RaiseDecodePriority();
    void StopDecodeThread();
    // Posts the labels the fill thread handed over at the end of the data.
    void PostEndLabels();
    // The rate the device plays at: the set one, or the last accepted.
    vex_int64 EffectiveRate() const;
    // The rate positions are counted in: the open sound's (0 when nothing is open).
    vex_int64 PositionRate() const;

    bool EnsureL2Block();
    vex_uint32 TakeL2Block(void *dest, tNYXWaveSegmentQueue &queue);
    vex_int32 WriteL1Block(vex_uint32 offset, tNYXWaveSegmentQueue &queue);
    void MeasurePlayPosition(vex_int64 play);
    vex_int32 LabelDelayAt(vex_uint64 tick);
    vex_int64 EstimatedPosition(vex_uint64 tick) const;
    // Locks a region of the device buffer, restoring it once when it was lost.
    vex_int32 LockRegion(vex_uint32 offset, vex_uint32 bytes, void **p1, vex_uint32 *l1, void **p2, vex_uint32 *l2);

    IDirectSoundBuffer *DSBuffer = nullptr;
    IDirectSound3DBuffer *DS3DBuffer = nullptr;
    WAVEFORMATEXTENSIBLE OutputFormat{};
    tNYXWaveFormat LastInputFormat{};
    tNYXWaveFormat InputFormat{};
    vex_int32 L1BufferBytes = 0;
    vex_uint32 BlockBytes = 0;
    vex_uint32 BlockSamples = 0;
    vex_int32 L2BlockBytes = 0;
    vex_int32 L2BlockCount = 0;
    vex_int32 L1BlockCount = 0;
    vex_int32 L2BufferBytes = 0;
    std::vector<vex_uint8> L2Buffer;
    tNYXCriticalSection BufferLock;
    tNYXCriticalSection L2BufferLock;
    tNYXCriticalSection L2CountLock;
    std::unique_ptr<tNYXWaveDecoder> Decoder;
    std::unique_ptr<tNYXWaveSoundBufferDecodeThread> DecodeThread;
    std::atomic<bool> FillEnabled{false};
    std::atomic<bool> Playing{false};
    std::atomic<bool> DSPlaying{false};
    bool Paused = false;
    bool UseVisBuffer = false;
    vex_int32 LastPlayPosition = 0;
    vex_int32 NextWriteBlock = 0;
    vex_int32 StopPosition = -1;
    vex_int32 L2ReadBlock = 0;
    vex_int32 L2WriteBlock = 0;
    vex_int32 L2FilledBlocks = 0;
    bool L2Ended = false;
    std::vector<vex_uint8> VisBuffer;
    std::vector<vex_uint32> L2BlockSamples;
    std::vector<tNYXWaveSegmentQueue> L1Segments;
    std::vector<tNYXWaveLabel> LabelEvents;
    std::vector<tNYXWaveLabel> EndLabels; // pending at the end of the data, for the main thread
    std::vector<vex_int64> L1BlockPositions;
    std::vector<tNYXWaveSegmentQueue> L2Segments;
    vex_int64 WrittenSamples = 0;
    vex_int64 PlayedSamples = -1;
    vex_uint64 PlayedSamplesTick = 0;
    bool Looping = false;
    vex_int Volume = 100000, Volume2 = 100000;
    vex_int Frequency = 0;
    vex_int AcceptedFrequency = 0; // the last rate the device took
    bool PanControl = false, FrequencyControl = false;
    vex_int Pan = 0;
    float PosX = 0, PosY = 0, PosZ = 0;
};

// The WaveSoundBuffer class object with every member (the global class table's row).
tVEXNativeClass *NYXCreateWaveSoundBufferClassObject();

// --- The list of wave buffers and its threads -------------------------------------------------------
void NYXAddWaveBuffer(tVEXNI_WaveSoundBuffer *buffer);
void NYXRemoveWaveBuffer(tVEXNI_WaveSoundBuffer *buffer);
// Stops every wave buffer and frees its device buffer; without status events when suppressevents.
// Handlers run during the walk may make or free buffers.
void NYXStopAllWaveBuffers(bool suppressevents);
// Re-applies every buffer's volume and pan (the device's refresher).
void NYXRefreshWaveBufferVolumes();
// Makes the fill thread when needed and wakes it (main thread).
void NYXEnsureWaveFillThread();
// Lets the fill thread park once no buffer needs filling.
void NYXCheckWaveFillThreadSuspend();
// Asks the fill thread to fire label events delay ms from now (not for NYXNoLabelPending). Called with
// the list lock held or with no sound lock held.
void NYXScheduleLabelEvent(vex_int32 delay);
// Whether a fill thread exists (tests).
bool NYXHasWaveFillThread();

// The decode thread of one buffer.
class tNYXWaveSoundBufferDecodeThread : public tNYXThread
{
public:
    explicit tNYXWaveSoundBufferDecodeThread(tVEXNI_WaveSoundBuffer *owner);
    ~tNYXWaveSoundBufferDecodeThread() override;
    void Start();
    // Returns once the block in progress is done.
    void Stop();
    bool GetDecoding() const { return Decoding.load(std::memory_order_acquire); }

protected:
    void Execute() override;

private:
    tVEXNI_WaveSoundBuffer *Owner;
    tNYXThreadEvent Event;
    tNYXCriticalSection BlockLock;
    std::atomic<bool> Decoding{false};
};
