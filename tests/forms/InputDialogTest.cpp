// The one-line input box on SDL's dummy video driver: keys and text fed frame by frame as a user would
// type them, the answer for OK/Enter, Esc and closing, and void when the application runs headless.
#include "ApplicationTestSupport.h"
#include "NYXApplication.h"
#include "NYXInputDialog.h"
#include "VEXCommandLineHost.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class InputDialogTest : public ApplicationTest
{
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        ASSERT_TRUE(NYXEnsureVideo());
    }
};

void PushKey(Uint32 window, SDL_Scancode code, bool down)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&event);
}

void PushText(Uint32 window, const char *utf8)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

void PushClose(Uint32 window)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}

// One step per frame from the third on (the edit has the focus by then); a key is held for one frame.
enum class tStep { Text, Ctrl, Key, Close };
struct tFeed
{
    tStep Step;
    const char *Text;
    SDL_Scancode Code;
};

bool RunDialog(const char *initial, const std::vector<tFeed> &feed, std::string &answer)
{
    ttstr text, start;
    NYXFromSDLText(initial, start);
    size_t next = 0;
    SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
    bool ctrl = false;
    bool confirmed = NYXRunInputDialog(u"Caption", u"名前を入れてください", start, text,
                                       [&](vex_uint32 id, int frame) {
        if (frame > 200)
        {
            PushClose(id); // a step the box never reacted to: give up instead of hanging
            return;
        }
        if (held != SDL_SCANCODE_UNKNOWN)
        {
            PushKey(id, held, false);
            held = SDL_SCANCODE_UNKNOWN;
            if (ctrl)
            {
                PushKey(id, SDL_SCANCODE_LCTRL, false);
                SDL_SetModState(KMOD_NONE);
                ctrl = false;
            }
            return;
        }
        if (frame < 2 || next >= feed.size())
            return;
        const tFeed &f = feed[next++];
        switch (f.Step)
        {
        case tStep::Text: PushText(id, f.Text); break;
        case tStep::Ctrl:
            ctrl = true;
            SDL_SetModState(KMOD_LCTRL);
            PushKey(id, SDL_SCANCODE_LCTRL, true);
            [[fallthrough]];
        case tStep::Key:
            PushKey(id, f.Code, true);
            held = f.Code;
            break;
        case tStep::Close: PushClose(id); break;
        }
    });
    answer = confirmed ? VEXToUtf8(text) : std::string("(cancelled)");
    return confirmed;
}

} // namespace

TEST_F(InputDialogTest, AnswersWhatTheUserDid)
{
    struct tCase
    {
        const char *Name;
        const char *Initial;
        std::vector<tFeed> Feed;
        const char *Answer;
    };
    const tCase cases[] = {
        {"enter keeps the initial text", "初期 text", {{tStep::Key, nullptr, SDL_SCANCODE_RETURN}}, "初期 text"},
        {"typed text, then enter", "",
         {{tStep::Text, "日本語", {}}, {tStep::Text, " abc", {}}, {tStep::Key, nullptr, SDL_SCANCODE_RETURN}},
         "日本語 abc"},
        {"select all replaces", "old",
         {{tStep::Ctrl, nullptr, SDL_SCANCODE_A}, {tStep::Text, "new", {}}, {tStep::Key, nullptr, SDL_SCANCODE_RETURN}},
         "new"},
        {"backspace edits", "abc",
         {{tStep::Key, nullptr, SDL_SCANCODE_END}, {tStep::Key, nullptr, SDL_SCANCODE_BACKSPACE},
          {tStep::Key, nullptr, SDL_SCANCODE_KP_ENTER}},
         "ab"},
        {"escape cancels", "abc", {{tStep::Text, "x", {}}, {tStep::Key, nullptr, SDL_SCANCODE_ESCAPE}}, "(cancelled)"},
        {"closing cancels", "abc", {{tStep::Close, nullptr, {}}}, "(cancelled)"},
    };
    for (const tCase &c : cases)
    {
        std::string answer;
        RunDialog(c.Initial, c.Feed, answer);
        EXPECT_EQ(answer, c.Answer) << c.Name;
    }
}

// The box runs a nested loop: the rest of the program's events are handled while it is shown.
Uint32 SeenType = 0;
bool SeenWhileShown = false;
bool SeeUserEvent(const void *sdlEvent)
{
    const SDL_Event &event = *static_cast<const SDL_Event *>(sdlEvent);
    if (event.type != SeenType)
        return false;
    SeenWhileShown = true;
    return true;
}

TEST_F(InputDialogTest, OtherEventsAreHandledMeanwhile)
{
    SeenType = SDL_RegisterEvents(1);
    SeenWhileShown = false;
    NYXAddApplicationEventHook(SeeUserEvent);
    ttstr text;
    NYXRunInputDialog(u"c", u"p", u"", text, [&](vex_uint32 id, int frame) {
        if (frame == 0)
        {
            SDL_Event event;
            SDL_zero(event);
            event.type = SeenType;
            SDL_PushEvent(&event);
        }
        if (SeenWhileShown || frame > 200)
            PushClose(id);
    });
    NYXRemoveApplicationEventHook(SeeUserEvent);
    EXPECT_TRUE(SeenWhileShown);
}

TEST(InputDialogHeadless, AnswersCancelledAtOnce)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    NYXInitApplication();
    ASSERT_TRUE(NYXIsHeadless());
    ttstr text(u"unchanged");
    EXPECT_FALSE(NYXShowInputDialog(u"c", u"p", u"i", text));
    EXPECT_EQ(VEXToUtf8(text), "unchanged");
}
