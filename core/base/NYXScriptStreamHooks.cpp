// The engine's stream creators over storages.
#include "NYXScriptStreamHooks.h"

#include "NYXStorageErrors.h"
#include "NYXStorages.h"
#include "NYXTextStream.h"

#include "VEXMessage.h"

#include <memory>

namespace {

// The engine writes binary data with plain writes and does not look at their counts: here a short
// write (a full disk, a file-size limit) raises, naming the storage, so that such a save fails instead
// of reporting success over a truncated file.
class tNYXScriptWriteStream final : public tVEXBinaryStream
{
public:
    tNYXScriptWriteStream(tVEXBinaryStream *stream, const ttstr &name) : Stream(stream), Name(name) {}
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override { return Stream->Seek(offset, whence); }
    vex_uint Read(void *buffer, vex_uint size) override { return Stream->Read(buffer, size); }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        if (Stream->Write(buffer, size) != size)
            NYXStorageThrowWriteError(VEXWriteError.GetMessage(), Name);
        return size;
    }
    void SetEndOfStorage() override { Stream->SetEndOfStorage(); }
    vex_uint64 GetSize() override { return Stream->GetSize(); }
    void Finish() { NYXFinishStorageStream(Stream.get()); }

private:
    std::unique_ptr<tVEXBinaryStream> Stream;
    ttstr Name;
};

tVEXBinaryStream *OpenAtOffset(const ttstr &name, const ttstr &mode, vex_uint32 plain, vex_uint32 withOffset)
{
    vex_uint64 offset = 0;
    const bool hasOffset = NYXParseModeOffset(mode, offset);
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(name, hasOffset ? withOffset : plain));
    if (hasOffset)
        stream->SeekTo(static_cast<vex_int64>(offset));
    return stream.release();
}

} // namespace

tVEXBinaryStream *NYXOpenScriptReadStream(const ttstr &name, const ttstr &mode)
{
    return OpenAtOffset(name, mode, NYX_BS_READ, NYX_BS_READ);
}

tVEXBinaryStream *NYXOpenScriptWriteStream(const ttstr &name, const ttstr &mode)
{
    std::unique_ptr<tVEXBinaryStream> stream(OpenAtOffset(name, mode, NYX_BS_WRITE, NYX_BS_UPDATE));
    const ttstr normalized = NYXNormalizeStorageName(name);
    return new tNYXScriptWriteStream(stream.release(), normalized);
}

void NYXFinishScriptWriteStream(tVEXBinaryStream *stream)
{
    if (auto *script = dynamic_cast<tNYXScriptWriteStream *>(stream))
        script->Finish();
    else
        NYXFinishStorageStream(stream);
}

tVEXPlatformHooks NYXGetScriptStreamHooks()
{
    return {.CreateTextReadStream = NYXCreateTextStreamForRead,
            .CreateTextWriteStream = NYXCreateTextStreamForWrite,
            .CreateBinaryReadStream = NYXOpenScriptReadStream,
            .CreateBinaryWriteStream = NYXOpenScriptWriteStream,
            .FinishBinaryWriteStream = NYXFinishScriptWriteStream};
}
