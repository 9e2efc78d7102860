// The pool of temporary bitmaps and the shared empty bitmap.
#include "NYXTempBitmaps.h"

#include <algorithm>

namespace {
// Null exactly while no reference is held.
tNYXTempBitmapHolder *Holder = nullptr;
}

tNYXTempBitmapHolder::tNYXTempBitmapHolder() : EmptyBitmap(32, 32, 32) {
    EmptyBitmap.Fill(tNYXRect{0, 0, 32, 32}, 0xFFFFFF);
}

tNYXTempBitmapHolder::~tNYXTempBitmapHolder() {
    // The hook holds a raw pointer to this object, so it must go before the object does.
    if (CompactHookRegistered) NYXRemoveCompactEventHook(this);
}

void tNYXTempBitmapHolder::AddRef() {
    if (!Holder) Holder = new tNYXTempBitmapHolder();
    Holder->RefCount++;
}

void tNYXTempBitmapHolder::Release() {
    // Does nothing when no pool exists.
    if (Holder && --Holder->RefCount == 0) {
        delete Holder;
        Holder = nullptr;
    }
}

tNYXTempBitmapHolder *tNYXTempBitmapHolder::Get() { return Holder; }

tNYXBaseBitmap *tNYXTempBitmapHolder::TakeTemp(vex_uint width, vex_uint height) {
    // Hooked at the first use, since before that there is nothing to free.
    if (!CompactHookRegistered) {
        NYXAddCompactEventHook(this);
        CompactHookRegistered = true;
    }
    // InUse never exceeds the pool size, so equality means every bitmap is taken.
    if (InUse == Temps.size()) Temps.push_back(std::make_unique<tNYXBaseBitmap>(width, height, 32));
    tNYXBaseBitmap *bmp = Temps[InUse].get();
    // Each side grows separately: 100x50 asked for 60x80 becomes 100x80.
    if (bmp->GetWidth() < width || bmp->GetHeight() < height)
        bmp->SetSize(std::max(bmp->GetWidth(), width), std::max(bmp->GetHeight(), height), false);
    // Raised last, so an exception above leaves the count right.
    InUse++;
    return bmp;
}

void tNYXTempBitmapHolder::ReleaseTemp() {
    if (InUse > 0) InUse--;
}

void tNYXTempBitmapHolder::OnCompact(vex_int level) {
    if (level < NYX_COMPACT_LEVEL_DEACTIVATE) return;
    // Drops only entries from InUse on; pointers already handed out stay valid.
    Temps.resize(InUse);
    Temps.shrink_to_fit();
}

tNYXBaseBitmap NYXGetSharedEmptyBitmap() {
    tNYXTempBitmapHolder::AddRef();
    tNYXBaseBitmap copy(tNYXTempBitmapHolder::Get()->GetEmptyBitmap());
    tNYXTempBitmapHolder::Release();
    return copy;
}
