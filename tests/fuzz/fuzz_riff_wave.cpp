// Any bytes opened as a ".wav" storage through the decoder manager, rendered to the end in odd-sized
// pieces, then moved about: the reader ends in null or an engine error, renders no more frames than it
// announced, and never reads or writes beyond a buffer.
#include "FuzzStorageFile.h"
#include "VEXError.h"
#include "sound/NYXWaveDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const tFuzzStorageFile file("wyfr-fuzz-wave", "x.wav");
    file.Write(data, size);
    try
    {
        std::unique_ptr<tNYXWaveDecoder> decoder(NYXCreateWaveDecoder(ttstr(u"x.wav")));
        if (!decoder)
            std::abort(); // refusals raise the unknown-format error
        tNYXWaveFormat format;
        decoder->GetFormat(format);
        const vex_uint64 framesize = vex_uint64(format.BytesPerSample) * format.Channels;
        if (framesize == 0 || format.TotalSamples * framesize > size)
            std::abort();
        std::vector<vex_uint8> buffer(framesize * 7 + 1, 0xa5);
        vex_uint64 total = 0;
        for (vex_uint rendered = 1; rendered;)
        {
            decoder->Render(buffer.data(), 7, rendered);
            if (rendered > 7 || buffer.back() != 0xa5)
                std::abort();
            total += rendered;
        }
        if (total != format.TotalSamples)
            std::abort();
        for (vex_uint64 pos : {vex_uint64(0), format.TotalSamples / 2, format.TotalSamples - 1, format.TotalSamples,
                               ~vex_uint64(0)})
        {
            const bool moved = decoder->SetPosition(pos);
            if (moved != (pos < format.TotalSamples))
                std::abort();
            vex_uint rendered = 0;
            decoder->Render(buffer.data(), 3, rendered);
        }
    }
    catch (const eVEX &)
    {
    }
    return 0;
}
