// Compiling scripts to byte-code images and running images: what the engine, its blocks and its
// script cache do with the image format.
#include "VEX.h"
#include "VEXBinarySerializer.h"
#include "VEXByteCode.h"
#include "VEXCharset.h"
#include "VEXCodeGen.h"
#include "VEXError.h"
#include "VEXInterCode.h"
#include "VEXMessage.h"
#include "VEXScriptBlock.h"
#include "VEXScriptCache.h"
#include "VEXStreamHooks.h"
#include "VEXVariant.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Sets the byte-code compile mode for its lifetime, whichever way the compilation ends.
class tByteCodeCompileMode
{
public:
    tByteCodeCompileMode() { VEXByteCodeCompileMode = true; }
    ~tByteCodeCompileMode() { VEXByteCodeCompileMode = false; }
    tByteCodeCompileMode(const tByteCodeCompileMode &) = delete;
    tByteCodeCompileMode &operator=(const tByteCodeCompileMode &) = delete;
};

// Holds the one reference a caller has on a block.
struct tBlockReleaser
{
    void operator()(tVEXScriptBlock *block) const { block->Release(); }
};
using tBlockHolder = std::unique_ptr<tVEXScriptBlock, tBlockReleaser>;

// Stream transfers in pieces that the 32-bit counts of the stream operations can express.
constexpr vex_size StreamPiece = 0x40000000;

} // namespace

void tVEXScriptBlock::ExportCodeOperands(vex_int32 *code, vex_int count)
{
    VEXExportCodeOperands(this, code, count);
}

std::vector<vex_uint8> tVEXInterCodeContext::ExportByteCode(bool outputDebug, tVEXScriptBlock *block,
                                                            vexConstArrayData &pool)
{
    return VEXExportContextByteCode(this, outputDebug, block, pool);
}

void tVEXScriptBlock::ExportByteCode(bool outputDebug, tVEXBinaryStream *stream)
{
    // The whole image is made before the first byte goes out: an image that cannot be made leaves
    // the stream as it was.
    const std::vector<vex_uint8> image = VEXBuildByteCodeImage(this, TopLevelContext, outputDebug);
    for (vex_size done = 0; done < image.size();) {
        const vex_size piece = std::min(image.size() - done, StreamPiece);
        stream->WriteExact(image.data() + done, static_cast<vex_uint>(piece));
        done += piece;
    }
}

void tVEXScriptBlock::CompileToByteCode(const vex_char *text, bool isExpression, bool isResultNeeded,
                                        bool outputDebug, tVEXBinaryStream *stream)
{
    if (!text || !*text)
        return;
    tByteCodeCompileMode mode;
    try {
        SetText(text);
        Compile(text, isExpression, isResultNeeded);
        ExportByteCode(outputDebug, stream);
    } catch (...) {
        ReleaseTopLevelUnlessAlone();
        throw;
    }
    // The block is only released from here on, never run: its top-level unit would keep its
    // functions, and they the block.
    ReleaseTopLevelUnlessAlone();
}

void tVEXScriptCache::ExecuteByteCode(const vex_uint8 *image, vex_size length, tVEXVariant *result,
                                      iVEXDispatch2 *context, const vex_char *name)
{
    tBlockHolder block;
    {
        tVEXByteCodeLoader loader;
        block.reset(loader.ReadByteCode(Owner, name, image, length));
    }
    if (!block)
        VEXThrowScriptError(VEXByteCodeBroken.GetMessage(), static_cast<tVEXScriptBlock *>(nullptr), 0);
    block->RunLoadedTopLevel(result, context);
}

void tVEX::ExecuteByteCode(const vex_uint8 *data, vex_size size, tVEXVariant *result, iVEXDispatch2 *context,
                           const vex_char *name)
{
    VEXMaskFPUExceptions();
    if (Cache)
        Cache->ExecuteByteCode(data, size, result, context, name);
}

bool tVEX::LoadFromStream(tVEXBinaryStream *stream, tVEXVariant *result, iVEXDispatch2 *context,
                          const vex_char *name)
{
    // Everything is counted from where the stream stands: a storage opened at an offset holds its
    // image or its data from there on.
    const vex_uint64 start = stream->Tell();
    const vex_uint64 size = stream->GetSize();
    if (size < start || size - start < VEX_BYTECODE_FILE_TAG_SIZE)
        return false;
    const vex_uint64 length = size - start;
    vex_uint8 tag[VEX_BYTECODE_FILE_TAG_SIZE];
    stream->ReadExact(tag, VEX_BYTECODE_FILE_TAG_SIZE);

    if (tVEXByteCodeLoader::IsByteCode(tag)) {
        // An image states its length in 32 bits: a longer stream holds none.
        if (length > std::numeric_limits<vex_uint32>::max())
            VEXThrowScriptError(VEXByteCodeBroken.GetMessage(), static_cast<tVEXScriptBlock *>(nullptr), 0);
        stream->SeekTo(static_cast<vex_int64>(start));
        std::vector<vex_uint8> image(static_cast<vex_size>(length));
        for (vex_size done = 0; done < image.size();) {
            const vex_size piece = std::min(image.size() - done, StreamPiece);
            stream->ReadExact(image.data() + done, static_cast<vex_uint>(piece));
            done += piece;
        }
        ExecuteByteCode(image.data(), image.size(), result, context, name);
        return true;
    }
    if (result && tVEXBinarySerializer::CheckSignature(tag)) {
        tVEXBinarySerializer reader;
        std::unique_ptr<tVEXVariant> value(reader.ReadFromStream(stream));
        if (!value)
            return false;
        *result = *value;
        return true;
    }
    return false;
}

void tVEX::CompileToByteCode(const vex_char *text, tVEXBinaryStream *output, bool isResultNeeded, bool outputDebug,
                             bool isExpression, const vex_char *name, vex_int lineOffset)
{
    tBlockHolder block(new tVEXScriptBlock(this));
    if (name)
        block->AssignName(name, lineOffset);
    block->CompileToByteCode(text, isExpression, isResultNeeded, outputDebug, output);
}
