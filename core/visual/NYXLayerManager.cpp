// The layer manager: update region, tree list, primary binding, input routing, focus and modal layers,
// and the C table through which draw devices reach it.
#include "NYXLayerManager.h"

#include "NYXMessages.h"
#include "NYXScriptErrors.h"
#include "NYXWindowIntf.h"
#include "NYXBaseBitmap.h"
#include "NYXDrawDevice.h"
#include "NYXLayerIntf.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {

// The manager remembers layers (capture, mouse, focus, modal) by holding their script objects.
void HoldLayer(tVEXNI_BaseLayer *layer)
{
    // The reference is counted on the layer's script object, not on the layer itself. A null
    // layer, or one without an owner object, is passed over, so callers can hold and drop a slot
    // without checking it first.
    if (layer)
        if (iVEXDispatch2 *owner = layer->GetOwnerNoAddRef()) owner->AddRef();
}

void DropLayer(tVEXNI_BaseLayer *layer)
{
    if (layer)
        if (iVEXDispatch2 *owner = layer->GetOwnerNoAddRef()) owner->Release();
}

// Takes the pointer out of `slot` before the reference goes: dropping may run code that reads the slot.
void ClearLayerSlot(tVEXNI_BaseLayer *&slot)
{
    tVEXNI_BaseLayer *old = slot;
    slot = nullptr;
    DropLayer(old);
}

// Mind the argument order: true when `layer` is `root` itself or lies below it. Null on either
// side gives false, so empty slots can be passed straight in.
bool InSubtree(const tVEXNI_BaseLayer *root, const tVEXNI_BaseLayer *layer)
{
    return layer && root && layer->IsAncestorOrSelf(root);
}

// Resets a flag when the scope ends, also on an exception.
struct tFlagScope
{
    // The end of the scope writes false rather than the earlier value, so an inner scope on the
    // same flag would end the outer one too. MoveFocusTo throws before it could nest one on
    // InFocusChange.
    explicit tFlagScope(bool &flag) : Flag(flag) { Flag = true; }
    ~tFlagScope() { Flag = false; }
    tFlagScope(const tFlagScope &) = delete;
    tFlagScope &operator=(const tFlagScope &) = delete;
    bool &Flag;
};

// Keeps a layer's script object alive while events run on it.
struct tLayerHold
{
    explicit tLayerHold(tVEXNI_BaseLayer *layer) : Layer(layer) { HoldLayer(Layer); }
    ~tLayerHold() { DropLayer(Layer); }
    tLayerHold(const tLayerHold &) = delete;
    tLayerHold &operator=(const tLayerHold &) = delete;
    tVEXNI_BaseLayer *Layer;
};

} // namespace

// --- The C table -------------------------------------------------------------------------------------
// No exception crosses a slot: what escapes is reported as any error of code the platform runs.

namespace {

// Wraps the slots that may run layer events or other throwing code. The slots left bare just read
// or store a value or add a reference.
template <typename F> void Guarded(F &&f)
{
    NYXCatchAndShowScriptException(u"layer manager", [&] { f(); });
}

tNYXLayerManager *Self(iNYXLayerManager *lm)
{
    return tNYXLayerManager::FromInterface(lm);
}

// The entries are matched to the table's fields by position, so a slot added, removed or moved
// here must change in the struct in the same way. The outer lambdas capture nothing, which is what
// lets them convert to plain function pointers.
const tNYXLayerManagerTable LayerManagerTable = {
    sizeof(tNYXLayerManagerTable),
    NYX_LAYER_MANAGER_VERSION,
    [](iNYXLayerManager *self) { Self(self)->AddRef(); },
    [](iNYXLayerManager *self) { Guarded([&] { Self(self)->Release(); }); },
    [](iNYXLayerManager *self, int32_t value) { Self(self)->SetDeviceValue(value); },
    [](iNYXLayerManager *self) -> int32_t { return Self(self)->GetDeviceValue(); },
    [](iNYXLayerManager *self, int32_t *width, int32_t *height) -> int32_t {
        vex_int w = 0, h = 0;
        bool ok = Self(self)->GetPrimarySize(w, h);
        // Without a primary layer the caller's variables stay untouched and the result is 0.
        // Either pointer may be null when just one measure is wanted.
        if (ok) {
            if (width) *width = w;
            if (height) *height = h;
        }
        return ok ? 1 : 0;
    },
    [](iNYXLayerManager *self) -> tNYXPluginLayer * { return Self(self)->GetPrimaryLayer(); },
    [](iNYXLayerManager *self) -> tNYXPluginLayer * { return Self(self)->GetFocusedLayer(); },
    [](iNYXLayerManager *self, tNYXPluginLayer *layer) { Guarded([&] { Self(self)->SetFocusedLayer(layer); }); },
    [](iNYXLayerManager *self, int32_t x, int32_t y) { Guarded([&] { Self(self)->DeliverClick(x, y); }); },
    [](iNYXLayerManager *self, int32_t x, int32_t y) { Guarded([&] { Self(self)->DeliverDoubleClick(x, y); }); },
    [](iNYXLayerManager *self, int32_t x, int32_t y, uint8_t mb, uint32_t flags) {
        Guarded([&] { Self(self)->DeliverMouseDown(x, y, mb, flags); });
    },
    [](iNYXLayerManager *self, int32_t x, int32_t y, uint8_t mb, uint32_t flags) {
        Guarded([&] { Self(self)->DeliverMouseUp(x, y, mb, flags); });
    },
    [](iNYXLayerManager *self, int32_t x, int32_t y, uint32_t flags) {
        Guarded([&] { Self(self)->DeliverMouseMove(x, y, flags); });
    },
    [](iNYXLayerManager *self) { Guarded([&] { Self(self)->ReleaseCapture(); }); },
    [](iNYXLayerManager *self) { Guarded([&] { Self(self)->DeliverMouseLeftWindow(); }); },
    [](iNYXLayerManager *self, int32_t key, uint32_t shift) {
        Guarded([&] { Self(self)->DeliverKeyDown(key, shift); });
    },
    [](iNYXLayerManager *self, int32_t key, uint32_t shift) { Guarded([&] { Self(self)->DeliverKeyUp(key, shift); }); },
    [](iNYXLayerManager *self, uint16_t character) {
        Guarded([&] { Self(self)->DeliverKeyPress(static_cast<char16_t>(character)); });
    },
    [](iNYXLayerManager *self, uint32_t shift, int32_t delta, int32_t x, int32_t y) {
        Guarded([&] { Self(self)->DeliverWheel(shift, delta, x, y); });
    },
    [](iNYXLayerManager *self) { Guarded([&] { Self(self)->RefreshMouseTarget(); }); },
    [](iNYXLayerManager *self, int32_t type) { Self(self)->SetOutputLayerType(static_cast<tNYXLayerType>(type)); },
    [](iNYXLayerManager *self, const tNYXRect *rect) {
        if (rect) Guarded([&] { Self(self)->InvalidateArea(*rect); });
    },
    [](iNYXLayerManager *self) { Guarded([&] { Self(self)->CompositeUpdates(); }); },
    [](iNYXLayerManager *self) { Guarded([&] { Self(self)->LogLayerTree(); }); },
};

} // namespace

// --- Life ----------------------------------------------------------------------------------------------

namespace {

// Holds plain pointers without references: the constructor enters a manager and the destructor
// takes it out, so an entry lasts exactly as long as its object. ForgetInputLayersOf finds a
// window's managers through it.
std::vector<tNYXLayerManager *> &LiveManagers()
{
    static std::vector<tNYXLayerManager *> live;
    return live;
}

} // namespace

tNYXLayerManager::tNYXLayerManager(tVEXNI_BaseWindow *window) : iNYXLayerManager{&LayerManagerTable}, Window(window)
{
    LiveManagers().push_back(this);
}

tNYXLayerManager::~tNYXLayerManager()
{
    std::erase(LiveManagers(), this);
    delete WorkBitmap;
    delete BlockBitmap;
}

// Empties the input slots without leave or blur events and without telling the draw device, unlike
// UnbindPrimary. The managers are gathered in a list of their own first, because a manager deleted
// on the way erases itself from LiveManagers and would upset a loop over it.
void tNYXLayerManager::ForgetInputLayersOf(const tVEXNI_BaseWindow *window)
{
    // held while layers go: dropping the last reference of a primary layer releases its manager
    std::vector<tNYXLayerManager *> managers;
    for (tNYXLayerManager *m : LiveManagers())
        if (m->Window == window) {
            m->AddRef();
            managers.push_back(m);
        }
    for (tNYXLayerManager *m : managers) {
        ClearLayerSlot(m->CaptureLayer);
        ClearLayerSlot(m->EnteredLayer);
        ClearLayerSlot(m->FocusedLayer);
        std::vector<tVEXNI_BaseLayer *> modal;
        // The list is emptied before the first drop, so code run by a dropped script object finds
        // no modal layers here instead of entries whose references are already gone.
        modal.swap(m->ModalLayers);
        for (tVEXNI_BaseLayer *l : modal)
            DropLayer(l);
    }
    for (tNYXLayerManager *m : managers)
        m->Release();
}

tNYXLayerManager *tNYXLayerManager::FromInterface(iNYXLayerManager *lm)
{
    return static_cast<tNYXLayerManager *>(lm);
}

void tNYXLayerManager::AddRef()
{
    RefCount++;
}

void tNYXLayerManager::Release()
{
    // The last reference deletes without counting down to 0. A balanced AddRef and Release during
    // destruction then goes 1, 2, 1 and does not start a second delete.
    if (RefCount == 1)
        delete this;
    else
        RefCount--;
}

iNYXDrawDevice *tNYXLayerManager::GetDrawDevice() const
{
    return Window ? Window->GetDrawDevice() : nullptr;
}

bool tNYXLayerManager::GetPrimarySize(vex_int &width, vex_int &height)
{
    if (!PrimaryLayer) return false;
    width = PrimaryLayer->GetWidth();
    height = PrimaryLayer->GetHeight();
    return true;
}

void tNYXLayerManager::LogLayerTree()
{
    if (PrimaryLayer) PrimaryLayer->Dump(0);
}

// --- Primary layer and tree list -------------------------------------------------------------------------

void tNYXLayerManager::BindPrimary(tVEXNI_BaseLayer *layer)
{
    // The old primary layer goes first, while its focus, capture and modal entries can still be
    // undone with their events; after that the state starts afresh for the new one. The pointer is
    // stored without taking a reference.
    UnbindPrimary();
    // A tEnabledLock may still be open at this point. When it ends, LeaveEnabledLock finds 0 and
    // returns, so the count does not drop to -1.
    EnabledLockCount = 0;
    // Events fired while unbinding may have rebuilt the list from the old primary layer, so it is
    // marked stale again here.
    AllLayersValid = false;
    UpdateRegion.Clear();
    PrimaryLayer = layer;
    if (layer) {
        layer->SetVisible(true);
        layer->SetOpacity(255);
    }
}

void tNYXLayerManager::UnbindPrimary()
{
    if (!PrimaryLayer) return;
    // PrimaryLayer stays set until the end, because the steps before it still work on the tree:
    // the focus events, the leave event and the enabled lock taken when modal entries are removed.
    // NotifyLayerGone then clears what still points into the tree.
    MoveFocusTo(nullptr, true);
    ReleaseCapture();
    LeaveEnteredLayer();
    NotifyLayerGone(PrimaryLayer);
    PrimaryLayer = nullptr;
}

const std::vector<tVEXNI_BaseLayer *> &tNYXLayerManager::GetAllLayers()
{
    // The list is built on demand and kept until something marks it stale. The result refers to
    // the member itself, so a later rebuild changes it under the caller; loops that may cause one
    // walk a copy.
    if (!AllLayersValid) {
        AllLayers.clear();
        if (PrimaryLayer) {
            vex_int counter = 0;
            PrimaryLayer->BuildTreeList(counter, AllLayers);
        }
        AllLayersValid = true;
    }
    return AllLayers;
}

void tNYXLayerManager::NotifyLayerUnavailable(tVEXNI_BaseLayer *layer)
{
    if (!layer) return;
    // Modal entries go first because removing one may move the focus itself. The focus test
    // further down then judges the layer that really has the focus by that time.
    RemoveModalEntriesIn(layer);
    if (InSubtree(layer, EnteredLayer)) LeaveEnteredLayer();
    if (InSubtree(layer, FocusedLayer)) {
        // The focus goes on to the next focusable layer. The search may answer one inside the layer that
        // goes away (its children come next in the tree): then the next one after that subtree takes it.
        tVEXNI_BaseLayer *next = layer->GetNextFocusable();
        if (InSubtree(layer, next)) next = FindFocusableAfter(layer);
        // MoveFocusTo also returns false when the target cannot take the focus or its before-focus
        // event names an unsuitable layer. The focus is then cleared, so it does not stay inside
        // the subtree that is going away.
        if (next == FocusedLayer || !MoveFocusTo(next, true)) MoveFocusTo(nullptr, true);
    }
}

tVEXNI_BaseLayer *tNYXLayerManager::FindFocusableAfter(tVEXNI_BaseLayer *root)
{
    // Searches forward from `root` and wraps round at the end. With five layers and `root` at
    // index 2, the order is 3, 4, 0, 1; layers inside the subtree are skipped on the way. The copy
    // keeps the loop valid if the tree list is rebuilt meanwhile.
    const std::vector<tVEXNI_BaseLayer *> layers = GetAllLayers();
    auto at = std::find(layers.begin(), layers.end(), root);
    if (at == layers.end()) return nullptr;
    const std::size_t start = static_cast<std::size_t>(at - layers.begin());
    for (std::size_t i = 1; i < layers.size(); i++) {
        tVEXNI_BaseLayer *l = layers[(start + i) % layers.size()];
        if (!InSubtree(root, l) && l->IsNodeFocusable() && l->GetJoinFocusChain()) return l;
    }
    return nullptr;
}

void tNYXLayerManager::NotifyLayerGone(tVEXNI_BaseLayer *layer)
{
    // Marked stale before the focus search, which may go through GetAllLayers. Unlike
    // NotifyLayerUnavailable alone, this also gives up a mouse capture held inside the subtree.
    AllLayersValid = false;
    NotifyLayerUnavailable(layer);
    if (InSubtree(layer, CaptureLayer)) ReleaseCapture();
}

// --- Update region and composition -------------------------------------------------------------------------

void tNYXLayerManager::AfterUpdateRegionAddition()
{
    // Past the limit the pieces are merged into their bounding rectangle. That may redraw more
    // than was asked but loses no queued area, and it keeps the region from growing piece by
    // piece. The device is told after each addition, merged or not.
    if (UpdateRegion.GetCount() > NYXLayerManagerRegionLimit) {
        tNYXRect bound = UpdateRegion.GetExtent();
        UpdateRegion.Clear();
        UpdateRegion.Or(bound);
    }
    if (iNYXDrawDevice *dd = GetDrawDevice()) dd->Table->OnLayerManagerImageChanged(dd, this);
}

void tNYXLayerManager::QueueUpdateRect(const tNYXRect &rect)
{
    UpdateRegion.Or(rect);
    AfterUpdateRegionAddition();
}

void tNYXLayerManager::QueueUpdateRegion(const tNYXComplexRect &region)
{
    UpdateRegion.Or(region);
    AfterUpdateRegionAddition();
}

void tNYXLayerManager::InvalidateArea(const tNYXRect &rect)
{
    vex_int w, h;
    if (!GetPrimarySize(w, h)) return;
    tNYXRect clipped;
    // Clips to the primary layer. For an 800 by 600 layer, {-10, 20, 50, 700} becomes {0, 20, 50,
    // 600}; a rectangle wholly outside queues nothing and does not notify the device.
    if (!NYXIntersectRect(&clipped, rect, tNYXRect{0, 0, w, h})) return;
    QueueUpdateRect(clipped);
}

void tNYXLayerManager::CompositeUpdates()
{
    if (PrimaryLayer) PrimaryLayer->CompleteForWindow(this);
}

void tNYXLayerManager::PrimaryResized()
{
    if (iNYXDrawDevice *dd = GetDrawDevice()) dd->Table->OnLayerManagerResized(dd, this);
}

void tNYXLayerManager::RefreshExcludeRects()
{
    // The rectangles are computed when first needed after a change, from the primary layer
    // downwards starting with an empty one. Without a primary layer there is nothing to compute
    // and the flag is simply cleared.
    if (!ExcludeRectsStale) return;
    if (PrimaryLayer) {
        tNYXRect r{0, 0, 0, 0};
        PrimaryLayer->ComputeExcludeRects(r, true);
    }
    ExcludeRectsStale = false;
}

tNYXBaseBitmap *tNYXLayerManager::DevicePicture(iNYXDrawDevice *dd) const
{
    // Null stands for "no picture to draw into": no device, no composition target, or a picture
    // that is not 32 bits per pixel. Callers then fall back on the manager's own bitmaps.
    tNYXDrawDevice *device = dd ? tNYXDrawDevice::FromInterface(dd) : nullptr;
    tNYXBaseBitmap *picture = device ? device->GetCompositionTarget(const_cast<tNYXLayerManager *>(this)) : nullptr;
    return picture && picture->Is32BPP() ? picture : nullptr;
}

tNYXBaseBitmap *tNYXLayerManager::ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea)
{
    const vex_int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The work bitmap grows but does not shrink, and width and height are enlarged separately: a
    // 640 by 480 bitmap asked for 700 by 100 becomes 700 by 480. It may therefore be larger than
    // the request, and `bmpArea` tells the caller which part to use.
    if (!WorkBitmap) {
        WorkBitmap = new tNYXBaseBitmap(w, h, 32);
    } else if (static_cast<vex_int>(WorkBitmap->GetWidth()) < w || static_cast<vex_int>(WorkBitmap->GetHeight()) < h) {
        vex_int nw = std::max<vex_int>(w, WorkBitmap->GetWidth());
        // Rounds the width up to an even number: 701 becomes 702, while 700 stays 700.
        nw = (nw + 1) & ~1;
        const vex_int nh = std::max<vex_int>(h, WorkBitmap->GetHeight());
        WorkBitmap->SetSize(nw, nh, true);
    }
    bmpArea = tNYXRect{0, 0, w, h};
    // Straight into the device's picture when its rows start there as the work bitmap's do: the copy of
    // each piece is then saved. The work bitmap stays as it would be, for the areas that need it.
    if (WorkBitmap->GetPitchBytes() % 8 == 0)
        if (tNYXBaseBitmap *picture = PictureHolding(rect, rect.left)) {
            bmpArea = rect;
            return picture;
        }
    return WorkBitmap;
}

tNYXBaseBitmap *tNYXLayerManager::PictureHolding(const tNYXRect &rect, vex_int first) const
{
    tNYXBaseBitmap *picture = DevicePicture();
    // The whole rectangle must lie inside the picture, and column `first` must begin on a multiple
    // of 8 bytes within its row. At 4 bytes per pixel column 6 starts at byte 24 and passes, while
    // column 5 starts at byte 20 and does not. The pitch test keeps this true from one row to the
    // next.
    if (!picture || rect.left < 0 || rect.top < 0 || rect.right > vex_int(picture->GetWidth()) ||
        rect.bottom > vex_int(picture->GetHeight()) || picture->GetPitchBytes() % 8 != 0 || first % 2 != 0)
        return nullptr;
    return picture;
}

tNYXBaseBitmap *tNYXLayerManager::ProvideBlockInPlace(const tNYXRect &rect, vex_int parity, tNYXRect &bmpArea)
{
    // `parity` shifts the column that has to be even: a rectangle starting at column 5 passes with
    // parity 1, as 5 + 1 = 6, and fails with parity 0. On failure `bmpArea` is left as it was and
    // the caller gets null.
    tNYXBaseBitmap *picture = PictureHolding(rect, rect.left + parity);
    if (picture) bmpArea = rect;
    return picture;
}

tNYXBaseBitmap *tNYXLayerManager::ProvideBlockBitmap(vex_int width, vex_int height, tNYXRect &bmpArea)
{
    // One row more above the block: a piece handed on from a column right of the left edge (see
    // AcceptDrawnArea) then never reaches past the end of the pixels.
    if (!BlockBitmap)
        BlockBitmap = new tNYXBaseBitmap(width, height + 1, 32);
    else if (static_cast<vex_int>(BlockBitmap->GetWidth()) < width || static_cast<vex_int>(BlockBitmap->GetHeight()) < height + 1)
        BlockBitmap->SetSize(std::max<vex_int>(width, BlockBitmap->GetWidth()),
                             std::max<vex_int>(height + 1, BlockBitmap->GetHeight()), false);
    // The block starts at row 1, below the spare row. A request for 64 by 64 needs a bitmap of at
    // least 64 by 65 and answers {0, 1, 64, 65}. AcceptDrawnArea relies on this: it treats a piece
    // of the block bitmap specially only if its top is above 0.
    bmpArea = tNYXRect{0, 1, width, height + 1};
    return BlockBitmap;
}

void tNYXLayerManager::AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea,
                                       tNYXLayerType type, vex_int opacity)
{
    iNYXDrawDevice *dd = GetDrawDevice();
    if (!dd || !bmp) return;
    const tNYXBitmap *storage = bmp->GetBitmap();
    // True when the piece was composed in the device's own picture at the very place it is meant
    // for. A bitmap that matches but sits at another position does not count.
    const bool ownplace = bmp == DevicePicture(dd) && bmpArea.left == destArea.left && bmpArea.top == destArea.top;
    // Pieces of the work bitmap or of other bitmaps go out as they are, with the full bitmap
    // header and the area inside it. The block bitmap takes this way too if the piece does not
    // leave the spare row above it.
    if (!ownplace && (bmp != BlockBitmap || bmpArea.top <= 0 || bmpArea.left < 0)) {
        dd->Table->DrawBitmapPiece(dd, this, destArea.left, destArea.top, storage->GetBits(),
                                   storage->GetBITMAPINFO(), &bmpArea, type, opacity);
        return;
    }
    // A piece of the block bitmap or of the device's picture goes as a bitmap of its own starting at its
    // first row and column, as a band composed in the work bitmap would: the rows from its first one
    // down, the storage being bottom-up (its lowest address is the bottom row), each seen from the piece's
    // column with the storage's pitch. (The picture's device reads only the piece's columns of each row.)
    BITMAPINFO rows{};
    rows.bmiHeader = *storage->GetBITMAPINFOHEADER();
    // Dropping rows from the top needs just a smaller height, since the lowest address is the
    // bottom row. With a storage height of 65 and a piece {16, 1, 48, 33}, the height becomes 64,
    // the pointer moves 16 pixels (64 bytes) to the right and the area becomes {0, 0, 32, 32}. 64
    // full rows counted from there end 64 bytes into the spare row.
    const vex_int height = static_cast<vex_int>(storage->GetHeight()) - bmpArea.top;
    rows.bmiHeader.biHeight = height;
    rows.bmiHeader.biSizeImage = vex_uint32(std::abs(storage->GetPitchBytes())) * vex_uint32(height);
    const auto *bits = static_cast<const vex_uint32 *>(storage->GetBits()) + bmpArea.left;
    const tNYXRect area{0, 0, bmpArea.right - bmpArea.left, bmpArea.bottom - bmpArea.top};
    // `rows` and `area` are locals, so the pointers to them are good just for the length of this
    // call.
    dd->Table->DrawBitmapPiece(dd, this, destArea.left, destArea.top, bits, &rows, &area, type, opacity);
}

// --- Mouse ---------------------------------------------------------------------------------------------------

tVEXNI_BaseLayer *tNYXLayerManager::GetMostFrontLayerAt(vex_int x, vex_int y, bool includedisabled,
                                                        tVEXNI_BaseLayer *excluded)
{
    if (!PrimaryLayer) return nullptr;
    tVEXNI_BaseLayer *out = nullptr;
    if (!PrimaryLayer->GetMostFrontChildAt(x, y, includedisabled, excluded, out)) return nullptr;
    return out;
}

tVEXNI_BaseLayer *tNYXLayerManager::GetEventTarget(vex_int x, vex_int y)
{
    // A captured layer gets the mouse wherever the pointer is, even over other layers. So a null
    // result also means that nothing is captured, which DeliverMouseUp builds on when it returns
    // early.
    if (CaptureLayer) return CaptureLayer;
    return GetMostFrontLayerAt(x, y);
}

void tNYXLayerManager::ToLocal(tVEXNI_BaseLayer *layer, vex_int &x, vex_int &y) const
{
    layer->PrimaryToLocal(x, y);
}

void tNYXLayerManager::ApplyCursorAndHint(tVEXNI_BaseLayer *layer)
{
    iNYXDrawDevice *dd = GetDrawDevice();
    if (!dd) return;
    if (!layer) {
        dd->Table->SetDefaultMouseCursor(dd, this);
        ttstr empty;
        dd->Table->SetHintText(dd, this, &empty);
        return;
    }
    // A cursor value of 0 selects the device's default cursor. With no layer under the pointer
    // both the cursor and the hint are reset, so nothing lingers from the layer just left.
    const vex_int cursor = layer->GetEffectiveCursor();
    if (cursor == 0)
        dd->Table->SetDefaultMouseCursor(dd, this);
    else
        dd->Table->SetMouseCursor(dd, this, cursor);
    ttstr hint = layer->GetEffectiveHint();
    dd->Table->SetHintText(dd, this, &hint);
}

void tNYXLayerManager::SetEnteredLayer(tVEXNI_BaseLayer *layer)
{
    if (layer == EnteredLayer) return;
    // The new layer is held before the old one is dropped, and the slot already names the new one
    // by then. No events are fired here; the caller has sent them.
    HoldLayer(layer);
    tVEXNI_BaseLayer *old = EnteredLayer;
    EnteredLayer = layer;
    DropLayer(old);
}

void tNYXLayerManager::LeaveEnteredLayer()
{
    if (!EnteredLayer) return;
    tVEXNI_BaseLayer *old = EnteredLayer;
    EnteredLayer = nullptr;
    // This hold takes over from the slot's reference, which is dropped on the next line, so the
    // layer lives through its leave event. The slot is emptied beforehand, so code run by that
    // event does not find the layer still entered.
    tLayerHold hold(old);
    DropLayer(old);
    old->FireMouseLeave();
}

void tNYXLayerManager::DeliverMouseMove(vex_int x, vex_int y, vex_uint32 flags)
{
    const bool moved = x != LastMouseX || y != LastMouseY;
    LastMouseX = x;
    LastMouseY = y;

    tVEXNI_BaseLayer *target = GetEventTarget(x, y);
    tLayerHold holdtarget(target);
    // When the layer under the pointer changes, the old one gets its leave event and the new one
    // its enter event, then the cursor and hint follow and the slot is updated. EnteredLayer still
    // names the old layer while these events run.
    if (target != EnteredLayer) {
        if (EnteredLayer) {
            tLayerHold holdentered(EnteredLayer);
            EnteredLayer->FireMouseLeave();
        }
        // The leave event may have moved, hidden or removed layers, so the target is looked up
        // again before anything is entered.
        target = GetEventTarget(x, y);
        tLayerHold holdsecond(target);
        if (target) {
            // While the flag is set, SetCursorForLayer and SetHintForLayer return without acting.
            // Nothing is lost, because ApplyCursorAndHint below reads the final layer's cursor and
            // hint once the enter events are over.
            tFlagScope guard(InCursorUpdate);
            target->FireMouseEnter();
            tVEXNI_BaseLayer *again = GetEventTarget(x, y);
            tLayerHold holdagain(again);
            // The enter event may have changed the tree too. One correction is made: the first
            // target gets its leave event and the layer now on top is entered. There is no further
            // lookup, so layers that keep swapping places cannot loop here.
            if (again != target) {
                target->FireMouseLeave();
                if (again) again->FireMouseEnter();
                target = again;
            }
            ApplyCursorAndHint(target);
        } else {
            ApplyCursorAndHint(nullptr);
        }
        SetEnteredLayer(target);
    }
    // The move event needs a real change of position. RefreshMouseTarget passes the last position
    // again, and so gets enter and leave events without a move.
    if (target && moved) {
        tLayerHold hold(target);
        vex_int lx = x, ly = y;
        ToLocal(target, lx, ly);
        target->FireMouseMove(lx, ly, flags);
    }
}

void tNYXLayerManager::DeliverMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags)
{
    // Moving first makes sure the layer under the pointer has been entered and has the right
    // cursor before it is pressed.
    DeliverMouseMove(x, y, flags);
    tVEXNI_BaseLayer *target = GetEventTarget(x, y);
    if (!target) {
        ReleaseCapture();
        return;
    }
    tLayerHold hold(target);
    // ReleaseCapture sets this flag, so after the event it tells whether the handler asked for a
    // release. In that case the pressed layer does not get the capture.
    CaptureReleased = false;
    vex_int lx = x, ly = y;
    ToLocal(target, lx, ly);
    target->FireMouseDown(lx, ly, mb, flags);
    if (target != CaptureLayer) {
        // The script's own release during onMouseDown is read as the event left it.
        const bool released = CaptureReleased;
        // Frees a capture that another layer holds. It sets CaptureReleased itself, which is why
        // the flag had to be read first.
        ReleaseCapture();
        // The handler may also have moved the layer to another manager or shut it down; such a
        // layer must not be captured here.
        if (!released && target->GetManager() == this && !target->IsShutdown()) {
            HoldLayer(target);
            CaptureLayer = target;
        }
    }
    if (iNYXDrawDevice *dd = GetDrawDevice()) {
        ttstr empty;
        dd->Table->SetHintText(dd, this, &empty);
    }
}

void tNYXLayerManager::DeliverMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags)
{
    tVEXNI_BaseLayer *target = GetEventTarget(x, y);
    if (!target) return;
    {
        tLayerHold hold(target);
        vex_int lx = x, ly = y;
        ToLocal(target, lx, ly);
        target->FireMouseUp(lx, ly, mb, flags);
    }
    // The capture lasts while `flags` still carries one of these bits. If left and right are down
    // and left is let go, the right bit remains and the layer stays captured.
    if (flags & (NYX_SS_LEFT | NYX_SS_RIGHT | NYX_SS_MIDDLE | NYX_SS_DOUBLE)) return;
    ReleaseCapture();
    // With the capture gone the pointer may be over a different layer, so the enter and leave
    // events that were held back are caught up here.
    DeliverMouseMove(x, y, flags);
}

void tNYXLayerManager::DeliverClick(vex_int x, vex_int y)
{
    tVEXNI_BaseLayer *layer = GetMostFrontLayerAt(x, y);
    // A click counts when the front layer under the pointer is also the one captured by the press;
    // pressing on one layer and letting go over another gives none. The click must therefore
    // arrive before the DeliverMouseUp that ends the capture. A double click has no such
    // condition.
    if (!layer || layer != CaptureLayer) return;
    tLayerHold hold(layer);
    vex_int lx = x, ly = y;
    ToLocal(layer, lx, ly);
    layer->FireClick(lx, ly);
}

void tNYXLayerManager::DeliverDoubleClick(vex_int x, vex_int y)
{
    tVEXNI_BaseLayer *layer = GetMostFrontLayerAt(x, y);
    if (!layer) return;
    tLayerHold hold(layer);
    vex_int lx = x, ly = y;
    ToLocal(layer, lx, ly);
    layer->FireDoubleClick(lx, ly);
}

void tNYXLayerManager::ReleaseCapture()
{
    // Set even when nothing is captured: during onMouseDown the pressed layer has usually not been
    // captured yet, and DeliverMouseDown must still learn that a release was asked for.
    CaptureReleased = true;
    if (!CaptureLayer) return;
    ClearLayerSlot(CaptureLayer);
    if (iNYXDrawDevice *dd = GetDrawDevice()) dd->Table->ReleaseWindowCapture(dd, this);
}

void tNYXLayerManager::DeliverMouseLeftWindow()
{
    // The point (-1, -1) lies outside the primary layer's origin, so the ordinary move path sends
    // the leave event and resets cursor and hint. During a capture the layer keeps the mouse
    // outside the window, and nothing is sent.
    if (!CaptureLayer) DeliverMouseMove(-1, -1, 0);
}

void tNYXLayerManager::RefreshMouseTarget()
{
    DeliverMouseMove(LastMouseX, LastMouseY, 0);
}

void tNYXLayerManager::DeliverWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y)
{
    // The wheel goes to the focused layer, not to the one under the pointer, and the coordinates
    // are passed on without conversion to that layer. Without focus the event is dropped.
    if (!FocusedLayer) return;
    tLayerHold hold(FocusedLayer);
    FocusedLayer->FireMouseWheel(shift, delta, x, y);
}

// --- Keys ------------------------------------------------------------------------------------------------------

void tNYXLayerManager::DeliverKeyDown(vex_int key, vex_uint32 shift)
{
    // The three key methods share one scheme: the focused layer gets the event and is held
    // meanwhile, since a handler may move the focus and drop the slot's reference. Without focus
    // the primary layer's default handling runs instead.
    if (FocusedLayer) {
        tLayerHold hold(FocusedLayer);
        FocusedLayer->FireKeyDown(key, shift);
    } else if (PrimaryLayer) {
        PrimaryLayer->DefaultKeyDown(key, shift);
    }
}

void tNYXLayerManager::DeliverKeyUp(vex_int key, vex_uint32 shift)
{
    if (FocusedLayer) {
        tLayerHold hold(FocusedLayer);
        FocusedLayer->FireKeyUp(key, shift);
    } else if (PrimaryLayer) {
        PrimaryLayer->DefaultKeyUp(key, shift);
    }
}

void tNYXLayerManager::DeliverKeyPress(char16_t key)
{
    if (FocusedLayer) {
        tLayerHold hold(FocusedLayer);
        FocusedLayer->FireKeyPress(key);
    } else if (PrimaryLayer) {
        PrimaryLayer->DefaultKeyPress(key);
    }
}

// --- Cursor and hint -------------------------------------------------------------------------------------------

void tNYXLayerManager::SetCursorForLayer(tVEXNI_BaseLayer *layer, vex_int cursor)
{
    if (InCursorUpdate) return;
    iNYXDrawDevice *dd = GetDrawDevice();
    if (!dd) return;
    // A change reaches the device just for the layer that has the mouse: the captured one, or else
    // the front layer at the last known position. Other layers' settings are picked up by
    // ApplyCursorAndHint when they are entered.
    if (CaptureLayer ? layer != CaptureLayer : layer != GetMostFrontLayerAt(LastMouseX, LastMouseY)) return;
    if (cursor == 0)
        dd->Table->SetDefaultMouseCursor(dd, this);
    else
        dd->Table->SetMouseCursor(dd, this, cursor);
}

void tNYXLayerManager::SetHintForLayer(tVEXNI_BaseLayer *layer, const ttstr &hint)
{
    if (InCursorUpdate) return;
    iNYXDrawDevice *dd = GetDrawDevice();
    if (!dd) return;
    if (CaptureLayer ? layer != CaptureLayer : layer != GetMostFrontLayerAt(LastMouseX, LastMouseY)) return;
    dd->Table->SetHintText(dd, this, &hint);
}

void tNYXLayerManager::GetCursorPos(vex_int &x, vex_int &y)
{
    x = y = 0;
    if (iNYXDrawDevice *dd = GetDrawDevice()) dd->Table->GetCursorPos(dd, this, &x, &y);
}

void tNYXLayerManager::SetCursorPos(vex_int x, vex_int y)
{
    if (iNYXDrawDevice *dd = GetDrawDevice()) dd->Table->SetCursorPos(dd, this, x, y);
}

// --- Focus -------------------------------------------------------------------------------------------------------

bool tNYXLayerManager::CanTakeFocus(tVEXNI_BaseLayer *layer) const
{
    return layer->GetManager() == this && layer->IsNodeFocusable();
}

void tNYXLayerManager::RefreshImeAndAttention()
{
    iNYXDrawDevice *dd = GetDrawDevice();
    if (!dd) return;
    if (!FocusedLayer) {
        dd->Table->ResetImeMode(dd, this);
        dd->Table->ClearAttentionPoint(dd, this);
        return;
    }
    dd->Table->SetImeMode(dd, this, FocusedLayer->GetImeMode());
    AttentionPointChanged(FocusedLayer);
}

void tNYXLayerManager::AttentionPointChanged(tVEXNI_BaseLayer *layer)
{
    if (!layer || layer != FocusedLayer) return;
    iNYXDrawDevice *dd = GetDrawDevice();
    if (!dd) return;
    // Climbs from the focused layer to the nearest one that uses an attention point. The position
    // is converted from that layer's own coordinates, while the device is still given the focused
    // layer. If none up to the root uses one, the point is cleared.
    for (tVEXNI_BaseLayer *l = layer; l; l = l->GetParent()) {
        if (!l->GetUseAttention()) continue;
        vex_int x = l->GetAttentionLeft(), y = l->GetAttentionTop();
        l->LocalToPrimary(x, y);
        dd->Table->SetAttentionPoint(dd, this, layer, x, y);
        return;
    }
    dd->Table->ClearAttentionPoint(dd, this);
}

void tNYXLayerManager::ImeModeChanged(tVEXNI_BaseLayer *layer)
{
    if (!layer || layer != FocusedLayer) return;
    if (iNYXDrawDevice *dd = GetDrawDevice()) dd->Table->SetImeMode(dd, this, layer->GetImeMode());
}

bool tNYXLayerManager::MoveFocusTo(tVEXNI_BaseLayer *layer, bool forward)
{
    if (layer && !CanTakeFocus(layer)) return false;
    if (layer && !layer->IsShutdown()) {
        // The before-focus event may answer another layer, which must pass the same test but is
        // not asked in its turn, or null, which clears the focus.
        tVEXNI_BaseLayer *replacement = layer->FireBeforeFocus(FocusedLayer, forward);
        if (replacement != layer) {
            layer = replacement;
            if (layer && !CanTakeFocus(layer)) return false;
        }
    }
    // This test comes before the throw, so focus or blur handlers may ask for the layer that
    // already has the focus without an error. A real change from inside them raises.
    if (layer == FocusedLayer) return false;
    if (InFocusChange) NYXThrowExceptionMessage(NYXCannotChangeFocusInProcessingFocus);

    tVEXNI_BaseLayer *old = FocusedLayer;
    // The new layer is held and stored before blur and focus run, so both handlers already see it
    // as the focused one.
    HoldLayer(layer);
    FocusedLayer = layer;
    {
        // the old layer's reference goes when the events are over, also when one raises
        tLayerHold holdold(old);
        DropLayer(old);
        tFlagScope guard(InFocusChange);
        if (old && !old->IsShutdown()) old->FireBlur(layer);
        if (layer) layer->FireFocus(old, forward);
    }
    RefreshImeAndAttention();
    return true;
}

tVEXNI_BaseLayer *tNYXLayerManager::FocusPrev()
{
    tVEXNI_BaseLayer *candidate = nullptr;
    if (FocusedLayer) {
        candidate = FocusedLayer->GetPrevFocusable();
    } else {
        const std::vector<tVEXNI_BaseLayer *> layers = GetAllLayers();
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if ((*it)->IsNodeFocusable() && (*it)->GetJoinFocusChain()) {
                candidate = *it;
                break;
            }
    }
    // The candidate is returned even if the move was refused or led to a replacement, so the
    // result does not prove that this layer now has the focus. FocusNext does the same.
    if (candidate) MoveFocusTo(candidate, false);
    return candidate;
}

tVEXNI_BaseLayer *tNYXLayerManager::FocusNext()
{
    tVEXNI_BaseLayer *candidate = nullptr;
    if (FocusedLayer)
        candidate = FocusedLayer->GetNextFocusable();
    else if (PrimaryLayer)
        candidate = PrimaryLayer->SearchFirstFocusable(false);
    if (candidate) MoveFocusTo(candidate, true);
    return candidate;
}

// --- Enabled state and modal layers ----------------------------------------------------------------------------

void tNYXLayerManager::EnterEnabledLock()
{
    // The enabled states are saved by the outermost lock alone; nested ones just count. With two
    // nested locks the count goes 1, 2, 1, 0, and the layers are notified once, at 0, however many
    // changes were made in between.
    if (EnabledLockCount++ == 0 && PrimaryLayer) PrimaryLayer->SaveEnabledWork();
}

void tNYXLayerManager::LeaveEnabledLock()
{
    if (EnabledLockCount <= 0) return;
    if (--EnabledLockCount == 0 && PrimaryLayer) PrimaryLayer->NotifyNodeEnabledState();
}

// Remembers how many exceptions are in flight at the start. A lock made while another exception is
// already unwinding thus does not mistake it for one that left its own scope.
tNYXLayerManager::tEnabledLock::tEnabledLock(tNYXLayerManager *manager)
    : Manager(manager), Exceptions(std::uncaught_exceptions())
{
    Manager->EnterEnabledLock();
}

tNYXLayerManager::tEnabledLock::~tEnabledLock() noexcept(false)
{
    // Leaving the lock notifies layers and may throw, hence the noexcept(false). While an
    // exception is unwinding through this scope, a second one escaping from here would end the
    // program, so it is swallowed.
    if (std::uncaught_exceptions() > Exceptions) {
        try {
            Manager->LeaveEnabledLock();
        } catch (...) {
            // the error already on its way goes on
        }
    } else {
        Manager->LeaveEnabledLock();
    }
}

bool tNYXLayerManager::IsDisabledByMode(const tVEXNI_BaseLayer *layer) const
{
    // The last modal layer rules: a layer outside its subtree counts as disabled. Without a modal
    // layer, or for null, the answer is false.
    tVEXNI_BaseLayer *modal = GetCurrentModalLayer();
    return modal && layer && !layer->IsAncestorOrSelf(modal);
}

void tNYXLayerManager::SetMode(tVEXNI_BaseLayer *layer)
{
    if (!layer) return;
    tEnabledLock lock(this);
    tVEXNI_BaseLayer *current = GetCurrentModalLayer();
    // Refuses the current modal layer itself and its ancestors. A layer below the current one may
    // still become modal on top of it.
    if (current && current->IsAncestorOrSelf(layer)) NYXThrowExceptionMessage(NYXCannotSetModeToDisabledOrModal);
    // An invisible layer is shown as any layer is (its area drawn, its parent's caches stale).
    if (!layer->GetVisible()) layer->SetVisible(true);
    if (!layer->IsAncestorsVisible() || !layer->GetEnabled())
        NYXThrowExceptionMessage(NYXCannotSetModeToDisabledOrModal);
    HoldLayer(layer);
    ModalLayers.push_back(layer);
    // Focus and input stay inside the modal layer: without a focusable layer inside it, nothing outside
    // keeps the focus.
    tVEXNI_BaseLayer *first = layer->SearchFirstFocusable(false);
    // MoveFocusTo also returns false when `first` already has the focus. IsDisabledByMode then
    // finds it inside the new modal layer and the focus stays.
    if (!(first && MoveFocusTo(first, true)) && FocusedLayer && IsDisabledByMode(FocusedLayer))
        MoveFocusTo(nullptr, true);
}

void tNYXLayerManager::RemoveMode(tVEXNI_BaseLayer *layer)
{
    if (!layer) return;
    tEnabledLock lock(this);
    while (true) {
        // The search starts anew each round, since the focus events below may change the list and
        // invalidate an iterator. The entry is erased before the focus moves, so the layer no
        // longer counts as modal when the next one is tested.
        auto it = std::find(ModalLayers.begin(), ModalLayers.end(), layer);
        if (it == ModalLayers.end()) break;
        ModalLayers.erase(it);
        tLayerHold hold(layer);
        DropLayer(layer);
        MoveFocusTo(layer->GetNextFocusable(), true);
    }
}

void tNYXLayerManager::RemoveModalEntriesIn(tVEXNI_BaseLayer *root)
{
    // Checked beforehand so that a call with nothing to remove does not open the enabled lock,
    // which would save states and notify the whole tree for nothing.
    bool any = std::any_of(ModalLayers.begin(), ModalLayers.end(),
                           [&](tVEXNI_BaseLayer *l) { return InSubtree(root, l); });
    if (!any) return;
    tEnabledLock lock(this);
    while (true) {
        auto it = std::find_if(ModalLayers.begin(), ModalLayers.end(),
                               [&](tVEXNI_BaseLayer *l) { return InSubtree(root, l); });
        if (it == ModalLayers.end()) break;
        tVEXNI_BaseLayer *entry = *it;
        ModalLayers.erase(it);
        tLayerHold hold(entry);
        DropLayer(entry);
        tVEXNI_BaseLayer *next = entry->GetNextFocusable();
        // A candidate inside `root` is going away as well and is passed over;
        // NotifyLayerUnavailable then finds a place for the focus. A null candidate is not in the
        // subtree, so it clears the focus.
        if (!InSubtree(root, next)) MoveFocusTo(next, true);
    }
}
