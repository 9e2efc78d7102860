// The phase vocoder: stretches interleaved float audio in time and shifts its pitch, for any number of
// channels. Frames enter through an input ring and leave through an output ring; each successful
// Process consumes one analysis hop and produces one synthesis hop. The per-frame kernels have a plain
// and an SSE form; Process picks one on every call from the CPU flag word.
#pragma once

#include "VEXTypes.h"

#include <cstring>

// A ring of elements; its users keep requested lengths within its capacity.
template <typename T> class tMavoRingBuffer
{
public:
    explicit tMavoRingBuffer(vex_uint capacity) : Storage(new T[capacity]), Capacity(capacity) {}
    ~tMavoRingBuffer() { delete[] Storage; }
    tMavoRingBuffer(const tMavoRingBuffer &) = delete;
    tMavoRingBuffer &operator=(const tMavoRingBuffer &) = delete;

    void Fill(T value)
    {
        for (vex_uint i = 0; i < Capacity; i++)
            Storage[i] = value;
    }
    vex_uint GetCapacity() const { return Capacity; }
    vex_uint GetCount() const { return Count; }
    vex_uint GetFree() const { return Capacity - Count; }

    void GetWritePointer(vex_uint length, T *&p1, vex_uint &s1, T *&p2, vex_uint &s2, vex_uint offset = 0)
    {
        Region(WritePos + offset, length, p1, s1, p2, s2);
    }
    void GetReadPointer(vex_uint length, const T *&p1, vex_uint &s1, const T *&p2, vex_uint &s2,
                        vex_uint offset = 0)
    {
        T *q1, *q2;
        Region(ReadPos + offset, length, q1, s1, q2, s2);
        p1 = q1;
        p2 = q2;
    }
    void AdvanceWritePos(vex_uint n)
    {
        WritePos += n;
        if (WritePos >= Capacity)
            WritePos -= Capacity;
        Count += n;
    }
    void AdvanceReadPos(vex_uint n)
    {
        ReadPos += n;
        if (ReadPos >= Capacity)
            ReadPos -= Capacity;
        Count -= n;
    }

private:
    void Region(vex_uint64 pos, vex_uint length, T *&p1, vex_uint &s1, T *&p2, vex_uint &s2)
    {
        while (pos >= Capacity)
            pos -= Capacity;
        p1 = Storage + pos;
        if (pos + length > Capacity)
        {
            s1 = vex_uint(Capacity - pos);
            p2 = Storage;
            s2 = length - s1;
        }
        else
        {
            s1 = length;
            p2 = nullptr;
            s2 = 0;
        }
    }

    T *Storage;
    vex_uint Capacity;
    vex_uint WritePos = 0;
    vex_uint ReadPos = 0;
    vex_uint Count = 0;
};

// The real transform in place on n floats (n a power of two, 4 or more): forward (sign +1) leaves R0 in
// a[0], R(n/2) in a[1] and Rk, Ik in a[2k], a[2k+1], with Xk = sum a_j e^(+i 2 pi j k / n); the inverse
// (sign -1) takes that layout back, so forward then inverse multiplies by n/2. table holds n/2 floats
// (built on first use: the cosines then the sines of 2 pi k / n for k < n/4); work[0] records the size
// it was built for.
void MavoRealFFT(vex_int n, vex_int sign, float *a, vex_int *work, float *table);
void MavoRealFFTSSE(vex_int n, vex_int sign, float *a, vex_int *work, float *table);
// The table builders (plain: double precision; vector: extended precision).
void MavoMakeFFTTable(vex_int n, float *table);
void MavoMakeFFTTableSSE(vex_int n, float *table);

// The windowed de-interleave and overlap-add: dest[c][destOffset + i] = window[i] x src[i x channels +
// c], and dest[i x channels + c] += window[i] x src[c][srcOffset + i], for i < length.
void MavoDeinterleaveWindowed(float *const *dest, const float *src, const float *window, vex_uint channels,
                              vex_uint destOffset, vex_uint length);
void MavoInterleaveOverlapAdd(float *dest, const float *const *src, const float *window, vex_uint channels,
                              vex_uint srcOffset, vex_uint length);
void MavoDeinterleaveWindowedSSE(float *const *dest, const float *src, const float *window, vex_uint channels,
                                 vex_uint destOffset, vex_uint length);
void MavoInterleaveOverlapAddSSE(float *dest, const float *const *src, const float *window, vex_uint channels,
                                 vex_uint srcOffset, vex_uint length);

// The pitch remapping of both paths: output bin i takes the (magnitude, frequency) pair at i / p of
// the analysed spectrum a, interpolated, the frequency times p; bins beyond the spectrum are zero.
void MavoRemapSpectrum(float *s, const float *a, vex_uint m, float p);

// The constants of the sine and cosine approximation, one table for both paths: 1/(2 pi), the four
// coefficients of the quarter-angle sine and the three of the quarter-angle cosine.
enum
{
    MavoSC_InvTwoPi,
    MavoSC_S1,
    MavoSC_S3,
    MavoSC_S5,
    MavoSC_S7,
    MavoSC_C2,
    MavoSC_C4,
    MavoSC_C6,
    MavoSC_Count,
};
extern const float MavoSinCosConstants[MavoSC_Count];

// The approximations both paths use instead of the library's arctangent, sine and cosine.
float MavoPhaseEstimate(float x, float y);
void MavoSinCos(float angle, float &sine, float &cosine);
// Four angles at once (outputs 16-byte aligned); halves of the turn count round to even.
void MavoSinCos4SSE(const float *angles, float *sines, float *cosines);
// Four phase estimates at once.
void MavoPhaseEstimate4SSE(const float *x, const float *y, float *phases);

class tMavoPhaseVocoderDSP
{
public:
    enum tStatus
    {
        StatusOk = 0,
        StatusNeedInput = 1,
        StatusOutputFull = 2,
    };

    tMavoPhaseVocoderDSP(vex_uint framesize, vex_uint frequency, vex_uint channels);
    ~tMavoPhaseVocoderDSP();
    tMavoPhaseVocoderDSP(const tMavoPhaseVocoderDSP &) = delete;
    tMavoPhaseVocoderDSP &operator=(const tMavoPhaseVocoderDSP &) = delete;

    void SetTimeScale(float t);
    float GetTimeScale() const { return TimeScale; }
    void SetPitchScale(float p);
    float GetPitchScale() const { return PitchScale; }
    // 0 chooses by the time factor.
    void SetOverlap(vex_uint o);
    vex_uint GetOverlap() const { return Overlap; }
    vex_uint GetInputHop() const { return InputHop; }
    vex_uint GetOutputHop() const { return OutputHop; }
    // OutputHop / InputHop once the next Process has taken over the parameters.
    float GetExactTimeRatio() const { return ExactTimeRatio; }
    vex_uint GetFrameSize() const { return FrameSize; }
    vex_uint GetChannels() const { return Channels; }

    vex_uint GetInputFreeSize();
    // Room for n frames, handed out and counted as written at once.
    bool GetInputBuffer(vex_uint n, float *&p1, vex_uint &s1, float *&p2, vex_uint &s2);
    vex_uint GetOutputReadySize();
    // n frames of output, handed out and counted as read at once.
    bool GetOutputBuffer(vex_uint n, const float *&p1, vex_uint &s1, const float *&p2, vex_uint &s2);

    // One hop; the kernels by the CPU flag word.
    tStatus Process();
    // The same on a chosen path (tests, benchmarks).
    tStatus Process(bool vector);

    // Read access for tests.
    const float *GetLastSynthesisPhase(vex_uint channel) const { return LastSynthesisPhase[channel]; }
    const float *GetAnalysisWindow() const { return AnalysisWindow; }

private:
    void Rebuild();
    void ProcessChannel(vex_uint channel);
    void ProcessChannelSSE(vex_uint channel);
    void RecomputeHops();
    void Free();

    float **AnalysisWork = nullptr;
    float **SynthesisWork = nullptr;
    float **LastAnalysisPhase = nullptr;
    float **LastSynthesisPhase = nullptr;
    vex_int *FFTBitReverseWork = nullptr;
    float *FFTTable = nullptr;
    float *AnalysisWindow = nullptr;
    float *SynthesisWindow = nullptr;
    vex_uint FrameSize;
    vex_uint Overlap = 8;
    vex_uint Frequency;
    vex_uint Channels;
    vex_uint InputHop;
    vex_uint OutputHop;
    float TimeScale = 1.0f;
    float PitchScale = 1.0f;
    float PhasePerHop = 0;
    float HopPerPhase = 0;
    float HzPerBin = 0;
    float BinPerHz = 0;
    float ExactTimeRatio = 1.0f;
    tMavoRingBuffer<float> InputBuffer;
    tMavoRingBuffer<float> OutputBuffer;
    bool NeedsRebuild = true;
    vex_uint32 PhaseWrapCounter = 0;
};
