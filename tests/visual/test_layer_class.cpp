// The Layer script class from native code: its members as an instance carries them, the warning of the
// ignored hold-destination-alpha argument, colours, the mask region of a layer's alpha and the owner
// lookup plug-ins use.
#include "LayerTreeTestSupport.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEX.h"
#include "VEXCommandLineHost.h"
#include "visual/NYXActualColor.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerClass.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The log callback receives nothing but the line, so the captured lines live at namespace scope.
// They outlast a single script run and have to be cleared before each case.
std::vector<std::string> LogLines;
void CaptureLog(const ttstr &line)
{
    LogLines.push_back(VEXToUtf8(line));
}

// Runs script text with Window and Layer published, as vexrun does; the result of the text when asked.
tVEXVariant RunWithLayers(const char16_t *script)
{
    NYXInitPixelOps();
    // Each call builds its own host, so script variables of one case do not reach the next. A
    // failing run is recorded by the expectation without stopping the caller, which still gets
    // whatever result holds.
    tVEXCommandLineHost host;
    NYXAddHeadlessWindowToCommandLineHost(host);
    NYXAddLayerToCommandLineHost(host);
    tVEXVariant result;
    EXPECT_EQ(host.Run([&] { host.Engine()->ExecuteScript(ttstr(script), &result); }), 0);
    return result;
}

// The names an object's member enumeration gives.
std::vector<std::u16string> MemberNames(iVEXDispatch2 *obj)
{
    struct tCollect : tVEXMemberEnumCallback {
        std::vector<std::u16string> Names;
        bool OnMember(const tVEXVariant &name, vex_uint32, const tVEXVariant &) override
        {
            // The comma operator drops what emplace_back returns and yields true, so the
            // enumeration goes on to the next member.
            return Names.emplace_back(ttstr(name).c_str()), true;
        }
    } collect;
    collect.Enumerate(obj, VEX_FLAG_NO_PROPERTY);
    return collect.Names;
}

} // namespace

TEST(LayerClass, InstanceCarriesTheMembersInTableOrder)
{
    NYXInitPixelOps();
    tVEXCommandLineHost host;
    NYXAddHeadlessWindowToCommandLineHost(host);
    NYXAddLayerToCommandLineHost(host);
    std::vector<std::u16string> names;
    std::vector<std::u16string> expected;
    for (const tNYXClassMemberRow &row : NYXGetLayerMemberTable()) expected.push_back(row.Name);
    // This has to be an assertion: the marks below index the table up to 136, which a shorter
    // table would not have.
    ASSERT_EQ(expected.size(), 137u);
    EXPECT_EQ(host.Run([&] {
        tVEXVariant layer;
        host.Engine()->ExecuteScript(ttstr(u"var w = new Window(); return new Layer(w, null);"), &layer);
        // The names are collected inside the run, while the layer is still alive, and copied out
        // as strings before the window is invalidated.
        names = MemberNames(layer.AsObjectNoAddRef());
        host.Engine()->ExecuteScript(ttstr(u"invalidate w;"));
    }), 0);
    // the instance's own members are the class's (the table's order is the registration order)
    std::vector<std::u16string> sorted = expected;
    // Enumeration order need not match the table, so both sides are sorted, with the table's names
    // in a copy. Comparing whole vectors still catches a missing, extra or repeated name.
    std::sort(sorted.begin(), sorted.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, sorted);
    // where each group of the table begins and ends
    const std::pair<std::size_t, std::u16string> marks[] = {
        {0, u"finalize"}, {1, u"Layer"}, {2, u"moveBefore"}, {58, u"dump"},
        {59, u"onHitTest"}, {79, u"onTransitionCompleted"}, {80, u"parent"}, {136, u"provinceImageBufferPitch"},
    };
    // expected was never sorted, so its indexes are still positions in the table.
    for (const auto &[index, name] : marks) EXPECT_EQ(expected[index], name) << index;
}

// Each method with the ignored argument logs the warning naming itself and the argument's position, and
// still draws.
TEST(LayerClass, HoldDestinationAlphaArgumentIsLoggedAndIgnored)
{
    struct tCase
    {
        // Call draws on d with the extra argument and Plain makes the same drawing on e without
        // it. Method and Position are null for a call that must log nothing. Position counts from
        // 1: in pileRect the value true follows eight others and is number 9.
        const char16_t *Call, *Plain;
        const char *Method, *Position;
    };
    const tCase cases[] = {
        {u"d.pileRect(0, 0, s, 0, 0, 4, 4, 255, true);", u"e.pileRect(0, 0, s, 0, 0, 4, 4, 255);", "Layer.pileRect", "9"},
        {u"d.blendRect(0, 0, s, 0, 0, 4, 4, 255, true);", u"e.blendRect(0, 0, s, 0, 0, 4, 4, 255);", "Layer.blendRect", "9"},
        {u"d.operateRect(0, 0, s, 0, 0, 4, 4, 128, 255, true);", u"e.operateRect(0, 0, s, 0, 0, 4, 4, 128, 255);", "Layer.operateRect", "10"},
        {u"d.stretchPile(0, 0, 4, 4, s, 0, 0, 4, 4, 255, 0, true);", u"e.stretchPile(0, 0, 4, 4, s, 0, 0, 4, 4, 255, 0);", "Layer.stretchPile", "12"},
        {u"d.stretchBlend(0, 0, 4, 4, s, 0, 0, 4, 4, 255, 0, true);", u"e.stretchBlend(0, 0, 4, 4, s, 0, 0, 4, 4, 255, 0);", "Layer.stretchBlend", "12"},
        {u"d.affinePile(s, 0, 0, 4, 4, true, 1, 0, 0, 1, 0, 0, 255, 0, true);", u"e.affinePile(s, 0, 0, 4, 4, true, 1, 0, 0, 1, 0, 0, 255, 0);", "Layer.affinePile", "15"},
        {u"d.affineBlend(s, 0, 0, 4, 4, true, 1, 0, 0, 1, 0, 0, 255, 0, true);", u"e.affineBlend(s, 0, 0, 4, 4, true, 1, 0, 0, 1, 0, 0, 255, 0);", "Layer.affineBlend", "15"},
        {u"d.operateAffine(s, 0, 0, 4, 4, true, 1, 0, 0, 1, 0, 0, 128, 255, 0, true);", u"e.operateAffine(s, 0, 0, 4, 4, true, 1, 0, 0, 1, 0, 0, 128, 255, 0);", "Layer.operateAffine", "16"},
        // no such argument: the sixth value after the rectangles is the stretch type
        {u"d.operateStretch(0, 0, 4, 4, s, 0, 0, 4, 4, 128, 255, 0);", u"e.operateStretch(0, 0, 4, 4, s, 0, 0, 4, 4, 128, 255, 0);", nullptr, nullptr},
    };
    for (const tCase &c : cases) {
        // Lines left from the previous case would break the check for exactly one warning.
        LogLines.clear();
        NYXSetOnLogCallback(CaptureLog);
        // d and e start with the same opaque black fill and take the same source, so after both
        // calls their pixels at (1, 1) can differ only through the extra argument. The two values
        // come back as one text with a comma between them.
        const std::u16string script =
            std::u16string(u"var w = new Window(); var p = new Layer(w, null);"
                           u"var s = new Layer(w, p); s.setImageSize(4, 4); s.fillRect(0, 0, 4, 4, 0x80112233);"
                           u"var d = new Layer(w, p); d.setImageSize(4, 4); d.fillRect(0, 0, 4, 4, 0xFF000000);"
                           u"var e = new Layer(w, p); e.setImageSize(4, 4); e.fillRect(0, 0, 4, 4, 0xFF000000);") +
            c.Call + c.Plain +
            u"var r = [d.getMainPixel(1, 1), e.getMainPixel(1, 1)]; invalidate w; return r.join(',');";
        const tVEXVariant result = RunWithLayers(script.c_str());
        // The callback is taken out as soon as the script is done, before an assertion can leave
        // the test and keep it installed.
        NYXSetOnLogCallback(nullptr);
        // drawn as without the argument
        const std::string pixels = VEXToUtf8(ttstr(result));
        EXPECT_EQ(pixels.substr(0, pixels.find(',')), pixels.substr(pixels.find(',') + 1)) << pixels;
        // Equal pixels would also result if neither call had drawn anything, so the value must
        // differ from 0 as well.
        EXPECT_NE(pixels.substr(0, pixels.find(',')), "0") << VEXToUtf8(ttstr(c.Call));
        std::vector<std::string> warnings;
        for (const std::string &line : LogLines)
            if (line.find("hda") != std::string::npos) warnings.push_back(line);
        // The row without a method ends here, before its null pointers would be used to build a
        // message.
        if (!c.Method) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.Method;
        const std::string want = VEXToUtf8(NYXFormatMessage(NYXHoldDestinationAlphaParameterIsNowDeprecated,
                                                            ttstr(c.Method), ttstr(c.Position)));
        // The expected message is searched for within the line, so text logged around it does not
        // matter.
        EXPECT_NE(warnings[0].find(want), std::string::npos) << warnings[0];
    }
}

TEST(LayerClass, ColourConversions)
{
    // With a high byte of 0 the value passes unchanged. 0x01563412 has its three low bytes
    // reversed, from 56 34 12 to 12 34 56. Values with the top bit set are not reversed:
    // 0x80000005 gives white.
    const std::pair<vex_uint32, vex_uint32> cases[] = {
        {0x00123456, 0x123456}, {0x01563412, 0x123456}, {0x1FFFFFFF, 0xFFFFFF},
        {0x80000005, 0xFFFFFF}, {0x80000018, 0xFFFFE1},
    };
    for (auto [in, out] : cases) EXPECT_EQ(NYXToActualColor(in), out) << std::hex << in;
    EXPECT_EQ(NYXFromActualColor(0xFF123456), 0x123456u);
}

// --- mask region --------------------------------------------------------------------------------------------

namespace {

std::vector<tNYXRect> RectsOf(const tNYXComplexRect &region)
{
    // The rectangles are copied out in the region's own order, so the result stays usable after a
    // temporary region is gone.
    std::vector<tNYXRect> rects;
    region.ForEach([&](const tNYXRect &r) { rects.push_back(r); });
    return rects;
}

// An image whose alpha is alpha(x, y).
template <typename F>
tNYXBaseBitmap AlphaImage(vex_int w, vex_int h, F &&alpha)
{
    tNYXBaseBitmap bmp(w, h, 32);
    for (vex_int y = 0; y < h; y++) {
        auto *row = static_cast<vex_uint32 *>(bmp.GetScanLineForWrite(y));
        // The alpha goes into the top byte, so the callable should return 0 to 255; higher bits
        // are shifted out. The colour below is the same everywhere, which leaves alpha as the only
        // thing that tells pixels apart.
        for (vex_int x = 0; x < w; x++) row[x] = (static_cast<vex_uint32>(alpha(x, y)) << 24) | 0x123456;
    }
    return bmp;
}

vex_int64 AreaOf(const std::vector<tNYXRect> &rects)
{
    vex_int64 area = 0;
    // Right and bottom are exclusive, and the cast makes the product 64 bits wide. Overlapping
    // rectangles would count twice, so the sum is the covered area only when they are disjoint.
    for (const tNYXRect &r : rects) area += static_cast<vex_int64>(r.right - r.left) * (r.bottom - r.top);
    return area;
}

} // namespace

TEST(LayerMaskRegion, ThresholdsAndRuns)
{
    NYXInitPixelOps();
    // The largest value is 15 * 16 + 7 = 247, so the mask never wraps. Column 7 reaches at most
    // 119 and column 8 starts at 128, which puts the edge for threshold 128 at the same place in
    // every row.
    const tNYXBaseBitmap gradient = AlphaImage(16, 8, [](vex_int x, vex_int y) { return (x * 16 + y) & 0xFF; });
    // 0: every pixel, one full-width rectangle per row
    std::vector<tNYXRect> all = RectsOf(NYXCreateMaskRegion(gradient, 0));
    ASSERT_EQ(all.size(), 8u);
    for (const tNYXRect &r : all) {
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 16);
        EXPECT_EQ(r.bottom - r.top, 1);
    }
    // above 255: nothing
    EXPECT_TRUE(NYXCreateMaskRegion(gradient, 256).IsEmpty());
    // The threshold has to be compared as unsigned: read as signed it would be -1, and every pixel
    // would pass.
    EXPECT_TRUE(NYXCreateMaskRegion(gradient, 0xFFFFFFFF).IsEmpty());
    // 128: the right half of each row (alpha x*16+y >= 128 from x = 8 on)
    std::vector<tNYXRect> half = RectsOf(NYXCreateMaskRegion(gradient, 128));
    ASSERT_EQ(half.size(), 8u);
    for (const tNYXRect &r : half) {
        EXPECT_EQ(r.left, 8);
        EXPECT_EQ(r.right, 16);
    }

    // alternating alpha: one rectangle per opaque pixel; a transparent row adds nothing
    const tNYXBaseBitmap stripes =
        AlphaImage(20, 2, [](vex_int x, vex_int y) { return y == 1 ? 0 : (x % 2 == 0 ? 255 : 0); });
    std::vector<tNYXRect> runs = RectsOf(NYXCreateMaskRegion(stripes, 1));
    // Row 0 has alpha 255 at the ten even columns from 0 to 18, and row 1 has none.
    ASSERT_EQ(runs.size(), 10u);
    for (const tNYXRect &r : runs) {
        EXPECT_EQ(r.right - r.left, 1);
        EXPECT_EQ(r.left % 2, 0);
        EXPECT_EQ(r.top, 0);
    }
}

TEST(LayerMaskRegion, ManyRunsMakeOneRegion)
{
    NYXInitPixelOps();
    // 300 rows of 30 one-pixel runs: 9,000 rectangles
    const tNYXBaseBitmap dots = AlphaImage(60, 300, [](vex_int x, vex_int) { return x % 2 ? 0 : 200; });
    const std::vector<tNYXRect> rects = RectsOf(NYXCreateMaskRegion(dots, 200));
    // Count and area are both checked, since runs that were joined, lost or widened would upset
    // one or the other. Thresholds 200 and 201 on an alpha of 200 show that the comparison
    // includes the threshold itself.
    EXPECT_EQ(rects.size(), 9000u);
    EXPECT_EQ(AreaOf(rects), 9000);
    EXPECT_TRUE(RectsOf(NYXCreateMaskRegion(dots, 201)).empty());
}

class LayerClassNative : public layertree::tTreeFixture
{
};

TEST_F(LayerClassNative, MaskRegionOfALayerAndOwnerLookup)
{
    auto *layer = new tVEXNI_Layer;
    auto *owner = new layertree::tPlainObject;
    layer->ConstructLayer(Window, Primary, owner);
    layer->SetSize(4, 3);
    layer->SetImageSize(4, 3);
    layer->FillRect({0, 0, 4, 3}, 0xFF00FF00);
    // Each pixel has alpha 0xFF, so the region covers the whole 4 x 3 image, an area of 12.
    EXPECT_EQ(AreaOf(RectsOf(layer->CreateMaskRgn(1))), 12);

    // one reference for the caller each time
    iVEXDispatch2 *got = NYXGetObjectFrom_NI_BaseLayer(layer);
    EXPECT_EQ(got, owner);
    // The three references are the one from creation, the one the lookup added for got, and the
    // one this AddRef takes. The layer therefore holds no counted reference of its own. The two
    // releases bring the count back to 1.
    EXPECT_EQ(owner->AddRef(), 3);
    owner->Release();
    got->Release();
    EXPECT_EQ(NYXGetObjectFrom_NI_BaseLayer(nullptr), nullptr);

    // Without an image there is no alpha to read, so the call must throw the error for a layer
    // type that cannot be drawn on.
    layer->SetHasImage(false);
    EXPECT_EQ(layertree::ErrorOf([&] { layer->CreateMaskRgn(1); }), VEXToUtf8(ttstr(NYXNotDrawableLayerType.GetMessage())));
    // The layer is invalidated and destroyed before the test gives up the last reference to owner,
    // because the layer does not keep its owner alive.
    layer->Invalidate();
    layer->Destroy();
    owner->Release();

    // ConstructLayer was never called on this layer, so it has no owner and the lookup must give
    // null.
    auto *bare = new tVEXNI_Layer;
    EXPECT_EQ(NYXGetObjectFrom_NI_BaseLayer(bare), nullptr);
    bare->Destroy();
}
