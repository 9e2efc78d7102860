// Any bytes opened as a ".wav" storage through the decoder manager, rendered to the end in odd-sized
// pieces, then moved about: the reader ends in null or an engine error, renders no more frames than it
// announced, and never reads or writes beyond a buffer.
#include "NYXLocalFileStream.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "sound/NYXWaveDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::string Folder;

bool Start()
{
    NYXInitStorageSystem();
    std::string tmpl = NYXGetTemporaryFolder() + "wyfr-fuzz-wave-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    Folder = tmpl;
    ttstr name;
    NYXFromNarrowName(("file://." + Folder + "/").c_str(), name);
    NYXSetCurrentDirectory(name);
    std::atexit([] {
        std::remove((Folder + "/x.wav").c_str());
        rmdir(Folder.c_str());
    });
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = Start();
    (void)started;
    {
        FILE *f = std::fopen((Folder + "/x.wav").c_str(), "wb");
        if (!f)
            std::abort();
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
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
