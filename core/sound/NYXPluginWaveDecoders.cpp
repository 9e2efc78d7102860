// The wrappers keep a module's object for the decoder's whole life and cut whatever it answers to what
// was asked: a module never makes the engine read or write past a buffer, divide by zero or spin.
#include "NYXPluginWaveDecoders.h"

#include "NYXIStream.h"
#include "NYXMessages.h"
#include "NYXPlugins.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A format the engine cannot play from: rate 0, no channels, samples under 8 bits.
void CheckWrappedFormat(vex_uint32 rate, vex_uint32 channels, vex_uint32 bits)
{
    // Fewer than 8 bits would make BytesPerSample 0 in the integer division by 8, and no channels
    // would make the size of a frame 0.
    if (rate == 0 || channels == 0 || bits < 8)
        NYXThrowExceptionMessage(NYXPluginError, ttstr(u"Invalid wave format."));
}

// Owns one reference to the plug-in's decoder and gives it back in the destructor. Each call goes
// through the object's function table, where a negative result means failure.
class tNYXHSSWaveDecoder final : public tNYXWaveDecoder
{
public:
    explicit tNYXHSSWaveDecoder(iNYXHSSWaveDecoder *decoder) : Decoder(decoder) {}
    ~tNYXHSSWaveDecoder() override { Decoder->Table->Release(Decoder); }

    void GetFormat(tNYXWaveFormat &format) override
    {
        tNYXHSSWaveFormat f;
        // Cleared first, so a field the module does not fill in reads as 0; a missing rate,
        // channel count or sample size is then rejected by the check below.
        std::memset(&f, 0, sizeof(f));
        if (Decoder->Table->GetFormat(Decoder, &f) < 0)
            NYXThrowExceptionMessage(NYXPluginError, ttstr(u"IHSSWaveDecoder::GetFormat failed."));
        format = tNYXWaveFormat{};
        format.SamplesPerSec = f.SamplesPerSec;
        format.Channels = f.Channels;
        // Float samples are marked by adding NYX_HSS_FLOAT_BITS to the sample size:
        // NYX_HSS_FLOAT_BITS + 32 means 32-bit float, 4 bytes per sample.
        format.IsFloat = f.BitsPerSample >= NYX_HSS_FLOAT_BITS;
        format.BitsPerSample = format.IsFloat ? f.BitsPerSample - NYX_HSS_FLOAT_BITS : f.BitsPerSample;
        format.BytesPerSample = format.BitsPerSample / 8;
        format.TotalSamples = f.TotalSamples;
        format.TotalTime = f.TotalTime;
        format.Seekable = f.Seekable != 0;
        format.SpeakerConfig = 0;
        // Checked after the float mark is taken off, so a value of NYX_HSS_FLOAT_BITS alone counts
        // as 0 bits and is refused.
        CheckWrappedFormat(format.SamplesPerSec, format.Channels, format.BitsPerSample);
    }

    bool Render(void *buf, vex_uint n, vex_uint &rendered) override
    {
        uint32_t frames = 0, status = 0;
        int32_t hr = Decoder->Table->Render(Decoder, buf, n, &frames, &status);
        // The module's count is cut to n, so the caller never takes more frames as valid than it
        // asked for. Frames delivered along with a failure or a zero status are still reported;
        // only the return value turns false.
        rendered = std::min<vex_uint>(frames, n);
        return hr >= 0 && status != 0;
    }

    bool SetPosition(vex_uint64 pos) override { return Decoder->Table->SetPosition(Decoder, pos) >= 0; }

private:
    iNYXHSSWaveDecoder *Decoder;
};

// Owns the unpacker and the stream that came with it. The unpacker counts in bytes while the
// engine counts in frames, so Render converts with SampleSize, which GetFormat sets: GetFormat has
// to succeed before Render delivers anything.
class tNYXWaveUnpacker final : public tNYXWaveDecoder
{
public:
    tNYXWaveUnpacker(iNYXWaveUnpacker *unpacker, IStream *stream) : Unpacker(unpacker), StreamAdapter(stream) {}
    ~tNYXWaveUnpacker() override
    {
        // The unpacker goes first, while the stream it was created with still holds this object's
        // reference.
        Unpacker->Table->Release(Unpacker);
        StreamAdapter->Release();
    }

    void GetFormat(tNYXWaveFormat &format) override
    {
        uint32_t rate = 0, channels = 0, bits = 0;
        if (Unpacker->Table->GetWaveFormat(Unpacker, &rate, &channels, &bits) < 0)
            NYXThrowExceptionMessage(NYXPluginError, ttstr(u"IWaveUnpacker::GetWaveFormat failed."));
        CheckWrappedFormat(rate, channels, bits);
        // The unpacker reports only rate, channels and bits, so length and seekability keep the
        // defaults of an empty format.
        format = tNYXWaveFormat{};
        format.SamplesPerSec = rate;
        format.Channels = channels;
        format.BitsPerSample = bits;
        format.BytesPerSample = bits / 8;
        // The bytes of one frame over all channels: 16 bits and 2 channels give 2 x 2 = 4.
        SampleSize = format.BytesPerSample * channels;
    }

    bool Render(void *buf, vex_uint n, vex_uint &rendered) override
    {
        rendered = 0;
        if (SampleSize == 0 || n > UINT32_MAX / SampleSize) // no format yet, or a count past 32 bits
            return false;
        uint32_t bytes = 0;
        int32_t hr = Unpacker->Table->Render(Unpacker, buf, n * SampleSize, &bytes);
        // The division drops an incomplete last frame: 10 bytes at 4 per frame count as 2. The
        // result is cut to n as well.
        rendered = std::min<vex_uint>(bytes / SampleSize, n);
        // A short answer counts as the end of the sound, even when the call itself succeeded.
        return hr >= 0 && rendered >= n;
    }

    bool SetPosition(vex_uint64 pos) override
    {
        // Only a return to the start is supported; any other position is refused and playback
        // stays where it is.
        if (pos != 0)
            return false;
        Unpacker->Table->SetCurrentPosition(Unpacker, 0);
        return true;
    }

private:
    iNYXWaveUnpacker *Unpacker;
    IStream *StreamAdapter;
    vex_uint SampleSize = 0;
};

// The module renders in units of UnitSize bytes, while the engine asks for any number of frames.
// Render bridges the two with UnitBuffer, which keeps the unused rest of a unit for the next call.
// The destructor closes the handle.
class tNYXKMPWaveDecoder final : public tNYXWaveDecoder
{
public:
    tNYXKMPWaveDecoder(void *handle, const tNYXKMPModule *module, const tNYXKMPSoundInfo &info)
        : Handle(handle), Module(module), Info(info), SampleSize(info.Channels * info.BitsPerSample / 8),
          UnitBuffer(info.UnitSize)
    {
    }
    ~tNYXKMPWaveDecoder() override
    {
        UnitBuffer.clear();
        Module->Close(Handle);
    }

    void GetFormat(tNYXWaveFormat &format) override
    {
        CheckWrappedFormat(Info.SamplesPerSec, Info.Channels, Info.BitsPerSample);
        // With a unit of 0 bytes no render call could make progress. Render tests for it again by
        // itself, as it does not rely on GetFormat having been called.
        if (Info.UnitSize == 0)
            NYXThrowExceptionMessage(NYXPluginError, ttstr(u"Invalid wave format."));
        format = tNYXWaveFormat{};
        format.SamplesPerSec = Info.SamplesPerSec;
        format.Channels = Info.Channels;
        format.BitsPerSample = Info.BitsPerSample;
        format.BytesPerSample = Info.BitsPerSample / 8;
        format.TotalTime = Info.LengthMs;
        format.Seekable = Info.Seekable != 0;
    }

    bool Render(void *buf, vex_uint n, vex_uint &rendered) override
    {
        rendered = 0;
        const vex_uint64 unit = Info.UnitSize;
        if (SampleSize == 0 || unit == 0)
            return false;
        auto *out = static_cast<vex_uint8 *>(buf);
        // Counted in 64 bits, since the byte count can outgrow 32: 2^30 frames of 4 bytes are 2^32
        // bytes.
        vex_uint64 want = vex_uint64(n) * SampleSize, done = 0;
        while (want > 0)
        {
            // Bytes left from an earlier unit go out before the module is asked again, or the
            // sound would come out of order.
            if (UnitLeft > 0)
            {
                vex_uint64 c = std::min<vex_uint64>(UnitLeft, want);
                std::memcpy(out + done, UnitBuffer.data() + (unit - UnitLeft), c);
                UnitLeft -= c;
                want -= c;
                done += c;
            }
            else if (Ended)
                break;
            else if (want >= unit)
            {
                // At least a whole unit is still wanted, so the module can write straight into the
                // caller's buffer without overrunning it. A short unit, including one of 0 bytes,
                // ends the sound, which also keeps the loop from running on without progress.
                vex_uint64 r = std::min<vex_uint64>(Module->Render(Handle, out + done, uint32_t(unit)), unit);
                done += r;
                want -= r;
                if (r < unit)
                {
                    Ended = true;
                    break;
                }
            }
            else
            {
                // Less than a unit is wanted, but the module still writes a full one, so it goes
                // through UnitBuffer and only c bytes are passed on.
                vex_uint64 r = std::min<vex_uint64>(Module->Render(Handle, UnitBuffer.data(), uint32_t(unit)), unit);
                vex_uint64 c = std::min(r, want);
                std::memcpy(out + done, UnitBuffer.data(), c);
                UnitLeft = r - c;
                // the unit's start went out; what is left sits at its end
                if (UnitLeft > 0 && c > 0)
                    std::memmove(UnitBuffer.data() + (unit - UnitLeft), UnitBuffer.data() + c, UnitLeft);
                want -= c;
                done += c;
                // If a short unit still has bytes left, Ended stays false: want is 0 by then, so
                // the loop stops, and the next call hands out the rest before asking the module
                // again.
                if (r < unit && UnitLeft == 0)
                {
                    Ended = true;
                    break;
                }
            }
        }
        // Bytes that do not fill a whole frame are not counted.
        rendered = vex_uint(done / SampleSize);
        return rendered >= n;
    }

    bool SetPosition(vex_uint64 pos) override
    {
        if (pos != 0)
            return false;
        Module->SetPosition(Handle, 0);
        // Both must be reset with the module's position: a set Ended would keep Render silent, and
        // old bytes in UnitBuffer would play before the start of the sound.
        Ended = false;
        UnitLeft = 0;
        return true;
    }

private:
    void *Handle;
    // Only the pointer is kept, so the module table must outlive the decoder; the sound info is
    // copied.
    const tNYXKMPModule *Module;
    tNYXKMPSoundInfo Info;
    vex_uint SampleSize;
    std::vector<vex_uint8> UnitBuffer;
    // The number of unread bytes, which occupy the last UnitLeft bytes of UnitBuffer.
    vex_uint64 UnitLeft = 0;
    bool Ended = false;
};

class tNYXHSSWaveDecoderCreator final : public tNYXWaveDecoderCreator
{
public:
    tNYXWaveDecoder *Create(const ttstr &storagename, const ttstr &extension) override
    {
        iNYXHSSWaveDecoder *decoder = NYXCreateHSSDecoderFromPlugins(storagename, extension);
        // A null result means no plug-in supplied a decoder; otherwise the wrapper takes over the
        // reference.
        return decoder ? NYXCreateHSSWaveDecoder(decoder) : nullptr;
    }
};

class tNYXWaveUnpackerCreator final : public tNYXWaveDecoderCreator
{
public:
    tNYXWaveDecoder *Create(const ttstr &storagename, const ttstr &) override
    {
        IStream *stream = nullptr;
        iNYXWaveUnpacker *unpacker = NYXCreateWaveUnpackerFromPlugins(storagename, &stream);
        return unpacker ? NYXCreateWaveUnpackerDecoder(unpacker, stream) : nullptr;
    }
};

class tNYXKMPWaveDecoderCreator final : public tNYXWaveDecoderCreator
{
public:
    tNYXWaveDecoder *Create(const ttstr &storagename, const ttstr &) override
    {
        const tNYXKMPModule *module = nullptr;
        tNYXKMPSoundInfo info;
        // Zeroed for the same reason as the HSS format: fields left unfilled are caught when
        // GetFormat checks them.
        std::memset(&info, 0, sizeof(info));
        void *handle = NYXOpenKMPDecoderFromPlugins(storagename, &module, &info);
        return handle ? NYXCreateKMPWaveDecoder(handle, module, info) : nullptr;
    }
};

// The creators are registered by address, so they are objects of static lifetime rather than
// locals of the registering function.
tNYXHSSWaveDecoderCreator HSSWaveDecoderCreator;
tNYXWaveUnpackerCreator WaveUnpackerCreator;
tNYXKMPWaveDecoderCreator KMPWaveDecoderCreator;

} // namespace

tNYXWaveDecoder *NYXCreateHSSWaveDecoder(iNYXHSSWaveDecoder *decoder) { return new tNYXHSSWaveDecoder(decoder); }

tNYXWaveDecoder *NYXCreateWaveUnpackerDecoder(iNYXWaveUnpacker *unpacker, IStream *stream)
{
    return new tNYXWaveUnpacker(unpacker, stream);
}

tNYXWaveDecoder *NYXCreateKMPWaveDecoder(void *handle, const tNYXKMPModule *module, const tNYXKMPSoundInfo &info)
{
    return new tNYXKMPWaveDecoder(handle, module, info);
}

void NYXRegisterPluginWaveDecoderCreators()
{
    // Remembers the first call, so that later ones do not add the same three creators again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    NYXRegisterWaveDecoderCreator(&HSSWaveDecoderCreator);
    NYXRegisterWaveDecoderCreator(&WaveUnpackerCreator);
    NYXRegisterWaveDecoderCreator(&KMPWaveDecoderCreator);
}
