// What the menu and dialog tests share: the script engine with the platform classes and the test fonts
// (a script makes the window "w"; tear-down invalidates it), and SDL events as a user makes them (mouse
// at window pixels, keys with the modifier state they are pressed with).
#pragma once

#include "../visual/FontTestSupport.h"
#include "../support/ReleasedKeys.h"
#include "NYXEventIntf.h"
#include "NYXScriptManager.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace menutest {

inline std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

class tScriptWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fonttest::UseTestFonts();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        NYXRestartScriptEngine();
    }
    void TearDown() override
    {
        Run(u"invalidate w;");
        NYXClearEventQueues();
        NYXUninitScriptEngine();
        ReleaseModifierKeys();
    }
    // An error raised by the script fails the test.
    void Run(const std::u16string &script)
    {
        try {
            NYXExecuteScript(ttstr(script.c_str()), nullptr);
        } catch (const eVEX &e) {
            ADD_FAILURE() << U8(e.GetMessage());
        }
    }
    tVEXVariant Eval(const std::u16string &expr)
    {
        tVEXVariant result;
        try {
            NYXExecuteExpression(ttstr(expr.c_str()), &result);
        } catch (const eVEX &e) {
            ADD_FAILURE() << U8(e.GetMessage());
        }
        return result;
    }
};

inline SDL_Event MouseEvent(Uint32 window, Uint32 type, int x, int y, Uint8 clicks = 1)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

inline SDL_Event KeyEvent(Uint32 window, SDL_Scancode code, Uint16 mod, bool down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    return e;
}

} // namespace menutest
