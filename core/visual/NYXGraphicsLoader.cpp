// The registry of image format handlers and the load pipeline: handlers write rows through callbacks,
// and the pipeline sizes the destination, applies colour keys, tiles to the wanted size, binds masks,
// finds province images and collects meta information.
#include "NYXGraphicsLoader.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXInterface.h"
#include "VEXStreamHooks.h"
#include "VEXVariant.h"
#include "NYXBaseBitmap.h"
#include "NYXPixelOps.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
// HandlerData goes back to LoadFunc untouched; the built-in formats register it as null.
struct tHandler {
    ttstr Ext;
    tNYXImageFormatHandler LoadFunc;
    void *HandlerData;
};
// Kept in order of registration and searched from the back. The lookups return pointers into this
// vector, so they must not be held across a registration or removal.
std::vector<tHandler> Handlers;
bool Ready = false;

// The newest registration of each extension, newest first: the order in which extensions are guessed.
std::vector<const tHandler *> HandlerMap() {
    std::vector<const tHandler *> out;
    for (auto it = Handlers.rbegin(); it != Handlers.rend(); ++it) {
        bool seen = false;
        for (const tHandler *h : out)
            if (h->Ext == it->Ext) seen = true;
        if (!seen) out.push_back(&*it);
    }
    return out;
}
const tHandler *FindHandler(const ttstr &ext) {
    for (auto it = Handlers.rbegin(); it != Handlers.rend(); ++it)
        if (it->Ext == ext) return &*it;
    return nullptr;
}
// The first registered extension with which base names an existing storage.
const tHandler *GuessExtension(const ttstr &base, ttstr &found) {
    // With just the built-in formats the order runs from ".yqm6" back to ".bmp", so "a" resolves
    // to "a.png" when both "a.bmp" and "a.png" exist.
    for (const tHandler *h : HandlerMap())
        if (NYXIsExistentStorage(base + h->Ext)) {
            found = base + h->Ext;
            return h;
        }
    return nullptr;
}

// Selects where rows go: a 32-bit target, an 8-bit target, or a scratch row that is then combined
// with a colour image already in the target.
enum tFillKind : vex_uint8 { fkColor = 0, fkByte = 1, fkMask = 2 };

// The state of one handler run, passed to the handler as an opaque pointer and handed back to the
// callbacks. The handler reports the size first, then for each row asks for a buffer, fills it and
// calls again with a negative y to finish it.
struct tLoadGraphicData {
    ttstr Storage;
    tNYXBaseBitmap *Target = nullptr;
    tFillKind FillKind = fkColor;
    vex_uint32 KeyValue = 0;
    std::vector<vex_uint8> MaskRow;
    // The row last handed out; the finishing call carries no row number and relies on this.
    vex_int CurrentRow = 0;
    vex_uint WantW = 0, WantH = 0;
    // ImageW and ImageH are the size stored in the image; FillW and FillH are the size after
    // tiling.
    vex_uint ImageW = 0, ImageH = 0, FillW = 0, FillH = 0;
    bool CollectMeta = false;
    std::unique_ptr<tNYXGraphicMetaInfo> MetaPairs;
};

void SizeCallback(void *callbackdata, vex_int width, vex_int height) {
    tLoadGraphicData &data = *static_cast<tLoadGraphicData *>(callbackdata);
    // a zero size could never be tiled
    if (width <= 0 || height <= 0) NYXThrowExceptionMessage(NYXImageLoadError, u"Invalid image size.");
    data.ImageW = (vex_uint)width;
    data.ImageH = (vex_uint)height;
    // The wanted size can enlarge but not crop: a 100x50 image wanted at 250x40 fills 250x50.
    data.FillW = std::max(data.ImageW, data.WantW);
    data.FillH = std::max(data.ImageH, data.WantH);
    if (data.FillKind == fkMask) {
        // The mask is compared after tiling, so a small mask fits if the wanted size brings it up
        // to the size of the main image.
        if (data.FillW != data.Target->GetWidth() || data.FillH != data.Target->GetHeight())
            NYXThrowExceptionMessage(NYXMaskSizeMismatch);
        // As wide as the tiled row, because the mask is repeated within this buffer.
        data.MaskRow.assign(data.FillW, 0);
    } else {
        data.Target->Recreate(data.FillW, data.FillH, data.FillKind == fkColor ? 32 : 8);
    }
}

// For y of 0 or more it returns the buffer for that row; for a negative y it completes the current
// row and returns null.
void *RowCallback(void *callbackdata, vex_int y) {
    tLoadGraphicData &data = *static_cast<tLoadGraphicData *>(callbackdata);
    const tNYXPixelOpTable &ops = NYXPixelOpTable;
    if (y >= 0) {
        if ((vex_uint)y >= data.ImageH) return nullptr; // no such row: the handler stops
        data.CurrentRow = y;
        if (data.FillKind == fkMask) return data.MaskRow.data();
        return data.Target->GetScanLineForWrite(y);
    }
    const vex_uint y0 = (vex_uint)data.CurrentRow, iw = data.ImageW, fw = data.FillW;
    if (data.FillKind == fkColor) {
        vex_uint32 *row = static_cast<vex_uint32 *>(data.Target->GetScanLineForWrite((vex_int)y0));
        // Plain RGB keys are applied here, before tiling, so the copies carry the finished alpha.
        // Columns beyond the image are touched too, but the tiling then overwrites them. The
        // automatic key is above this range and waits until the whole image is in.
        if (data.KeyValue < 0x01000000) ops.NYXMakeAlphaFromKey(row, (vex_int)fw, data.KeyValue);
        // An image 100 wide in a row of 250 is copied to column 100 in full and to column 200 for
        // the remaining 50 pixels.
        for (vex_uint x = iw; x < fw; x += iw) std::memcpy(row + x, row, std::min(iw, fw - x) * 4);
        // Repeats the finished row downwards: with 50 image rows and 120 to fill, row 10 also goes
        // to rows 60 and 110. The 64-bit counter can't wrap near the top of the range.
        for (vex_uint64 yy = (vex_uint64)y0 + data.ImageH; yy < data.FillH; yy += data.ImageH)
            std::memcpy(data.Target->GetScanLineForWrite((vex_int)yy), row, (size_t)fw * 4);
    } else if (data.FillKind == fkByte) {
        // Without tiling the handler's bytes are already final.
        if (iw >= fw && data.ImageH >= data.FillH) return nullptr;
        vex_uint8 *row = static_cast<vex_uint8 *>(data.Target->GetScanLineForWrite((vex_int)y0));
        for (vex_uint x = iw; x < fw; x += iw) std::memcpy(row + x, row, std::min(iw, fw - x));
        for (vex_uint64 yy = (vex_uint64)y0 + data.ImageH; yy < data.FillH; yy += data.ImageH)
            std::memcpy(data.Target->GetScanLineForWrite((vex_int)yy), row, fw);
    } else {
        vex_uint8 *mask = data.MaskRow.data();
        for (vex_uint x = iw; x < fw; x += iw) std::memcpy(mask + x, mask, std::min(iw, fw - x));
        // Starts at y0 itself, unlike the other kinds, since the mask row has so far been written
        // to the scratch buffer alone.
        for (vex_uint64 yy = y0; yy < data.FillH; yy += data.ImageH)
            ops.NYXBindMaskToMain(static_cast<vex_uint32 *>(data.Target->GetScanLineForWrite((vex_int)yy)), mask,
                                  (vex_int)fw);
    }
    return nullptr;
}

void MetaInfoCallback(void *callbackdata, const ttstr &name, const ttstr &value) {
    tLoadGraphicData &data = *static_cast<tLoadGraphicData *>(callbackdata);
    if (!data.CollectMeta) return;
    // Created with the first pair, so a null pointer tells the caller that the image had no meta
    // information.
    if (!data.MetaPairs) data.MetaPairs = std::make_unique<tNYXGraphicMetaInfo>();
    data.MetaPairs->push_back({name, value});
}

// The commonest colour of the top row, the smallest among equals; black when none occurs twice.
vex_uint32 AutomaticKey(tNYXBaseBitmap *target) {
    const vex_uint w = target->GetWidth();
    const vex_uint32 *top = static_cast<const vex_uint32 *>(target->GetScanLine(0));
    std::vector<vex_uint32> colours(top, top + w);
    // The top byte is dropped so that pixels differing just in alpha count as one colour.
    for (auto &c : colours) c &= 0xFFFFFF;
    std::sort(colours.begin(), colours.end());
    vex_uint32 best = 0;
    // Starting at 1 with a strict comparison demands at least two occurrences, and the ascending
    // order lets the smaller colour win a tie: 5, 9, 5, 9, 2 sorts to 2, 5, 5, 9, 9 and gives 5.
    size_t bestcount = 1;
    for (size_t i = 0; i < colours.size();) {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i]) j++;
        if (j - i > bestcount) {
            bestcount = j - i;
            best = colours[i];
        }
        i = j;
    }
    return best;
}

void RunHandler(const tHandler &handler, tLoadGraphicData &data, const ttstr &storage, vex_int keyidx,
                tNYXImageLoadMode mode, bool meta) {
    // The unique_ptr closes the stream even when the handler throws; the handler borrows it for
    // the length of the call.
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(storage, 0));
    handler.LoadFunc(handler.HandlerData, &data, SizeCallback, RowCallback, meta ? MetaInfoCallback : nullptr,
                     stream.get(), keyidx, mode);
}

// Guessing stops at the first hit, as for the main image.
const tHandler *ExistingWithSuffix(const ttstr &name, const ttstr &ext, const ttstr &suffix, bool tryext,
                                   ttstr &found) {
    // For "pic.png" and "_m" the base is "pic_m"; "pic_m.png" is tried first if tryext is set,
    // then the registered extensions in guessing order.
    const ttstr base = NYXChopStorageExt(name) + suffix;
    if (tryext && !ext.IsEmpty() && NYXIsExistentStorage(base + ext)) {
        if (const tHandler *h = FindHandler(ext)) {
            found = base + ext;
            return h;
        }
    }
    return GuessExtension(base, found);
}
} // namespace

void NYXInitGraphicsLoader() {
    // A second call would otherwise register the built-in formats again, ahead of handlers added
    // since.
    if (Ready) return;
    const struct {
        const char16_t *Ext;
        tNYXImageFormatHandler Handler;
    } builtin[] = {{u".bmp", NYXLoadBMP},  {u".dib", NYXLoadBMP},  {u".jpeg", NYXLoadJPEG}, {u".jpg", NYXLoadJPEG},
                   {u".jif", NYXLoadJPEG}, {u".png", NYXLoadPNG},  {u".eri", NYXLoadERI},   {u".yqm", NYXLoadYQM},
                   {u".yqm5", NYXLoadYQM}, {u".yqm6", NYXLoadYQM}};
    for (const auto &b : builtin) Handlers.push_back({b.Ext, b.Handler, nullptr});
    Ready = true;
}

void NYXUninitGraphicsLoader() {
    NYXClearGraphicCache();
    Ready = false;
    Handlers.clear();
}

void NYXAddGraphicHandler(const ttstr &ext, tNYXImageFormatHandler handler, void *data) {
    if (Ready) Handlers.push_back({ext, handler, data});
}

void NYXRemoveGraphicHandler(const ttstr &ext, tNYXImageFormatHandler handler, void *data) {
    if (!Ready) return;
    for (auto it = Handlers.rbegin(); it != Handlers.rend(); ++it)
        if (it->Ext == ext && it->LoadFunc == handler && it->HandlerData == data) {
            // A reverse iterator's base lies one element past the one it refers to, so it is
            // advanced first to make the erase hit the matching handler.
            Handlers.erase(std::next(it).base());
            return;
        }
}

// The steps run in a fixed order: main image, automatic key, province name, mask, matte. An
// exception from a later step leaves target already changed.
void NYXLoadGraphicUncached(tNYXBaseBitmap *target, const ttstr &name, vex_uint32 colorkey, vex_uint wantw,
                            vex_uint wanth, tNYXImageLoadMode mode, ttstr *provname,
                            std::unique_ptr<tNYXGraphicMetaInfo> *metaout) {
    const ttstr ext = NYXExtractStorageExt(name);
    ttstr storage = name;
    const tHandler *handler;
    if (ext.IsEmpty()) {
        handler = GuessExtension(name, storage);
        if (!handler) NYXThrowExceptionMessage(NYXCannotSuggestGraphicExtension, name);
    } else {
        // An explicit extension picks the handler without an existence check, so a missing storage
        // shows up when the stream is opened.
        handler = FindHandler(ext);
        if (!handler) NYXThrowExceptionMessage(NYXUnknownGraphicFormat, name);
    }
    tLoadGraphicData data;
    data.Storage = storage;
    data.Target = target;
    data.FillKind = mode == ilmColor ? fkColor : fkByte;
    data.KeyValue = colorkey;
    data.WantW = wantw;
    data.WantH = wanth;
    data.CollectMeta = true;
    const vex_int keyidx = (colorkey >> 24) == 3 ? (vex_int)(colorkey & 0xFF) : -1;
    RunHandler(*handler, data, storage, keyidx, mode, true);
    // Handed over before the early return below, so the 8-bit modes deliver meta information too.
    if (metaout) *metaout = std::move(data.MetaPairs);

    if (mode != ilmColor) return;
    // Done after the load because the key comes from the top row, which a handler may deliver
    // last.
    if (colorkey == NYXAutoColorKey && target->GetHeight() > 0) {
        const vex_uint32 key = AutomaticKey(target);
        for (vex_uint y = 0; y < target->GetHeight(); y++)
            NYXPixelOpTable.NYXMakeAlphaFromKey(static_cast<vex_uint32 *>(target->GetScanLineForWrite((vex_int)y)),
                                                (vex_int)target->GetWidth(), key);
    }
    // The province image is looked up by name and not opened. Its extension is guessed without
    // trying the main image's own first.
    if (provname) {
        ttstr found;
        *provname = GuessExtension(NYXChopStorageExt(name) + u"_p", found) ? found : ttstr();
    }
    ttstr maskname;
    if (const tHandler *mask = ExistingWithSuffix(name, ext, u"_m", true, maskname)) {
        tLoadGraphicData maskdata;
        maskdata.Storage = maskname;
        maskdata.Target = target;
        maskdata.FillKind = fkMask;
        // The mask gets the same wanted size as the main image so that both tile to equal
        // dimensions.
        maskdata.WantW = wantw;
        maskdata.WantH = wanth;
        RunHandler(*mask, maskdata, maskname, -1, ilmGray, false);
    }
    // Comes last because matting needs the final alpha, including what the mask supplied.
    if ((colorkey >> 24) == 4)
        for (vex_uint y = 0; y < target->GetHeight(); y++)
            NYXPixelOpTable.NYXAlphaColorMat(static_cast<vex_uint32 *>(target->GetScanLineForWrite((vex_int)y)),
                                             colorkey & 0xFFFFFF, (vex_int)target->GetWidth());
}

iVEXDispatch2 *NYXMetaInfoToDictionary(const tNYXGraphicMetaInfo *info) {
    if (!info) return nullptr;
    iVEXDispatch2 *dict = VEXCreateDictionaryObject();
    // The caller receives the dictionary's reference; if storing a member fails, it is released
    // here before the exception goes on.
    try {
        for (const tNYXGraphicMetaInfoPair &pair : *info) {
            const tVEXVariant value(pair.Value);
            VEXThrowFromErrorCode(dict->SetMember(VEX_FLAG_CREATE_MEMBER, pair.Key.c_str(), nullptr, &value, dict));
        }
    } catch (...) {
        dict->Release();
        throw;
    }
    return dict;
}
