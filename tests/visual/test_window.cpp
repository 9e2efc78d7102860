// Windows with a screen form: the window list and the main window, queued input reaching the window and
// its device, and layers shown in the SDL window (dummy video driver, software renderer, read back).
#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXSystemControl.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "forms/NYXWindowForm.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"
#include "visual/NYXWindow.h"
#include "visual/NYXWindowInputEvents.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A thrown eVEX becomes a non-fatal failure carrying the message and the last 40 log lines, so the
// test goes on and still reaches the clean-up at its end. Other exception types pass through.
#define WINDOW_STEP(expr)                                                                                   \
    try {                                                                                                   \
        expr;                                                                                               \
    } catch (const eVEX &e) {                                                                               \
        ADD_FAILURE() << #expr << ": " << VEXToUtf8(e.GetMessage()) << VEXToUtf8(NYXGetLastLogLines(40));                                      \
    }

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument decides who wins: 0 keeps a video driver already set in the
        // environment, 1 forces the software renderer. Both are set before SDL starts, because SDL
        // picks its video driver during initialisation.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        NYXInitPixelOps();
    }
    void TearDown() override
    {
        // Windows go newest first and before the video subsystem they draw through. The queues are
        // cleared afterwards, so that events left by this test or by the closing windows do not
        // reach the next one.
        for (auto it = Windows.rbegin(); it != Windows.rend(); ++it) {
            (*it)->Invalidate();
            (*it)->Destroy();
        }
        NYXClearEventQueues();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The window joins the list only once Construct has returned, so TearDown never destroys a
    // half-constructed one. The null arguments leave it without a script object.
    tVEXNI_Window *Make()
    {
        auto *w = new tVEXNI_Window();
        w->Construct(0, nullptr, nullptr);
        Windows.push_back(w);
        return w;
    }
    // Closes a window in the middle of a test. It must come from Make and still be listed; taking
    // it off the list keeps TearDown from destroying it a second time.
    void Close(tVEXNI_Window *w)
    {
        w->Invalidate();
        w->Destroy();
        Windows.erase(std::find(Windows.begin(), Windows.end(), w));
    }
    // The caller must invalidate and destroy the layer before the window closes. A construction
    // error is only recorded, since a fatal gtest assertion cannot be used in a function that
    // returns a value.
    tVEXNI_BaseLayer *NewPrimary(tVEXNI_Window *w)
    {
        auto *primary = new tVEXNI_BaseLayer();
        try {
            primary->ConstructLayer(w, nullptr, nullptr);
        } catch (const eVEX &e) {
            ADD_FAILURE() << VEXToUtf8(e.GetMessage());
        }
        return primary;
    }
    std::vector<tVEXNI_Window *> Windows;
};

TEST_F(WindowTest, MainWindowIsTheFirstMadeWhileNoneIsListed)
{
    tVEXNI_Window *a = Make();
    tVEXNI_Window *b = Make();
    EXPECT_TRUE(NYXIsMainWindow(a));
    EXPECT_FALSE(NYXIsMainWindow(b));
    EXPECT_EQ(NYXGetWindowCount(), 2);
    Close(a);
    // Closing the main window promotes no other: b is still listed, yet there is no main window
    // until the list has emptied and a new one is made.
    EXPECT_EQ(NYXGetMainWindow(), nullptr);
    tVEXNI_Window *c = Make();
    EXPECT_FALSE(NYXIsMainWindow(c)); // others were still listed
    Close(b);
    Close(c);
    tVEXNI_Window *d = Make();
    EXPECT_TRUE(NYXIsMainWindow(d));
}

TEST_F(WindowTest, ZoomIsReducedAndNonPositivePartsAreRefused)
{
    tVEXNI_Window *w = Make();
    // 2/4 is stored as 1/2. Each refused pair below must throw and leave that 1/2 untouched, so a
    // failed call changes neither part.
    w->SetZoom(2, 4);
    EXPECT_EQ(w->GetForm()->GetZoomNumer(), 1);
    EXPECT_EQ(w->GetForm()->GetZoomDenom(), 2);
    for (auto [n, d] : {std::pair{1, 0}, {0, 1}, {-1, 2}, {3, -3}}) {
        EXPECT_THROW(w->SetZoom(n, d), eVEXError) << n << "/" << d;
        EXPECT_EQ(w->GetForm()->GetZoomNumer(), 1);
        EXPECT_EQ(w->GetForm()->GetZoomDenom(), 2);
    }
}

TEST_F(WindowTest, HiddenWindowTakesNoInput)
{
    tVEXNI_Window *w = Make();
    // A new window starts hidden, which is why the tests that post input show the window first.
    EXPECT_FALSE(w->CanDeliverEvents());
    WINDOW_STEP(w->GetForm()->SetVisible(true));
    EXPECT_TRUE(w->CanDeliverEvents());
}

// A primary layer filled with one colour shows in the window at the layer position, scaled by the zoom,
// inside the 2-pixel sunken border.
TEST_F(WindowTest, LayersAppearInTheSDLWindow)
{
    tVEXNI_Window *w = Make();
    TNYXWindowForm *form = w->GetForm();
    // At zoom 2 the 10x8 layer becomes 20x16 and starts 6 across and 4 down, so it ends at 26 of
    // 40 and 20 of 30. That leaves uncovered pixels around it to compare with.
    form->SetInnerSize(40, 30);
    auto *primary = NewPrimary(w);
    WINDOW_STEP(primary->SetSize(10, 8));
    WINDOW_STEP(primary->SetImageSize(10, 8));
    WINDOW_STEP(primary->FillRect({0, 0, 10, 8}, 0xFF3366CC));
    WINDOW_STEP(form->SetLayerPosition(3, 2));
    WINDOW_STEP(w->SetZoom(2, 1));
    WINDOW_STEP(form->SetVisible(true));
    WINDOW_STEP(w->Update());
    SDL_Renderer *r = form->GetSurface()->Renderer;
    // Reads one pixel back from the renderer. The mask drops the alpha byte, so only the colour is
    // compared.
    auto pixel = [&](int x, int y) {
        Uint32 px = 0;
        SDL_Rect rect{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, &px, 4), 0) << SDL_GetError();
        return px & 0xFFFFFF;
    };
    // This gives left 8 and top 6. The scaled layer covers x 8 to 27 and y 6 to 21, so the checks
    // hit its first and last pixels and then the columns just outside, 28 and 7.
    const int left = 2 + 3 * 2, top = 2 + 2 * 2; // border + layer position x zoom
    EXPECT_EQ(pixel(left, top), 0x3366CCu);
    EXPECT_EQ(pixel(left + 19, top + 15), 0x3366CCu);
    EXPECT_NE(pixel(left + 20, top), 0x3366CCu);
    EXPECT_NE(pixel(left - 1, top), 0x3366CCu);
    primary->Invalidate();
    primary->Destroy();
}

// A queued character outside the low byte travels whole to a window without script object and its device.
TEST_F(WindowTest, QueuedKeyPressForAWindowWithoutOwnerIsHarmless)
{
    tVEXNI_Window *w = Make();
    WINDOW_STEP(w->GetForm()->SetVisible(true));
    auto *primary = NewPrimary(w);
    WINDOW_STEP(primary->SetSize(10, 10));
    // Posting only queues the event; the delivery below carries it to the window. The test passes
    // when nothing throws on the way.
    NYXPostWindowInputEvent(w, 0, nyxwindowevents::tKeyPress{u'\x3042'});
    WINDOW_STEP(NYXDeliverAllEvents());
    primary->Invalidate();
    primary->Destroy();
}

TEST_F(WindowTest, ADestroyedDeviceIsForgotten)
{
    tVEXNI_Window *w = Make();
    ASSERT_NE(w->GetDrawDevice(), nullptr);
    tVEXVariant device = w->GetDrawDeviceObject();
    // Invalidates the device object behind the window's back. The window must then report no
    // device, and updates and clicks must still work without one.
    device.AsObjectNoAddRef()->InvalidateMember(0, nullptr, nullptr, device.AsObjectNoAddRef());
    EXPECT_EQ(w->GetDrawDevice(), nullptr);
    w->DeliverUpdate();
    WINDOW_STEP(w->Update());
    w->OnClick(1, 1);
}

} // namespace

namespace {

// The message as a receiver sees it. Receivers are registered as plain void pointers, so the
// compiler cannot check that this layout matches what the form passes.
struct tReceived
{
    uint32_t Message;
    uint64_t WParam;
    int64_t LParam;
    int64_t Result;
};
// Global because receivers are free functions. The fixture does not reset it, so a test clears it
// before counting.
std::vector<std::pair<intptr_t, tReceived>> Received;

extern "C" int32_t RecordingReceiver(void *userdata, tReceived *m)
{
    // Stores a copy of the message, so later checks do not depend on the sender's memory.
    // Returning 0 leaves the message unconsumed.
    Received.push_back({reinterpret_cast<intptr_t>(userdata), *m});
    return 0;
}
extern "C" int32_t ConsumingReceiver(void *, tReceived *)
{
    return 1;
}
extern "C" int32_t UnannouncedReceiver(void *, tReceived *)
{
    return 0;
}

TEST_F(WindowTest, MessageReceiversSeeHandleChangesOnlyWhenAnnounced)
{
    Received.clear();
    tVEXNI_Window *w = Make();
    TNYXWindowForm *form = w->GetForm();
    void *recording = reinterpret_cast<void *>(&RecordingReceiver);
    void *consuming = reinterpret_cast<void *>(&ConsumingReceiver);
    NYXAllowMessageReceiver(recording);
    NYXAllowMessageReceiver(consuming);
    // Registration is refused because this function was never passed to NYXAllowMessageReceiver.
    EXPECT_THROW(form->RegisterMessageReceiver(0, reinterpret_cast<void *>(&UnannouncedReceiver), nullptr), eVEXError);
    form->RegisterMessageReceiver(0, recording, reinterpret_cast<void *>(7));
    form->RegisterMessageReceiver(0, recording, reinterpret_cast<void *>(8)); // kept once, first user data
    form->RegisterMessageReceiver(0x100, consuming, nullptr);                 // mode taken as its low byte
    form->RegisterMessageReceiver(2, consuming, nullptr);                     // nothing
    form->SetBorderStyle(1);
    // Fatal, because the lines below index both entries. One entry per message also shows that the
    // second registration with user data 8 added nothing.
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[0].first, 7);
    EXPECT_EQ(Received[0].second.Message, 0x46Au);
    EXPECT_EQ(Received[0].second.WParam, 0u);
    EXPECT_EQ(Received[1].second.Message, 0x46Bu);
    EXPECT_EQ(Received[1].second.LParam, static_cast<int64_t>(reinterpret_cast<intptr_t>(form->GetSurface())));
    // a consuming answer does not keep the other receivers from being called
    Received.clear();
    EXPECT_TRUE(form->DeliverMessage(0x100, 0, 0));
    EXPECT_EQ(Received.size(), 1u);
    // Mode 1 removes the receiver. Only the recording one is left, and it answers 0, so delivery
    // now reports false.
    form->RegisterMessageReceiver(1, consuming, nullptr);
    EXPECT_FALSE(form->DeliverMessage(0x100, 0, 0));
    // the form going away: the notice with wParam 1
    Received.clear();
    Close(w);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].second.Message, 0x46Au);
    EXPECT_EQ(Received[0].second.WParam, 1u);
}

} // namespace

namespace {

extern "C" int32_t KeyEater(void *, tReceived *m)
{
    // The SDL event type arrives as the message number, so key-down is consumed and everything
    // else is left to the form.
    return m->Message == SDL_KEYDOWN ? 1 : 0;
}

TEST_F(WindowTest, SDLEventsOfTheWindowGoToReceiversFirst)
{
    tVEXNI_Window *w = Make();
    TNYXWindowForm *form = w->GetForm();
    const Uint32 id = SDL_GetWindowID(form->GetSurface()->Window);
    NYXAllowMessageReceiver(reinterpret_cast<void *>(&KeyEater));
    form->RegisterMessageReceiver(0, reinterpret_cast<void *>(&KeyEater), nullptr);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    EXPECT_TRUE(form->HandleSDLEvent(id, &key));
    // The receiver would eat this key too, but the event's window id differs from the one asked
    // for, so it is turned away.
    EXPECT_FALSE(form->HandleSDLEvent(id + 1, &key)); // another window's
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.windowID = id;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    EXPECT_TRUE(form->HandleSDLEvent(id, &resize));
    key.type = SDL_KEYUP;
    EXPECT_TRUE(form->HandleSDLEvent(id, &key)); // the input translation takes it
    SDL_Event other{};
    other.type = SDL_WINDOWEVENT;
    other.window.windowID = id;
    other.window.event = SDL_WINDOWEVENT_TAKE_FOCUS;
    EXPECT_FALSE(form->HandleSDLEvent(id, &other)); // not one of the form's
}

} // namespace
