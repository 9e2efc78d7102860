// The form base on SDL's dummy driver: frames read back as pixels, commands after the frame, short cuts
// through the scancode table, modal runs, timers on the loop, the form list, and the window each SDL
// event belongs to.
#include "ApplicationTestSupport.h"
#include "forms/platform/NYXEventWindow.h"
#include "NYXApplication.h"
#include "NYXForm.h"
#include "NYXShortCut.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FormTest : public ApplicationTest
{
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        ASSERT_TRUE(NYXEnsureVideo());
    }
};

void PushKey(Uint32 window, SDL_Scancode code, Uint16 mod)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.windowID = window;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

// Runs loop rounds until the condition holds (generous bound; the loop wakes at least every 50 ms).
template <typename F> bool RunUntil(F done)
{
    for (int i = 0; i < 400 && !done(); i++)
        NYXHandleApplicationMessages(); // the 50 ms tick wakes the loop at the latest
    return done();
}

// Dispatches what was pushed: a poll pass ends at SDL's sentinel, which a pass before may have left
// ahead of the pushed events.
void Pump()
{
    NYXProcessMessages();
    NYXProcessMessages();
}

vex_uint32 PixelAt(const std::vector<vex_uint32> &pixels, vex_int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF;
}

} // namespace

TEST(ShortCutText, KeyDownGivesTheCodeOfItsKeyOnTheLayout)
{
    struct tCase
    {
        SDL_Scancode Scancode;
        SDL_Keycode Keycode; // what the layout gives the key
        Uint16 Mod;
        vex_uint16 Code;
    };
    const tCase cases[] = {
        {SDL_SCANCODE_K, SDLK_k, KMOD_LALT | KMOD_RSHIFT, 0xA04B},
        {SDL_SCANCODE_K, SDLK_k, KMOD_LALT | KMOD_LSHIFT | KMOD_LCTRL, 0xE04B},
        {SDL_SCANCODE_F4, SDLK_F4, KMOD_NUM, 0x73}, // lock keys are no modifiers
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, 0},
        {SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, 0x405A}, // Ctrl+Z on a German keyboard
        {SDL_SCANCODE_W, SDLK_z, KMOD_RCTRL, 0x405A}, // and on a French one
        {SDL_SCANCODE_Z, SDLK_y, KMOD_LCTRL, 0x4059}, // Ctrl+Y on a German keyboard
    };
    for (const tCase &c : cases)
        EXPECT_EQ(NYXShortCutOfKey(c.Scancode, c.Keycode, c.Mod), c.Code) << SDL_GetScancodeName(c.Scancode);
}

TEST(FormCaption, DropsAccessKeyMarks)
{
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"終了(&X)", "終了(X)"}, {u"A&&B", "A&B"}, {u"&", ""}, {u"plain", "plain"}, {u"&&&a", "&a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VEXToUtf8(NYXStripAccelerator(ttstr(c.first))), c.second) << c.second;
}

TEST_F(FormTest, FrameReadsBackAndCommandsRunAfterIt)
{
    TNYXForm form(u"pixels", 64, 48);
    std::vector<std::string> order;
    form.SetDrawCallback([&] {
        order.push_back("frame");
        ImVec2 at = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 10, at.y + 10), ImVec2(at.x + 20, at.y + 20),
                                                  IM_COL32(255, 0, 0, 255));
        form.Command([&] { order.push_back("command"); });
    });
    std::vector<vex_uint32> pixels;
    vex_int w = 0, h = 0;
    ASSERT_TRUE(form.CaptureFrame(pixels, w, h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    EXPECT_EQ(PixelAt(pixels, w, 15, 15), 0xFF0000u);
    EXPECT_NE(PixelAt(pixels, w, 40, 40), 0xFF0000u);
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "command"}));
}

// Frames of forms and of framed children are one pixel of the border colour (the light style's border over
// the window's background) on their outermost rows and columns, with the background just inside, whatever
// the size: stroked, they took other rows or a second pixel depending on the processor's rounding.
TEST_F(FormTest, FramesLieOnTheOutermostPixelsAtEverySize)
{
    struct tCase
    {
        int Width, Height;
        int ChildLeft, ChildTop, ChildWidth, ChildHeight; // no child when ChildWidth is 0
    };
    const tCase cases[] = {
        {186, 34, 0, 0, 0, 0},    {185, 33, 0, 0, 0, 0},      {97, 61, 0, 0, 0, 0},
        {607, 389, 0, 0, 0, 0},   {200, 120, 10, 10, 150, 77}, {200, 120, 13, 9, 97, 61},
        {200, 120, 8, 30, 185, 33},
    };
    const vex_uint32 frameColour = 0xA7A7A7, background = 0xF0F0F0;
    for (const tCase &c : cases)
    {
        TNYXForm form(u"frame", c.Width, c.Height);
        if (c.ChildWidth)
            form.SetDrawCallback([&] {
                ImGui::SetCursorPos(ImVec2(static_cast<float>(c.ChildLeft), static_cast<float>(c.ChildTop)));
                NYXBeginFramedChild("##child", static_cast<float>(c.ChildWidth), static_cast<float>(c.ChildHeight));
                ImGui::EndChild();
            });
        std::vector<vex_uint32> pixels;
        vex_int w = 0, h = 0;
        ASSERT_TRUE(form.CaptureFrame(pixels, w, h));
        ASSERT_EQ(w, c.Width);
        ASSERT_EQ(h, c.Height);
        std::string wrong;
        auto expect = [&](int x, int y, vex_uint32 colour) {
            if (PixelAt(pixels, w, x, y) != colour && wrong.size() < 200)
                wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        };
        auto expectFrame = [&](int left, int top, int width, int height) {
            const int right = left + width - 1, bottom = top + height - 1;
            for (int x = left; x <= right; x++)
            {
                expect(x, top, frameColour);
                expect(x, bottom, frameColour);
                if (x > left && x < right)
                    expect(x, top + 1, background), expect(x, bottom - 1, background);
            }
            for (int y = top; y <= bottom; y++)
            {
                expect(left, y, frameColour);
                expect(right, y, frameColour);
                if (y > top && y < bottom)
                    expect(left + 1, y, background), expect(right - 1, y, background);
            }
        };
        expectFrame(0, 0, w, h);
        if (c.ChildWidth)
            expectFrame(c.ChildLeft, c.ChildTop, c.ChildWidth, c.ChildHeight);
        EXPECT_EQ(wrong, "") << c.Width << "x" << c.Height << " child " << c.ChildWidth << "x" << c.ChildHeight
                             << ": pixels off the frames";
    }
}

TEST_F(FormTest, AnEscapingCommandIsReportedAndTheLoopGoesOn)
{
    TNYXForm form(u"c", 40, 30);
    bool later = false;
    testing::internal::CaptureStderr();
    TNYXForm::RunCommand([] { throw eVEXError(ttstr(u"壊れた")); });
    form.Command([&] { later = true; });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("壊れた"), std::string::npos);
    EXPECT_TRUE(later);
}

// Each event type with its window id in the structure SDL documents for it (the drop's lies after its
// file pointer, which is set too); events of no window give 0.
TEST(EventWindow, EachEventGivesTheWindowOfItsOwnStructure)
{
    static char dropped[] = "dropped";
    struct tCase
    {
        Uint32 Type;
        void (*Fill)(SDL_Event &);
        Uint32 Window;
    };
    const tCase cases[] = {
        {SDL_WINDOWEVENT, [](SDL_Event &e) { e.window.windowID = 7; }, 7},
        {SDL_KEYDOWN, [](SDL_Event &e) { e.key.windowID = 7; }, 7},
        {SDL_KEYUP, [](SDL_Event &e) { e.key.windowID = 7; }, 7},
        {SDL_TEXTEDITING, [](SDL_Event &e) { e.edit.windowID = 7; }, 7},
        {SDL_TEXTINPUT, [](SDL_Event &e) { e.text.windowID = 7; }, 7},
        {SDL_MOUSEMOTION, [](SDL_Event &e) { e.motion.windowID = 7; }, 7},
        {SDL_MOUSEBUTTONDOWN, [](SDL_Event &e) { e.button.windowID = 7; }, 7},
        {SDL_MOUSEBUTTONUP, [](SDL_Event &e) { e.button.windowID = 7; }, 7},
        {SDL_MOUSEWHEEL, [](SDL_Event &e) { e.wheel.windowID = 7; }, 7},
        {SDL_DROPBEGIN, [](SDL_Event &e) { e.drop.windowID = 7; }, 7},
        {SDL_DROPFILE, [](SDL_Event &e) { e.drop.file = dropped, e.drop.windowID = 7; }, 7},
        {SDL_DROPTEXT, [](SDL_Event &e) { e.drop.file = dropped, e.drop.windowID = 7; }, 7},
        {SDL_DROPCOMPLETE, [](SDL_Event &e) { e.drop.windowID = 7; }, 7},
        {SDL_DROPFILE, [](SDL_Event &e) { e.drop.file = dropped; }, 0},
        {SDL_QUIT, [](SDL_Event &) {}, 0},
        {SDL_JOYBUTTONDOWN, [](SDL_Event &e) { e.jbutton.which = 7; }, 0},
        {SDL_CONTROLLERBUTTONDOWN, [](SDL_Event &e) { e.cbutton.which = 7; }, 0},
    };
    for (const tCase &c : cases)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = c.Type;
        c.Fill(event);
        EXPECT_EQ(NYXEventWindowID(event), c.Window) << "event type 0x" << std::hex << c.Type;
    }
}

// What is dropped on a form goes to it and is let go there (forms take no drops): the file names and
// text SDL allocated are freed, which the leak check at the end of the run sees; the form goes on.
TEST_F(FormTest, DropsOnAFormAreLetGo)
{
    TNYXForm form(u"drops", 80, 40);
    int fired = 0;
    form.AddShortCut(NYXTextToShortCut(u"A"), [&] { fired++; });
    form.Show();
    const Uint32 id = form.GetWindowID();
    ASSERT_NE(id, 0u);
    for (Uint32 type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPCOMPLETE})
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.drop.windowID = id;
        if (type == SDL_DROPFILE || type == SDL_DROPTEXT)
            event.drop.file = SDL_strdup("/tmp/dropped on a form");
        ASSERT_EQ(SDL_PushEvent(&event), 1) << type;
    }
    Pump();
    PushKey(id, SDL_SCANCODE_A, KMOD_NONE);
    Pump();
    EXPECT_EQ(fired, 1);
}

TEST_F(FormTest, ShortCutFiresOnlyWithTheSameModifiers)
{
    TNYXForm form(u"keys", 80, 40);
    vex_uint16 code = NYXTextToShortCut(u"Alt+Shift+K");
    int fired = 0;
    form.AddShortCut(code, [&] { fired++; });
    form.Show();
    Uint32 id = form.GetWindowID();
    ASSERT_NE(id, 0u);
    struct tCase
    {
        Uint16 Mod;
        int Fired;
    };
    const tCase cases[] = {{KMOD_LALT | KMOD_LSHIFT, 1}, {KMOD_LALT | KMOD_LSHIFT | KMOD_LCTRL, 0}, {KMOD_LALT, 0}};
    for (const tCase &c : cases)
    {
        fired = 0;
        PushKey(id, SDL_SCANCODE_K, c.Mod);
        Pump();
        EXPECT_EQ(fired, c.Fired) << c.Mod;
    }
    form.SetShortCut(0, 0); // removed: nothing fires
    PushKey(id, SDL_SCANCODE_K, KMOD_LALT | KMOD_LSHIFT);
    Pump();
    EXPECT_EQ(fired, 0);
}

TEST_F(FormTest, ModalRunDropsOtherWindowsInputAndEndsOnItsResult)
{
    TNYXForm other(u"other", 40, 30);
    int otherKeys = 0;
    other.AddShortCut(NYXTextToShortCut(u"A"), [&] { otherKeys++; });
    other.Show();
    TNYXForm modal(u"modal", 60, 40);
    modal.AddShortCut(NYXTextToShortCut(u"Enter"), [&] { modal.SetModalResult(mrOk); });
    bool sawModal = false;
    modal.FrameDone = [&](TNYXForm &form, int frame) {
        sawModal = TNYXForm::GetModalForm() == &form;
        if (frame == 0)
        {
            PushKey(other.GetWindowID(), SDL_SCANCODE_A, KMOD_NONE);
            PushKey(form.GetWindowID(), SDL_SCANCODE_RETURN, KMOD_NONE);
        }
        if (frame > 200)
            form.SetModalResult(mrNo);
    };
    EXPECT_EQ(modal.RunModal(), mrOk);
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(otherKeys, 0) << "during the run";
    EXPECT_FALSE(modal.GetVisible());
    EXPECT_EQ(TNYXForm::GetModalForm(), nullptr);
    // after the run the other form takes keys again
    PushKey(other.GetWindowID(), SDL_SCANCODE_A, KMOD_NONE);
    Pump();
    EXPECT_EQ(otherKeys, 1);
}

TEST_F(FormTest, HeadlessModalDrawsOnceAndCancels)
{
    ASSERT_TRUE(NYXIsHeadless());
    TNYXForm form(u"headless", 60, 40);
    int frames = 0;
    form.FrameDone = [&](TNYXForm &, int) { frames++; };
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(frames, 1);
}

TEST_F(FormTest, TimersFireOnTheLoopUnlessTheirIntervalIsNotPositive)
{
    TNYXForm form(u"timers", 40, 30);
    int fast = 0, never = 0, disabled = 0;
    form.AddTimer([&] { fast++; }, 5);
    form.AddTimer([&] { never++; }, 0);
    form.AddTimer([&] { never++; }, -10);
    vex_int off = form.AddTimer([&] { disabled++; }, 5, false);
    EXPECT_TRUE(RunUntil([&] { return fast >= 3; }));
    EXPECT_EQ(never, 0);
    EXPECT_EQ(disabled, 0);
    form.FireTimer(off); // tests drive a timer without waiting
    EXPECT_EQ(disabled, 1);
}

TEST_F(FormTest, FormListCountsVisibleFormsAndReleasedFormsGoAfterTheFrame)
{
    vex_int before = NYXCountVisibleForms();
    TNYXForm a(u"a", 40, 30);
    auto *b = new TNYXForm(u"b", 40, 30);
    a.Show();
    b->Show();
    EXPECT_EQ(NYXCountVisibleForms(), before + 2);
    bool gone = false;
    b->Command([&] { b->Release(); gone = true; });
    EXPECT_TRUE(gone);
    EXPECT_EQ(NYXCountVisibleForms(), before + 1);
    NYXProcessMessages(); // the frame step deletes it (ASan reports a leak otherwise)
    a.Hide();
    EXPECT_EQ(NYXCountVisibleForms(), before);
}
