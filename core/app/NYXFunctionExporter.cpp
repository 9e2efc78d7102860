#include "NYXFunctionExporter.h"

#include "VEXHash.h"
#include "VEXString.h"
#include "NYXMessages.h"
#include "NYXWaveSoundBufferBase.h"

#include <zlib.h>

#include <string>

// The stored list (generated from the export table) and the stubs in the same order.
extern const unsigned char NYXExportListData[];
extern const std::size_t NYXExportListDataSize;
extern const std::size_t NYXExportListDataTextLength;
extern void *const NYXExportStubAddresses[];
extern const unsigned NYXExportStubCount;

// Registration calls of the plug-in header that plug-ins find through the exporter as well, under
// their plain names (not in the stored list, which stays as it is).
extern "C" NYX_PLUGIN_EXPORT void NYXAllowMessageReceiver(void *receiver);

namespace {

using tNameTable = tVEXHashTable<tVEXString, void *, tVEXHashFunc<tVEXString>, 64>;

tNameTable &NameTable()
{
    // Made on first use and kept to the end of the process: stubs may be looked up at any time.
    static tNameTable *table = new tNameTable();
    return *table;
}

bool Filled = false;

void *FindName(const ttstr &name)
{
    tNameTable::element *e = NameTable().Find(name);
    return e ? e->GetValue() : nullptr;
}

// functions[i] = the entry named names[i] (a null name is the empty one, found nowhere).
template <typename CharT>
bool FindAll(const CharT **names, void **functions, vex_uint count)
{
    bool all = true;
    for (vex_uint i = 0; i < count; i++)
    {
        functions[i] = FindName(names[i] ? ttstr(names[i]) : ttstr());
        if (!functions[i])
            all = false;
    }
    return all;
}

class tNYXFunctionExporter final : public iNYXFunctionExporter
{
public:
    bool FindFunctions(const vex_char **names, void **functions, vex_uint count) override
    {
        return FindAll(names, functions, count);
    }
    bool FindFunctionsByNarrowName(const char **names, void **functions, vex_uint count) override
    {
        return FindAll(names, functions, count);
    }
};

tNYXFunctionExporter Exporter;

[[noreturn]] void ThrowListBroken(vex_int line)
{
    NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/app/NYXFunctionExporter.cpp"), line);
}

} // namespace

std::string NYXGetExportedFunctionList()
{
    std::string list(NYXExportListDataTextLength, '\0');
    uLongf length = list.size();
    if (uncompress(reinterpret_cast<Bytef *>(list.data()), &length, NYXExportListData, NYXExportListDataSize) !=
            Z_OK ||
        length != NYXExportListDataTextLength)
        ThrowListBroken(__LINE__);
    return list;
}

void NYXExportFunctions()
{
    std::string list = NYXGetExportedFunctionList();
    size_t at = 0;
    for (unsigned i = 0; i < NYXExportStubCount; i++)
    {
        size_t end = list.find('\0', at);
        if (end == std::string::npos)
            ThrowListBroken(__LINE__);
        NameTable().Add(ttstr(list.c_str() + at), NYXExportStubAddresses[i]);
        at = end + 1;
    }
    NameTable().Add(ttstr(u"NYXRegisterDrawDevice"), reinterpret_cast<void *>(&NYXRegisterDrawDevice));
    NameTable().Add(ttstr(u"NYXUnregisterDrawDevice"), reinterpret_cast<void *>(&NYXUnregisterDrawDevice));
    NameTable().Add(ttstr(u"NYXAllowMessageReceiver"), reinterpret_cast<void *>(&NYXAllowMessageReceiver));
    NameTable().Add(ttstr(u"NYXRegisterWaveFilterClass"), reinterpret_cast<void *>(&NYXRegisterWaveFilterClass));
}

vex_uint NYXGetExportedFunctionCount()
{
    return static_cast<vex_uint>(NameTable().GetCount());
}

extern "C" NYX_PLUGIN_EXPORT iNYXFunctionExporter *NYXGetFunctionExporter(void)
{
    if (!Filled)
    {
        // set first: a fill that fails is not tried again
        Filled = true;
        NYXExportFunctions();
    }
    return &Exporter;
}

namespace {

const bool EngineExporterSet = (NYXSetEngineFunctionExporter(NYXGetFunctionExporter), true);

} // namespace
