// The application object on a real X server (run by gtest_x11.sh under Xvfb; skipped elsewhere): errors
// the server reports for events sent to windows that are gone. SDL wakes a waiting main thread by
// sending an event to one of its windows, from the thread that pushed an event, while the main thread
// may be destroying that window: before the application filtered that error, Xlib's own handler ended
// the process now and then, with status 1 and "X Error of failed request: BadWindow".
#include "NYXApplication.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The request codes of the errors passed on to the handler that was there before the application's.
std::vector<int> PassedOn;

int RecordError(Display *, XErrorEvent *error)
{
    PassedOn.push_back(error->request_code);
    return 0;
}

class ApplicationX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("WYFR_APPLICATION_X11"))
            GTEST_SKIP() << "runs under Xvfb (gtest_x11.sh)";
        ASSERT_FALSE(NYXApplicationInitialized());
        PassedOn.clear();
        Before = XSetErrorHandler(RecordError);
        NYXInitApplication();
    }
    void TearDown() override
    {
        if (!std::getenv("WYFR_APPLICATION_X11"))
            return;
        NYXUninitApplication();
        XSetErrorHandler(Before);
    }
    XErrorHandler Before = nullptr;
};

TEST_F(ApplicationX11, AnEventSentToAWindowThatIsGoneIsNoError)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 8;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False);
    EXPECT_EQ(PassedOn, std::vector<int>{});
    // any other error still reaches the earlier handler (Xlib's own ends the process)
    XMapWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(PassedOn, std::vector<int>{X_MapWindow});
    XCloseDisplay(display);
}

} // namespace
