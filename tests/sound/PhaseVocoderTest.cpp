// The phase vocoder: hops and statuses, the transform against FFTW, the approximations, what it does to
// sound (sines and an alsa-utils recording), and the vector path against the plain one.
#include "SoundTestSupport.h"
#include "sound/NYXPhaseVocoderDSP.h"
#include "sound/NYXWaveFormat.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks a phase vocoder from its outer behaviour down to its parts and back: hop sizes and status
// codes, then the real FFT, the sine, cosine and angle approximations and the windowing kernels,
// and last the sound it produces. The sound tests go through RunEngine, which feeds the input
// ring, calls Process until it stops, drains the output ring and repeats. Reference values come
// from FFTW, the maths library, the input signal itself or the plain path, which the SSE path has
// to follow. Random data uses fixed seeds, so a failure can be repeated.
constexpr double Pi = 3.14159265358979323846;

// Frames through an engine: the input is fed as room allows, Process runs until it needs input, and
// all output is collected; the statuses of every Process call are kept.
struct tRun
{
    std::vector<float> Output;
    std::vector<int> Statuses;
};

// Hands over at most piece frames a round and returns interleaved output. The input length must be
// a multiple of the channel count, since a trailing partial frame is dropped. A tail too short for
// a window stays inside the engine, so its sound is not in the output.
tRun RunEngine(tMavoPhaseVocoderDSP &e, const std::vector<float> &input, bool vector, vex_uint piece = 1000)
{
    tRun run;
    const vex_uint c = e.GetChannels();
    const vex_uint frames = vex_uint(input.size() / c);
    vex_uint fed = 0;
    for (;;)
    {
        const vex_uint n = std::min({piece, e.GetInputFreeSize(), frames - fed});
        if (n > 0)
        {
            float *p1, *p2;
            vex_uint s1, s2;
            EXPECT_TRUE(e.GetInputBuffer(n, p1, s1, p2, s2));
            // s1 and s2 count frames, not floats, hence the factor c. The second part is there
            // only when the block runs past the end of the ring.
            std::copy_n(input.data() + fed * c, s1 * c, p1);
            if (p2)
                std::copy_n(input.data() + (fed + s1) * c, s2 * c, p2);
            fed += n;
        }
        int status;
        // The loop does not store the status that ends it, so that one is added afterwards. Three
        // hops and then a lack of input give three OK entries and one need-input entry.
        while ((status = e.Process(vector)) == tMavoPhaseVocoderDSP::StatusOk)
            run.Statuses.push_back(status);
        run.Statuses.push_back(status);
        const vex_uint ready = e.GetOutputReadySize();
        const float *q1, *q2;
        vex_uint s1, s2;
        EXPECT_TRUE(e.GetOutputBuffer(ready, q1, s1, q2, s2));
        run.Output.insert(run.Output.end(), q1, q1 + s1 * c);
        if (q2)
            run.Output.insert(run.Output.end(), q2, q2 + s2 * c);
        // Both conditions are needed: after the last feed Process may stop because the output is
        // full, with whole windows still waiting in the input ring.
        if (fed == frames && status == tMavoPhaseVocoderDSP::StatusNeedInput)
            return run;
    }
}

std::vector<float> Sine(double hz, double rate, vex_uint frames, vex_uint channels = 1, double amplitude = 0.5)
{
    std::vector<float> v(frames * channels);
    for (vex_uint i = 0; i < frames; i++)
        for (vex_uint c = 0; c < channels; c++)
            v[i * channels + c] = float(amplitude * std::sin(2 * Pi * hz * i / rate + c));
    return v;
}

// The frequency of the strongest bin of a 16384-point analysis of frames [from, from + 16384).
double PeakHz(const std::vector<float> &signal, vex_uint from, double rate)
{
    const int n = 16384;
    std::vector<double> in(n);
    // A Hann window limits the leakage of a tone that falls between two bins. The caller must have
    // 16384 frames from this start on; nothing checks it.
    for (int i = 0; i < n; i++)
        in[i] = signal[from + i] * (0.5 - 0.5 * std::cos(2 * Pi * i / n));
    std::vector<fftw_complex> out(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    int best = 0;
    double bestmag = -1;
    for (int k = 0; k <= n / 2; k++)
    {
        const double mag = std::hypot(out[k][0], out[k][1]);
        if (mag > bestmag)
            bestmag = mag, best = k;
    }
    // At 44100 Hz a bin is 44100 / 16384, about 2.69 Hz wide, so 1000 Hz falls between bins 371
    // and 372 and reads as one of the two.
    return best * rate / n;
}

// Overlap 0 lets the engine choose by the time scale: 2, 4 or 8. The float casts probe the
// borders: 0.2 and 1.2 as floats lie just above the decimal values and must already get the larger
// overlap.
TEST(PhaseVocoderTest, AutomaticOverlap)
{
    const struct
    {
        float Time;
        vex_uint Overlap;
    } cases[] = {{0.19f, 2}, {1.0f, 4}, {1.5f, 8}, {float(0.2), 4}, {float(1.2), 8}};
    for (const auto &c : cases)
    {
        tMavoPhaseVocoderDSP e(4096, 44100, 1);
        e.SetTimeScale(c.Time);
        e.SetOverlap(0);
        EXPECT_EQ(e.GetOverlap(), c.Overlap) << c.Time;
    }
}

// With the default overlap the input hop is 4096 / 8 = 512. The output hop is that times the time
// scale, made even and held between 2 and the window size: 0.7517 gives 384.87 and ends at 384,
// 100 gives 51200 and is held at 4096, 0.003 gives 1.5 and is raised to 2. NaN and negative
// factors also end at 2.
TEST(PhaseVocoderTest, HopsAreEvenAndWithinTheFrame)
{
    const struct
    {
        float Time;
        vex_uint Out;
    } cases[] = {{0.75f, 384}, {1.001f, 512}, {0.7517f, 384}, {1.0f, 512}, {0.0f, 2}, {-1.0f, 2},
                 {NAN, 2},     {100.0f, 4096}, {INFINITY, 4096}, {0.003f, 2}, {0.005f, 2}};
    for (const auto &c : cases)
    {
        tMavoPhaseVocoderDSP e(4096, 44100, 1);
        e.SetTimeScale(c.Time);
        EXPECT_EQ(e.GetInputHop(), 512u) << c.Time;
        EXPECT_EQ(e.GetOutputHop(), c.Out) << c.Time;
    }
    // The ratio agrees with the hops, 384 / 512, which a float holds without error, so plain
    // equality can be asked.
    tMavoPhaseVocoderDSP e(4096, 44100, 1);
    e.SetTimeScale(0.75f);
    EXPECT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusNeedInput);
    EXPECT_EQ(e.GetExactTimeRatio(), 0.75f);
}

TEST(PhaseVocoderTest, StatusesForInputAndOutputRoom)
{
    const vex_uint n = 256;
    tMavoPhaseVocoderDSP e(n, 44100, 1);
    e.SetTimeScale(4.0f); // output hop 128 for an input hop of 32: the output fills first
    EXPECT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusNeedInput);
    float *p1, *p2;
    vex_uint s1, s2;
    // 255 frames are one short of a window, so Process still has to wait. GetInputBuffer counts
    // the frames as fed at once; their samples are not written because only counts matter here.
    ASSERT_TRUE(e.GetInputBuffer(n - 1, p1, s1, p2, s2));
    EXPECT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusNeedInput);
    // 255 + 769 = 1024 frames, four windows, fill the input ring.
    ASSERT_TRUE(e.GetInputBuffer(3 * n + 1, p1, s1, p2, s2));
    EXPECT_FALSE(e.GetInputBuffer(1, p1, s1, p2, s2)) << "the input ring is full";
    // output free room: 4n - count; make it exactly n - 1
    while (e.GetOutputReadySize() < 3 * n + 1)
        ASSERT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusOk);
    const float *q1, *q2;
    // Drops the surplus so that 769 frames stay ready and 1024 - 769 = 255 are free, one short of
    // a window.
    ASSERT_TRUE(e.GetOutputBuffer(e.GetOutputReadySize() - (3 * n + 1), q1, s1, q2, s2));
    const vex_uint before = e.GetInputFreeSize();
    EXPECT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusOutputFull);
    EXPECT_EQ(e.GetInputFreeSize(), before) << "nothing consumed";
    // One more frame read leaves 256 free, just enough for the same call to succeed.
    ASSERT_TRUE(e.GetOutputBuffer(1, q1, s1, q2, s2));
    EXPECT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusOk);
}

TEST(PhaseVocoderTest, SynthesisPhasesWrapOnEverySixtyFifthFrame)
{
    const vex_uint n = 256;
    tMavoPhaseVocoderDSP e(n, 44100, 1);
    // The copy below has no bounds check, so the sine must outlast the loop: the ring takes 1024
    // frames at first and 32 more after each hop, 1024 + 130 * 32 = 5184 by the 131st frame, and
    // 6656 are there.
    const std::vector<float> sine = Sine(3000, 44100, 200 * 32 + n);
    vex_uint fed = 0, frame = 0;
    for (; frame < 131;)
    {
        float *p1, *p2;
        vex_uint s1, s2;
        const vex_uint room = e.GetInputFreeSize();
        if (room && e.GetInputBuffer(room, p1, s1, p2, s2))
        {
            std::copy_n(sine.data() + fed, s1, p1);
            if (p2)
                std::copy_n(sine.data() + fed + s1, s2, p2);
            fed += room;
        }
        const float *q1, *q2;
        e.GetOutputBuffer(e.GetOutputReadySize(), q1, s1, q2, s2);
        ASSERT_EQ(e.Process(false), tMavoPhaseVocoderDSP::StatusOk);
        frame++;
        float largest = 0;
        for (vex_uint k = 0; k < n / 2; k++)
            largest = std::max(largest, std::fabs(e.GetLastSynthesisPhase(0)[k]));
        // These are the last frames before a wrap, 65 apart, where the phases have to have grown
        // past one turn. Without this check the one below would also pass for phases that never
        // add up.
        if (frame == 64 || frame == 129)
        {
            EXPECT_GT(largest, 2 * Pi) << frame;
        }
        if (frame == 65 || frame == 130)
        {
            EXPECT_LT(largest, 2 * Pi) << frame;
        }
    }
}

// Forward and inverse against FFTW's r2c and c2r in double precision.
TEST(PhaseVocoderTest, TransformAgainstFFTW)
{
    std::mt19937 rnd(39);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int n = 64; n <= 32768; n *= 2)
        for (bool vector : {false, true})
        {
            SCOPED_TRACE(std::to_string(n) + (vector ? " vector" : " plain"));
            std::vector<float> a(n), original;
            for (float &v : a)
                v = u(rnd);
            original = a;
            // Sized by the transform length: 6 entries for 64 points and 92 for 32768, where
            // sqrt(8192) + 2 = 92.5 is cut. The work area and the table are kept for the three
            // calls of one length.
            std::vector<vex_int> work(vex_size(std::sqrt(n * 0.25) + 2));
            std::vector<float> table(n / 2);
            auto fft = vector ? MavoRealFFTSSE : MavoRealFFT;
            fft(n, 1, a.data(), work.data(), table.data());

            std::vector<double> in(original.begin(), original.end());
            std::vector<fftw_complex> y(n / 2 + 1);
            fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), y.data(), FFTW_ESTIMATE);
            fftw_execute(plan);
            fftw_destroy_plan(plan);
            // e^(+i): the conjugate of FFTW's forward
            double norm = 0, worst = 0;
            for (int k = 0; k <= n / 2; k++)
                norm += y[k][0] * y[k][0] + y[k][1] * y[k][1];
            norm = std::sqrt(norm);
            // Bins 0 and n/2 of a real signal have no imaginary part, so the layout packs their
            // real parts into a[0] and a[1]; the other bins follow as pairs.
            worst = std::max(worst, std::fabs(a[0] - y[0][0]));
            worst = std::max(worst, std::fabs(a[1] - y[n / 2][0]));
            for (int k = 1; k < n / 2; k++)
            {
                worst = std::max(worst, std::fabs(a[2 * k] - y[k][0]));
                worst = std::max(worst, std::fabs(a[2 * k + 1] + y[k][1]));
            }
            EXPECT_LT(worst, 1e-5 * norm);

            // inverse of a random layout: FFTW's c2r of the conjugate, halved
            std::vector<float> b(n);
            for (float &v : b)
                v = u(rnd);
            std::vector<fftw_complex> spectrum(n / 2 + 1);
            spectrum[0][0] = b[0], spectrum[0][1] = 0, spectrum[n / 2][0] = b[1], spectrum[n / 2][1] = 0;
            for (int k = 1; k < n / 2; k++)
                spectrum[k][0] = b[2 * k], spectrum[k][1] = -b[2 * k + 1];
            std::vector<double> back(n);
            // FFTW's c2r counts an inner bin twice, once for its mirror image, but bins 0 and n/2
            // once. Halving its result leaves the inner bins at full weight and b[0] and b[1] at
            // half, which is the scaling expected of the inverse.
            plan = fftw_plan_dft_c2r_1d(n, spectrum.data(), back.data(), FFTW_ESTIMATE);
            fftw_execute(plan);
            fftw_destroy_plan(plan);
            fft(n, -1, b.data(), work.data(), table.data());
            double bnorm = 0, bworst = 0;
            for (int j = 0; j < n; j++)
                bnorm += back[j] * back[j] / 4;
            for (int j = 0; j < n; j++)
                bworst = std::max(bworst, std::fabs(b[j] - back[j] / 2));
            EXPECT_LT(bworst, 1e-5 * std::sqrt(bnorm));

            // forward then inverse: n/2 times the input
            fft(n, -1, a.data(), work.data(), table.data());
            // The array went into the inverse straight from the forward transform, without scaling
            // in between, so at 64 points the values come back 32 times as large.
            double rworst = 0, rnorm = 0;
            for (int j = 0; j < n; j++)
            {
                rworst = std::max(rworst, std::fabs(a[j] - original[j] * (n / 2.0)));
                rnorm += double(original[j]) * original[j] * (n / 2.0) * (n / 2.0);
            }
            EXPECT_LT(rworst, 1e-5 * std::sqrt(rnorm));
        }
}

TEST(PhaseVocoderTest, TableBuildersAgreeToTheLastBit)
{
    for (int n = 64; n <= 32768; n *= 2)
    {
        std::vector<float> plain(n / 2), vector(n / 2);
        MavoMakeFFTTable(n, plain.data());
        MavoMakeFFTTableSSE(n, vector.data());
        // The limit is one float step from the plain value towards 2. Where the plain entry is 0
        // that step is the smallest denormal, so the vector entry must be practically 0 too.
        for (int i = 0; i < n / 2; i++)
            ASSERT_LE(std::fabs(plain[i] - vector[i]), std::fabs(std::nextafter(plain[i], 2.0f) - plain[i]))
                << n << " " << i;
    }
}

TEST(PhaseVocoderTest, Approximations)
{
    const vex_uint32 bits[MavoSC_Count] = {0x3E22F983, 0x3FC90FDB, 0xBF255DDF, 0x3DA3304E,
                                           0xBB96FB24, 0xBF9DE9CF, 0x3E81D8FD, 0xBCA77008};
    for (int i = 0; i < MavoSC_Count; i++)
    {
        vex_uint32 b;
        std::memcpy(&b, &MavoSinCosConstants[i], 4);
        EXPECT_EQ(b, bits[i]) << "constant " << i;
    }

    alignas(16) float angles[4], sines[4], cosines[4];
    double worst = 0, worst4 = 0;
    // 40001 angles cover -pi to pi with both ends. The vector function runs when four lanes are
    // filled; the last angle starts a group that is not completed, so only the plain function sees
    // +pi.
    for (int i = 0; i <= 40000; i++)
    {
        const float t = float(-Pi + 2 * Pi * i / 40000);
        float s, c;
        MavoSinCos(t, s, c);
        worst = std::max({worst, std::fabs(s - std::sin(double(t))), std::fabs(c - std::cos(double(t)))});
        angles[i % 4] = t;
        if (i % 4 == 3)
        {
            MavoSinCos4SSE(angles, sines, cosines);
            for (int l = 0; l < 4; l++)
                worst4 = std::max({worst4, std::fabs(sines[l] - std::sin(double(angles[l]))),
                                   std::fabs(cosines[l] - std::cos(double(angles[l])))});
        }
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_LT(worst4, 1e-6);
    // Here the two paths must match exactly, also for 100.5, which lies far outside the range
    // checked for accuracy. One lane is enough because the four inputs are equal.
    for (float t : {0.3f, -2.9f, 3.14159f, 100.5f})
    {
        alignas(16) float in[4] = {t, t, t, t}, vs[4], vc[4];
        float ps, pc;
        MavoSinCos(t, ps, pc);
        MavoSinCos4SSE(in, vs, vc);
        EXPECT_EQ(ps, vs[0]) << t;
        EXPECT_EQ(pc, vc[0]) << t;
    }

    std::mt19937 rnd(5);
    std::uniform_real_distribution<float> u(-100, 100);
    double pworst = 0;
    for (int i = 0; i < 100000; i++)
    {
        float x[4], y[4], phi[4];
        for (int l = 0; l < 4; l++)
            x[l] = u(rnd), y[l] = u(rnd);
        MavoPhaseEstimate4SSE(x, y, phi);
        for (int l = 0; l < 4; l++)
        {
            const double exact = std::atan2(double(y[l]), double(x[l]));
            pworst = std::max({pworst, std::fabs(MavoPhaseEstimate(x[l], y[l]) - exact), std::fabs(phi[l] - exact)});
        }
    }
    EXPECT_LT(pworst, 0.072);

    // real parts of +0 and -0 give +-pi/2 on both paths
    const float x[4] = {0.0f, -0.0f, 0.0f, -0.0f}, y[4] = {1, 1, -1, -1};
    float phi[4];
    MavoPhaseEstimate4SSE(x, y, phi);
    for (int l = 0; l < 4; l++)
    {
        // Dividing y by x would mean dividing by zero here, and the sign of that zero must not
        // turn the angle: the sign of y alone decides.
        EXPECT_FLOAT_EQ(phi[l], float(y[l] > 0 ? Pi / 2 : -Pi / 2)) << l;
        EXPECT_FLOAT_EQ(MavoPhaseEstimate(x[l], y[l]), float(y[l] > 0 ? Pi / 2 : -Pi / 2)) << l;
    }
}

// The kernels on pieces of every short length and at every 4-byte offset against the plain kernels.
TEST(PhaseVocoderTest, VectorKernelsEqualThePlainOnesAtEveryOffsetAndLength)
{
    std::mt19937 rnd(7);
    std::uniform_real_distribution<float> u(-1, 1);
    alignas(16) float src[3 * 64 + 8], window[64 + 8];
    for (float &v : src)
        v = u(rnd);
    for (float &v : window)
        v = u(rnd);
    for (vex_uint channels = 1; channels <= 3; channels++)
        for (vex_uint length = 0; length <= 19; length++)
            for (vex_uint offset = 0; offset < 4; offset++)
            {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(length) + " frames, offset " +
                             std::to_string(offset));
                alignas(16) float plain[3][80] = {}, vector[3][80] = {};
                float *pd[3] = {plain[0], plain[1], plain[2]}, *vd[3] = {vector[0], vector[1], vector[2]};
                // The offset moves source and window by that many floats and the destination by as
                // many frames, which puts the three at the same distance from a 16-byte border.
                MavoDeinterleaveWindowed(pd, src + offset, window + offset, channels, offset, length);
                MavoDeinterleaveWindowedSSE(vd, src + offset, window + offset, channels, offset, length);
                // Whole planes are compared, not just the frames asked for, so a vector write
                // before or after the piece shows as well.
                EXPECT_EQ(0, std::memcmp(plain, vector, sizeof plain));

                alignas(16) float out1[3 * 64 + 8], out2[3 * 64 + 8];
                // A ramp instead of zeros makes a kernel that overwrites the destination, or
                // touches its neighbours, differ from one that adds.
                for (vex_uint i = 0; i < std::size(out1); i++)
                    out1[i] = out2[i] = float(i);
                const float *ps[3] = {plain[0], plain[1], plain[2]};
                MavoInterleaveOverlapAdd(out1 + offset, ps, window + offset, channels, offset, length);
                MavoInterleaveOverlapAddSSE(out2 + offset, ps, window + offset, channels, offset, length);
                EXPECT_EQ(0, std::memcmp(out1, out2, sizeof out1));
            }
}

// A frame that straddles the end of a ring, in two pieces with the window continued, equals the frame
// in one piece.
TEST(PhaseVocoderTest, TwoPiecesEqualOne)
{
    std::mt19937 rnd(8);
    std::uniform_real_distribution<float> u(-1, 1);
    for (bool vector : {false, true})
        for (vex_uint channels : {1u, 2u, 3u})
        {
            std::vector<float> src(64 * channels), window(64);
            for (float &v : src)
                v = u(rnd);
            for (float &v : window)
                v = u(rnd);
            auto deinterleave = vector ? MavoDeinterleaveWindowedSSE : MavoDeinterleaveWindowed;
            alignas(16) float whole[3][64] = {}, pieces[3][64] = {};
            float *w[3] = {whole[0], whole[1], whole[2]}, *p[3] = {pieces[0], pieces[1], pieces[2]};
            deinterleave(w, src.data(), window.data(), channels, 0, 64);
            deinterleave(p, src.data(), window.data(), channels, 0, 21);
            // The cut at 21 is no multiple of 4, so the second piece starts off the groups of
            // four. The source moves by 21 frames, the window by 21 floats, and the fifth argument
            // places the data after the first piece.
            deinterleave(p, src.data() + 21 * channels, window.data() + 21, channels, 21, 43);
            EXPECT_EQ(0, std::memcmp(whole, pieces, sizeof whole)) << vector << channels;
        }
}

class PhaseVocoderSoundTest : public soundtest::WaveFilesFixture
{
protected:
    // Front_Center.wav (48 kHz mono) as floats.
    static std::vector<float> Recording()
    {
        std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveDecoder(soundtest::W("file://./usr/share/sounds/alsa/Front_Center.wav")));
        tNYXWaveFormat f;
        d->GetFormat(f);
        std::vector<vex_int16> pcm(f.TotalSamples);
        vex_uint got = 0;
        d->Render(pcm.data(), vex_uint(f.TotalSamples), got);
        std::vector<float> out(got);
        NYXConvertPCMToFloat(out.data(), pcm.data(), f, vex_int(got));
        return out;
    }
};

double Energy(const std::vector<float> &v, vex_size from, vex_size to)
{
    double e = 0;
    for (vex_size i = from; i < to; i++)
        e += double(v[i]) * v[i];
    return e;
}

TEST_F(PhaseVocoderSoundTest, UnitFactorsGiveTheInputBack)
{
    const std::vector<float> recording = Recording(), sine = Sine(1000, 48000, 48000);
    for (const std::vector<float> *input : {&recording, &sine})
        for (bool vector : {false, true})
        {
            tMavoPhaseVocoderDSP e(4096, 48000, 1);
            e.SetOverlap(0);
            const tRun run = RunEngine(e, *input, vector);
            // At time scale 1 the automatic overlap is 4, so the hop is 1024 and start is 3072,
            // the first sample that four windows cover. Before it the overlapped windows do not
            // yet add up to the full level.
            const vex_size start = 4096 - e.GetOutputHop(), end = run.Output.size();
            ASSERT_GT(end, start + 20000);
            double residual = 0;
            for (vex_size i = start; i < end; i++)
                residual += std::pow(double(run.Output[i]) - (*input)[i], 2);
            // -25 dB means that the difference carries less than about 0.3 percent of the input's
            // energy over the same range.
            const double db = 10 * std::log10(residual / Energy(*input, start, end));
            EXPECT_LT(db, -25) << (input == &sine ? "sine" : "recording") << (vector ? " vector" : " plain");
        }
}

TEST_F(PhaseVocoderSoundTest, PitchAndTimeMoveASine)
{
    const std::vector<float> sine = Sine(1000, 44100, 44100 * 2);
    const double bin = 44100.0 / 16384;
    const struct
    {
        float Pitch, Time;
        double Hz;
    } cases[] = {{2.0f, 1.0f, 2000}, {0.5f, 1.0f, 500}, {1.0f, 2.0f, 1000}};
    for (const auto &c : cases)
        for (bool vector : {false, true})
        {
            tMavoPhaseVocoderDSP e(4096, 44100, 1);
            e.SetPitchScale(c.Pitch);
            e.SetTimeScale(c.Time);
            e.SetOverlap(0);
            const tRun run = RunEngine(e, sine, vector);
            ASSERT_GT(run.Output.size(), 8192u + 16384u);
            EXPECT_NEAR(PeakHz(run.Output, 8192, 44100), c.Hz, bin) << c.Pitch << " " << c.Time << " " << vector;
            // The expected length follows the ratio the engine reports, not the factor asked for.
            // Time 2 turns 88200 frames into about 176400, and a pitch change leaves the length
            // alone.
            const double expected = double(sine.size()) * e.GetExactTimeRatio();
            EXPECT_NEAR(double(run.Output.size()), expected, 2 * 4096);
        }
}

// Time 2 on a sox-made sine: the tone stays, and the output (the input followed by one window of
// silence to flush it) is as long as rubberband's within two windows.
TEST_F(PhaseVocoderSoundTest, TimeTwoAgainstRubberband)
{
    ASSERT_TRUE(soundtest::RunCommand("sox -n -r 44100 -b 16 -c 1 '" + Path("sine.wav") + "' synth 3 sine 1000 vol 0.5"));
    ASSERT_TRUE(soundtest::RunCommand("rubberband -q -t 2 '" + Path("sine.wav") + "' '" + Path("rb.wav") + "' > /dev/null 2>&1"));
    // Buffers follow the format found in the file, since rubberband chooses that of its own
    // output. The result keeps the length the format states, with zeros at the end if fewer frames
    // are rendered.
    auto read = [](const std::string &name) {
        std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveDecoder(soundtest::W(name)));
        tNYXWaveFormat f;
        d->GetFormat(f);
        std::vector<float> out(f.TotalSamples * f.Channels);
        std::vector<vex_uint8> raw(f.TotalSamples * f.Channels * f.BytesPerSample);
        vex_uint got = 0;
        d->Render(raw.data(), vex_uint(f.TotalSamples), got);
        NYXConvertPCMToFloat(out.data(), raw.data(), f, vex_int(got));
        return out;
    };
    std::vector<float> input = read("sine.wav");
    const vex_size rubberband = read("rb.wav").size();
    input.resize(input.size() + 4096, 0.0f);
    tMavoPhaseVocoderDSP e(4096, 44100, 1);
    e.SetTimeScale(2.0f);
    e.SetOverlap(0);
    const tRun run = RunEngine(e, input, true);
    EXPECT_NEAR(double(run.Output.size()), double(rubberband), 2 * 4096);
    EXPECT_NEAR(PeakHz(run.Output, 20000, 44100), 1000, 44100.0 / 16384);
}

// Plain against vector on noise and a recording, 1..3 channels, every window size: the outputs agree
// within 1e-3 of full scale and the statuses are the same.
TEST_F(PhaseVocoderSoundTest, VectorPathFollowsThePlainOne)
{
    const std::vector<float> recording = Recording();
    std::mt19937 rnd(11);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (vex_uint channels = 1; channels <= 3; channels++)
        for (vex_uint n = 64; n <= 32768; n *= 2)
            for (int source = 0; source < 2; source++)
            {
                const vex_uint frames = std::max<vex_uint>(4 * n, 4096);
                std::vector<float> input(frames * channels);
                // Channels of the recording are taken 977 frames apart, so they carry different
                // sound; the remainder wraps around when the input is longer than the recording.
                for (vex_uint i = 0; i < input.size(); i++)
                    input[i] = source == 0 ? u(rnd) : recording[(i / channels + 977 * (i % channels)) % recording.size()];
                tMavoPhaseVocoderDSP plain(n, 44100, channels), vector(n, 44100, channels);
                for (tMavoPhaseVocoderDSP *e : {&plain, &vector})
                {
                    e->SetTimeScale(1.25f);
                    // n % 128 is nonzero only for n = 64, so that size runs without a pitch change
                    // and the larger ones with 0.8.
                    e->SetPitchScale(n % 128 ? 1.0f : 0.8f);
                    e->SetOverlap(0);
                }
                // Feeds of 333 frames do not line up with the window sizes, so blocks wrap around
                // the ring at changing places. With a window of 64 the ring of 256 frames is the
                // tighter limit.
                const tRun a = RunEngine(plain, input, false, 333), b = RunEngine(vector, input, true, 333);
                // Equal statuses mean that both engines stopped at the same hops. The sizes must
                // match too before samples are compared by index.
                ASSERT_EQ(a.Statuses, b.Statuses);
                ASSERT_EQ(a.Output.size(), b.Output.size());
                double worst = 0;
                for (vex_size i = 0; i < a.Output.size(); i++)
                    worst = std::max(worst, double(std::fabs(a.Output[i] - b.Output[i])));
                EXPECT_LT(worst, 1e-3) << channels << " channels, window " << n << ", source " << source;
            }
}

} // namespace
