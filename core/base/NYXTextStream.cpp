// Text streams in every form: UTF-16LE, scrambled, zlib-compressed and narrow.
#include "NYXTextStream.h"

#include "NYXMessages.h"
#include "NYXScriptStreamHooks.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <iconv.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>

namespace {

using tUnitTransform = vex_char (*)(vex_char);

// A compressed text inflates at most this many times over: zlib's own limit, with room for its header.
constexpr vex_uint64 MaxInflateRatio = 1032;
constexpr vex_uint64 CompressedSizeLimit = vex_uint64(1) << 32;
constexpr vex_uint DeflateBufferSize = 0x100000;
// Text goes to the storage in pieces of this many units, so a long string needs no second copy whole.
constexpr vex_size WriteChunkUnits = 0x4000;

const vex_uint8 PlainMark[2] = {0xFF, 0xFE};
const vex_uint8 ModeMark[2] = {0xFE, 0xFE};

std::u16string_view View(const ttstr &s)
{
    return {s.c_str(), static_cast<vex_size>(s.GetLen())};
}

bool IsDigit(vex_char c)
{
    return c >= u'0' && c <= u'9';
}

// Units from little-endian bytes, each passed through `transform` when there is one.
void UnitsFromBytes(vex_char *dst, const vex_uint8 *src, vex_size units, tUnitTransform transform)
{
    if (std::endian::native == std::endian::little && !transform) {
        std::memcpy(dst, src, units * sizeof(vex_char));
        return;
    }
    for (vex_size i = 0; i < units; i++) {
        const vex_char c = static_cast<vex_char>(src[2 * i] | (src[2 * i + 1] << 8));
        dst[i] = transform ? transform(c) : c;
    }
}

void BytesFromUnits(vex_uint8 *dst, const vex_char *src, vex_size units, tUnitTransform transform)
{
    if (std::endian::native == std::endian::little && !transform) {
        std::memcpy(dst, src, units * sizeof(vex_char));
        return;
    }
    for (vex_size i = 0; i < units; i++) {
        const vex_char c = transform ? transform(src[i]) : src[i];
        dst[2 * i] = static_cast<vex_uint8>(c);
        dst[2 * i + 1] = static_cast<vex_uint8>(c >> 8);
    }
}

// `target` becomes the units (an empty text for none). The count is kept as it is, NUL units included.
void AssignUnits(ttstr &target, const vex_char *units, vex_size n)
{
    if (!n) {
        target.Clear();
        return;
    }
    vex_char *buf = target.AllocBuffer(static_cast<vex_uint>(n));
    std::memcpy(buf, units, n * sizeof(vex_char));
}

// Asks for huge pages behind a large fresh buffer: filling it 4 KiB page by page costs more in page
// faults than converting the text does. Only advice; nothing changes where it is not taken.
void AdviseHugePages(void *buffer, vex_size bytes)
{
    constexpr std::uintptr_t huge = 0x200000;
    if (bytes < 2 * huge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(buffer) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

// Narrow text of `length` bytes from the stream's position, in the locale's charset (the engine's code
// page), to UTF-16 in `target`, up to its first NUL byte as the engine's converter reads it. The bytes
// pass through a small buffer and iconv converts them straight into the string: the engine's converter
// works in small output pieces, which a long text pays for many times over, and each whole copy of a
// large text costs its memory pages once more. False for a text the charset cannot convert.
bool NarrowToWide(tVEXBinaryStream &stream, vex_size length, ttstr &target)
{
    constexpr const char *wideCharset = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    constexpr vex_size chunkBytes = 0x100000;
    const iconv_t cd = iconv_open(wideCharset, VEXGetSystemCodePage().c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    const std::unique_ptr<char[]> chunk(new char[std::min(length, chunkBytes) + 1]);
    const vex_uint64 start = stream.Tell();
    // A unit per byte is room enough in every charset but a few; for those the room doubles.
    for (vex_size room = length;; room *= 2) {
        if (room > static_cast<vex_size>(std::numeric_limits<vex_int>::max()))
            VEXThrowStringAllocError();
        stream.SeekTo(static_cast<vex_int64>(start));
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        vex_char *const units = room ? target.AllocBuffer(static_cast<vex_uint>(room)) : nullptr;
        AdviseHugePages(units, room * sizeof(vex_char));
        char *out = reinterpret_cast<char *>(units);
        vex_size outLeft = room * sizeof(vex_char), left = length, carried = 0;
        bool ended = false, full = false;
        while (left && !ended && !full) {
            const vex_size want = std::min(chunkBytes - carried, left);
            stream.ReadExact(chunk.get() + carried, static_cast<vex_uint>(want));
            left -= want;
            vex_size avail = carried + want;
            if (const void *nul = std::memchr(chunk.get() + carried, 0, want)) {
                avail = static_cast<vex_size>(static_cast<const char *>(nul) - chunk.get());
                ended = true;
            }
            char *in = chunk.get();
            if (iconv(cd, &in, &avail, &out, &outLeft) == static_cast<size_t>(-1)) {
                const int error = errno;
                if (error == E2BIG)
                    full = true;
                else if (error != EINVAL || ended || !left)
                    return false; // invalid, or incomplete at the end of the text
            }
            // An incomplete character at the end of the buffer waits for the rest of its bytes.
            std::memmove(chunk.get(), in, avail);
            carried = avail;
        }
        if (full)
            continue;
        if (!units) {
            target.Clear();
            return true;
        }
        units[room - outLeft / sizeof(vex_char)] = 0;
        target.FixLen(); // the length up to the terminator just written
        return true;
    }
}

tUnitTransform TransformOf(vex_int mode)
{
    switch (mode) {
    case 0: return NYXTextScrambleMode0;
    case 1: return NYXTextScrambleMode1;
    default: return nullptr;
    }
}

// --- Reading ---------------------------------------------------------------------------------------

class tNYXTextReadStream final : public iVEXTextReadStream
{
public:
    tNYXTextReadStream(tVEXBinaryStream *stream, const ttstr &name, const ttstr &modestr) : Stream(stream)
    {
        vex_uint64 offset = 0;
        NYXParseModeOffset(modestr, offset);
        // Nothing at or beyond the end: an empty text, whatever the stream would do with such a seek.
        if (offset >= Stream->GetSize())
            return;
        Stream->SeekTo(static_cast<vex_int64>(offset));

        vex_uint8 mark[2] = {0, 0};
        Stream->Read(mark, 2);
        if (std::memcmp(mark, PlainMark, 2) == 0) {
            Direct = true;
        } else if (std::memcmp(mark, ModeMark, 2) == 0) {
            OpenModeForm(name);
        } else {
            Stream->SeekTo(static_cast<vex_int64>(offset));
            ReadNarrow(Stream->GetSize() - offset);
        }
    }

    vex_uint Read(ttstr &target, vex_uint count) override
    {
        if (Direct)
            return ReadDirect(target, count);
        if (Remaining == 0) {
            target.Clear();
            return 0;
        }
        const vex_uint64 n = count == 0 || count > Remaining ? Remaining : count;
        if (Cursor == 0 && n == static_cast<vex_uint64>(Text.GetLen()))
            target = Text; // the whole text: shared, not copied
        else
            AssignUnits(target, Text.c_str() + Cursor, static_cast<vex_size>(n));
        Cursor += n;
        Remaining -= n;
        return static_cast<vex_uint>(n);
    }

    void Destruct() override { delete this; }

private:
    [[noreturn]] static void Unsupported(const ttstr &name) { NYXThrowExceptionMessage(NYXUnsupportedCipherMode, name); }

    void OpenModeForm(const ttstr &name)
    {
        vex_uint8 header[3];
        if (Stream->Read(header, 3) != 3 || header[0] > 2 || header[1] != PlainMark[0] || header[2] != PlainMark[1])
            Unsupported(name);
        Mode = header[0];
        if (Mode != 2) {
            Direct = true;
            return;
        }
        const vex_uint64 compressed = Stream->ReadInt64LE();
        const vex_uint64 uncompressed = Stream->ReadInt64LE();
        if (compressed >= CompressedSizeLimit || uncompressed >= CompressedSizeLimit)
            Unsupported(name);
        // Both sizes are checked against what can be true before anything is allocated for them.
        const vex_uint64 size = Stream->GetSize(), position = Stream->Tell();
        if (position > size || compressed > size - position)
            VEXThrowReadError();
        if (uncompressed > compressed * MaxInflateRatio)
            Unsupported(name);

        std::unique_ptr<Bytef[]> packed(new Bytef[static_cast<vex_size>(compressed) + 1]);
        Stream->ReadExact(packed.get(), static_cast<vex_uint>(compressed));
        const std::unique_ptr<Bytef[]> bytes(new Bytef[static_cast<vex_size>(uncompressed) + 1]); // never empty for zlib
        uLongf produced = static_cast<uLongf>(uncompressed);
        if (uncompress(bytes.get(), &produced, packed.get(), static_cast<uLong>(compressed)) != Z_OK ||
            produced != uncompressed)
            Unsupported(name);
        packed.reset();
        const vex_size units = static_cast<vex_size>(uncompressed / 2);
        if (units)
            UnitsFromBytes(Text.AllocBuffer(static_cast<vex_uint>(units)), bytes.get(), units, nullptr);
        Remaining = units;
    }

    void ReadNarrow(vex_uint64 bytes)
    {
        // The text must fit a string of at most 2^31 - 1 units.
        if (bytes >= static_cast<vex_uint64>(std::numeric_limits<vex_int>::max()))
            VEXThrowStringAllocError();
        if (!NarrowToWide(*Stream, static_cast<vex_size>(bytes), Text))
            VEXThrowNarrowToWideConversionError();
        Remaining = static_cast<vex_uint64>(Text.GetLen());
    }

    vex_uint ReadDirect(ttstr &target, vex_uint count)
    {
        const vex_uint64 size = Stream->GetSize(), position = Stream->Tell();
        const vex_uint64 left = size > position ? size - position : 0;
        // Never more than is there: a large count costs no large buffer.
        vex_uint64 bytes = count == 0 ? left : std::min<vex_uint64>(2 * vex_uint64(count), left);
        bytes = std::min<vex_uint64>(bytes, 0xFFFFFFFEu);
        const std::unique_ptr<vex_uint8[]> buf(new vex_uint8[static_cast<vex_size>(bytes) + 1]);
        const vex_uint got = bytes ? Stream->Read(buf.get(), static_cast<vex_uint>(bytes)) : 0;
        const vex_size units = got / 2;
        if (!units) {
            target.Clear();
            return 0;
        }
        UnitsFromBytes(target.AllocBuffer(static_cast<vex_uint>(units)), buf.get(), units, TransformOf(Mode));
        return static_cast<vex_uint>(units);
    }

    std::unique_ptr<tVEXBinaryStream> Stream;
    bool Direct = false;
    vex_int Mode = -1;
    ttstr Text;
    vex_uint64 Remaining = 0;
    vex_uint64 Cursor = 0;
};

// --- Writing ---------------------------------------------------------------------------------------

class tNYXTextWriteStream final : public iVEXTextWriteStream
{
public:
    tNYXTextWriteStream(tVEXBinaryStream *stream, const tNYXTextStreamMode &mode)
        : Stream(stream), Mode(mode.Mode), Level(mode.Level)
    {
        if (Mode == 1 || Mode == 2) {
            const vex_uint8 header[3] = {ModeMark[0], ModeMark[1], static_cast<vex_uint8>(Mode)};
            Stream->WriteExact(header, 3);
        }
        Stream->WriteExact(PlainMark, 2);
        if (Mode != 2)
            return;
        if (deflateInit(&Deflater, Level) != Z_OK) {
            Failed = true;
            NYXThrowExceptionMessage(NYXCompressionFailed);
        }
        DeflaterState.Stream = &Deflater;
        OutputBuffer.reset(new Bytef[DeflateBufferSize]);
        Deflater.next_out = OutputBuffer.get();
        Deflater.avail_out = DeflateBufferSize;
        SizeFieldPosition = Stream->Tell();
        const vex_uint8 zeros[16] = {};
        Stream->WriteExact(zeros, sizeof zeros);
    }

    void Write(const ttstr &text) override
    {
        if (Failed)
            RaiseFailure();
        try {
            const vex_char *units = text.c_str();
            vex_size left = static_cast<vex_size>(text.GetLen());
            vex_uint8 bytes[WriteChunkUnits * 2];
            while (left) {
                const vex_size n = std::min(left, WriteChunkUnits);
                BytesFromUnits(bytes, units, n, Mode == 1 ? NYXTextScrambleMode1 : nullptr);
                if (Mode == 2)
                    Deflate(bytes, static_cast<vex_uint>(n * 2), Z_NO_FLUSH);
                else
                    Stream->WriteExact(bytes, static_cast<vex_uint>(n * 2));
                units += n;
                left -= n;
            }
        } catch (const eVEX &e) {
            Failed = true;
            Failure = e.GetMessage();
            throw;
        } catch (...) {
            Failed = true;
            throw;
        }
    }

    void Destruct() override
    {
        // Whatever happens below, the stream goes; when finishing raises, the storage is released while
        // the error is on its way, so an unfinished save is dropped rather than kept. A text whose
        // writing failed, or that is destructed while an error unwinds, is abandoned the same way.
        std::unique_ptr<tNYXTextWriteStream> self(this);
        if (std::uncaught_exceptions() > UncaughtAtOpen)
            return;
        if (Failed)
            RaiseFailure(); // a writer that went on after a failed write: its text is not saved
        Failed = true;
        if (Mode == 2) {
            Deflate(nullptr, 0, Z_FINISH);
            const vex_uint64 compressed = Deflater.total_out, uncompressed = Deflater.total_in;
            Stream->SeekTo(static_cast<vex_int64>(SizeFieldPosition));
            vex_uint8 sizes[16];
            for (int i = 0; i < 8; i++) {
                sizes[i] = static_cast<vex_uint8>(compressed >> (8 * i));
                sizes[8 + i] = static_cast<vex_uint8>(uncompressed >> (8 * i));
            }
            Stream->WriteExact(sizes, sizeof sizes);
        }
        NYXFinishScriptWriteStream(Stream.get());
    }

private:
    // The error of the write that failed (NYXWriteError when it had no text of its own).
    [[noreturn]] void RaiseFailure() const
    {
        if (Failure.IsEmpty())
            NYXThrowExceptionMessage(NYXWriteError);
        VEXThrowError(Failure);
    }

    void WriteOutput()
    {
        const vex_uint filled = DeflateBufferSize - Deflater.avail_out;
        if (filled)
            Stream->WriteExact(OutputBuffer.get(), filled);
        Deflater.next_out = OutputBuffer.get();
        Deflater.avail_out = DeflateBufferSize;
    }

    // Feeds bytes to deflate (Z_NO_FLUSH), or ends the zlib stream (Z_FINISH); full output buffers go
    // to the storage as they fill, and at the end whatever is left.
    void Deflate(const vex_uint8 *bytes, vex_uint n, int flush)
    {
        Deflater.next_in = const_cast<Bytef *>(bytes);
        Deflater.avail_in = n;
        for (;;) {
            if (Deflater.avail_out == 0)
                WriteOutput();
            const int result = deflate(&Deflater, flush);
            if (flush == Z_FINISH && result == Z_STREAM_END) {
                WriteOutput();
                return;
            }
            // A buffer error only means the output was full; it is emptied on the next round.
            if (result != Z_OK && !(result == Z_BUF_ERROR && Deflater.avail_out == 0)) {
                Failed = true;
                NYXThrowExceptionMessage(NYXCompressionFailed);
            }
            if (flush != Z_FINISH && Deflater.avail_in == 0)
                return;
        }
    }

    std::unique_ptr<tVEXBinaryStream> Stream;
    vex_int Mode;
    vex_int Level;
    z_stream Deflater{};
    // Ends the deflate state however the writer goes, also when its construction fails halfway.
    struct tDeflaterState
    {
        z_stream *Stream = nullptr;
        ~tDeflaterState()
        {
            if (Stream)
                deflateEnd(Stream);
        }
    } DeflaterState;
    vex_uint64 SizeFieldPosition = 0;
    std::unique_ptr<Bytef[]> OutputBuffer;
    // Set by any failure: the storage is then neither finished nor written any more.
    bool Failed = false;
    ttstr Failure;
    // Destruct during unwinding (an error on its way) abandons the text instead of finishing it.
    int UncaughtAtOpen = std::uncaught_exceptions();
};

} // namespace

// --- Mode strings and transforms --------------------------------------------------------------------

bool NYXParseModeOffset(const ttstr &mode, vex_uint64 &offset)
{
    const std::u16string_view s = View(mode);
    const vex_size o = s.find(u'o');
    offset = 0;
    if (o == std::u16string_view::npos)
        return false;
    constexpr vex_uint64 limit = static_cast<vex_uint64>(std::numeric_limits<vex_int64>::max());
    for (vex_size i = o + 1; i < s.size() && i <= o + 255 && IsDigit(s[i]); i++) {
        const vex_uint64 digit = s[i] - u'0';
        offset = offset > (limit - digit) / 10 ? limit : offset * 10 + digit;
    }
    return true;
}

tNYXTextStreamMode NYXParseTextStreamMode(const ttstr &mode)
{
    tNYXTextStreamMode result;
    result.HasOffset = NYXParseModeOffset(mode, result.Offset);
    const std::u16string_view s = View(mode);
    auto digitAfter = [&s](vex_size at, vex_int otherwise) {
        return at + 1 < s.size() && IsDigit(s[at + 1]) ? static_cast<vex_int>(s[at + 1] - u'0') : otherwise;
    };
    if (const vex_size c = s.find(u'c'); c != std::u16string_view::npos)
        result.Mode = digitAfter(c, 1);
    if (const vex_size z = s.find(u'z'); z != std::u16string_view::npos) {
        result.Mode = 2;
        result.Level = digitAfter(z, -1);
    }
    return result;
}

// Printable units trade places in pairs (bit 1 with bit 0, or the lowest bit flipped); control units,
// line ends among them, stay as they are, and no unit becomes a control unit.
vex_char NYXTextScrambleMode0(vex_char c)
{
    if (c < 0x20)
        return c;
    return static_cast<vex_char>((c & ~3u) | ((c & 1u) << 1) | ((c & 2u) >> 1));
}

vex_char NYXTextScrambleMode1(vex_char c)
{
    return c < 0x20 ? c : static_cast<vex_char>(c ^ 1u);
}

// --- Creators ---------------------------------------------------------------------------------------

namespace {

// The writer makes the plain form and the forms 1 and 2 only.
tNYXTextStreamMode ParseWriteMode(const ttstr &mode)
{
    const tNYXTextStreamMode parsed = NYXParseTextStreamMode(mode);
    if (parsed.Mode != -1 && parsed.Mode != 1 && parsed.Mode != 2)
        NYXThrowExceptionMessage(NYXUnsupportedModeString, ttstr(u"unsupported cipher mode"));
    return parsed;
}

} // namespace

iVEXTextReadStream *NYXCreateTextStreamForRead(tVEXBinaryStream *stream, const ttstr &name, const ttstr &mode)
{
    std::unique_ptr<tVEXBinaryStream> owned(stream);
    auto *text = new tNYXTextReadStream(owned.release(), name, mode);
    return text;
}

iVEXTextWriteStream *NYXCreateTextStreamForWrite(tVEXBinaryStream *stream, const ttstr &mode)
{
    std::unique_ptr<tVEXBinaryStream> owned(stream);
    const tNYXTextStreamMode parsed = ParseWriteMode(mode);
    return new tNYXTextWriteStream(owned.release(), parsed);
}

iVEXTextReadStream *NYXCreateTextStreamForRead(const ttstr &name, const ttstr &mode)
{
    return NYXCreateTextStreamForRead(NYXOpenStorageStream(name, NYX_BS_READ), name, mode);
}

ttstr NYXReadWholeText(const ttstr &name, const ttstr &mode)
{
    return NYXReadAllAndClose(NYXCreateTextStreamForRead(name, mode));
}

ttstr NYXReadAllAndClose(iVEXTextReadStream *stream)
{
    ttstr text;
    try
    {
        stream->Read(text, 0);
    }
    catch (...)
    {
        stream->Destruct();
        throw;
    }
    stream->Destruct();
    return text;
}

iVEXTextWriteStream *NYXCreateTextStreamForWrite(const ttstr &name, const ttstr &mode)
{
    // The mode is checked before the storage is touched: a refused mode empties nothing.
    ParseWriteMode(mode);
    return NYXCreateTextStreamForWrite(NYXOpenScriptWriteStream(name, mode), mode);
}
