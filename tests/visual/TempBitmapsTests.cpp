// The pool of temporary bitmaps: its life follows the references layers hold, taken bitmaps stack and
// only grow, compaction drops the free ones, and the shared empty bitmap stays valid without any layer.
#include "NYXEventHooks.h"
#include "NYXPixelOps.h"
#include "visual/NYXTempBitmaps.h"

#include <gtest/gtest.h>

namespace {
class TempBitmapsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { NYXInitPixelOps(); }
    void SetUp() override { ASSERT_EQ(tNYXTempBitmapHolder::Get(), nullptr); }
    void TearDown() override {
        while (tNYXTempBitmapHolder::Get()) tNYXTempBitmapHolder::Release();
    }
};

void ExpectWhiteAlphaZero(const tNYXBaseBitmap &bmp) {
    ASSERT_EQ(bmp.GetWidth(), 32u);
    ASSERT_EQ(bmp.GetHeight(), 32u);
    ASSERT_TRUE(bmp.Is32BPP());
    for (vex_int y = 0; y < 32; y++)
        for (vex_int x = 0; x < 32; x++) ASSERT_EQ(bmp.GetPoint(x, y), 0x00FFFFFFu) << x << "," << y;
}

TEST_F(TempBitmapsTest, LivesWhileAReferenceIsHeld) {
    tNYXTempBitmapHolder::AddRef();
    tNYXTempBitmapHolder *h = tNYXTempBitmapHolder::Get();
    ASSERT_NE(h, nullptr);
    tNYXTempBitmapHolder::AddRef();
    EXPECT_EQ(tNYXTempBitmapHolder::Get(), h);
    tNYXTempBitmapHolder::Release();
    EXPECT_EQ(tNYXTempBitmapHolder::Get(), h);
    ExpectWhiteAlphaZero(h->GetEmptyBitmap());
    tNYXTempBitmapHolder::Release();
    EXPECT_EQ(tNYXTempBitmapHolder::Get(), nullptr);
    tNYXTempBitmapHolder::Release();  // one too many: nothing
}

TEST_F(TempBitmapsTest, SharedEmptyBitmap) {
    // without any layer: the bitmap outlives the pool made for it
    tNYXBaseBitmap alone = NYXGetSharedEmptyBitmap();
    EXPECT_EQ(tNYXTempBitmapHolder::Get(), nullptr);
    ExpectWhiteAlphaZero(alone);

    tNYXTempBitmapHolder::AddRef();
    tNYXBaseBitmap &empty = tNYXTempBitmapHolder::Get()->GetEmptyBitmap();
    tNYXBaseBitmap shared = NYXGetSharedEmptyBitmap();
    EXPECT_EQ(shared.GetBitmap(), empty.GetBitmap());
    shared.SetPoint(3, 4, 0xFF123456);  // copy-on-write: the pool's bitmap stays white
    EXPECT_NE(shared.GetBitmap(), empty.GetBitmap());
    EXPECT_EQ(shared.GetPoint(3, 4), 0xFF123456u);
    ExpectWhiteAlphaZero(empty);
}

TEST_F(TempBitmapsTest, TakenBitmapsStackAndOnlyGrow) {
    tNYXTempBitmapHolder::AddRef();
    tNYXTempBitmapHolder *h = tNYXTempBitmapHolder::Get();
    tNYXBaseBitmap *a = h->TakeTemp(10, 5);
    EXPECT_EQ(a->GetWidth(), 10u);
    EXPECT_EQ(a->GetHeight(), 5u);
    EXPECT_TRUE(a->Is32BPP());
    tNYXBaseBitmap *b = h->TakeTemp(3, 3);
    EXPECT_NE(a, b);
    EXPECT_EQ(h->GetInUseCount(), 2u);
    h->ReleaseTemp();
    h->ReleaseTemp();
    EXPECT_EQ(h->GetInUseCount(), 0u);
    h->ReleaseTemp();  // nothing taken: nothing
    EXPECT_EQ(h->GetInUseCount(), 0u);

    struct tCase {
        vex_uint w, h, expectw, expecth;
    } cases[] = {{4, 20, 10, 20}, {2, 2, 10, 20}, {12, 1, 12, 20}};
    for (const tCase &c : cases) {
        tNYXBaseBitmap *t = h->TakeTemp(c.w, c.h);
        EXPECT_EQ(t, a);
        EXPECT_EQ(t->GetWidth(), c.expectw);
        EXPECT_EQ(t->GetHeight(), c.expecth);
        h->ReleaseTemp();
    }
    EXPECT_EQ(h->GetTempCount(), 2u);
}

TEST_F(TempBitmapsTest, CompactionDropsTheFreeBitmaps) {
    tNYXTempBitmapHolder::AddRef();
    tNYXTempBitmapHolder *h = tNYXTempBitmapHolder::Get();
    tNYXBaseBitmap *kept = h->TakeTemp(8, 8);
    h->TakeTemp(8, 8);
    h->TakeTemp(8, 8);
    h->ReleaseTemp();
    h->ReleaseTemp();
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_IDLE);
    EXPECT_EQ(h->GetTempCount(), 3u);
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_DEACTIVATE);
    EXPECT_EQ(h->GetTempCount(), 1u);
    kept->SetPoint(0, 0, 1);  // the one in use is untouched
    h->ReleaseTemp();
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MAX);
    EXPECT_EQ(h->GetTempCount(), 0u);
    tNYXTempBitmapHolder::Release();
    // the pool's hook is gone with it
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MAX);
}
}  // namespace
