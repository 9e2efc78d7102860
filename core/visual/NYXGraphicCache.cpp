// The graphic cache: decoded images kept by (name, colour key, mode, wanted size), shared copy-on-write
// with the bitmaps that load them, bounded by a byte limit with the least recently used dropped first;
// and the preloader behind touchImages.
#include "NYXEventHooks.h"
#include "NYXGraphicsLoader.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXStartupSettings.h"
#include "NYXStorages.h"
#include "NYXTickCount.h"
#include "VEXError.h"
#include "VEXInterface.h"
#include "NYXBaseBitmap.h"

#include <list>
#include <memory>

namespace {
// Two loads share an entry when all five fields agree, so the same picture asked for with another
// colour key or wanted size gets an entry of its own. Name must be in normalised form, or one
// storage could be cached under several spellings.
struct tKey {
    ttstr Name;
    vex_uint32 ColorKey;
    vex_uint8 Mode;
    vex_uint WantW, WantH;
    bool operator==(const tKey &o) const {
        return Name == o.Name && ColorKey == o.ColorKey && Mode == o.Mode && WantW == o.WantW && WantH == o.WantH;
    }
};

struct tImageData {
    tNYXBaseBitmap Bitmap{1, 1, 32};
    ttstr ProvinceName;
    std::unique_ptr<tNYXGraphicMetaInfo> Meta;
    // Pixel bytes as added to Total; kept here so that removing the entry subtracts exactly what
    // was added.
    vex_uint64 Size = 0;
};

struct tEntry {
    tKey Key;
    std::shared_ptr<tImageData> Data;
};

// Most recently used first.
std::list<tEntry> Entries;
// Limit is the bound in force; DefaultLimit is the ceiling that NYXSetGraphicCacheLimit applies to
// a request.
vex_uint32 Limit = 0, DefaultLimit = 0;
bool Enabled = false;
// The sum of Size over Entries. Code that adds or removes an entry must adjust it in the same
// step, or Trim drops too much or too little.
vex_uint64 Total = 0;

// A linear search that leaves the order alone; callers move the hit to the front themselves.
std::list<tEntry>::iterator Find(const tKey &key) {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
        if (it->Key == key) return it;
    return Entries.end();
}

void Trim() {
    // With a limit of 100 and sizes 60, 50, 30 from newest to oldest, 140 falls to 110 and then to
    // 60, leaving one entry. A total equal to the limit is kept.
    while (Total > Limit && !Entries.empty()) {
        Total -= Entries.back().Data->Size;
        Entries.pop_back();
    }
}

tKey MakeKey(const ttstr &name, vex_uint32 colorkey, tNYXImageLoadMode mode, vex_uint wantw, vex_uint wanth) {
    return {name, colorkey, (vex_uint8)mode, wantw, wanth};
}
} // namespace

void NYXClearGraphicCache() {
    Entries.clear();
    Total = 0;
}

void NYXSetGraphicCacheDefaultLimit(vex_uint32 limit) { DefaultLimit = limit; }
vex_uint32 NYXGetGraphicCacheDefaultLimit() { return DefaultLimit; }

vex_uint32 NYXComputeGraphicCacheDefaultLimit(const ttstr &option, vex_uint64 memory) {
    constexpr vex_uint64 MiB = 1u << 20;
    vex_uint64 limit;
    bool automatic = option.IsEmpty() || option == u"auto" || option == u"-1";
    vex_int64 megabytes = 0;
    if (!automatic) {
        // a whole number of megabytes; anything else counts as automatic
        const vex_char *p = option.c_str();
        bool negative = *p == u'-';
        if (negative) p++;
        // A lone "-" has no digits and so counts as automatic.
        bool digits = *p != 0;
        for (; *p; p++) {
            if (*p < u'0' || *p > u'9') digits = false;
            else if (megabytes < 100000) megabytes = megabytes * 10 + (*p - u'0');
        }
        if (!digits || negative) automatic = true;
    }
    if (automatic) {
        // The memory figure is clamped before the cast; a plain cast would turn exactly 4 GiB into
        // 0.
        limit = (vex_uint64)NYXAutomaticGraphicCacheMegabytes((vex_uint32)std::min<vex_uint64>(memory, 0xFFFFFFFFu)) * MiB;
    } else {
        limit = (vex_uint64)megabytes * MiB;
    }
    // the limit is a 32-bit byte count
    return (vex_uint32)std::min<vex_uint64>(limit, 4095 * MiB);
}

void NYXSetGraphicCacheLimit(vex_uint32 limit) {
    if (limit == 0) {
        Limit = 0;
        Enabled = false;
    } else if (limit == 0xFFFFFFFFu) {
        Limit = DefaultLimit;
        Enabled = true;
    } else {
        Limit = std::min(limit, DefaultLimit);
        Enabled = true;
    }
    // Runs for all three cases, so a lower limit frees memory at once and a limit of 0 empties the
    // cache of images.
    Trim();
}

vex_uint32 NYXGetGraphicCacheLimit() { return Limit; }
vex_uint64 NYXGetGraphicCacheTotal() { return Total; }
size_t NYXGetGraphicCacheCount() { return Entries.size(); }

void NYXGraphicCacheOnCompactEvent(vex_int level) {
    if (level >= 15) NYXClearGraphicCache();
}

namespace {
// Images are loaded by the preloader's threads too: the hook is added at program start.
const tNYXCompactEventFunctionHook GraphicCacheCompactHook(NYXGraphicCacheOnCompactEvent);
} // namespace

// A hit shares the cached bitmap with target and returns; a miss loads straight into target and
// then files a shared copy. If the load throws, nothing has been added to the cache.
void NYXLoadGraphic(tNYXBaseBitmap *target, const ttstr &givenname, vex_uint32 colorkey, vex_uint wantw,
                    vex_uint wanth, tNYXImageLoadMode mode, ttstr *provname, iVEXDispatch2 **metaout) {
    const ttstr name = NYXNormalizeStorageName(givenname);
    const tKey key = MakeKey(name, colorkey, mode, wantw, wanth);
    if (Enabled) {
        auto it = Find(key);
        if (it != Entries.end()) {
            // Splicing relinks the node without copying it, so the entry is at the front when it
            // is read next.
            Entries.splice(Entries.begin(), Entries, it);
            const tImageData &data = *Entries.front().Data;
            if (target->GetBitmap() != data.Bitmap.GetBitmap()) target->AssignBitmap(data.Bitmap);
            if (provname) *provname = data.ProvinceName;
            // The cache keeps the plain pairs and builds a new dictionary per request, so a caller
            // that alters its dictionary doesn't alter the entry.
            if (metaout) *metaout = NYXMetaInfoToDictionary(data.Meta.get());
            return;
        }
    }
    ttstr province;
    std::unique_ptr<tNYXGraphicMetaInfo> meta;
    NYXLoadGraphicUncached(target, name, colorkey, wantw, wanth, mode, &province, &meta);
    if (provname) *provname = province;
    // Must come before meta is moved into the cache entry below, which leaves the pointer null.
    if (metaout) *metaout = NYXMetaInfoToDictionary(meta.get());
    if (!Enabled) return;
    auto data = std::make_shared<tImageData>();
    data->Bitmap.AssignBitmap(*target);
    data->ProvinceName = province;
    data->Meta = std::move(meta);
    // The cast makes the product 64-bit. A 1920x1080 colour image counts as 8294400 bytes.
    data->Size = (vex_uint64)target->GetWidth() * target->GetHeight() * (target->Is32BPP() ? 4 : 1);
    // Trimming before the new size is added keeps the new image in the cache even if it alone
    // exceeds the limit; Total may then stay above Limit until a later trim.
    Trim();
    Total += data->Size;
    // Looked up again because the earlier search was made before the load; an entry found now is
    // replaced and its bytes leave Total.
    auto it = Find(key);
    if (it != Entries.end()) {
        Total -= it->Data->Size;
        Entries.erase(it);
    }
    Entries.push_front({key, data});
}

void NYXTouchImages(const std::vector<ttstr> &names, vex_int limit, vex_int64 timeout) {
    if (Limit == 0) return;
    vex_uint64 budget;
    if (limit >= 0) {
        // With a cache limit of 100, a request of 40 gives a budget of 40, while 0 or 150 gives
        // 100.
        budget = (Limit < (vex_uint32)limit || limit == 0) ? Limit : (vex_uint32)limit;
    } else {
        // A negative limit means how many bytes to leave free: -30 with a cache limit of 100 gives
        // a budget of 70. Widening before the negation keeps the lowest 32-bit value from
        // overflowing.
        const vex_uint64 less = (vex_uint64)(-(vex_int64)limit);
        if (less >= Limit) return;
        budget = Limit - less;
    }
    const vex_uint64 start = NYXGetTickCount();
    const vex_uint64 deadline = start + (vex_uint64)timeout;
    tNYXBaseBitmap temp(32, 32, 32);
    ttstr log = u"(info) Touching ";
    vex_uint64 loaded = 0;
    size_t reached = 0;
    for (size_t i = 0; i < names.size(); i++) {
        // Time and budget are checked between images, so an image once begun is finished and the
        // last one may overrun either bound.
        if (timeout != 0 && NYXGetTickCount() >= deadline) {
            log += u" ... aborted [timed out]";
            break;
        }
        if (loaded >= budget) {
            log += u" ... aborted [limit bytes exceeded]";
            break;
        }
        if (i) log += u", ";
        log += names[i];
        reached = i + 1;
        try {
            NYXLoadGraphic(&temp, names[i], NYXNoColorKey, 0, 0, ilmColor);
            // Images that were already cached count against the budget too.
            loaded += (vex_uint64)temp.GetWidth() * temp.GetHeight() * (temp.Is32BPP() ? 4 : 1);
        } catch (const eVEXError &e) {
            log += u"(error!:";
            log += e.GetMessage();
            log += u")";
        }
    }
    // the first name ends as the most recently used
    for (size_t i = reached; i-- > 0;) {
        // The key has to match the arguments of the load above, or the search misses. Names that
        // failed to load or have since been dropped are passed over.
        auto it = Find(MakeKey(NYXNormalizeStorageName(names[i]), NYXNoColorKey, ilmColor, 0, 0));
        if (it != Entries.end()) Entries.splice(Entries.begin(), Entries, it);
    }
    log += u" (elapsed ";
    log += ttstr((vex_int)(NYXGetTickCount() - start));
    log += u"ms)";
    NYXAddLog(log);
}
