// Leak reports of "-debug=yes" runs. Script objects still alive when the process ends are leaks in the
// game's scripts, but many are freed only late in shutdown: at exit the process starts a copy of its
// own executable, hands it the object records and every later deletion through a pipe, and the copy
// reports in the same log file what was never freed.
#pragma once

#include "VEXStreamHooks.h"

// A binary stream over one end of a pipe, owned by the stream: no seeking, no size.
class tNYXPipeStream : public tVEXBinaryStream
{
public:
    explicit tNYXPipeStream(int fd) : Fd(fd) {}
    ~tNYXPipeStream() override;
    tNYXPipeStream(const tNYXPipeStream &) = delete;
    tNYXPipeStream &operator=(const tNYXPipeStream &) = delete;

    // Answers 0 and stays.
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override;
    // One read: the bytes it delivered (0 at the end of the pipe or on an error).
    vex_uint Read(void *buffer, vex_uint size) override;
    // Writes all bytes unless the pipe fails; the count written.
    vex_uint Write(const void *buffer, vex_uint size) override;
    void SetEndOfStorage() override {}
    vex_uint64 GetSize() override { return 0; }

private:
    int Fd;
};

// Right before the startup script: with object tracking on, keeps the records until the hand-over even
// though the engine shuts down first.
void NYXKeepObjectHashMapForExit();

// The at-exit hand-over (registered by this unit with its priority): starts the reporting copy with
// "-@processohmlog" and the data folder, the pipe's read end as its standard input, then sends the
// records. Does nothing when tracking was off; failures are silent.
void NYXTransferObjectLogAtExit();

// The reporting side, first thing at the process entry: false unless an argument after the program
// path is exactly "-@processohmlog". Then the options are built (the log finds the data folder), the
// records are read from standard input until its end, the objects still alive are reported to the log,
// and true is answered: the process ends at once.
bool NYXProcessObjectLog(int argc, char **argv);
