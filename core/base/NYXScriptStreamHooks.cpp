// The engine's stream creators over storages.
#include "NYXScriptStreamHooks.h"

#include "NYXStorages.h"
#include "NYXTextStream.h"

#include <memory>

namespace {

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
    return OpenAtOffset(name, mode, NYX_BS_WRITE, NYX_BS_UPDATE);
}

void NYXInstallScriptStreamHooks()
{
    VEXCreateTextReadStream = NYXCreateTextStreamForRead;
    VEXCreateTextWriteStream = NYXCreateTextStreamForWrite;
    VEXCreateBinaryReadStream = NYXOpenScriptReadStream;
    VEXCreateBinaryWriteStream = NYXOpenScriptWriteStream;
}
