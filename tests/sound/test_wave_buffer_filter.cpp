// The PhaseVocoder filter over a source of known frames: formats, hop-wise pulling, labels that follow
// the stretched audio, and the end of the source.
#include "VEXError.h"
#include "VEXCommandLineHost.h"
#include "sound/NYXPhaseVocoderClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 16-bit stereo sine of `total` frames at 44100 Hz with labels at given frames.
class tSineSource : public tNYXSampleAndLabelSource
{
public:
    tSineSource(vex_uint64 total, std::vector<std::pair<vex_int64, const char16_t *>> labels)
        : Total(total), Labels(std::move(labels))
    {
        Format = {44100, 2, 16, 2, total, total * 1000 / 44100, 0, false, true, {0, 0}};
    }
    void Decode(void *dest, vex_uint samples, vex_uint &written, tNYXWaveSegmentQueue &segments) override
    {
        // Position never passes Total, so the unsigned difference cannot wrap; once the source is
        // used up, n is 0 and the caller sees written as 0.
        const vex_uint64 n = std::min<vex_uint64>(samples, Total - Position);
        auto *out = static_cast<vex_int16 *>(dest);
        for (vex_uint64 i = 0; i < n; i++)
        {
            // The phase comes from the absolute frame, not the index in the block, so the sine
            // runs on without a jump however the filter splits its requests.
            const auto v = static_cast<vex_int16>(10000 * std::sin(2 * M_PI * 1000 * double(Position + i) / 44100));
            out[2 * i] = out[2 * i + 1] = v;
        }
        // A label goes out with the one block that contains its frame. Its offset counts from the
        // start of the queue: with Position 27560 and an empty queue, label 30000 gets offset
        // 2440. This must run before the block's own segment is queued, or GetFilteredLength would
        // already include that block and push the offset too far.
        for (const auto &[at, name] : Labels)
            if (at >= vex_int64(Position) && at < vex_int64(Position + n))
                segments.Enqueue(tNYXWaveLabel(at, ttstr(name), vex_int(at - vex_int64(Position) + segments.GetFilteredLength())));
        if (n)
            segments.Enqueue(tNYXWaveSegment(vex_int64(Position), vex_int64(n)));
        Position += n;
        written = static_cast<vex_uint>(n);
    }
    const tNYXWaveFormat &GetFormat() override { return Format; }

    // Public so that a test can check that the filter has read the source to its end.
    vex_uint64 Position = 0;

private:
    vex_uint64 Total;
    std::vector<std::pair<vex_int64, const char16_t *>> Labels;
    tNYXWaveFormat Format;
};

struct tPulled
{
    vex_uint64 Frames = 0;
    std::vector<std::pair<std::string, vex_int64>> Labels; // name, output frame
    std::vector<vex_uint> Rendered;
};

// Pulls blocks until the first short one, which marks the end; a length that is an exact multiple
// of the block therefore takes one more call that renders 0. The buffer holds two floats per
// frame, so the filter must put out stereo float.
tPulled PullAll(tNYXSampleAndLabelSource &filter, vex_uint block)
{
    tPulled result;
    std::vector<float> buffer(static_cast<size_t>(block) * 2);
    for (;;)
    {
        tNYXWaveSegmentQueue queue;
        vex_uint rendered = 0;
        filter.Decode(buffer.data(), block, rendered, queue);
        result.Rendered.push_back(rendered);
        // The queue is new for each call, so label offsets are relative to this block; Frames must
        // still be the total before it when they are added.
        for (const tNYXWaveLabel &label : queue.GetLabels())
            result.Labels.emplace_back(VEXToUtf8(label.Name), vex_int64(result.Frames) + label.Offset);
        result.Frames += rendered;
        if (rendered < block)
            return result;
    }
}

TEST(PhaseVocoderFilter, OutputFormatIsFloatWithTheSameRateAndChannels)
{
    tSineSource source(44100, {});
    tVEXNI_PhaseVocoder pv;
    tNYXSampleAndLabelSource *out = pv.Link(&source);
    const tNYXWaveFormat &f = out->GetFormat();
    EXPECT_EQ(f.SamplesPerSec, 44100u);
    EXPECT_EQ(f.Channels, 2u);
    EXPECT_EQ(f.BitsPerSample, 32u);
    EXPECT_EQ(f.BytesPerSample, 4u);
    EXPECT_TRUE(f.IsFloat);
    EXPECT_EQ(f.TotalSamples, 44100u);
    pv.Clear();
}

// Time 2 doubles the length (up to the window the engine keeps at the end) and moves labels with the audio.
TEST(PhaseVocoderFilter, TimeTwoStretchesAudioAndLabels)
{
    for (vex_uint block : {5512u, 300u, 7u})
    {
        SCOPED_TRACE(block);
        tSineSource source(44100, {{1000, u"a"}, {30000, u"b"}});
        tVEXNI_PhaseVocoder pv;
        pv.SetTime(2.0);
        tNYXSampleAndLabelSource *out = pv.Link(&source);
        pv.Reset();
        const tPulled pulled = PullAll(*out, block);
        EXPECT_EQ(source.Position, 44100u);
        // Twice 44100 is 88200, so 80008 to 96392 frames pass.
        EXPECT_GE(pulled.Frames, 2 * 44100u - 2 * 4096u);
        EXPECT_LE(pulled.Frames, 2 * 44100u + 2 * 4096u);
        ASSERT_EQ(pulled.Labels.size(), 2u);
        EXPECT_EQ(pulled.Labels[0].first, "a");
        EXPECT_NEAR(double(pulled.Labels[0].second), 2000.0, 1024.0);
        EXPECT_NEAR(double(pulled.Labels[1].second), 60000.0, 1024.0);
        // every call but the last delivers all it was asked for
        for (size_t i = 0; i + 1 < pulled.Rendered.size(); i++)
            ASSERT_EQ(pulled.Rendered[i], block) << "call " << i;
        pv.Clear();
    }
}

TEST(PhaseVocoderFilter, LinkedFilterRefusesASecondSource)
{
    tSineSource a(100, {}), b(100, {});
    tVEXNI_PhaseVocoder pv;
    pv.Link(&a);
    EXPECT_THROW(pv.Link(&b), eVEX);
    // Clear drops the link to the first source, which is what lets the next Link succeed.
    pv.Clear();
    EXPECT_NO_THROW(pv.Link(&b));
    pv.Clear();
}

} // namespace
