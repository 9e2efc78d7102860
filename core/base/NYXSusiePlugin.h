// Susie plug-in modules (the C contract is wyfr/susie.h): the object wrapping one loaded module, shared
// by picture modules (core/visual) and archive modules (core/base), and the readers of the memory
// blocks a module hands back. Nothing here reads outside a block.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "wyfr/susie.h"

#include <cstddef>
#include <string>
#include <vector>


// The little-endian fields of the blocks modules hand back.
inline vex_uint32 NYXSusieLe32(const vex_uint8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | (vex_uint32)p[3] << 24; }
inline vex_uint16 NYXSusieLe16(const vex_uint8 *p) { return (vex_uint16)(p[0] | p[1] << 8); }

class tNYXSusiePlugin
{
public:
    // kind: "00IN" (picture) or "00AM" (archive). Resolves the entry points, checks them and the kind the
    // module reports (NYXNotSusiePlugin), logs its description and collects its extensions.
    tNYXSusiePlugin(void *module, const char *kind);
    virtual ~tNYXSusiePlugin();
    tNYXSusiePlugin(const tNYXSusiePlugin &) = delete;
    tNYXSusiePlugin &operator=(const tNYXSusiePlugin &) = delete;

    void *GetModule() const { return Module; }
    // Lower case, dot included, in the order the module declares them.
    const std::vector<ttstr> &GetExtensions() const { return Extensions; }

protected:
    NYXSusieGetPluginInfoFunc GetPluginInfo = nullptr;
    NYXSusieIsSupportedFunc IsSupportedFunc = nullptr;
    NYXSusieGetPictureFunc GetPicture = nullptr;
    NYXSusieGetArchiveInfoFunc GetArchiveInfoFunc = nullptr;
    NYXSusieGetFileFunc GetFileFunc = nullptr;

private:
    void *Module;
    std::vector<ttstr> Extensions;
};

// The file name of a loaded module (for messages).
ttstr NYXSusieModuleName(void *module);

// The progress callback handed to modules: always "go on".
extern "C" int32_t NYXSusieProgressCallback(int32_t num, int32_t denom, intptr_t data);

// The extensions of a file pattern text ("*.PIC;*.pi2" gives ".pic", ".pi2"), appended to exts.
void NYXSusieParseExtensions(const ttstr &patterns, std::vector<ttstr> &exts);

// A block a module handed back, given back to it when the holder goes.
class tNYXSusieBlock
{
public:
    explicit tNYXSusieBlock(NYXSusieMemory *memory = nullptr) : Memory(memory) {}
    ~tNYXSusieBlock();
    tNYXSusieBlock(const tNYXSusieBlock &) = delete;
    tNYXSusieBlock &operator=(const tNYXSusieBlock &) = delete;
    NYXSusieMemory **Out() { return &Memory; }
    NYXSusieMemory *Get() const { return Memory; }
    // The bytes of the block; false for a block that cannot be read (null data with a size, no block).
    bool Lock(const vex_uint8 *&data, size_t &size) const;

private:
    NYXSusieMemory *Memory;
};

// One member as a listing record gives it; path and name are narrow texts.
struct tNYXSusieRawRecord {
    vex_uint32 Position = 0;
    vex_uint32 Size = 0;
    std::string Path, Name;
};
// Walks the records of a listing block up to the end record or the last whole record.
std::vector<tNYXSusieRawRecord> NYXSusieReadListing(const vex_uint8 *data, size_t size);
