// Stream creator hooks and the binary writer of single values.
#include "VEXStreamHooks.h"

#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXVariant.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// What the hooks do before the platform installs its creators: nothing can be opened.
template <typename T>
T *OpenNothing(const ttstr &, const ttstr &)
{
    return nullptr;
}

} // namespace

tVEXCreateTextReadStreamProc VEXCreateTextReadStream = OpenNothing<iVEXTextReadStream>;
tVEXCreateTextWriteStreamProc VEXCreateTextWriteStream = OpenNothing<iVEXTextWriteStream>;
tVEXCreateBinaryStreamProc VEXCreateBinaryReadStream = OpenNothing<tVEXBinaryStream>;
tVEXCreateBinaryStreamProc VEXCreateBinaryWriteStream = OpenNothing<tVEXBinaryStream>;

void tVEXBinaryStream::SetEndOfStorage()
{
    VEXThrowError(VEXWriteError.GetMessage());
}

vex_uint64 tVEXBinaryStream::Tell()
{
    return Seek(0, 1);
}

vex_uint64 tVEXBinaryStream::GetSizeBySeeking()
{
    const vex_uint64 position = Tell();
    const vex_uint64 size = Seek(0, 2);
    Seek(static_cast<vex_int64>(position), 0);
    return size;
}

vex_uint64 tVEXBinaryStream::SeekTo(vex_int64 position)
{
    const vex_uint64 reached = Seek(position, 0);
    if (reached != static_cast<vex_uint64>(position))
        VEXThrowError(VEXSeekError.GetMessage());
    return reached;
}

void tVEXBinaryStream::ReadExact(void *buffer, vex_uint size)
{
    if (Read(buffer, size) != size)
        VEXThrowError(VEXReadError.GetMessage());
}

void tVEXBinaryStream::WriteExact(const void *buffer, vex_uint size)
{
    if (Write(buffer, size) != size)
        VEXThrowError(VEXWriteError.GetMessage());
}

namespace {

template <typename T>
T ReadLittleEndian(tVEXBinaryStream &stream)
{
    vex_uint8 bytes[sizeof(T)];
    stream.ReadExact(bytes, sizeof bytes);
    T value = 0;
    for (vex_size i = sizeof(T); i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

} // namespace

vex_uint64 tVEXBinaryStream::ReadInt64LE()
{
    return ReadLittleEndian<vex_uint64>(*this);
}

vex_uint32 tVEXBinaryStream::ReadInt32LE()
{
    return ReadLittleEndian<vex_uint32>(*this);
}

vex_uint16 tVEXBinaryStream::ReadInt16LE()
{
    return ReadLittleEndian<vex_uint16>(*this);
}

namespace {

template <typename T, typename Proc>
T *Open(Proc proc, const ttstr &name, const ttstr &mode, const tVEXMessageHolder &failure)
{
    T *stream = proc ? proc(name, mode) : nullptr;
    if (!stream) VEXThrowError(failure.GetMessage());
    return stream;
}

} // namespace

tVEXTextReadStreamHolder::tVEXTextReadStreamHolder(const ttstr &name, const ttstr &mode)
    : Stream(Open<iVEXTextReadStream>(VEXCreateTextReadStream, name, mode, VEXReadError))
{
}

tVEXTextWriteStreamHolder::tVEXTextWriteStreamHolder(const ttstr &name, const ttstr &mode)
    : Stream(Open<iVEXTextWriteStream>(VEXCreateTextWriteStream, name, mode, VEXWriteError))
{
}

tVEXBinaryWriteStreamHolder::tVEXBinaryWriteStreamHolder(const ttstr &name, const ttstr &mode)
    : Stream(Open<tVEXBinaryStream>(VEXCreateBinaryWriteStream, name, mode, VEXWriteError))
{
}

// ---------------------------------------------------------------------------------------------------
// Binary values

const vex_uint8 tVEXBinarySerializer::Signature[SignatureSize] = {'Q', 'D', 'S', 'A', '1', '0', '0', 0};

bool tVEXBinarySerializer::CheckSignature(const vex_uint8 *bytes)
{
    return std::memcmp(bytes, Signature, SignatureSize) == 0;
}

void tVEXBinarySerializer::WriteTag(tVEXBinaryStream *output, vex_uint8 tag, vex_uint64 number, vex_uint numberbytes)
{
    vex_uint8 buf[9];
    buf[0] = tag;
    for (vex_uint i = 0; i < numberbytes; i++) buf[1 + i] = static_cast<vex_uint8>(number >> (8 * i));
    output->Write(buf, 1 + numberbytes);
}

void tVEXBinarySerializer::WriteContainerHeader(tVEXBinaryStream *output, vex_uint8 shortbase, vex_uint8 tag16,
                                                vex_uint8 tag32, vex_uint64 n)
{
    if (n <= 15) WriteTag(output, static_cast<vex_uint8>(shortbase + n), 0, 0);
    else if (n <= 0xFFFF) WriteTag(output, tag16, n, 2);
    else WriteTag(output, tag32, n, 4);
}

void tVEXBinarySerializer::WriteString(tVEXBinaryStream *output, const vex_char *text, vex_uint length)
{
    if (length < 32) WriteTag(output, static_cast<vex_uint8>(0xA0 + length), 0, 0);
    else if (length < 0x100) WriteTag(output, 0xC4, length, 1);
    else if (length < 0x10000) WriteTag(output, 0xC5, length, 2);
    else WriteTag(output, 0xC6, length, 4);
    if (!length) return;
    // Lengths are below 2^31 units, so the byte count fits the 32-bit write size.
    const vex_uint bytes = length * 2;
    if constexpr (std::endian::native == std::endian::little) {
        output->Write(text, bytes);
    } else {
        std::vector<vex_uint8> buf(bytes);
        for (vex_uint i = 0; i < length; i++) {
            buf[2 * i] = static_cast<vex_uint8>(text[i]);
            buf[2 * i + 1] = static_cast<vex_uint8>(text[i] >> 8);
        }
        output->Write(buf.data(), bytes);
    }
}

void tVEXBinarySerializer::WriteScalarValue(tVEXBinaryStream *output, const tVEXVariant &value)
{
    switch (value.Type()) {
    case VEX_TYPE_VOID: WriteTag(output, 0xC1, 0, 0); break;
    case VEX_TYPE_OBJECT: break;
    case VEX_TYPE_STRING: {
        const tVEXVariantString *rec = value.AsStringNoAddRef();
        WriteString(output, rec ? static_cast<const vex_char *>(*rec) : nullptr,
                    rec ? static_cast<vex_uint>(rec->GetLength()) : 0);
        break;
    }
    case VEX_TYPE_OCTET: {
        const tVEXVariantOctet *oct = value.AsOctetNoAddRef();
        const vex_uint n = oct ? oct->GetLength() : 0;
        if (n < 6) WriteTag(output, static_cast<vex_uint8>(0xD4 + n), 0, 0);
        else if (n < 0x10000) WriteTag(output, 0xDA, n, 2);
        else WriteTag(output, 0xDB, n, 4);
        if (n) output->Write(oct->GetData(), n);
        break;
    }
    case VEX_TYPE_INTEGER: {
        const vex_int64 v = value.AsInteger();
        const vex_uint64 u = static_cast<vex_uint64>(v);
        if (v >= 0) {
            if (v < 0x80) WriteTag(output, static_cast<vex_uint8>(v), 0, 0);
            else if (v < 0x100) WriteTag(output, 0xCC, u, 1);
            else if (v < 0x10000) WriteTag(output, 0xCD, u, 2);
            else if (v < 0x100000000LL) WriteTag(output, 0xCE, u, 4);
            else WriteTag(output, 0xCF, u, 8);
        } else {
            if (v >= -32) WriteTag(output, static_cast<vex_uint8>(u), 0, 0);
            else if (v >= -128) WriteTag(output, 0xD0, u, 1);
            else if (v >= -32768) WriteTag(output, 0xD1, u, 2);
            else if (v >= -2147483648LL) WriteTag(output, 0xD2, u, 4);
            else WriteTag(output, 0xD3, u, 8);
        }
        break;
    }
    case VEX_TYPE_REAL: {
        // The tag, then the payload in a write of its own, as for strings and octets.
        WriteTag(output, 0xCB, 0, 0);
        const vex_uint64 bits = std::bit_cast<vex_uint64>(value.AsReal());
        vex_uint8 buf[8];
        for (int i = 0; i < 8; i++) buf[i] = static_cast<vex_uint8>(bits >> (8 * i));
        output->Write(buf, 8);
        break;
    }
    }
}
