// The form base on SDL and Dear ImGui: one SDL window, renderer and ImGui context per form, one shared
// font atlas, the loop's drawing step, modal runs, timers through a main-thread sink and short cuts.
#include "NYXForm.h"

#include "NYXApplication.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMainThreadSink.h"
#include "NYXWindowForm.h"
#include "VEXError.h"
#include "platform/NYXEventWindow.h"
#include "platform/NYXKeyCodes.h"
#include "platform/NYXSystemPlatform.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr float FontSize = 14.0f;
constexpr int FramesAfterEvent = 2; // ImGui settles hover and click states over a frame or two
constexpr int FramesAfterShow = 3;  // auto-sized items and the first focus take a few frames

// ---- the form list ----

std::vector<tNYXFormListEntry *> &FormList()
{
    // Built on first use, so an entry may be registered even while other static objects are still
    // being constructed.
    static std::vector<tNYXFormListEntry *> list;
    return list;
}
bool AppStayOnTop = false;
// An entry stands here at most once: tNYXWindowPositionBatch::End takes it out before it appends
// it, and NYXRemoveFormListEntry drops it, so that no pointer to a dead form stays behind.
std::vector<tNYXFormListEntry *> KeptAbove; // lifted over the full-screen window by position batches
std::function<void(bool)> MinimizeHandler;
// The last state told to MinimizeHandler, kept so that the handler is called on changes only.
bool LastAllMinimized = false;

// ---- font ----

tNYXDialogFont FindDialogFont()
{
    // Each failure below returns this with whatever was found so far; an empty File makes
    // NYXBuildFormAtlas go straight to the built-in font.
    tNYXDialogFont font;
    FcConfig *config = FcInitLoadConfigAndFonts(); // our own: the process-wide one is never freed
    if (!config)
        return font;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif:lang=ja"));
    if (!pattern)
    {
        FcConfigDestroy(config);
        return font;
    }
    // The configuration's substitutions and then the defaults complete the pattern; FcFontMatch
    // expects both to have been applied.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(config, pattern, &result))
    {
        FcChar8 *file = nullptr;
        int index = 0;
        // The string belongs to match, so it is taken over into font.File before match is
        // destroyed. The index picks one face out of a collection file that holds several.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        {
            font.File = reinterpret_cast<const char *>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
                font.Index = index;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return font;
}

// ImGui stops at an assertion when it cannot read a font file, and takes every allocation of its atlas
// builder for granted (a failed one is a crash): the font file is read here, and the memory the build
// and the texture need is asked for before they are made. The estimate is generous, since a shortage
// only costs the form its font.
constexpr size_t AtlasWorkingMemory = size_t(32) << 20;

// Whether that much memory can be had at the moment (under an address-space limit, say).
bool MemoryAvailable(size_t bytes)
{
    void *trial = std::malloc(bytes);
    std::free(trial);
    return trial != nullptr;
}

void LogFontFallback(const tNYXDialogFont &font, const char *why)
{
    ttstr file;
    if (!NYXFromNarrowName(font.File.c_str(), file))
        file = u"(the forms' font)";
    NYXAddImportantLog(u"Warning: the forms' font " + file + u" cannot be loaded (" + ttstr(why) +
                       u"); the forms draw with a small built-in font without Japanese glyphs");
}

// Adds the font of the file to the atlas; false (logged) when its file cannot be read whole into memory.
bool AddDialogFont(ImFontAtlas &atlas, const tNYXDialogFont &font, float size, const ImWchar *ranges)
{
    int fd = open(font.File.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
    {
        // errno is saved first, because the close below may overwrite it before the message is
        // made.
        const int error = errno;
        if (fd >= 0)
            close(fd);
        LogFontFallback(font, std::strerror(error));
        return false;
    }
    // ImGui takes the size as an int
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > std::numeric_limits<int>::max())
    {
        close(fd);
        LogFontFallback(font, "not a font file of a size the forms can take");
        return false;
    }
    const size_t bytes = size_t(st.st_size);
    // The trial asks for the file and the builder's share together: a font of 5 MiB is read only
    // if 37 MiB can be had in one piece. The buffer itself comes from IM_ALLOC, since ImGui will
    // free it with its own allocator.
    void *data = MemoryAvailable(bytes + AtlasWorkingMemory) ? IM_ALLOC(bytes) : nullptr;
    if (!data)
    {
        close(fd);
        LogFontFallback(font, std::strerror(ENOMEM));
        return false;
    }
    size_t done = 0;
    while (done < bytes)
    {
        // read may deliver less than asked for, so each pass goes on at data + done. An
        // interrupted call (EINTR) is tried again; the end of the file or another error leaves
        // done short of bytes, and the font is refused.
        const ssize_t n = read(fd, static_cast<char *>(data) + done, bytes - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    const int error = done == bytes ? 0 : errno;
    close(fd);
    if (done != bytes)
    {
        IM_FREE(data);
        LogFontFallback(font, error ? std::strerror(error) : "the file ended early");
        return false;
    }
    ImFontConfig config;
    config.FontNo = font.Index;
    // the atlas owns the data from here, and frees it with the font
    if (!atlas.AddFontFromMemoryTTF(data, int(bytes), size, &config, ranges))
    {
        LogFontFallback(font, "ImGui refused it");
        return false;
    }
    return true;
}

// The glyphs of every form, rasterised by FreeType once: a Japanese atlas takes a while to build.
ImFontAtlas *SharedAtlas()
{
    // The contexts are created with this atlas passed in, so they do not own it: destroying one
    // form's context leaves the glyphs in place for the others.
    static std::unique_ptr<ImFontAtlas> atlas;
    if (!atlas)
    {
        atlas = std::make_unique<ImFontAtlas>();
        NYXBuildFormAtlas(*atlas, FontSize, atlas->GetGlyphRangesJapanese());
    }
    return atlas.get();
}

// ---- events ----

bool IsInputEvent(const SDL_Event &event)
{
    // Only the types listed here can be dropped by FormEventFilter. Window, drop and quit events
    // are not among them, so other windows are still told of a resize or a close during a modal
    // run.
    switch (event.type)
    {
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTEDITING: case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION:
    case SDL_CONTROLLERBUTTONDOWN: case SDL_CONTROLLERBUTTONUP: case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYBUTTONDOWN: case SDL_JOYBUTTONUP: case SDL_JOYAXISMOTION: case SDL_JOYHATMOTION:
        return true;
    default:
        return false;
    }
}

std::vector<TNYXForm *> &Forms()
{
    // Holds each TNYXForm from its constructor to its destructor, whether or not it has a window
    // yet. Code that keeps a copy looks a form up here again before it uses the pointer.
    static std::vector<TNYXForm *> forms;
    return forms;
}
// The last element is the form whose modal run is innermost; RunModal pushes it and takes it off
// again, and the destructor removes it too.
std::vector<TNYXForm *> ModalStack;

TNYXForm *FormOfWindow(Uint32 id)
{
    // A form without a window reports id 0 as well, so without this test an event of no window
    // would be given to the first such form.
    if (!id)
        return nullptr;
    for (TNYXForm *form : Forms())
        if (form->GetWindowID() == id)
            return form;
    return nullptr;
}

// Before every hook: while a modal form runs, input for any other window is dropped.
bool FormEventFilter(const void *sdlEvent)
{
    const SDL_Event &event = *static_cast<const SDL_Event *>(sdlEvent);
    // True lets the event through to the hooks, false drops it.
    if (ModalStack.empty() || !IsInputEvent(event))
        return true;
    Uint32 target = NYXEventWindowID(event);
    Uint32 modal = ModalStack.back()->GetWindowID();
    if (target == 0 && event.type != SDL_KEYDOWN && event.type != SDL_KEYUP && event.type != SDL_TEXTINPUT)
        return false; // pads and touch belong to the game
    // With the modal form in window 5, a click in window 3 is dropped, a click in window 5 passes,
    // and a key press with id 0 passes too, to be given to the modal form by ToolFormEventHook.
    return target == modal || (target == 0 && modal != 0);
}

bool ToolFormEventHook(const void *sdlEvent)
{
    const SDL_Event &event = *static_cast<const SDL_Event *>(sdlEvent);
    Uint32 target = NYXEventWindowID(event);
    if (target == 0 && IsInputEvent(event) && !ModalStack.empty())
        target = ModalStack.back()->GetWindowID(); // keys without a window go to the modal form
    if (TNYXForm *form = FormOfWindow(target))
        form->HandleEvent(sdlEvent);
    return false; // the key states and the activation watch see our windows' events too
}

// ---- commands ----

bool InFrame = false;
// Work asked for while a frame is being built. It waits until ImGui's frame is finished, since it
// may open a modal run, draw or free a form.
std::vector<std::function<void()>> RecordedCommands;
// Forms given up by Release and waiting for NYXDrawPendingForms to delete them; the destructor
// takes a form off, so none is deleted twice.
std::vector<TNYXForm *> ReleasedForms;

void RunRecordedCommands()
{
    while (!RecordedCommands.empty())
    {
        std::vector<std::function<void()>> commands;
        // The batch is swapped out before it runs, because a command may record further ones and
        // growing the vector would break the iteration. The outer loop then picks up what was
        // added.
        commands.swap(RecordedCommands);
        for (auto &command : commands)
            TNYXForm::RunCommand(command);
    }
}

void InstallLoopSteps()
{
    // EnsureWindow, Release and Invalidate all come through here, so these registrations are
    // repeated many times in a run and have to bear that.
    NYXSetApplicationFrameHandler(NYXDrawPendingForms);
    NYXSetApplicationEventFilter(FormEventFilter);
    NYXAddApplicationEventHook(ToolFormEventHook);
}

// ---- timers ----

std::mutex TimerLock;
std::set<vex_uint32> QueuedTimers; // fired and not yet handled: one at a time per timer
// Maps a timer's serial to its form and its index in Timers. The form's destructor erases its
// serials, so a message that arrives later finds no owner and is ignored. Guarded by TimerLock, as
// is QueuedTimers.
std::map<vex_uint32, std::pair<TNYXForm *, vex_int>> TimerOwners;
// Messages carry this number rather than a pointer, so a late one cannot reach a timer that is
// gone. Counting starts at 1.
vex_uint32 NextTimerSerial = 1;

void OnTimerMessage(vex_uint32 serial);

tNYXMainThreadSink &TimerSink()
{
    static tNYXMainThreadSink sink(OnTimerMessage);
    return sink;
}

// SDL calls this on its timer thread, so it touches no form: it only marks the serial as queued
// and posts it to the main thread.
Uint32 TimerCallback(Uint32 interval, void *param)
{
    vex_uint32 serial = static_cast<vex_uint32>(reinterpret_cast<std::uintptr_t>(param));
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(TimerLock);
        // insert reports false when the serial is still in the set. A timer of 10 ms whose handler
        // is held up for 100 ms thus leaves one message in the queue, not ten.
        post = QueuedTimers.insert(serial).second;
    }
    // If the post fails the mark is taken back; otherwise the serial would stay queued forever and
    // the timer would never post again.
    if (post && !TimerSink().Post(serial))
    {
        std::lock_guard<std::mutex> lock(TimerLock);
        QueuedTimers.erase(serial);
    }
    // Returning the interval keeps the SDL timer repeating; 0 would end it.
    return interval;
}

// The current window's frame along its outermost pixels, as filled strips on whole pixels. Stroked by ImGui
// it is an anti-aliased band whose edges fall exactly on pixel edges; the software renderer cuts vertex
// positions down to whole pixels, so the last bits of the band's normals (an approximate reciprocal square
// root that differs from one processor to another) chose the rows and columns the frame took.
void DrawWindowFrame()
{
    const ImGuiWindow *window = ImGui::GetCurrentWindow();
    // A border thinner than one pixel is floored to 0 and gives no frame at all.
    const float t = ImFloor(window->WindowBorderSize);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Border);
    if (t <= 0 || !(colour & IM_COL32_A_MASK))
        return;
    const ImVec2 min = ImFloor(window->Pos);
    const ImVec2 max(min.x + ImFloor(window->Size.x), min.y + ImFloor(window->Size.y));
    ImDrawList *list = window->DrawList;
    list->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max); // the window clips its edges away
    // For a window at (0,0) of 323 x 343 with a border of 1, the top strip covers rows 0 to 1 and
    // the bottom one 342 to 343 over the full width. The side strips run from 1 to 342 only, so
    // the corners are filled once and a translucent colour is not blended there twice.
    list->AddRectFilled(min, ImVec2(max.x, min.y + t), colour);
    list->AddRectFilled(ImVec2(min.x, max.y - t), max, colour);
    list->AddRectFilled(ImVec2(min.x, min.y + t), ImVec2(min.x + t, max.y - t), colour);
    list->AddRectFilled(ImVec2(max.x - t, min.y + t), ImVec2(max.x, max.y - t), colour);
    list->PopClipRect();
}

// A window begun by begin() with its border not stroked, then drawn by DrawWindowFrame.
template <typename Begin>
bool BeginFramed(Begin begin)
{
    // A border colour with alpha 0 keeps ImGui from stroking the border while its size still
    // counts in the layout.
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    bool shown = begin();
    // Popped before the frame is drawn, because DrawWindowFrame reads the border colour from the
    // style and would find it transparent and draw nothing.
    ImGui::PopStyleColor();
    DrawWindowFrame();
    return shown;
}

} // namespace

// ---- platform half of a form ----

struct TNYXForm::tPlatform
{
    SDL_Window *Window = nullptr;
    SDL_Renderer *Renderer = nullptr;
    ImGuiContext *Context = nullptr;
    bool PlatformUp = false;
    bool RendererUp = false;
    // Each renderer has its own copy of the atlas texture. The ImGui back end owns it and frees it
    // in its shutdown; this is only the handle that DrawFrame puts back into the shared atlas.
    ImTextureID FontTexture = nullptr;
    // Set after a failed attempt, so that EnsureWindow does not try to make the window again at
    // each call.
    bool Failed = false;
    // mouse state from this window's events (tests push them; SDL's own state is the desktop's)
    bool MouseKnown = false;
    int MouseX = 0, MouseY = 0;
    bool ButtonDown[3] = {};
    // Does for clicks what KeysPressed does for keys: a button pressed and released between two
    // frames is still down in the next one. DrawFrame clears it.
    bool ButtonPressed[3] = {};
    // Keys (scan codes) pressed since the last frame: a key pressed and released before the next frame
    // (a busy loop, a form that is just being shown) is still seen down by that frame, or it would be lost.
    std::vector<int> KeysPressed;
    // The state after the last event, which DrawFrame puts back once the frame has seen the press.
    bool KeyHeld[SDL_NUM_SCANCODES] = {};
    Uint64 Time = 0; // of the last frame, for ImGui's time step
    SDL_Cursor *Cursors[ImGuiMouseCursor_COUNT] = {};
    bool GlobalMouse = false; // the pointer's place on the desktop can be asked (X)

    ~tPlatform()
    {
        // Everything goes in the reverse order of its making: the back ends need their context,
        // the font texture needs the renderer, and the renderer needs the window. The flags let a
        // half-made platform be taken down as well.
        for (SDL_Cursor *cursor : Cursors)
            if (cursor)
                SDL_FreeCursor(cursor);
        if (Context)
        {
            // The back ends' shutdown works on the current context, so this one is made current
            // for it. The former one is put back, unless it is the one just destroyed.
            ImGuiContext *previous = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(Context);
            if (RendererUp)
                ImGui_ImplSDLRenderer_Shutdown();
            if (PlatformUp)
                ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(Context);
            ImGui::SetCurrentContext(previous == Context ? nullptr : previous);
        }
        if (Renderer)
            SDL_DestroyRenderer(Renderer);
        if (Window)
            SDL_DestroyWindow(Window);
    }

    void MakeCursors()
    {
        static constexpr std::pair<ImGuiMouseCursor, SDL_SystemCursor> shapes[] = {
            {ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_ARROW},       {ImGuiMouseCursor_TextInput, SDL_SYSTEM_CURSOR_IBEAM},
            {ImGuiMouseCursor_ResizeAll, SDL_SYSTEM_CURSOR_SIZEALL}, {ImGuiMouseCursor_ResizeNS, SDL_SYSTEM_CURSOR_SIZENS},
            {ImGuiMouseCursor_ResizeEW, SDL_SYSTEM_CURSOR_SIZEWE},   {ImGuiMouseCursor_ResizeNESW, SDL_SYSTEM_CURSOR_SIZENESW},
            {ImGuiMouseCursor_ResizeNWSE, SDL_SYSTEM_CURSOR_SIZENWSE}, {ImGuiMouseCursor_Hand, SDL_SYSTEM_CURSOR_HAND},
            {ImGuiMouseCursor_NotAllowed, SDL_SYSTEM_CURSOR_NO},
        };
        // A shape whose cursor cannot be made stays null, and NewFrame then shows the arrow in its
        // place.
        for (const auto &[shape, cursor] : shapes)
            if (!Cursors[shape])
                Cursors[shape] = SDL_CreateSystemCursor(cursor);
        const char *driver = SDL_GetCurrentVideoDriver();
        GlobalMouse = driver && std::strcmp(driver, "x11") == 0;
    }

    // What the SDL back end's NewFrame gives a frame (size, time step, the mouse as SDL knows it, the
    // cursor of the last frame), less its mouse capture: SDL captures the window it thinks has the keyboard,
    // which is still the game's when a frame comes between a press on the form and the keyboard reaching
    // it (without a window manager). The release of the click then went to the game's window and the
    // button never acted. The press already holds the pointer for this window until the release.
    void NewFrame()
    {
        ImGuiIO &io = ImGui::GetIO();
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(Window, &w, &h);
        // A minimised window is given to ImGui as 0 x 0, so nothing is laid out for it.
        if (SDL_GetWindowFlags(Window) & SDL_WINDOW_MINIMIZED)
            w = h = 0;
        SDL_GL_GetDrawableSize(Window, &dw, &dh);
        io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
        // On a display with scaling the drawable is larger than the window: 800 pixels for a width
        // of 400 give a scale of 2. The test also keeps a minimised window from dividing by zero.
        if (w > 0 && h > 0)
            io.DisplayFramebufferScale = ImVec2(static_cast<float>(dw) / w, static_cast<float>(dh) / h);
        const Uint64 now = SDL_GetPerformanceCounter();
        // ImGui needs a time step above zero, so the first frame, or one for which the counter has
        // not advanced, counts as a sixtieth of a second.
        io.DeltaTime = Time > 0 && now > Time
                           ? static_cast<float>(static_cast<double>(now - Time) / SDL_GetPerformanceFrequency())
                           : 1.0f / 60.0f;
        Time = now;

        // This is ImGui's value for a mouse that is nowhere; it stays when the window has neither
        // the mouse nor the keyboard.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        int x = 0, y = 0;
        const Uint32 buttons = SDL_GetMouseState(&x, &y);
        io.MouseDown[0] = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
        io.MouseDown[1] = (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
        io.MouseDown[2] = (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
        if (SDL_GetMouseFocus() == Window || SDL_GetKeyboardFocus() == Window)
        {
            // The desktop position less the window's corner gives client coordinates, also while
            // the pointer is outside: pointer at 500 and window at 100 give 400.
            if (GlobalMouse)
            {
                int left = 0, top = 0;
                SDL_GetGlobalMouseState(&x, &y);
                SDL_GetWindowPosition(Window, &left, &top);
                x -= left, y -= top;
            }
            io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
        }

        if (!(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange))
        {
            const ImGuiMouseCursor shape = ImGui::GetMouseCursor();
            if (io.MouseDrawCursor || shape == ImGuiMouseCursor_None)
                SDL_ShowCursor(SDL_FALSE);
            else
            {
                SDL_Cursor *cursor = shape >= 0 && shape < ImGuiMouseCursor_COUNT ? Cursors[shape] : nullptr;
                SDL_SetCursor(cursor ? cursor : Cursors[ImGuiMouseCursor_Arrow]);
                SDL_ShowCursor(SDL_TRUE);
            }
        }
        // Nothing feeds pad navigation to the forms, so its inputs are cleared for each frame.
        std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    }
};

struct TNYXForm::tTimer
{
    std::function<void()> Handler;
    vex_int Interval = 0;
    bool Enabled = false;
    vex_uint32 Serial = 0;
    SDL_TimerID Id = 0;

    // A message already posted is not called back by this; OnTimerMessage checks the timer's state
    // again before it fires.
    void Stop()
    {
        if (Id)
            SDL_RemoveTimer(Id);
        Id = 0;
    }
    void Start()
    {
        // The old SDL timer goes first, so a restart never leaves two running for one serial. When
        // the timer is disabled or its interval is not positive this is all that happens, which is
        // why SetTimerEnabled can call Start for switching off too.
        Stop();
        if (Enabled && Interval > 0 && NYXApplicationInitialized())
        {
            TimerSink(); // made on the main thread
            NYXInstallMainThreadSinkDispatch(); // again after the application object was restarted
            // The serial travels as the value of the pointer itself, so the callback has nothing
            // to dereference.
            Id = SDL_AddTimer(static_cast<Uint32>(Interval), TimerCallback,
                              reinterpret_cast<void *>(static_cast<std::uintptr_t>(Serial)));
        }
    }
};

namespace {

void OnTimerMessage(vex_uint32 serial)
{
    TNYXForm *form = nullptr;
    vex_int index = 0;
    {
        std::lock_guard<std::mutex> lock(TimerLock);
        // Unmarked before the handler runs, so the timer may queue its next message while the
        // handler is still busy.
        QueuedTimers.erase(serial);
        auto it = TimerOwners.find(serial);
        if (it == TimerOwners.end())
            return;
        // Owner and index are copied out and the lock is released before firing. The handler may
        // add a timer or destroy the form, and both take TimerLock, which is not recursive.
        form = it->second.first;
        index = it->second.second;
    }
    // A message posted before the timer was switched off ends here.
    if (form->GetTimerEnabled(index) && form->GetTimerInterval(index) > 0)
        form->FireTimer(index);
}

} // namespace

// ---- list functions ----

void NYXAddFormListEntry(tNYXFormListEntry *entry)
{
    auto &list = FormList();
    // Adding an entry twice leaves one in the list, but it is told of the stay-on-top state again.
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
    if (AppStayOnTop)
        entry->ApplicationStayOnTopChanged(true);
}

void NYXRemoveFormListEntry(tNYXFormListEntry *entry)
{
    auto &list = FormList();
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    KeptAbove.erase(std::remove(KeptAbove.begin(), KeptAbove.end(), entry), KeptAbove.end());
}

tNYXWindowPositionBatch::tNYXWindowPositionBatch(std::size_t expected)
{
    // The expected number only reserves room; more entries may be added.
    Entries.reserve(expected);
}

tNYXWindowPositionBatch::~tNYXWindowPositionBatch()
{
    // A batch that goes out of scope is applied if nobody ended it.
    End();
}

void tNYXWindowPositionBatch::AddTopMost(tNYXFormListEntry *entry)
{
    if (entry && !Ended)
        Entries.push_back(entry);
}

void tNYXWindowPositionBatch::End()
{
    if (Ended)
        return;
    // Set before the loop, so a second End, the destructor or an AddTopMost from within the calls
    // below has no effect on the entries being walked.
    Ended = true;
    for (tNYXFormListEntry *entry : Entries)
    {
        const auto &list = FormList();
        // The pointers are only compared until this has succeeded, since an entry may have been
        // destroyed after it was added to the batch.
        if (std::find(list.begin(), list.end(), entry) == list.end())
            continue; // gone meanwhile
        // Taking the entry out and appending it moves it to the end, so KeptAbove follows the
        // order in which the entries were last lifted.
        KeptAbove.erase(std::remove(KeptAbove.begin(), KeptAbove.end(), entry), KeptAbove.end());
        KeptAbove.push_back(entry);
        entry->SetKeptAboveFullScreen(true);
    }
    Entries.clear();
}

void NYXReleaseKeptAboveFullScreen()
{
    std::vector<tNYXFormListEntry *> kept;
    // The list is emptied before the calls, so an entry that changes KeptAbove in answer does not
    // disturb the loop.
    kept.swap(KeptAbove);
    for (tNYXFormListEntry *entry : kept)
        entry->SetKeptAboveFullScreen(false);
}

vex_int NYXCountVisibleForms()
{
    vex_int count = 0;
    for (tNYXFormListEntry *entry : FormList())
        if (entry->GetFormVisible())
            count++;
    return count;
}

bool NYXAllShownFormsMinimized()
{
    // With no visible form the answer is false: nothing shown does not count as minimised. One
    // visible form that is not minimised also makes it false.
    bool any = false;
    for (tNYXFormListEntry *entry : FormList())
        if (entry->GetFormVisible())
        {
            if (!entry->GetFormMinimized())
                return false;
            any = true;
        }
    return any;
}

void NYXSetApplicationStayOnTop(bool stayontop)
{
    // The new state is stored before anyone is told, because entries read it back through
    // NYXGetApplicationStayOnTop while they react. The copy of the list keeps the iteration valid
    // if a reaction registers another entry.
    AppStayOnTop = stayontop;
    const std::vector<tNYXFormListEntry *> list = FormList();
    for (tNYXFormListEntry *entry : list)
        entry->ApplicationStayOnTopChanged(stayontop);
}

bool NYXGetApplicationStayOnTop()
{
    return AppStayOnTop;
}

void NYXSetFormMinimizeHandler(std::function<void(bool)> handler)
{
    MinimizeHandler = std::move(handler);
    // A new handler starts from false, so its first call comes only when all shown forms are found
    // minimised.
    LastAllMinimized = false;
}

ttstr NYXStripAccelerator(const ttstr &caption)
{
    std::u16string out;
    const vex_char *p = caption.c_str();
    for (; *p; p++)
    {
        // A single & is dropped and a double one becomes a single one: "(&F)" gives "(F)" and "A
        // && B" gives "A & B". A lone & at the end is followed by the terminator and is dropped
        // too.
        if (*p == u'&')
        {
            if (p[1] != u'&')
                continue;
            p++;
        }
        out += *p;
    }
    return ttstr(out.c_str());
}

vex_uint16 NYXShortCutOfKey(int scancode, int keycode, vex_uint16 sdlmod)
{
    vex_uint key = NYXKeyToVirtualKey(scancode, keycode);
    // The key must fit below the three modifier bits, or it would be taken for a modifier. Key
    // 0x41 with Shift and Ctrl gives 0x6041; 0 means no short cut.
    if (!key || key > 0x1FFF)
        return 0;
    vex_uint16 code = static_cast<vex_uint16>(key);
    if (sdlmod & KMOD_SHIFT)
        code |= 0x2000;
    if (sdlmod & KMOD_CTRL)
        code |= 0x4000;
    if (sdlmod & KMOD_ALT)
        code |= 0x8000;
    return code;
}

// Leaves the atlas built in either case: with the dialog font if each step succeeds, otherwise
// cleared and filled with ImGui's own font. The builder has to be set before the first Build.
void NYXBuildFormAtlas(ImFontAtlas &atlas, float size, const ImWchar *ranges)
{
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    const tNYXDialogFont &font = NYXGetDialogFont();
    if (!font.File.empty() && AddDialogFont(atlas, font, size, ranges))
    {
        // the renderers make their textures from the 32-bit form: it is made here, while the memory for
        // it is known to be there
        unsigned char *pixels = nullptr;
        int width = 0, height = 0;
        if (atlas.Build())
        {
            atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
            // The 32-bit copy takes four bytes a pixel: an atlas of 2048 x 2048 needs 16 MiB, and
            // with the working memory 48 MiB are tried.
            if (MemoryAvailable(size_t(width) * size_t(height) * 4 + AtlasWorkingMemory))
            {
                atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
                return;
            }
            LogFontFallback(font, std::strerror(ENOMEM));
        }
        else
            LogFontFallback(font, "FreeType cannot read it, or memory ran short");
        // Drops the font that failed, so the second Build does not meet it again.
        atlas.Clear();
    }
    atlas.AddFontDefault();
    atlas.Build();
}

const tNYXDialogFont &NYXGetDialogFont()
{
    // The search runs once, and a search that found nothing is remembered as well.
    static const tNYXDialogFont font = FindDialogFont();
    return font;
}

float NYXGetFormFontSize()
{
    return FontSize;
}

bool NYXBeginFramedChild(const char *id, float width, float height, int flags)
{
    // The result is ImGui's own: false when the child is clipped away. ImGui wants EndChild called
    // in that case too.
    return BeginFramed([&] { return ImGui::BeginChild(id, ImVec2(width, height), true, flags); });
}

// ---- the loop's drawing step ----

void NYXDrawPendingForms()
{
    const std::vector<TNYXForm *> forms = Forms(); // a command may free forms; they leave the list
    for (TNYXForm *form : forms)
    {
        // Something run after an earlier form's drawing, such as its FrameDone, may have destroyed
        // this one; the pointer is compared with the live list before it is used.
        if (std::find(Forms().begin(), Forms().end(), form) == Forms().end())
            continue;
        if (form->Visible && form->PendingFrames > 0)
        {
            // Counted down before drawing, since the frame may ask for another one: DrawFrame does
            // so when a key was released, and that request must not be lost.
            form->PendingFrames--;
            form->DrawFrame(false, nullptr, nullptr, nullptr);
        }
    }
    // Commands come after all the drawing and before the deletions, so a form released by a
    // command is deleted in the same step.
    RunRecordedCommands();
    while (!ReleasedForms.empty())
    {
        TNYXForm *form = ReleasedForms.back();
        // Taken off the list before the delete, because the destructor edits ReleasedForms itself.
        ReleasedForms.pop_back();
        delete form;
    }
    NYXCheckFormsMinimized();
}

void NYXCheckFormsMinimized()
{
    if (MinimizeHandler)
    {
        bool all = NYXAllShownFormsMinimized();
        if (all != LastAllMinimized)
        {
            LastAllMinimized = all;
            MinimizeHandler(all);
        }
    }
}

// ---- TNYXForm ----

TNYXForm::TNYXForm(const ttstr &caption, vex_int width, vex_int height)
    : ClientWindowFlags(ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                        ImGuiWindowFlags_NoBringToFrontOnFocus),
      Caption(caption), Width(std::max<vex_int>(width, 1)), Height(std::max<vex_int>(height, 1)),
      Platform(std::make_unique<tPlatform>())
{
    Forms().push_back(this);
    // During construction this reaches no override of a derived class, and there is no window to
    // change yet. EnsureWindow reads AppStayOnTop itself when it makes the window.
    NYXAddFormListEntry(this);
}

TNYXForm::~TNYXForm()
{
    for (auto &timer : Timers)
    {
        // The timer is stopped and its serial forgotten, so neither a new firing nor a message
        // already queued can reach the form. The lock is taken after Stop, not around it, because
        // the timer callback wants it too.
        timer->Stop();
        std::lock_guard<std::mutex> lock(TimerLock);
        TimerOwners.erase(timer->Serial);
    }
    ModalStack.erase(std::remove(ModalStack.begin(), ModalStack.end(), this), ModalStack.end());
    ReleasedForms.erase(std::remove(ReleasedForms.begin(), ReleasedForms.end(), this), ReleasedForms.end());
    Forms().erase(std::remove(Forms().begin(), Forms().end(), this), Forms().end());
    NYXRemoveFormListEntry(this);
    // The focus has to be asked for while the window still exists; it is handed on only after the
    // window is gone.
    const bool focused = Platform->Window && SDL_GetKeyboardFocus() == Platform->Window;
    Platform.reset();
    if (focused)
        NYXFocusNextWindowForm();
}

// Makes the window, renderer and ImGui context at the first need; later calls return at once.
// Setters called before that only store their values, which are applied here. On false the form
// has no window and stays without one.
bool TNYXForm::EnsureWindow()
{
    tPlatform &p = *Platform;
    if (p.RendererUp)
        return true;
    if (p.Failed || !NYXEnsureVideo())
        return false;
    InstallLoopSteps();
    // Made hidden, so that SetVisible decides when it appears; DrawNow and CaptureFrame can also
    // draw a form that is not shown.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (Resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (ToolWindow)
        flags |= SDL_WINDOW_UTILITY;
    if (StayOnTop || AppStayOnTop)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (!Bordered)
        flags |= SDL_WINDOW_BORDERLESS;
    int x = PositionSet ? Left : SDL_WINDOWPOS_CENTERED;
    int y = PositionSet ? Top : SDL_WINDOWPOS_CENTERED;
    if (!PositionSet)
        NYXCentreOnScreen(Width, Height, x, y);
    std::string title = NYXToSDLText(NYXStripAccelerator(Caption));
    p.Window = SDL_CreateWindow(title.c_str(), x, y, Width, Height, flags);
    if (p.Window)
    {
        p.Renderer = NYXCreateWindowRenderer(p.Window, SDL_RENDERER_ACCELERATED);
    }
    if (p.Renderer)
    {
        // The former context is put back below, since another form may be in the middle of its
        // frame when this one is made.
        ImGuiContext *previous = ImGui::GetCurrentContext();
        p.Context = ImGui::CreateContext(SharedAtlas());
        ImGui::SetCurrentContext(p.Context);
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr; // nothing is written beside the game
        io.LogFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui::GetStyle().WindowRounding = 0;
        p.PlatformUp = ImGui_ImplSDL2_InitForSDLRenderer(p.Window);
        p.MakeCursors();
        p.RendererUp = p.PlatformUp && ImGui_ImplSDLRenderer_Init(p.Renderer);
        ImGui::SetCurrentContext(previous);
    }
    if (!p.RendererUp)
    {
        if (!p.Window)
            NYXNoteWindowNotMade();
        // Logged before the platform is replaced, because destroying the half-made window could
        // change SDL's error text.
        NYXAddLog(ttstr(u"(info) Cannot make the form \"") + Caption + ttstr(u"\": ") + ttstr(SDL_GetError()));
        // The assignment frees whatever was made and leaves p referring to a destroyed object, so
        // it is not used from here on.
        Platform = std::make_unique<tPlatform>();
        Platform->Failed = true;
        return false;
    }
    if (MinSizeW > 0 || MinSizeH > 0)
        SDL_SetWindowMinimumSize(p.Window, MinSizeW, MinSizeH);
    if (!PositionSet)
    {
        // Where a centred window really landed becomes its stored position.
        SDL_GetWindowPosition(p.Window, &Left, &Top);
        PositionSet = true;
    }
    return true;
}

void TNYXForm::SetVisible(bool visible)
{
    if (visible == Visible)
        return;
    if (visible)
    {
        Visible = true;
        // Frame numbers given to FrameDone start from 0 at each showing.
        FrameCount = 0;
        if (!EnsureWindow())
            return;
        SDL_ShowWindow(Platform->Window);
        PendingFrames = 0;
        DrawFrame(false, nullptr, nullptr, nullptr); // drawn at once when shown
        // The frame just drawn is the first of the three, so two remain for the loop. Inside
        // another form's frame DrawFrame returns without drawing, and these pending frames do the
        // work.
        PendingFrames = FramesAfterShow - 1;
        if (!InFrame)
            RunRecordedCommands();
    }
    else
    {
        Visible = false;
        PendingFrames = 0;
        if (Platform->Window)
        {
            // Asked before hiding, since hiding can take the keyboard away from the window.
            const bool focused = SDL_GetKeyboardFocus() == Platform->Window;
            SDL_HideWindow(Platform->Window);
            if (focused)
                NYXFocusNextWindowForm(); // no window manager may hand it on
        }
    }
}

bool TNYXForm::GetFormMinimized() const
{
    return Platform->Window && (SDL_GetWindowFlags(Platform->Window) & SDL_WINDOW_MINIMIZED);
}

void TNYXForm::ApplicationStayOnTopChanged(bool stayontop)
{
    if (Platform->Window)
        SDL_SetWindowAlwaysOnTop(Platform->Window, (stayontop || StayOnTop) ? SDL_TRUE : SDL_FALSE);
}

void TNYXForm::SetCaption(const ttstr &caption)
{
    Caption = caption;
    if (Platform->Window)
        SDL_SetWindowTitle(Platform->Window, NYXToSDLText(NYXStripAccelerator(caption)).c_str());
}

void TNYXForm::GetBounds(vex_int &left, vex_int &top, vex_int &width, vex_int &height) const
{
    if (Platform->Window)
    {
        // The user may have moved or resized the window, so its real place counts and the stored
        // one serves only while there is none.
        int x, y, w, h;
        SDL_GetWindowPosition(Platform->Window, &x, &y);
        SDL_GetWindowSize(Platform->Window, &w, &h);
        left = x, top = y, width = w, height = h;
        return;
    }
    left = Left, top = Top, width = Width, height = Height;
}

void TNYXForm::SetBounds(vex_int left, vex_int top, vex_int width, vex_int height)
{
    Left = left, Top = top;
    Width = std::max<vex_int>(width, 1), Height = std::max<vex_int>(height, 1);
    // From now on EnsureWindow uses Left and Top instead of centring the form.
    PositionSet = true;
    if (Platform->Window)
    {
        SDL_SetWindowPosition(Platform->Window, Left, Top);
        SDL_SetWindowSize(Platform->Window, Width, Height);
        Invalidate();
    }
}

void TNYXForm::SetPosition(vex_int left, vex_int top)
{
    vex_int l, t, w, h;
    // Goes through GetBounds so that a size the user has dragged is kept.
    GetBounds(l, t, w, h);
    SetBounds(left, top, w, h);
}

void TNYXForm::SetStayOnTop(bool stayontop)
{
    StayOnTop = stayontop;
    // Goes through the virtual notification, so a derived form that combines further reasons to
    // stay on top is brought up to date too.
    ApplicationStayOnTopChanged(AppStayOnTop);
}

void TNYXForm::SetResizable(bool b)
{
    Resizable = b;
    if (Platform->Window)
        SDL_SetWindowResizable(Platform->Window, b ? SDL_TRUE : SDL_FALSE);
}

void TNYXForm::SetBordered(bool b)
{
    Bordered = b;
    if (Platform->Window)
        SDL_SetWindowBordered(Platform->Window, b ? SDL_TRUE : SDL_FALSE);
}

void TNYXForm::SetMinimumSize(vex_int width, vex_int height)
{
    MinSizeW = std::max<vex_int>(width, 0), MinSizeH = std::max<vex_int>(height, 0);
    if (Platform->Window)
        SDL_SetWindowMinimumSize(Platform->Window, MinSizeW, MinSizeH);
}

// Gives the form up: it is hidden now and deleted by the loop's drawing step, so code still
// running in it can finish. The form must have been made with new, and the caller must not use it
// afterwards.
void TNYXForm::Release()
{
    Hide();
    // A second call must not queue the form again, or it would be deleted twice.
    if (Released)
        return;
    Released = true;
    ReleasedForms.push_back(this);
    InstallLoopSteps();
    // Without an application no loop will come by to delete it, so it goes at once; its destructor
    // takes it back off ReleasedForms.
    if (!InFrame && !NYXApplicationInitialized())
        delete this;
}

void TNYXForm::BringToFront()
{
    if (Platform->Window && Visible)
        SDL_RaiseWindow(Platform->Window);
}

bool TNYXForm::GetActive() const
{
    return Platform->Window && (SDL_GetWindowFlags(Platform->Window) & SDL_WINDOW_INPUT_FOCUS);
}

vex_uint32 TNYXForm::GetWindowID() const
{
    return Platform->Window ? SDL_GetWindowID(Platform->Window) : 0;
}

void TNYXForm::GetScreenSize(vex_int &width, vex_int &height)
{
    SDL_Rect bounds;
    if (NYXEnsureVideo() && SDL_GetDisplayBounds(0, &bounds) == 0)
    {
        width = bounds.w, height = bounds.h;
        return;
    }
    // With no display to ask, callers still get a plausible size to place things on.
    width = 1024, height = 768;
}

void TNYXForm::Invalidate(int frames)
{
    if (!Visible)
        return;
    // The larger number wins, so a small request never shortens frames already owed. A hidden form
    // owes none; SetVisible sets them when it is shown.
    PendingFrames = std::max(PendingFrames, frames);
    InstallLoopSteps();
}

bool TNYXForm::DrawNow()
{
    if (!EnsureWindow())
        return false;
    DrawFrame(false, nullptr, nullptr, nullptr);
    // Inside a frame the recorded commands are left to whoever runs that outer frame.
    if (!InFrame)
        RunRecordedCommands();
    return true;
}

bool TNYXForm::CaptureFrame(std::vector<vex_uint32> &pixels, vex_int &width, vex_int &height)
{
    if (!EnsureWindow())
        return false;
    DrawFrame(true, &pixels, &width, &height);
    if (!InFrame)
        RunRecordedCommands();
    return !pixels.empty();
}

void TNYXForm::OnDraw()
{
    if (DrawCallback)
        DrawCallback();
}

void TNYXForm::DrawFrame(bool capture, std::vector<vex_uint32> *pixels, vex_int *width, vex_int *height)
{
    tPlatform &p = *Platform;
    // ImGui's current context and InFrame are shared by all forms, so frames cannot be nested.
    if (!p.RendererUp || InFrame)
        return; // a frame never draws another
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(p.Context);
    ImFontAtlas *atlas = SharedAtlas();
    ImGui_ImplSDLRenderer_NewFrame(); // makes this renderer's font texture on the first frame
    // After form B has drawn, the shared atlas holds B's texture id, which form A's renderer
    // cannot use. A puts its own back here; on its first frame it has none yet and takes the one
    // the back end has just made.
    if (p.FontTexture)
        atlas->SetTexID(p.FontTexture); // the atlas is shared, its texture is per renderer
    p.FontTexture = atlas->TexID;
    p.NewFrame();
    ImGuiIO &io = ImGui::GetIO();
    // Set after NewFrame of the platform and before ImGui's own, which compares the keys with the
    // last frame to find what was newly pressed.
    for (int key : p.KeysPressed)
        io.KeysDown[key] = true;
    // Positions from this window's events override what SDL reported; after the pointer has left
    // the window, SDL's report counts again.
    if (p.MouseKnown)
    {
        io.MousePos = ImVec2(static_cast<float>(p.MouseX), static_cast<float>(p.MouseY));
        for (int b = 0; b < 3; b++)
        {
            io.MouseDown[b] = io.MouseDown[b] || p.ButtonDown[b] || p.ButtonPressed[b];
            p.ButtonPressed[b] = false;
        }
    }
    ImGui::NewFrame();
    bool released = false;
    for (int key : p.KeysPressed)
    {
        // The true state returns as soon as ImGui has taken the press. A key tapped between frames
        // is down in this frame and up in the next, for which one more frame is asked.
        io.KeysDown[key] = p.KeyHeld[key];
        released = released || !p.KeyHeld[key];
    }
    p.KeysPressed.clear();
    if (released)
        PendingFrames = std::max(PendingFrames, 1); // the next frame sees the release
    // From here to the end of the drawing, Command records instead of running, for all forms.
    InFrame = true;
    try
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        BeginFramed([&] { return ImGui::Begin("##form", nullptr, ClientWindowFlags); });
        OnDraw();
        ImGui::End();
    }
    catch (...)
    {
        // drawing code should not raise; keep ImGui's stacks balanced and report it after the frame
        ImGui::ErrorCheckEndFrameRecover(nullptr);
        std::exception_ptr error = std::current_exception();
        // The exception is rethrown from a command, where RunCommand turns it into a log line and
        // a message box.
        RecordedCommands.push_back([error] { std::rethrow_exception(error); });
    }
    InFrame = false;
    ImGui::Render();
    // The colour is taken apart as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
    SDL_SetRenderDrawColor(p.Renderer, (BackgroundColor >> 16) & 0xFF, (BackgroundColor >> 8) & 0xFF,
                           BackgroundColor & 0xFF, 255);
    SDL_RenderClear(p.Renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    // The pixels are read before the present, after which SDL no longer guarantees the contents of
    // the back buffer. If reading fails the vector is emptied, and CaptureFrame returns false.
    if (capture && pixels)
    {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(p.Renderer, &w, &h);
        pixels->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        if (w <= 0 || h <= 0 ||
            SDL_RenderReadPixels(p.Renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(), w * 4) != 0)
        {
            pixels->clear();
            w = h = 0;
        }
        *width = w, *height = h;
    }
    SDL_RenderPresent(p.Renderer);
    ImGui::SetCurrentContext(previous);
    // Counted up before the call, so a frame drawn from within FrameDone gets the next number.
    // InFrame is already false, so commands given there run directly.
    int frame = FrameCount++;
    if (FrameDone)
        FrameDone(*this, frame);
}

void TNYXForm::Command(std::function<void()> work)
{
    // InFrame covers the frame of any form, not just this one.
    if (InFrame)
        RecordedCommands.push_back(std::move(work));
    else
        RunCommand(work);
}

// Reports eVEX and standard exceptions to the user instead of letting them unwind through the
// event loop; an exception of another type passes on. The box is shown after the catch block has
// been left.
void TNYXForm::RunCommand(const std::function<void()> &work)
{
    ttstr message;
    try
    {
        work();
        return;
    }
    catch (const eVEX &e)
    {
        message = e.GetMessage();
    }
    catch (const std::exception &e)
    {
        message = ttstr(e.what());
    }
    NYXAddLog(message);
    NYXShowApplicationMessageBox(message, NYXGetApplicationTitle(), true);
}

void TNYXForm::Close()
{
    if (!CanClose())
        return;
    // Cancel is only the default: a result already chosen is kept. Either way the loop in RunModal
    // ends on it.
    if (InModal && ModalResult == mrNone)
        ModalResult = mrCancel;
    OnClose();
}

TNYXForm *TNYXForm::GetModalForm()
{
    return ModalStack.empty() ? nullptr : ModalStack.back();
}

vex_int TNYXForm::ShowModal()
{
    if (!NYXApplicationInitialized() || NYXIsHeadless())
    {
        // nobody could answer: one frame off screen, then Cancel
        ModalResult = mrNone;
        if (EnsureWindow())
            DrawNow();
        return ModalResult = mrCancel;
    }
    return RunModal();
}

vex_int TNYXForm::RunModal()
{
    ModalResult = mrNone;
    // A form already in a modal run answers cancel rather than starting a second loop on itself.
    if (InModal)
        return mrCancel;
    Show();
    if (!Visible || !EnsureWindow())
        return ModalResult = mrCancel;
    InModal = true;
    // From now on FormEventFilter keeps input from other windows. A modal form opened on top of
    // this one takes over until it is removed.
    ModalStack.push_back(this);
    SDL_StartTextInput();
    bool ended = false;
    try
    {
        // Runs the application's own message handling, which draws the forms and fires timers. It
        // ends when a result is set, when the form is hidden or when the application terminates.
        while (ModalResult == mrNone && Visible && !NYXGetApplicationTerminated())
            NYXHandleApplicationMessages();
    }
    catch (...)
    {
        ended = true;
        // The form must leave the stack on this path as well, or the filter would go on dropping
        // input for the other windows.
        ModalStack.erase(std::remove(ModalStack.begin(), ModalStack.end(), this), ModalStack.end());
        InModal = false;
        throw;
    }
    (void)ended;
    ModalStack.erase(std::remove(ModalStack.begin(), ModalStack.end(), this), ModalStack.end());
    if (ModalStack.empty() && !SDL_GetKeyboardFocus())
        SDL_StopTextInput(); // a window of ours that has the keyboard keeps taking typed characters
    InModal = false;
    // The loop ended without an answer, because the form was hidden or the application is ending:
    // that counts as cancel.
    if (ModalResult == mrNone)
        ModalResult = mrCancel;
    Hide();
    return ModalResult;
}

vex_int TNYXForm::AddTimer(std::function<void()> handler, vex_int interval, bool enabled)
{
    auto timer = std::make_unique<tTimer>();
    timer->Handler = std::move(handler);
    timer->Interval = interval;
    timer->Enabled = enabled;
    vex_int index = static_cast<vex_int>(Timers.size());
    {
        std::lock_guard<std::mutex> lock(TimerLock);
        timer->Serial = NextTimerSerial++;
        // Registered before the start, so the first message finds its owner. The index is the
        // place the timer gets by the push_back below.
        TimerOwners[timer->Serial] = {this, index};
    }
    timer->Start();
    Timers.push_back(std::move(timer));
    return index;
}

void TNYXForm::SetTimerInterval(vex_int timer, vex_int interval)
{
    if (timer < 0 || timer >= static_cast<vex_int>(Timers.size()))
        return;
    Timers[timer]->Interval = interval;
    // Starts the count afresh with the new interval; 0 or less leaves the timer stopped.
    Timers[timer]->Start();
}

vex_int TNYXForm::GetTimerInterval(vex_int timer) const
{
    return timer >= 0 && timer < static_cast<vex_int>(Timers.size()) ? Timers[timer]->Interval : 0;
}

void TNYXForm::SetTimerEnabled(vex_int timer, bool enabled)
{
    // Setting the state it already has is ignored, so a running timer keeps its rhythm.
    if (timer < 0 || timer >= static_cast<vex_int>(Timers.size()) || Timers[timer]->Enabled == enabled)
        return;
    Timers[timer]->Enabled = enabled;
    Timers[timer]->Start();
}

bool TNYXForm::GetTimerEnabled(vex_int timer) const
{
    return timer >= 0 && timer < static_cast<vex_int>(Timers.size()) && Timers[timer]->Enabled;
}

void TNYXForm::FireTimer(vex_int timer)
{
    if (timer < 0 || timer >= static_cast<vex_int>(Timers.size()))
        return;
    std::function<void()> handler = Timers[timer]->Handler; // the handler may free the form
    if (handler)
        Command(handler);
}

vex_int TNYXForm::AddShortCut(vex_uint16 code, std::function<void()> action)
{
    ShortCuts.push_back({code, std::move(action)});
    return static_cast<vex_int>(ShortCuts.size()) - 1;
}

void TNYXForm::SetShortCut(vex_int index, vex_uint16 code)
{
    if (index >= 0 && index < static_cast<vex_int>(ShortCuts.size()))
        ShortCuts[index].Code = code;
}

vex_uint16 TNYXForm::GetShortCut(vex_int index) const
{
    return index >= 0 && index < static_cast<vex_int>(ShortCuts.size()) ? ShortCuts[index].Code : 0;
}

bool TNYXForm::HandleShortCut(vex_uint16 code)
{
    // A cleared short cut is stored as 0, so a key without a code must not be looked up, or it
    // would trigger that entry.
    if (!code)
        return false;
    for (const tShortCut &s : ShortCuts)
        if (s.Code == code)
        {
            // Copied, because the action may change ShortCuts or free the form while it runs. The
            // first entry with the code wins.
            std::function<void()> action = s.Action;
            Command(action);
            return true;
        }
    return false;
}

bool TNYXForm::HandleEvent(const void *sdlEvent)
{
    const SDL_Event &event = *static_cast<const SDL_Event *>(sdlEvent);
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
    {
        SDL_free(event.drop.file); // forms take no drops; what was dropped is let go
        return true;
    }
    tPlatform &p = *Platform;
    if (!p.Context)
        return false;
    if (event.type == SDL_WINDOWEVENT)
    {
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            // As a command the closing has its errors reported. Nothing of the form is touched
            // after it, since OnClose may free it.
            Command([this] { Close(); });
            return true;
        case SDL_WINDOWEVENT_LEAVE:
            p.MouseKnown = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // a game window that had the keyboard stopped the typed characters when it lost it
            SDL_StartTextInput();
            break;
        default:
            break;
        }
    }
    // Short cuts come before ImGui: a key that matches one is not recorded as pressed, so a text
    // field does not act on it too.
    if (event.type == SDL_KEYDOWN &&
        HandleShortCut(NYXShortCutOfKey(event.key.keysym.scancode, event.key.keysym.sym, event.key.keysym.mod)))
    {
        Invalidate(FramesAfterEvent);
        return true;
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
    {
        int key = event.key.keysym.scancode;
        // The scan code indexes both KeyHeld and ImGui's KeysDown, so it has to lie within both.
        if (key >= 0 && key < SDL_NUM_SCANCODES && key < static_cast<int>(IM_ARRAYSIZE(ImGuiIO::KeysDown)))
        {
            p.KeyHeld[key] = event.type == SDL_KEYDOWN;
            if (event.type == SDL_KEYDOWN)
                p.KeysPressed.push_back(key);
        }
    }
    if (event.type == SDL_MOUSEMOTION)
        p.MouseKnown = true, p.MouseX = event.motion.x, p.MouseY = event.motion.y;
    if (event.type == SDL_MOUSEBUTTONDOWN && SDL_GetKeyboardFocus() != p.Window)
        NYXGiveWindowInputFocus(p.Window); // without a window manager nobody else hands it the keyboard
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
    {
        p.MouseKnown = true, p.MouseX = event.button.x, p.MouseY = event.button.y;
        // ImGui numbers the buttons left 0, right 1, middle 2; others give -1 and leave the button
        // state alone.
        int b = event.button.button == SDL_BUTTON_LEFT ? 0 : event.button.button == SDL_BUTTON_RIGHT ? 1
              : event.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (b >= 0)
        {
            p.ButtonDown[b] = event.type == SDL_MOUSEBUTTONDOWN;
            if (p.ButtonDown[b])
                p.ButtonPressed[b] = true;
        }
    }
    ImGuiContext *previous = ImGui::GetCurrentContext();
    // The back end writes into the current context, so the event would otherwise land in another
    // form's input.
    ImGui::SetCurrentContext(p.Context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui::SetCurrentContext(previous);
    Invalidate(FramesAfterEvent);
    return true;
}
