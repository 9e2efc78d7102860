// What the menu code lays over each window form, drawn with Dear ImGui on the form's renderer: the menu
// bar (the window's menu tree), popup menus, the full-screen menu strip and the hint. The overlay feeds
// ImGui from the form's SDL events itself (mouse and keys of that window only) and runs one ImGui frame
// per event that concerns the menu, so clicks are seen in order without waiting for a repaint.
#pragma once

#include "NYXHintWindow.h"
#include "NYXMenuContainer.h"
#include "NYXWindowForm.h"
#include "NYXMenuItemTree.h"

#include <functional>
#include <memory>
#include <vector>

struct ImGuiContext;
struct ImFontAtlas;
struct SDL_Texture;

class TNYXMenuOverlay : public iNYXWindowFormOverlay, public TNYXMenuContainerForm::tHost
{
public:
    explicit TNYXMenuOverlay(TNYXWindowForm *form);
    ~TNYXMenuOverlay() override;

    bool HandleEvent(const SDL_Event &event) override;
    void Draw() override;
    bool HandleShortCut(vex_int key, vex_uint32 shift) override;
    vex_int GetBarHeight() override;
    bool GetInMenu() override { return InMenu; }
    void Tick(vex_uint64 now) override;
    void SetHintText(const ttstr &text) override;
    void ReleaseRenderer() override;

    static TNYXMenuOverlay *Of(TNYXWindowForm *form);
    TNYXWindowForm *GetForm() const { return Form; }
    tNYXPlatformMenuItem &GetRoot() { return Root; }
    bool GetMenuBarVisible() const { return MenuBarVisible; }
    void SetMenuBarVisible(bool visible);
    // The height of the bar with its visible items, wherever it is drawn (0 without any).
    vex_int GetMenuBarHeight() override;

    // In full screen the bar leaves the client area for the strip (made when the form is seen in full
    // screen, gone when it is seen windowed again).
    bool GetFullScreen() const;
    TNYXMenuContainerForm *GetStrip() const { return Strip.get(); }
    TNYXHintWindow &GetHint() { return Hint; }

    // Runs the form's events until `open` answers false (popup menus); `round` runs after every round with
    // the form's SDL window id and the round's number.
    void RunLoop(const std::function<bool()> &open, const std::function<void(vex_uint32, int)> &round);
    // Draws a frame now (through the form's draw device).
    void Repaint();

    // Where the last frame drew an item (window pixels); false when it did not draw it.
    bool GetItemRect(const tNYXPlatformMenuItem &item, vex_int &x, vex_int &y, vex_int &w, vex_int &h) const;

    // The popup menu of item's children at client (x, y); runs the form's events until it closes.
    vex_int TrackPopup(tNYXPlatformMenuItem *item, vex_uint32 flags, vex_int x, vex_int y);

    // The millisecond clock of the strip and hint (tests set their own).
    static void SetClock(std::function<vex_uint64()> clock);
    // Runs after every round of the popup's event loop with the form's SDL window id and the round's
    // number (tests feed their events there).
    static void SetMenuLoopHook(std::function<void(vex_uint32 windowid, int round)> hook);

private:
    TNYXWindowForm *Form;
    tNYXPlatformMenuItem Root;
    bool MenuBarVisible = true;
    bool InMenu = false;
    std::unique_ptr<TNYXMenuContainerForm> Strip;
    std::unique_ptr<tNYXHintText> HintText;
    TNYXHintWindow Hint;
    SDL_Texture *HintTexture = nullptr;
    vex_int MouseX = -1, MouseY = -1;
    bool MouseInside = false;

    // ImGui state of this form
    ImGuiContext *Context = nullptr;
    std::unique_ptr<ImFontAtlas> Atlas;
    std::vector<char16_t> AtlasCharacters;
    std::vector<unsigned short> AtlasRanges; // ImGui's glyph ranges of the atlas
    bool RendererUp = false;
    bool FontTextureStale = false;
    bool ButtonDown[3] = {false, false, false};
    std::vector<int> KeysDown;
    vex_int LastBarHeight = -1;
    bool AltAlone = false;

    // the popup in progress
    tNYXPlatformMenuItem *PopupItem = nullptr;
    bool PopupOpenRequest = false;
    float PopupX = 0, PopupY = 0, PopupW = 0, PopupH = 0;
    vex_uint32 PopupFlags = 0;
    bool PopupResultWanted = false;
    vex_int PopupResult = 0;
    tNYXPlatformMenuItem *Chosen = nullptr;
    // a top-level item to open from the keyboard
    tNYXPlatformMenuItem *OpenRequest = nullptr;
    struct tItemRect
    {
        vex_uint32 Id;
        float X, Y, W, H;
    };
    std::vector<tItemRect> ItemRects, FrameItemRects;
    void NoteItemRect(const tNYXPlatformMenuItem &item);

    bool GetFormEnabled() override;
    // The strip follows the form's full-screen state.
    void SyncFullScreen();
    void StripHidden() override;

    bool EnsureContext();
    void EnsureAtlas();
    void CollectCharacters(const tNYXPlatformMenuItem &item, std::vector<char16_t> &chars);
    // One ImGui frame of the current input; renders it when `render`.
    void RunFrame(bool render);
    void DrawItems(tNYXPlatformMenuItem &parent);
    bool BarShown();
    void UpdateInMenu(bool open);
    void BarLayoutChanged();
    vex_uint64 Now();
    void HintTick(vex_uint64 now);
    void TakeHintBackground();
};

// --- the window side of menu items, which core/visual reaches through its form hooks ----------------------
// Makes every new window form carry the menu overlay (menu bar, popups, full-screen strip, hint); called
// with the class object, harmless when repeated.
void NYXInstallMenuOverlay();
// The root platform item of a window's menu bar; null without form.
tNYXPlatformMenuItem *NYXGetWindowMenuRootItem(tVEXNI_BaseWindow *window);
bool NYXGetWindowMenuBarVisible(tVEXNI_BaseWindow *window);
// NYXInvalidPropertyInFullScreen in full screen.
void NYXSetWindowMenuBarVisible(tVEXNI_BaseWindow *window, bool visible);
// Shows item's children as a popup menu of the window at client (x, y) and runs the window's events
// until it closes: 1 when shown (0 when it could not be), with tpmReturnCmd (0x100) the chosen item's
// id (0 for none) and no click queued.
vex_int NYXTrackPopupMenu(tVEXNI_BaseWindow *window, tNYXPlatformMenuItem *item, vex_uint32 flags, vex_int x,
                          vex_int y);
