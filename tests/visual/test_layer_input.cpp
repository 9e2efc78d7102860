// Input routed into a layer tree through the layer manager's C table: hit test, capture, the layer under
// the mouse, cursor and hint, focus movement by keys, focus changes inside focus events, the enabled
// state and modal layers.
#include "LayerInputTestSupport.h"

#include "NYXLocalFileStream.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "visual/platform/NYXCursorFiles.h"
#include "VEXError.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace layerinput;

namespace {

// Drives the layer tree the way the window side does: each helper sends one event through the
// table at Slots() for the manager LM(), in primary-layer coordinates, and the tests then read
// back the handler log. Going through the table keeps target search, capture and focus rules under
// test, which calling a layer directly would bypass.
class LayerInputTest : public tLayerFixture
{
protected:
    void Move(vex_int x, vex_int y, vex_uint32 flags = 0) { Slots()->DeliverMouseMove(LM(), x, y, flags); }
    // The default flags say the left button is held, which handlers log as 8. Up defaults to 0,
    // meaning no button is left, and that is what ends a capture.
    void Down(vex_int x, vex_int y, vex_uint32 flags = NYX_SS_LEFT)
    {
        Slots()->DeliverMouseDown(LM(), x, y, NYX_MB_LEFT, flags);
    }
    void Up(vex_int x, vex_int y, vex_uint32 flags = 0) { Slots()->DeliverMouseUp(LM(), x, y, NYX_MB_LEFT, flags); }
    void Click(vex_int x, vex_int y) { Slots()->DeliverClick(LM(), x, y); }
    void Key(vex_int key, vex_uint32 shift = 0) { Slots()->DeliverKeyDown(LM(), key, shift); }
    // Queries the hit test without sending input. With includedisabled false the answer is null,
    // not the next layer, when a disabled layer is in front.
    tVEXNI_BaseLayer *At(vex_int x, vex_int y, bool includedisabled = false)
    {
        return Manager()->GetMostFrontLayerAt(x, y, includedisabled);
    }
};

// --- Hit test ------------------------------------------------------------------------------------------

TEST_F(LayerInputTest, AlphaThresholdDecidesTheHit)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 10, 10, 4, 4);
    // The threshold is inclusive: mask value 16 is a hit and 15 is not. The layer stands at
    // (10,10), so its pixel (1,1) is tested at (11,11).
    a->SetHitThreshold(16);
    a->SetMaskPixel(1, 1, 16);
    a->SetMaskPixel(2, 1, 15);
    EXPECT_EQ(At(11, 11), a);
    EXPECT_EQ(At(12, 11), Primary);

    Down(11, 11);
    Up(11, 11);
    Down(12, 11);
    Up(12, 11);
    // Positions are logged relative to the receiving layer: (11,11) becomes (1,1) for a, but stays
    // (12,11) for the primary layer. The second press falls through a's pixel, so a is left before
    // p is entered.
    EXPECT_EQ(Noted(), (std::vector<std::string>{"a.onMouseEnter()", "a.onMouseDown(1,1,0,8)", "a.onMouseUp(1,1,0,0)",
                                     "a.onMouseLeave()", "p.onMouseEnter()", "p.onMouseDown(12,11,0,8)",
                                     "p.onMouseUp(12,11,0,0)"}));
}

TEST_F(LayerInputTest, ImagelessLayerIsHitEverywhereOnlyAtThresholdZero)
{
    tVEXNI_BaseLayer *b = Make("b", Primary, 50, 50, 20, 20);
    // This type leaves the layer without an image, so there is no mask to compare with the
    // threshold and the bounds alone decide. They exclude the right edge: 50 + 20 = 70 is already
    // outside.
    b->SetType(ltBinder);
    ASSERT_FALSE(b->HasImage());
    EXPECT_EQ(At(50, 50), b);
    EXPECT_EQ(At(69, 69), b);
    EXPECT_EQ(At(70, 69), Primary);
    // With a threshold above 0 a layer without an image can no longer be hit, even inside its
    // bounds.
    b->SetHitThreshold(16);
    EXPECT_EQ(At(55, 55), Primary);
}

TEST_F(LayerInputTest, ProvinceHitNeedsAProvinceImage)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 10, 10, 8, 8);
    // Province hits ignore the mask. Without a province image nothing is hit; with one, the pixel
    // needs a province number, so (2,2) holding 5 is hit at (12,12) while the unset neighbour at
    // (13,12) falls to the primary layer.
    a->SetHitType(htProvince);
    EXPECT_EQ(At(12, 12), Primary);
    a->AllocateProvinceImage();
    a->SetProvincePixel(2, 2, 5);
    EXPECT_EQ(At(12, 12), a);
    EXPECT_EQ(At(13, 12), Primary);
}

TEST_F(LayerInputTest, HitTestHandlerAnsweringFalseLetsTheLayerBehindBeHit)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 10, 10, 50, 50);
    // Of two siblings in the same place the one made later is in front, which the other tests with
    // overlapping layers rely on.
    tVEXNI_BaseLayer *b = Make("b", Primary, 10, 10, 50, 50);
    EXPECT_EQ(At(20, 20), b);
    // The event is normally kept out of the log. Taking it off the quiet list makes the order of
    // the search visible: b is asked first, then a.
    Quiet.erase("onHitTest");
    // The handler gives its answer by setting a result on the layer, not by a return value. False
    // makes the search go on behind b.
    Reactions["b.onHitTest"] = [&](vex_int, tVEXVariant **) { b->SetHitTestResult(false); };
    EXPECT_EQ(At(20, 20), a);
    EXPECT_EQ(Log, (std::vector<std::string>{"b.onHitTest(10,10,1)", "a.onHitTest(10,10,1)"}));
    // Quieting the event affects the log and not the reaction, so b still refuses the hit and the
    // press below reaches a.
    Quiet.insert("onHitTest");
    Log.clear();
    Down(20, 20);
    EXPECT_EQ(Noted("a"), (std::vector<std::string>{"a.onMouseEnter()", "a.onMouseDown(10,10,0,8)"}));
}

TEST_F(LayerInputTest, DisabledLayerHidesTheLayersBehindIt)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 10, 10, 50, 50);
    tVEXNI_BaseLayer *b = Make("b", Primary, 10, 10, 50, 50);
    b->SetEnabled(false);
    // The search stops at the disabled layer and answers null; it does not go on to a or to the
    // primary layer. Passing true for includedisabled returns the disabled layer itself.
    EXPECT_EQ(At(20, 20), nullptr);
    EXPECT_EQ(At(20, 20, true), b);
    // Here the position is relative to the layer asked, so (5,5) means (15,15) in the primary
    // layer. The third argument leaves the asking layer out: that changes nothing for a, which is
    // behind b, but makes b answer a.
    EXPECT_EQ(a->GetLayerAt(5, 5, false, true), b);
    EXPECT_EQ(a->GetLayerAt(5, 5, true, true), b);
    EXPECT_EQ(b->GetLayerAt(5, 5, true, true), a);
    Log.clear();
    Down(20, 20);
    Up(20, 20);
    Click(20, 20);
    // Input over a disabled layer is dropped. No layer is notified, not even the primary one
    // behind it, and the press takes no capture.
    EXPECT_TRUE(Noted().empty());
    EXPECT_EQ(Manager()->GetCaptureLayer(), nullptr);
}

TEST_F(LayerInputTest, InvisibleParentHidesItsChildrenButOpacityZeroIsHit)
{
    tVEXNI_BaseLayer *h = Make("h", Primary, 10, 10, 50, 50);
    tVEXNI_BaseLayer *hc = Make("hc", h, 0, 0, 20, 20);
    EXPECT_EQ(At(15, 15), hc);
    // Hiding h removes hc from the search too, although hc itself is still visible.
    h->SetVisible(false);
    EXPECT_EQ(At(15, 15), Primary);
    h->SetVisible(true);
    // Opacity affects drawing and not the hit test, so a fully transparent layer still takes the
    // mouse.
    hc->SetOpacity(0);
    EXPECT_EQ(At(15, 15), hc);
}

// --- Capture, click, enter and leave --------------------------------------------------------------------

class LayerMouseTest : public LayerInputTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because both layers are made as children of Primary.
        LayerInputTest::SetUp();
        A = Make("a", Primary, 10, 10, 30, 30);
        B = Make("b", Primary, 100, 100, 30, 30);
    }
    // A covers 10 to 39 and B covers 100 to 129 on both axes. They do not overlap, so a point such
    // as (180,5) belongs to the primary layer alone.
    tVEXNI_BaseLayer *A = nullptr, *B = nullptr;
};

TEST_F(LayerMouseTest, CaptureStaysWhileAButtonIsHeld)
{
    // Mouse moves are logged in this test to show that a press first delivers a move at the same
    // place, and that captured moves still go to a.
    Quiet.erase("onMouseMove");
    Down(20, 20);
    EXPECT_EQ(Manager()->GetCaptureLayer(), A);
    Move(110, 110, NYX_SS_LEFT);
    // The release still reports the left button as held, so the capture stays. The next one has
    // flags 0 and ends it, and just then the window's own capture is released, once.
    Up(110, 110, NYX_SS_LEFT);
    EXPECT_EQ(Manager()->GetCaptureLayer(), A);
    EXPECT_EQ(Device()->CountCalls("ReleaseWindowCapture"), 0u);
    Up(110, 110, 0);
    EXPECT_EQ(Manager()->GetCaptureLayer(), nullptr);
    EXPECT_EQ(Device()->CountCalls("ReleaseWindowCapture"), 1u);
    // While captured, a receives positions outside its bounds: 110 - 10 = 100. When the capture
    // ends, the layer under the mouse is looked up again, which gives the leave of a and the enter
    // of b.
    EXPECT_EQ(Noted(), (std::vector<std::string>{"a.onMouseEnter()", "a.onMouseMove(10,10,8)", "a.onMouseDown(10,10,0,8)",
                                     "a.onMouseMove(100,100,8)", "a.onMouseUp(100,100,0,8)",
                                     "a.onMouseUp(100,100,0,0)", "a.onMouseLeave()", "b.onMouseEnter()"}));
}

TEST_F(LayerMouseTest, ClickReachesOnlyTheLayerThatGotThePress)
{
    Down(20, 20);
    // The click is sent between press and release, so onClick is logged before onMouseUp.
    Click(20, 20);
    Up(20, 20);
    EXPECT_EQ(Noted("a").back(), "a.onMouseUp(10,10,0,0)");
    EXPECT_EQ(Noted("a")[Noted("a").size() - 2], "a.onClick(10,10)");

    Log.clear();
    Down(20, 20);
    Move(110, 110, NYX_SS_LEFT);
    // The press was on a and the click lands on b. Neither gets onClick, since the layer under the
    // click must be the one that was pressed.
    Click(110, 110);
    Up(110, 110);
    for (const std::string &line : Noted()) EXPECT_EQ(line.find("onClick"), std::string::npos) << line;

    Log.clear();
    // A double click needs no press on the same layer before it; it goes to the layer at its
    // position, here (115 - 100, 112 - 100) = (15,12).
    Slots()->DeliverDoubleClick(LM(), 115, 112);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"b.onDoubleClick(15,12)"}));
}

TEST_F(LayerMouseTest, ReleasingTheCaptureDuringMouseDownLeavesNone)
{
    // The handler gives up the capture while the press is still being delivered. It must not be
    // set again once the handler returns, or a would keep the mouse against its own wish.
    Reactions["a.onMouseDown"] = [&](vex_int, tVEXVariant **) { A->ReleaseCapture(); };
    Down(20, 20);
    EXPECT_EQ(Manager()->GetCaptureLayer(), nullptr);
    // Without the reaction the same press takes the capture, which shows that the null above came
    // from the handler.
    Reactions.clear();
    Down(20, 20);
    EXPECT_EQ(Manager()->GetCaptureLayer(), A);
    // a press on another layer moves the capture
    Slots()->ReleaseCapture(LM());
    Down(110, 110);
    EXPECT_EQ(Manager()->GetCaptureLayer(), B);
}

TEST_F(LayerMouseTest, LeaveComesBeforeEnter)
{
    Move(20, 20);
    Move(110, 110);
    // Here neither a nor b is hit, so the primary layer is entered like any other layer.
    Move(180, 5);
    Slots()->DeliverMouseLeftWindow(LM());
    EXPECT_EQ(Noted(), (std::vector<std::string>{"a.onMouseEnter()", "a.onMouseLeave()", "b.onMouseEnter()", "b.onMouseLeave()",
                                     "p.onMouseEnter()", "p.onMouseLeave()"}));
    EXPECT_EQ(Manager()->GetEnteredLayer(), nullptr);
    // -1 marks that no mouse position is known once the mouse has left the window.
    EXPECT_EQ(Manager()->GetLastMouseX(), -1);
}

TEST_F(LayerMouseTest, MouseLeavingTheWindowKeepsACapturedTarget)
{
    Down(20, 20);
    Log.clear();
    // With a button held the captured layer stays the target outside the window too, so a gets no
    // onMouseLeave and remains the entered layer.
    Slots()->DeliverMouseLeftWindow(LM());
    EXPECT_TRUE(Noted().empty());
    EXPECT_EQ(Manager()->GetEnteredLayer(), A);
}

TEST_F(LayerMouseTest, CursorAndHintGoOutOnlyForTheLayerUnderTheMouse)
{
    tVEXNI_BaseLayer *a1 = Make("a1", A, 20, 20, 5, 5);
    Move(110, 110);
    Device()->ClearCalls();
    // The mouse is over b, so a's cursor and hint are stored but not sent to the device. They go
    // out when the mouse enters a further down.
    A->SetCursorByNumber(3);
    A->SetHint(ttstr(u"ay"));
    EXPECT_TRUE(DeviceCalls("SetMouseCursor").empty());
    EXPECT_TRUE(DeviceCalls("SetHintText").empty());
    B->SetCursorByNumber(4);
    B->SetHint(ttstr(u"bee"));
    EXPECT_EQ(DeviceCalls("Set"), (std::vector<std::string>{"SetMouseCursor lm 4", "SetHintText lm bee"}));

    Device()->ClearCalls();
    Move(20, 20);
    EXPECT_EQ(DeviceCalls("Set"), (std::vector<std::string>{"SetMouseCursor lm 3", "SetHintText lm ay"}));
    Device()->ClearCalls();
    // a1 starts at (30,30) in the primary layer, so (32,32) hits it. It has no cursor or hint of
    // its own and takes its parent's, and both are sent again although the values are unchanged.
    Move(32, 32); // a1: a's cursor and hint
    EXPECT_EQ(DeviceCalls("Set"), (std::vector<std::string>{"SetMouseCursor lm 3", "SetHintText lm ay"}));
    Device()->ClearCalls();
    a1->SetCursorByNumber(7);
    EXPECT_EQ(DeviceCalls("SetMouseCursor"), (std::vector<std::string>{"SetMouseCursor lm 7"}));
    // Number 0 means no cursor of its own, so the parent's 3 comes back at once while the mouse
    // stays where it is.
    a1->SetCursorByNumber(0);
    EXPECT_EQ(DeviceCalls("SetMouseCursor").back(), "SetMouseCursor lm 3");
    Device()->ClearCalls();
    // The primary layer has no cursor and no parent to take one from, so the device is asked for
    // its default cursor.
    Move(180, 5);
    EXPECT_EQ(DeviceCalls("Set"), (std::vector<std::string>{"SetDefaultMouseCursor lm", "SetHintText lm "}));
}

TEST_F(LayerMouseTest, CursorPositionIsInTheLayersOwnCoordinates)
{
    tVEXNI_BaseLayer *q = Make("q", Primary, 30, 40, 100, 100);
    tVEXNI_BaseLayer *r = Make("r", q, 5, 6, 20, 20);
    Window->CursorX = 50;
    Window->CursorY = 60;
    // Parent offsets add up: r stands at (30 + 5, 40 + 6) = (35,46), and the window cursor at
    // (50,60) is (15,14) inside it.
    EXPECT_EQ(r->GetCursorX(), 15);
    EXPECT_EQ(r->GetCursorY(), 14);
    Window->ClearRequests();
    // Setting x alone only stores it. The move is requested when y is set, with both values: (35 +
    // 1, 46 + 2) = (36,48). Callers must therefore set x before y.
    r->SetCursorX(1);
    EXPECT_TRUE(Window->GetRequests().empty());
    r->SetCursorY(2);
    r->SetCursorPos(0, 0);
    EXPECT_EQ(Window->GetRequests(), (std::vector<std::string>{"SetCursorPos 36 48", "SetCursorPos 35 46"}));
}

TEST_F(LayerMouseTest, LayersInvalidatedByTheirOwnHandlersAreNotKept)
{
    // The layer destroys its own place in the tree while it is being entered. The manager has to
    // search again after the handler and end up on the primary layer, not hold on to a.
    Reactions["a.onMouseEnter"] = [&](vex_int, tVEXVariant **) { A->Invalidate(); };
    Move(20, 20);
    EXPECT_EQ(Manager()->GetEnteredLayer(), Primary);
    EXPECT_EQ(At(20, 20), Primary);

    // The same during a press: b must not be left as the capture layer, since the following
    // release and move would otherwise be sent to an invalidated layer.
    Reactions["b.onMouseDown"] = [&](vex_int, tVEXVariant **) { B->Invalidate(); };
    Down(110, 110);
    EXPECT_EQ(Manager()->GetCaptureLayer(), nullptr);
    Up(110, 110);
    Move(111, 111);
    EXPECT_EQ(Manager()->GetEnteredLayer(), Primary);
}

TEST_F(LayerMouseTest, InputFromTheWindowsDeviceReachesTheLayers)
{
    iNYXDrawDevice *dd = Device()->GetInterface();
    // These calls enter one step earlier, at the draw device's own table, and check that the
    // device passes them on to the manager. The right button is logged as button 1 with flag 16.
    dd->Table->OnMouseMove(dd, 20, 20, 0);
    dd->Table->OnMouseDown(dd, 20, 20, NYX_MB_RIGHT, NYX_SS_RIGHT);
    dd->Table->OnClick(dd, 20, 20);
    dd->Table->OnMouseUp(dd, 20, 20, NYX_MB_RIGHT, 0);
    EXPECT_EQ(Noted("a"), (std::vector<std::string>{"a.onMouseEnter()", "a.onMouseDown(10,10,1,16)",
                                                    "a.onClick(10,10)", "a.onMouseUp(10,10,1,0)"}));
    A->SetFocusable(true);
    // Keys go to the focused layer and not to the one under the mouse, so a needs the focus first.
    // The log is then cleared of the focus events.
    A->Focus(true);
    Log.clear();
    dd->Table->OnKeyDown(dd, 0x41, NYX_SS_SHIFT);
    dd->Table->OnKeyPress(dd, u'A');
    EXPECT_EQ(Noted("a"), (std::vector<std::string>{"a.onKeyDown(65,1,1)", "a.onKeyPress('A',1)"}));
    EXPECT_EQ(dd->Table->GetFocusedLayer(dd), A);
}

// A cursor file of one 1x1 picture (32 bits, with its AND mask) and hot spot (0, 0).
static std::string OnePixelCursor()
{
    std::string b;
    // Writes the low byte first, one byte at a time, so the file comes out the same whatever the
    // byte order of the host.
    auto put16 = [&](unsigned v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0), put16(2), put16(1);                      // directory: a cursor, one image
    b += char(1), b += char(1), b += char(0), b += char(0); // 1x1
    // The size 48 is a 40-byte header, 4 bytes of pixel and 4 bytes of mask row. The offset 22 is
    // the 6-byte directory plus this 16-byte entry.
    put16(0), put16(0), put32(48), put32(22);          // hot spot, size, offset
    // The height is 2 for a picture one pixel high, because the format counts the colour rows and
    // the mask rows together.
    put32(40), put32(1), put32(2), put16(1), put16(32); // header: colour and mask rows
    // These 24 bytes fill up the header: 16 are written above, and 16 + 24 = 40.
    for (int i = 0; i < 6; i++) put32(0);
    put32(0xFF102030); // the pixel
    put32(0);          // the mask row
    return b;
}

TEST_F(LayerMouseTest, CursorFromStorageTakesTheFilesNumber)
{
    NYXInitStorageSystem();
    // Emptying the table first keeps the number expected below independent of cursors loaded
    // earlier in the same process.
    NYXClearCursorTable();
    std::string folder = NYXGetTemporaryFolder() + "wyfr-layercursor-XXXXXX";
    // mkdtemp creates the folder and writes its final name over the X characters in the string
    // itself, so folder is a usable path only after this call.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before it is loaded.
    std::ofstream(folder + "/one.cur", std::ios::binary) << OnePixelCursor();
    auto name = [&](const char *file) { return NYXLocalPathToStorageName(ttstr((folder + "/" + file).c_str())); };

    // A has to be under the mouse, otherwise the new cursor would be stored without a call to the
    // device.
    Move(20, 20);
    Device()->ClearCalls();
    A->SetCursorByStorage(name("one.cur"));
    EXPECT_EQ(A->GetCursor(), 2);
    EXPECT_EQ(DeviceCalls("SetMouseCursor"), (std::vector<std::string>{"SetMouseCursor lm 2"}));
    // a file that is not there raises and leaves the cursor as it was
    EXPECT_THROW(A->SetCursorByStorage(name("missing.cur")), eVEX);
    EXPECT_EQ(A->GetCursor(), 2);

    NYXClearCursorTable();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    NYXUninitStorageSystem();
}

// --- Keys and focus --------------------------------------------------------------------------------------

class LayerFocusTest : public LayerInputTest
{
protected:
    // All these layers stand at the top with the same size and differ only in left. The focusable
    // flag is needed because Focus is refused without it.
    tVEXNI_BaseLayer *Focusable(const std::string &name, tVEXNI_BaseLayer *parent, vex_int left)
    {
        tVEXNI_BaseLayer *l = Make(name, parent, left, 0, 10, 10);
        l->SetFocusable(true);
        return l;
    }
    tVEXNI_BaseLayer *Focused() { return Manager()->GetFocusedLayer(); }
};

TEST_F(LayerFocusTest, KeysMoveTheFocus)
{
    tVEXNI_BaseLayer *f1 = Focusable("f1", Primary, 0);
    tVEXNI_BaseLayer *f2 = Focusable("f2", Primary, 20);
    tVEXNI_BaseLayer *f3 = Focusable("f3", Primary, 40);
    struct tCase
    {
        vex_int Key;
        vex_uint32 Shift;
        int Step; // from f2: +1 forward, -1 back, 0 stays
    };
    // Modifiers do not count alike: 0x25 and 0x26 move back even with Ctrl, Shift or Alt as
    // listed, while 0x27 and 0x28 stop working with the modifier listed. 0x09 accepts Shift, to
    // turn round, but not Ctrl.
    const tCase cases[] = {
        {0x09, 0, 1},
        {0x27, 0, 1},
        {0x28, 0, 1},
        {0x09, NYX_SS_SHIFT, -1},
        {0x25, 0, -1},
        {0x26, 0, -1},
        {0x25, NYX_SS_CTRL, -1},
        {0x26, NYX_SS_SHIFT | NYX_SS_ALT, -1},
        {0x09, NYX_SS_CTRL, 0},
        {0x27, NYX_SS_CTRL, 0},
        {0x09, NYX_SS_SHIFT | NYX_SS_CTRL, 0},
        {0x28, NYX_SS_SHIFT, 0},
        {0x41, 0, 0},
    };
    tVEXNI_BaseLayer *expected[] = {f1, f2, f3};
    for (const tCase &c : cases) {
        // Each case starts from f2 again. The result is not checked, since Focus returns false
        // when the case before left f2 focused.
        f2->Focus(true);
        ASSERT_EQ(Focused(), f2);
        Key(c.Key, c.Shift);
        EXPECT_EQ(Focused(), expected[1 + c.Step]) << "key " << c.Key << " shift " << c.Shift;
    }
    // without a focused layer the primary layer's default handling picks the first or the last one
    Manager()->MoveFocusTo(nullptr, true);
    Key(0x09);
    EXPECT_EQ(Focused(), f1);
    Manager()->MoveFocusTo(nullptr, true);
    Key(0x09, NYX_SS_SHIFT);
    EXPECT_EQ(Focused(), f3);
    // the search wraps around
    Key(0x09);
    EXPECT_EQ(Focused(), f1);
}

TEST_F(LayerFocusTest, ReturnAndEscapeGoToAnEnabledParent)
{
    tVEXNI_BaseLayer *q = Make("q", Primary, 0, 0, 100, 100);
    tVEXNI_BaseLayer *r = Focusable("r", q, 0);
    r->Focus(true);
    Log.clear();
    Key(0x0D);
    // The default handling of each layer passes the key on to its parent, so a single key press is
    // logged on r, q and p in that order.
    EXPECT_EQ(Noted(), (std::vector<std::string>{"r.onKeyDown(13,0,1)", "q.onKeyDown(13,0,1)", "p.onKeyDown(13,0,1)"}));
    Log.clear();
    Slots()->DeliverKeyUp(LM(), 0x1B, 0);
    Slots()->DeliverKeyPress(LM(), 0x1B);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"r.onKeyUp(27,0,1)", "q.onKeyUp(27,0,1)", "p.onKeyUp(27,0,1)",
                                     "r.onKeyPress('\x1b',1)", "q.onKeyPress('\x1b',1)", "p.onKeyPress('\x1b',1)"}));
    Log.clear();
    // With Shift held the key is not passed on and ends at r.
    Key(0x0D, NYX_SS_SHIFT);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"r.onKeyDown(13,1,1)"}));

    // a disabled parent does not get it; a layer without a parent passes it nowhere
    Log.clear();
    q->SetEnabled(false);
    Log.clear();
    // Disabling q takes the focus away from r, so a key sent through the manager would no longer
    // reach it. The default handling is called directly instead.
    r->DefaultKeyDown(0x0D, 0);
    EXPECT_TRUE(Noted().empty());
    Primary->DefaultKeyDown(0x0D, 0);
    EXPECT_TRUE(Noted().empty());
}

TEST_F(LayerFocusTest, FocusEventsAndOrder)
{
    tVEXNI_BaseLayer *f1 = Focusable("f1", Primary, 0);
    tVEXNI_BaseLayer *f2 = Focusable("f2", Primary, 20);
    EXPECT_TRUE(f1->Focus(true));
    // Focusing the layer that already has the focus returns false but still sends onBeforeFocus,
    // with f1 as both arguments. No blur or focus event follows.
    EXPECT_FALSE(f1->Focus(true));
    EXPECT_TRUE(f2->Focus(false));
    // A real change runs in a fixed order: the new layer's onBeforeFocus, the old one's onBlur,
    // the new one's onFocus. The last argument is the direction given to Focus.
    EXPECT_EQ(Noted(), (std::vector<std::string>{"f1.onBeforeFocus(f1,null,1)", "f1.onFocus(null,1)",
                                     "f1.onBeforeFocus(f1,f1,1)", "f2.onBeforeFocus(f2,f1,0)", "f1.onBlur(f2)",
                                     "f2.onFocus(f1,0)"}));
    // a layer that cannot take the focus is refused
    tVEXNI_BaseLayer *n = Make("n", Primary, 60, 0, 10, 10);
    EXPECT_FALSE(n->Focus(true));
    EXPECT_EQ(Focused(), f2);
    // onBeforeFocus may send the focus elsewhere
    Reactions["f1.onBeforeFocus"] = [&](vex_int, tVEXVariant **) { f1->SetFocusSearchResult(f2); };
    // The handler redirects the request to f2, which already holds the focus. Nothing changes, so
    // the answer is false.
    EXPECT_FALSE(f1->Focus(true));
    EXPECT_EQ(Focused(), f2);
}

TEST_F(LayerFocusTest, FocusingInsideOnFocusRaises)
{
    tVEXNI_BaseLayer *a = Focusable("a", Primary, 0);
    tVEXNI_BaseLayer *b = Focusable("b", Primary, 20);
    ttstr message;
    // The error is caught inside the handler so that its text can be checked and a's own focus
    // change can run to its end.
    Reactions["a.onFocus"] = [&](vex_int, tVEXVariant **) {
        try {
            b->Focus(true);
        } catch (const eVEX &e) {
            message = e.GetMessage();
        }
    };
    EXPECT_TRUE(a->Focus(true));
    EXPECT_TRUE(message == ttstr(u"フォーカス変更処理中はフォーカスを新たに変更することはできません"))
        << message.AsAnsiString();
    EXPECT_EQ(Focused(), a);
    // The mark that a change is running must be cleared afterwards, or each later Focus would
    // raise as well; the last line proves that it does not.
    EXPECT_FALSE(Manager()->GetInFocusChange());
    Reactions.clear();
    EXPECT_TRUE(b->Focus(true));
}

TEST_F(LayerFocusTest, DisablingNotifiesOnlyLayersThatWereEnabled)
{
    tVEXNI_BaseLayer *q = Make("q", Primary, 0, 0, 100, 100);
    Make("r", q, 0, 0, 10, 10);
    tVEXNI_BaseLayer *s = Make("s", q, 20, 0, 10, 10);
    Make("s1", s, 0, 0, 5, 5);
    s->SetEnabled(false);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"s.onNodeDisabled()", "s1.onNodeDisabled()"}));
    Log.clear();
    // s is already disabled on its own, so neither it nor s1 changes state and both are skipped.
    // Enabling q again leaves them out for the same reason.
    q->SetEnabled(false);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"q.onNodeDisabled()", "r.onNodeDisabled()"}));
    Log.clear();
    q->SetEnabled(false);
    EXPECT_TRUE(Noted().empty());
    q->SetEnabled(true);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"q.onNodeEnabled()", "r.onNodeEnabled()"}));
}

TEST_F(LayerFocusTest, FocusedLayerMadeUnfocusableHandsTheFocusOn)
{
    tVEXNI_BaseLayer *f1 = Focusable("f1", Primary, 0);
    tVEXNI_BaseLayer *f2 = Focusable("f2", Primary, 20);
    f1->Focus(true);
    Log.clear();
    f1->SetFocusable(false);
    EXPECT_EQ(Focused(), f2);
    // The layer losing the focus is asked first, through onSearchNextFocusable with the candidate
    // f2. After that comes the usual order of a focus change.
    EXPECT_EQ(Noted(), (std::vector<std::string>{"f1.onSearchNextFocusable(f2)", "f2.onBeforeFocus(f2,f1,1)", "f1.onBlur(f2)",
                                     "f2.onFocus(f1,1)"}));
    // the last focusable layer leaves nothing focused
    f2->SetFocusable(false);
    EXPECT_EQ(Focused(), nullptr);
}

TEST_F(LayerFocusTest, FocusLeavesAHiddenOrDisabledOrPartedSubtree)
{
    tVEXNI_BaseLayer *q = Make("q", Primary, 0, 0, 100, 100);
    tVEXNI_BaseLayer *q1 = Focusable("q1", q, 0);
    tVEXNI_BaseLayer *q2 = Focusable("q2", q, 20);
    tVEXNI_BaseLayer *o = Focusable("o", Primary, 120);
    q1->Focus(true);
    // q2 is hidden together with q1, so the search has to go past it to o, outside the subtree.
    q->SetVisible(false);
    EXPECT_EQ(Focused(), o);
    q->SetVisible(true);
    q2->Focus(true);
    q->SetEnabled(false);
    EXPECT_EQ(Focused(), o);
    q->SetEnabled(true);
    // a layer leaving the tree takes no focus with it, also not to one of its own children
    q2->Focus(true);
    // q1 would be next in turn after q2, since the search wraps around. It leaves the tree with
    // its parent, so o must be chosen.
    q->Part();
    EXPECT_EQ(Focused(), o);
    o->SetFocusable(false);
    EXPECT_EQ(Focused(), nullptr);
    (void)q1;
}

TEST_F(LayerFocusTest, WheelGoesToTheFocusedLayer)
{
    tVEXNI_BaseLayer *f = Focusable("f", Primary, 0);
    // Unlike keys, which fall back to the primary layer's default handling, a wheel event without
    // a focused layer is dropped.
    Slots()->DeliverWheel(LM(), NYX_SS_SHIFT, 120, 5, 6);
    EXPECT_TRUE(Noted().empty());
    f->Focus(true);
    Log.clear();
    Slots()->DeliverWheel(LM(), NYX_SS_SHIFT, -120, 5, 6);
    EXPECT_EQ(Noted(), (std::vector<std::string>{"f.onMouseWheel(1,-120,5,6)"}));
}

TEST_F(LayerFocusTest, FocusSetsTheInputModeAndAttentionPoint)
{
    tVEXNI_BaseLayer *q = Make("q", Primary, 30, 40, 100, 100);
    tVEXNI_BaseLayer *r = Focusable("r", q, 10);
    q->SetAttentionPos(3, 4);
    q->SetUseAttention(true);
    r->SetImeMode(5);
    Device()->ClearCalls();
    r->Focus(true);
    // r sets no attention point, so q's is used, measured from q: (30 + 3, 40 + 4) = (33,44). r's
    // own left of 10 plays no part.
    EXPECT_EQ(DeviceCalls("Set"), (std::vector<std::string>{"SetImeMode lm 5", "SetAttentionPoint lm layer 33 44"}));
    Device()->ClearCalls();
    // While r has the focus a new input mode goes straight to the device. Taking the focus away
    // then resets the mode and clears the attention point.
    r->SetImeMode(6);
    Manager()->MoveFocusTo(nullptr, true);
    EXPECT_EQ(Device()->GetCalls(), (std::vector<std::string>{"SetImeMode lm 6", "ResetImeMode lm", "ClearAttentionPoint lm"}));
}

// --- Modal layers ------------------------------------------------------------------------------------------

TEST_F(LayerFocusTest, ModalLayerKeepsFocusAndInputInside)
{
    tVEXNI_BaseLayer *o = Focusable("o", Primary, 0);
    tVEXNI_BaseLayer *m = Make("m", Primary, 100, 100, 80, 80);
    tVEXNI_BaseLayer *m1 = Focusable("m1", m, 0);
    tVEXNI_BaseLayer *m2 = Focusable("m2", m, 20);
    o->Focus(true);
    Log.clear();
    // The focus was on o, outside m, and has to move inside. Everything outside m, the primary
    // layer included, becomes disabled while m's children stay enabled.
    m->SetMode();
    EXPECT_EQ(Manager()->GetCurrentModalLayer(), m);
    EXPECT_EQ(Focused(), m1);
    EXPECT_TRUE(std::count(Log.begin(), Log.end(), "o.onNodeDisabled()") == 1);
    EXPECT_TRUE(std::count(Log.begin(), Log.end(), "p.onNodeDisabled()") == 1);
    EXPECT_TRUE(std::count(Log.begin(), Log.end(), "m1.onNodeDisabled()") == 0);

    Key(0x09);
    EXPECT_EQ(Focused(), m2);
    // The search wraps within m: from m2 it returns to m1 and passes over o.
    Key(0x09);
    EXPECT_EQ(Focused(), m1);
    EXPECT_FALSE(o->Focus(true));
    Log.clear();
    // This point is over o. The press is swallowed and does not fall through to the primary layer
    // either.
    Down(5, 5);
    Up(5, 5);
    EXPECT_TRUE(Noted("o").empty());
    EXPECT_TRUE(Noted("p").empty());

    // Both are refused with the same error: m because it is modal already, Primary because it is
    // m's parent. If nothing were raised, message would stay empty and the comparison would fail.
    for (tVEXNI_BaseLayer *l : {m, Primary}) {
        ttstr message;
        try {
            l->SetMode();
        } catch (const eVEX &e) {
            message = e.GetMessage();
        }
        EXPECT_TRUE(message == ttstr(u"すでにモーダルなレイヤの親レイヤ、あるいは不可視/無効なレイヤをモーダルにすることはできません"));
    }
    EXPECT_EQ(Manager()->GetCurrentModalLayer(), m);

    Log.clear();
    m->RemoveMode();
    EXPECT_EQ(Manager()->GetCurrentModalLayer(), nullptr);
    EXPECT_TRUE(std::count(Log.begin(), Log.end(), "o.onNodeEnabled()") == 1);
    EXPECT_TRUE(o->Focus(true));
}

TEST_F(LayerFocusTest, ModalLayerShownByTheModeIsDrawn)
{
    tVEXNI_BaseLayer *m = Make("m", Primary, 100, 100, 80, 80);
    m->SetVisible(false);
    // Emptying the region first makes sure that the rectangle found below was queued by SetMode.
    // It is m's whole area, 100 + 80 = 180 on both axes.
    Manager()->GetUpdateRegion().Clear();
    m->SetMode();
    EXPECT_TRUE(m->GetVisible());
    tNYXRect extent = Manager()->GetUpdateRegion().GetExtent();
    EXPECT_EQ(extent.left, 100);
    EXPECT_EQ(extent.top, 100);
    EXPECT_EQ(extent.right, 180);
    EXPECT_EQ(extent.bottom, 180);
    m->RemoveMode();
}

TEST_F(LayerFocusTest, DisabledOrHiddenAncestorRefusesTheMode)
{
    tVEXNI_BaseLayer *q = Make("q", Primary, 0, 0, 100, 100);
    tVEXNI_BaseLayer *r = Make("r", q, 0, 0, 10, 10);
    tVEXNI_BaseLayer *s = Make("s", Primary, 0, 0, 10, 10);
    // A mode shows its own hidden layer but not a hidden parent, so r is refused although r itself
    // is visible. A disabled layer is refused too, and no failed call leaves a modal layer behind.
    q->SetVisible(false);
    EXPECT_THROW(r->SetMode(), eVEX);
    s->SetEnabled(false);
    EXPECT_THROW(s->SetMode(), eVEX);
    EXPECT_EQ(Manager()->GetCurrentModalLayer(), nullptr);
}

TEST_F(LayerFocusTest, HidingTheModalLayerEndsTheMode)
{
    tVEXNI_BaseLayer *o = Focusable("o", Primary, 0);
    tVEXNI_BaseLayer *m = Make("m", Primary, 100, 100, 80, 80);
    m->SetMode();
    EXPECT_FALSE(o->IsNodeEnabled());
    // No RemoveMode is needed: hiding the modal layer ends the mode, and the layers outside it are
    // enabled again.
    m->SetVisible(false);
    EXPECT_EQ(Manager()->GetCurrentModalLayer(), nullptr);
    EXPECT_TRUE(o->IsNodeEnabled());
}

} // namespace
