// What the plug-in loader asks of the Susie side: a module exporting "GetPicture" becomes a picture
// format provider, one exporting "GetFile" (and no "GetPicture") an archive format provider. Every call
// takes the module's handle (the one dlopen answered) and raises the engine's error on failure.
#pragma once

// Picture modules: registers one image format handler per extension the module declares (alpha: 32-bit
// bitmaps keep their fourth byte as alpha). NYXNotSusiePlugin for a module that is not a picture module
// (nothing stays registered), NYXInternalError for a module already loaded.
void NYXLoadPictureSPI(void *module, bool alpha);
// Removes the module's handlers; NYXNotLoadedPlugin for a module that is not loaded.
void NYXUnloadPictureSPI(void *module);

// Archive modules. NYXNotSusiePlugin for a module that is not an archive module, NYXInternalError for a
// module already registered.
void NYXRegisterSusieArchivePlugin(void *module);
// Takes a module out of use, under its lock: while no archive opened through it is alive it accepts no
// new archive from now on; else NYXCannotReleasePlugin and nothing changes. NYXNotLoadedPlugin when it
// is not registered. Unloading calls this before anything else.
void NYXRetireSusieArchivePlugin(void *module);
// Undoes NYXRetireSusieArchivePlugin (a module that refused to unlink); nothing for an unknown module.
void NYXRestoreSusieArchivePlugin(void *module);
// Removes the module from the list and destroys its plug-in object. NYXNotLoadedPlugin when it is not
// registered, NYXCannotReleasePlugin while archives opened through it are alive.
void NYXUnregisterSusieArchivePlugin(void *module);
