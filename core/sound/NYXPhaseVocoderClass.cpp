/*
 * Pulls PCM from an upstream sound source, runs it through the phase vocoder engine and hands
 * float frames on, with the settings exposed to scripts as properties. Link stores the source and
 * returns the filter itself as the next source in the chain. Decode builds the engine on first
 * use, then moves audio through Fill into the engine's input ring, through Process and out of the
 * output ring. Window, overlap, pitch and time sit in atomics; the engine receives them when it is
 * built and, except for the window, again through Update. Two segment queues follow the audio,
 * rescaled from input hop to output hop.
 */
#include "NYXPhaseVocoderClass.h"

#include "NYXEventAction.h"
#include "NYXMessages.h"
#include "NYXWaveSoundBufferBase.h"

#include <cmath>
#include <cstring>

namespace {

class tVEXNC_PhaseVocoder : public tVEXNativeClass
{
public:
    tVEXNC_PhaseVocoder();
    tVEXNativeInstance *CreateNativeInstance() override { return new tVEXNI_PhaseVocoder(); }
    static vex_int32 ClassID;
};
vex_int32 tVEXNC_PhaseVocoder::ClassID = -1;

using NI = tVEXNI_PhaseVocoder;

// The cast goes through NI because the filter interface is one of several bases, so its address
// can differ from that of the native instance.
iNYXBasicWaveFilter *FilterOf(iVEXNativeInstance *instance)
{
    NI *ni = VEXNativeInstanceAs<NI>(instance);
    return ni ? static_cast<iNYXBasicWaveFilter *>(ni) : nullptr;
}

vex_int32 Constructor(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_PhaseVocoder::ClassID, 0, nullptr, objthis);
}

vex_int32 GetInterface(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    NI *ni = VEXGetNativeInstanceOf<NI>(objthis, tVEXNC_PhaseVocoder::ClassID);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    // readable for scripts that show it; never taken back as an address
    if (result)
        *result = static_cast<tTVInteger>(reinterpret_cast<uintptr_t>(static_cast<iNYXBasicWaveFilter *>(ni)));
    return VEX_STATUS_OK;
}

vex_int32 SetInterface(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<NI>(objthis, tVEXNC_PhaseVocoder::ClassID) ? VEX_STATUS_ACCESS_DENIED
                                                                             : VEX_STATUS_NATIVE_CLASS_CRASH;
}

template <auto Get>
tVEXVariant ReadInt(NI &ni)
{
    return static_cast<tTVInteger>((ni.*Get)());
}
template <auto Get>
tVEXVariant ReadReal(NI &ni)
{
    // The getter returns a single float, so a script that writes 0.1 reads back about
    // 0.1000000015.
    return static_cast<vex_real>((ni.*Get)());
}
template <void (NI::*Set)(vex_int64)>
void WriteInt(NI &ni, const tVEXVariant &v)
{
    (ni.*Set)(v.AsInteger());
}
template <void (NI::*Set)(vex_real)>
void WriteReal(NI &ni, const tVEXVariant &v)
{
    (ni.*Set)(v.AsReal());
}

// ClassID is not a constant, so the accessor templates are bound to the variable itself and use
// its current value, not the initial -1.
template <tVEXVariant (*Read)(NI &), void (*Write)(NI &, const tVEXVariant &)>
constexpr tVEXNativePropertyEntry Property(const vex_char *name)
{
    return {name, NYXInstancePropertyGet<NI, tVEXNC_PhaseVocoder::ClassID, Read>,
            NYXInstancePropertySet<NI, tVEXNC_PhaseVocoder::ClassID, Write>};
}

tVEXNC_PhaseVocoder::tVEXNC_PhaseVocoder() : tVEXNativeClass(ttstr(u"PhaseVocoder"))
{
    VEXNativeClassSetUp(this, u"PhaseVocoder", ClassID, Constructor);
    const tVEXNativePropertyEntry properties[] = {
        {u"interface", GetInterface, SetInterface},
        Property<ReadInt<&NI::GetWindow>, WriteInt<&NI::SetWindow>>(u"window"),
        Property<ReadInt<&NI::GetOverlap>, WriteInt<&NI::SetOverlap>>(u"overlap"),
        Property<ReadReal<&NI::GetPitch>, WriteReal<&NI::SetPitch>>(u"pitch"),
        Property<ReadReal<&NI::GetTime>, WriteReal<&NI::SetTime>>(u"time"),
    };
    VEXNativeClassRegisterProperties(this, properties, u"PhaseVocoder");
    NYXRegisterWaveFilterClass(ClassID, FilterOf);
}

// A factor the engine can work with: finite and above 0 once rounded to a single float.
bool UsableFactor(vex_real v)
{
    // The test runs on the rounded value because that is what gets stored: 1e-50 is above 0 as a
    // double but becomes 0 as a float and is refused.
    const float f = static_cast<float>(v);
    return std::isfinite(f) && f > 0.0f;
}

} // namespace

tVEXNI_PhaseVocoder::tVEXNI_PhaseVocoder() = default;
tVEXNI_PhaseVocoder::~tVEXNI_PhaseVocoder() = default;

void tVEXNI_PhaseVocoder::SetWindow(vex_int64 window)
{
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 96 & 95 is 64 and
    // is refused. The check is made on 64 bits, before narrowing. A running engine keeps its old
    // window until Link, Reset or Clear drops it.
    if (window < 64 || window > 32768 || (window & (window - 1)) != 0)
        NYXThrowExceptionMessage(NYXInvalidWindowSizeMustBeIn64to32768);
    Window = static_cast<vex_int>(window);
}

void tVEXNI_PhaseVocoder::SetOverlap(vex_int64 overlap)
{
    // With at most 32 overlaps and a window of at least 64, the input hop is never below 2 frames.
    if (overlap != 0 && overlap != 2 && overlap != 4 && overlap != 8 && overlap != 16 && overlap != 32)
        NYXThrowExceptionMessage(NYXInvalidOverlapCountMustBeIn2to32);
    Overlap = static_cast<vex_int>(overlap);
}

void tVEXNI_PhaseVocoder::SetPitch(vex_real pitch)
{
    if (!UsableFactor(pitch))
        NYXThrowExceptionMessage(NYXInvalidParam);
    Pitch = static_cast<float>(pitch);
}

void tVEXNI_PhaseVocoder::SetTime(vex_real time)
{
    if (!UsableFactor(time))
        NYXThrowExceptionMessage(NYXInvalidParam);
    Time = static_cast<float>(time);
}

tNYXSampleAndLabelSource *tVEXNI_PhaseVocoder::Link(tNYXSampleAndLabelSource *source)
{
    if (Source)
        NYXThrowExceptionMessage(NYXCannotConnectMultipleWaveSoundBufferAtOnce);
    // The old engine was built for another rate and channel count, so Decode has to make a new
    // one. Only the sample type changes in the output format; rate and channels stay those of the
    // source.
    Engine.reset();
    SourceEnded = false;
    Source = source;
    InputFormat = source->GetFormat();
    OutputFormat = InputFormat;
    OutputFormat.IsFloat = true;
    OutputFormat.BitsPerSample = 32;
    OutputFormat.BytesPerSample = 4;
    return this;
}

void tVEXNI_PhaseVocoder::Clear()
{
    Source = nullptr;
    InputSegments.Clear();
    OutputSegments.Clear();
    Engine.reset();
    SourceEnded = false;
    ConversionBuffer.clear();
    ConversionBuffer.shrink_to_fit();
}

void tVEXNI_PhaseVocoder::Update()
{
    if (!Engine)
        return;
    // Time must be set before overlap: an overlap of 0 is resolved from the engine's current time
    // factor, so the reverse order would pick it from the previous one.
    Engine->SetPitchScale(Pitch);
    Engine->SetTimeScale(Time);
    Engine->SetOverlap(static_cast<vex_uint>(Overlap.load()));
}

void tVEXNI_PhaseVocoder::Reset()
{
    // Drops buffered audio and phase history but keeps the source linked, so the next Decode
    // starts a fresh engine with the current settings, window included.
    InputSegments.Clear();
    OutputSegments.Clear();
    Engine.reset();
    SourceEnded = false;
}

void tVEXNI_PhaseVocoder::Fill(float *dest, vex_uint frames, tNYXWaveSegmentQueue &segments, vex_uint &rendered)
{
    rendered = 0;
    const vex_uint channels = InputFormat.Channels;
    if (InputFormat.IsFloat && InputFormat.BitsPerSample == 32 && InputFormat.BytesPerSample == 4)
    {
        Source->Decode(dest, frames, rendered, segments);
    }
    else
    {
        // For 512 frames of 16-bit stereo this is 512 * 2 * 2 = 2048 bytes. The buffer grows when
        // needed and is kept between calls.
        const size_t bytes = static_cast<size_t>(frames) * InputFormat.BytesPerSample * channels;
        if (ConversionBuffer.size() < bytes)
            ConversionBuffer.assign(bytes, 0);
        Source->Decode(ConversionBuffer.data(), frames, rendered, segments);
        rendered = std::min(rendered, frames);
        NYXConvertPCMToFloat(dest, ConversionBuffer.data(), InputFormat, static_cast<vex_int>(rendered));
    }
    rendered = std::min(rendered, frames);
    // The ring has already counted these frames as written, so a short read is padded with
    // silence; otherwise old ring contents would be processed as sound.
    std::fill(dest + static_cast<size_t>(rendered) * channels, dest + static_cast<size_t>(frames) * channels, 0.0f);
}

void tVEXNI_PhaseVocoder::Decode(void *dest, vex_uint samples, vex_uint &rendered, tNYXWaveSegmentQueue &segments)
{
    rendered = 0;
    if (!Source)
        return;
    if (!Engine)
    {
        Engine = std::make_unique<tMavoPhaseVocoderDSP>(static_cast<vex_uint>(Window.load()), InputFormat.SamplesPerSec,
                                                       InputFormat.Channels);
        Engine->SetPitchScale(Pitch);
        Engine->SetTimeScale(Time);
        Engine->SetOverlap(static_cast<vex_uint>(Overlap.load()));
    }
    const vex_uint ha = Engine->GetInputHop();
    const vex_uint hs = Engine->GetOutputHop();
    const vex_uint channels = OutputFormat.Channels;
    float *out = static_cast<float *>(dest);
    vex_uint remaining = samples;
    tNYXWaveSegmentQueue moved;
    if (ha == 0 || hs == 0)
        return;
    while (remaining > 0)
    {
        // once the source has ended no more input is pulled: what the engine holds is processed while
        // whole frames remain (the zeros padding the last hop would otherwise keep it going for ever)
        for (;;)
        {
            // One hop is pulled per pass, but the engine needs a whole window before it can run:
            // with window 4096 and hop 1024, the first output takes four passes.
            if (!SourceEnded && Engine->GetInputFreeSize() >= ha)
            {
                float *p1, *p2;
                vex_uint s1, s2;
                Engine->GetInputBuffer(ha, p1, s1, p2, s2);
                vex_uint r1 = 0, r2 = 0;
                Fill(p1, s1, InputSegments, r1);
                if (p2 && s2)
                    Fill(p2, s2, InputSegments, r2);
                // A partly filled hop still counts as input. The end is noted only when both
                // pieces render nothing.
                if (r1 + r2 == 0)
                {
                    SourceEnded = true;
                    break;
                }
            }
            const tMavoPhaseVocoderDSP::tStatus status = Engine->Process();
            if (status == tMavoPhaseVocoderDSP::StatusOk)
            {
                // Each processed hop consumes ha input frames and yields hs output frames, so the
                // segments are stretched alike, for example from 512 to 768.
                InputSegments.Dequeue(moved, ha);
                moved.Scale(hs);
                OutputSegments.Enqueue(moved);
            }
            if (status != tMavoPhaseVocoderDSP::StatusNeedInput || SourceEnded)
                break;
        }
        // Less than a hop is ready, so the call ends with rendered possibly below samples.
        if (Engine->GetOutputReadySize() < hs)
            break;
        // The last piece may be shorter than a hop; with hs 768 and 232 frames wanted, 536 stay in
        // the ring for the next call.
        const vex_uint d = std::min(hs, remaining);
        const float *p1, *p2;
        vex_uint s1, s2;
        Engine->GetOutputBuffer(d, p1, s1, p2, s2);
        std::memcpy(out, p1, static_cast<size_t>(s1) * channels * sizeof(float));
        if (p2 && s2)
            std::memcpy(out + static_cast<size_t>(s1) * channels, p2, static_cast<size_t>(s2) * channels * sizeof(float));
        remaining -= d;
        rendered += d;
        out += static_cast<size_t>(d) * channels;
        OutputSegments.Dequeue(moved, d);
        segments.Enqueue(moved);
    }
}

tVEXNativeClass *NYXCreatePhaseVocoderClassObject()
{
    return new tVEXNC_PhaseVocoder();
}
