// Opening, playing, stopping and positions of a wave buffer; the two ring fills; label timing; the device
// buffer with its format fall-backs, volume, pan, 3D position, frequency and the visualization copy.
#include "NYXWaveSoundBuffer.h"

#include "NYXLog.h"
#include "VEXError.h"
#include "NYXMessages.h"
#include "NYXRandom.h"
#include "NYXStorages.h"
#include "NYXTickCount.h"
#include "NYXPluginWaveDecoders.h"
#include "NYXWaveLoopManager.h"
#include "NYXWaveSoundOptions.h"

#include <algorithm>
#include <cstring>

namespace {

// Plays one decoded sound through a looping device buffer fed from a ring of decoded blocks.
// DecodeL2Block pulls blocks through the filter chain into the L2 ring, and FillNextL1Block
// converts them by way of TakeL2Block into the L1 ring, the device buffer, ahead of the play
// cursor. The output position kept for each L1 block drives label timing. BufferLock guards the
// device side and L2BufferLock the decoding; where both are held, BufferLock is taken first.
// L2CountLock covers the filled count alone. The decode thread is stopped before the rings are
// remade.
constexpr vex_int BlockMilliseconds = 125;

// Raises "cannot create a secondary buffer" with the reason and the input format.
[[noreturn]] void ThrowCannotCreate(const ttstr &reason, const tNYXWaveFormat &input)
{
    const ttstr format = ttstr(u"frequency=") + ttstr(static_cast<vex_int>(input.SamplesPerSec)) +
                         ttstr(u"/channels=") + ttstr(static_cast<vex_int>(input.Channels)) + ttstr(u"/bits=") +
                         ttstr(static_cast<vex_int>(input.BitsPerSample));
    NYXThrowExceptionMessage(NYXCannotCreateDSSecondaryBuffer, reason, format);
}

// The total sample count is left out, so two sounds of different length with the same layout can
// use one device buffer in turn.
bool SameFormat(const tNYXWaveFormat &a, const tNYXWaveFormat &b)
{
    return a.SamplesPerSec == b.SamplesPerSec && a.Channels == b.Channels && a.BitsPerSample == b.BitsPerSample &&
           a.BytesPerSample == b.BytesPerSample && a.SpeakerConfig == b.SpeakerConfig && a.IsFloat == b.IsFloat;
}

// Keeps the low 32 bits, because label offsets are kept modulo 2^32: 2147483648 becomes
// -2147483648. A difference passed through here still orders two offsets rightly while they lie
// less than 2^31 samples apart.
vex_int32 Wrap32(vex_int64 v)
{
    return static_cast<vex_int32>(static_cast<vex_uint32>(v));
}

bool OutputIsFloat(const WAVEFORMATEXTENSIBLE &f)
{
    return f.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
           (f.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
            std::memcmp(&f.SubFormat, &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof(NYXGUID)) == 0);
}

} // namespace

// --- Construction -------------------------------------------------------------------------------------

tVEXNI_WaveSoundBuffer::tVEXNI_WaveSoundBuffer()
{
    NYXReadWaveSoundOptions();
    NYXGetLevelTable();
    DecodeThread = std::make_unique<tNYXWaveSoundBufferDecodeThread>(this);
}

tVEXNI_WaveSoundBuffer::~tVEXNI_WaveSoundBuffer()
{
    // normally done by Invalidate; a buffer destroyed without it must not stay listed
    NYXRemoveWaveBuffer(this);
    // The thread goes first, since it decodes through this object and would otherwise run on
    // members being deleted. The loop manager holds a raw pointer to the decoder, so it is deleted
    // here, before the Decoder member is destroyed.
    DecodeThread.reset();
    if (LoopManager)
    {
        delete LoopManager;
        LoopManager = nullptr;
    }
    if (DS3DBuffer)
        DS3DBuffer->Release();
    if (DSBuffer)
        DSBuffer->Release();
}

vex_int32 tVEXNI_WaveSoundBuffer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object)
{
    vex_int32 status = tVEXNI_BaseWaveSoundBuffer::Construct(numparams, params, object);
    if (status < 0)
        return status;
    NYXRegisterPluginWaveDecoderCreators();
    NYXAddWaveBuffer(this);
    return VEX_STATUS_OK;
}

void tVEXNI_WaveSoundBuffer::Invalidate()
{
    // Unload comes before FreeDSBuffer, because stopping still uses the device buffer; the thread
    // object goes last. Afterwards DecodeThread is null, which is why its users test it first.
    tVEXNI_BaseWaveSoundBuffer::Invalidate();
    Unload();
    FreeDSBuffer();
    NYXRemoveWaveBuffer(this);
    DecodeThread.reset();
}

// --- Open and close -----------------------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::Open(const ttstr &storage)
{
    NYXKeepPrimaryBufferPlaying();
    Unload();
    if (!GetOwnerNoAddRef()) // a status handler let go of this buffer
        return;
    try
    {
        tNYXWaveDecoder *decoder = NYXCreateWaveDecoder(storage);
        if (!decoder)
            return; // the decoders are gone: the process is ending
        Decoder.reset(decoder);
        LoopManager = new tNYXWaveLoopManager();
        LoopManager->SetDecoder(Decoder.get());
        LoopManager->SetLooping(Looping);
        RebuildFilterChain();
        // The format is taken from the end of the filter chain and not from the decoder, because
        // the L2 ring holds filtered data.
        InputFormat = FilterOutput->GetFormat();
        Frequency = static_cast<vex_int>(InputFormat.SamplesPerSec);
        AcceptedFrequency = Frequency;

        const ttstr sliname = storage + ttstr(u".sli");
        if (NYXIsExistentStorage(sliname))
        {
            std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(sliname, NYX_BS_READ));
            const vex_uint32 size = static_cast<vex_uint32>(stream->GetSize());
            // ReadInformation gets a pointer without a length, so one extra zero byte ends the
            // text. An empty file gives an empty string.
            std::vector<char> text(static_cast<size_t>(size) + 1, 0);
            stream->ReadExact(text.data(), size);
            if (!LoopManager->ReadInformation(text.data()))
                NYXThrowExceptionMessage(NYXInvalidLoopInformation, sliname);
            ClearLabelsObject();
        }
    }
    catch (...)
    {
        // A failure at any step above leaves the buffer unloaded rather than half open, and the
        // caller still gets the original error.
        Unload();
        throw;
    }
    SetStatus(ssStop);
}

void tVEXNI_WaveSoundBuffer::Unload()
{
    Stop();
    FillEnabled = false;
    NYXCheckWaveFillThreadSuspend();
    // Stopped before the locks are taken, because the decode thread needs the L2 lock to finish
    // its block.
    StopDecodeThread();
    {
        tNYXCriticalSectionHolder buffer(BufferLock);
        tNYXCriticalSectionHolder l2(L2BufferLock);
        // a status handler run by Stop may have started the sound again
        FillEnabled = false;
        if (DSBuffer)
            DSBuffer->Stop();
        // Taken down from the output end: the filter chain, then the loop manager, then the
        // decoder the manager points to. The other order would leave pointers to deleted objects.
        ClearFilterChain();
        delete LoopManager;
        LoopManager = nullptr;
        Decoder.reset();
        Playing = false;
        DSPlaying = false;
        Paused = false;
        EndLabels.clear();
        ResetBlockQueues();
    }
    SetStatus(ssUnload);
}

// --- Play and stop ------------------------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::Play()
{
    if (!Decoder || Playing)
        return;
    // Labels left over from a run that reached its end are raised first, so they do not arrive
    // after the new play status.
    PostEndLabels();
    StopStreaming();
    NYXKeepPrimaryBufferPlaying();
    RaiseDecodePriority();
    StartStreaming();
    // status handlers may play, stop or open buffers: no lock is held here
    SetStatus(ssPlay);
}

// SetSamplePosition uses this too, so it sets no status and leaves Paused alone. Methods called in
// the locked part take the same locks again, so these have to be re-entrant.
void tVEXNI_WaveSoundBuffer::StartStreaming()
{
    if (!Decoder)
        return;
    NYXKeepPrimaryBufferPlaying();
    // the decode thread rests while the rings may be remade
    StopDecodeThread();
    vex_int32 delay;
    {
        tNYXCriticalSectionHolder buffer(BufferLock);
        tNYXCriticalSectionHolder l2(L2BufferLock);
        PrepareSoundBuffer();
        ResetFilters();
        // PrepareSoundBuffer can throw, so the flag is set only after it. It must be set before
        // the fills, since FillNextL1Block writes nothing while it is false.
        Playing = true;
        // One block is decoded and written to L1 block 0, then up to three more, so about half a
        // second (4 * 125 ms) is ready before playback starts. With a ring of two blocks the later
        // calls find none free and write nothing.
        DecodeL2Block(true, false);
        FillNextL1Block(true, false);
        for (int i = 0; i < 3; i++)
            FillNextL1Block(false, false);
        // A paused sound is filled but not started; the first timer fill after the pause ends
        // starts it.
        if (!Paused)
        {
            DSBuffer->Play(0, 0, DSBPLAY_LOOPING);
            DSPlaying = true;
        }
        MeasurePlayPosition(-1);
        delay = GetNextLabelDelay();
    }
    FillEnabled = true;
    // the thread first: a label request made while none exists would be lost
    NYXEnsureWaveFillThread();
    NYXScheduleLabelEvent(delay);
    if (DecodeThread)
        DecodeThread->Start();
}

// Silences the device and marks the sound as not playing, but leaves the rings filled and the
// decode thread running. A caller that moves the decode position has to stop that thread itself.
void tVEXNI_WaveSoundBuffer::StopStreaming()
{
    if (!Decoder || !DSBuffer)
        return;
    RaiseDecodePriority();
    tNYXCriticalSectionHolder buffer(BufferLock);
    tNYXCriticalSectionHolder l2(L2BufferLock);
    DSBuffer->Stop();
    DSPlaying = false;
    Playing = false;
}

void tVEXNI_WaveSoundBuffer::Stop()
{
    StopStreaming();
    FillEnabled = false;
    NYXCheckWaveFillThreadSuspend();
    StopDecodeThread();
    if (LoopManager)
        LoopManager->SetPosition(0); // a stopped sound starts again from the beginning
    PostEndLabels();
    // Unload comes through here with nothing open as well, and an unloaded buffer must not turn
    // into a stopped one.
    if (GetStatus() != ssUnload)
        SetStatus(ssStop);
}

// Just records the wish. The next timer call of FillNextL1Block stops or restarts the device, so
// the change is heard with a short delay and the play cursor stays where it was.
void tVEXNI_WaveSoundBuffer::SetPaused(bool on)
{
    RaiseDecodePriority();
    tNYXCriticalSectionHolder buffer(BufferLock);
    tNYXCriticalSectionHolder l2(L2BufferLock);
    Paused = on;
}

void tVEXNI_WaveSoundBuffer::TimerBeatHandler()
{
    tVEXNI_BaseWaveSoundBuffer::TimerBeatHandler();
    if (!GetOwnerNoAddRef() || GetStatus() != ssPlay || Playing)
        return;
    // the fill thread found the end of the data
    FillEnabled = false;
    NYXCheckWaveFillThreadSuspend();
    StopDecodeThread();
    PostEndLabels();
    SetStatusAsync(ssStop);
}

// The labels are swapped out under the lock and raised after it is released, so a handler can call
// back into this buffer without holding up the fill thread.
void tVEXNI_WaveSoundBuffer::PostEndLabels()
{
    std::vector<tNYXWaveLabel> labels;
    {
        tNYXCriticalSectionHolder buffer(BufferLock);
        labels.swap(EndLabels);
    }
    for (const tNYXWaveLabel &label : labels)
        InvokeLabelEvent(label.Name);
}

// Called before waiting for a lock that the decode thread may hold; a thread that is not decoding
// is left alone.
void tVEXNI_WaveSoundBuffer::RaiseDecodePriority()
{
    if (DecodeThread && DecodeThread->GetDecoding())
        DecodeThread->SetPriority(NYXGetWaveSoundOptions().HighDecodePriority);
}

void tVEXNI_WaveSoundBuffer::StopDecodeThread()
{
    if (DecodeThread)
        DecodeThread->Stop();
}

void tVEXNI_WaveSoundBuffer::SetLooping(bool on)
{
    Looping = on;
    // decoding reads the flag under the L2 lock
    tNYXCriticalSectionHolder l2(L2BufferLock);
    if (LoopManager)
        LoopManager->SetLooping(on);
}

// --- Rings --------------------------------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::ResetBlockQueues()
{
    // the fill thread calls it at the end of the data while the decode thread may hold the L2 ring
    tNYXCriticalSectionHolder l2(L2BufferLock);
    for (tNYXWaveSegmentQueue &q : L1Segments)
        q.Clear();
    for (tNYXWaveSegmentQueue &q : L2Segments)
        q.Clear();
    // A position of -1 marks a block without valid data, which MeasurePlayPosition skips.
    // WrittenSamples restarts at 0 below, so that block positions and label offsets share one
    // origin.
    std::fill(L1BlockPositions.begin(), L1BlockPositions.end(), -1);
    LabelEvents.clear();
    WrittenSamples = 0;
}

vex_int32 tVEXNI_WaveSoundBuffer::LockRegion(vex_uint32 offset, vex_uint32 bytes, void **p1, vex_uint32 *l1,
                                             void **p2, vex_uint32 *l2)
{
    // A lost buffer has given up its memory. Restore brings the memory back but not the samples,
    // and the lock is tried once more; a second failure goes to the caller.
    HRESULT hr = DSBuffer->Lock(offset, bytes, p1, l1, p2, l2, 0);
    if (hr == DSERR_BUFFERLOST)
    {
        DSBuffer->Restore();
        hr = DSBuffer->Lock(offset, bytes, p1, l1, p2, l2, 0);
    }
    return hr;
}

void tVEXNI_WaveSoundBuffer::SilenceBuffers()
{
    if (DSBuffer)
    {
        // The cursor is put at 0 so that block 0, the first one StartStreaming writes, is also the
        // first one heard.
        DSBuffer->SetCurrentPosition(0);
        void *p1 = nullptr, *p2 = nullptr;
        vex_uint32 l1 = 0, l2 = 0;
        if (!NYXFailed(LockRegion(0, static_cast<vex_uint32>(L1BufferBytes), &p1, &l1, &p2, &l2)))
        {
            NYXFillSilence(p1, static_cast<vex_int32>(l1), OutputFormat);
            DSBuffer->Unlock(p1, l1, p2, l2);
        }
        DSBuffer->SetCurrentPosition(0);
        if (!L2Buffer.empty())
        {
            // L2 holds the input format: 8-bit input is unsigned
            std::memset(L2Buffer.data(), InputFormat.BytesPerSample == 1 && !InputFormat.IsFloat ? 0x80 : 0,
                        L2Buffer.size());
        }
    }
    ResetBlockQueues();
}

// Decodes one block into the L2 ring and returns false when there is no ring or no free block. A
// first write empties the ring beforehand. After the end of the data it still hands out blocks,
// with 0 samples, which TakeL2Block turns into silence.
bool tVEXNI_WaveSoundBuffer::DecodeL2Block(bool firstwrite, bool fromdecodethread)
{
    if (!fromdecodethread && DecodeThread && DecodeThread->GetDecoding())
        DecodeThread->SetPriority(5);
    tNYXCriticalSectionHolder l2(L2BufferLock);
    if (L2BlockCount <= 0 || L2Buffer.empty())
        return false;
    if (firstwrite)
    {
        L2ReadBlock = L2WriteBlock = 0;
        {
            tNYXCriticalSectionHolder count(L2CountLock);
            L2FilledBlocks = 0;
        }
        L2Ended = false;
        std::fill(L2BlockSamples.begin(), L2BlockSamples.end(), 0);
    }
    vex_int32 filled;
    {
        tNYXCriticalSectionHolder count(L2CountLock);
        filled = L2FilledBlocks;
    }
    if (filled >= L2BlockCount)
        return false;
    UpdateFilters();
    const vex_int32 b = L2WriteBlock;
    L2Segments[b].Clear();
    vex_uint rendered = 0;
    if (!L2Ended && FilterOutput)
    {
        try
        {
            FilterOutput->Decode(L2Buffer.data() + static_cast<size_t>(b) * L2BlockBytes, BlockSamples, rendered,
                                 L2Segments[b]);
        }
        catch (...)
        {
            // a failing source ends the sound like the end of its data
            rendered = 0;
            L2Segments[b].Clear();
        }
        if (rendered > BlockSamples)
            rendered = BlockSamples;
        // A short block marks the end: with 5512 samples asked for and 1000 delivered, Decode is
        // not called again until a first write clears the flag.
        if (rendered < BlockSamples)
            L2Ended = true;
    }
    L2BlockSamples[b] = rendered;
    L2WriteBlock = (b + 1) % L2BlockCount;
    {
        // Counted last, so TakeL2Block, which may run without the L2 lock, sees a block only once
        // its data, segments and length are complete.
        tNYXCriticalSectionHolder count(L2CountLock);
        L2FilledBlocks++;
    }
    return true;
}

// Decodes on the calling thread when no block is ready. After the end of the data it decodes
// nothing, and TakeL2Block supplies silence.
bool tVEXNI_WaveSoundBuffer::EnsureL2Block()
{
    vex_int32 filled;
    {
        tNYXCriticalSectionHolder count(L2CountLock);
        filled = L2FilledBlocks;
    }
    bool decoded = false;
    if (filled == 0 && !L2Ended)
        decoded = DecodeL2Block(false, false);
    RaiseDecodePriority();
    return decoded;
}

vex_uint32 tVEXNI_WaveSoundBuffer::TakeL2Block(void *dest, tNYXWaveSegmentQueue &queue)
{
    // Without L2BufferLock: the decode thread only writes the block after the filled ones, and the count
    // hands each block over (taken here after the decode thread counted it, given back by the decrement
    // below). The fill thread so never waits for a block being decoded while others are ready.
    vex_int32 filled;
    {
        tNYXCriticalSectionHolder count(L2CountLock);
        filled = L2FilledBlocks;
    }
    if (filled <= 0 || L2BlockCount <= 0)
    {
        // nothing decoded (the data has ended): silence
        queue.Clear();
        NYXFillSilenceFrames(dest, static_cast<vex_int32>(BlockSamples), OutputFormat);
        return 0;
    }
    const vex_int32 b = L2ReadBlock;
    const vex_uint32 n = L2BlockSamples[b];
    queue.AssignDetached(L2Segments[b]); // the decode thread keeps and clears the ring's queues
    NYXConvertToOutputFormat(dest, L2Buffer.data() + static_cast<size_t>(b) * L2BlockBytes, static_cast<vex_int32>(n),
                             InputFormat, OutputFormat);
    // The rest of a short block is silenced: with 5512 samples a block, n = 1000 and 4-byte
    // frames, silence starts at byte 4000 and covers 4512 frames. WriteL1Block finds the end of
    // the sound from the returned n.
    if (n < BlockSamples)
        NYXFillSilenceFrames(static_cast<vex_uint8 *>(dest) + static_cast<size_t>(n) * OutputFormat.Format.nBlockAlign,
                             static_cast<vex_int32>(BlockSamples - n), OutputFormat);
    L2ReadBlock = (b + 1) % L2BlockCount;
    {
        tNYXCriticalSectionHolder count(L2CountLock);
        L2FilledBlocks--;
    }
    return n;
}

vex_int32 tVEXNI_WaveSoundBuffer::WriteL1Block(vex_uint32 offset, tNYXWaveSegmentQueue &queue)
{
    queue.Clear();
    void *p1 = nullptr, *p2 = nullptr;
    vex_uint32 l1 = 0, l2 = 0;
    const HRESULT hr = LockRegion(offset, BlockBytes, &p1, &l1, &p2, &l2);
    if (NYXFailed(hr))
        return hr;
    vex_uint32 n;
    // The visualization copy has the same layout as the device buffer, so one offset serves both.
    // The block is made in ordinary memory and then copied, so device memory is not read back.
    if (UseVisBuffer && VisBuffer.size() >= static_cast<size_t>(offset) + BlockBytes)
    {
        n = TakeL2Block(VisBuffer.data() + offset, queue);
        std::memcpy(p1, VisBuffer.data() + offset, std::min(l1, BlockBytes));
    }
    else if (l1 >= BlockBytes)
    {
        n = TakeL2Block(p1, queue);
    }
    else
    {
        std::vector<vex_uint8> block(BlockBytes);
        n = TakeL2Block(block.data(), queue);
        std::memcpy(p1, block.data(), l1);
    }
    // Remembers the first byte after the last sample, once, until a first write clears it. For
    // block 3 of 22048 bytes with 1000 four-byte frames this is 66144 + 4000 = 70144.
    if (StopPosition == -1 && n < BlockSamples)
        StopPosition = static_cast<vex_int32>(offset + n * OutputFormat.Format.nBlockAlign);
    DSBuffer->Unlock(p1, l1, p2, l2);
    return hr;
}

// Writes the next L1 block if the cursors leave one free. The result is true when nothing was
// written, which includes a paused, stopped or ended sound, and false after a block was taken up.
bool tVEXNI_WaveSoundBuffer::FillNextL1Block(bool firstwrite, bool fromtimer)
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!DSBuffer || !Decoder || !Playing || L1BlockCount <= 0)
        return true;
    if (fromtimer)
    {
        if (Paused)
        {
            if (DSPlaying)
            {
                DSBuffer->Stop();
                DSPlaying = false;
            }
            return true;
        }
        if (!DSPlaying)
        {
            DSBuffer->Play(0, 0, DSBPLAY_LOOPING);
            DSPlaying = true;
        }
    }
    vex_int32 filled;
    {
        tNYXCriticalSectionHolder count(L2CountLock);
        filled = L2FilledBlocks;
    }
    if (DecodeThread && DecodeThread->GetDecoding() && filled < 8)
        DecodeThread->SetPriority(3);
    vex_uint32 play = 0, write = 0;
    if (NYXFailed(DSBuffer->GetCurrentPosition(&play, &write)))
        return true;
    NYXPushEnvironNoise(&play, 4);
    NYXPushEnvironNoise(&write, 4);

    vex_int32 block;
    if (firstwrite)
    {
        block = 0;
        StopPosition = -1;
        NextWriteBlock = 1;
    }
    else
    {
        MeasurePlayPosition(play);
        if (StopPosition != -1)
        {
            // The stop position counts as passed when it lies from the last cursor up to, but not
            // including, the present one. Going from 90000 to 2000 the cursor has wrapped, so
            // 95000 and 1000 are passed and 50000 is not.
            const vex_int32 last = LastPlayPosition, now = static_cast<vex_int32>(play);
            const bool passed = last <= now ? (last <= StopPosition && StopPosition < now)
                                            : (StopPosition >= last || StopPosition < now);
            if (passed)
            {
                // the labels still pending go to the main thread, which posts them before "stop"
                EndLabels.insert(EndLabels.end(), LabelEvents.begin(), LabelEvents.end());
                LabelEvents.clear();
                DSBuffer->Stop();
                ResetBlockQueues();
                DSPlaying = false;
                // The status stays at play here; TimerBeatHandler sees the two disagree and
                // finishes the stop on the main thread.
                Playing = false;
                if (LoopManager)
                    LoopManager->SetPosition(0);
                return true;
            }
        }
        const vex_int32 count = L1BlockCount;
        const vex_int32 wb = static_cast<vex_int32>(write / BlockBytes);
        const vex_int32 pb = static_cast<vex_int32>(play / BlockBytes);
        vex_int32 e = (wb - NextWriteBlock) % count;
        if (e < 0)
            e += count;
        vex_int32 d = (wb - pb) % count;
        if (d < 0)
            d += count;
        // e is how far NextWriteBlock lies behind the block of the write cursor, d how far the
        // play cursor's block does. Blocks from play to write are in use. With 8 blocks, play in 2
        // and write in 3, d is 1: next block 2 gives e = 1 and waits, while next block 4 gives e =
        // 7 and is filled.
        if (d >= e)
            return true;
        block = NextWriteBlock;
        NextWriteBlock = (NextWriteBlock + 1) % count;
    }
    // Updated only when a block is written, so the end test above covers what was played since
    // that write.
    LastPlayPosition = static_cast<vex_int32>(play);
    const vex_uint32 offset = static_cast<vex_uint32>(block) * BlockBytes;
    tNYXWaveSegmentQueue &queue = L1Segments[block];
    // With two or more blocks ready, the fill need not wait for a block being decoded. With one or
    // none, the L2 lock keeps the decode thread out while a block is decoded here if needed and
    // then taken.
    if (filled > 1)
    {
        WriteL1Block(offset, queue);
    }
    else
    {
        tNYXCriticalSectionHolder l2(L2BufferLock);
        EnsureL2Block();
        WriteL1Block(offset, queue);
    }
    if (!queue.GetLabels().empty())
    {
        // Offsets in the queue count from the start of the block; adding WrittenSamples makes them
        // positions in the whole output. Offset 100 in the third block of 5512 samples becomes
        // 11124.
        const vex_int32 base = Wrap32(WrittenSamples);
        for (const tNYXWaveLabel &label : queue.GetLabels())
        {
            // pending labels go to the main thread, while the block's queue stays with this one
            tNYXWaveLabel copy = label.Detached();
            copy.Offset = Wrap32(static_cast<vex_int64>(label.Offset) + base);
            LabelEvents.push_back(copy);
        }
        // Compares the wrapped difference: 2147483647 sorts before -2147483648, the sample right
        // after it, because the difference wraps to -1. The stable sort keeps labels of the same
        // sample in their order.
        std::stable_sort(LabelEvents.begin(), LabelEvents.end(), [](const tNYXWaveLabel &a, const tNYXWaveLabel &b) {
            return Wrap32(static_cast<vex_int64>(a.Offset) - b.Offset) < 0;
        });
        // the fill thread holds the list lock; inside StartStreaming the request follows the unlock
        if (fromtimer)
            NYXScheduleLabelEvent(GetNextLabelDelay());
    }
    // Stored before the count moves on, so it is the output sample at which this block starts.
    L1BlockPositions[block] = WrittenSamples;
    WrittenSamples += BlockSamples;
    return false;
}

// --- Positions and labels -----------------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::MeasurePlayPosition(vex_int64 play)
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!DSBuffer || BlockBytes == 0 || L1BlockPositions.empty())
        return;
    if (play == -1)
    {
        vex_uint32 p = 0;
        if (NYXFailed(DSBuffer->GetCurrentPosition(&p, nullptr)))
            return;
        play = p;
    }
    // Finds the block under the cursor and adds the frames played in it to the block's start. With
    // 22048-byte blocks of 4-byte frames, cursor 30000 is block 1, frame 7952 / 4 = 1988, so 5512
    // + 1988 = 7500 on the first lap.
    const vex_uint64 k = static_cast<vex_uint64>(play) / BlockBytes;
    if (k >= L1BlockPositions.size())
        return;
    const vex_int64 p = L1BlockPositions[k];
    if (p != -1)
    {
        PlayedSamples = p + static_cast<vex_int64>((static_cast<vex_uint64>(play) % BlockBytes) /
                                                   std::max<vex_uint32>(OutputFormat.Format.nBlockAlign, 1));
        PlayedSamplesTick = NYXGetTickCount();
    }
}

vex_int64 tVEXNI_WaveSoundBuffer::EffectiveRate() const
{
    return AcceptedFrequency > 0 ? AcceptedFrequency : static_cast<vex_int64>(OutputFormat.Format.nSamplesPerSec);
}

vex_int64 tVEXNI_WaveSoundBuffer::PositionRate() const
{
    // the output keeps the input's rate; a device buffer made for an earlier sound may have another
    return Decoder ? InputFormat.SamplesPerSec : 0;
}

vex_int64 tVEXNI_WaveSoundBuffer::EstimatedPosition(vex_uint64 tick) const
{
    // The unsigned difference is cast to signed, so a tick taken just before PlayedSamplesTick
    // gives a small negative step. At 44100 Hz, 250 ms after sample 44100 the estimate is 44100 +
    // 11025 = 55125.
    const vex_int64 elapsed = static_cast<vex_int64>(tick - PlayedSamplesTick);
    return PlayedSamples + elapsed * EffectiveRate() / 1000;
}

vex_int32 tVEXNI_WaveSoundBuffer::LabelDelayAt(vex_uint64 tick)
{
    const vex_int64 rate = EffectiveRate();
    if (LabelEvents.empty() || rate <= 0)
        return NYXNoLabelPending;
    // A label at 48000 with the sound at 44100 is 3900 samples ahead, which is 88 ms at 44100 Hz;
    // a label already passed gives a negative delay.
    const vex_int64 ahead = Wrap32(static_cast<vex_int64>(LabelEvents.front().Offset) - Wrap32(EstimatedPosition(tick)));
    const vex_int64 ms = ahead * 1000 / rate;
    return static_cast<vex_int32>(std::clamp<vex_int64>(ms, INT32_MIN + 1, INT32_MAX));
}

vex_int32 tVEXNI_WaveSoundBuffer::FireDueLabels(vex_uint64 tick)
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!Playing || !DSPlaying || LabelEvents.empty() || EffectiveRate() <= 0)
        return NYXNoLabelPending;
    if (PlayedSamples == -1)
        MeasurePlayPosition(-1);
    const vex_int32 estimate = Wrap32(EstimatedPosition(tick));
    while (!LabelEvents.empty() && Wrap32(static_cast<vex_int64>(LabelEvents.front().Offset) - estimate) <= 0)
    {
        const ttstr name = LabelEvents.front().Name;
        LabelEvents.erase(LabelEvents.begin());
        InvokeLabelEvent(name); // only queues the event
    }
    return LabelDelayAt(tick);
}

vex_int32 tVEXNI_WaveSoundBuffer::GetNextLabelDelay()
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    return LabelDelayAt(NYXGetTickCount());
}

vex_int64 tVEXNI_WaveSoundBuffer::GetSamplePosition()
{
    if (!Decoder)
        return 0;
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!DSBuffer || BlockBytes == 0)
        return 0;
    vex_uint32 play = 0;
    if (NYXFailed(DSBuffer->GetCurrentPosition(&play, nullptr)))
        return 0;
    const vex_uint32 k = play / BlockBytes;
    if (k >= L1Segments.size())
        return 0;
    const vex_uint32 f = (play % BlockBytes) / std::max<vex_uint32>(OutputFormat.Format.nBlockAlign, 1);
    // Unlike PlayedSamples, which counts output since streaming began, this maps the frame under
    // the cursor back to a decode position through the segments of its block.
    return L1Segments[k].FilteredPositionToDecodePosition(f);
}

void tVEXNI_WaveSoundBuffer::SetSamplePosition(vex_int64 pos)
{
    if (!LoopManager)
        return;
    // A total of 0 switches the range check off. With a total, a negative position is refused too,
    // because the cast turns -1 into a huge number.
    if (InputFormat.TotalSamples != 0 && static_cast<vex_uint64>(pos) >= InputFormat.TotalSamples)
        return;
    if (Playing && DSPlaying)
    {
        StopStreaming();
        // the decode thread rests before the position moves: a block it decoded from the new position
        // would be thrown away with the old ones, and the sound would go on a block later
        StopDecodeThread();
        LoopManager->SetPosition(pos);
        StartStreaming();
    }
    else
    {
        LoopManager->SetPosition(pos);
    }
}

vex_int64 tVEXNI_WaveSoundBuffer::GetPosition()
{
    const vex_int64 rate = PositionRate();
    return rate > 0 ? GetSamplePosition() * 1000 / rate : 0;
}

void tVEXNI_WaveSoundBuffer::SetPosition(vex_int64 ms)
{
    const vex_int64 rate = PositionRate();
    // 1500 ms at 44100 Hz is sample 66150. Both directions round down: 1 ms becomes sample 44,
    // which GetPosition would give back as 0 ms.
    if (rate > 0)
        SetSamplePosition(ms * rate / 1000);
}

vex_int64 tVEXNI_WaveSoundBuffer::GetTotalTime()
{
    const vex_int64 rate = PositionRate();
    return rate > 0 ? static_cast<vex_int64>(InputFormat.TotalSamples * 1000 / static_cast<vex_uint64>(rate)) : 0;
}

// --- Device buffer ------------------------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::FreeRings()
{
    L1Segments.clear();
    LabelEvents.clear();
    L1BlockPositions.clear();
    L2BlockSamples.clear();
    L2Segments.clear();
    L2Buffer.clear();
    L2Buffer.shrink_to_fit();
    L1BlockCount = L2BlockCount = 0;
    L1BufferBytes = L2BufferBytes = L2BlockBytes = 0;
    BlockBytes = BlockSamples = 0;
    L2ReadBlock = L2WriteBlock = 0;
    {
        tNYXCriticalSectionHolder count(L2CountLock);
        L2FilledBlocks = 0;
    }
    WrittenSamples = 0;
    PlayedSamples = -1;
    // An empty last format makes PrepareSoundBuffer build a new buffer instead of reusing one
    // whose rings are gone.
    LastInputFormat = tNYXWaveFormat{};
    VisBuffer.clear();
}

void tVEXNI_WaveSoundBuffer::ReleaseDeviceBuffer()
{
    if (DS3DBuffer)
    {
        DS3DBuffer->Release();
        DS3DBuffer = nullptr;
    }
    if (DSBuffer)
    {
        DSBuffer->Stop();
        DSBuffer->Release();
        DSBuffer = nullptr;
    }
    DSPlaying = false;
    Playing = false;
    FreeRings();
}

void tVEXNI_WaveSoundBuffer::FreeDSBuffer()
{
    StopDecodeThread();
    tNYXCriticalSectionHolder buffer(BufferLock);
    tNYXCriticalSectionHolder l2(L2BufferLock);
    ReleaseDeviceBuffer();
    FreeVisBuffer();
}

// Leaves a silent device buffer ready for InputFormat. The old one is reused if the layout is the
// same; otherwise the builders are tried in order until the device accepts one. The caller holds
// both locks and has stopped the decode thread, because the rings may be replaced.
void tVEXNI_WaveSoundBuffer::PrepareSoundBuffer()
{
    NYXOpenDirectSound();
    const tNYXWaveSoundOptions &options = NYXGetDirectSoundOptions();
    if (DSBuffer && !options.RecreateBuffers && SameFormat(InputFormat, LastInputFormat))
    {
        ApplyVolumeAndPan();
        ApplyPosition3D();
        ApplyFrequency();
        SilenceBuffers();
        return;
    }
    const bool for3d =
        InputFormat.Channels < 3 && InputFormat.SpeakerConfig == 0 && NYXGetDirectSound3DEnabled();
    using tBuilder = void (*)(const tNYXWaveFormat &, WAVEFORMATEXTENSIBLE &, bool);
    const tBuilder builders[] = {NYXBuildOutputFormat, NYXBuildPlainOutputFormat, NYXBuild16bitOutputFormat,
                                 NYXBuild16bitMonoOutputFormat};
    // A forced conversion starts further along the list, so forced 16-bit can still fall back to
    // 16-bit mono.
    int step = 0;
    if (options.ForcedConversion == tNYXForcedConversion::To16bit)
        step = 2;
    else if (options.ForcedConversion == tNYXForcedConversion::To16bitMono)
        step = 3;
    ttstr reason, requested;
    bool fellback = false;
    int mode = 0;
    for (;; step++)
    {
        // Two try blocks keep two failures apart: an input the builder rejects ends the search,
        // while a refusal by the device moves on to the next builder.
        try
        {
            builders[step](InputFormat, OutputFormat, for3d);
        }
        catch (const eVEXError &e)
        {
            // the input cannot be played at all (its channel count): no other attempt helps
            ReleaseDeviceBuffer();
            ThrowCannotCreate(e.GetMessage(), InputFormat);
        }
        try
        {
            MakeSoundBuffer(for3d);
            if (step == 2)
                mode = 1;
            else if (step == 3)
                mode = 2;
            break;
        }
        catch (const eVEX &e)
        {
            reason = e.GetMessage();
            if (step == 1)
            {
                // The plain format is the one the log names as refused. A forced conversion skips
                // this step, so its fall-back to mono is not logged.
                requested = NYXDescribeWaveFormat(OutputFormat);
                fellback = true;
            }
            if (step == 3)
                throw eVEXError(reason);
        }
    }
    if (DSBuffer && fellback)
    {
        WAVEFORMATEXTENSIBLE accepted{};
        bool known = !NYXFailed(DSBuffer->GetFormat(&accepted.Format, 18, nullptr));
        if (!known)
            known = !NYXFailed(DSBuffer->GetFormat(&accepted.Format, 40, nullptr));
        ttstr line(for3d ? u"(info) Accepted DirectSound3D secondary buffer format : "
                         : u"(info) Accepted DirectSound secondary buffer format : ");
        line += known ? NYXDescribeWaveFormat(accepted) : ttstr(u"unknown format");
        line += ttstr(u" (") + requested + ttstr(u" was requested but denied. Continuing operation with ");
        line += ttstr(mode == 2 ? u"16bit mono mode" : u"16bit mode");
        line += ttstr(u".)");
        NYXAddImportantLog(line);
    }
    ApplyVolumeAndPan();
    ApplyPosition3D();
    ApplyFrequency();
    SilenceBuffers();
    // Recorded last, since MakeSoundBuffer clears it; after an exception there it stays empty and
    // the next start builds afresh.
    LastInputFormat = InputFormat;
}

void tVEXNI_WaveSoundBuffer::MakeSoundBuffer(bool for3d)
{
    ReleaseDeviceBuffer();
    const tNYXWaveSoundOptions &options = NYXGetDirectSoundOptions();
    // sizes in 64 bits: a wide format must not wrap them into something small; a rate above what any
    // device buffer takes is refused before the rings are sized from it
    const vex_uint64 blocksamples = OutputFormat.Format.nSamplesPerSec / 8;
    const vex_uint64 blockbytes = static_cast<vex_uint64>(OutputFormat.Format.nBlockAlign) * blocksamples;
    const vex_int l1count = std::max(2, options.L1Length / BlockMilliseconds);
    const vex_int l2count = std::max(2, options.L2Length / BlockMilliseconds);
    const vex_uint64 l1bytes = blockbytes * static_cast<vex_uint64>(l1count);
    const vex_uint64 l2blockbytes =
        blocksamples * static_cast<vex_uint64>(InputFormat.BytesPerSample) * InputFormat.Channels;
    const vex_uint64 l2bytes = l2blockbytes * static_cast<vex_uint64>(l2count);
    if (OutputFormat.Format.nSamplesPerSec > DSBFREQUENCY_MAX || l1bytes < 1 || l1bytes > INT32_MAX || l2bytes < 1 ||
        l2bytes > INT32_MAX)
    {
        FreeRings();
        ThrowCannotCreate(ttstr(u"Invalid format."), InputFormat);
    }
    FreeRings();
    BlockSamples = static_cast<vex_uint32>(blocksamples);
    BlockBytes = static_cast<vex_uint32>(blockbytes);
    L1BlockCount = l1count;
    L1Segments.assign(l1count, tNYXWaveSegmentQueue());
    L1BlockPositions.assign(l1count, -1);
    L1BufferBytes = static_cast<vex_int32>(l1bytes);
    if (UseVisBuffer)
        MakeVisBuffer();
    L2BlockCount = l2count;
    L2BlockSamples.assign(l2count, 0);
    L2Segments.assign(l2count, tNYXWaveSegmentQueue());
    L2BlockBytes = static_cast<vex_int32>(l2blockbytes);
    L2BufferBytes = static_cast<vex_int32>(l2bytes);
    L2Buffer.assign(static_cast<size_t>(l2bytes), 0);

    const bool use3d = for3d && NYXGetDirectSound3DEnabled();
    vex_uint32 flags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY;
    FrequencyControl = true;
    if (use3d)
    {
        flags |= DSBCAPS_CTRL3D;
        // DirectSound does not allow pan control and 3D control on one buffer, so SetPan places
        // the sound in space there.
        PanControl = false;
    }
    else
    {
        flags |= DSBCAPS_CTRLPAN;
        PanControl = true;
    }
    // Without the global-focus flag DirectSound itself silences the buffer while another
    // application has the focus, so the flag is left out only for Mute 2 with a mute volume of 0.
    if (!(options.Mute == 2 && options.MuteVolume == 0))
        flags |= DSBCAPS_GLOBALFOCUS;
    if (options.SoftwareBuffers)
        flags |= DSBCAPS_LOCSOFTWARE;

    IDirectSound *ds = NYXGetDirectSoundNoAddRef();
    HRESULT hr = DSERR_NODRIVER;
    IDirectSoundBuffer *buffer = nullptr;
    for (;;)
    {
        if (!ds)
            break;
        DSBUFFERDESC desc{20, flags, static_cast<vex_uint32>(L1BufferBytes), 0, &OutputFormat.Format};
        hr = ds->CreateSoundBuffer(&desc, &buffer, nullptr);
        if (!NYXFailed(hr) && buffer)
            break;
        buffer = nullptr;
        // Each refusal gives up one control, pan first and then frequency, before the format
        // itself is given up. A 3D buffer has no pan control, so it loses frequency at the first
        // refusal.
        if (PanControl)
        {
            flags &= ~DSBCAPS_CTRLPAN;
            PanControl = false;
        }
        else if (FrequencyControl)
        {
            flags &= ~DSBCAPS_CTRLFREQUENCY;
            FrequencyControl = false;
        }
        else
        {
            break;
        }
    }
    if (buffer && use3d)
    {
        void *out = nullptr;
        hr = buffer->QueryInterface(IID_IDirectSound3DBuffer, &out);
        if (NYXFailed(hr) || !out)
        {
            if (!NYXFailed(hr))
                hr = DSERR_NOINTERFACE;
            buffer->Release();
            buffer = nullptr;
        }
        else
        {
            DS3DBuffer = static_cast<IDirectSound3DBuffer *>(out);
        }
    }
    if (!buffer)
    {
        FreeRings();
        ThrowCannotCreate(NYXDirectSoundFailureText(ttstr(u"IDirectSound::CreateSoundBuffer (on to create a secondary buffer)"), hr),
                          InputFormat);
    }
    DSBuffer = buffer;
}

// --- Volume, pan, 3D, frequency -----------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::ApplyVolumeAndPan()
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!DSBuffer)
        return;
    const vex_int64 f = NYXGetFocusVolume();
    const vex_int64 g = NYXGetGlobalVolume();
    // Both factors are divided by 10 before they are multiplied: 100000 and 50000 give 10000 *
    // 5000 / 1000 = 50000. The last digit is lost, so a volume below 10 counts as 0.
    vex_int64 v = (static_cast<vex_int64>(Volume) / 10) * (Volume2 / 10) / 1000;
    v = (v / 10) * (g / 10) / 1000;
    v = (v / 10) * (f / 10) / 1000;
    DSBuffer->SetVolume(NYXVolumeToDirectSoundLevel(static_cast<vex_int32>(v)));
    if (PanControl)
        DSBuffer->SetPan(NYXPanToDirectSoundPan(Pan));
}

void tVEXNI_WaveSoundBuffer::SetVolume(vex_int volume)
{
    volume = std::clamp(volume, 0, 100000);
    if (volume == Volume)
        return;
    Volume = volume;
    ApplyVolumeAndPan();
}

void tVEXNI_WaveSoundBuffer::SetVolume2(vex_int volume)
{
    volume = std::clamp(volume, 0, 100000);
    if (volume == Volume2)
        return;
    Volume2 = volume;
    ApplyVolumeAndPan();
}

void tVEXNI_WaveSoundBuffer::SetPan(vex_int pan)
{
    pan = std::clamp(pan, -100000, 100000);
    if (pan == Pan)
        return;
    Pan = pan;
    if (PanControl || !DSBuffer)
    {
        ApplyVolumeAndPan();
        if (PanControl)
            return;
    }
    // a buffer without pan control places the sound in space instead
    const float x = static_cast<float>(pan) * 0.00001f;
    PosZ = 0;
    PosY = 0.001f;
    // The square drops the sign, which is put back below. Pan -50000 gives x = -0.5, then 0.003 *
    // 0.25 = 0.00075, and so PosX = -0.00075.
    PosX = 0.003f * x * x;
    if (pan < 0)
        PosX = -PosX;
    ApplyPosition3D();
}

void tVEXNI_WaveSoundBuffer::SetPos(float x, float y, float z)
{
    PosX = x;
    PosY = y;
    PosZ = z;
    ApplyPosition3D();
}

void tVEXNI_WaveSoundBuffer::SetPosX(float x)
{
    PosX = x;
    ApplyPosition3D();
}

void tVEXNI_WaveSoundBuffer::SetPosY(float y)
{
    PosY = y;
    ApplyPosition3D();
}

void tVEXNI_WaveSoundBuffer::SetPosZ(float z)
{
    PosZ = z;
    ApplyPosition3D();
}

void tVEXNI_WaveSoundBuffer::ApplyPosition3D()
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!DS3DBuffer)
        return;
    // A deferred position takes effect only when the deferred 3D settings are committed, so the
    // call below notes that a commit is due.
    DS3DBuffer->SetPosition(PosX, PosY, PosZ, DS3D_DEFERRED);
    NYXSetDeferred3DPending();
}

void tVEXNI_WaveSoundBuffer::SetFrequency(vex_int freq)
{
    Frequency = freq;
    ApplyFrequency();
}

void tVEXNI_WaveSoundBuffer::ApplyFrequency()
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (!FrequencyControl || !DSBuffer)
        return;
    // label timing follows what the device really plays at: the buffer's own rate for 0, the last
    // accepted rate after a refusal
    if (!NYXFailed(DSBuffer->SetFrequency(static_cast<vex_uint32>(Frequency))))
        AcceptedFrequency = Frequency > 0 ? Frequency : static_cast<vex_int>(OutputFormat.Format.nSamplesPerSec);
}

vex_int tVEXNI_WaveSoundBuffer::GetBitsPerSample() const
{
    return OutputFormat.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? OutputFormat.wValidBitsPerSample
                                                                    : OutputFormat.Format.wBitsPerSample;
}

vex_int tVEXNI_WaveSoundBuffer::GetChannels() const
{
    return OutputFormat.Format.nChannels;
}

// --- Visualization ------------------------------------------------------------------------------------

void tVEXNI_WaveSoundBuffer::SetUseVisBuffer(bool on)
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    if (on)
    {
        UseVisBuffer = true;
        if (DSBuffer)
            MakeVisBuffer();
    }
    else
    {
        FreeVisBuffer();
    }
}

void tVEXNI_WaveSoundBuffer::MakeVisBuffer()
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    FreeVisBuffer();
    // As large as the device buffer, and zero until WriteL1Block fills each block again.
    VisBuffer.assign(static_cast<size_t>(std::max(L1BufferBytes, 0)), 0);
    UseVisBuffer = true;
}

void tVEXNI_WaveSoundBuffer::FreeVisBuffer()
{
    tNYXCriticalSectionHolder buffer(BufferLock);
    VisBuffer.clear();
    VisBuffer.shrink_to_fit();
    UseVisBuffer = false;
}

vex_int tVEXNI_WaveSoundBuffer::GetVisBuffer(vex_int16 *dest, vex_int frames, vex_int ahead, vex_int channels)
{
    // the copy runs under the lock: only the main thread frees the copy, but it is read here whole
    tNYXCriticalSectionHolder buffer(BufferLock);
    const vex_int outchannels = OutputFormat.Format.nChannels;
    if (frames <= 0 || !UseVisBuffer || VisBuffer.empty() || !Decoder || !DSBuffer || !DSPlaying || !Playing ||
        (channels != outchannels && channels != 1))
        return 0;
    const vex_uint32 align = OutputFormat.Format.nBlockAlign;
    if (align == 0 || L1BufferBytes <= 0)
        return 0;
    vex_uint32 play = 0;
    if (NYXFailed(DSBuffer->GetCurrentPosition(&play, nullptr)))
        return 0;
    // The look-ahead is in frames and wraps round the ring: with 176384 bytes, cursor 176000 and
    // 200 frames of 4 bytes, 176800 becomes 416.
    const vex_uint32 p = (play + static_cast<vex_uint32>(ahead) * align) % static_cast<vex_uint32>(L1BufferBytes);
    const vex_uint32 k = p / BlockBytes;
    if (k >= L1Segments.size() || L1Segments[k].GetFilteredLength() == 0)
        return 0;
    vex_uint32 frame = p / align;
    const vex_uint32 total = static_cast<vex_uint32>(L1BufferBytes) / align;
    const bool isfloat = OutputIsFloat(OutputFormat);
    vex_int copied = 0;
    while (frames > 0)
    {
        // Split at the end of the ring: of 44096 frames, a start at 44000 with 512 wanted copies
        // 96 and then 416 from frame 0.
        const vex_int k2 = static_cast<vex_int>(std::min<vex_uint32>(static_cast<vex_uint32>(frames), total - frame));
        NYXConvertPCMTo16bits(dest, VisBuffer.data() + static_cast<size_t>(frame) * align, outchannels,
                              OutputFormat.Format.wBitsPerSample / 8, GetBitsPerSample(), isfloat, k2, channels == 1);
        copied += k2;
        frames -= k2;
        dest += static_cast<size_t>(channels) * k2;
        frame = (frame + k2) % total;
    }
    return copied;
}
