// The headless window and its recording device: layers constructed from script values, the update pass
// from a change to the composed picture, and the calls the device records on the way.
#include "LayerTreeTestSupport.h"

#include "NYXEventIntf.h"

using namespace layertree;

namespace {

class HeadlessWindowTest : public tTreeFixture
{
};

TEST_F(HeadlessWindowTest, LayersFromScriptValues)
{
    tVEXNativeClass *cls = NYXCreateHeadlessWindowClassObject();
    iVEXDispatch2 *wobj = VEXCreateInstanceOfClass(cls, nullptr);
    ASSERT_NE(wobj, nullptr);
    auto *window = VEXGetNativeInstanceOf<tVEXNI_HeadlessWindow>(wobj, tVEXNC_HeadlessWindow::ClassID);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetOwnerNoAddRef(), wobj);

    tPlainObject *plain = new tPlainObject();
    tVEXVariant wv(wobj, wobj), none, plainv(plain, plain), number(5);
    struct tCase {
        const char *what;
        std::vector<tVEXVariant *> params;
        const char *error; // null: any error of the value conversion
        vex_int32 status;
    } cases[] = {
        {"one parameter", {&wv}, "", VEX_STATUS_BAD_PARAM_COUNT},
        {"a number as window", {&number, &none}, nullptr, 0},
        {"a plain object as window", {&plainv, &none}, "Window クラスのオブジェクトを指定してください", 0},
        {"a plain object as parent", {&wv, &plainv}, "Layer クラスのオブジェクトを指定してください", 0},
    };
    for (tCase &k : cases) {
        auto *layer = new tVEXNI_BaseLayer();
        vex_int32 status = 0;
        const std::string error = ErrorOf([&] {
            status = layer->Construct(static_cast<vex_int>(k.params.size()), k.params.data(), plain);
        });
        if (k.error)
            EXPECT_EQ(error, k.error) << k.what;
        else
            EXPECT_NE(error, "") << k.what;
        EXPECT_EQ(status, k.status) << k.what;
        EXPECT_EQ(layer->GetManager(), nullptr) << k.what;
        layer->Invalidate();
        layer->Destroy();
    }

    // a window and no parent: a primary layer whose manager joins the window's device
    auto *primary = new tVEXNI_BaseLayer();
    tVEXVariant *params[] = {&wv, &none};
    EXPECT_EQ(primary->Construct(2, params, plain), VEX_STATUS_OK);
    EXPECT_TRUE(primary->IsPrimary());
    EXPECT_EQ(primary->GetWindow(), window);
    EXPECT_EQ(primary->GetWindowObject().Object, wobj);
    EXPECT_EQ(window->GetHeadlessDevice()->GetLayerManagerCount(), 1u);
    EXPECT_EQ(window->GetHeadlessDevice()->CountCalls("AttachLayerManager"), 1u);
    primary->Invalidate();
    EXPECT_EQ(window->GetHeadlessDevice()->CountCalls("DetachLayerManager"), 1u);
    primary->Destroy();

    wobj->InvalidateMember(0, nullptr, nullptr, wobj);
    wobj->Release();
    cls->Release();
    plain->Release();
}

TEST_F(HeadlessWindowTest, UpdatePassComposesThePicture)
{
    Primary->SetSize(40, 30);
    Primary->SetImageSize(40, 30);
    tVEXNI_BaseLayer *child = Make("c", Primary, 10, 5, 4, 3);
    child->SetType(ltOpaque);
    child->SetImageSize(4, 3);
    for (vex_int y = 0; y < 3; y++)
        for (vex_int x = 0; x < 4; x++) child->SetMainPixel(x, y, 0x010203 * (x + 1) + y);
    Primary->SetMainPixel(0, 0, 0x00ABCDEF);
    Device()->ClearCalls();
    Window->ClearRequests();
    // the change queued the window once; the pass runs the device's update, then its show
    Primary->SetMainPixel(39, 29, 0x00102030);
    EXPECT_EQ(Window->GetRequests().front(), "RequestUpdate");
    NYXDeliverWindowUpdates();
    std::vector<std::string> order;
    for (const std::string &c : Device()->GetCalls())
        if (c == "Update" || c == "Show" || c.rfind("StartBitmapCompletion", 0) == 0 ||
            c.rfind("EndBitmapCompletion", 0) == 0)
            order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"Update", "StartBitmapCompletion lm", "EndBitmapCompletion lm", "Show"}));
    ASSERT_FALSE(Device()->GetPieces().empty());
    tNYXBaseBitmap *picture = Device()->GetPicture();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->GetWidth(), 40u);
    ASSERT_EQ(picture->GetHeight(), 30u);
    EXPECT_EQ(picture->GetPoint(0, 0) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(picture->GetPoint(39, 29) & 0xFFFFFF, 0x102030u);
    for (vex_int y = 0; y < 3; y++)
        for (vex_int x = 0; x < 4; x++)
            EXPECT_EQ(picture->GetPoint(10 + x, 5 + y) & 0xFFFFFF, vex_uint32(0x010203 * (x + 1) + y)) << x << "," << y;
    EXPECT_EQ(picture->GetPoint(9, 5) & 0xFFFFFF, 0xFFFFFFu);
    // nothing pending: a second pass composes nothing
    Device()->ClearCalls();
    Window->DeliverUpdate();
    EXPECT_EQ(Device()->GetPieces().size(), 0u);
    // hiding the child shows the primary layer's pixels there again
    child->SetVisible(false);
    NYXDeliverWindowUpdates();
    EXPECT_EQ(picture->GetPoint(11, 6) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(HeadlessWindowTest, DeviceRecordsManagerRequests)
{
    Window->CursorX = 7;
    Window->CursorY = 8;
    vex_int x = 0, y = 0;
    Manager()->GetCursorPos(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    Manager()->SetCursorPos(20, 21);
    EXPECT_EQ(Window->CursorX, 20);
    EXPECT_EQ(Device()->CountCalls("SetCursorPos"), 1u);
    EXPECT_EQ(Window->GetRequests().back(), "SetCursorPos 20 21");
    // the device's destination follows the primary layer, so window and layer coordinates agree
    Primary->SetSize(64, 48);
    const tNYXRect &dest = Device()->GetDestRect();
    EXPECT_EQ(dest.right, 64);
    EXPECT_EQ(dest.bottom, 48);
}

} // namespace
