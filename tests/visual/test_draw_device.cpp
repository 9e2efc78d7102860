// Draw devices: the base device's routing and coordinate mapping, the registry of live devices, the
// pass-through device's drawer choice (with its log lines) and what its drawers put on an SDL window
// with the software renderer.
#include "DrawDeviceTestSupport.h"

#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXScriptManager.h"
#include "VEXError.h"
#include "visual/NYXDrawDevice.h"
#include "visual/platform/NYXDrawers.h"
#include "visual/platform/NYXPassThroughDrawDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <regex>

using namespace drawtest;

namespace {

// A plain base device, destroyed at the end of the test.
struct tBaseDevice
{
    tNYXDrawDevice *Device = new tNYXDrawDevice();
    iNYXDrawDevice *I = Device->GetInterface();
    ~tBaseDevice() { I->Table->Destroy(I); }
};

// Turns a call log or log lines into one string with " | " between the entries, so a single
// comparison checks the calls, their arguments and their order.
std::string Join(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &e : v)
        s += (s.empty() ? "" : " | ") + e;
    return s;
}

// The 200 x 100 layer is shown at 400 x 200, a factor of 2. Positions from the window are halved
// on the way to the manager, (100, 50) to (50, 25), and the cursor position the manager sets is
// doubled on the way to the window.
TEST(DrawDeviceBase, MapsWindowCoordinatesToThePrimaryLayerAndBack)
{
    tBaseDevice d;
    tFakeManager m(200, 100);
    tFakeWindow w;
    d.I->Table->BindWindow(d.I, &w);
    d.I->Table->AttachLayerManager(d.I, &m);
    tNYXRect dest = {0, 0, 400, 200};
    d.I->Table->SetOutputRect(d.I, &dest);

    d.I->Table->OnClick(d.I, 100, 50);
    d.I->Table->OnMouseWheel(d.I, 1, 120, 100, 50);
    d.I->Table->SetCursorPos(d.I, &m, 50, 25);
    w.CursorX = 100;
    w.CursorY = 50;
    // Starting at -1 shows that GetCursorPos wrote both values.
    int32_t x = -1, y = -1;
    d.I->Table->GetCursorPos(d.I, &m, &x, &y);
    EXPECT_EQ(Join(m.Calls), "m.click 50,25 | m.wheel 1 120 50,25");
    EXPECT_EQ(Join(w.Calls), "setcursorpos 100,50");
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);

    // a destination of width 0 maps every x to 0
    dest = {0, 0, 0, 200};
    // Mapping divides by the destination's size, so width 0 needs its own answer. The height is
    // still 200, so y maps as before: 50 * 100 / 200 = 25.
    d.I->Table->SetOutputRect(d.I, &dest);
    m.Calls.clear();
    d.I->Table->OnMouseMove(d.I, 77, 50, 8);
    EXPECT_EQ(Join(m.Calls), "m.move 0,25 8");
    // The manager is declared after the device and so dies first. It must be detached here,
    // because a device releases the managers it still holds when it is destroyed.
    d.I->Table->DetachLayerManager(d.I, &m);
}

TEST(DrawDeviceBase, FarPositionsDoNotOverflowTheMapping)
{
    tBaseDevice d;
    tFakeManager m(1, 1); // the size only: no image is composed
    // The fake is made 1 x 1 and then only claims to be 70000 on a side; a real image of that size
    // would take about 19.6 GB.
    m.Width = m.Height = 70000;
    d.I->Table->AttachLayerManager(d.I, &m);
    tNYXRect dest = {0, 0, 70000, 70000};
    d.I->Table->SetOutputRect(d.I, &dest);
    // 69999 * 70000 is 4,899,930,000, more than 32 bits hold, so the mapping has to multiply in a
    // wider type. The negative y checks the same below zero.
    d.I->Table->OnDoubleClick(d.I, 69999, -69999);
    EXPECT_EQ(Join(m.Calls), "m.dblclick 69999,-69999");
    tNYXDrawDevice *dev = d.Device;
    // 65536 * 70000 also passes 32 bits; cut to them, the x result would be 4179 and not 65536.
    // The method converts its arguments in place, so they are both input and result.
    vex_int fx = 65536, fy = 3;
    EXPECT_TRUE(dev->MapFromPrimary(fx, fy));
    EXPECT_EQ(fx, 65536);
    EXPECT_EQ(fy, 3);
    d.I->Table->DetachLayerManager(d.I, &m);
}

TEST(DrawDeviceBase, InvalidatingTheDestinationAsksForOneMorePixel)
{
    tBaseDevice d;
    tFakeManager m(320, 240);
    d.I->Table->AttachLayerManager(d.I, &m);
    tNYXRect dest = {0, 0, 320, 240};
    d.I->Table->SetOutputRect(d.I, &dest);
    // Even an empty rectangle becomes 1 x 1: the request grows by one at the right and bottom, so
    // a pixel lost in rounding between destination and layer is still redrawn.
    tNYXRect r = {0, 0, 0, 0};
    d.I->Table->InvalidateDestRect(d.I, &r);
    EXPECT_EQ(m.LastInvalid.left, 0);
    EXPECT_EQ(m.LastInvalid.top, 0);
    EXPECT_EQ(m.LastInvalid.right, 1);
    EXPECT_EQ(m.LastInvalid.bottom, 1);
    // without a primary layer nothing is asked
    m.HasPrimary = false;
    // Marks the record with a value the call would overwrite, so an unchanged -1 means the manager
    // was not asked.
    m.LastInvalid = {-1, -1, -1, -1};
    r = {5, 5, 10, 10};
    d.I->Table->InvalidateDestRect(d.I, &r);
    EXPECT_EQ(m.LastInvalid.left, -1);
    d.I->Table->DetachLayerManager(d.I, &m);
}

// The manager attached first is the primary one. Both managers make the same eleven requests, and
// the window must see them once, from the first; the other's are dropped without an error.
TEST(DrawDeviceBase, OnlyThePrimaryManagersRequestsReachTheWindow)
{
    tBaseDevice d;
    tFakeManager first(100, 100), second(100, 100);
    second.Name = "n";
    tFakeWindow w;
    d.I->Table->BindWindow(d.I, &w);
    d.I->Table->AttachLayerManager(d.I, &first);
    d.I->Table->AttachLayerManager(d.I, &second);
    tNYXRect dest = {0, 0, 100, 100};
    d.I->Table->SetOutputRect(d.I, &dest);
    ttstr hint(u"tip");
    // The second manager goes first, so if its requests got through, the window's log would hold
    // 22 entries instead of 11.
    for (iNYXLayerManager *m : {static_cast<iNYXLayerManager *>(&second), static_cast<iNYXLayerManager *>(&first)}) {
        d.I->Table->SetDefaultMouseCursor(d.I, m);
        d.I->Table->SetMouseCursor(d.I, m, 2);
        d.I->Table->SetCursorPos(d.I, m, 3, 4);
        d.I->Table->ReleaseWindowCapture(d.I, m);
        d.I->Table->SetHintText(d.I, m, &hint);
        d.I->Table->SetAttentionPoint(d.I, m, nullptr, 5, 6);
        d.I->Table->ClearAttentionPoint(d.I, m);
        d.I->Table->SetImeMode(d.I, m, 3);
        d.I->Table->ResetImeMode(d.I, m);
        d.I->Table->OnLayerManagerResized(d.I, m);
        d.I->Table->OnLayerManagerImageChanged(d.I, m);
    }
    EXPECT_EQ(Join(w.Calls), "defaultcursor | cursor 2 | setcursorpos 3,4 | releasecapture | hint tip | attention 5,6 | "
                             "clearattention | ime 3 | resetime | resized | update");
    // A window cursor away from 0 makes the check count: the second manager must get 0, 0 and not
    // the window's position.
    w.CursorX = 7;
    int32_t x = -1, y = -1;
    d.I->Table->GetCursorPos(d.I, &second, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // Update composes every manager in the order attached; the tree log likewise
    d.I->Table->Update(d.I);
    d.I->Table->LogLayerTrees(d.I);
    EXPECT_EQ(Join(first.Calls), "m.compose | m.tree");
    EXPECT_EQ(Join(second.Calls), "n.compose | n.tree");
    // One reference is the test's own and one was taken by attaching. Detaching gives back just
    // that one, so the count returns to 1.
    EXPECT_EQ(first.Refs, 2);
    d.I->Table->DetachLayerManager(d.I, &first);
    d.I->Table->DetachLayerManager(d.I, &second);
    EXPECT_EQ(first.Refs, 1);
    EXPECT_EQ(second.Refs, 1);
}

// Mouse buttons carry a position that needs the primary layer's size to be mapped, so without that
// layer they are dropped. Keys, capture release, leaving the window and the state refresh have no
// position and still reach the manager.
TEST(DrawDeviceBase, InputWithoutPrimaryIsDroppedAndKeysAreNotMapped)
{
    tBaseDevice d;
    d.I->Table->OnClick(d.I, 1, 1); // no manager: nothing to reach
    EXPECT_EQ(d.I->Table->GetPrimaryLayer(d.I), nullptr);
    tFakeManager m(10, 10);
    m.HasPrimary = false;
    d.I->Table->AttachLayerManager(d.I, &m);
    d.I->Table->OnMouseDown(d.I, 1, 1, 0, 8);
    d.I->Table->OnMouseUp(d.I, 1, 1, 0, 0);
    d.I->Table->OnKeyDown(d.I, 65, 1);
    d.I->Table->OnKeyUp(d.I, 65, 0);
    // The character is passed on as its code: 0x3042 is 12354 in the log.
    d.I->Table->OnKeyPress(d.I, 0x3042);
    d.I->Table->OnReleaseCapture(d.I);
    d.I->Table->OnMouseOutOfWindow(d.I);
    d.I->Table->RefreshInputState(d.I);
    EXPECT_EQ(Join(m.Calls), "m.keydown 65 1 | m.keyup 65 0 | m.press 12354 | m.release | m.left | m.refresh");
    d.I->Table->DetachLayerManager(d.I, &m);
}

TEST(DrawDeviceBase, DetachingAnUnknownManagerIsAnInternalErrorAndChangesNothing)
{
    tBaseDevice d;
    tFakeManager a(10, 10), b(10, 10);
    d.I->Table->AttachLayerManager(d.I, &a);
    try {
        d.I->Table->DetachLayerManager(d.I, &b);
        FAIL() << "no error";
    } catch (const eVEXError &e) {
        EXPECT_EQ(U8(e.GetMessage()), "内部エラーが発生しました: at core/visual/win32/DrawDevice line 121");
    }
    // The failed call must leave the list and the reference counts as they were, so the manager
    // that is attached can still be detached normally.
    EXPECT_EQ(d.Device->GetLayerManagerCount(), 1u);
    EXPECT_EQ(a.Refs, 2);
    d.I->Table->DetachLayerManager(d.I, &a);
    EXPECT_EQ(a.Refs, 1);
}

TEST(DrawDeviceBase, DevicesAreListedWhileTheyLiveAndReleaseTheirManagers)
{
    tFakeManager m(10, 10);
    // Keeps the pointer beyond the device's life. After the block it is only looked up in the
    // registry and must not be dereferenced.
    iNYXDrawDevice *i;
    {
        tBaseDevice d;
        i = d.I;
        d.I->Table->AttachLayerManager(d.I, &m);
        EXPECT_TRUE(NYXIsDrawDeviceRegistered(i));
        // The constructor has already put the device in the registry, so a second registration
        // returns 0 and adds no duplicate.
        EXPECT_EQ(NYXRegisterDrawDevice(i), 0); // already listed
        EXPECT_EQ(m.Refs, 2);
    }
    // Nobody detached the manager, so the count falling back to 1 shows that destroying the device
    // released it. The manager is declared outside the block in order to outlive the device.
    EXPECT_EQ(m.Refs, 1);
    EXPECT_FALSE(NYXIsDrawDeviceRegistered(i));

    // a plug-in's device joins with a table of our version only
    tNYXDrawDeviceTable table = tNYXDrawDevice::BaseTable;
    iNYXDrawDevice plugin{&table};
    table.Version = 2;
    EXPECT_EQ(NYXRegisterDrawDevice(&plugin), 0);
    // The version is made right before the size is made wrong, so the next refusal can only come
    // from the size.
    table.Version = NYX_DRAW_DEVICE_VERSION;
    table.SizeOfSelf = 8;
    EXPECT_EQ(NYXRegisterDrawDevice(&plugin), 0);
    table.SizeOfSelf = sizeof(table);
    EXPECT_EQ(NYXRegisterDrawDevice(&plugin), 1);
    // Being registered does not make it one of the program's own device objects: for a foreign
    // interface the conversion gives null, and callers must be ready for that.
    EXPECT_EQ(tNYXDrawDevice::FromInterface(&plugin), nullptr);
    // The interface lives on this function's stack, so it has to leave the registry before the
    // test ends. The second call returns 0 because it is no longer listed.
    EXPECT_EQ(NYXUnregisterDrawDevice(&plugin), 1);
    EXPECT_EQ(NYXUnregisterDrawDevice(&plugin), 0);
    EXPECT_EQ(NYXRegisterDrawDevice(nullptr), 0);
}

TEST(DrawDevicePlugin, DeviceWrittenInCJoinsTheRegistryAndComposes)
{
    void *module = dlopen(WYFR_DRAW_DEVICE_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using tMake = iNYXDrawDevice *(*)(int32_t (*)(iNYXDrawDevice *), int32_t (*)(iNYXDrawDevice *));
    using tState = int64_t (*)(iNYXDrawDevice *, int32_t);
    // The module exports plain C names, so dlsym finds them unmangled; the casts must match the
    // signatures in the module exactly, as nothing checks them.
    auto make = reinterpret_cast<tMake>(dlsym(module, "wyfr_test_make_device"));
    auto state = reinterpret_cast<tState>(dlsym(module, "wyfr_test_device_state"));
    ASSERT_TRUE(make && state);
    // The registry functions are handed over as pointers, so the module can register its device by
    // itself and need not link against the program. The next check shows that it has done so.
    iNYXDrawDevice *d = make(NYXRegisterDrawDevice, NYXUnregisterDrawDevice);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(NYXIsDrawDeviceRegistered(d));
    EXPECT_EQ(tNYXDrawDevice::FromInterface(d), nullptr);

    tFakeManager m(12, 10);
    m.Device = d;
    m.Fill([](vex_int x, vex_int y) { return static_cast<vex_uint32>(0xFF000000u | (y << 8) | x); });
    // Gives the top left pixel a value the fill pattern would not produce there (0xFF000000), so
    // it can be recognised when the device reports it.
    m.Image[0] = 0xFF123456u;
    d->Table->AttachLayerManager(d, &m);
    EXPECT_EQ(m.Refs, 2);
    int32_t w = 0, h = 0;
    d->Table->GetSourceSize(d, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 10);
    d->Table->Update(d);
    d->Table->Show(d);
    EXPECT_EQ(state(d, 0), 0);
    EXPECT_EQ(state(d, 1), 0);
    EXPECT_EQ(state(d, 2), 12);
    EXPECT_EQ(state(d, 3), 10);
    // The state comes back as a 64-bit integer, so a pixel with its top bit set stays positive and
    // compares equal to the unsigned constant.
    EXPECT_EQ(state(d, 4), 0xFF123456);
    EXPECT_EQ(state(d, 5), 1);
    // Destroy runs code inside the module, so it has to come before dlclose. It must also take the
    // device off the registry and release the manager, or both would keep pointers to something
    // gone.
    d->Table->Destroy(d);
    EXPECT_FALSE(NYXIsDrawDeviceRegistered(d));
    EXPECT_EQ(m.Refs, 1);
    dlclose(module);
}

// --- the pass-through device --------------------------------------------------------------------------

// Options as on a command line; every one set back to empty at the end.
class PassThroughTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Command line options belong to the whole process, so one left set would change which
        // drawer later tests get.
        for (const vex_char *name : {u"-usedb", u"-dbstyle", u"-smoothzoom"})
            NYXSetCommandLine(name, ttstr());
    }
    static void Option(const vex_char *name, const vex_char *value) { NYXSetCommandLine(name, ttstr(value)); }

    // A device on the test surface with one manager of w x h, destination dw x dh at (dx, dy).
    struct tSetup
    {
        tTestSurface Surface;
        tFakeManager Manager;
        // The device is freed by the destructor's body, which runs before the members are
        // destroyed. Surface and Manager therefore outlive it and can still be used while it shuts
        // down.
        tNYXPassThroughDrawDevice *Device = new tNYXPassThroughDrawDevice();
        iNYXDrawDevice *I = Device->GetInterface();
        tSetup(vex_int w, vex_int h) : Manager(w, h) { Manager.Device = I; }
        ~tSetup()
        {
            I->Table->Destroy(I);
            // Runs at the end of each test that uses this setup: destroying the device must give
            // back its reference, leaving only the manager's own.
            EXPECT_EQ(Manager.Refs, 1);
        }
        // The order matters: a new output window discards the drawer, and the drawer needs source
        // and destination size. So the rectangle comes last, and the choice has been made, or has
        // thrown, when this returns.
        void Start(vex_int dw, vex_int dh, bool ismain = true, vex_int dx = 0, vex_int dy = 0)
        {
            I->Table->AttachLayerManager(I, &Manager);
            I->Table->SetOutputWindow(I, Surface.Get(), ismain);
            // The caller gives a position and a size while the rectangle holds edges, so right is
            // dx + dw and bottom dy + dh.
            tNYXRect dest = {dx, dy, dx + dw, dy + dh};
            I->Table->SetOutputRect(I, &dest);
        }
        void Frame()
        {
            // Update has the manager compose into the device and Show puts the result on the
            // window, so a test that reads pixels needs both in this order.
            I->Table->Update(I);
            I->Table->Show(I);
        }
    };
};

const char *const UsingDrawDib = "Passthrough: Using passthrough draw device: DrawDIB (no buffering)";
const char *const UsingGDI = "Passthrough: Using passthrough draw device: GDI double buffering";
const char *const SizeFailed = "Passthrough: Failed to set destination size and source layer size to draw device drawer";

TEST_F(PassThroughTest, UnzoomedMainWindowDrawsDirectly)
{
    tSetup s(320, 240);
    // Collection starts after the device is made and before Start, so the lines compared are those
    // of the drawer choice.
    tImportantLines log;
    s.Start(320, 240);
    EXPECT_EQ(s.Device->GetDrawerType(), dtDrawDib);
    EXPECT_EQ(Join(log.Get()), UsingDrawDib);
    EXPECT_EQ(s.Manager.OutputType, 1); // opaque pieces
}

// Asking for double buffering makes the device time its three candidates. Here DirectDraw and
// Direct3D cannot be created, at three lines each; GDI gives one line with its speed, and the last
// line names the winner, eight in all.
TEST_F(PassThroughTest, DoubleBufferingOptionRunsTheBenchmark)
{
    Option(u"-usedb", u"yes");
    tSetup s(64, 48);
    tImportantLines log;
    s.Start(64, 48);
    EXPECT_EQ(s.Device->GetDrawerType(), dtDBGDI);
    std::vector<std::string> lines = log.Get();
    ASSERT_EQ(lines.size(), 8u) << Join(lines);
    EXPECT_EQ(lines[0], "Passthrough: Failed to create DirectDraw off-screen buffer: DirectDraw not available");
    EXPECT_EQ(lines[1], SizeFailed);
    EXPECT_EQ(lines[2], "Passthrough: Could not create drawer object DirectDraw");
    // The speed differs from run to run, so only the form is checked: digits, a point and two
    // decimals.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Passthrough: benchmark result: GDI : [0-9]+\\.[0-9][0-9] fps")))
        << lines[3];
    EXPECT_EQ(lines[4], "Passthrough: Failed to create Direct3D devices: DirectDraw7 not available");
    EXPECT_EQ(lines[5], SizeFailed);
    EXPECT_EQ(lines[6], "Passthrough: Could not create drawer object Direct3D");
    EXPECT_EQ(lines[7], UsingGDI);
}

TEST_F(PassThroughTest, DrawerChoiceByOptionsPreferenceAndZoom)
{
    struct tCase
    {
        const char *Name;
        const vex_char *Option, *Value;
        vex_int Preferred; // -1: untouched
        vex_int DestScale;
        bool IsMain;
        tNYXDrawerType Expected;
        std::vector<std::string> Lines; // empty: not checked
    };
    // A style or preference names the wanted drawer, but a zoomed destination rules out drawing
    // directly, so preferring DrawDib there ends in GDI double buffering with a single log line.
    // An unavailable style falls back to DrawDib, and double buffering asked by option is ignored
    // for a window that is not the main one.
    const tCase cases[] = {
        {"d3d style falls back to drawing directly", u"-dbstyle", u"d3d", -1, 1, true, dtDrawDib,
         {"Passthrough: Failed to create Direct3D devices: DirectDraw7 not available", SizeFailed, UsingDrawDib}},
        {"gdi style", u"-dbstyle", u"gdi", -1, 1, true, dtDBGDI, {UsingGDI}},
        {"unknown style is none", u"-dbstyle", u"fancy", -1, 1, true, dtDrawDib, {UsingDrawDib}},
        {"preferred DrawDib on a zoomed window", nullptr, nullptr, dtDrawDib, 2, true, dtDBGDI, {UsingGDI}},
        {"zoomed", nullptr, nullptr, -1, 2, true, dtDBGDI, {}},
        {"not the main window, double buffering asked", u"-usedb", u"yes", -1, 1, false, dtDrawDib, {}},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Option)
            Option(c.Option, c.Value);
        {
            tSetup s(40, 30);
            // The preference has to be set before Start, because the choice is made there and a
            // later preference waits for Recreate.
            if (c.Preferred >= 0)
                s.Device->SetPreferredDrawerType(c.Preferred);
            tImportantLines log;
            s.Start(40 * c.DestScale, 30 * c.DestScale, c.IsMain);
            EXPECT_EQ(s.Device->GetDrawerType(), c.Expected);
            if (!c.Lines.empty())
            {
                EXPECT_EQ(log.Get(), c.Lines);
            }
        }
        // Clears the options between cases, after the inner block has destroyed the device, so one
        // case's style does not reach the next. The framework calls it once more at the end, which
        // does no harm.
        TearDown();
    }
}

TEST_F(PassThroughTest, SecondManagerEmptySourceAndPreferenceAfterRecreate)
{
    // With a source of 0 x 0 there is nothing to choose a drawer for. The device stays without
    // one, logs nothing and does not fail, even when a frame is run.
    tSetup s(0, 0);
    tImportantLines log;
    s.Start(100, 100);
    s.Frame();
    EXPECT_EQ(s.Device->GetDrawerType(), dtNone);
    EXPECT_TRUE(log.Get().empty());

    tFakeManager other(10, 10);
    try {
        s.I->Table->AttachLayerManager(s.I, &other);
        FAIL() << "no error";
    } catch (const eVEXError &e) {
        EXPECT_EQ(U8(e.GetMessage()), "\"passthrough\" device does not support layer manager more than 1");
    }
    // The refusal must come before a reference is taken, or the rejected manager would never be
    // released.
    EXPECT_EQ(other.Refs, 1);

    // the source gets a size: the next frame chooses
    s.Manager.Width = 100;
    s.Manager.Height = 100;
    s.Manager.Image.assign(100 * 100, 0xFF000000u);
    // The report of the new size and the frame after it bring the choice that was not possible
    // before; no new output rectangle is needed.
    s.I->Table->OnLayerManagerResized(s.I, &s.Manager);
    s.Frame();
    EXPECT_EQ(s.Device->GetDrawerType(), dtDrawDib);
    // A working drawer is kept when the preference changes, as the next frame shows; only Recreate
    // discards it and chooses again.
    s.Device->SetPreferredDrawerType(dtDBGDI);
    s.Frame();
    EXPECT_EQ(s.Device->GetDrawerType(), dtDrawDib);
    s.Device->Recreate();
    EXPECT_EQ(s.Device->GetDrawerType(), dtDBGDI);
    // a new output window discards the drawer
    s.I->Table->SetOutputWindow(s.I, s.Surface.Get(), 1);
    EXPECT_EQ(s.Device->GetDrawerType(), dtNone);
}

TEST_F(PassThroughTest, ResizingToZoomedChoosesAgainMovingOnlyMoves)
{
    tSetup s(40, 30);
    s.Start(40, 30);
    tNYXDrawer *drawer = s.Device->GetDrawer();
    // Still 40 x 30, only shifted to (10, 20), so the same drawer object must stay and just take
    // the new position.
    tNYXRect moved = {10, 20, 50, 50};
    s.I->Table->SetOutputRect(s.I, &moved);
    EXPECT_EQ(s.Device->GetDrawer(), drawer);
    EXPECT_EQ(drawer->GetDestLeft(), 10);
    EXPECT_EQ(drawer->GetDestTop(), 20);
    // 80 x 60 is twice the source, which the direct drawer cannot show, so this change of size has
    // to replace the drawer.
    tNYXRect zoomed = {0, 0, 80, 60};
    s.Device->SetPreferredDrawerType(dtDrawDib); // no benchmark: straight to double buffering when zoomed
    s.I->Table->SetOutputRect(s.I, &zoomed);
    EXPECT_EQ(s.Device->GetDrawerType(), dtDBGDI);
    // another zoomed size keeps the drawer and gives it the new place and size
    tNYXDrawer *gdi = s.Device->GetDrawer();
    // From edges to size: 124 - 4 = 120 and 96 - 6 = 90, three times the source. Zoomed before and
    // after, so the object is kept and only gets new numbers.
    tNYXRect bigger = {4, 6, 124, 96};
    s.I->Table->SetOutputRect(s.I, &bigger);
    EXPECT_EQ(s.Device->GetDrawer(), gdi);
    EXPECT_EQ(gdi->GetDestLeft(), 4);
    EXPECT_EQ(gdi->GetDestTop(), 6);
    EXPECT_EQ(gdi->GetDestWidth(), 120);
    EXPECT_EQ(gdi->GetDestHeight(), 90);
}

TEST_F(PassThroughTest, WhenNoDrawerCanBeMadeEveryStepIsLoggedThenTheChoiceFails)
{
    tSetup s(40, 30);
    s.Surface.Surface.Renderer = nullptr; // a surface nothing can be drawn on
    tImportantLines log;
    try {
        // The failure comes out of SetOutputRect, the last call in Start, so the manager is
        // already attached and must still be released when the setup is destroyed.
        s.Start(40, 30, false);
        FAIL() << "no error";
    } catch (const eVEXError &e) {
        EXPECT_EQ(U8(e.GetMessage()), "Fatal: Could not create any drawer objects.");
    }
    EXPECT_EQ(s.Device->GetDrawerType(), dtNone);
    const std::string gdi = "Passthrough: Failed to create drawer: Failed to create screen DC";
    const std::string dd = "Passthrough: Failed to create DirectDraw off-screen buffer: DirectDraw not available";
    const std::string d3d = "Passthrough: Failed to create Direct3D devices: DirectDraw7 not available";
    // two direct tries, the three candidates, then all three again in table order (none has a score)
    EXPECT_EQ(log.Get(), (std::vector<std::string>{gdi, gdi,
                                                   dd, SizeFailed, "Passthrough: Could not create drawer object DirectDraw",
                                                   gdi, "Passthrough: Could not create drawer object GDI",
                                                   d3d, SizeFailed, "Passthrough: Could not create drawer object Direct3D",
                                                   dd, SizeFailed, gdi, d3d, SizeFailed}));
    // Puts the renderer back before the setup is destroyed, so the test surface ends with the
    // pointer it started with.
    s.Surface.Surface.Renderer = s.Surface.Renderer;
}

// The software renderer states no largest texture: a source wider or taller than the bound for such
// renderers gets no texture (one was allocated and cleared whatever its size), and so no drawer; the
// benchmark makes no test image of that size either, and tries the drawers in table order.
TEST_F(PassThroughTest, SourceLargerThanTheLargestTextureGetsNoDrawer)
{
    const vex_int limit = NYXUnstatedTextureSideLimit;
    struct tCase
    {
        vex_int Width, Height;
        // The bound itself must still work and one pixel more must not, checked for each side. The
        // other side is 1, so the source images stay small.
        bool Drawn;
    } cases[] = {{limit, 1, true}, {limit + 1, 1, false}, {1, limit + 1, false}};
    for (const tCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        tSetup s(c.Width, c.Height);
        EXPECT_EQ(NYXGetLargestTextureSide(s.Surface.Get()), limit);
        tImportantLines log;
        std::string error;
        // The error text stays empty when nothing is thrown, so one comparison covers both the
        // drawn and the refused cases.
        try {
            s.Start(c.Width, c.Height);
        } catch (const eVEXError &e) {
            error = U8(e.GetMessage());
        }
        EXPECT_EQ(s.Device->GetDrawerType(), c.Drawn ? dtDrawDib : dtNone);
        EXPECT_EQ(error, c.Drawn ? "" : "Fatal: Could not create any drawer objects.");
        const std::string refused = "Passthrough: Failed to create drawer: Could not allocate texture size of " +
                                    std::to_string(c.Width) + "x" + std::to_string(c.Height);
        const std::string dd = "Passthrough: Failed to create DirectDraw off-screen buffer: DirectDraw not available";
        const std::string d3d = "Passthrough: Failed to create Direct3D devices: DirectDraw7 not available";
        // A refused size logs one direct try and then the three candidates in table order. There
        // are no "Could not create drawer object" lines, because those belong to the benchmark,
        // which is skipped for such a source.
        const std::vector<std::string> expected =
            c.Drawn ? std::vector<std::string>{UsingDrawDib}
                    : std::vector<std::string>{refused, dd, SizeFailed, refused, d3d, SizeFailed};
        EXPECT_EQ(log.Get(), expected);
    }
}

TEST(WindowSurface, RecordOfAWindowWithItsRenderer)
{
    tTestSurface base(1, 1); // video up
    // Set before the surface is made, so that the renderer is created with the option on. It is
    // emptied by hand at the end because this test has no fixture to do it.
    NYXSetCommandLine(u"-waitvsync", u"yes");
    SDL_Window *w = SDL_CreateWindow("surface", 0, 0, 200, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    tNYXWindowSurface s;
    ASSERT_TRUE(NYXInitWindowSurface(s, w));
    EXPECT_EQ(s.Window, w);
    EXPECT_NE(s.Renderer, nullptr);
    EXPECT_EQ(s.AreaWidth, 200);
    EXPECT_EQ(s.AreaHeight, 100);
    EXPECT_EQ(s.Version, NYX_WINDOW_SURFACE_VERSION);
    NYXPresentSurface(&s, nullptr, nullptr, nullptr); // the plain presentation: a cleared frame
    NYXDoneWindowSurface(s);
    // The renderer is cleared from the record when the surface is done with, and the window stays
    // the caller's to destroy afterwards.
    EXPECT_EQ(s.Renderer, nullptr);
    EXPECT_FALSE(NYXInitWindowSurface(s, nullptr));
    SDL_DestroyWindow(w);
    NYXSetCommandLine(u"-waitvsync", ttstr());
}

vex_uint32 Pattern(vex_int x, vex_int y)
{
    // Each colour channel depends on x and y in its own way, so swapped channels, shifted rows or
    // a flipped image all give different values. For example (1, 0) has red 37, green 3 and blue
    // 1: 0xFF250301.
    return 0xFF000000u | static_cast<vex_uint32>((x * 37 + y * 11) & 0xFF) << 16 |
           static_cast<vex_uint32>((x * 3 + y * 101) & 0xFF) << 8 | static_cast<vex_uint32>((x ^ y) & 0xFF);
}

TEST_F(PassThroughTest, PixelsReachTheWindowUnchangedAtOneToOne)
{
    for (vex_int pref : {dtDrawDib, dtDBGDI}) {
        SCOPED_TRACE(pref);
        tSetup s(320, 240);
        s.Manager.Fill(Pattern);
        // Bands of 50 do not divide 240 evenly: four full ones leave a last one of 40 lines, so a
        // mistake in placing pieces or in the short end would show.
        s.Manager.BandHeight = 50;
        s.Device->SetPreferredDrawerType(pref);
        s.Start(320, 240);
        ASSERT_EQ(s.Device->GetDrawerType(), pref);
        s.Frame();
        std::vector<vex_uint32> px = s.Surface.Read(0, 0, 320, 240);
        // Counts the wrong pixels but reports just the first three, as a broken drawer could
        // otherwise print 76800 failures. Only the colour is compared, with the alpha byte masked
        // off.
        vex_int bad = 0;
        for (vex_int y = 0; y < 240; y++)
            for (vex_int x = 0; x < 320; x++)
                if ((px[y * 320 + x] & 0xFFFFFF) != (Pattern(x, y) & 0xFFFFFF) && bad++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " " << px[y * 320 + x];
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(PassThroughTest, ZoomWithoutSmoothingDoublesEveryPixelAndShowsOncePerFrame)
{
    Option(u"-smoothzoom", u"no");
    tSetup s(100, 80);
    s.Manager.Fill(Pattern);
    // Preferring the direct drawer on a zoomed destination goes straight to double buffering, so
    // no benchmark adds presentations of its own.
    s.Device->SetPreferredDrawerType(dtDrawDib);
    s.Start(200, 160, true, 20, 10);
    ASSERT_EQ(s.Device->GetDrawerType(), dtDBGDI);
    s.I->Table->Update(s.I);
    // Only the first Show after an Update may present; the second has nothing new to put on the
    // window and must leave the count alone.
    int before = s.Surface.Presents;
    s.I->Table->Show(s.I);
    s.I->Table->Show(s.I);
    EXPECT_EQ(s.Surface.Presents, before + 1);
    // Reads just the destination at (20, 10). With smoothing off, window pixels 2x and 2x + 1 both
    // come from source column x, so x / 2 and y / 2 give the expected pixel.
    std::vector<vex_uint32> px = s.Surface.Read(20, 10, 200, 160);
    vex_int bad = 0;
    for (vex_int y = 0; y < 160; y++)
        for (vex_int x = 0; x < 200; x++)
            if ((px[y * 200 + x] & 0xFFFFFF) != (Pattern(x / 2, y / 2) & 0xFFFFFF) && bad++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " " << px[y * 200 + x];
    EXPECT_EQ(bad, 0);
    // outside the destination the window is cleared
    EXPECT_EQ(s.Surface.Read(5, 5, 1, 1)[0] & 0xFFFFFF, 0u);
}

TEST_F(PassThroughTest, DirectDrawerOutlinesPiecesWhenAsked)
{
    tSetup s(8, 6);
    s.Manager.Fill([](vex_int, vex_int) { return 0xFF808080u; });
    s.Start(8, 6);
    ASSERT_EQ(s.Device->GetDrawerType(), dtDrawDib);
    s.I->Table->SetUpdateRectOutline(s.I, 1);
    s.Frame();
    std::vector<vex_uint32> px = s.Surface.Read(0, 0, 8, 6);
    // top, right and bottom edges: not(grey and blue) = 0x7F7F7F | ... then or yellow
    const vex_uint32 first = (~(0x808080u & 0x0000FFu) & 0xFFFFFFu) | 0xFFFF00u;
    const vex_uint32 leftonly = 0x808080u | 0xFFFF00u;
    EXPECT_EQ(px[0] & 0xFFFFFF, first);           // top left corner: on the top edge
    EXPECT_EQ(px[7] & 0xFFFFFF, first);           // top right: on the right edge
    EXPECT_EQ(px[5 * 8 + 7] & 0xFFFFFF, first);   // bottom right: on the bottom edge
    EXPECT_EQ(px[5 * 8 + 0] & 0xFFFFFF, leftonly); // bottom left: the end of the bottom edge
    EXPECT_EQ(px[2 * 8 + 0] & 0xFFFFFF, leftonly); // left edge
    EXPECT_EQ(px[2 * 8 + 3] & 0xFFFFFF, 0x808080u); // inside
}

TEST(DrawerPieces, PiecesAreClippedToTheImageAndBadHeadersCopyNothing)
{
    std::vector<vex_uint32> dest(4 * 4, 0);
    // Bottom-up, so the first three values are the lower row. Read top-down later on, the same
    // array has 1 2 3 as its upper row.
    std::vector<vex_uint32> bits = {1, 2, 3, 4, 5, 6}; // 3 x 2 bottom-up: top row 4 5 6
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 32;
    tNYXRect written;
    // asks for more than the bitmap has, partly left of the destination
    NYXCopyDIBPiece(dest.data(), 16, 4, 4, -1, 0, bits.data(), &info, tNYXRect{0, 0, 10, 10}, written);
    EXPECT_EQ(written.left, 0);
    EXPECT_EQ(written.right, 2);
    EXPECT_EQ(written.bottom, 2);
    EXPECT_EQ(dest[0], 5u);
    EXPECT_EQ(dest[1], 6u);
    EXPECT_EQ(dest[4], 2u);
    EXPECT_EQ(dest[2], 0u);
    // top-down bitmap
    info.bmiHeader.biHeight = -2;
    // A negative height means the first row is the top one, so at y = 2 row 1 2 3 lands from
    // dest[8] and row 4 5 6 from dest[12].
    NYXCopyDIBPiece(dest.data(), 16, 4, 4, 0, 2, bits.data(), &info, tNYXRect{0, 0, 3, 2}, written);
    EXPECT_EQ(dest[8], 1u);
    EXPECT_EQ(dest[12], 4u);
    using tSpoil = void (*)(BITMAPINFOHEADER &);
    // Each entry breaks a single header field, and the loop applies it to a fresh copy of a header
    // that has just worked, so a refusal is due to that field alone.
    const tSpoil spoils[] = {[](BITMAPINFOHEADER &h) { h.biBitCount = 24; }, [](BITMAPINFOHEADER &h) { h.biWidth = 0; },
                             [](BITMAPINFOHEADER &h) { h.biHeight = 0; },
                             [](BITMAPINFOHEADER &h) { h.biCompression = 3; }};
    for (tSpoil bad : spoils) {
        BITMAPINFO b = info;
        bad(b.bmiHeader);
        NYXCopyDIBPiece(dest.data(), 16, 4, 4, 0, 0, bits.data(), &b, tNYXRect{0, 0, 3, 2}, written);
        // The last good copy left 3 here, so a 0 shows that a refused piece also resets the
        // written area and callers do not present a stale one.
        EXPECT_EQ(written.right, 0);
    }
}

} // namespace
