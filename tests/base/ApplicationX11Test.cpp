// The application object on a real X server (run by gtest_x11.sh under Xvfb; skipped elsewhere): errors
// the server reports for events sent to windows that are gone. SDL wakes a waiting main thread by
// sending an event to one of its windows, from the thread that pushed an event, while the main thread
// may be destroying that window: before the application filtered that error, Xlib's own handler ended
// the process now and then, with status 1 and "X Error of failed request: BadWindow". The clipboard's
// owner asked for its formats alone when a script asks whether it holds text.
#include "NYXApplication.h"
#include "NYXClipboardClass.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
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

// A clipboard owner on a connection of its own: it answers the list of its formats (TARGETS) with the
// formats given, or answers nothing at all, and notes the format of every request it gets. Given a
// delay, it also answers a request for one of its formats, with the text "answer N" (N counting those
// requests), the first that late and the next only a moment after it; otherwise it never sends a text.
class tClipboardOwner
{
public:
    tClipboardOwner(std::vector<std::string> offers, bool answers,
                    std::chrono::milliseconds firstTextLate = std::chrono::milliseconds(-1))
        : Offers(std::move(offers)), Answers(answers), FirstTextLate(firstTextLate)
    {
        Connection = XOpenDisplay(nullptr);
        Window = XCreateSimpleWindow(Connection, DefaultRootWindow(Connection), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(Connection, XInternAtom(Connection, "CLIPBOARD", False), Window, CurrentTime);
        XSync(Connection, False);
        Server = std::thread([this] { Serve(); });
    }
    ~tClipboardOwner()
    {
        Stop = true;
        Server.join();
        XDestroyWindow(Connection, Window);
        XCloseDisplay(Connection);
    }
    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return AskedFormats;
    }

private:
    Display *Connection;
    ::Window Window;
    std::vector<std::string> Offers;
    bool Answers;
    std::chrono::milliseconds FirstTextLate;
    int TextsAsked = 0;
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::vector<std::string> AskedFormats;
    std::thread Server;

    void Serve()
    {
        while (!Stop) {
            while (XPending(Connection)) {
                XEvent event;
                XNextEvent(Connection, &event);
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent &request = event.xselectionrequest;
                char *name = XGetAtomName(Connection, request.target);
                const std::string format = name ? name : "";
                if (name)
                    XFree(name);
                {
                    std::lock_guard<std::mutex> lock(Lock);
                    AskedFormats.push_back(format);
                }
                const bool text = FirstTextLate.count() >= 0 &&
                                  std::find(Offers.begin(), Offers.end(), format) != Offers.end();
                if (!Answers || (format != "TARGETS" && !text))
                    continue;
                if (text)
                {
                    if (++TextsAsked == 1)
                        std::this_thread::sleep_for(FirstTextLate);
                    const std::string answer = "answer " + std::to_string(TextsAsked);
                    XChangeProperty(Connection, request.requestor, request.property, request.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char *>(answer.data()),
                                    static_cast<int>(answer.size()));
                }
                else
                {
                    std::vector<Atom> atoms{request.target};
                    for (const std::string &offer : Offers)
                        atoms.push_back(XInternAtom(Connection, offer.c_str(), False));
                    XChangeProperty(Connection, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char *>(atoms.data()),
                                    static_cast<int>(atoms.size()));
                }
                XEvent answer{};
                answer.xselection.type = SelectionNotify;
                answer.xselection.requestor = request.requestor;
                answer.xselection.selection = request.selection;
                answer.xselection.target = request.target;
                answer.xselection.property = request.property;
                answer.xselection.time = request.time;
                XSendEvent(Connection, request.requestor, False, NoEventMask, &answer);
                XFlush(Connection);
                // the next answer a moment after the late one: a reader that took the late one for its
                // own has read the late text by then
                if (text && TextsAsked == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(ApplicationX11, WhetherTheClipboardHoldsTextIsAskedOfItsFormatsAlone)
{
    ASSERT_TRUE(NYXEnsureVideo());
    const struct
    {
        const char *Name;
        std::vector<std::string> Offers;
        bool Answers;
        bool Text;
    } cases[] = {
        {"a text among other formats", {"image/png", "UTF8_STRING", "text/plain;charset=utf-8"}, true, true},
        {"no text", {"image/png"}, true, false},
        {"an owner that never answers", {"UTF8_STRING"}, false, false},
    };
    for (const auto &c : cases) {
        tClipboardOwner owner(c.Offers, c.Answers);
        EXPECT_EQ(NYXClipboardHasFormat(tNYXClipboardFormat::Text), c.Text) << c.Name;
        EXPECT_EQ(owner.Asked(), std::vector<std::string>{"TARGETS"}) << c.Name;
    }
}

TEST_F(ApplicationX11, AnAnswerThatCameAfterItsRequestWasGivenUpIsDropped)
{
    // The first request is given up before its answer comes; the next read's window has the number of
    // the first's again (the server gives a closed connection's numbers to the next one), so the late
    // answer reaches it: it must wait for its own.
    ASSERT_TRUE(NYXEnsureVideo());
    tClipboardOwner owner({"UTF8_STRING"}, true, std::chrono::milliseconds(1500));
    ttstr text;
    EXPECT_FALSE(NYXClipboardGetText(text));
    ASSERT_TRUE(NYXClipboardGetText(text));
    EXPECT_EQ(text, ttstr(u"answer 2"));
}

} // namespace
