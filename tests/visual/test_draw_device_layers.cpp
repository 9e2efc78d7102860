// The pass-through device under real layer trees: a three-layer scene composed by its layer manager reaches
// an SDL window (software renderer) exactly as the headless device composes the same scene, at 1:1 and
// zoomed twice without smoothing.
#include "DrawDeviceTestSupport.h"
#include "LayerTreeTestSupport.h"

#include "NYXEventIntf.h"
#include "NYXOptions.h"
#include "visual/NYXWindowIntf.h"
#include "visual/platform/NYXPassThroughDrawDevice.h"

using namespace layertree;

namespace {

// A window whose draw device is a pass-through device.
class tPassThroughWindow : public tVEXNI_BaseWindow
{
public:
    tNYXPassThroughDrawDevice *Device = new tNYXPassThroughDrawDevice();
    tPassThroughWindow() { DrawDevice = Device->GetInterface(); }
    ~tPassThroughWindow() override
    {
        NYXRemoveWindowUpdate(this);
        Device->Destroy();
    }
    void DeliverUpdate() override
    {
        DrawDevice->Table->Update(DrawDevice);
        DrawDevice->Table->Show(DrawDevice);
    }
};

class PassThroughLayersTest : public tTreeFixture
{
protected:
    void TearDown() override
    {
        DropOwn();
        tTreeFixture::TearDown();
        NYXSetCommandLine(u"-smoothzoom", ttstr());
    }

    // The layers made on other windows, gone before their window.
    void DropOwn()
    {
        for (auto it = Own.rbegin(); it != Own.rend(); ++it)
            (*it)->Invalidate();
        for (auto it = Own.rbegin(); it != Own.rend(); ++it)
            (*it)->Destroy();
        Own.clear();
    }

    tVEXNI_BaseLayer *MakeOn(tVEXNI_BaseWindow *window, tVEXNI_BaseLayer *parent)
    {
        auto *object = new tPlainObject();
        auto *layer = new tVEXNI_BaseLayer();
        layer->ConstructLayer(window, parent, object);
        Objects.push_back(object);
        Own.push_back(layer);
        return layer;
    }

    // The scene: an opaque 320 x 240 background with a pattern, an opaque child and a half-transparent
    // child over both.
    static void Scene(tVEXNI_BaseLayer *primary, tVEXNI_BaseLayer *opaque, tVEXNI_BaseLayer *alpha)
    {
        primary->SetSize(320, 240);
        primary->SetImageSize(320, 240);
        for (vex_int y = 0; y < 240; y += 3)
            for (vex_int x = 0; x < 320; x += 5)
                primary->SetMainPixel(x, y, static_cast<vex_uint32>(0xFF000000u | (x * 0x10101 + y * 0x301)));
        opaque->SetType(ltOpaque);
        opaque->SetPosition(20, 30);
        opaque->SetSize(100, 80);
        opaque->SetImageSize(100, 80);
        opaque->FillRect(tNYXRect{0, 0, 100, 80}, 0xFF2050A0u);
        opaque->SetVisible(true);
        alpha->SetType(ltAlpha);
        alpha->SetPosition(60, 50);
        alpha->SetSize(150, 100);
        alpha->SetImageSize(150, 100);
        alpha->FillRect(tNYXRect{0, 0, 150, 100}, 0x80E0C010u);
        alpha->FillRect(tNYXRect{10, 10, 40, 40}, 0x40FF00FFu);
        alpha->SetVisible(true);
    }

    std::vector<tVEXNI_BaseLayer *> Own;
};

TEST_F(PassThroughLayersTest, ThreeLayerSceneReachesTheWindowAsComposed)
{
    // the scene in the headless window: the composed picture
    Scene(Primary, Make("o", Primary), Make("a", Primary));
    NYXDeliverWindowUpdates();
    tNYXBaseBitmap *picture = Device()->GetPicture();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->GetWidth(), 320u);

    // the same scene through the pass-through device
    drawtest::tTestSurface surface(640, 480);
    tPassThroughWindow window;
    iNYXDrawDevice *dev = window.GetDrawDevice();
    dev->Table->SetOutputWindow(dev, surface.Get(), 1);
    tVEXNI_BaseLayer *primary = MakeOn(&window, nullptr);
    Scene(primary, MakeOn(&window, primary), MakeOn(&window, primary));
    tNYXRect dest = {0, 0, 320, 240};
    dev->Table->SetOutputRect(dev, &dest);
    EXPECT_EQ(window.Device->GetDrawerType(), dtDrawDib);
    window.DeliverUpdate();

    auto compare = [&](vex_int scale) {
        std::vector<vex_uint32> px = surface.Read(0, 0, 320 * scale, 240 * scale);
        vex_int bad = 0;
        for (vex_int y = 0; y < 240 * scale; y++)
            for (vex_int x = 0; x < 320 * scale; x++) {
                vex_uint32 want = picture->GetPoint(x / scale, y / scale) & 0xFFFFFF;
                vex_uint32 got = px[static_cast<std::size_t>(y) * 320 * scale + x] & 0xFFFFFF;
                if (got != want && bad++ < 3)
                    ADD_FAILURE() << "scale " << scale << " pixel " << x << "," << y << std::hex << " " << got
                                  << " != " << want;
            }
        EXPECT_EQ(bad, 0);
    };
    compare(1);

    // zoomed twice, without smoothing: every pixel doubled
    NYXSetCommandLine(u"-smoothzoom", u"no");
    dest = {0, 0, 640, 480};
    dev->Table->SetOutputRect(dev, &dest);
    EXPECT_EQ(window.Device->GetDrawerType(), dtDBGDI);
    window.DeliverUpdate();
    compare(2);

    DropOwn();
}

} // namespace
