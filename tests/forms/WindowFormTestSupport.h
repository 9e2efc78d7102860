// What the window-form tests share: the script engine with the real Window and Layer classes, script
// windows whose events are recorded ("name:onEvent x=.. y=.."), SDL events pushed through SDL's queue to
// the forms (dummy video driver, software renderer), an injected tick counter and captured log lines.
#pragma once

#include "NYXApplication.h"
#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXOptions.h"
#include "NYXScriptManager.h"
#include "NYXTickCount.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXNative.h"
#include "forms/NYXWindowForm.h"
#include "visual/NYXWindow.h"
#include "visual/pixelops/NYXPixelOps.h"
#include "../support/ReleasedKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace windowform {

// Converts engine strings to UTF-8 so that they can be compared with plain literals and printed in
// failure messages.
inline std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

// Time stands still for the code under test until a test adds to this; adding 50, for example,
// makes the next reading 50 ms later. SetUp puts it back to the same start for each test.
inline vex_uint32 FakeTick = 100000;
inline vex_uint32 ReadFakeTick()
{
    return FakeTick;
}

inline std::vector<std::string> LogLines;
inline void CaptureLog(const ttstr &line)
{
    const std::string s = U8(line);
    // The prefix is eight characters of time and one space, hence 9. A line of nine characters or
    // fewer is kept whole.
    LogLines.push_back(s.size() > 9 ? s.substr(9) : s); // without "HH:MM:SS "
}

class tFormFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument decides who wins: a video driver already set in the environment is
        // kept, which lets the same fixture run on X11, while the software renderer is forced.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // a real X server on a busy machine may refuse a connection for a moment
        int started = -1;
        // At most 20 attempts with 250 ms after each failure, so about 5 s before the assertion
        // below ends SetUp.
        for (int attempt = 0; attempt < 20 && (started = SDL_InitSubSystem(SDL_INIT_VIDEO)) != 0; attempt++)
            SDL_Delay(250);
        ASSERT_EQ(started, 0) << SDL_GetError();
        NYXInitPixelOps();
        NYXSetTickCounter(ReadFakeTick);
        FakeTick = 100000;
        NYXResetWindowInputOptions();
        NYXRestartScriptEngine();
        // The order in names fixes the order of the fields in a logged line, and members that are
        // void are left out, so expected strings depend on both. Events whose target is not the
        // window itself are not logged.
        Run(u"var log = [];"
            u"function recordEvent(name, ev, win) {"
            u"  if (ev.target !== win) return;"
            u"  var s = name + ':' + ev.type;"
            u"  var names = ['x', 'y', 'button', 'key', 'shift', 'delta', 'files'];"
            u"  for (var i = 0; i < names.count; i++) {"
            u"    var v = ev[names[i]];"
            u"    if (v === void) continue;"
            u"    if (typeof v == 'String') v = '#' + (#v);"
            u"    else if (v instanceof 'Array') v = v.join(',');"
            u"    s += ' ' + names[i] + '=' + v;"
            u"  }"
            u"  log.add(s);"
            u"}");
        // Capturing starts last, so lines logged while the engine starts do not reach the test.
        LogLines.clear();
        NYXSetOnLogCallback(CaptureLog);
    }
    void TearDown() override
    {
        NYXSetOnLogCallback(nullptr);
        // The windows must go while the script engine still runs. Quiet, because a test that never
        // called MakeWindow has no windows array and the script then raises an error.
        Run(u"for (var i = 0; i < windows.count; i++) invalidate windows[i];", true);
        NYXClearEventQueues();
        NYXUninitScriptEngine();
        NYXSetTickCounter(nullptr);
        NYXResetWindowInputOptions();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ReleaseModifierKeys();
    }
    // An error raised by the script fails the test.
    void Run(const std::u16string &script, bool quiet = false)
    {
        try {
            NYXExecuteScript(ttstr(script.c_str()), nullptr);
        } catch (const eVEX &e) {
            // A non-fatal failure: the test goes on after the failed script.
            if (!quiet)
                ADD_FAILURE() << U8(ttstr(script.c_str())) << ": " << U8(e.GetMessage());
        }
    }
    // A script error comes back as text, so a comparison with the expected value fails and shows
    // the message.
    std::string Text(const std::u16string &expr)
    {
        tVEXVariant result;
        try {
            NYXExecuteExpression(ttstr(expr.c_str()), &result);
        } catch (const eVEX &e) {
            return "error: " + U8(e.GetMessage());
        }
        return U8(ttstr(result));
    }
    // A visible script window "name" (global) with a 200 x 150 primary layer, whose events are logged.
    TNYXWindowForm *MakeWindow(const std::u16string &name)
    {
        // The array is made once per fixture object; googletest builds a new one for each test,
        // matching the engine restarted in SetUp.
        if (!WindowsListed) {
            Run(u"var windows = [];");
            WindowsListed = true;
        }
        // The name is pasted into the script, so it must be a valid identifier. For "a" the
        // globals are a for the window and a_p for its layer.
        Run(u"var " + name + u" = new Window(); windows.add(" + name + u");" + name + u".logName = '" + name + u"';" + name +
            u".action = function(ev) { global.recordEvent(this.logName, ev, this); } incontextof " + name + u";" + name + u".setInnerSize(200, 150);" + u"var " + name + u"_p = new Layer(" + name + u", null);" +
            name + u"_p.setImageSize(200, 150); " + name + u"_p.setSize(200, 150);" + name + u".visible = true;");
        // Events caused by creating and showing the window are delivered and then cleared, so a
        // test's log starts empty.
        Pump();
        NYXDeliverAllEvents();
        Run(u"log.clear();");
        return FormOf(name);
    }
    TNYXWindowForm *FormOf(const std::u16string &name)
    {
        tVEXVariant v;
        NYXExecuteExpression(ttstr(name.c_str()), &v);
        auto *ni = VEXGetNativeInstanceOf<tVEXNI_Window>(VEXClosureTarget(v.AsObjectClosureNoAddRef()),
                                                         NYXGetWindowClassID());
        // Null when the object is not a Window; a script error in the expression is not caught
        // here.
        return ni ? ni->GetForm() : nullptr;
    }
public:
    static Uint32 IdOf(TNYXWindowForm *f) { return SDL_GetWindowID(f->GetHandle()); }

protected:
    // Through SDL's queue to the forms, as the application loop does.
    void Push(SDL_Event e)
    {
        // SDL returns 1 only when the event was queued; 0 means a filter dropped it.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        Pump();
    }
    void Pump()
    {
        SDL_Event got;
        while (SDL_PollEvent(&got)) {
            NYXDispatchWindowFormEvent(&got);
            // SDL allocates this text and leaves it to the receiver, so it is freed once the form
            // has handled the event.
            if (got.type == SDL_TEXTEDITING_EXT)
                SDL_free(got.editExt.text);
        }
    }
    // Only the event is sent; SDL's own idea of the focused window does not change.
    void Focus(TNYXWindowForm *f, bool gained = true)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = IdOf(f);
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        Push(e);
    }
    // Builds the event without sending it. The coordinates count from the window's client corner,
    // not from the layer's.
    static SDL_Event Button(TNYXWindowForm *f, bool down, int button, int x, int y, int clicks = 1)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = IdOf(f);
        e.button.button = static_cast<Uint8>(button);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = static_cast<Uint8>(clicks);
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The modifiers travel in this event only; SDL's global modifier state stays as it was.
    static SDL_Event Key(TNYXWindowForm *f, bool down, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = IdOf(f);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event Text(TNYXWindowForm *f, const char *utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = IdOf(f);
        // Cuts the text to the event's fixed buffer and always terminates it.
        SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
        return e;
    }
    // data1 and data2 stay zero, so this suits events that carry no size or position.
    static SDL_Event WindowEvent(TNYXWindowForm *f, Uint8 what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = IdOf(f);
        e.window.event = what;
        return e;
    }
    // Delivers the queued events; answers the log lines since the last call, joined by " | ".
    std::string Delivered(bool moves = false)
    {
        NYXDeliverAllEvents();
        std::string out;
        // Counted after delivery, since the handlers add their lines during it.
        const vex_int n = static_cast<vex_int>(Text(u"log.count").empty() ? 0 : std::stoi(Text(u"log.count")));
        for (vex_int i = 0; i < n; i++) {
            const std::string line = Text(u"log[" + std::u16string(ttstr(i).c_str()) + u"]");
            // what SDL's own window events add (entering, leaving, sizes) and moves only when asked for
            if (!moves && (line.find("onMouseMove") != std::string::npos || line.find("onMouseEnter") != std::string::npos ||
                           line.find("onMouseLeave") != std::string::npos || line.find(":onResize") != std::string::npos))
                continue;
            out += (out.empty() ? "" : " | ") + line;
        }
        // Lines skipped above are dropped too; a later call with moves set cannot bring them back.
        Run(u"log.clear();");
        return out;
    }

private:
    bool WindowsListed = false;
};

} // namespace windowform
