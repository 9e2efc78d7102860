// The phase vocoder engine and its plain kernels.
#include "NYXPhaseVocoderDSP.h"

#include "NYXWaveFormat.h"
#include "VEXUtils.h"

#include <cmath>
#include <new>
#include <xmmintrin.h>

namespace {

constexpr double Pi = 3.14159265358979323846;
// The single-precision constants, formed as the vector core forms them.
constexpr float PiF = float(Pi);

// Returns count floats set to zero, so the phase histories start at 0. A failed allocation throws;
// null is never returned.
float *AllocFloats(vex_uint count)
{
    void *p = VEXAlignedAlloc(count * vex_uint(sizeof(float)), 4);
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, count * sizeof(float));
    return static_cast<float *>(p);
}

// The per-channel arrays: one block of count floats per channel.
float **AllocChannels(vex_uint channels, vex_uint count)
{
    // The parentheses null each entry. If the third of four blocks fails, the handler finds null
    // in the unfilled places, not stray pointers.
    float **list = new float *[channels]();
    try
    {
        for (vex_uint c = 0; c < channels; c++)
            list[c] = AllocFloats(count);
    }
    catch (...)
    {
        for (vex_uint c = 0; c < channels; c++)
            VEXAlignedDealloc(list[c]);
        delete[] list;
        throw;
    }
    return list;
}

// Nulls the caller's pointer, so a second call returns at once.
void FreeChannels(float **&list, vex_uint channels)
{
    if (!list)
        return;
    for (vex_uint c = 0; c < channels; c++)
        VEXAlignedDealloc(list[c]);
    delete[] list;
    list = nullptr;
}

// The deviation of a bin's phase from its expected advance, wrapped into [-pi, pi]: n = trunc(d / pi),
// moved one step away from zero when odd.
inline float WrapDeviation(float d)
{
    // For d = 4, q is about 1.27, so n = 1 becomes 2 and the result is 4 - 2 pi, about -2.28. For
    // d = 3, n = 0 and d is kept. n always ends up even, so whole turns are removed.
    const float q = d * (1 / PiF);
    if (!(std::fabs(q) < 2147483648.0f)) // out of range or not a number, as the vector conversion gives
        return d - float(-2147483648.0) * PiF;
    vex_int32 n = vex_int32(q);
    n += (n & 1) ? (n > 0 ? 1 : -1) : 0;
    return d - float(n) * PiF;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Approximations

void MavoRemapSpectrum(float *s, const float *a, vex_uint m, float p)
{
    // Spectra here are pairs of magnitude and frequency. Output bin i reads input position i / p:
    // with p = 2, bin 3 reads 1.5, halfway between bins 1 and 2, and its frequency is doubled.
    // With p = 0.5, bins from m / 2 up fall beyond the input and become silent.
    const float step = 1.0f / p;
    for (vex_uint i = 0; i < m; i++)
    {
        const float pos = float(i) * step;
        const float j = std::trunc(pos);
        const float f = pos - j;
        if (!(j < float(m))) // beyond the spectrum (also for a position that is no number)
        {
            s[2 * i] = s[2 * i + 1] = 0;
            continue;
        }
        // Converted only after the range test, since a float too large for the integer type has no
        // defined result. The last bin has no upper neighbour and is copied without interpolation.
        const vex_uint jj = vex_uint(j);
        if (jj + 1 < m)
        {
            s[2 * i] = a[2 * jj] + (a[2 * jj + 2] - a[2 * jj]) * f;
            s[2 * i + 1] = (a[2 * jj + 1] + (a[2 * jj + 3] - a[2 * jj + 1]) * f) * p;
        }
        else
        {
            s[2 * i] = a[2 * jj];
            s[2 * i + 1] = a[2 * jj + 1] * p;
        }
    }
}

float MavoPhaseEstimate(float x, float y)
{
    // Approximates atan2(y, x) without a library call: (1, 0) gives about 0, (1, 1) gives pi / 4
    // and (-1, 1) gives 3 pi / 4. The small addend keeps the division defined for a silent bin;
    // (0, 0) then gives pi / 2.
    const float a = std::fabs(y) + 1e-10f;
    float phi;
    if (x < 0)
        phi = 3 * PiF / 4 - PiF / 4 * ((x + a) / (a - x));
    else
        phi = PiF / 4 - PiF / 4 * ((x - a) / (x + a));
    return y < 0 ? -phi : phi;
}

const float MavoSinCosConstants[MavoSC_Count] = {
    0.159154937f, 1.57079637f, -0.645963609f, 0.0796819776f, -0.00460757501f, -1.23369777f, 0.253608614f, -0.0204391629f,
};

void MavoSinCos(float angle, float &sine, float &cosine)
{
    const float *k = MavoSinCosConstants;
    // The angle is counted in turns and the nearest whole turn is dropped, leaving v within about
    // half a turn either way. The polynomials give sine and cosine of a quarter of that angle,
    // where few terms suffice, and two doublings restore the full angle.
    const float u = angle * k[MavoSC_InvTwoPi];
    const float m = u > 0 ? std::trunc(u + 0.5f) : std::trunc(u - 0.5f);
    const float v = u - m;
    const float s = v * v;
    const float sq = v * (((k[MavoSC_S7] * s + k[MavoSC_S5]) * s + k[MavoSC_S3]) * s + k[MavoSC_S1]);
    const float cq = ((k[MavoSC_C6] * s + k[MavoSC_C4]) * s + k[MavoSC_C2]) * s + 1.0f;
    const float c2 = cq * cq - sq * sq;
    const float s2 = 2.0f * (sq * cq);
    const float cc = c2 * c2, ss = s2 * s2;
    // cc + ss is the length of the undoubled result and lies close to 1, so 2 - (cc + ss)
    // approximates its reciprocal and pulls the pair back to unit length.
    const float f = (2.0f - cc) - ss;
    cosine = (cc - ss) * f;
    sine = ((2.0f * s2) * c2) * f;
}

// ---------------------------------------------------------------------------------------------------
// Plain kernels

void MavoDeinterleaveWindowed(float *const *dest, const float *src, const float *window, vex_uint channels,
                              vex_uint destOffset, vex_uint length)
{
    // destOffset moves only the destination. For the second piece of a wrapped ring the caller
    // must advance window itself, while src starts at that piece.
    for (vex_uint i = 0; i < length; i++)
        for (vex_uint c = 0; c < channels; c++)
            dest[c][destOffset + i] = window[i] * src[i * channels + c];
}

void MavoInterleaveOverlapAdd(float *dest, const float *const *src, const float *window, vex_uint channels,
                              vex_uint srcOffset, vex_uint length)
{
    // Adds to what dest holds, so frames not yet touched by an earlier hop must be zero
    // beforehand.
    for (vex_uint i = 0; i < length; i++)
        for (vex_uint c = 0; c < channels; c++)
            dest[i * channels + c] += window[i] * src[c][srcOffset + i];
}

// ---------------------------------------------------------------------------------------------------
// The engine

tMavoPhaseVocoderDSP::tMavoPhaseVocoderDSP(vex_uint framesize, vex_uint frequency, vex_uint channels)
    : FrameSize(framesize), Frequency(frequency), Channels(channels), InputHop(framesize / 8),
      OutputHop(framesize / 8), InputBuffer(4 * framesize * channels), OutputBuffer(4 * framesize * channels)
{
    const vex_uint m = FrameSize / 2;
    try
    {
        AnalysisWork = AllocChannels(Channels, FrameSize);
        SynthesisWork = AllocChannels(Channels, FrameSize);
        LastAnalysisPhase = AllocChannels(Channels, m);
        LastSynthesisPhase = AllocChannels(Channels, m);
        const vex_uint reverse = vex_uint(std::sqrt(FrameSize * 0.25) + 2);
        FFTBitReverseWork = static_cast<vex_int *>(VEXAlignedAlloc(reverse * vex_uint(sizeof(vex_int)), 4));
        if (!FFTBitReverseWork)
            throw std::bad_alloc();
        std::memset(FFTBitReverseWork, 0, reverse * sizeof(vex_int));
        FFTTable = AllocFloats(m);
        AnalysisWindow = AllocFloats(FrameSize);
        SynthesisWindow = AllocFloats(FrameSize);
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the arrays made so far are
        // released here.
        Free();
        throw;
    }
    InputBuffer.Fill(0);
    // The first frame is added onto ring space of which Process clears only the last hop, so the
    // rest has to start as silence.
    OutputBuffer.Fill(0);
}

tMavoPhaseVocoderDSP::~tMavoPhaseVocoderDSP() { Free(); }

void tMavoPhaseVocoderDSP::Free()
{
    FreeChannels(AnalysisWork, Channels);
    FreeChannels(SynthesisWork, Channels);
    FreeChannels(LastAnalysisPhase, Channels);
    FreeChannels(LastSynthesisPhase, Channels);
    VEXAlignedDealloc(FFTBitReverseWork);
    VEXAlignedDealloc(FFTTable);
    VEXAlignedDealloc(AnalysisWindow);
    VEXAlignedDealloc(SynthesisWindow);
    FFTBitReverseWork = nullptr;
    FFTTable = AnalysisWindow = SynthesisWindow = nullptr;
}

// The output hop is kept within 2..N: below 2 nothing would come out, above N the rings would be
// overrun (also for negative or non-number factors).
void tMavoPhaseVocoderDSP::RecomputeHops()
{
    // With N = 4096 and overlap 8 the input hop is 512; a time factor of 1.01 gives 517.12, cut to
    // 517 and then made even, 516.
    InputHop = FrameSize / Overlap;
    const double hop = std::trunc(double(InputHop) * double(TimeScale));
    vex_uint out;
    if (!(hop >= 2))
        out = 2;
    else if (hop > FrameSize)
        out = FrameSize;
    else
        out = vex_uint(hop);
    OutputHop = out & ~1u;
}

void tMavoPhaseVocoderDSP::SetTimeScale(float t)
{
    if (t == TimeScale)
        return;
    TimeScale = t;
    NeedsRebuild = true;
    // Uses the overlap already in force. An automatic overlap is chosen anew only when
    // SetOverlap(0) is called afterwards.
    RecomputeHops();
}

void tMavoPhaseVocoderDSP::SetPitchScale(float p)
{
    if (p == PitchScale)
        return;
    PitchScale = p;
    NeedsRebuild = true;
}

void tMavoPhaseVocoderDSP::SetOverlap(vex_uint o)
{
    // 0 is replaced before it can reach the division in RecomputeHops. The bounds are doubles, so
    // a factor passed as the float 1.2, slightly above 1.2, gets 8 and not 4.
    if (o == 0)
        o = TimeScale <= 0.2 ? 2 : TimeScale <= 1.2 ? 4 : 8;
    if (o == Overlap)
        return;
    Overlap = o;
    RecomputeHops();
    NeedsRebuild = true;
}

vex_uint tMavoPhaseVocoderDSP::GetInputFreeSize() { return InputBuffer.GetFree() / Channels; }

bool tMavoPhaseVocoderDSP::GetInputBuffer(vex_uint n, float *&p1, vex_uint &s1, float *&p2, vex_uint &s2)
{
    if (InputBuffer.GetFree() < n * Channels)
        return false;
    // The ring counts floats while callers count frames. Its size and every move are multiples of
    // Channels, so a wrap never splits a frame and the divisions are exact.
    InputBuffer.GetWritePointer(n * Channels, p1, s1, p2, s2);
    s1 /= Channels;
    s2 /= Channels;
    // The space counts as filled before the caller has written it, so both pieces must be filled
    // before the next Process.
    InputBuffer.AdvanceWritePos(n * Channels);
    return true;
}

vex_uint tMavoPhaseVocoderDSP::GetOutputReadySize() { return OutputBuffer.GetCount() / Channels; }

bool tMavoPhaseVocoderDSP::GetOutputBuffer(vex_uint n, const float *&p1, vex_uint &s1, const float *&p2,
                                           vex_uint &s2)
{
    if (OutputBuffer.GetCount() < n * Channels)
        return false;
    OutputBuffer.GetReadPointer(n * Channels, p1, s1, p2, s2);
    s1 /= Channels;
    s2 /= Channels;
    // The frames are given up at once; the caller must copy them before Process can write there
    // again.
    OutputBuffer.AdvanceReadPos(n * Channels);
    return true;
}

void tMavoPhaseVocoderDSP::Rebuild()
{
    const double t = TimeScale, p = PitchScale, n = FrameSize, o = Overlap;
    // The window is applied twice, and its squares half a frame apart sum to 1, so o / t
    // overlapping frames add up to o / (2t). Multiplying by 4t / (n * o) leaves 2 / n at unit
    // pitch, whatever the overlap and time.
    const float gain = float((((t / n) / std::sqrt(p)) / o) * 2 * 2);
    for (vex_uint i = 0; i < FrameSize; i++)
    {
        const double x = (i + 0.5) / n;
        const double sx = std::sin(Pi * x);
        const double w = std::sin((Pi / 2) * sx * sx);
        AnalysisWindow[i] = float(w);
        SynthesisWindow[i] = float(w * gain);
    }
    // Bin k turns by k * 2 pi * InputHop / N per hop, which is k * 2 pi / o.
    PhasePerHop = float(2 * Pi / o);
    HopPerPhase = 1.0f / PhasePerHop;
    HzPerBin = float(double(Frequency) / n);
    BinPerHz = 1.0f / HzPerBin;
    // Taken from the hops in use and not from TimeScale, because clamping and rounding change the
    // ratio: 516 / 512 is 1.0078125 for a requested 1.01. Phases must advance by the distance
    // frames really move.
    ExactTimeRatio = float(double(OutputHop) / double(InputHop));
    NeedsRebuild = false;
}

tMavoPhaseVocoderDSP::tStatus tMavoPhaseVocoderDSP::Process() { return Process(NYXSoundVectorPathAvailable()); }

tMavoPhaseVocoderDSP::tStatus tMavoPhaseVocoderDSP::Process(bool vector)
{
    // Setters only mark the tables stale, so new factors take effect between frames, never within
    // one.
    if (NeedsRebuild)
        Rebuild();
    const vex_uint frame = FrameSize * Channels;
    // A whole frame must be present although only one hop is consumed; the remainder is read again
    // by the next frame. Both early returns leave the rings as they were.
    if (InputBuffer.GetCount() < frame)
        return StatusNeedInput;
    if (OutputBuffer.GetFree() < frame)
        return StatusOutputFull;

    float *p1, *p2;
    vex_uint s1, s2;
    // At a steady hop, the first FrameSize - OutputHop frames still hold the tails of earlier
    // frames and must survive; the hop after them is new and is cleared for adding.
    OutputBuffer.GetWritePointer(OutputHop * Channels, p1, s1, p2, s2, (FrameSize - OutputHop) * Channels);
    std::memset(p1, 0, s1 * sizeof(float));
    if (p2)
        std::memset(p2, 0, s2 * sizeof(float));

    auto deinterleave = vector ? MavoDeinterleaveWindowedSSE : MavoDeinterleaveWindowed;
    auto overlapadd = vector ? MavoInterleaveOverlapAddSSE : MavoInterleaveOverlapAdd;
    const float *q1, *q2;
    InputBuffer.GetReadPointer(frame, q1, s1, q2, s2);
    deinterleave(AnalysisWork, q1, AnalysisWindow, Channels, 0, s1 / Channels);
    // After a wrap, window and destination both continue where the first piece stopped.
    if (q2)
        deinterleave(AnalysisWork, q2, AnalysisWindow + s1 / Channels, Channels, s1 / Channels, s2 / Channels);

    if (vector)
    {
        const unsigned saved = _mm_getcsr();
        for (vex_uint c = 0; c < Channels; c++)
            ProcessChannelSSE(c);
        _mm_setcsr(saved); // the caller gets its rounding back
    }
    else
        for (vex_uint c = 0; c < Channels; c++)
            ProcessChannel(c);

    OutputBuffer.GetWritePointer(frame, p1, s1, p2, s2);
    overlapadd(p1, SynthesisWork, SynthesisWindow, Channels, 0, s1 / Channels);
    if (p2)
        overlapadd(p2, SynthesisWork, SynthesisWindow + s1 / Channels, Channels, s1 / Channels, s2 / Channels);

    // Counting from 0, 64 additions stay just under the bound and the 65th passes it without
    // overflowing, so the phases are reduced on every 65th completed hop. They grow with each hop,
    // and a large float would lose the fraction that matters; taking off whole turns leaves sine
    // and cosine unchanged.
    PhaseWrapCounter += 0x03E8A444u;
    if (PhaseWrapCounter >= 0xFA2911FEu)
    {
        PhaseWrapCounter = 0;
        const double twopi = 2 * Pi;
        for (vex_uint c = 0; c < Channels; c++)
            for (vex_uint k = 0; k < FrameSize / 2; k++)
            {
                const double x = LastSynthesisPhase[c][k];
                LastSynthesisPhase[c][k] = float(x - std::trunc(x / twopi) * twopi);
            }
    }
    // Only a hop is released, so later frames can still add to the remainder.
    OutputBuffer.AdvanceWritePos(OutputHop * Channels);
    InputBuffer.AdvanceReadPos(InputHop * Channels);
    return StatusOk;
}

// Single precision in the order of the vector core, so that both paths take the same wrap decisions
// (a deviation near an odd multiple of pi decided differently would move a running phase for good).
void tMavoPhaseVocoderDSP::ProcessChannel(vex_uint channel)
{
    float *a = AnalysisWork[channel];
    float *s = SynthesisWork[channel];
    float *lastanalysis = LastAnalysisPhase[channel];
    float *lastsynthesis = LastSynthesisPhase[channel];
    const vex_uint m = FrameSize / 2;
    const float omega = PhasePerHop, r = ExactTimeRatio, p = PitchScale;

    MavoRealFFT(vex_int(FrameSize), 1, a, FFTBitReverseWork, FFTTable);
    // Makes bin 0 purely real, so the loop can treat it like the other pairs.
    a[1] = 0;
    const bool unitpitch = p == 1.0f;
    for (vex_uint k = 0; k < m; k++)
    {
        const float x = a[2 * k], y = a[2 * k + 1], bin = float(k);
        const float mag = std::sqrt(x * x + y * y);
        const float phi = MavoPhaseEstimate(x, y);
        // The difference is previous minus current, and the synthesis phase is reduced by it as
        // well. The two signs belong together; change neither alone.
        const float d = WrapDeviation((lastanalysis[k] - phi) - bin * omega);
        lastanalysis[k] = phi;
        if (unitpitch)
        {
            // d plus the expected advance is the bin's full phase step over an input hop; r
            // stretches it to the output hop.
            lastsynthesis[k] = lastsynthesis[k] - (d + bin * omega) * r;
            float sine, cosine;
            MavoSinCos(lastsynthesis[k], sine, cosine);
            s[2 * k] = mag * cosine;
            s[2 * k + 1] = mag * sine;
        }
        else
        {
            a[2 * k] = mag;
            // With overlap 4 a hop is worth pi / 2 per bin, so d = pi / 4 in bin 10 means 10.5
            // bins, or 123.05 Hz at 11.71875 Hz per bin. Pitch 2 moves it to bin 20 as 246.09 Hz,
            // read back below as 21 bins.
            a[2 * k + 1] = (d * HopPerPhase + bin) * HzPerBin;
        }
    }
    if (!unitpitch)
    {
        MavoRemapSpectrum(s, a, m, p);
        for (vex_uint k = 0; k < m; k++)
        {
            const float mag = s[2 * k], bin = float(k);
            // Subtracting and adding bin can round in single precision; simplifying it could make
            // this path differ from the vector one.
            lastsynthesis[k] = lastsynthesis[k] - (((s[2 * k + 1] * BinPerHz - bin) + bin) * omega) * r;
            float sine, cosine;
            MavoSinCos(lastsynthesis[k], sine, cosine);
            s[2 * k] = mag * cosine;
            s[2 * k + 1] = mag * sine;
        }
    }
    s[1] = 0;
    MavoRealFFT(vex_int(FrameSize), -1, s, FFTBitReverseWork, FFTTable);
}
