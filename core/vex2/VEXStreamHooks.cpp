// The engine's streams and their owners.
#include "VEXStreamHooks.h"

#include "VEXPlatformHooks.h"

#include "VEXError.h"
#include "VEXMessage.h"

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
    // A negative position compares as a huge unsigned number, so a stream that stayed where it was
    // fails the check.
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

// Builds the number by shifting, so the result does not depend on the machine's byte order. The
// last byte goes in first: 0x34 0x12 gives 0x12, then 0x12 << 8 | 0x34 = 0x1234.
template <typename T>
T ReadLittleEndian(tVEXBinaryStream &stream)
{
    vex_uint8 bytes[sizeof(T)];
    stream.ReadExact(bytes, sizeof bytes);
    T value = 0;
    // The index is tested before it is decremented, so it runs from sizeof(T) - 1 down to 0
    // although it is unsigned.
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

// Never returns null, which is why the holders use and destroy their stream without a check. When
// it raises, the holder's constructor has not completed, so its destructor does not run.
template <typename T, typename Proc>
T *Open(Proc proc, const ttstr &name, const ttstr &mode, const tVEXMessageHolder &failure)
{
    T *stream = proc(name, mode);
    if (!stream) VEXThrowError(failure.GetMessage());
    return stream;
}

} // namespace

tVEXTextReadStreamHolder::tVEXTextReadStreamHolder(const ttstr &name, const ttstr &mode)
    : Stream(Open<iVEXTextReadStream>(VEXGetPlatformHooks().CreateTextReadStream, name, mode, VEXReadError))
{
}

tVEXTextWriteStreamHolder::tVEXTextWriteStreamHolder(const ttstr &name, const ttstr &mode)
    : Stream(Open<iVEXTextWriteStream>(VEXGetPlatformHooks().CreateTextWriteStream, name, mode, VEXWriteError))
{
}

tVEXBinaryWriteStreamHolder::tVEXBinaryWriteStreamHolder(const ttstr &name, const ttstr &mode)
    : Stream(Open<tVEXBinaryStream>(VEXGetPlatformHooks().CreateBinaryWriteStream, name, mode, VEXWriteError))
{
}

void tVEXBinaryWriteStreamHolder::Finish() const
{
    // The holder still owns the stream afterwards, and its destructor deletes it whether or not
    // this raised.
    VEXGetPlatformHooks().FinishBinaryWriteStream(Stream);
}
