// Any bytes read as loop information, then decoded over a ramp (with the flags changed between
// decodes and a move in between): the reader answers true or false, the decode writes no more frames
// than asked and its segments and labels describe exactly the frames written.
#include "sound/NYXWaveLoopManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 16-bit mono, sample = frame index, 3000 frames at 8000 Hz (a 200-frame cross-fade half).
class tRamp : public tNYXWaveDecoder
{
public:
    void GetFormat(tNYXWaveFormat &format) override
    {
        std::memset(&format, 0, sizeof format);
        format.SamplesPerSec = 8000;
        format.Channels = 1;
        format.BitsPerSample = 16;
        format.BytesPerSample = 2;
        format.TotalSamples = Total;
        format.Seekable = true;
    }
    bool Render(void *buf, vex_uint n, vex_uint &rendered) override
    {
        vex_uint64 left = Total - Pos;
        rendered = vex_uint(n < left ? n : left);
        for (vex_uint i = 0; i < rendered; i++)
        {
            vex_int16 v = vex_int16(Pos + i);
            std::memcpy(static_cast<vex_uint8 *>(buf) + 2 * i, &v, 2);
        }
        Pos += rendered;
        return rendered == n;
    }
    bool SetPosition(vex_uint64 pos) override
    {
        if (pos >= Total)
            return false;
        Pos = pos;
        return true;
    }

private:
    static constexpr vex_uint64 Total = 3000;
    vex_uint64 Pos = 0;
};

void DecodeAndCheck(tNYXWaveLoopManager &m, vex_uint n)
{
    std::vector<vex_int16> out(n + 1, 0x5a5a);
    tNYXWaveSegmentQueue q;
    vex_uint rendered = 0;
    m.Decode(out.data(), n, rendered, q);
    if (rendered > n || out[n] != 0x5a5a || q.GetFilteredLength() != rendered)
        std::abort();
    for (const tNYXWaveLabel &l : q.GetLabels())
        if (l.Offset < 0 || vex_uint(l.Offset) >= rendered)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    tRamp ramp;
    tNYXWaveLoopManager m;
    m.SetDecoder(&ramp);
    m.SetLooping(size % 2 == 1);
    m.ReadInformation(text.data());
    DecodeAndCheck(m, 4096);
    for (vex_int i = 0; i < NYX_LOOP_FLAG_COUNT; i++)
        m.SetFlag(i, i * 700 - 1000);
    DecodeAndCheck(m, 5000);
    m.SetPosition(size * 37 % 3500);
    DecodeAndCheck(m, 777);
    return 0;
}
