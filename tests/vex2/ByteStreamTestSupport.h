// A binary stream over bytes in memory, readable and writable, for tests of what the engine reads
// and writes through streams.
#pragma once

#include "VEXStreamHooks.h"
#include "VEXTypes.h"

#include <algorithm>
#include <vector>

// Keeps the content in a byte vector with one position shared by reads and writes, so data just
// written can be read back only after a Seek.
class tByteStream : public tVEXBinaryStream
{
public:
    tByteStream() = default;
    explicit tByteStream(std::vector<vex_uint8> bytes) : Bytes(std::move(bytes)) {}
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override
    {
        const vex_int64 base = whence == 0 ? 0 : whence == 1 ? static_cast<vex_int64>(Pos) : Bytes.size();
        // A target outside 0 to the size leaves Pos alone, and the old position is returned. With
        // 10 bytes, whence 2 and offset -4 give 6.
        if (base + offset >= 0 && base + offset <= static_cast<vex_int64>(Bytes.size()))
            Pos = static_cast<vex_size>(base + offset);
        return Pos;
    }
    vex_uint Read(void *buffer, vex_uint size) override
    {
        // Needs Pos at or below the size, or the unsigned subtraction would wrap.
        const vex_size n = std::min<vex_size>(size, Bytes.size() - Pos);
        std::copy(Bytes.begin() + Pos, Bytes.begin() + Pos + n, static_cast<vex_uint8 *>(buffer));
        Pos += n;
        return static_cast<vex_uint>(n);
    }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        auto *p = static_cast<const vex_uint8 *>(buffer);
        if (Pos + size > Bytes.size())
            Bytes.resize(Pos + size);
        std::copy(p, p + size, Bytes.begin() + Pos);
        Pos += size;
        Writes++;
        return size;
    }
    vex_uint64 GetSize() override { return Bytes.size(); }

    std::vector<vex_uint8> Bytes;
    vex_size Pos = 0;
    int Writes = 0;
};
