// tNYXMemoryStream: a growable byte block behind the engine's binary-stream interface, for members that
// plug-ins extract into memory and for data handed to plug-ins that read from memory.
#pragma once

#include "NYXHeap.h"
#include "VEXStreamHooks.h"
#include "VEXTypes.h"

#include <cstddef>

class tNYXMemoryStream : public tVEXBinaryStream
{
public:
    // An empty stream without a block.
    tNYXMemoryStream();
    // A non-null block: a read-only view of the caller's `size` bytes (the caller keeps and frees it).
    // A null block: a new block of `size` bytes with undefined content (NYXInsufficientMemory when it
    // cannot be had).
    tNYXMemoryStream(void *block, vex_uint64 size);
    ~tNYXMemoryStream() override;
    tNYXMemoryStream(const tNYXMemoryStream &) = delete;
    tNYXMemoryStream &operator=(const tNYXMemoryStream &) = delete;

    // A position outside 0..size is refused: the position stays and is returned.
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override;
    vex_uint Read(void *buffer, vex_uint size) override;
    // Grows the block in steps that rise with its size. A borrowed block raises NYXWriteError.
    vex_uint Write(const void *buffer, vex_uint size) override;
    // Cuts the stream (and its block) at the position. A borrowed block raises NYXWriteError.
    void SetEndOfStorage() override;
    vex_uint64 GetSize() override { return Size; }

    // The bytes themselves (null while nothing was allocated) and the room of the block.
    void *GetInternalBuffer() const { return Block; }
    vex_uint64 GetCapacity() const { return Capacity; }

    // The capacity after a write that must reach `end` bytes, from the current `capacity` (which is
    // not above end): the growth step, or exactly `end` when the step falls short. 0 when the sum does
    // not fit into 64 bits.
    static vex_uint64 GrownCapacity(vex_uint64 capacity, vex_uint64 end);

protected:
    // The heap the block comes from (the system's C heap); a subclass may use another owner's heap.
    virtual void *Allocate(vex_uint64 size);
    virtual void *Reallocate(void *block, vex_uint64 size);
    virtual void Free(void *block);

private:
    // Gives the block exactly `capacity` bytes (none for 0); NYXInsufficientMemory on failure.
    void Resize(vex_uint64 capacity);

    void *Block = nullptr;
    bool Borrowed = false;
    vex_uint64 Size = 0;
    vex_uint64 Capacity = 0;
    vex_uint64 Position = 0;
};
