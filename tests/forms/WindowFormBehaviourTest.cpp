// Closing (the script is asked first), modal showing, popups, cursor states, text-input mapping and the
// key trap, as one table of steps: pushed SDL events, script lines and the events and values they give.
#include "WindowFormTestSupport.h"

#include "visual/platform/NYXCursorFiles.h"

using namespace windowform;

namespace {

// Drives real window forms named a and b and checks what they leave behind. The table test walks
// each case step by step, gathers values and log entries in one string and compares it once at the
// end. Some effects of a pushed event show only after a later deliver step, so the order of steps
// is part of a case. The modal test supplies its own event loop, which lets it look at the windows
// while showModal is still running.
class WindowFormBehaviour : public tFormFixture
{
};

// A step: an SDL event for a window ("close", "keydown A", "keyup A"), a script line ("script ..."), or
// the delivery of the queue ("deliver"); each case's output is what the windows' events and the script's
// log.add calls left, joined by " | ".
struct tStep
{
    // The step loop also knows press, move, cursor, force and ime. A word it does not know matches
    // no branch, so such a step only collects the log.
    std::string Kind;
    // Read according to Kind: a window name, a line of script, a number for ime, or 1 for force,
    // where anything else means off. A deliver step ignores it.
    std::u16string Arg;
};

struct tBehaviourCase
{
    const char *Name;
    std::vector<tStep> Steps;
    // A step that leaves nothing adds no part: the first case has three steps but expects the
    // single part "0 1", from its script line.
    std::string Expected;
};

TEST_F(WindowFormBehaviour, EdgeCasesOfCloseModalPopupCursorImeAndTrap)
{
    const std::vector<tBehaviourCase> cases = {
        {"user close of another window, answered yes: hidden, still valid",
         {{"close", u"b"}, {"deliver", u""}, {"script", u"log.add(b.visible + ' ' + isvalid b);"}},
         "0 1"},
        {"user close answered no: stays open",
         {{"script", u"answer(b, false);"}, {"close", u"b"}, {"deliver", u""},
          {"script", u"log.add(b.visible + ' ' + isvalid b);"}},
         "b:query 1 | 1 1"},
        {"a second close box while the first waits posts again; a scripted close is ignored meanwhile",
         {{"script", u"answer(b, void);"}, {"close", u"b"}, {"close", u"b"}, {"script", u"b.close();"},
          {"deliver", u""}, {"script", u"log.add(b.visible + ' ' + isvalid b);"}},
         "b:query 1 | b:query 1 | 1 1"},
        {"scripted close answered no stays; answered yes frees the window",
         {{"script", u"answer(b, false); b.close(); log.add(isvalid b); answer(b, true); b.close(); log.add(isvalid b);"}},
         "b:query 1 | 1 | b:query 1 | 0"},
        {"user close of the main window answered yes invalidates it",
         {{"close", u"a"}, {"deliver", u""}, {"script", u"log.add(isvalid a);"}},
         "0"},
        {"a hidden non-focusable window shows without activation and stays shown",
         {{"script", u"b.visible = false; b.focusable = false; b.visible = true; b.visible = true;"
                     u"log.add(b.visible);"}},
         "1"},
        {"popups are told to hide when another window takes a mouse press",
         {{"script", u"b.focusable = false; b.stayOnTop = true; log.add(b.visible);"}, {"press", u"a"},
          {"deliver", u""}},
         "1 | b:onPopupHide | a:onMouseDown x=3 y=3 button=0 shift=8 | a:onClick x=3 y=3 | "
         "a:onMouseUp x=3 y=3 button=0 shift=0"},
        {"imDisable behaves as imClose; open modes are kept",
         {{"ime", u"0"}, {"ime", u"7"}, {"ime", u"11"}, {"ime", u"12"}},
         "1 | 7 | 11 | 1"},
        {"the temporarily hidden cursor shows again when the mouse moves",
         {{"script", u"a.mouseCursorState = 1; log.add(a.mouseCursorState);"}, {"cursor", u"a"},
          {"move", u"a"}, {"script", u"log.add(a.mouseCursorState);"}, {"cursor", u"a"}},
         "1 | cursor -1 | 0 | cursor 0"},
        {"while a menu is open the default cursor shows even when hidden",
         {{"script", u"a.mouseCursorState = 2;"}, {"force", u"1"}, {"cursor", u"a"}, {"force", u"0"}, {"cursor", u"a"}},
         "cursor 0 | cursor -1"},
        {"a key-trap window gets the keys of the others; the first key up is not passed",
         {{"script", u"b.trapKey = true;"}, {"keyup", u"a"}, {"keydown", u"a"}, {"keyup", u"a"}, {"deliver", u""}},
         "b:onKeyDown key=65 shift=0 | b:onKeyUp key=65 shift=0"},
    };
    for (const tBehaviourCase &c : cases) {
        MakeWindow(u"a");
        MakeWindow(u"b");
        // The handler logs the question, then hands closeAnswer to the base onCloseQuery. With
        // void it makes no such call, so the close stays undecided; the case with two close boxes
        // relies on this. Binding with incontextof win makes "this" the window inside the handler.
        Run(u"function answer(win, yes) {"
            u"  win.closeAnswer = yes;"
            u"  win.onCloseQuery = function(canclose) {"
            u"    log.add(this.logName + ':query ' + canclose);"
            u"    if (this.closeAnswer !== void) (global.Window.onCloseQuery incontextof this)(this.closeAnswer);"
            u"  } incontextof win;"
            u"}");
        // Anything logged during the setup must not appear in the case's output.
        Run(u"log.clear();");
        std::string out;
        auto add = [&](const std::string &s) { out += (out.empty() ? "" : " | ") + s; };
        for (const tStep &s : c.Steps) {
            // Only the remaining kinds carry a window name; looking up a script line or a number
            // as a window would make no sense.
            TNYXWindowForm *f = (s.Kind == "script" || s.Kind == "deliver" || s.Kind == "ime" || s.Kind == "force")
                                    ? nullptr
                                    : FormOf(s.Arg);
            if (s.Kind == "script") {
                Run(s.Arg);
            } else if (s.Kind == "deliver") {
                NYXDeliverAllEvents();
            } else if (s.Kind == "close") {
                Push(WindowEvent(f, SDL_WINDOWEVENT_CLOSE));
            } else if (s.Kind == "press") {
                // Press and release share one point, so the case expects a click as well. The
                // script sees 3, 3 for the 5, 5 given here, 2 less in each direction.
                Push(Button(f, true, SDL_BUTTON_LEFT, 5, 5));
                Push(Button(f, false, SDL_BUTTON_LEFT, 5, 5));
            } else if (s.Kind == "keydown" || s.Kind == "keyup") {
                Push(Key(f, s.Kind == "keydown", SDL_SCANCODE_A));
            } else if (s.Kind == "move") {
                f->SetCursorPos(30, 30);
                Pump();
            } else if (s.Kind == "cursor") {
                // In the expected outputs -1 stands for the hidden cursor and 0 for the default
                // one.
                add("cursor " + std::to_string(f->GetAppliedCursor()));
            } else if (s.Kind == "force") {
                FormOf(u"a")->SetForceMouseCursorVisible(s.Arg == u"1");
            } else if (s.Kind == "ime") {
                TNYXWindowForm *a = FormOf(u"a");
                // std::stoi takes no UTF-16 text, hence the conversion. The mode is read back
                // because the form may change it: 0 and 12 both come back as 1.
                a->SetImeMode(std::stoi(U8(ttstr(s.Arg.c_str()))));
                add(std::to_string(a->GetImeMode()));
            }
            // what the events and the script logged so far
            const std::string logged = Delivered();
            // Skipping empty logs avoids empty parts. A value added by the step itself comes
            // before whatever was logged by then.
            if (!logged.empty())
                add(logged);
        }
        EXPECT_EQ(out, c.Expected) << c.Name;
        // The next case makes windows a and b again. Cases that answered yes may have freed a
        // window already, hence the isvalid test.
        Run(u"for (var i = 0; i < windows.count; i++) if (isvalid windows[i]) invalidate windows[i]; windows.clear();");
        // Events still queued must not reach the next case, whose windows have the same names.
        NYXClearEventQueues();
    }
}

// The modal loop runs until the close question is answered yes; the other window takes no input meanwhile.
TEST_F(WindowFormBehaviour, ModalShowingEndsWithTheAnswerAndDisablesTheOthers)
{
    MakeWindow(u"a");
    TNYXWindowForm *b = MakeWindow(u"b");
    // Static variables can be used in the lambda below without a capture.
    static TNYXWindowForm *Modal;
    static std::string Seen;
    Modal = b;
    // Statics outlive the test body, so a repeated run would otherwise start with the old text.
    Seen.clear();
    NYXSetModalLoop([](const std::function<bool()> &cont) {
        TNYXWindowForm *a = nullptr;
        for (TNYXWindowForm *f : TNYXWindowForm::GetForms())
            if (f != Modal)
                a = f;
        // The state is written down here, while the modal window is up, and compared after
        // showModal has returned.
        Seen = std::string(a->GetFormEnabled() ? "a enabled" : "a disabled") + ", modal list " +
               std::to_string(NYXGetModalWindowForms().size());
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(Modal->GetHandle());
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        // The limit of 100 rounds keeps the test from hanging if the close never ends the modal
        // state.
        for (int i = 0; i < 100 && cont(); i++) {
            SDL_Event got;
            // Dispatch comes first, then delivery, so that a close queued by the form is handled
            // in the same round, before cont is asked again.
            while (SDL_PollEvent(&got))
                NYXDispatchWindowFormEvent(&got);
            NYXDeliverAllEvents();
        }
    });
    // The log line runs only once showModal has returned, so its 0 shows that the window was
    // hidden by then.
    Run(u"b.showModal(); log.add('returned ' + b.visible);");
    // Takes the injected loop out again, so that later tests do not run it.
    NYXSetModalLoop(nullptr);
    EXPECT_EQ(Seen, "a disabled, modal list 1");
    EXPECT_TRUE(FormOf(u"a")->GetFormEnabled());
    EXPECT_TRUE(NYXGetModalWindowForms().empty());
    EXPECT_EQ(Delivered(), "returned 0");
}

} // namespace
