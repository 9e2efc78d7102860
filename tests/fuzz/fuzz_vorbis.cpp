// Any bytes opened as an ".ogg" storage through the Vorbis module, rendered to the end in odd-sized
// pieces, then moved about: the module refuses (the unknown-format error) or decodes within its
// buffers, never hands out more frames than asked for, and seeks only inside the stream.
#include "FuzzStorageFile.h"
#include "NYXPlugins.h"
#include "VEXError.h"
#include "sound/NYXPluginWaveDecoders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const tFuzzStorageFile file("wyfr-fuzz-vorbis", "x.ogg");
    static const bool loaded = [] {
        NYXRegisterPluginWaveDecoderCreators();
        NYXLoadPlugin(ttstr(u"vorbis.qpm")); // beside the executable, in plugin/
        return true;
    }();
    (void)loaded;
    file.Write(data, size);
    try
    {
        std::unique_ptr<tNYXWaveDecoder> decoder(NYXCreateWaveDecoder(ttstr(u"x.ogg")));
        if (!decoder)
            std::abort();
        tNYXWaveFormat format;
        decoder->GetFormat(format);
        const vex_uint64 framesize = vex_uint64(format.BytesPerSample) * format.Channels;
        if (framesize == 0 || format.BitsPerSample != 16)
            std::abort();
        std::vector<vex_uint8> buffer(framesize * 7 + 1, 0xa5);
        vex_uint64 total = 0;
        for (vex_uint rendered = 1; rendered && total < 50000000;)
        {
            decoder->Render(buffer.data(), 7, rendered);
            if (rendered > 7 || buffer.back() != 0xa5)
                std::abort();
            total += rendered;
        }
        for (vex_uint64 pos : {vex_uint64(0), format.TotalSamples / 2, format.TotalSamples, ~vex_uint64(0)})
        {
            decoder->SetPosition(pos);
            vex_uint rendered = 0;
            decoder->Render(buffer.data(), 3, rendered);
            if (rendered > 3 || buffer.back() != 0xa5)
                std::abort();
        }
    }
    catch (const eVEX &)
    {
    }
    return 0;
}
