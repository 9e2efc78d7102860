// The PhaseVocoder script class: a wave filter that stretches sound in time and shifts its pitch with the
// phase vocoder, placed in a WaveSoundBuffer's `filters`. Its class object is the member "PhaseVocoder"
// of the WaveSoundBuffer class object, not a global.
#pragma once

#include "NYXPhaseVocoderDSP.h"
#include "NYXWaveSegmentQueue.h"
#include "VEXNative.h"

#include <atomic>
#include <memory>
#include <vector>

class tVEXNI_PhaseVocoder : public tVEXNativeInstance, public iNYXBasicWaveFilter, public tNYXSampleAndLabelSource
{
public:
    tVEXNI_PhaseVocoder();
    ~tVEXNI_PhaseVocoder() override;

    // Filter side: raises "NYXCannotConnectMultipleWaveSoundBufferAtOnce" when already linked.
    tNYXSampleAndLabelSource *Link(tNYXSampleAndLabelSource *source) override;
    void Clear() override;
    void Update() override;
    void Reset() override;

    // Source side: interleaved 32-bit float frames.
    void Decode(void *dest, vex_uint samples, vex_uint &rendered, tNYXWaveSegmentQueue &segments) override;
    const tNYXWaveFormat &GetFormat() override { return OutputFormat; }

    vex_int GetWindow() const { return Window; }
    // Powers of two 64..32768; raises "NYXInvalidWindowSizeMustBeIn64to32768" otherwise.
    void SetWindow(vex_int64 window);
    vex_int GetOverlap() const { return Overlap; }
    // 0 (chosen by the time factor), 2, 4, 8, 16 or 32; raises "NYXInvalidOverlapCountMustBeIn2to32".
    void SetOverlap(vex_int64 overlap);
    float GetPitch() const { return Pitch; }
    float GetTime() const { return Time; }
    // Finite and above 0 (as single floats); raises "invalid parameter" otherwise, keeping the old value.
    void SetPitch(vex_real pitch);
    void SetTime(vex_real time);

private:
    void Fill(float *dest, vex_uint frames, tNYXWaveSegmentQueue &segments, vex_uint &rendered);

    std::atomic<vex_int> Window{4096};
    std::atomic<vex_int> Overlap{0};
    std::atomic<float> Pitch{1.0f};
    std::atomic<float> Time{1.0f};
    tNYXSampleAndLabelSource *Source = nullptr;
    std::unique_ptr<tMavoPhaseVocoderDSP> Engine;
    std::vector<vex_uint8> ConversionBuffer;
    tNYXWaveFormat InputFormat{};
    tNYXWaveFormat OutputFormat{};
    tNYXWaveSegmentQueue InputSegments;
    tNYXWaveSegmentQueue OutputSegments;
    bool SourceEnded = false; // a fill rendered nothing: no more hops are processed
};

// The class object (one reference for the caller); registers the class as a wave filter.
tVEXNativeClass *NYXCreatePhaseVocoderClassObject();
