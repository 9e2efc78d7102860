// Plug-in modules: shared objects loaded at run time, kept in one process-wide list in load order, and
// the decoder lookups the sound side asks when it opens a sound of a kind it cannot read itself.
// The loader here loads by absolute path and sets up decoder modules (HSS and KMP); platform plug-ins
// and the Plugins class are not served yet.
#pragma once

#include "VEXString.h"
#include "wyfr/plugin.h"

#include <vector>

class IStream;

// Loads the module at the absolute path and lists it; a name already listed (exact comparison) does
// nothing. Raises "NYXCannotLoadPlugin" with the name (+ " (invalid version)" or " (is not re-entrant)"
// for a refused KMP record) when it cannot be loaded; nothing is listed then.
void NYXLoadPlugin(const ttstr &name);
// Loads the executable's plugin/*.qpm in file-name order (an important log line per file); the first
// failure leaves the scan with its error. The number of files found is kept.
void NYXAutoLoadPlugins();
vex_int NYXGetAutoLoadPluginCount();
// Releases every listed module, the last loaded first (the at-exit step; tests call it too).
void NYXUnloadAllPlugins();
// The names of the listed modules in load order.
std::vector<ttstr> NYXGetPluginList();

// The HSS decoder of the first listed HSS module, in load order, whose extension list holds ext (or an
// empty entry) and whose media object for the storage answers the decoder; one reference; null: none.
iNYXHSSWaveDecoder *NYXCreateHSSDecoderFromPlugins(const ttstr &storagename, const ttstr &ext);
// The unpacker of the first module exporting "CreateWaveUnpacker" that accepts the storage; *stream gets
// the stream it reads (one reference, to be released after the unpacker). Null: none (the storage is not
// opened when no module unpacks; failures to open it answer null).
iNYXWaveUnpacker *NYXCreateWaveUnpackerFromPlugins(const ttstr &storagename, IStream **stream);
// The first KMP module listing the storage's extension (ASCII case ignored) opens its local file into
// info and is rewound; *module gets its record. Null when none took it, when the storage is inside an
// archive or has no local file, or when that module could not open it.
void *NYXOpenKMPDecoderFromPlugins(const ttstr &storagename, const tNYXKMPModule **module, tNYXKMPSoundInfo *info);

// The provider every HSS module receives.
iNYXHSSStorageProvider *NYXGetHSSStorageProvider();
