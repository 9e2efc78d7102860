// The memory stream.
#include "NYXMemoryStream.h"

#include "NYXMessages.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

// Keeps a byte block with one position shared by reading, writing and seeking, so that 0 <=
// Position <= Size <= Capacity holds between calls. Seek refuses targets beyond Size, and Read
// stops there. Write asks GrownCapacity for the new room, lets Resize obtain it and then copies.
// SetEndOfStorage uses the same Resize to cut. A borrowed block can be read but is never resized,
// written or freed here.
tNYXMemoryStream::tNYXMemoryStream() = default;

tNYXMemoryStream::tNYXMemoryStream(void *block, vex_uint64 size) : Size(size), Capacity(size)
{
    if (block) {
        Block = block;
        Borrowed = true;
        return;
    }
    if (size) {
        Block = Allocate(size);
        if (!Block)
            NYXThrowExceptionMessage(NYXInsufficientMemory);
    }
}

tNYXMemoryStream::~tNYXMemoryStream()
{
    if (Block && !Borrowed)
        Free(Block);
}

namespace {

// No heap gives a block beyond the largest object size; such a request fails without asking it.
bool IsAllocatable(vex_uint64 size)
{
    return size <= static_cast<vex_uint64>(std::numeric_limits<std::ptrdiff_t>::max());
}

} // namespace

void *tNYXMemoryStream::Allocate(vex_uint64 size)
{
    return IsAllocatable(size) ? NYX_malloc(static_cast<std::size_t>(size)) : nullptr;
}

void *tNYXMemoryStream::Reallocate(void *block, vex_uint64 size)
{
    return IsAllocatable(size) ? NYX_realloc(block, static_cast<std::size_t>(size)) : nullptr;
}

void tNYXMemoryStream::Free(void *block)
{
    NYX_free(block);
}

vex_uint64 tNYXMemoryStream::Seek(vex_int64 offset, vex_int whence)
{
    vex_uint64 base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = Position; break;
    case 2: base = Size; break;
    default: return Position;
    }
    // The target is taken only when it lies within 0..Size; a sum outside 64 bits never does.
    const vex_uint64 magnitude = offset < 0 ? 0 - static_cast<vex_uint64>(offset) : static_cast<vex_uint64>(offset);
    if (offset < 0) {
        if (magnitude <= base)
            Position = base - magnitude;
    } else if (magnitude <= Size && base <= Size - magnitude) {
        Position = base + magnitude;
    }
    return Position;
}

vex_uint tNYXMemoryStream::Read(void *buffer, vex_uint size)
{
    const vex_uint64 left = Position < Size ? Size - Position : 0;
    const vex_uint n = left < size ? static_cast<vex_uint>(left) : size;
    if (n) {
        std::memcpy(buffer, static_cast<const vex_uint8 *>(Block) + Position, n);
        Position += n;
    }
    return n;
}

// From 0x1000 with end 0x1800 the step gives 0x2000; with end 0x5000 it falls short, so 0x5000 is
// returned.
vex_uint64 tNYXMemoryStream::GrownCapacity(vex_uint64 capacity, vex_uint64 end)
{
    vex_uint64 step;
    if (capacity < 0x10000)
        step = 0x1000;
    else if (capacity < 0x80000)
        step = 0x4000;
    else if (capacity < 0x400000)
        step = 0x40000;
    else
        step = 0x1FA000;
    if (capacity > std::numeric_limits<vex_uint64>::max() - step)
        return 0;
    const vex_uint64 grown = capacity + step;
    return grown > end ? grown : end;
}

void tNYXMemoryStream::Resize(vex_uint64 capacity)
{
    if (capacity == 0) {
        Free(Block);
        Block = nullptr;
        return;
    }
    void *block = Reallocate(Block, capacity);
    if (!block)
        NYXThrowExceptionMessage(NYXInsufficientMemory);
    // Block is replaced only after the null check, so a failed request leaves the stream's fields
    // unchanged. Capacity is left to the callers.
    Block = block;
}

vex_uint tNYXMemoryStream::Write(const void *buffer, vex_uint size)
{
    if (Borrowed)
        NYXThrowExceptionMessage(NYXWriteError);
    if (Position > std::numeric_limits<vex_uint64>::max() - size)
        NYXThrowExceptionMessage(NYXInsufficientMemory);
    const vex_uint64 end = Position + size;
    // Equality also grows: filling a 0x1000 block exactly moves it to 0x2000. An empty write never
    // allocates.
    if (Capacity <= end && size) {
        const vex_uint64 capacity = GrownCapacity(Capacity, end);
        if (capacity == 0)
            NYXThrowExceptionMessage(NYXInsufficientMemory);
        Resize(capacity);
        Capacity = capacity;
    }
    // Block may still be null when size is 0.
    if (size)
        std::memcpy(static_cast<vex_uint8 *>(Block) + Position, buffer, size);
    Position = end;
    if (Position > Size)
        Size = Position;
    return size;
}

void tNYXMemoryStream::SetEndOfStorage()
{
    if (Borrowed)
        NYXThrowExceptionMessage(NYXWriteError);
    // Position never exceeds Capacity, so this cannot enlarge the block; at position 0 it releases
    // it.
    Resize(Position);
    Size = Capacity = Position;
}
