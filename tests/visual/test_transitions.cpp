// Transition providers: the registry, the option, image and scan-line providers handed to providers,
// the three built-in transitions driven through their tables, and a provider written in C.
#include "../base/StorageTestSupport.h"
#include "../support/modules/trans_provider_test.h"
#include "GoldenPNG.h"
#include "LayerTreeTestSupport.h"
#include "LayerTypeCases.h"
#include "NYXMessages.h"
#include "NYXPixelOps.h"
#include "NYXApplication.h"
#include "NYXContinuousTiming.h"
#include "NYXEventIntf.h"
#include "NYXMainThreadSink.h"
#include "NYXEventHooks.h"
#include "NYXOptions.h"
#include "NYXScriptManager.h"
#include "VEXObject.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXInterface.h"
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXGraphicsLoader.h"
#include "visual/NYXLayerTypes.h"
#include "visual/NYXTransHandler.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace storagetest;

namespace {

using layertree::ErrorOf;
using layertree::U8;

std::string RectTextOf(const tNYXRect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A script error is not caught here; it leaves as an exception and fails the calling test.
tVEXVariant Eval(const ttstr &text)
{
    tVEXVariant result;
    NYXExecuteExpression(text, &result);
    return result;
}

// A 32-bit bitmap filled by f(x, y).
std::unique_ptr<tNYXBaseBitmap> Picture(int w, int h, const std::function<vex_uint32(int, int)> &f)
{
    auto b = std::make_unique<tNYXBaseBitmap>(w, h, 32);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) static_cast<vex_uint32 *>(b->GetScanLineForWrite(y))[x] = f(x, y);
    return b;
}

// Does no range check and takes the bitmap to be 32-bit, so x and y must lie inside it.
vex_uint32 At(const tNYXBaseBitmap &b, int x, int y) { return static_cast<const vex_uint32 *>(b.GetScanLine(y))[x]; }

// Holds a provider/handler/picture reference for the length of a test.
struct tRelease {
    // Gives back one reference instead of deleting, as these objects count their own users.
    // unique_ptr does not call this for a null pointer.
    void operator()(iNYXTransHandlerProvider *p) const { NYXTrans::Release(p); }
    void operator()(iNYXDivisibleTransHandler *p) const { NYXTrans::Release(p); }
    void operator()(iNYXSimpleOptionProvider *p) const { NYXTrans::Release(p); }
    void operator()(iNYXScanLineProvider *p) const { NYXTrans::Release(p); }
};
// Takes over a reference the caller already has and adds none of its own. Wrapping a pointer that
// came without a reference would release it once too often.
template <typename T>
using tHeld = std::unique_ptr<T, tRelease>;

class TransitionTest : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // The tests call routines through NYXPixelOpTable directly, so the table has to be filled
        // before any test body runs.
        NYXInitPixelOps();
        NYXInitGraphicsLoader();
        NYXRestartScriptEngine();
        // Starts each test with an empty registry, so the built-in providers are added again by
        // the first lookup and nothing registered by an earlier test is left.
        NYXClearTransHandlerProviders();
    }
    void TearDown() override
    {
        // Undoes SetUp from the last step back: the providers go while the script engine and the
        // graphics loader are still there, and the storage fixture goes last.
        NYXClearTransHandlerProviders();
        NYXUninitScriptEngine();
        NYXUninitGraphicsLoader();
        StorageFixture::TearDown();
    }

    // An option provider over a script object written as an expression.
    static tHeld<iNYXSimpleOptionProvider> Options(const ttstr &expression)
    {
        tVEXVariant v = Eval(expression);
        // The closure is taken without a reference and v ends with this function, so the provider
        // has to hold the script object itself from its constructor on.
        return tHeld<iNYXSimpleOptionProvider>(new tNYXSimpleOptionProvider(v.AsObjectClosureNoAddRef()));
    }

    // Starts a transition of a provider through its table; the handler, or the error text.
    static tHeld<iNYXDivisibleTransHandler> Start(const ttstr &name, const ttstr &options, vex_int layertype, vex_uint w1,
                                                  vex_uint h1, vex_uint w2, vex_uint h2, int32_t *type = nullptr,
                                                  int32_t *updatetype = nullptr)
    {
        // The provider and the options are held only for the length of this call. The handler
        // returned must therefore manage without the caller keeping either alive.
        tHeld<iNYXTransHandlerProvider> p(NYXGetTransHandlerProvider(name));
        auto o = Options(options);
        iNYXBaseTransHandler *h = nullptr;
        // Start at -1 so that a provider which leaves them unwritten does not pass for one that
        // answered 0.
        int32_t t = -1, u = -1;
        EXPECT_EQ(p->Table->StartTransition(p.get(), o.get(), NYXGetSimpleImageProvider(), layertype, w1, h1, w2, h2,
                                            &t, &u, &h),
                  0);
        if (type) *type = t;
        if (updatetype) *updatetype = u;
        // StartTransition hands out the base interface. The cast is right only for providers whose
        // handlers are divisible, as those started through this helper are. If the start failed, h
        // is still null and so is the result.
        return tHeld<iNYXDivisibleTransHandler>(reinterpret_cast<iNYXDivisibleTransHandler *>(h));
    }

    // The first call fixes the tick at which the transition begins and later calls are measured
    // from it: 10000 and then 10500 means 500 elapsed. The tests expect 1 for a started step.
    static vex_int32 Begin(iNYXDivisibleTransHandler *h, vex_uint64 tick) { return h->Table->BeginStep(h, tick); }
    // Answers 1 while the transition goes on and 2 once the last phase has been reached.
    static vex_int32 End(iNYXDivisibleTransHandler *h) { return h->Table->EndStep(h); }
    // The handler started at tick 0 and stepped to `tick`, with one order over the whole of dest.
    static void WholeFrame(iNYXDivisibleTransHandler *h, vex_uint64 tick, tNYXBaseBitmap &dest, tNYXBaseBitmap *s1,
                           tNYXBaseBitmap *s2);

    // One work order over whole pictures of the same size, at (0, 0) of each.
    struct tOrder {
        // These keep the providers alive while Data has only plain pointers to them. ProcessArea
        // may put Src1 or Src2 into Data.Dest; ownership stays here, so such an exchange neither
        // leaks nor releases twice.
        tHeld<iNYXScanLineProvider> Dest, Src1, Src2;
        // Starts as all zeros, so offsets a test does not set mean position 0,0.
        tNYXDivisibleData Data{};
        tOrder(tNYXBaseBitmap *dest, tNYXBaseBitmap *s1, tNYXBaseBitmap *s2)
            : Dest(new tNYXScanLineProviderForBaseBitmap(dest, false)),
              Src1(new tNYXScanLineProviderForBaseBitmap(s1, false)),
              Src2(new tNYXScanLineProviderForBaseBitmap(s2, false))
        {
            // The size comes from the destination alone; both sources must be at least as large
            // unless the test narrows the order afterwards.
            Data.Width = static_cast<int32_t>(dest->GetWidth());
            Data.Height = static_cast<int32_t>(dest->GetHeight());
            Data.Dest = Dest.get();
            Data.Src1 = Src1.get();
            Data.Src2 = Src2.get();
        }
    };
};

void TransitionTest::WholeFrame(iNYXDivisibleTransHandler *h, vex_uint64 tick, tNYXBaseBitmap &dest,
                                tNYXBaseBitmap *s1, tNYXBaseBitmap *s2)
{
    // Without this first step the tick below would itself become the start, and the frame would
    // show phase 0.
    Begin(h, 0);
    Begin(h, tick);
    tOrder order(&dest, s1, s2);
    // ASSERT leaves only this function. The calling test goes on and fails on its own comparisons
    // too.
    ASSERT_EQ(h->Table->ProcessArea(h, &order.Data), 0);
}

// ---- registry ----------------------------------------------------------------------------------

// A provider of our own with any name, counting its references.
struct tNamedProvider : iNYXTransHandlerProvider {
    const char16_t *Name;
    // The one reference is that of the test, which usually has the object on its stack. A value of
    // 2 therefore means that the registry holds one as well.
    int Refs = 1;
    // Makes GetName answer -1, to try a provider that cannot tell its name.
    bool FailName = false;
    static const tNYXTransHandlerProviderTable Table;
    explicit tNamedProvider(const char16_t *name) : iNYXTransHandlerProvider{&Table}, Name(name) {}
};
// The entries go by position: size, version, adding a reference, releasing one, the name and the
// start. Releasing only counts down and deletes nothing, which is what allows providers on the
// stack.
const tNYXTransHandlerProviderTable tNamedProvider::Table = {
    sizeof(tNYXTransHandlerProviderTable),
    NYX_TRANS_INTERFACE_VERSION,
    [](iNYXTransHandlerProvider *self) -> int32_t { return ++static_cast<tNamedProvider *>(self)->Refs, 0; },
    [](iNYXTransHandlerProvider *self) -> int32_t { return --static_cast<tNamedProvider *>(self)->Refs, 0; },
    [](iNYXTransHandlerProvider *self, const char16_t **name) -> int32_t {
        auto *p = static_cast<tNamedProvider *>(self);
        if (p->FailName) return -1;
        *name = p->Name;
        return 0;
    },
    [](iNYXTransHandlerProvider *, iNYXSimpleOptionProvider *, iNYXSimpleImageProvider *, int32_t, uint32_t, uint32_t,
       uint32_t, uint32_t, int32_t *, int32_t *, iNYXBaseTransHandler **) -> int32_t { return -1; },
};

// Follows the count of one provider through the registry: 2 after adding, 3 while a lookup result
// is held, 2 after its release and 1 after removal. The names are looked up in between, so the
// built-ins arrive while "scroll" is already taken.
TEST_F(TransitionTest, RegistryFindsBuiltInsOnFirstLookupAndKeepsEarlierNames)
{
    // A plug-in's provider registered before the first lookup keeps its name.
    tNamedProvider early(u"scroll");
    NYXAddTransHandlerProvider(&early);
    EXPECT_EQ(early.Refs, 2);
    for (const char16_t *name : {u"crossfade", u"universal"}) {
        iNYXTransHandlerProvider *p = NYXGetTransHandlerProvider(name);
        const char16_t *got = nullptr;
        EXPECT_EQ(p->Table->GetName(p, &got), 0);
        EXPECT_EQ(U8(ttstr(got)), U8(ttstr(name)));
        // A lookup gives a counted reference, so each successful one in this test is paired with a
        // release.
        NYXTrans::Release(p);
    }
    iNYXTransHandlerProvider *s = NYXGetTransHandlerProvider(u"scroll");
    // The same address shows that adding the built-in providers did not replace the one registered
    // earlier under this name.
    EXPECT_EQ(s, &early);
    NYXTrans::Release(s);

    EXPECT_EQ(ErrorOf([] { NYXGetTransHandlerProvider(u"nothing"); }), "トランジションハンドラ nothing が見つかりません");

    // A second registration of a name raises and the first stays.
    tHeld<iNYXTransHandlerProvider> again(NYXCreateCrossFadeTransProvider());
    iNYXTransHandlerProvider *first = NYXGetTransHandlerProvider(u"crossfade");
    // The registry refuses by name, not by address: the second crossfade provider is a different
    // object. The two lookups around the failed call show that the first one was not replaced.
    EXPECT_EQ(ErrorOf([&] { NYXAddTransHandlerProvider(again.get()); }), "トランジション crossfade は既に登録されています");
    iNYXTransHandlerProvider *still = NYXGetTransHandlerProvider(u"crossfade");
    EXPECT_EQ(still, first);
    NYXTrans::Release(first);
    NYXTrans::Release(still);

    // Removing an unknown name changes nothing; removing a known one drops the registry's reference.
    tNamedProvider unknown(u"unknown");
    NYXRemoveTransHandlerProvider(&unknown);
    // Still the test's own reference only. Had the removal released an object that was not
    // registered, this would be 0.
    EXPECT_EQ(unknown.Refs, 1);
    NYXRemoveTransHandlerProvider(&early);
    EXPECT_EQ(early.Refs, 1);
    // The name stays unknown after the removal, so the built-in providers are added on the first
    // lookup only and not again whenever a name is missing.
    EXPECT_EQ(ErrorOf([] { NYXGetTransHandlerProvider(u"scroll"); }), "トランジションハンドラ scroll が見つかりません");
}

TEST_F(TransitionTest, RegistryRefusesBadTablesAndFailingNames)
{
    tNamedProvider failing(u"x");
    failing.FailName = true;
    EXPECT_EQ(ErrorOf([&] { NYXAddTransHandlerProvider(&failing); }),
              "トランジションハンドラでエラーが発生しました : tNYXTransHandlerProvider::GetName failed");

    // Both are copies of the good table with one field changed, so each refusal can come only from
    // that field.
    tNYXTransHandlerProviderTable newer = tNamedProvider::Table, small = tNamedProvider::Table;
    newer.Version = 2;
    // Claims a table that ends just before StartTransition, so the registry must refuse it by its
    // size alone, without reading the missing entry.
    small.SizeOfSelf = offsetof(tNYXTransHandlerProviderTable, StartTransition);
    for (const tNYXTransHandlerProviderTable *t : {&newer, &small}) {
        iNYXTransHandlerProvider p{t};
        EXPECT_EQ(ErrorOf([&] { NYXAddTransHandlerProvider(&p); }),
                  "トランジションハンドラでエラーが発生しました : unsupported interface table");
    }
    // The refused registration left no reference behind.
    EXPECT_EQ(failing.Refs, 1);
}

// ---- option, image and scan-line providers ------------------------------------------------------

TEST_F(TransitionTest, OptionProviderReadsIntegersStringsAndValues)
{
    // The large number is the highest 64-bit integer. It would not survive a conversion to a
    // floating point value, so the integer has to come through whole.
    auto o = Options(u"%[n: 42, v: void, s: 'first', t: 'second', big: 0x7fffffffffffffff]");
    const tNYXSimpleOptionProviderTable *t = o->Table;
    vex_int64 n = 0;
    EXPECT_EQ(t->GetInteger(o.get(), u"n", &n), 0);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(t->GetInteger(o.get(), u"big", &n), 0);
    EXPECT_EQ(n, INT64_MAX);
    // A void value counts as missing, with the same answer as a name that is not there.
    EXPECT_EQ(t->GetInteger(o.get(), u"v", &n), -1001);
    EXPECT_EQ(t->GetInteger(o.get(), u"missing", &n), -1001);
    // A null destination is allowed here and only asks whether the option exists. GetValue treats
    // the same case as an error and answers -1.
    EXPECT_EQ(t->GetInteger(o.get(), u"n", nullptr), 0);

    // The first text stays valid until the second call.
    const char16_t *first = nullptr, *second = nullptr;
    EXPECT_EQ(t->GetString(o.get(), u"s", &first), 0);
    EXPECT_EQ(U8(ttstr(first)), "first");
    EXPECT_EQ(t->GetString(o.get(), u"t", &second), 0);
    EXPECT_EQ(U8(ttstr(second)), "second");
    EXPECT_EQ(t->GetString(o.get(), u"v", &second), -1001);

    tVEXVariant value;
    EXPECT_EQ(t->GetValue(o.get(), u"n", nullptr), -1);
    EXPECT_EQ(t->GetValue(o.get(), u"s", &value), 0);
    EXPECT_EQ(U8(ttstr(value)), "first");
    EXPECT_EQ(t->Reserved(o.get()), -1002);
    iVEXDispatch2 *object = nullptr;
    EXPECT_EQ(t->GetObject(o.get(), &object), 0);
    ASSERT_NE(object, nullptr);
    // GetObject hands out a reference of its own, which the caller has to release.
    object->Release();

    // Without an options object every option is missing.
    tHeld<iNYXSimpleOptionProvider> none(new tNYXSimpleOptionProvider(tVEXVariantClosure(nullptr, nullptr)));
    EXPECT_EQ(none->Table->GetInteger(none.get(), u"n", &n), -1001);
}

TEST_F(TransitionTest, ImageProviderLoadsGreyOrColourPicturesOnly)
{
    // Two equal rows of four greys: 0x00, 0x40, 0x80 and 0xC0. The last column is looked at again
    // after loading as 8-bit.
    std::vector<uint32_t> ramp(4 * 2);
    for (int i = 0; i < 8; i++) ramp[i] = 0xFF000000u | (i % 4) * 0x404040u;
    ASSERT_TRUE(golden::WritePNG(Path("r.png"), 4, 2, ramp));
    // Only 8 and 32 bits are accepted. Another depth gives a null pointer here and -1 through the
    // table further down.
    EXPECT_EQ(NYXSLPLoadImage(u"r.png", 24, NYXNoColorKey, 4, 2), nullptr);

    tHeld<iNYXScanLineProvider> grey(NYXSLPLoadImage(u"r.png", 8, NYXNoColorKey, 4, 2));
    ASSERT_NE(grey, nullptr);
    int32_t w = 0, h = 0, bpp = 0;
    const void *row = nullptr;
    grey->Table->GetWidth(grey.get(), &w);
    grey->Table->GetHeight(grey.get(), &h);
    grey->Table->GetPixelFormat(grey.get(), &bpp);
    // Packs three checks into one number: width 4, height 2 and 8 bits, or 1 byte, per pixel give
    // 400 + 20 + 1.
    EXPECT_EQ(w * 100 + h * 10 + bpp / 8, 421);
    EXPECT_EQ(grey->Table->GetScanLine(grey.get(), 1, &row), 0);
    EXPECT_EQ(static_cast<const vex_uint8 *>(row)[3], 0xC0);
    // Rows 0 and 1 exist. One past the end and one before the start must be refused, not read.
    EXPECT_EQ(grey->Table->GetScanLine(grey.get(), 2, &row), -1);
    EXPECT_EQ(grey->Table->GetScanLine(grey.get(), -1, &row), -1);

    EXPECT_EQ(ErrorOf([] { NYXSLPLoadImage(u"nothing.png", 8, NYXNoColorKey, 0, 0); }).empty(), false);
    iNYXSimpleImageProvider *images = NYXGetSimpleImageProvider();
    iNYXScanLineProvider *out = nullptr;
    // The function called directly raises for a picture that is not there, while the table entry
    // turns the same failure into -1. Callers behind the table may be written in C and cannot
    // catch an exception.
    EXPECT_EQ(images->Table->LoadImage(images, u"nothing.png", 8, NYXNoColorKey, 0, 0, &out), -1);
    EXPECT_EQ(images->Table->LoadImage(images, u"r.png", 16, NYXNoColorKey, 0, 0, &out), -1);
    EXPECT_EQ(images->Table->LoadImage(images, u"r.png", 32, NYXNoColorKey, 0, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    NYXTrans::Release(out);
}

// ---- crossfade ---------------------------------------------------------------------------------

TEST_F(TransitionTest, CrossfadeBlendsAtThePhaseOfTheTickWithTheRoutineOfTheSurface)
{
    // The two pictures have different alpha (0x80 and 0xFF), so using the wrong one of the three
    // blend routines changes the result. With equal opaque alpha they could agree.
    auto s1 = Picture(7, 3, [](int x, int y) { return 0x80000000u | (x * 30) << 16 | (y * 70) << 8 | 0x11; });
    auto s2 = Picture(7, 3, [](int x, int y) { return 0xFF000000u | (y * 40) << 16 | 0x3300 | (x * 20); });
    struct tCase {
        vex_int Type;
        void (*Routine)(vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int);
    };
    // One or two examples for each kind of surface: plain blending for types without alpha, the _d
    // routine for ltAlpha and the Photoshop-like types, and the _a routine for ltAddAlpha.
    const tCase cases[] = {{ltOpaque, NYXPixelOpTable.NYXConstAlphaBlend_SD},
                           {ltAdditive, NYXPixelOpTable.NYXConstAlphaBlend_SD},
                           {ltAlpha, NYXPixelOpTable.NYXConstAlphaBlend_SD_d},
                           {ltPsExclusion, NYXPixelOpTable.NYXConstAlphaBlend_SD_d},
                           {ltAddAlpha, NYXPixelOpTable.NYXConstAlphaBlend_SD_a}};
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Type);
        int32_t type = -1, update = -1;
        auto h = Start(u"crossfade", u"%[time: 1000]", c.Type, 7, 3, 7, 3, &type, &update);
        // Both answers in one number: transition type 1 and update type 0.
        EXPECT_EQ(type * 10 + update, 10); // exchange, per area
        EXPECT_EQ(Begin(h.get(), 10000), 1);
        // 500 of 1000 milliseconds gives 500 * 255 / 1000 = 127.5, cut to phase 127, the value
        // used for the expected row below.
        EXPECT_EQ(Begin(h.get(), 10500), 1);
        tNYXBaseBitmap dest(7, 3, 32);
        tOrder order(&dest, s1.get(), s2.get());
        EXPECT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        // Between the two ends the handler writes into the given destination and leaves the
        // pointer alone; only phase 0 and the last phase redirect it.
        EXPECT_EQ(order.Data.Dest, order.Dest.get());
        for (int y = 0; y < 3; y++) {
            vex_uint32 want[7];
            c.Routine(want, static_cast<const vex_uint32 *>(s1->GetScanLine(y)),
                      static_cast<const vex_uint32 *>(s2->GetScanLine(y)), 7, 127);
            for (int x = 0; x < 7; x++) EXPECT_EQ(At(dest, x, y), want[x]) << x << "," << y;
        }
        EXPECT_EQ(End(h.get()), 1);
    }
}

TEST_F(TransitionTest, CrossfadeOfEveryLayerTypeKeepsTheAlphaOfItsFace)
{
    auto s1 = Picture(5, 2, [](int x, int y) { return 0x40000000u | (x * 50) << 16 | (y * 90) << 8 | 0x22; });
    auto s2 = Picture(5, 2, [](int x, int y) { return 0xC0000000u | (y * 60) << 16 | 0x4400 | (x * 30); });
    for (const layertypecases::tLayerTypeCase &c : layertypecases::LayerTypeCases) {
        SCOPED_TRACE(c.Constant);
        // The routine follows from the face listed with each type: dfAlpha takes _d, dfAddAlpha
        // takes _a and the rest take the plain one.
        const auto routine = c.Face == dfAlpha      ? NYXPixelOpTable.NYXConstAlphaBlend_SD_d
                             : c.Face == dfAddAlpha ? NYXPixelOpTable.NYXConstAlphaBlend_SD_a
                                                    : NYXPixelOpTable.NYXConstAlphaBlend_SD;
        // The type is listed by its script constant, so evaluating it also checks that the script
        // engine knows the name and that its number suits the handler.
        auto h = Start(u"crossfade", u"%[time: 1000]", vex_int(Eval(ttstr(c.Constant)).AsInteger()), 5, 2, 5, 2);
        EXPECT_EQ(Begin(h.get(), 10000), 1);
        EXPECT_EQ(Begin(h.get(), 10500), 1);
        tNYXBaseBitmap dest(5, 2, 32);
        tOrder order(&dest, s1.get(), s2.get());
        EXPECT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        for (int y = 0; y < 2; y++) {
            vex_uint32 want[5];
            routine(want, static_cast<const vex_uint32 *>(s1->GetScanLine(y)),
                    static_cast<const vex_uint32 *>(s2->GetScanLine(y)), 5, 127);
            for (int x = 0; x < 5; x++) EXPECT_EQ(At(dest, x, y), want[x]) << x << "," << y;
        }
        EXPECT_EQ(End(h.get()), 1);
    }
}

// Times of 0, 1 and -5 all act as 2 milliseconds, so there is exactly one tick between start and
// end. Each end redirects the order to a source instead of copying pixels, which the caller must
// expect when it reads the destination back.
TEST_F(TransitionTest, CrossfadeEndsHandBackTheSourcesAndShortTimesActAsTwo)
{
    for (const char16_t *time : {u"%[time: 0]", u"%[time: 1]", u"%[time: -5]"}) {
        auto h = Start(u"crossfade", time, ltOpaque, 2, 2, 2, 2);
        auto s1 = Picture(2, 2, [](int, int) { return 0xFF000000u; });
        auto s2 = Picture(2, 2, [](int, int) { return 0xFF0000FEu; });
        tNYXBaseBitmap dest(2, 2, 32);
        tOrder order(&dest, s1.get(), s2.get());
        // A single pixel at 1,0 of the first picture and 0,1 of the second. Different offsets show
        // which source's position ends up in DestLeft and DestTop.
        order.Data.Src1Left = 1, order.Data.Src2Top = 1, order.Data.Width = 1, order.Data.Height = 1;
        // Phase 0: the destination's picture unchanged.
        Begin(h.get(), 50);
        EXPECT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        EXPECT_EQ(order.Data.Dest, order.Src1.get());
        // The destination position now names the pixel in Src1: left 1 and top 0 give 10. At the
        // end Src2 with left 0 and top 1 gives 1.
        EXPECT_EQ(order.Data.DestLeft * 10 + order.Data.DestTop, 10);
        // One millisecond of two: half way.
        Begin(h.get(), 51);
        // The previous order replaced the destination and its position. Without putting them back
        // this step would write into s1.
        order.Data.Dest = order.Dest.get(), order.Data.DestLeft = order.Data.DestTop = 0;
        EXPECT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        vex_uint32 half;
        const vex_uint32 a = At(*s1, 1, 0), b = At(*s2, 0, 1);
        // 1 of 2 milliseconds is 127 of 255, the same rounding down as with longer times.
        NYXPixelOpTable.NYXConstAlphaBlend_SD(&half, &a, &b, 1, 127);
        EXPECT_EQ(At(dest, 0, 0), half);
        EXPECT_EQ(End(h.get()), 1);
        // The end: the source's picture.
        Begin(h.get(), 52);
        EXPECT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        EXPECT_EQ(order.Data.Dest, order.Src2.get());
        EXPECT_EQ(order.Data.DestLeft * 10 + order.Data.DestTop, 1);
        EXPECT_EQ(End(h.get()), 2);
    }
}

TEST_F(TransitionTest, PhasesNeverOverflow)
{
    // A tick before the first gives phase 0; the longest time and tick give the last phase.
    auto h = Start(u"crossfade", u"%[time: 0x7fffffffffffffff]", ltOpaque, 1, 1, 1, 1);
    auto s1 = Picture(1, 1, [](int, int) { return 0xFF000000u; });
    auto s2 = Picture(1, 1, [](int, int) { return 0xFFFFFFFFu; });
    tNYXBaseBitmap dest(1, 1, 32);
    tOrder order(&dest, s1.get(), s2.get());
    Begin(h.get(), 1000);
    // Ten is before the start at 1000. An unsigned difference would wrap to a huge elapsed time
    // and jump to the end; the expected redirect to Src1 shows phase 0.
    Begin(h.get(), 10);
    h->Table->ProcessArea(h.get(), &order.Data);
    EXPECT_EQ(order.Data.Dest, order.Src1.get());
    // The elapsed time equals the longest possible duration. Multiplying it by the number of
    // phases in 64 bits would overflow, yet the step has to be recognised as the last.
    Begin(h.get(), 1000 + static_cast<vex_uint64>(INT64_MAX));
    EXPECT_EQ(End(h.get()), 2);

    // A vague beyond 2^30 is held there: the last phase is 2^30 + 255.
    std::vector<uint32_t> grey(4, 0xFF000000u);
    ASSERT_TRUE(golden::WritePNG(Path("g.png"), 2, 2, grey));
    // The vague asked for is 2^47 - 1. With a time of 2, tick 1 is half way and tick 2 the end, so
    // both a middle phase and the last one are worked out from the limited value.
    auto u = Start(u"universal", u"%[time: 2, rule: 'g.png', vague: 0x7fffffffffff]", ltOpaque, 2, 2, 2, 2);
    Begin(u.get(), 0);
    Begin(u.get(), 1);
    EXPECT_EQ(End(u.get()), 1);
    tNYXBaseBitmap d2(2, 2, 32);
    auto a = Picture(2, 2, [](int, int) { return 0xFF102030u; });
    tOrder o2(&d2, a.get(), a.get());
    // Blending in the middle of such a wide range must succeed too; both sources are the same
    // picture because only the return value is of interest.
    EXPECT_EQ(u->Table->ProcessArea(u.get(), &o2.Data), 0);
    Begin(u.get(), 2);
    EXPECT_EQ(End(u.get()), 2);
}

// ---- universal ---------------------------------------------------------------------------------

TEST_F(TransitionTest, UniversalFollowsTheRuleThroughTheTable)
{
    std::vector<uint32_t> ramp(256 * 16);
    // Each column x has the grey value x, so a pixel's rule value can be read from its column in
    // the checks below.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 256; x++) ramp[y * 256 + x] = 0xFF000000u | x * 0x010101u;
    ASSERT_TRUE(golden::WritePNG(Path("rule.png"), 256, 16, ramp));
    auto s1 = Picture(256, 16, [](int x, int y) { return 0xFF000000u | (x ^ y) << 16 | 0x2000 | y; });
    auto s2 = Picture(256, 16, [](int x, int y) { return 0xFF000000u | 0x400000 | (255 - x) << 8 | (y * 9); });
    // Without a vague option the width is 64, so the last phase is 255 + 64 = 319. A time of 3190
    // then makes each phase last 10 milliseconds, and tick phase * 10 hits it exactly.
    auto h = Start(u"universal", u"%[time: 3190, rule: 'rule.png']", ltOpaque, 256, 16, 256, 16);
    Begin(h.get(), 0);
    for (vex_int phase : {1, 40, 64, 100, 200, 300, 318}) {
        SCOPED_TRACE(phase);
        Begin(h.get(), static_cast<vex_uint64>(phase) * 10);
        tNYXBaseBitmap dest(256, 16, 32);
        tOrder order(&dest, s1.get(), s2.get());
        // A part of the layer, written at another place of the destination.
        order.Data.Left = 3, order.Data.Top = 2, order.Data.Width = 250, order.Data.Height = 12;
        order.Data.Src1Left = order.Data.Src2Left = 3, order.Data.Src1Top = order.Data.Src2Top = 2;
        // Column 3 of the layer goes to column 1 and row 2 to row 4, hence x - 2 and y + 2 in the
        // comparison.
        order.Data.DestLeft = 1, order.Data.DestTop = 4;
        ASSERT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        for (int y = 2; y < 14; y++)
            for (int x = 3; x < 253; x++) {
                const vex_uint32 a = At(*s1, x, y), b = At(*s2, x, y);
                vex_uint32 want;
                // Rule values at or above the phase still show the first picture, and those more
                // than 64 below it already show the second. Between them the blend level falls
                // with the rule value: at phase 100, column 68 gives 255 - 32 * 255 / 64 = 128.
                if (x >= phase)
                    want = a;
                else if (x < phase - 64)
                    want = b;
                else {
                    const vex_int level = 255 - ((x - phase + 64) * 255) / 64;
                    NYXPixelOpTable.NYXConstAlphaBlend_SD(&want, &a, &b, 1, level);
                }
                ASSERT_EQ(At(dest, x - 2, y + 2), want) << x << "," << y;
            }
        EXPECT_EQ(End(h.get()), 1);
    }
    Begin(h.get(), 3190);
    EXPECT_EQ(End(h.get()), 2);

    // A wide vague blends every pixel through the table.
    auto wide = Start(u"universal", u"%[time: 1000, rule: 'rule.png', vague: 600]", ltAlpha, 256, 16, 256, 16);
    tNYXBaseBitmap dest(256, 16, 32);
    WholeFrame(wide.get(), 500, dest, s1.get(), s2.get());
    vex_uint32 table[256];
    // The last phase is 255 + 600 = 855, and 500 of 1000 milliseconds gives 427. That is above the
    // highest rule value and less than 600, so no pixel belongs wholly to either picture. ltAlpha
    // needs the _d variants.
    NYXPixelOpTable.NYXInitUnivTransBlendTable_d(table, 427, 600);
    tNYXBaseBitmap rule(256, 16, 8);
    // The rule is loaded as 8-bit grey here as well, so the expected rows use a rule bitmap made
    // from the same file.
    NYXLoadGraphic(&rule, u"rule.png", 0x2ffffff, 256, 16, ilmGray);
    for (int y = 0; y < 16; y++) {
        vex_uint32 want[256];
        NYXPixelOpTable.NYXUnivTransBlend_d(want, static_cast<const vex_uint32 *>(s1->GetScanLine(y)),
                                            static_cast<const vex_uint32 *>(s2->GetScanLine(y)),
                                            static_cast<const vex_uint8 *>(rule.GetScanLine(y)), table, 256);
        for (int x = 0; x < 256; x++) ASSERT_EQ(At(dest, x, y), want[x]) << x << "," << y;
    }
}

TEST_F(TransitionTest, StartErrorsNameTheOptionTheRuleAndTheSizes)
{
    tHeld<iNYXTransHandlerProvider> p(NYXGetTransHandlerProvider(u"universal"));
    auto start = [&](const ttstr &options, vex_uint w2, vex_uint h2) {
        auto o = Options(options);
        iNYXBaseTransHandler *h = nullptr;
        p->Table->StartTransition(p.get(), o.get(), NYXGetSimpleImageProvider(), ltOpaque, 640, 480, w2, h2, nullptr,
                                  nullptr, &h);
        // Reached only if StartTransition returns at all. The cases below expect it to raise, so
        // coming back is a failure whatever the answer was.
        ADD_FAILURE() << "started";
    };
    EXPECT_EQ(ErrorOf([&] { start(u"%[time: 10]", 640, 480); }), "オプション rule を指定してください");
    EXPECT_EQ(ErrorOf([&] { start(u"%[rule: 'x.png']", 640, 480); }), "オプション time を指定してください");
    EXPECT_EQ(ErrorOf([&] { start(u"%[time: 10, rule: 'nothing.png']", 640, 480); }),
              "ルール画像 nothing.png を読み込むことができません");
    // The picture does not exist here either, but the message is about the sizes: they are
    // compared before the rule is loaded. The message puts the source's 800x600, the second pair
    // of arguments, first.
    EXPECT_EQ(ErrorOf([&] { start(u"%[time: 10, rule: 'nothing.png']", 800, 600); }),
              "トランジション元(800x600)とトランジション先(640x480)のレイヤのサイズが一致しません");
    // Null options or handler pointer: -1.
    iNYXBaseTransHandler *h = nullptr;
    // Missing pointers are answered with -1 instead of a raised message, and before the image
    // provider, also null here, is needed.
    EXPECT_EQ(p->Table->StartTransition(p.get(), nullptr, nullptr, ltOpaque, 1, 1, 1, 1, nullptr, nullptr, &h), -1);
    auto o = Options(u"%[time: 10]");
    EXPECT_EQ(p->Table->StartTransition(p.get(), o.get(), nullptr, ltOpaque, 1, 1, 1, 1, nullptr, nullptr, nullptr), -1);
}

// ---- scroll ------------------------------------------------------------------------------------

TEST_F(TransitionTest, ScrollPlacesBothPicturesLikeTheModel)
{
    const int w = 9, h = 5;
    auto s1 = Picture(w, h, [](int x, int y) { return 0x01000000u | x << 8 | y; });
    auto s2 = Picture(w, h, [](int x, int y) { return 0x02000000u | x << 8 | y; });
    const vex_uint32 untouched = 0xDEADBEEF;
    // The value 4 for from and 3 for stay lie outside the choices the model moves pictures for.
    // They are included to pin what happens then: both pictures stay at 0,0 with the second in
    // front.
    for (int from = 0; from < 5; from++)
        for (int stay = 0; stay < 4; stay++)
            for (int phase : {2, 4}) {
                SCOPED_TRACE(testing::Message() << "from " << from << " stay " << stay << " phase " << phase);
                int32_t update = -1;
                const ttstr options = ttstr(u"%[time: 100, from: ") + ttstr(from) + u", stay: " + ttstr(stay) + u"]";
                auto handler = Start(u"scroll", options, ltOpaque, w, h, w, h, nullptr, &update);
                EXPECT_EQ(update, 1);
                const int size = from == 0 || from == 2 ? w : h;
                // Phase p at time 100: tick p * 100 / size, rounded up.
                Begin(handler.get(), 0);
                // The phase is the elapsed time times the size, divided by 100 and cut. For phase
                // 4 at size 9 the rounded-up tick is 45, and 45 * 9 / 100 = 4.05 gives 4 again;
                // tick 44 would give only 3.
                Begin(handler.get(), static_cast<vex_uint64>((phase * 100 + size - 1) / size));
                tNYXBaseBitmap dest(w, h, 32);
                // Filled with a value neither picture contains, so a pixel the handler leaves out
                // shows up as a difference.
                dest.Fill({0, 0, w, h}, untouched);
                tOrder order(&dest, s1.get(), s2.get());
                ASSERT_EQ(handler->Table->ProcessArea(handler.get(), &order.Data), 0);
                // The model: where each picture lies, and which one is in front.
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                if (from < 4 && stay < 3) {
                    // The references pick the axis: even values of from move x, odd ones y. The
                    // rest of the model can then use one formula for all four directions.
                    int &o1 = from % 2 == 0 ? x1 : y1, &o2 = from % 2 == 0 ? x2 : y2;
                    // For from 0, width 9 and phase 2 the first picture lies at 2 and the second
                    // at -7, side by side and filling the width. For from 2 they lie at -2 and 7.
                    const int m1 = from < 2 ? phase : -phase, m2 = from < 2 ? phase - size : size - phase;
                    // A stay of 1 keeps the first picture in place and 2 keeps the second; the
                    // other one still moves.
                    if (stay != 1) o1 = m1;
                    if (stay != 2) o2 = m2;
                }
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++) {
                        const bool in1 = x - x1 >= 0 && x - x1 < w && y - y1 >= 0 && y - y1 < h;
                        const bool in2 = x - x2 >= 0 && x - x2 < w && y - y2 >= 0 && y - y2 < h;
                        const vex_uint32 p1 = in1 ? At(*s1, x - x1, y - y1) : untouched;
                        const vex_uint32 p2 = in2 ? At(*s2, x - x2, y - y2) : untouched;
                        // Where the pictures overlap, the second is in front unless it is the one
                        // that stays (stay 2); then the first slides away over it.
                        const vex_uint32 want = stay == 2 ? (in1 ? p1 : p2) : (in2 ? p2 : p1);
                        ASSERT_EQ(At(dest, x, y), want) << x << "," << y;
                    }
            }
}

TEST_F(TransitionTest, ScrollFromTheLeftWithTheDestinationStaying)
{
    // Two rows, and pictures larger than the caches (their parts copied past them).
    for (int h : {2, 1000}) {
        // The time equals the width, so tick 100 means exactly 100 pixels of movement in both
        // sizes.
        const int w = h == 2 ? 640 : 1200;
        // The column is stored above the low 10 bits and the row in them, which works because the
        // rows stay below 1024. Each pixel then tells where it came from.
        auto s1 = Picture(w, h, [](int x, int y) { return 0x01000000u | x << 10 | y; });
        auto s2 = Picture(w, h, [](int x, int y) { return 0x02000000u | x << 10 | y; });
        const ttstr options = ttstr(u"%[time: ") + ttstr(w) + u", from: 0, stay: 1]";
        auto handler = Start(u"scroll", options, ltOpaque, w, h, w, h);
        tNYXBaseBitmap dest(w, h, 32);
        WholeFrame(handler.get(), 100, dest, s1.get(), s2.get());
        // Three rows are enough to catch errors at the top, in the middle and at the end. In the
        // first 100 columns the second picture shows its right edge: at width 640, column 0 comes
        // from its column 540.
        for (int y : {0, h / 2, h - 1})
            for (int x = 0; x < w; x++)
                ASSERT_EQ(At(dest, x, y), x < 100 ? 0x02000000u | (w - 100 + x) << 10 | y : 0x01000000u | x << 10 | y) << x;
    }
}

// ---- a provider in C ----------------------------------------------------------------------------

TEST_F(TransitionTest, ProviderInCSeesOptionsAndSizesAndWritesOrRedirects)
{
    void *module = dlopen(WYFR_TRANS_TEST_PROVIDER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto provider = reinterpret_cast<iNYXTransHandlerProvider *(*)()>(dlsym(module, "TestTransProvider"))();
    auto *record = reinterpret_cast<TestTransRecord *(*)()>(dlsym(module, "TestTransRecordOf"))();
    NYXAddTransHandlerProvider(provider);
    // The only reference counted is the registry's; the pointer obtained from the module adds
    // none, so this test does not release it.
    EXPECT_EQ(record->ProviderRefs, 1);

    auto s1 = Picture(4, 3, [](int x, int y) { return 0x100u * x + y; });
    auto s2 = Picture(4, 3, [](int x, int y) { return 0x10000u * x + y; });
    for (int mode = 1; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        auto h = Start(u"ctest", ttstr(u"%[mode: ") + ttstr(mode) + u", color: 0x12345678, label: 'hello']", ltAlpha, 4,
                       3, 5, 6);
        EXPECT_EQ(record->SurfaceType, ltAlpha);
        // The sizes 4x3 and 5x6 packed as 4356. They differ on purpose, since this provider does
        // not compare them and a swapped argument would be visible.
        EXPECT_EQ(record->W1 * 1000 + record->H1 * 100 + record->W2 * 10 + record->H2, 4356u);
        EXPECT_EQ(U8(ttstr(reinterpret_cast<const char16_t *>(record->Label))), "hello");
        tNYXBaseBitmap dest(4, 3, 32);
        dest.Fill({0, 0, 4, 3}, 0);
        tOrder order(&dest, s1.get(), s2.get());
        // Only the redirect to the second source can bring this 2 into DestLeft, which is checked
        // for mode 2.
        order.Data.Src2Left = 2;
        EXPECT_EQ(h->Table->ProcessArea(h.get(), &order.Data), 0);
        // Indexed by mode, so entry 0 only fills the place.
        iNYXScanLineProvider *wanted[] = {nullptr, order.Src1.get(), order.Src2.get(), order.Dest.get()};
        EXPECT_EQ(order.Data.Dest, wanted[mode]);
        EXPECT_EQ(At(dest, 3, 2), mode == 3 ? 0x12345678u : 0u);
        if (mode == 2) { EXPECT_EQ(order.Data.DestLeft, 2); }
    }
    EXPECT_EQ(record->LiveHandlers, 0);
    // Must come before dlclose: the registry's reference is released through the provider's table,
    // and that code goes away with the module.
    NYXRemoveTransHandlerProvider(provider);
    EXPECT_EQ(record->ProviderRefs, 0);
    dlclose(module);
}

// ---- layers in transition ----------------------------------------------------------------------

// A native script object: calling it (or any member) runs OnCall and answers Value.
struct tNativeObject : tVEXDispatch {
    std::function<void(const vex_char *name)> OnCall;
    vex_int64 Value = 0;
    vex_int32 CallMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *result, vex_int,
                         tVEXVariant **, iVEXDispatch2 *) override
    {
        // Runs before Value is read, so a callback may still change the answer. It may also raise,
        // and then no result is written.
        if (OnCall) OnCall(name);
        if (result) *result = tVEXVariant(Value);
        return VEX_STATUS_OK;
    }
};

class LayerTransitionTest : public layertree::tTreeFixture {
protected:
    void SetUp() override
    {
        // The option is set before the script engine and the layer tree start, so it is already in
        // place when the first transition uses continuous events.
        NYXSetCommandLine(u"-contfreq", u"0");
        NYXRestartScriptEngine();
        NYXClearTransHandlerProviders();
        tTreeFixture::SetUp();
        Clock = Native();
        // An opaque black ground makes the composed picture predictable wherever no test layer
        // lies.
        Primary->GetMainImage()->Fill({0, 0, 200, 200}, 0xFF000000);
    }
    void TearDown() override
    {
        // The tree goes first, so layers still in transition let go of their handlers. Then the
        // emptied event slots are cleaned, the timing thread is released, and the providers and
        // the engine follow.
        tTreeFixture::TearDown();
        NYXDeliverContinuousEvent(); // empties the removed slots
        NYXReleaseContinuousCallLimitThread();
        NYXClearTransHandlerProviders();
        NYXUninitScriptEngine();
    }
    tNativeObject *Native()
    {
        auto *o = new tNativeObject();
        Objects.push_back(o);
        return o;
    }
    // A visible 20 x 10 ltAlpha layer under the primary layer, its image filled with colour, owned by a
    // native object whose calls are counted by name in Calls.
    tVEXNI_BaseLayer *Layer(vex_int left, vex_int top, vex_uint32 colour, vex_int w = 20, vex_int h = 10)
    {
        tNativeObject *owner = Native();
        // An object called directly has no member name; it is recorded as "()" so that it cannot
        // be mistaken for an event.
        owner->OnCall = [this](const vex_char *name) { Calls.push_back(name ? U8(ttstr(name)) : "()"); };
        auto *layer = new tVEXNI_BaseLayer();
        layer->ConstructLayer(Window, Primary, owner);
        Layers.push_back(layer);
        layer->SetPosition(left, top);
        layer->SetSize(w, h);
        // The image gets the layer's own size before it is filled, so the colour covers the whole
        // visible area.
        layer->SetImageSize(w, h);
        layer->GetMainImage()->Fill({0, 0, w, h}, colour);
        layer->SetVisible(true);
        return layer;
    }
    // Options as a script dictionary, with the clock as "callback" when asked.
    tVEXVariant Options(const ttstr &expression, bool clock)
    {
        tVEXVariant v = Eval(expression);
        if (clock) {
            // The clock serves both as the object to call and as its context. The transition asks
            // it for the current tick instead of reading real time, which makes the phases
            // repeatable.
            tVEXVariant cb(static_cast<iVEXDispatch2 *>(Clock), static_cast<iVEXDispatch2 *>(Clock));
            v.AsObjectNoAddRef()->SetMember(VEX_FLAG_CREATE_MEMBER, u"callback", nullptr, &cb, v.AsObjectNoAddRef());
        }
        return v;
    }
    void Start(tVEXNI_BaseLayer *d, const ttstr &name, const ttstr &options, tVEXNI_BaseLayer *s, bool clock = true,
               bool children = false)
    {
        // The closure passed on holds no reference, so this variable has to last until
        // StartTransition has returned.
        tVEXVariant o = Options(options, clock);
        d->StartTransition(name, children, o.AsObjectClosureNoAddRef(), s);
    }
    // One drawing pass of the whole tree at the clock's tick.
    void Pass(vex_int64 tick)
    {
        // The value is set before composing, because the step inside CompositeUpdates reads the
        // tick through the callback.
        Clock->Value = tick;
        Manager()->CompositeUpdates();
    }
    int Count(const std::string &name) const { return static_cast<int>(std::count(Calls.begin(), Calls.end(), name)); }

    tNativeObject *Clock = nullptr;
    std::vector<std::string> Calls;
};

// Follows one exchange transition from start to end: no idle stepping, a blended frame half way,
// then the swap of place and visibility with exactly one completion event.
TEST_F(LayerTransitionTest, CrossfadeDrawsTheFrameAndExchangesTheLayersAtTheEnd)
{
    tVEXNI_BaseLayer *d = Layer(10, 10, 0xFF0000FF);
    tVEXNI_BaseLayer *s = Layer(50, 60, 0xFFFF0000);
    s->SetVisible(false);
    Start(d, u"crossfade", u"%[time: 1000, selfupdate: 1]", s);
    EXPECT_TRUE(d->InTransition());
    EXPECT_TRUE(d->InImageTransition());
    // With "selfupdate" the idle passes leave it alone: the clock is not even asked.
    int asked = 0;
    Clock->OnCall = [&](const vex_char *) { asked++; };
    NYXDeliverContinuousEvent();
    EXPECT_EQ(asked, 0);
    Pass(500);
    tNYXBaseBitmap frame(20, 10, 32);
    // Draws the current frame into a bitmap of the test, without going through the device. Both
    // layers are ltAlpha, so the expected colour uses the _d routine at 500 * 255 / 1000 = 127.
    d->TransitionDrawSelf(&frame, 0, 0, {0, 0, 20, 10});
    vex_uint32 want;
    const vex_uint32 a = 0xFF0000FF, b = 0xFFFF0000;
    NYXPixelOpTable.NYXConstAlphaBlend_SD_d(&want, &a, &b, 1, 127);
    EXPECT_EQ(frame.GetPoint(7, 3), want);
    EXPECT_EQ(Count("onTransitionCompleted"), 0);

    // At the end s takes the place 10,10 and becomes visible, while d moves to 50,60 and takes
    // over the hidden state.
    Pass(1000); // the last phase: EndStep finishes, the layers trade places
    EXPECT_FALSE(d->InTransition());
    EXPECT_EQ(Count("onTransitionCompleted"), 1);
    EXPECT_EQ(RectTextOf(s->GetRect()), "10,10,30,20");
    EXPECT_EQ(RectTextOf(d->GetRect()), "50,60,70,70");
    EXPECT_TRUE(s->GetVisible());
    EXPECT_FALSE(d->GetVisible());
    // One more pass after the end, to show that the event is not sent a second time.
    Pass(1100);
    EXPECT_EQ(Count("onTransitionCompleted"), 1);
}

// The frames reach the device's picture as the routines make them at the picture's own columns: a
// layer at an odd and an even column, of odd width, the whole picture and parts starting on odd and
// even columns composed again.
TEST_F(LayerTransitionTest, FramesReachTheDevicePictureAtTheirColumns)
{
    constexpr vex_int W = 21, H = 6, Top = 20, P = 200;
    // The multiplication scatters the bits of the coordinates, so neighbouring pixels differ and a
    // shift by one column is noticed. Columns divisible by 3 are made opaque and the others keep a
    // scattered alpha, although the layers are ltOpaque.
    auto noise = [](tVEXNI_BaseLayer *l, vex_uint32 seed) {
        for (vex_int y = 0; y < H; y++)
            for (vex_int x = 0; x < W; x++)
                l->GetMainImage()->SetPoint(x, y, (vex_uint32(x * 7 + y * 13) * 2654435761u ^ seed) | (x % 3 ? 0 : 0xFF000000u));
    };
    Pass(0);
    for (const char16_t *name : {u"crossfade", u"scroll"})
        for (vex_int left : {11, 12}) {
            SCOPED_TRACE(U8(ttstr(name)) + " at " + std::to_string(left));
            tVEXNI_BaseLayer *d = Layer(left, Top, 0, W, H), *s = Layer(left, Top, 0, W, H);
            d->SetType(ltOpaque);
            s->SetType(ltOpaque);
            noise(d, 0x1234567);
            noise(s, 0x7654321);
            s->SetVisible(false);
            // The model: the primary's black with the frame at the layer's place, made on a bitmap of
            // the picture's size so that each row starts on the picture's alignment.
            tNYXBaseBitmap want(P, P, 32);
            want.Fill({0, 0, P, P}, 0xFF000000);
            for (vex_int y = 0; y < H; y++) {
                // The expected row is written at the layer's real column of the picture. The blend
                // routine therefore starts at the same alignment as in the composition, which
                // matters if its result depends on that.
                auto *out = static_cast<vex_uint32 *>(want.GetScanLineForWrite(Top + y)) + left;
                const auto *a = static_cast<const vex_uint32 *>(d->GetMainImage()->GetScanLine(y));
                const auto *b = static_cast<const vex_uint32 *>(s->GetMainImage()->GetScanLine(y));
                if (name[0] == u'c') {
                    NYXPixelOpTable.NYXConstAlphaBlend_SD(out, a, b, W, 127);
                } else {
                    // Phase 10 of 21: the destination's picture moved right by 10, the source's after it.
                    for (vex_int x = 0; x < W; x++) out[x] = x >= 10 ? a[x - 10] : b[x + 11];
                }
            }
            // Set back before each start, as the previous round left the clock at 500.
            Clock->Value = 0;
            Start(d, name, u"%[time: 1000, selfupdate: 1, from: 0, stay: 0]", s);
            // The value -1 means the whole picture. The parts from 3 and 4 are 17 wide and end at
            // 20 and 21, so they cut through the layer, which starts at 11 or 12 and is 21 wide.
            for (vex_int from : {-1, 3, 4}) {
                tNYXBaseBitmap *picture = Device()->GetPicture();
                tNYXRect part{0, 0, P, P};
                if (from < 0) {
                    Primary->Update();
                } else {
                    // A part composed again over a cleared picture: only it is drawn.
                    picture->Fill({0, 0, P, P}, 0);
                    part = {from, 0, from + 17, P};
                    Manager()->InvalidateArea(part);
                }
                // Each pass uses the same tick, so the phase stays the same and only the composed
                // area differs.
                Pass(500);
                // The pointer was taken before the pass. If the device had changed to another
                // bitmap, the comparison below would read the wrong one.
                ASSERT_EQ(picture, Device()->GetPicture());
                // Counted and checked once, so a wrong frame gives one message instead of up to
                // 40000.
                int wrong = 0;
                for (vex_int y = 0; y < P; y++)
                    for (vex_int x = 0; x < P; x++) {
                        const bool inside = x >= part.left && x < part.right;
                        wrong += picture->GetPoint(x, y) != (inside ? want.GetPoint(x, y) : 0u);
                    }
                EXPECT_EQ(wrong, 0) << "from " << from;
            }
            // Ends the running transition before the next round makes new layers at the same
            // place. The old ones are hidden so that they do not show in its picture.
            d->InvalidateTransitions();
            d->SetVisible(false);
            s->SetVisible(false);
        }
}

TEST_F(LayerTransitionTest, StartErrorsLeaveNothingHeld)
{
    void *module = dlopen(WYFR_TRANS_TEST_PROVIDER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto *provider = reinterpret_cast<iNYXTransHandlerProvider *(*)()>(dlsym(module, "TestTransProvider"))();
    auto *record = reinterpret_cast<TestTransRecord *(*)()>(dlsym(module, "TestTransRecordOf"))();
    NYXAddTransHandlerProvider(provider);
    tVEXNI_BaseLayer *d = Layer(0, 0, 0xFF000000);
    tVEXNI_BaseLayer *s = Layer(0, 0, 0xFF000000);
    tVEXNI_BaseLayer *big = Layer(0, 0, 0xFF000000, 30, 10);
    struct tCase {
        const char16_t *Name, *Options;
        tVEXNI_BaseLayer *Source;
        const char *Error;
    };
    // The messages of the table below get this prefix unless they begin with an exclamation mark,
    // which marks a complete text of their own.
    const std::string failed = "トランジションハンドラでエラーが発生しました : ";
    const tCase cases[] = {
        {u"ctest", u"%[fail: 1]", s, "iNYXTransHandlerProvider::StartTransition failed"},
        {u"ctest", u"%[type: 2]", s, "Unknown transition type"},
        {u"ctest", u"%[updatetype: 3]", s, "Unknown update type"},
        {u"ctest", u"%[updatetype: 2]", s, "Update type of tutGiveUpdate is not yet supported"},
        {u"ctest", u"%[]", nullptr, "!トランジション元を指定してください"},
        {u"crossfade", u"%[time: 10]", big, "!トランジション元(30x10)とトランジション先(20x10)のレイヤのサイズが一致しません"},
        {u"nothing", u"%[]", s, "!トランジションハンドラ nothing が見つかりません"},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Error);
        const std::string want = c.Error[0] == '!' ? std::string(c.Error + 1) : failed + c.Error;
        EXPECT_EQ(ErrorOf([&] { Start(d, c.Name, c.Options, c.Source, false); }), want);
        EXPECT_FALSE(d->InTransition());
        // For the wrong types the provider may already have made a handler when the layer refuses
        // it. It must be released by then, and only the registry's reference to the provider may
        // remain.
        EXPECT_EQ(record->LiveHandlers, 0);
        EXPECT_EQ(record->ProviderRefs, 1);
    }
    // A second start and a mutual source.
    Start(d, u"ctest", u"%[]", s, false);
    // The first transition is still running, so a second one on the same layer is refused.
    EXPECT_EQ(ErrorOf([&] { Start(d, u"ctest", u"%[]", s, false); }),
              "現在のトランジションを停止させてから新しいトランジションを開始してください。同じレイヤに対して複数のトランジションを同時に実行しようとするとこのエラーが発生します");
    // d already takes its picture from s. If s took its own from d, composing either one would
    // need the other first.
    EXPECT_EQ(ErrorOf([&] { Start(s, u"ctest", u"%[]", d, false); }), "トランジション元のトランジション元が自分自身です");
    EXPECT_EQ(record->SurfaceType, ltAlpha);
    // Layer sizes 20x10 and 20x10 packed as 20000 + 1000 + 200 + 10, seen by the provider for the
    // one start that succeeded.
    EXPECT_EQ(record->W1 * 1000 + record->H1 * 100 + record->W2 * 10 + record->H2, 21210u);
    d->StopTransition();
    EXPECT_EQ(record->LiveHandlers, 0);
    NYXRemoveTransHandlerProvider(provider);
    dlclose(module);
}

TEST_F(LayerTransitionTest, TheCProviderDrivesAFrameAndSeesTheCallbackTicksFromZero)
{
    void *module = dlopen(WYFR_TRANS_TEST_PROVIDER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto *provider = reinterpret_cast<iNYXTransHandlerProvider *(*)()>(dlsym(module, "TestTransProvider"))();
    auto *record = reinterpret_cast<TestTransRecord *(*)()>(dlsym(module, "TestTransRecordOf"))();
    // dlclose need not unload a module, so counts from an earlier test in the same process could
    // still be there.
    reinterpret_cast<void (*)()>(dlsym(module, "TestTransReset"))();
    NYXAddTransHandlerProvider(provider);
    tVEXNI_BaseLayer *d = Layer(0, 0, 0xFF111111);
    tVEXNI_BaseLayer *s = Layer(0, 0, 0xFF222222);
    for (int mode = 1; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        // A start value far from 0: the handler's first tick must be 0 all the same. The later
        // tick of 40 is then handed on as it is, without subtracting 5000.
        Clock->Value = 5000;
        Start(d, u"ctest", ttstr(u"%[selfupdate: 1, type: 0, color: 0xFF333333, mode: ") + ttstr(mode) + u"]", s);
        EXPECT_EQ(record->Ticks[record->BeginSteps - 1], 0u); // the time starts at 0
        Pass(40);
        EXPECT_EQ(record->LastTick, 40u);
        tNYXBaseBitmap frame(20, 10, 32);
        // The area 2,3,6,5 of the layer is drawn to 0,0 of the frame, so the order has left 2, top
        // 3, width 4 and height 2. Those are the 23 and 42 expected from the record.
        d->TransitionDrawSelf(&frame, 0, 0, {2, 3, 6, 5});
        // Indexed by mode: the colour of d, the colour of s and the colour option written by the
        // handler.
        const vex_uint32 want[] = {0, 0xFF111111, 0xFF222222, 0xFF333333};
        EXPECT_EQ(frame.GetPoint(1, 1), want[mode]);
        EXPECT_EQ(record->LastArea.Left * 10 + record->LastArea.Top, 23);
        EXPECT_EQ(record->LastArea.Width * 10 + record->LastArea.Height, 42);
        d->StopTransition();
        // A simple transition moves nothing.
        EXPECT_EQ(RectTextOf(d->GetRect()), "0,0,20,10");
    }
    NYXRemoveTransHandlerProvider(provider);
    dlclose(module);
}

TEST_F(LayerTransitionTest, HidingAnAncestorEndsItAtTheNextIdlePass)
{
    tVEXNI_BaseLayer *parent = Layer(0, 0, 0xFF000000, 100, 100);
    tVEXNI_BaseLayer *d = Layer(0, 0, 0xFF0000FF);
    tVEXNI_BaseLayer *s = Layer(0, 0, 0xFF00FF00);
    d->SetParent(parent);
    s->SetParent(parent);
    // Without "selfupdate" the idle passes drive it. The time is long enough that ending can only
    // come from the hidden parent, not from reaching the last phase.
    Start(d, u"crossfade", u"%[time: 100000]", s, false);
    NYXDeliverContinuousEvent();
    EXPECT_TRUE(d->InTransition());
    parent->SetVisible(false);
    NYXDeliverContinuousEvent();
    EXPECT_FALSE(d->InTransition());
    // Ending this way still sends the completion event, unlike the loss of the source in a later
    // test.
    EXPECT_EQ(Count("onTransitionCompleted"), 1);
}

// A stop asked for while the loop breathes inside script code waits for the idle pass after the breath.
TEST_F(LayerTransitionTest, AStopRequestedWhileBreathingWaitsForThePassAfterTheBreath)
{
    // The dummy drivers let the application start on a machine without a display or sound.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    NYXInitApplication();
    tVEXNI_BaseLayer *d = Layer(0, 0, 0xFF0000FF);
    tVEXNI_BaseLayer *s = Layer(30, 0, 0xFF00FF00);
    Start(d, u"crossfade", u"%[time: 100000]", s, false);
    bool ran = false, runningInBreath = false;
    {
        // The block destroys the sink before the application is shut down, and with it the
        // function that refers to local variables of this test.
        tNYXMainThreadSink sink([&](vex_uint32) {
            ran = true;
            d->RequestStopTransition();
            // Read directly after the request, still inside the breath: the transition must not
            // have ended under the script code that is running.
            runningInBreath = d->InTransition();
        });
        // Only queues the message; the function runs inside NYXBreathe on the next line.
        ASSERT_TRUE(sink.Post(1));
        NYXBreathe();
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(runningInBreath);
    EXPECT_TRUE(d->InTransition());
    EXPECT_EQ(Count("onTransitionCompleted"), 0);
    NYXDeliverContinuousEvent();
    EXPECT_FALSE(d->InTransition());
    EXPECT_EQ(Count("onTransitionCompleted"), 1);
    NYXUninitApplication();
}

// Script code inside a step may stop the transition or invalidate a layer.
TEST_F(LayerTransitionTest, ACallbackThatStopsTheTransitionOrInvalidatesTheSource)
{
    tVEXNI_BaseLayer *d = Layer(0, 0, 0xFF0000FF);
    tVEXNI_BaseLayer *s = Layer(30, 0, 0xFF00FF00);
    Start(d, u"crossfade", u"%[time: 100, selfupdate: 1]", s);
    // The stop comes from inside the step that is asking for the tick. The pass has to notice on
    // return that the transition is gone and must not go on with its handler.
    Clock->OnCall = [&](const vex_char *) { d->StopTransition(); };
    Pass(50);
    EXPECT_FALSE(d->InTransition());
    EXPECT_EQ(Count("onTransitionCompleted"), 1);

    // Removed before the next start, which also has the clock as its callback and could otherwise
    // be stopped at once.
    Clock->OnCall = nullptr;
    Start(d, u"crossfade", u"%[time: 100]", s);
    // Here the source layer itself goes away during the step, this time in an idle pass because
    // "selfupdate" is not given.
    Clock->OnCall = [&](const vex_char *) { s->Invalidate(); };
    NYXDeliverContinuousEvent();
    EXPECT_FALSE(d->InTransition());
    EXPECT_EQ(Count("onTransitionCompleted"), 1); // a source going away completes nothing
}

TEST_F(LayerTransitionTest, AHandlerMayStartATransitionDuringTheExchange)
{
    tVEXNI_BaseLayer *d = Layer(0, 0, 0xFF0000FF);
    tVEXNI_BaseLayer *s = Layer(30, 0, 0xFF00FF00);
    tVEXNI_BaseLayer *t = Layer(60, 0, 0xFFFF0000);
    auto *owner = static_cast<tNativeObject *>(d->GetOwnerNoAddRef());
    owner->OnCall = [&](const vex_char *name) {
        // This function replaces the one set by Layer, so it has to record the calls itself or the
        // counts below would stay 0.
        Calls.push_back(name ? U8(ttstr(name)) : "()");
        // The event is sent during the exchange, after the old transition has been let go.
        // Starting only when none is running avoids the error for a second start on the same
        // layer.
        if (name && U8(ttstr(name)) == "onTransitionCompleted" && !d->InTransition())
            Start(d, u"crossfade", u"%[time: 100, selfupdate: 1]", t);
    };
    Start(d, u"crossfade", u"%[time: 100, selfupdate: 1]", s);
    Pass(0);
    Pass(100);
    EXPECT_EQ(Count("onTransitionCompleted"), 1);
    // Work left over from the finished transition must not clear the state of the one its event
    // handler has just started.
    EXPECT_TRUE(d->InTransition()); // the new one stays
    d->StopTransition();
    EXPECT_EQ(Count("onTransitionCompleted"), 2);
}

TEST_F(LayerTransitionTest, TwoDestinationsShareOneSource)
{
    tVEXNI_BaseLayer *d1 = Layer(0, 0, 0xFF0000FF);
    tVEXNI_BaseLayer *d2 = Layer(0, 50, 0xFF0000FF);
    tVEXNI_BaseLayer *s = Layer(100, 100, 0xFF00FF00);
    s->SetVisible(false);
    Start(d1, u"crossfade", u"%[time: 100, selfupdate: 1]", s);
    Start(d2, u"crossfade", u"%[time: 100, selfupdate: 1]", s);
    // Throws away the updates caused by making the layers and starting, so the text below contains
    // only the change of the source.
    TakeUpdates();
    // A change of the source reaches both.
    s->Update(tNYXRect{0, 0, 5, 5});
    std::string updates = TakeUpdates();
    EXPECT_NE(updates.find("0,0,5,5"), std::string::npos) << updates;
    EXPECT_NE(updates.find("0,50,5,55"), std::string::npos) << updates;
    // Its end stops each.
    s->Invalidate();
    EXPECT_FALSE(d1->InTransition());
    EXPECT_FALSE(d2->InTransition());
    // Composing once more shows that neither destination still refers to the invalidated source.
    Pass(50);
}

TEST_F(LayerTransitionTest, PiledCopyGivesItsCacheCountBackWhenTheSourceRaises)
{
    // The source's composition steps its transition, whose tick callback raises.
    tVEXNI_BaseLayer *s = Layer(0, 0, 0xFF00FF00);
    tVEXNI_BaseLayer *child = Layer(2, 2, 0xFFFF0000, 4, 4);
    // Gives the source a child, so its picture has to be put together from more than one layer for
    // the copy.
    child->SetParent(s);
    tVEXNI_BaseLayer *other = Layer(0, 20, 0xFF0000FF);
    tVEXNI_BaseLayer *d = Layer(40, 0, 0xFF000000);
    Start(s, u"crossfade", u"%[time: 100, selfupdate: 1]", other);
    Clock->OnCall = [](const vex_char *) { NYXThrowExceptionMessage(NYXSpecifyOption, u"tick"); };
    // The raise passes through PiledCopy unchanged, and the original message arrives here.
    EXPECT_EQ(ErrorOf([&] { d->PiledCopy(0, 0, s, {0, 0, 20, 10}); }), "オプション tick を指定してください");
    // The copy switches the source's cache on for its own use. A count left above 0 would keep
    // that cache on for good.
    EXPECT_EQ(s->GetCacheEnableCount(), 0);
    // Taken away before the clean-up, so that stopping cannot raise again through the callback.
    Clock->OnCall = nullptr;
    s->StopTransition();
}

} // namespace
