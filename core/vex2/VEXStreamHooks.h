// The streams through which the engine reads and writes storages, and the owners that open them through
// the platform's stream creators (VEXPlatformHooks.h).
//
// The engine never opens a file itself: the platform installs its stream creators at start-up. Until
// then every creator answers null, and tests install in-memory streams.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

class tVEXVariant;

// A seekable byte stream. The receiver of a stream owns it and destroys it through the destructor.
// The order of the virtual operations is part of the binary interface offered to plug-ins.
class tVEXBinaryStream
{
public:
    // whence 0: from the start, 1: from the current position, 2: from the end. Returns the position
    // after the call; a stream that cannot go there stays where it is.
    virtual vex_uint64 Seek(vex_int64 offset, vex_int whence) = 0;
    // Copies up to size bytes; fewer only at the end of the data. Returns the count.
    virtual vex_uint Read(void *buffer, vex_uint size) = 0;
    // Writes up to size bytes; returns the count written (0 on read-only streams).
    virtual vex_uint Write(const void *buffer, vex_uint size) = 0;
    // Makes the current position the end. Streams that cannot be truncated raise VEXWriteError.
    virtual void SetEndOfStorage();
    virtual vex_uint64 GetSize() = 0;
    virtual ~tVEXBinaryStream() = default;

    // The checking helpers, used wherever a short transfer is an error: a damaged or truncated file
    // then surfaces as an error scripts can catch.
    // The current position (Seek(0, 1)).
    vex_uint64 Tell();
    // The size found by seeking to the end; the position is restored.
    vex_uint64 GetSizeBySeeking();
    // Goes to the position; VEXSeekError when the stream ends up anywhere else.
    vex_uint64 SeekTo(vex_int64 position);
    // Exactly size bytes, or VEXReadError (after reading what there was).
    void ReadExact(void *buffer, vex_uint size);
    // Exactly size bytes, or VEXWriteError.
    void WriteExact(const void *buffer, vex_uint size);
    // Little-endian numbers read with ReadExact.
    vex_uint64 ReadInt64LE();
    vex_uint32 ReadInt32LE();
    vex_uint16 ReadInt16LE();
};

// A text stream read from a storage, decoded by the platform.
class iVEXTextReadStream
{
public:
    // Reads up to size characters into target (replacing it); 0 reads everything that is left.
    virtual vex_uint Read(ttstr &target, vex_uint size) = 0;
    // Destroys the stream; the only way to free it.
    virtual void Destruct() = 0;

protected:
    ~iVEXTextReadStream() = default;
};

// A text stream written to a storage, encoded by the platform as the mode string asks.
class iVEXTextWriteStream
{
public:
    virtual void Write(const ttstr &text) = 0;
    // Flushes, closes and destroys the stream.
    virtual void Destruct() = 0;

protected:
    ~iVEXTextWriteStream() = default;
};

// The stream owners that close a stream however the scope is left. Opening raises VEXReadError or
// VEXWriteError when the creator answers null (as the neutral ones do), so that a load or save
// never silently goes nowhere.
class tVEXTextReadStreamHolder
{
public:
    tVEXTextReadStreamHolder(const ttstr &name, const ttstr &mode);
    ~tVEXTextReadStreamHolder() { Stream->Destruct(); }
    tVEXTextReadStreamHolder(const tVEXTextReadStreamHolder &) = delete;
    tVEXTextReadStreamHolder &operator=(const tVEXTextReadStreamHolder &) = delete;
    iVEXTextReadStream *operator->() const { return Stream; }

private:
    iVEXTextReadStream *Stream;
};

class tVEXTextWriteStreamHolder
{
public:
    tVEXTextWriteStreamHolder(const ttstr &name, const ttstr &mode);
    // Destruct finishes the storage (a compressed text is written out only then), so its error must
    // reach the caller; a stream destructed while an error unwinds abandons its text without raising.
    ~tVEXTextWriteStreamHolder() noexcept(false) { Stream->Destruct(); }
    tVEXTextWriteStreamHolder(const tVEXTextWriteStreamHolder &) = delete;
    tVEXTextWriteStreamHolder &operator=(const tVEXTextWriteStreamHolder &) = delete;
    iVEXTextWriteStream *operator->() const { return Stream; }
    iVEXTextWriteStream &operator*() const { return *Stream; }

private:
    iVEXTextWriteStream *Stream;
};

class tVEXBinaryWriteStreamHolder
{
public:
    tVEXBinaryWriteStreamHolder(const ttstr &name, const ttstr &mode);
    ~tVEXBinaryWriteStreamHolder() { delete Stream; }
    // After the last write: a save that cannot be put in place raises here (the platform's
    // FinishBinaryWriteStream).
    void Finish() const;
    tVEXBinaryWriteStreamHolder(const tVEXBinaryWriteStreamHolder &) = delete;
    tVEXBinaryWriteStreamHolder &operator=(const tVEXBinaryWriteStreamHolder &) = delete;
    tVEXBinaryStream *operator->() const { return Stream; }
    tVEXBinaryStream &operator*() const { return *Stream; }

private:
    tVEXBinaryStream *Stream;
};
