// The bitmap storage (layout, guards, row access) and sharing with copy on write.
#include "BitmapTestSupport.h"

#include "NYXMessages.h"

#include <tuple>

using namespace nBitmapTest;

namespace {
class BitmapStorage : public tBitmapTest {};

TEST_F(BitmapStorage, PitchFollowsDepthAndPadding) {
    struct {
        vex_uint bpp, width;
        vex_int pitch;
        // The header holds the padded width in pixels, not the requested one: a 32bpp row of 5
        // pixels takes 20 bytes, is rounded up to 32, and so reads as 8 pixels.
        vex_int32 biwidth;
    } cases[] = {{32, 1, 16, 4}, {32, 4, 16, 4}, {32, 5, 32, 8}, {8, 1, 16, 16}, {8, 16, 16, 16}, {8, 17, 32, 32}};
    for (const auto &c : cases) {
        tNYXBitmap s(c.width, 3, c.bpp);
        EXPECT_EQ(s.GetPitch(), c.pitch) << c.bpp << " bpp, width " << c.width;
        // Negative because rows are stored bottom-up: adding it to a row's address leads to the
        // next line down the image.
        EXPECT_EQ(s.GetPitchBytes(), -c.pitch);
        const BITMAPINFOHEADER *h = s.GetBITMAPINFOHEADER();
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, c.biwidth);
        EXPECT_EQ(h->biHeight, 3);
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, c.bpp);
        EXPECT_EQ(h->biCompression, 0u);
        EXPECT_EQ(h->biSizeImage, (vex_uint32)c.pitch * 3);
        // An 8bpp bitmap adds 256 palette entries of 4 bytes to the 40-byte header, 1064 in all.
        EXPECT_EQ(s.GetBitmapInfoSize(), c.bpp == 8 ? 1064u : 40u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.GetBits()) % 16, 0u);
    }
}

TEST_F(BitmapStorage, RowsAreBottomUpInOneBlock) {
    tNYXBitmap s(5, 10, 32);
    EXPECT_EQ(s.GetScanLine(9), s.GetBits());
    for (vex_int y = 0; y < 10; y++)
        EXPECT_EQ(static_cast<vex_uint8 *>(s.GetScanLine(y)), static_cast<vex_uint8 *>(s.GetBits()) + 32 * (9 - y));
    EXPECT_EQ(ErrorOf([&] { s.GetScanLine(10); }), u"スキャンライン 10 は範囲(0～9)を超えています");
    EXPECT_EQ(ErrorOf([&] { s.GetScanLine(-1); }), u"スキャンライン -1 は範囲(0～9)を超えています");
}

TEST_F(BitmapStorage, EmptyBitmapHasNoPixelsButAHeader) {
    // Either side being 0 is enough to leave out the pixel block, yet the header must still be
    // readable and keep the height.
    for (auto [w, h] : {std::pair{7u, 0u}, std::pair{0u, 7u}}) {
        tNYXBitmap s(w, h, 32);
        EXPECT_EQ(s.GetBits(), nullptr);
        EXPECT_EQ(s.GetBITMAPINFOHEADER()->biSize, 40u);
        EXPECT_EQ(s.GetBITMAPINFOHEADER()->biHeight, (vex_int32)h);
        EXPECT_EQ(s.GetBITMAPINFOHEADER()->biSizeImage, 0u);
    }
}

TEST_F(BitmapStorage, EightBitPaletteIsAGreyRamp) {
    tNYXBitmap s(3, 3, 8);
    // The palette directly follows the 40-byte header.
    const auto *pal = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const vex_uint8 *>(s.GetBITMAPINFO()) + 40);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(pal[i].rgbBlue, i);
        EXPECT_EQ(pal[i].rgbGreen, i);
        EXPECT_EQ(pal[i].rgbRed, i);
        EXPECT_EQ(pal[i].rgbReserved, 0);
    }
}

TEST_F(BitmapStorage, CopyIsPrivateAndEqual) {
    tNYXBitmap a(6, 4, 32);
    std::memset(a.GetBits(), 0x5A, a.GetBITMAPINFOHEADER()->biSizeImage);
    tNYXBitmap b(a);
    // Copying the storage class duplicates the pixels, unlike copying a tNYXBaseBitmap, which
    // shares them. The copy starts with a reference count of its own.
    EXPECT_NE(a.GetBits(), b.GetBits());
    EXPECT_EQ(b.GetRefCount(), 1);
    EXPECT_EQ(std::memcmp(a.GetBits(), b.GetBits(), a.GetBITMAPINFOHEADER()->biSizeImage), 0);
    EXPECT_EQ(std::memcmp(a.GetBITMAPINFO(), b.GetBITMAPINFO(), 40), 0);
}

TEST_F(BitmapStorage, TooLargeBlockIsAnAllocationFailure) {
    // 70000 x 70000 x 4 bytes is more than the 32-bit image size can hold.
    std::u16string text = ErrorOf([] { tNYXBitmap s(70000, 70000, 32); });
    // rfind from position 0 tests the prefix only. The byte size that follows it is left
    // unchecked, and the dimensions are looked for separately.
    EXPECT_EQ(text.rfind(u"ビットマップ用メモリを確保できません/at NYXAllocBitmapBits(size=", 0), 0u) << (int)text.size();
    EXPECT_NE(text.find(u"(70000x70000))"), std::u16string::npos);
}

TEST_F(BitmapStorage, FreeOfIntactAndNullBlocks) {
    NYXFreeBitmapBits(nullptr);
    void *p = NYXAllocBitmapBits(64, 4, 4);
    EXPECT_EQ(NYXCheckBitmapBits(p), nullptr);
    NYXFreeBitmapBits(p);
    // A size of 0 yields null, which the free function accepts, as the first line shows.
    EXPECT_EQ(NYXAllocBitmapBits(0, 0, 0), nullptr);
}

TEST_F(BitmapStorage, DamagedGuardIsReportedByTheFreeFunction) {
    struct {
        // The two offsets are the words directly before and directly after the 64 pixel bytes.
        vex_int offset; // from the block start, in bytes
        const char16_t *text;
    } cases[] = {{-4, u"Layer bitmap: Buffer underrun detected. Check your drawing code!"},
                 {64, u"Layer bitmap: Buffer overrun detected. Check your drawing code!"}};
    for (const auto &c : cases) {
        auto *p = static_cast<vex_uint8 *>(NYXAllocBitmapBits(64, 4, 4));
        u32 saved;
        std::memcpy(&saved, p + c.offset, 4);
        // Inverting the saved word changes it whatever the guard value is.
        u32 damaged = ~saved;
        std::memcpy(p + c.offset, &damaged, 4);
        // The free function must raise its error before it releases the memory: the block is still
        // written to and freed again below.
        EXPECT_EQ(ErrorOf([&] { NYXFreeBitmapBits(p); }), c.text);
        std::memcpy(p + c.offset, &saved, 4); // mended, so it can be freed
        NYXFreeBitmapBits(p);
    }
}

// A write one word outside the pixel block, found when the storage is destroyed.
void DestroyDamaged(bool before) {
    // The storage starts with one reference, so the Release below destroys it; nothing may use s
    // after that.
    auto *s = new tNYXBitmap(3, 2, 32);
    auto *bits = static_cast<vex_uint8 *>(s->GetBits());
    u32 junk = 0x12345678;
    // biSizeImage includes row padding: 3 pixels take 16 bytes, so the overrun lands at byte 32. A
    // write at byte 12 would hit padding and go unnoticed by the guard.
    std::memcpy(before ? bits - 4 : bits + s->GetBITMAPINFOHEADER()->biSizeImage, &junk, 4);
    s->Release();
}

TEST_F(BitmapStorage, DamagedGuardIsReportedWhenTheStorageIsDestroyed) {
    // The constant decides how damage shows up on destruction: the process dies with the message,
    // or the message goes to the important log and execution continues.
    if (NYXBitmapGuardDamageAborts) {
        // The thread-task pool may hold workers: the child re-runs the test from the start.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_DEATH(DestroyDamaged(false), "Layer bitmap: Buffer overrun detected. Check your drawing code!");
        EXPECT_DEATH(DestroyDamaged(true), "Layer bitmap: Buffer underrun detected. Check your drawing code!");
    } else {
        DestroyDamaged(false);
        std::u16string log(NYXGetImportantLogText().c_str());
        EXPECT_NE(log.find(u"Layer bitmap: Buffer overrun detected. Check your drawing code!"), std::u16string::npos);
    }
}

class CopyOnWrite : public tBitmapTest {};

TEST_F(CopyOnWrite, WritingThroughOneSharerLeavesTheOtherAlone) {
    tImage img = RandomImage(5, 4, 1);
    tNYXBaseBitmap a = MakeBitmap(img);
    // Each way of writing makes the writer's storage private.
    struct {
        const char *name;
        // Lambdas without captures convert to plain function pointers, so each writer gets its
        // bitmap as an argument.
        void (*write)(tNYXBaseBitmap &);
    } writers[] = {
        {"GetScanLineForWrite", [](tNYXBaseBitmap &b) { static_cast<u32 *>(b.GetScanLineForWrite(1))[2] = 7; }},
        {"SetPoint", [](tNYXBaseBitmap &b) { b.SetPoint(2, 1, 7); }},
        {"SetPointMain", [](tNYXBaseBitmap &b) { b.SetPointMain(2, 1, 7); }},
        {"partial Fill", [](tNYXBaseBitmap &b) { b.Fill(tNYXRect{1, 1, 3, 2}, 7); }},
        {"whole Fill", [](tNYXBaseBitmap &b) { b.Fill(tNYXRect{-1, -1, 99, 99}, 7); }},
        {"FillColorOnAlpha", [](tNYXBaseBitmap &b) { b.FillColorOnAlpha(tNYXRect{0, 0, 5, 4}, 7, 255); }},
        {"FlipLR", [](tNYXBaseBitmap &b) { b.FlipLR(tNYXRect{0, 0, 5, 4}); }},
    };
    for (const auto &w : writers) {
        tNYXBaseBitmap b(a);
        EXPECT_EQ(b.GetBitmap(), a.GetBitmap());
        // The starting point for each writer: copying only adds a reference.
        EXPECT_EQ(a.GetBitmap()->GetRefCount(), 2);
        w.write(b);
        EXPECT_NE(b.GetBitmap(), a.GetBitmap()) << w.name;
        // Back to 1 because the writer gave up its reference to the shared storage when it took a
        // private one.
        EXPECT_EQ(a.GetBitmap()->GetRefCount(), 1) << w.name;
        EXPECT_EQ(b.GetBitmap()->GetRefCount(), 1) << w.name;
        EXPECT_EQ(Pixels(a), img) << w.name;
        EXPECT_NE(Pixels(b), img) << w.name;
    }
}

TEST_F(CopyOnWrite, PartialWriteKeepsTheRestOfTheImage) {
    tImage img = RandomImage(5, 4, 2);
    tNYXBaseBitmap a = MakeBitmap(img);
    tNYXBaseBitmap b(a);
    // Setting one pixel must first copy the whole image; a private storage without the old pixels
    // would fail the comparison below.
    b.SetPoint(4, 3, 0);
    tImage expect = img;
    expect.At(4, 3) = 0;
    EXPECT_EQ(Pixels(b), expect);
}

TEST_F(CopyOnWrite, FillWhollyOutsideKeepsTheStorageShared) {
    tNYXBaseBitmap a(4, 4);
    tNYXBaseBitmap b(a);
    // Right and bottom are exclusive, so the first three rects only touch the image's edges, and
    // the last is empty because left equals right. Fill must find this out before it makes the
    // storage private.
    for (tNYXRect r : {tNYXRect{4, 0, 9, 4}, tNYXRect{-5, 0, 0, 4}, tNYXRect{0, 4, 4, 8}, tNYXRect{2, 2, 2, 3}}) {
        EXPECT_FALSE(b.Fill(r, 1));
        EXPECT_EQ(b.GetBitmap(), a.GetBitmap());
    }
}

TEST_F(CopyOnWrite, ReadingDoesNotCopy) {
    tNYXBaseBitmap a(4, 4);
    tNYXBaseBitmap b(a);
    (void)b.GetScanLine(2);
    (void)b.GetPoint(1, 1);
    // The const accessors must not go through the path that makes the storage private.
    EXPECT_EQ(b.GetBitmap(), a.GetBitmap());
}

TEST_F(CopyOnWrite, SetSizeKeepsTheTopLeftPart) {
    tImage img = RandomImage(6, 5, 3);
    struct {
        // Smaller both ways, larger both ways, then one of each, so that rows and columns are
        // limited independently.
        vex_uint w, h;
    } sizes[] = {{3, 2}, {9, 8}, {3, 8}, {9, 2}};
    for (auto s : sizes) {
        tNYXBaseBitmap b = MakeBitmap(img);
        b.SetSize(s.w, s.h);
        EXPECT_EQ(b.GetWidth(), s.w);
        EXPECT_EQ(b.GetHeight(), s.h);
        // Only the part common to the old and new size is compared; what a grown bitmap holds
        // outside it is not checked.
        for (vex_int y = 0; y < std::min<vex_int>(5, s.h); y++)
            for (vex_int x = 0; x < std::min<vex_int>(6, s.w); x++) ASSERT_EQ(b.GetPoint(x, y), img.At(x, y));
    }
}

TEST_F(CopyOnWrite, SetSizeToTheSameSizeChangesNothing) {
    tNYXBaseBitmap a(4, 3);
    tNYXBaseBitmap b(a);
    b.SetFont(tNYXFont{});
    tNYXBaseBitmap c(b); // a fresh holder: font-changed set
    const tNYXBitmap *storage = b.GetBitmap();
    b.SetSize(4, 3);
    EXPECT_EQ(b.GetBitmap(), storage);
    // a, b and c still share one storage, so the call to SetSize neither copied nor released it.
    EXPECT_EQ(a.GetBitmap()->GetRefCount(), 3);
    // The flag also has to survive a SetSize that does nothing.
    EXPECT_TRUE(b.GetFontChanged());
}

TEST_F(CopyOnWrite, AssignSharesAndReportsNoChange) {
    tNYXBaseBitmap a(4, 3), b(2, 2);
    tNYXFont f;
    f.Height = 30;
    a.SetFont(f);
    // True means that something changed. Assigning the same source again, or a bitmap to itself,
    // returns false below.
    EXPECT_TRUE(b.Assign(a));
    EXPECT_EQ(b.GetBitmap(), a.GetBitmap());
    EXPECT_EQ(b.GetFont().Height, 30);
    EXPECT_FALSE(b.Assign(a));
    EXPECT_FALSE(a.Assign(a));
    tNYXBaseBitmap c(2, 2);
    // Takes over the storage but not the font: c reads -12 rather than the 30 that Assign gave to
    // b.
    EXPECT_TRUE(c.AssignBitmap(a));
    EXPECT_EQ(c.GetFont().Height, -12);
    // One reference each for a, b and c; the repeated assignment and the self-assignment must not
    // add any.
    EXPECT_EQ(a.GetBitmap()->GetRefCount(), 3);
}

TEST_F(CopyOnWrite, RecreateAndIndependNoCopyMakeAFreshStorage) {
    tNYXBaseBitmap a(4, 3);
    tNYXBaseBitmap b(a);
    // Shared storage is replaced by one of the same size. The test compares identity and width but
    // not the pixels.
    b.IndependNoCopy();
    EXPECT_NE(b.GetBitmap(), a.GetBitmap());
    EXPECT_EQ(b.GetWidth(), 4u);
    const tNYXBitmap *own = b.GetBitmap();
    b.IndependNoCopy(); // already private
    EXPECT_EQ(b.GetBitmap(), own);
    b.Recreate(7, 2, 8);
    EXPECT_EQ(b.GetBPP(), 8u);
    EXPECT_EQ(b.GetWidth(), 7u);
    // b left the shared storage at its first call, and nothing done to b since may reach a.
    EXPECT_EQ(a.GetBitmap()->GetRefCount(), 1);
}

TEST_F(CopyOnWrite, RecreateKeepsOnlyAPrivateStorageOfTheSameShape) {
    tNYXBaseBitmap a(5, 4);
    a.SetPoint(1, 1, 0x11223344);
    const tNYXBitmap *own = a.GetBitmap();
    // With a single holder and an equal width, height and depth, the existing storage is reused.
    a.Recreate(5, 4, 32);
    EXPECT_EQ(a.GetBitmap(), own);
    // shared: the other holder's pixels are never written through
    tNYXBaseBitmap b(a);
    b.Recreate(5, 4, 32);
    EXPECT_NE(b.GetBitmap(), a.GetBitmap());
    b.SetPoint(1, 1, 0);
    EXPECT_EQ(a.GetPoint(1, 1), 0x11223344u);
    // another width, height or depth: a new storage
    for (auto [w, h, bpp] : {std::tuple{6u, 4u, 32u}, std::tuple{5u, 3u, 32u}, std::tuple{5u, 4u, 8u}}) {
        const tNYXBitmap *before = a.GetBitmap();
        a.Recreate(w, h, bpp);
        // Relies on the new storage being allocated before the old one is freed; otherwise it
        // could get the same address and the check would fail.
        EXPECT_NE(a.GetBitmap(), before);
        EXPECT_EQ(a.GetWidth(), w);
        EXPECT_EQ(a.GetHeight(), h);
        EXPECT_EQ(a.GetBPP(), bpp);
        // Restores the base shape, so that the next tuple again differs in one property only.
        a.Recreate(5, 4, 32);
    }
}

TEST_F(CopyOnWrite, PointAccessChecksTheImage) {
    tNYXBaseBitmap b(3, 2), g(3, 2, 8);
    // One step outside each edge of the 3 x 2 image: right, bottom, left and top.
    for (auto [x, y] : {std::pair{3, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
        // The copies x = x and y = y are needed because C++17 does not let a lambda capture
        // structured bindings directly.
        EXPECT_EQ(ErrorOf([&, x = x, y = y] { b.GetPoint(x, y); }), u"矩形外を指定されました");
        EXPECT_EQ(ErrorOf([&, x = x, y = y] { b.SetPoint(x, y, 0); }), u"矩形外を指定されました");
    }
    EXPECT_EQ(ErrorOf([&] { g.SetPointMain(0, 0, 0); }), u"8bpp 画像に対しては行えない操作を行おうとしました");
    EXPECT_EQ(ErrorOf([&] { g.SetPointMask(0, 0, 0); }), u"8bpp 画像に対しては行えない操作を行おうとしました");
    b.SetPoint(1, 1, 0x11223344);
    // Replaces the lower 24 bits and ignores the given top byte 0xAA, so alpha stays 0x11.
    b.SetPointMain(1, 1, 0xAA556677);
    EXPECT_EQ(b.GetPoint(1, 1), 0x11556677u);
    // Writes alpha only and keeps the low byte of the value: 0x1CC becomes 0xCC.
    b.SetPointMask(1, 1, 0x1CC);
    EXPECT_EQ(b.GetPoint(1, 1), 0xCC556677u);
    // An 8bpp pixel keeps the low byte, so 0x1234 reads back as 0x34.
    g.SetPoint(2, 1, 0x1234);
    EXPECT_EQ(g.GetPoint(2, 1), 0x34u);
}
} // namespace
