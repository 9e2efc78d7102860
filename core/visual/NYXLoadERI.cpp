// ERI images: the extension stays registered, but the image kit that decodes them is not part of this
// system, so every load ends in an error that says so.
#include "NYXImageFormats.h"
#include "NYXMessages.h"

void NYXLoadERI(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode) {
    if (mode == ilmPalettized)
        NYXThrowExceptionMessage(NYXERILoadError, u"currently Wayfarer does not support loading palettized ERI image.");
    NYXThrowExceptionMessage(NYXERILoadError, u"ERI image kit is not available.");
}
