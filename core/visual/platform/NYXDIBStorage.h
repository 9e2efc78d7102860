// The pixel storage of a bitmap: a reference-counted block laid out as a bottom-up device-independent
// bitmap of 32 bits (0xAARRGGBB words) or 8 bits (grey bytes) per pixel, with its info header and the
// guarded allocation of the pixel block.
#pragma once

#include "VEXTypes.h"

#include <cstddef>

// The device-independent bitmap header as stored in files and handed to drawers: 40 bytes.
struct BITMAPINFOHEADER {
    vex_uint32 biSize;
    vex_int32 biWidth;
    vex_int32 biHeight;
    vex_uint16 biPlanes;
    vex_uint16 biBitCount;
    vex_uint32 biCompression;
    vex_uint32 biSizeImage;
    vex_int32 biXPelsPerMeter;
    vex_int32 biYPelsPerMeter;
    vex_uint32 biClrUsed;
    vex_uint32 biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// One palette entry.
struct RGBQUAD {
    vex_uint8 rgbBlue;
    vex_uint8 rgbGreen;
    vex_uint8 rgbRed;
    vex_uint8 rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// The header followed by the palette (256 entries for 8 bpp, none for 32 bpp).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A guarded pixel block of `size` bytes, 16-byte aligned, not initialised; size 0 gives null. Width and
// height only go into the failure message (NYXCannotAllocateBitmapBits, also for 4 GiB or more).
void *NYXAllocBitmapBits(vex_uint64 size, vex_uint width, vex_uint height);
// Frees a block of NYXAllocBitmapBits (null does nothing). A damaged guard word raises the underrun or
// overrun text and frees nothing.
void NYXFreeBitmapBits(void *ptr);
// The text of a damaged guard of the block ("... underrun ..." or "... overrun ..."), or null when both
// guards are intact.
const vex_char *NYXCheckBitmapBits(const void *ptr);
// True when a damaged guard found while a storage is destroyed stops the process (checked builds);
// otherwise it is written to the important log and the block is left unfreed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool NYXBitmapGuardDamageAborts = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool NYXBitmapGuardDamageAborts = true;
#else
constexpr bool NYXBitmapGuardDamageAborts = false;
#endif
#else
constexpr bool NYXBitmapGuardDamageAborts = false;
#endif

// The storage: created, shared, released and copied on the main thread only.
class tNYXBitmap {
public:
    // Raises NYXCannotAllocateBitmapBits when the header or the pixel block cannot be allocated.
    tNYXBitmap(vex_uint width, vex_uint height, vex_uint bpp);
    // A private copy of the header and all pixels; reference count 1.
    tNYXBitmap(const tNYXBitmap &r);
    tNYXBitmap &operator=(const tNYXBitmap &) = delete;
    // Never throws: a damaged guard is reported (see NYXBitmapGuardDamageAborts).
    ~tNYXBitmap();

    void AddRef() { RefCount++; }
    // Drops one reference; destroys the storage at the last one.
    void Release() {
        if (RefCount == 1)
            delete this;
        else
            RefCount--;
    }
    vex_int GetRefCount() const { return RefCount; }

    // Address of row y (0 = top row); raises NYXScanLineRangeOver outside 0..height-1.
    void *GetScanLine(vex_int y) const;

    vex_uint GetWidth() const { return Width; }
    vex_uint GetHeight() const { return Height; }
    vex_uint GetBPP() const { return BitmapInfo->bmiHeader.biBitCount; }
    bool Is32BPP() const { return GetBPP() == 32; }
    vex_int GetPitch() const { return Pitch; }
    vex_int GetPitchBytes() const { return PitchBytes; }
    // The lowest address of the block (the bottom row); null when the block is empty.
    void *GetBits() const { return Bits; }
    const BITMAPINFO *GetBITMAPINFO() const { return BitmapInfo; }
    const BITMAPINFOHEADER *GetBITMAPINFOHEADER() const { return &BitmapInfo->bmiHeader; }
    vex_uint GetBitmapInfoSize() const { return BitmapInfoSize; }

private:
    void Allocate(vex_uint width, vex_uint height, vex_uint bpp);

    vex_int RefCount = 1;
    void *Bits = nullptr;
    BITMAPINFO *BitmapInfo = nullptr;
    vex_uint BitmapInfoSize = 0;
    vex_int Pitch = 0;
    vex_int PitchBytes = 0;
    vex_uint Width = 0;
    vex_uint Height = 0;
};
