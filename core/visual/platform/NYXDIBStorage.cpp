// The bitmap storage and its guarded pixel block.
//
// Block layout (P the 16-byte aligned pixel pointer, raw the allocated block of size + 48 bytes):
//   P - 24  raw block pointer (8 bytes)
//   P - 16  size in bytes (32-bit)
//   P - 12  guard A
//   P -  8  guard B
//   P -  4  ~guard A (underrun sentinel)
//   P + size  ~guard B (overrun sentinel)
#include "platform/NYXDIBStorage.h"

#include "NYXLog.h"
#include "NYXMessages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const vex_char UnderrunText[] = u"Layer bitmap: Buffer underrun detected. Check your drawing code!";
const vex_char OverrunText[] = u"Layer bitmap: Buffer overrun detected. Check your drawing code!";

constexpr vex_uint64 GuardSlack = 48;

vex_uint32 Load32(const vex_uint8 *p) {
    vex_uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store32(vex_uint8 *p, vex_uint32 v) { std::memcpy(p, &v, 4); }

vex_uint32 GuardWord() {
    vex_uint32 r1 = (vex_uint32)std::rand() & 0x7FFF;
    vex_uint32 r2 = (vex_uint32)std::rand() & 0x7FFF;
    return (r1 << 16) + r2;
}

ttstr Decimal(vex_uint64 v) { return ttstr(std::to_string(v).c_str()); }

// Row padding: n = 4 pixels for 32 bpp, 16 for 8 bpp; computed from width - 1 in unsigned arithmetic.
vex_uint PaddedWidth(vex_uint width, vex_uint n) { return ((width - 1) / n) * n + n; }
} // namespace

void *NYXAllocBitmapBits(vex_uint64 size, vex_uint width, vex_uint height) {
    if (size == 0) return nullptr;
    void *raw = nullptr;
    // The size is recorded in 32 bits (as is the header's image size).
    if (size <= 0xFFFFFFFFull) raw = std::malloc(size + GuardSlack);
    if (!raw) {
        NYXThrowExceptionMessage(NYXCannotAllocateBitmapBits, ttstr(u"at NYXAllocBitmapBits"),
                                 Decimal(size + 40) + u"(" + Decimal(width) + u"x" + Decimal(height) + u")");
    }
    auto rawaddr = reinterpret_cast<std::uintptr_t>(raw);
    auto *p = reinterpret_cast<vex_uint8 *>((rawaddr + 40) & ~(std::uintptr_t)15);
    std::memcpy(p - 24, &raw, sizeof(void *));
    vex_uint32 a = GuardWord(), b = GuardWord();
    Store32(p - 16, (vex_uint32)size);
    Store32(p - 12, a);
    Store32(p - 8, b);
    Store32(p - 4, ~a);
    Store32(p + size, ~b);
    return p;
}

const vex_char *NYXCheckBitmapBits(const void *ptr) {
    if (!ptr) return nullptr;
    auto *p = static_cast<const vex_uint8 *>(ptr);
    if (Load32(p - 4) != ~Load32(p - 12)) return UnderrunText;
    vex_uint32 size = Load32(p - 16);
    if (Load32(p + size) != ~Load32(p - 8)) return OverrunText;
    return nullptr;
}

static void FreeRaw(void *ptr) {
    void *raw;
    std::memcpy(&raw, static_cast<vex_uint8 *>(ptr) - 24, sizeof(void *));
    std::free(raw);
}

void NYXFreeBitmapBits(void *ptr) {
    if (!ptr) return;
    if (const vex_char *damage = NYXCheckBitmapBits(ptr)) NYXThrowExceptionMessage(damage);
    FreeRaw(ptr);
}

tNYXBitmap::tNYXBitmap(vex_uint width, vex_uint height, vex_uint bpp) { Allocate(width, height, bpp); }

tNYXBitmap::tNYXBitmap(const tNYXBitmap &r) {
    Allocate(r.Width, r.Height, r.GetBPP());
    std::memcpy(BitmapInfo, r.BitmapInfo, BitmapInfoSize);
    if (Bits) std::memcpy(Bits, r.Bits, BitmapInfo->bmiHeader.biSizeImage);
}

void tNYXBitmap::Allocate(vex_uint width, vex_uint height, vex_uint bpp) {
    BitmapInfoSize = bpp == 8 ? sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) : sizeof(BITMAPINFOHEADER);
    BitmapInfo = static_cast<BITMAPINFO *>(std::calloc(1, BitmapInfoSize + sizeof(RGBQUAD)));
    if (!BitmapInfo)
        NYXThrowExceptionMessage(NYXCannotAllocateBitmapBits, ttstr(u"allocating BITMAPINFOHEADER"),
                                 Decimal(BitmapInfoSize));
    vex_uint padded = PaddedWidth(width, bpp == 8 ? 16 : 4);
    vex_uint64 pitch = bpp == 8 ? (vex_uint64)padded : (vex_uint64)padded * 4;
    vex_uint64 size = pitch * height;
    BITMAPINFOHEADER &h = BitmapInfo->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = (vex_int32)padded;
    h.biHeight = (vex_int32)height;
    h.biPlanes = 1;
    h.biBitCount = (vex_uint16)bpp;
    h.biCompression = 0;
    h.biSizeImage = (vex_uint32)size;
    if (bpp == 8) {
        auto *palette = reinterpret_cast<RGBQUAD *>(reinterpret_cast<vex_uint8 *>(BitmapInfo) + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; i++) {
            RGBQUAD &q = palette[i];
            q.rgbBlue = q.rgbGreen = q.rgbRed = (vex_uint8)i;
            q.rgbReserved = 0;
        }
    }
    Width = width;
    Height = height;
    Pitch = (vex_int)pitch;
    PitchBytes = -(vex_int)pitch;
    try {
        // A row wider than the signed pitch can describe, or a block of 4 GiB or more, cannot be made.
        if (pitch > 0x7FFFFFFFull || size > 0xFFFFFFFFull) {
            NYXThrowExceptionMessage(NYXCannotAllocateBitmapBits, ttstr(u"at NYXAllocBitmapBits"),
                                     Decimal(size + 40) + u"(" + Decimal(width) + u"x" + Decimal(height) + u")");
        }
        Bits = NYXAllocBitmapBits(size, width, height);
    } catch (...) {
        std::free(BitmapInfo);
        BitmapInfo = nullptr;
        throw;
    }
}

tNYXBitmap::~tNYXBitmap() {
    if (const vex_char *damage = NYXCheckBitmapBits(Bits)) {
        // The block is left as it is: freeing it could corrupt the heap further.
        NYXAddImportantLog(ttstr(damage));
        if (NYXBitmapGuardDamageAborts) {
            std::string narrow;
            for (const vex_char *c = damage; *c; c++) narrow += (char)*c;
            std::fprintf(stderr, "%s\n", narrow.c_str());
            std::abort();
        }
    } else if (Bits) {
        FreeRaw(Bits);
    }
    std::free(BitmapInfo);
}

void *tNYXBitmap::GetScanLine(vex_int y) const {
    if (y < 0 || (vex_uint)y >= Height)
        NYXThrowExceptionMessage(NYXScanLineRangeOver, ttstr(y), ttstr((vex_int)Height - 1));
    return static_cast<vex_uint8 *>(Bits) + (vex_int64)Pitch * (Height - y - 1);
}
