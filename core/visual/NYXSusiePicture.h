// Susie picture modules: each module's extensions become image format handlers that decode through it.
// The plug-in loader of core/base loads and unloads a module through the visual hooks (the calls below).
#pragma once

#include "NYXImageFormats.h"
#include "NYXSusiePlugin.h"

// Picture modules, by the handle dlopen answered: registers one image format handler per extension the
// module declares (alpha: 32-bit bitmaps keep their fourth byte as alpha). NYXNotSusiePlugin for a module
// that is not a picture module (nothing stays registered), NYXInternalError for a module already loaded.
void NYXLoadPictureSPI(void *module, bool alpha);
// Removes the module's handlers; NYXNotLoadedPlugin for a module that is not loaded.
void NYXUnloadPictureSPI(void *module);

class tNYXSusiePicturePlugin : public tNYXSusiePlugin
{
public:
    tNYXSusiePicturePlugin(void *module, tNYXBMPAlphaType alphatype);
    // Decodes the whole stream through the module into the callbacks (as a format handler does).
    void Load(void *callbackdata, tNYXImageSizeCallback sizecallback, tNYXImageRowCallback rowcallback,
              tVEXBinaryStream *src, vex_int keyidx, tNYXImageLoadMode mode);

private:
    tNYXBMPAlphaType AlphaType;
};

// The format handler of every module extension; handlerdata is the tNYXSusiePicturePlugin.
void NYXLoadSusiePicture(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                         tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback,
                         tVEXBinaryStream *src, vex_int keyidx, tNYXImageLoadMode mode);

// What a module handed back (the info block: header and palette; the rows) into the callbacks. Nothing
// is read outside either block.
void NYXSusieDecodeBlocks(const vex_uint8 *info, size_t infosize, const vex_uint8 *bits, size_t bitssize,
                          tNYXBMPAlphaType alphatype, void *callbackdata, tNYXImageSizeCallback sizecallback,
                          tNYXImageRowCallback rowcallback, vex_int keyidx, tNYXImageLoadMode mode);

// The plug-in object of a loaded module, or null.
tNYXSusiePicturePlugin *NYXFindPictureSPI(void *module);
// Unregisters and deletes every module's plug-in object (at exit).
void NYXReleasePicturePluginsAtExit();

// Reads the bitmap header (12 or 40 bytes) and finds the palette behind it in a picture info block:
// NYXImageLoadError "Non-supported bitmap header was given from susie plug-in." for any other header or
// a block too short for header and palette. ClrUsed 0 at 8 bits or fewer becomes 2 to the bit count.
void NYXSusieReadPictureInfo(const vex_uint8 *data, size_t size, tNYXBMPInfoHeader &header,
                             const vex_uint8 *&palette, size_t &palettebytes);
