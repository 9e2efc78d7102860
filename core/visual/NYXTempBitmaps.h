// The process-wide pool of temporary 32-bit bitmaps that layers draw through, with the shared 32x32
// white (alpha 0) bitmap new layers start from. Every layer holds a reference: the first one creates
// the pool, the last one deletes it. Main thread only.
#pragma once

#include "NYXEventHooks.h"
#include "NYXBaseBitmap.h"

#include <cstddef>
#include <memory>
#include <vector>

class tNYXTempBitmapHolder final : public tNYXCompactEventCallbackIntf {
public:
    // Takes a reference, creating the pool at the first one; Release deletes it at the last one.
    static void AddRef();
    static void Release();
    // The pool while any reference is held, else null.
    static tNYXTempBitmapHolder *Get();

    tNYXBaseBitmap &GetEmptyBitmap() { return EmptyBitmap; }
    // Raises the in-use count and returns the bitmap at that depth, made at the asked size or enlarged
    // (never shrunk) to at least it; its contents are undefined.
    tNYXBaseBitmap *TakeTemp(vex_uint width, vex_uint height);
    // Gives back the most recently taken bitmap.
    void ReleaseTemp();
    std::size_t GetInUseCount() const { return InUse; }
    std::size_t GetTempCount() const { return Temps.size(); }

    // From level 10 on, the bitmaps not in use are deleted.
    void OnCompact(vex_int level) override;

private:
    tNYXTempBitmapHolder();
    ~tNYXTempBitmapHolder();
    tNYXTempBitmapHolder(const tNYXTempBitmapHolder &) = delete;
    tNYXTempBitmapHolder &operator=(const tNYXTempBitmapHolder &) = delete;

    tNYXBaseBitmap EmptyBitmap;
    std::vector<std::unique_ptr<tNYXBaseBitmap>> Temps;
    std::size_t InUse = 0;
    bool CompactHookRegistered = false;
    vex_int RefCount = 0;
};

// A new bitmap sharing the 32x32 white storage (copy-on-write), made inside the call so that it stays
// valid whether or not any layer exists.
tNYXBaseBitmap NYXGetSharedEmptyBitmap();
