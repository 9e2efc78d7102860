/*
 * Finds a storage, tells a byte-code image from text by its leading tag, and fills the caller's
 * file with the raw bytes or the decoded text.
 */
#include "NYXScriptStorage.h"

#include "NYXStorages.h"
#include "NYXTextStream.h"
#include "VEXByteCode.h"

#include <memory>

void NYXReadScriptStorage(const ttstr &name, tVEXScriptFile &file)
{
    ttstr placed = NYXGetPlacedPathOrThrow(name);
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(placed, NYX_BS_READ));
    vex_uint8 tag[VEX_BYTECODE_FILE_TAG_SIZE];
    // A storage shorter than the tag gives a short read and counts as text.
    file.IsImage = stream->Read(tag, sizeof tag) == sizeof tag && tVEXByteCodeLoader::IsByteCode(tag);
    file.Bytes.clear();
    file.Text.clear();
    file.Name = NYXExtractStorageName(placed);
    // The tag belongs to the content, so both branches must read from byte 0 again.
    stream->SeekTo(0);
    if (file.IsImage)
    {
        char block[65536];
        while (vex_uint n = stream->Read(block, sizeof block))
            file.Bytes.append(block, n);
        return;
    }
    ttstr all = NYXReadAllAndClose(NYXCreateTextStreamForRead(stream.release(), placed, ttstr()));
    file.Text.assign(all.c_str(), static_cast<size_t>(all.GetLen()));
    // a UTF-8 byte-order mark comes through narrow text as U+FEFF: no part of the script
    if (!file.Text.empty() && file.Text[0] == u'\uFEFF')
        file.Text.erase(0, 1);
}
