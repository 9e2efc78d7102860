// The menu overlay of a window form on Dear ImGui: menu bar, popup menus, full-screen strip and hint.
#include "NYXMenuOverlay.h"
#include "platform/NYXEventWindow.h"

#include "NYXApplication.h"
#include "NYXForm.h"
#include "NYXInputDialog.h"
#include "NYXMessages.h"
#include "NYXTickCount.h"
#include "NYXMenuItem.h"
#include "NYXWindow.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <string>

namespace {

// BarHeight comes from these two: 12 + 2 * 3 = 18. FontSize also goes to the atlas and FramePadY
// to the ImGui style, so a change here moves the drawn bar, the hit test in HandleEvent and the
// height taken from the form together.
constexpr float FontSize = 12.0f;
constexpr float FramePadY = 3.0f;
// ImGui's menu bar: the font and the frame padding above and below it
constexpr vex_int BarHeight = static_cast<vex_int>(FontSize + 2 * FramePadY);
// These have the values of the Win32 TrackPopupMenu flags. With no alignment bit set, the popup's
// top left corner goes to the given point.
constexpr vex_uint32 tpmCenterAlign = 0x0004, tpmRightAlign = 0x0008, tpmVCenterAlign = 0x0010,
                     tpmBottomAlign = 0x0020, tpmReturnCmd = 0x0100;

// A static inside the function exists from the first call on, so the order in which globals are
// set up does not matter. It is empty until SetClock fills it, and Now then falls back to the tick
// count.
std::function<vex_uint64()> &Clock()
{
    static std::function<vex_uint64()> clock;
    return clock;
}

std::function<void(vex_uint32, int)> &LoopHook()
{
    static std::function<void(vex_uint32, int)> hook;
    return hook;
}

iNYXWindowFormOverlay *MakeOverlay(TNYXWindowForm *form)
{
    return new TNYXMenuOverlay(form);
}

// Makes the overlay's context current for a while.
struct tContextScope
{
    // The destructor puts this back, null included, so early returns and nested scopes leave
    // ImGui's global context as they found it.
    ImGuiContext *Previous;
    explicit tContextScope(ImGuiContext *c) : Previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
    ~tContextScope() { ImGui::SetCurrentContext(Previous); }
};

std::string Utf8(const ttstr &text)
{
    return NYXToSDLText(text);
}

// The label of an item: the caption without access-key marks, made unique by the item's id.
std::string Label(const tNYXPlatformMenuItem &item)
{
    // ImGui takes the id from the whole label but does not draw what follows the ##. Two items
    // with the caption Open and the ids 7 and 9 become Open##7 and Open##9, and both read Open.
    return Utf8(tNYXPlatformMenuItem::StripAccessKey(item.Caption)) + "##" + std::to_string(item.GetId());
}

bool IsSeparator(const tNYXPlatformMenuItem &item)
{
    // The caption must be exactly one hyphen; two hyphens make an ordinary item.
    return item.Caption.GetLen() == 1 && item.Caption.c_str()[0] == u'-';
}

// ImGui counts left, right, middle from 0, while SDL has the middle button before the right one.
// Other buttons give -1, which HandleEvent leaves alone.
int ButtonIndex(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Gives null for a null window, a window of another class, one without a form, or a form whose
// overlay is of another type. The callers below test for that.
TNYXMenuOverlay *OverlayOfWindow(tVEXNI_BaseWindow *window)
{
    auto *w = dynamic_cast<tVEXNI_Window *>(window);
    return w && w->GetForm() ? TNYXMenuOverlay::Of(w->GetForm()) : nullptr;
}

} // namespace

// --- the window side of menu items -----------------------------------------------------------------------

void NYXInstallMenuOverlay()
{
    NYXSetWindowFormOverlayFactory(MakeOverlay);
}

tNYXPlatformMenuItem *NYXGetWindowMenuRootItem(tVEXNI_BaseWindow *window)
{
    TNYXMenuOverlay *o = OverlayOfWindow(window);
    return o ? &o->GetRoot() : nullptr;
}

// Answers with the setting, not with what is on the screen: a bar without visible items is set
// visible but not drawn. BarShown tells the latter.
bool NYXGetWindowMenuBarVisible(tVEXNI_BaseWindow *window)
{
    TNYXMenuOverlay *o = OverlayOfWindow(window);
    return o && o->GetMenuBarVisible();
}

void NYXSetWindowMenuBarVisible(tVEXNI_BaseWindow *window, bool visible)
{
    TNYXMenuOverlay *o = OverlayOfWindow(window);
    if (!o)
        return;
    // Tested before anything is changed, so the exception leaves the setting as it was.
    if (o->GetFullScreen())
        NYXThrowExceptionMessage(NYXInvalidPropertyInFullScreen);
    o->SetMenuBarVisible(visible);
}

// Blocks until the popup is closed. With tpmReturnCmd the result is the id of the chosen item, or
// 0 when nothing was chosen; without it the result is 1 and the item is clicked instead. A window
// without an overlay gives 0.
vex_int NYXTrackPopupMenu(tVEXNI_BaseWindow *window, tNYXPlatformMenuItem *item, vex_uint32 flags, vex_int x,
                          vex_int y)
{
    TNYXMenuOverlay *o = OverlayOfWindow(window);
    return o ? o->TrackPopup(item, flags, x, y) : 0;
}

// --- the overlay -----------------------------------------------------------------------------------------

TNYXMenuOverlay::TNYXMenuOverlay(TNYXWindowForm *form)
    : Form(form), HintText(NYXCreateHintText()), Hint(*HintText)
{
}

TNYXMenuOverlay::~TNYXMenuOverlay()
{
    ReleaseRenderer();
}

// Lets go of what hangs on the renderer. The atlas stays, and since Context and RendererUp are
// reset, the next EnsureContext sets everything up again on the form's current renderer.
void TNYXMenuOverlay::ReleaseRenderer()
{
    if (HintTexture)
        SDL_DestroyTexture(HintTexture);
    HintTexture = nullptr;
    if (Context) {
        ImGuiContext *previous = ImGui::GetCurrentContext();
        // The ImGui backend keeps its data in the current context, so this one must be current for
        // the shutdown, and the shutdown must come before DestroyContext.
        ImGui::SetCurrentContext(Context);
        if (RendererUp)
            ImGui_ImplSDLRenderer_Shutdown();
        ImGui::DestroyContext(Context);
        // When the destroyed context was itself the current one, null is set, as the old pointer
        // would dangle.
        ImGui::SetCurrentContext(previous == Context ? nullptr : previous);
    }
    Context = nullptr;
    RendererUp = false;
}

TNYXMenuOverlay *TNYXMenuOverlay::Of(TNYXWindowForm *form)
{
    return form ? dynamic_cast<TNYXMenuOverlay *>(form->GetOverlay()) : nullptr;
}

void TNYXMenuOverlay::SetClock(std::function<vex_uint64()> clock)
{
    Clock() = std::move(clock);
}

void TNYXMenuOverlay::SetMenuLoopHook(std::function<void(vex_uint32, int)> hook)
{
    LoopHook() = std::move(hook);
}

vex_uint64 TNYXMenuOverlay::Now()
{
    return Clock() ? Clock()() : NYXGetTickCount();
}

// The height the bar would have, whether or not it is set visible or the form is in full screen.
vex_int TNYXMenuOverlay::GetMenuBarHeight()
{
    return Root.HasVisibleItems() ? BarHeight : 0;
}

// The height the bar takes away from the form's drawing area. In full screen it is 0, because the
// strip lies over the picture: a menu with visible items gives 18 in a window and 0 there, while
// GetMenuBarHeight gives 18 in both.
vex_int TNYXMenuOverlay::GetBarHeight()
{
    return (!GetFullScreen() && MenuBarVisible) ? GetMenuBarHeight() : 0;
}

// Whether the bar is drawn and takes the mouse now. In full screen that also needs the strip to be
// out, so the answer changes as the strip comes and goes.
bool TNYXMenuOverlay::BarShown()
{
    return MenuBarVisible && Root.HasVisibleItems() && (!GetFullScreen() || (Strip && Strip->GetVisible()));
}

void TNYXMenuOverlay::BarLayoutChanged()
{
    const vex_int h = GetBarHeight();
    if (h == LastBarHeight)
        return;
    // Stored before the form is told, so that a call coming back here during OverlayChanged finds
    // no difference and returns.
    LastBarHeight = h;
    Form->OverlayChanged();
}

void TNYXMenuOverlay::SetMenuBarVisible(bool visible)
{
    MenuBarVisible = visible;
    BarLayoutChanged();
}

bool TNYXMenuOverlay::GetFullScreen() const
{
    return Form->GetFullScreenMode();
}

bool TNYXMenuOverlay::GetFormEnabled()
{
    return Form->GetFormEnabled();
}

// Makes the strip exist just while the form is in full screen. HandleEvent and Tick call it first,
// so the change of mode is picked up from the form's state without a separate notice.
void TNYXMenuOverlay::SyncFullScreen()
{
    const bool full = GetFullScreen();
    if (full && !Strip)
        Strip = std::make_unique<TNYXMenuContainerForm>(*this, Now());
    else if (!full && Strip)
        Strip.reset();
    BarLayoutChanged();
}

void TNYXMenuOverlay::StripHidden()
{
    Form->RepaintNow();
}

// RunFrame calls it after each frame with what ImGui reports. The cursor and the repaint depend on
// a change of the state, so repeated calls with the same value do nothing to the form.
void TNYXMenuOverlay::UpdateInMenu(bool open)
{
    const bool was = InMenu;
    InMenu = open;
    if (Strip)
        Strip->InMenuLoop = open;
    if (was != open)
        Form->SetForceMouseCursorVisible(open); // the default cursor shows while a menu is open
    if (was && !open)
        Form->RepaintNow(); // the menu loop ended: the picture under the menu comes back
}

// --- ImGui set-up ----------------------------------------------------------------------------------------

void TNYXMenuOverlay::CollectCharacters(const tNYXPlatformMenuItem &item, std::vector<char16_t> &chars)
{
    // Walks all levels and takes invisible items too, so showing one later needs no new atlas.
    // Shortcut texts count because they are drawn beside the captions.
    for (vex_int i = 0; i < item.GetCount(); i++) {
        const tNYXPlatformMenuItem &c = *item.GetItem(i);
        const ttstr texts[] = {c.Caption, NYXShortCutToText(c.ShortCut)};
        for (const ttstr &t : texts)
            chars.insert(chars.end(), t.c_str(), t.c_str() + t.GetLen());
        CollectCharacters(c, chars);
    }
}

// The atlas holds the characters of the texts in use; a new character builds it again.
void TNYXMenuOverlay::EnsureAtlas()
{
    std::vector<char16_t> chars;
    for (char16_t c = 0x20; c < 0x7F; c++)
        chars.push_back(c);
    CollectCharacters(Root, chars);
    if (PopupItem)
        CollectCharacters(*PopupItem, chars);
    // std::includes and std::set_union both need sorted ranges.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    if (Atlas && std::includes(AtlasCharacters.begin(), AtlasCharacters.end(), chars.begin(), chars.end()))
        return;
    std::sort(AtlasCharacters.begin(), AtlasCharacters.end());
    std::vector<char16_t> all;
    // The set grows and never shrinks. Two popups with different characters used in turn cost one
    // rebuild each, not one at every change.
    std::set_union(AtlasCharacters.begin(), AtlasCharacters.end(), chars.begin(), chars.end(), std::back_inserter(all));
    AtlasCharacters = std::move(all);
    // A rebuilt atlas no longer matches the texture the renderer backend made from it, so RunFrame
    // must drop that texture. Before there is a context there is no such texture.
    if (!Atlas)
        Atlas = std::make_unique<ImFontAtlas>();
    else
        FontTextureStale = Context != nullptr;
    Atlas->Clear();
    ImFontGlyphRangesBuilder builder;
    // The texts are taken apart into UTF-16 units, and half of a surrogate pair is no character of
    // its own.
    for (char16_t c : AtlasCharacters)
        if (c < 0xD800 || c > 0xDFFF)
            builder.AddChar(static_cast<ImWchar>(c));
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);
    // ImGui's font configuration keeps a pointer to the ranges rather than a copy, so they go into
    // a member that outlives the local vector.
    AtlasRanges.assign(ranges.begin(), ranges.end());
    NYXBuildFormAtlas(*Atlas, FontSize, AtlasRanges.data());
}

// Sets ImGui up at first use. Without a renderer nothing is made and the next call tries again. If
// the backend fails to start, the context stays and later calls return false until ReleaseRenderer
// has run.
bool TNYXMenuOverlay::EnsureContext()
{
    if (Context)
        return RendererUp;
    SDL_Renderer *renderer = Form->GetRenderer();
    if (!renderer)
        return false;
    EnsureAtlas();
    // A context given an atlas shares it and does not delete it, which is why the atlas can
    // outlive ReleaseRenderer.
    Context = ImGui::CreateContext(Atlas.get());
    tContextScope scope(Context);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written beside the game
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    const std::pair<int, int> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},  {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},         {ImGuiKey_Space, SDL_SCANCODE_SPACE},
        {ImGuiKey_Enter, SDL_SCANCODE_RETURN},    {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
        {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
    };
    // ImGui looks its keys up in KeysDown through this map. HandleEvent fills KeysDown by SDL
    // scancode, so the map must hold scancodes, not key codes.
    for (const auto &[imkey, scancode] : keys)
        io.KeyMap[imkey] = scancode;
    ImGui::StyleColorsLight();
    ImGuiStyle &style = ImGui::GetStyle();
    style.FramePadding = ImVec2(6.0f, FramePadY);
    style.WindowRounding = style.PopupRounding = style.FrameRounding = 0.0f;
    style.DisplaySafeAreaPadding = ImVec2(0.0f, 0.0f);
    style.WindowMinSize = ImVec2(1.0f, 1.0f); // the bar's window is exactly as high as the bar
    RendererUp = ImGui_ImplSDLRenderer_Init(renderer);
    return RendererUp;
}

// --- frames ----------------------------------------------------------------------------------------------

void TNYXMenuOverlay::DrawItems(tNYXPlatformMenuItem &parent)
{
    for (vex_int i = 0; i < parent.GetCount(); i++) {
        tNYXPlatformMenuItem &item = *parent.GetItem(i);
        if (!item.Visible)
            continue;
        if (IsSeparator(item)) {
            ImGui::Separator();
            continue;
        }
        const std::string label = Label(item);
        if (item.HasVisibleItems()) {
            // The request must come just before BeginMenu with the same label in the same window,
            // as both derive the popup's id from these. This is how the keyboard opens a menu
            // without a click.
            if (OpenRequest == &item)
                ImGui::OpenPopup(label.c_str());
            const bool open = ImGui::BeginMenu(label.c_str(), item.Enabled);
            NoteItemRect(item);
            if (open) {
                DrawItems(item);
                ImGui::EndMenu();
            }
        } else {
            const std::string shortcut = Utf8(NYXShortCutToText(item.ShortCut));
            // The choice is only noted. RunFrame acts on it after the frame has ended, since a
            // click may change the very items this loop is walking.
            if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), item.GetChecked(),
                                item.Enabled))
                Chosen = &item;
            NoteItemRect(item);
        }
    }
}

void TNYXMenuOverlay::NoteItemRect(const tNYXPlatformMenuItem &item)
{
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // Gathered apart from ItemRects, which RunFrame replaces when the frame is complete, so
    // GetItemRect does not see half a frame.
    FrameItemRects.push_back({item.GetId(), a.x, a.y, b.x - a.x, b.y - a.y});
}

// Answers from the last complete frame, in window coordinates with fractions cut off. An item that
// was not drawn in it, such as one in a closed menu, gives false and leaves the outputs untouched.
bool TNYXMenuOverlay::GetItemRect(const tNYXPlatformMenuItem &item, vex_int &x, vex_int &y, vex_int &w,
                                  vex_int &h) const
{
    for (const tItemRect &r : ItemRects)
        if (r.Id == item.GetId()) {
            x = static_cast<vex_int>(r.X);
            y = static_cast<vex_int>(r.Y);
            w = static_cast<vex_int>(r.W);
            h = static_cast<vex_int>(r.H);
            return true;
        }
    return false;
}

// Runs one ImGui frame: takes the stored input, builds bar, popup and hint, then acts on the
// chosen item. With render false the menus react and are measured but nothing is drawn, which is
// how HandleEvent and TrackPopup use it.
void TNYXMenuOverlay::RunFrame(bool render)
{
    if (!EnsureContext())
        return;
    // Must come before NewFrame, because ImGui locks the atlas while a frame is being built.
    // Captions may have changed since the last frame.
    EnsureAtlas();
    tContextScope scope(Context);
    ImGuiIO &io = ImGui::GetIO();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(Form->GetRenderer(), &w, &h);
    io.DisplaySize = ImVec2(static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h)));
    // ImGui wants a step above zero. Frames here follow events and repaints rather than a steady
    // beat, so each counts the same.
    io.DeltaTime = 1.0f / 60.0f;
    // A position of -FLT_MAX is ImGui's sign for no mouse, so nothing stays highlighted after the
    // pointer has left.
    io.MousePos = MouseInside ? ImVec2(static_cast<float>(MouseX), static_cast<float>(MouseY)) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < 3; i++)
        io.MouseDown[i] = ButtonDown[i];
    if (FontTextureStale) {
        // The backend's NewFrame just below makes the texture again when it finds none.
        ImGui_ImplSDLRenderer_DestroyFontsTexture();
        FontTextureStale = false;
    }
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
    Chosen = nullptr;
    FrameItemRects.clear();
    if (BarShown()) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(BarHeight)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus;
        if (ImGui::Begin("##menubar", nullptr, flags) && ImGui::BeginMenuBar()) {
            DrawItems(Root);
            ImGui::EndMenuBar();
        }
        ImGui::End();
        ImGui::PopStyleVar(2);
    }
    // A request lives for one frame, whether or not the bar was drawn in it; otherwise the menu
    // would be opened again after the user closed it.
    OpenRequest = nullptr;
    if (PopupItem) {
        if (PopupOpenRequest) {
            ImGui::OpenPopup("##popup");
            PopupOpenRequest = false;
            // The size of an earlier popup must not place this one. Its own size is known after
            // its first frame.
            PopupW = PopupH = 0;
        }
        // placed by the alignment flags with the size of the last frame, and kept inside the window
        const float px = (PopupFlags & tpmRightAlign) ? 1.0f : (PopupFlags & tpmCenterAlign) ? 0.5f : 0.0f;
        const float py = (PopupFlags & tpmBottomAlign) ? 1.0f : (PopupFlags & tpmVCenterAlign) ? 0.5f : 0.0f;
        // In a window 800 wide, a popup 120 wide asked for at x 790 is moved to 680, and with
        // tpmRightAlign it goes to 670. The inner max keeps the upper limit from falling below 0
        // when the popup is wider than the window, as std::clamp needs ordered limits.
        const float x = std::clamp(PopupX - px * PopupW, 0.0f, std::max(0.0f, io.DisplaySize.x - PopupW));
        const float y = std::clamp(PopupY - py * PopupH, 0.0f, std::max(0.0f, io.DisplaySize.y - PopupH));
        ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
        if (ImGui::BeginPopup("##popup", ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
            DrawItems(*PopupItem);
            PopupW = ImGui::GetWindowSize().x;
            PopupH = ImGui::GetWindowSize().y;
            ImGui::EndPopup();
        } else {
            PopupItem = nullptr; // closed: the popup's loop ends
        }
    }
    if (Hint.GetVisible() && HintTexture) {
        const tNYXWindowSurface *s = Form->GetSurface();
        const tNYXRect &r = Hint.GetRect();
        const ImVec2 a(static_cast<float>(s->AreaLeft + r.left), static_cast<float>(s->AreaTop + r.top));
        // The foreground list is drawn after all ImGui windows, so the hint lies over bar and
        // menus.
        ImGui::GetForegroundDrawList()->AddImage(HintTexture, a,
                                                 ImVec2(a.x + static_cast<float>(r.right - r.left),
                                                        a.y + static_cast<float>(r.bottom - r.top)));
    }
    // ImGui's menus are popups as well, so this covers a menu of the bar and the tracked popup
    // alike.
    const bool open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::Render();
    ItemRects.swap(FrameItemRects);
    if (render)
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    // Taken out of the member first, because Click can run code that leads back into RunFrame,
    // which resets Chosen. By now Render has ended the frame, so such a nested frame can begin.
    tNYXPlatformMenuItem *chosen = Chosen;
    Chosen = nullptr;
    if (chosen) {
        // The caller of TrackPopup asked for the id, so the item is not clicked as well.
        if (PopupResultWanted)
            PopupResult = static_cast<vex_int>(chosen->GetId());
        else
            chosen->Click();
    }
    UpdateInMenu(open);
}

void TNYXMenuOverlay::Draw()
{
    // a window without bar, menu or hint costs its frames nothing
    if (!BarShown() && !InMenu && !PopupItem && !Hint.GetVisible())
        return;
    if (!EnsureContext())
        return;
    if (Hint.NeedsBackground())
        TakeHintBackground();
    RunFrame(true);
}

// --- input -----------------------------------------------------------------------------------------------

bool TNYXMenuOverlay::HandleEvent(const SDL_Event &event)
{
    // Done before anything else, as BarShown and the strip tests below depend on the form's
    // present mode.
    SyncFullScreen();
    // RunFrame changes InMenu, so the state from before the event is kept. The final return uses
    // it too: the click or key that closes a menu is not passed on to the picture.
    const bool wasInMenu = InMenu;
    bool relevant = false, consumed = false;
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        MouseX = event.motion.x;
        MouseY = event.motion.y;
        MouseInside = true;
        const tNYXWindowSurface *s = Form->GetSurface();
        Hint.MouseMoved(MouseX - s->AreaLeft, MouseY - s->AreaTop, Now());
        // In full screen the topmost pixel row calls the strip out, but not while another window
        // is active.
        if (Strip && MenuBarVisible && MouseY < 1 && Form->GetWindowActive())
            Strip->Arm();
        // the bar is not the drawing area: moves over it are the menu's
        relevant = consumed = wasInMenu || (BarShown() && MouseY < BarHeight);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        MouseX = event.button.x;
        MouseY = event.button.y;
        MouseInside = true;
        Hint.MouseButton();
        const int i = ButtonIndex(event.button.button);
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        const bool onbar = BarShown() && MouseY < BarHeight;
        // A release is taken wherever it happens if the press was taken. A button pressed on the
        // bar and let go over the picture would otherwise stay down for ImGui.
        if (i >= 0 && (wasInMenu || onbar || (!down && ButtonDown[i]))) {
            ButtonDown[i] = down;
            relevant = consumed = true;
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            MouseInside = false;
            Hint.MouseLeft();
            relevant = wasInMenu;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Scancode sc = event.key.keysym.scancode;
        const Uint16 mod = event.key.keysym.mod;
        const bool alt = sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
        // An open menu takes all keys, so access keys, F10 and Alt are not looked at here.
        // Clearing AltAlone keeps an Alt let go after the menu has closed from opening it again.
        if (wasInMenu) {
            if (EnsureContext()) {
                tContextScope scope(Context);
                if (sc >= 0 && sc < 512)
                    ImGui::GetIO().KeysDown[sc] = down;
            }
            relevant = consumed = true;
            AltAlone = false;
            break;
        }
        // a key whose press closed a menu is let go outside it: ImGui must see it released, or the next
        // menu takes the key's next press for a held key
        if (!down && Context && sc >= 0 && sc < 512) {
            tContextScope scope(Context);
            ImGui::GetIO().KeysDown[sc] = false;
        }
        bool menukey = false;
        if (down) {
            // Becomes true when Alt goes down without other modifiers and false at the next key
            // press, a repeat of Alt included. After Alt and then another key, letting Alt go
            // therefore does not count as the menu key.
            AltAlone = alt && !(mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) && !event.key.repeat;
            menukey = sc == SDL_SCANCODE_F10 && !(mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT));
            if (!alt && (mod & KMOD_ALT) && !(mod & KMOD_CTRL)) {
                // Alt+x opens the top-level item whose access key is x
                const SDL_Keycode k = event.key.keysym.sym;
                for (vex_int i = 0; i < Root.GetCount() && k > 0 && k < 0x80; i++) {
                    tNYXPlatformMenuItem &item = *Root.GetItem(i);
                    char16_t key = 0;
                    tNYXPlatformMenuItem::StripAccessKey(item.Caption, &key);
                    // Upper and lower case match: with the access key F, both Alt+f and
                    // Alt+Shift+F find the item. The search ends at the first match.
                    if (item.Visible && item.Enabled && key &&
                        std::tolower(static_cast<int>(key)) == std::tolower(static_cast<int>(k))) {
                        // The strip must come out before BarShown is asked, which in full screen
                        // answers false while the strip is hidden.
                        if (Strip)
                            Strip->ShowByKey();
                        if (BarShown()) {
                            OpenRequest = &item;
                            relevant = consumed = true;
                        }
                        break;
                    }
                }
            }
        } else if (alt && AltAlone) {
            menukey = true;
            AltAlone = false;
        }
        if (menukey && MenuBarVisible) {
            if (Strip)
                Strip->ShowByKey();
            // Opens the first item that has something to open; items that would merely be clicked
            // are passed over. The loop does not run when the bar is not shown.
            for (vex_int i = 0; i < Root.GetCount() && BarShown(); i++) {
                tNYXPlatformMenuItem &item = *Root.GetItem(i);
                if (item.Visible && item.Enabled && item.HasVisibleItems()) {
                    OpenRequest = &item;
                    relevant = consumed = true;
                    break;
                }
            }
        }
        break;
    }
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT:
        // Text typed while a menu is open is kept from the game, but relevant stays false since
        // the menu has no use for it.
        consumed = wasInMenu;
        break;
    default:
        break;
    }
    if (relevant) {
        RunFrame(false);
        if (InMenu != wasInMenu || OpenRequest)
            RunFrame(false); // a menu that just opened settles its size
        // The old state counts as well, so the frame in which a menu closes is repainted too.
        if (InMenu || wasInMenu)
            Repaint();
    }
    return consumed || wasInMenu;
}

// While a menu is open its keys belong to the menu, so no shortcut fires. The low three bits of
// shift enter the comparison; others are masked off. True means that an item was found and
// clicked.
bool TNYXMenuOverlay::HandleShortCut(vex_int key, vex_uint32 shift)
{
    if (InMenu)
        return false;
    tNYXPlatformMenuItem *item = Root.FindShortCut(NYXShortCutOfKey(static_cast<vex_uint>(key), shift & 7));
    if (!item)
        return false;
    item->Click();
    return true;
}

// --- timers ----------------------------------------------------------------------------------------------

void TNYXMenuOverlay::Tick(vex_uint64 now)
{
    SyncFullScreen(); // also: items may have come or gone
    if (Strip) {
        // A pointer resting at the top edge sends no motion events, so the strip is armed from
        // here as well.
        if (MenuBarVisible && MouseInside && MouseY < 1 && Form->GetWindowActive())
            Strip->Arm();
        const bool was = Strip->GetVisible();
        // With the pointer outside the window, a position just below the strip is passed, so a
        // stale MouseY cannot count as being on it.
        Strip->Advance(now, MouseInside ? MouseY : Strip->GetHeight() + 1);
        if (was != Strip->GetVisible())
            Form->RepaintNow();
    }
    HintTick(now);
}

void TNYXMenuOverlay::HintTick(vex_uint64 now)
{
    const tNYXWindowSurface *s = Form->GetSurface();
    if (Hint.Tick(now, s->AreaWidth, s->AreaHeight))
        Form->RepaintNow();
}

void TNYXMenuOverlay::SetHintText(const ttstr &text)
{
    const tNYXWindowSurface *s = Form->GetSurface();
    // The hint works in coordinates of the drawing area, while MouseX and MouseY are those of the
    // window.
    Hint.SetHintText(text, Now(), MouseX - s->AreaLeft, MouseY - s->AreaTop);
    HintTick(Now());
}

// The frame under the hint, read back before the overlays are drawn, then the composed picture.
void TNYXMenuOverlay::TakeHintBackground()
{
    Hint.BackgroundTaken();
    const tNYXWindowSurface *s = Form->GetSurface();
    const tNYXRect &r = Hint.GetRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    tNYXBaseBitmap &bg = Hint.GetBackground();
    // Starts as opaque black, which is what remains where the read delivers nothing.
    std::vector<vex_uint32> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000);
    const SDL_Rect rect{s->AreaLeft + r.left, s->AreaTop + r.top, w, h};
    SDL_RenderReadPixels(Form->GetRenderer(), &rect, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    // Copied row by row, because the bitmap's lines need not follow each other as closely as those
    // of the pixel buffer.
    for (int y = 0; y < h; y++)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w,
                    static_cast<vex_uint32 *>(bg.GetScanLineForWrite(y)));
    // The loop below reads h rows of w pixels from it, so it relies on Paint bringing this 1x1
    // bitmap to the size of the hint.
    tNYXBaseBitmap picture(1, 1, 32);
    Hint.Paint(picture);
    for (int y = 0; y < h; y++)
        std::copy_n(static_cast<const vex_uint32 *>(picture.GetScanLine(y)), w,
                    pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w));
    if (HintTexture) {
        int tw = 0, th = 0;
        SDL_QueryTexture(HintTexture, nullptr, nullptr, &tw, &th);
        // A texture cannot change its size, so a hint of other dimensions needs a new one; with
        // equal dimensions the old one is filled again.
        if (tw != w || th != h) {
            SDL_DestroyTexture(HintTexture);
            HintTexture = nullptr;
        }
    }
    if (!HintTexture)
        HintTexture = SDL_CreateTexture(Form->GetRenderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (HintTexture) {
        // The background is already mixed into the pixels, so the texture replaces what lies under
        // it instead of blending a second time.
        SDL_SetTextureBlendMode(HintTexture, SDL_BLENDMODE_NONE);
        SDL_UpdateTexture(HintTexture, nullptr, pixels.data(), w * 4);
    }
}

// --- popup menus -----------------------------------------------------------------------------------------

vex_int TNYXMenuOverlay::TrackPopup(tNYXPlatformMenuItem *item, vex_uint32 flags, vex_int x, vex_int y)
{
    // One popup at a time: a call made while another popup is being tracked returns 0 and leaves
    // that one alone.
    if (!item || PopupItem || !EnsureContext())
        return 0;
    {
        // a key let go over another window while a menu was open was never seen released: none is held
        // for the popup
        tContextScope scope(Context);
        std::fill(std::begin(ImGui::GetIO().KeysDown), std::end(ImGui::GetIO().KeysDown), false);
    }
    PopupItem = item;
    PopupOpenRequest = true;
    PopupFlags = flags;
    PopupX = static_cast<float>(x);
    // The caller's y counts from below the bar, while ImGui's counts from the top of the window:
    // with the bar 18 high, y 10 becomes 28.
    PopupY = static_cast<float>(y + GetBarHeight());
    PopupResultWanted = (flags & tpmReturnCmd) != 0;
    PopupResult = 0;
    // an auto-sized popup knows its size after a frame or two: settle its place before anyone clicks
    for (int i = 0; i < 4 && PopupItem; i++) {
        const float w = PopupW, h = PopupH;
        RunFrame(false);
        // Two frames of equal size mean the popup has settled. The first round does not count,
        // because w and h then still hold the size of an earlier popup, which could match by
        // chance.
        if (i > 0 && w == PopupW && h == PopupH)
            break;
    }
    Repaint();
    // RunFrame clears PopupItem when ImGui has closed the popup, and that ends the loop. A quit
    // ends it with PopupItem still set, hence the clearing after it.
    RunLoop([this] { return PopupItem != nullptr; }, LoopHook());
    PopupItem = nullptr;
    if (InMenu) {
        // closed from outside ImGui (quit): let ImGui close it too
        tContextScope scope(Context);
        ImGui::ClosePopupToLevel(0, true);
        UpdateInMenu(false);
    }
    return PopupResultWanted ? PopupResult : 1;
}

// A modal event loop on top of the program's own. It sends the menu window's events through the
// form, which lead to HandleEvent, and calls round after each pass while the menu is open, with
// the window's id and the number of the pass.
void TNYXMenuOverlay::RunLoop(const std::function<bool()> &open, const std::function<void(vex_uint32, int)> &round)
{
    const Uint32 id = SDL_GetWindowID(Form->GetHandle());
    std::vector<SDL_Event> waiting; // events of the rest of the program, given back afterwards
    bool quit = false;
    auto route = [&](SDL_Event &e) {
        if (e.type == SDL_QUIT) {
            // The quit is kept for the program's own loop, which gets it once this loop has ended.
            waiting.push_back(e);
            quit = true;
            return;
        }
        const Uint32 target = NYXEventWindowID(e);
        bool input = false;
        switch (e.type) {
        case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTINPUT: case SDL_TEXTEDITING:
        case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL: input = true; break;
        default: break;
        }
        // the menu's window takes its input and window events; input of other windows is dropped (the
        // loop is modal); the rest, drops included, is given back after the loop
        if (target == id && (input || e.type == SDL_WINDOWEVENT))
            Form->HandleSDLEvent(id, &e);
        else if (!input)
            waiting.push_back(e);
    };
    for (int r = 0; open() && !quit && !NYXGetApplicationTerminated(); r++) {
        SDL_Event e;
        // The wait ends after 50 milliseconds even without events, so that round is called and the
        // end conditions are tested again.
        if (SDL_WaitEventTimeout(&e, 50) == 1) {
            route(e);
            // The condition is tested before each event, as the one before may have closed the
            // menu. What is left stays in SDL's queue for the program.
            while (open() && SDL_PollEvent(&e) == 1)
                route(e);
        }
        if (open() && round)
            round(id, r);
    }
    // Given back in the order they came, and not before the loop has ended: pushed inside it, they
    // would be polled again and again.
    for (SDL_Event &e : waiting)
        SDL_PushEvent(&e);
}

void TNYXMenuOverlay::Repaint()
{
    Form->RepaintNow();
}
