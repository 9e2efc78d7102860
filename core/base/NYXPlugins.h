// Plug-in modules: shared objects loaded at run time, kept in one process-wide list in load order. A
// module is a platform plug-in ("V2Link"/"V2Unlink"), a Susie picture ("GetPicture") or archive
// ("GetFile") module, a decoder module (HSS, wave unpacker, KMP), or several of these. The sound side
// asks the decoder lookups when it opens a sound of a kind it cannot read itself.
#pragma once

#include "VEXString.h"
#include "wyfr/plugin.h"

#include <vector>

class IStream;
class tVEXNativeClass;

// Loads the module of that name (found by tNYXPluginHolder) and lists it; a name already listed (exact
// comparison) does nothing. Raises "NYXCannotLoadPlugin" with the name (+ " (invalid version)" or
// " (is not re-entrant)" for a refused KMP record) when it cannot be loaded, and
// "NYXCannnotLinkPluginWhilePluginLinking" from inside another module's loading; nothing is listed then.
void NYXLoadPlugin(const ttstr &name);
// Unloads the first module listed under exactly that name: false when its "V2Unlink" refused (it stays
// listed). "NYXNotLoadedPlugin" for a name not listed; "NYXCannotReleasePlugin" for an archive module
// still in use (before anything of it is released).
bool NYXUnloadPlugin(const ttstr &name);
// Loads every "*.qpm" (any ASCII case) regular file of the executable's folder, its "system/" and
// "plugin/" folders, in order of file name alone, under its full path (an important log line each);
// the first failure leaves the scan with its error. The number of files found is kept.
void NYXAutoLoadPlugins();
vex_int NYXGetAutoLoadPluginCount();
// Releases every listed module, the last loaded first, ignoring errors (the at-exit step; tests call it
// too). Sets NYXPluginsUnloadedAtExit.
void NYXUnloadAllPlugins();
extern bool NYXPluginsUnloadedAtExit;
// The names of the listed modules in load order.
std::vector<ttstr> NYXGetPluginList();

// The interface handed to plug-ins; a C plug-in sees it as iNYXFunctionExporterVtbl (wyfr/plugin.h). The
// composition's function exporter implements it.
class iNYXFunctionExporter
{
public:
    // functions[i] = the entry named names[i], or null; true when every name was found (count 0: true).
    virtual bool FindFunctions(const vex_char **names, void **functions, vex_uint count) = 0;
    // The same with names in the system code page.
    virtual bool FindFunctionsByNarrowName(const char **names, void **functions, vex_uint count) = 0;

protected:
    ~iNYXFunctionExporter() = default;
};
// The exporter plug-ins link through, for the engine's own calls (plug-ins, video modules): the
// exporter's table sets it when it is part of the program; null before.
iNYXFunctionExporter *NYXGetEngineFunctionExporter();
void NYXSetEngineFunctionExporter(iNYXFunctionExporter *(*getter)());

// The script class Plugins (one reference for the caller).
tVEXNativeClass *NYXCreatePluginsClassObject();

// The HSS decoder of the first listed HSS module, in load order, whose extension list holds ext (or an
// empty entry) and whose media object for the storage answers the decoder; one reference; null: none.
iNYXHSSWaveDecoder *NYXCreateHSSDecoderFromPlugins(const ttstr &storagename, const ttstr &ext);
// The unpacker of the first module exporting "CreateWaveUnpacker" that accepts the storage; *stream gets
// the stream it reads (one reference, to be released after the unpacker). Null: none (the storage is not
// opened when no module unpacks; failures to open it, and storages of 4 GiB or more, answer null).
iNYXWaveUnpacker *NYXCreateWaveUnpackerFromPlugins(const ttstr &storagename, IStream **stream);
// The first KMP module listing the storage's extension (ASCII case ignored) opens its local file into
// info and is rewound; *module gets its record. Null when none took it, when the storage is inside an
// archive or has no local file, or when that module could not open it.
void *NYXOpenKMPDecoderFromPlugins(const ttstr &storagename, const tNYXKMPModule **module, tNYXKMPSoundInfo *info);

// The provider every HSS module receives.
iNYXHSSStorageProvider *NYXGetHSSStorageProvider();
