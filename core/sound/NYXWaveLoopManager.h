// The loop manager: the first stage of a wave sound's pipeline. It pulls frames from a decoder, follows
// loop links (optionally guarded by one of 16 flags, optionally cross-faded), reports labels, applies
// the flag expressions of labels named ":[n]..." and loops at the end of the data when asked.
#pragma once

#include "NYXThread.h"
#include "NYXWaveDecoder.h"
#include "NYXWaveSegmentQueue.h"

#include <vector>

// Condition codes of a link.
enum : vex_int8
{
    NYX_LLC_NONE = 0, // "no": always
    NYX_LLC_EQ,
    NYX_LLC_NE,
    NYX_LLC_GT,
    NYX_LLC_GE,
    NYX_LLC_LT,
    NYX_LLC_LE,
};

struct tNYXWaveLoopLink
{
    vex_int64 From = 0;          // where the jump happens
    vex_int64 To = 0;            // where playback goes on
    bool Smooth = false;         // cross-fade over the jump
    vex_int8 Condition = NYX_LLC_NONE;
    vex_int RefValue = 0;        // compared with the flag
    vex_int CondVar = 0;         // the flag tested, 0..15; -1 makes the link unconditional
};

constexpr vex_int NYX_LOOP_FLAG_COUNT = 16;
constexpr vex_int NYX_LOOP_FLAG_MAX = 9999;

class tNYXWaveLoopManager : public tNYXSampleAndLabelSource
{
public:
    tNYXWaveLoopManager();
    ~tNYXWaveLoopManager() override;

    // The decoder (not owned); its format is copied. Called once, before decoding.
    void SetDecoder(tNYXWaveDecoder *decoder);

    void Decode(void *dest, vex_uint samples, vex_uint &rendered, tNYXWaveSegmentQueue &segments) override;
    const tNYXWaveFormat &GetFormat() override { return DecoderFormat; }

    // Moves the next frame to samplepos and drops a pending cross-fade.
    void SetPosition(vex_int64 samplepos);
    bool GetLooping() const { return Looping; }
    void SetLooping(bool looping) { Looping = looping; }

    // The 16 flags (index 0..15), each kept within 0..9999.
    vex_int GetFlag(vex_int index);
    void SetFlag(vex_int index, vex_int value);
    void ClearFlags();

    // The labels, in reading order until the first decode sorts them by position.
    const std::vector<tNYXWaveLabel> &GetLabels();
    const std::vector<tNYXWaveLoopLink> &GetLinks();

    // Replaces the links and labels with those of a loop-information text (zero-terminated; the reader
    // leaves it unchanged). False at the first error; what was read before it stays.
    bool ReadInformation(char *text);

    // Mixes frames of two sources in the decoder's sample format, the weight of `to` growing linearly
    // from startpercent by (endpercent - startpercent) / frames per frame.
    static void MakeCrossFade(const tNYXWaveFormat &format, void *dest, const void *from, const void *to,
                              vex_int startpercent, vex_int endpercent, vex_int frames);

private:
    // The first link from position on (the first whose condition holds, unless ignoreconditions); its
    // target is brought inside the data (ClampTarget).
    bool FindNextLink(vex_int64 position, tNYXWaveLoopLink &link, bool ignoreconditions);
    // A link's target before the first frame lands on the first, one after the last frame (when the
    // length is known) on the last: jumps and cross-fades never compute with positions outside the data.
    vex_int64 ClampTarget(vex_int64 to) const;
    void CollectLabels(vex_int64 start, vex_int64 end, std::deque<tNYXWaveLabel> &out);
    bool EvalCondition(const tNYXWaveLoopLink &link) const;
    // A label name ":[n]op value": applies it to the flags; others change nothing.
    void ApplyFlagExpression(const ttstr &name);
    // Prepares the cross-fade of a smooth link; false when it cannot (the link then jumps plainly).
    bool PrepareCrossFade(const tNYXWaveLoopLink &link, vex_int64 before);
    void ClearCrossFade();
    vex_uint FrameSize() const { return DecoderFormat.BytesPerSample * DecoderFormat.Channels; }

    tNYXCriticalSection InfoLock;
    vex_int FlagValues[NYX_LOOP_FLAG_COUNT];
    std::vector<tNYXWaveLoopLink> LinkList;
    std::vector<tNYXWaveLabel> LabelList;
    tNYXCriticalSection DecodeLock;
    tNYXWaveFormat DecoderFormat;
    tNYXWaveDecoder *SourceDecoder = nullptr;
    vex_uint FadeHalfLength = 0;
    bool Looping = false;
    vex_int64 DecodePosition = 0;
    vex_uint8 *FadeBuffer = nullptr;
    vex_int FadeBufferLength = 0;
    vex_int FadeBufferOffset = 0;
    bool LinksOrdered = false;
    bool LabelsOrdered = false;
};
