// Text storages from anywhere, read with any mode: reading ends in a text or in an engine error, never
// reads beyond the data and leaves nothing behind; narrow text reads as the engine's converter reads it;
// a text read is written back in the mode's form and reads back the same.
//
// Input: one byte n, then n bytes of mode string (n taken modulo 16), then the storage's bytes.
#include "../base/StreamTestSupport.h"
#include "NYXMemoryStream.h"
#include "NYXTextStream.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using streamtest::tViewStream;

// Everything a reader gives: in pieces of `piece` characters (0: all at once).
bool ReadText(tNYXMemoryStream &bytes, const ttstr &mode, vex_uint piece, std::u16string &text)
{
    bytes.Seek(0, 0);
    try {
        iVEXTextReadStream *reader = NYXCreateTextStreamForRead(new tViewStream(bytes), ttstr(u"fuzz.txt"), mode);
        ttstr part;
        try {
            for (vex_uint n; (n = reader->Read(part, piece)) != 0;) {
                if (static_cast<vex_uint>(part.GetLen()) != n)
                    std::abort();
                text.append(part.c_str(), n);
                if (piece == 0)
                    break;
            }
        } catch (...) {
            reader->Destruct();
            throw;
        }
        reader->Destruct();
        return true;
    } catch (const eVEX &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t modeLength = data[0] % 16;
    if (size < 1 + modeLength)
        return 0;
    std::u16string modeUnits;
    for (std::size_t i = 0; i < modeLength; i++)
        modeUnits += static_cast<char16_t>(data[1 + i] ? data[1 + i] : u'?');
    const ttstr mode(modeUnits.c_str());
    const std::uint8_t *storage = data + 1 + modeLength;
    const std::size_t storageSize = size - 1 - modeLength;

    // The reader sees a private copy of the storage, exactly as long as the input.
    tNYXMemoryStream bytes(nullptr, storageSize);
    if (storageSize)
        std::memcpy(bytes.GetInternalBuffer(), storage, storageSize);

    std::u16string whole, pieces;
    const bool read = ReadText(bytes, mode, 0, whole);
    if (ReadText(bytes, mode, 3, pieces) != read || (read && pieces != whole))
        std::abort();

    // Narrow text from the start reads as the engine's own converter reads it.
    vex_uint64 offset = 0;
    const bool marked = storageSize >= 2 && (storage[0] == 0xFF || storage[0] == 0xFE) && storage[1] == 0xFE;
    if (!marked && !NYXParseModeOffset(mode, offset)) {
        const std::string narrow(reinterpret_cast<const char *>(storage), storageSize);
        const vex_int units = VEXConvertNarrowToWide(nullptr, narrow.c_str(), 0);
        if ((units >= 0) != read)
            std::abort();
        if (read) {
            std::u16string expected(static_cast<size_t>(units) + 1, u'\0');
            VEXConvertNarrowToWide(expected.data(), narrow.c_str(), units + 1);
            expected.resize(static_cast<size_t>(units));
            if (expected != whole)
                std::abort();
        }
    }
    if (!read)
        return 0;

    // What was read goes back in the form the mode asks for, and comes back unchanged.
    tNYXMemoryStream written;
    try {
        iVEXTextWriteStream *writer = NYXCreateTextStreamForWrite(new tViewStream(written), mode);
        writer->Write(ttstr(whole.c_str(), static_cast<int>(whole.size())));
        writer->Destruct();
    } catch (const eVEX &) {
        return 0; // a form the writer does not make
    }
    std::u16string again;
    if (!ReadText(written, ttstr(), 0, again))
        std::abort();
    // A text cut at its first NUL unit by the string maker is all the writer was given.
    const std::u16string given(whole.c_str());
    if (again != given)
        std::abort();
    return 0;
}
