// Loading images into bitmaps: the registry of format handlers by extension, the load pipeline (colour
// keys, masks, province names, tiling to a wanted size, meta information) and the graphic cache with
// its preloader.
#pragma once

#include "NYXImageFormats.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <memory>
#include <vector>

class tNYXBaseBitmap;
class iVEXDispatch2;

struct tNYXGraphicMetaInfoPair {
    ttstr Key, Value;
};
using tNYXGraphicMetaInfo = std::vector<tNYXGraphicMetaInfoPair>;

// ---- Registry ----

// Registers the built-in formats (".bmp", ".dib", ".jpeg", ".jpg", ".jif", ".png", ".eri", ".yqm",
// ".yqm5", ".yqm6") and makes the registry ready; finalising empties the cache and the registry.
void NYXInitGraphicsLoader();
void NYXUninitGraphicsLoader();
// A handler for an extension ("." included, compared as written); the newest registration of an
// extension wins. Both are ignored while the registry is not ready.
void NYXAddGraphicHandler(const ttstr &ext, tNYXImageFormatHandler handler, void *data);
// Removes the newest registration equal in all three.
void NYXRemoveGraphicHandler(const ttstr &ext, tNYXImageFormatHandler handler, void *data);

// ---- Loading ----

// Colour keys: 0x00RRGGBB that colour transparent, the rest opaque; 0x01FFFFFF the commonest colour of
// the top row; 0x03nnxxxx palette index nn transparent; 0x04RRGGBB matted onto that colour; anything
// else no key.
constexpr vex_uint32 NYXAutoColorKey = 0x01FFFFFF;
constexpr vex_uint32 NYXNoColorKey = 0x1FFFFFFF;

// Loads a normalised storage name into target, without the cache. provname receives the province
// image's name (empty when none), metaout the meta information (null when none was given).
void NYXLoadGraphicUncached(tNYXBaseBitmap *target, const ttstr &name, vex_uint32 colorkey, vex_uint wantw,
                            vex_uint wanth, tNYXImageLoadMode mode, ttstr *provname,
                            std::unique_ptr<tNYXGraphicMetaInfo> *metaout);
// The same through the graphic cache; the name is normalised here. metaout, when given, receives a new
// Dictionary of the meta information (null when there is none).
void NYXLoadGraphic(tNYXBaseBitmap *target, const ttstr &name, vex_uint32 colorkey, vex_uint wantw, vex_uint wanth,
                    tNYXImageLoadMode mode, ttstr *provname = nullptr, iVEXDispatch2 **metaout = nullptr);
// A Dictionary with one member per pair (later pairs win), or null for null.
iVEXDispatch2 *NYXMetaInfoToDictionary(const tNYXGraphicMetaInfo *info);

// Writes a 32-bit bitmap as "bmp32" (also "bmp"), "bmp24" or "bmp8"; empties the graphic cache first.
void NYXSaveAsBMP(const ttstr &name, const ttstr &mode, const tNYXBaseBitmap *bmp);

// ---- Graphic cache ----

void NYXClearGraphicCache();
// 0 disables the cache; -1 (as unsigned) takes the default limit; else the smaller of the value and the
// default. Trims afterwards.
void NYXSetGraphicCacheLimit(vex_uint32 limit);
vex_uint32 NYXGetGraphicCacheLimit();
// The default limit, set once at start-up.
void NYXSetGraphicCacheDefaultLimit(vex_uint32 limit);
vex_uint32 NYXGetGraphicCacheDefaultLimit();
// The default limit for a "-gclim" value (empty, "auto" or "-1": by the physical memory figure, as the
// start-up settings compute it; else megabytes) and the physical memory in bytes; at most 4095 MiB.
vex_uint32 NYXComputeGraphicCacheDefaultLimit(const ttstr &option, vex_uint64 memorybytes);
// Bytes held by the cache now, and its entry count.
vex_uint64 NYXGetGraphicCacheTotal();
size_t NYXGetGraphicCacheCount();
// Loads the names into the cache (colour key NYXNoColorKey, mode 0, no wanted size) within a byte
// budget (limit, see the preloader) and a time limit in ms (0 none); logs one line.
void NYXTouchImages(const std::vector<ttstr> &names, vex_int limit, vex_int64 timeout);
// What a compact event does to the cache: from level 15 on it is emptied. For the compact-event hook.
void NYXGraphicCacheOnCompactEvent(vex_int level);
