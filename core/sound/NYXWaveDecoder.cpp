// The decoder manager and the built-in RIFF/WAVE decoder.
#include "NYXWaveDecoder.h"

#include "NYXMessages.h"
#include "NYXStorages.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// RIFF/WAVE

class tNYXWD_RIFFWave : public tNYXWaveDecoder
{
public:
    tNYXWD_RIFFWave(std::unique_ptr<tVEXBinaryStream> stream, const tNYXWaveFormat &format, vex_uint64 datastart)
        : Stream(std::move(stream)), Format(format), DataStart(datastart),
          SampleSize(format.BytesPerSample * format.Channels)
    {
        // The seek makes stream offset DataStart match CurrentPos 0, wherever the header reader
        // left the stream. Render and SetPosition depend on the two moving together from here on.
        Stream->SeekTo(vex_int64(DataStart));
    }

    void GetFormat(tNYXWaveFormat &format) override { format = Format; }

    bool Render(void *buf, vex_uint bufsamplelen, vex_uint &rendered) override
    {
        // This cannot wrap: Render counts at most `left` frames and SetPosition refuses the end
        // and beyond, so CurrentPos never passes TotalSamples. At the end, or when 0 frames are
        // asked for, k is 0 and the answer is false.
        vex_uint64 left = Format.TotalSamples - CurrentPos;
        vex_uint64 k = bufsamplelen < left ? bufsamplelen : left;
        rendered = 0;
        if (k == 0)
            return false;
        // read in pieces: a frame count times the frame size need not fit a single read
        const vex_uint64 want = k * SampleSize;
        vex_uint64 got = 0;
        while (got < want)
        {
            // For 0xa0000000 bytes the loop makes three reads, two of 0x40000000 and one of
            // 0x20000000. A short read ends it early.
            vex_uint64 piece = want - got;
            if (piece > 0x40000000)
                piece = 0x40000000;
            vex_uint n = Stream->Read(static_cast<vex_uint8 *>(buf) + got, vex_uint(piece));
            got += n;
            if (n != piece)
                break;
        }
        // Only whole frames count: 10 bytes read with 4-byte frames give 2, and the odd 2 bytes
        // lie in buf uncounted.
        rendered = vex_uint(got / SampleSize);
        CurrentPos += rendered;
        // False can come with data: 100 frames asked for with 60 left gives rendered 60 and false.
        // Callers have to use `rendered` before they stop.
        return got == want && k == bufsamplelen;
    }

    bool SetPosition(vex_uint64 samplepos) override
    {
        if (samplepos >= Format.TotalSamples)
            return false;
        // With 4-byte frames and data at byte 44, frame 1000 is at 1000 * 4 + 44 = 4044.
        // CurrentPos changes only once the seek has landed there; otherwise the old offset is
        // sought again, so that both still name the same frame.
        vex_uint64 target = samplepos * SampleSize + DataStart;
        vex_uint64 saved = Stream->Tell();
        if (Stream->Seek(vex_int64(target), 0) != target)
        {
            Stream->Seek(vex_int64(saved), 0);
            return false;
        }
        CurrentPos = samplepos;
        return true;
    }

private:
    std::unique_ptr<tVEXBinaryStream> Stream;
    tNYXWaveFormat Format;
    vex_uint64 DataStart;
    vex_uint64 CurrentPos = 0;
    vex_uint64 SampleSize;
};

bool IsPrintable(const char id[4])
{
    for (int i = 0; i < 4; i++)
        if (static_cast<unsigned char>(id[i]) < 0x20 || static_cast<unsigned char>(id[i]) > 0x7e)
            return false;
    return true;
}

// Walks the chunks from the stream's position to the one named id; true leaves the stream at its size
// field. After a chunk of odd size the next header is read where it stands and, when that gives no
// printable identifier, one pad byte further on (files that pad and files that do not both open).
bool FindChunk(tVEXBinaryStream &stream, const char *id, bool oddbefore)
{
    for (;;)
    {
        char header[4];
        vex_uint64 at = stream.Tell();
        vex_uint n = stream.Read(header, 4);
        // After an odd chunk with a zero pad byte, the four bytes read are 00 'd' 'a' 't'. The
        // zero is not printable, so reading again from at + 1 gives "data". A short read takes the
        // same second try.
        if (oddbefore && !(n == 4 && IsPrintable(header)))
        {
            if (stream.Seek(vex_int64(at + 1), 0) != at + 1)
                return false;
            n = stream.Read(header, 4);
        }
        if (n < 4)
            return false;
        if (std::memcmp(header, id, 4) == 0)
            return true;
        vex_uint32 size = stream.ReadInt32LE();
        vex_uint64 target = stream.Tell() + size;
        if (stream.Seek(vex_int64(target), 0) != target)
            return false;
        oddbefore = (size & 1) != 0;
    }
}

bool ReadTag(tVEXBinaryStream &stream, const char *tag)
{
    char bytes[4];
    return stream.Read(bytes, 4) == 4 && std::memcmp(bytes, tag, 4) == 0;
}

const vex_uint8 PCMSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                    0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
const vex_uint8 FloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Reads the header; false refuses the file.
bool ReadRIFFHeader(tVEXBinaryStream &stream, tNYXWaveFormat &format, vex_uint64 &datastart)
{
    // A refused header can leave format partly filled, so its contents count only after a true
    // answer.
    std::memset(&format, 0, sizeof format);
    if (!ReadTag(stream, "RIFF"))
        return false;
    char ignored[4];
    if (stream.Read(ignored, 4) != 4)
        return false;
    if (!ReadTag(stream, "WAVE"))
        return false;
    if (!FindChunk(stream, "fmt ", false))
        return false;
    vex_uint32 fmtsize = stream.ReadInt32LE();
    // The end is taken from the declared size, because the reads below cover 18 or 40 bytes
    // whatever fmtsize says. In a 16-byte chunk extsize comes from the bytes behind it; it is used
    // only for tag 0xfffe, and the seek to fmtend puts the stream right again.
    vex_uint64 fmtend = stream.Tell() + fmtsize;

    vex_uint16 tag = stream.ReadInt16LE();
    // 1 is integer PCM, 3 is float and 0xfffe the extensible form, whose sub-format then chooses
    // between those two.
    if (tag != 1 && tag != 3 && tag != 0xfffe)
        return false;
    vex_uint16 channels = stream.ReadInt16LE();
    vex_uint32 rate = stream.ReadInt32LE();
    if (stream.Read(ignored, 4) != 4)
        return false;
    vex_uint16 blockalign = stream.ReadInt16LE();
    vex_uint16 bits = stream.ReadInt16LE();
    vex_uint16 extsize = stream.ReadInt16LE();

    if (bits % 8 != 0)
        return false;
    format.BytesPerSample = bits / 8u;
    if (tag == 0xfffe)
    {
        if (extsize != 22)
            return false;
        format.BitsPerSample = stream.ReadInt16LE();
        format.SpeakerConfig = stream.ReadInt32LE();
        vex_uint8 subformat[16];
        if (stream.Read(subformat, 16) != 16)
            return false;
        if (std::memcmp(subformat, PCMSubFormat, 16) == 0)
            format.IsFloat = false;
        else if (std::memcmp(subformat, FloatSubFormat, 16) == 0)
            format.IsFloat = true;
        else
            return false;
    }
    else
    {
        format.BitsPerSample = bits;
        format.SpeakerConfig = 0;
        format.IsFloat = tag == 3;
    }
    // Fewer valid bits than the container holds are fine: 24 bits in 4 bytes pass, 24 bits in 2
    // bytes do not (16 < 24). This also refuses a container of 0 bytes, which the division for
    // TotalSamples relies on.
    if (format.BitsPerSample > 32 || format.BitsPerSample < 8 || format.BytesPerSample * 8 < format.BitsPerSample)
        return false;
    if (format.IsFloat && !(format.BitsPerSample == 32 && format.BytesPerSample == 4))
        return false;
    if (blockalign != format.BytesPerSample * channels)
        return false;
    // no frame size or length can come of these
    if (channels == 0 || rate == 0)
        return false;

    if (stream.Seek(vex_int64(fmtend), 0) != fmtend)
        return false;
    // The search starts behind the fmt chunk, so a data chunk that stands before it is not found.
    if (!FindChunk(stream, "data", (fmtsize & 1) != 0))
        return false;
    vex_uint32 datasize = stream.ReadInt32LE();
    datastart = stream.Tell();
    vex_uint64 size = stream.GetSize();
    // datastart is compared first because the unsigned size - datastart would wrap if it were
    // larger.
    if (datastart > size || datasize > size - datastart)
        return false; // a truncated file is not accepted

    format.SamplesPerSec = rate;
    format.Channels = channels;
    // Both results round down: 1002 bytes of 4-byte frames make 250 frames, and at 44100 Hz these
    // last 250 * 1000 / 44100 = 5 ms.
    format.TotalSamples = datasize / (format.BytesPerSample * channels);
    format.TotalTime = format.TotalSamples * 1000 / rate;
    format.Seekable = true;
    return true;
}

class tNYXWDC_RIFFWave : public tNYXWaveDecoderCreator
{
public:
    tNYXWaveDecoder *Create(const ttstr &storagename, const ttstr &extension) override
    {
        // The extension is tested before the storage is opened, so other kinds of sound are not
        // opened here.
        if (!(extension == u".wav"))
            return nullptr;
        return NYXCreateRIFFWaveDecoder(NYXOpenStorageStream(storagename, NYX_BS_READ));
    }
};

// ---------------------------------------------------------------------------------------------------
// The manager

tNYXWDC_RIFFWave RIFFWaveCreator;

class tNYXWaveDecoderManager
{
public:
    tNYXWaveDecoderManager()
    {
        // Being first in the list, the built-in creator is asked last; one registered later for
        // ".wav" takes precedence.
        Creators.push_back(&RIFFWaveCreator);
        Active = true;
    }
    ~tNYXWaveDecoderManager() { Active = false; }

    std::vector<tNYXWaveDecoderCreator *> Creators;
    bool Active = false;
};

tNYXWaveDecoderManager Manager;

} // namespace

tNYXWaveDecoder *NYXCreateRIFFWaveDecoder(tVEXBinaryStream *rawstream)
{
    // Ownership is taken before the first read, so the stream is deleted on a refusal and also
    // when a read raises. Success moves it into the decoder.
    std::unique_ptr<tVEXBinaryStream> stream(rawstream);
    tNYXWaveFormat format;
    vex_uint64 datastart = 0;
    if (!ReadRIFFHeader(*stream, format, datastart))
        return nullptr;
    return new tNYXWD_RIFFWave(std::move(stream), format, datastart);
}

void NYXRegisterWaveDecoderCreator(tNYXWaveDecoderCreator *creator)
{
    if (Manager.Active)
        Manager.Creators.push_back(creator);
}

tNYXWaveDecoder *NYXCreateWaveDecoder(const ttstr &storagename)
{
    if (!Manager.Active)
        return nullptr;
    ttstr ext = NYXExtractStorageExt(storagename);
    std::u16string lowered(ext.c_str(), vex_size(ext.GetLen()));
    for (char16_t &c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    ttstr extension(lowered.c_str());
    // Only a null answer passes the storage on to the next older creator; an exception from Create
    // ends the search.
    for (vex_size i = Manager.Creators.size(); i-- > 0;)
        if (tNYXWaveDecoder *decoder = Manager.Creators[i]->Create(storagename, extension))
            return decoder;
    NYXThrowExceptionMessage(NYXUnknownWaveFormat, storagename);
}
