// What core/visual needs of core/forms, which stands above it: the window form as the Window class and the
// video overlay see it, the making and freeing of one for a window, and the font dialog. The composition
// fills NYXVisualFormHooks from the forms when the program starts (NYXInstallFormHooks, app/NYXFormHooks.h);
// without them a window has no form, no menu bar and no popup, and the font dialog is never chosen.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "Resampler.h"

#include <vector>

class tNYXNativeBaseBitmap;
class tNYXPlatformMenuItem;
class tVEXNI_BaseWindow;
struct tNYXWindowSurface;

// The window form (TNYXWindowForm implements it).
class iNYXWindowForm
{
public:
    // The frame's size limits in window pixels (0: none), applied by ApplyConstraints.
    vex_int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;

    virtual tNYXWindowSurface *GetSurface() = 0;
    virtual bool GetVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual ttstr GetCaption() const = 0;
    virtual void SetCaption(const ttstr &caption) = 0;
    virtual void GetBounds(vex_int &l, vex_int &t, vex_int &w, vex_int &h) const = 0;
    virtual void SetBounds(vex_int l, vex_int t, vex_int w, vex_int h) = 0;
    virtual void ApplyConstraints() = 0;
    virtual vex_int GetInnerWidth() const = 0;
    virtual vex_int GetInnerHeight() const = 0;
    virtual void SetInnerSize(vex_int w, vex_int h) = 0;
    virtual bool GetInnerSunken() const = 0;
    virtual void SetInnerSunken(bool b) = 0;
    virtual vex_int GetLayerLeft() const = 0;
    virtual vex_int GetLayerTop() const = 0;
    virtual void SetLayerPosition(vex_int l, vex_int t) = 0;
    virtual void SetZoom(vex_int numer, vex_int denom) = 0;
    virtual vex_int GetZoomNumer() const = 0;
    virtual vex_int GetZoomDenom() const = 0;
    virtual vex_int GetBorderStyle() const = 0;
    virtual void SetBorderStyle(vex_int style) = 0;
    virtual bool GetStayOnTop() const = 0;
    virtual void SetStayOnTop(bool b) = 0;
    virtual bool GetFocusable() const = 0;
    virtual void SetFocusable(bool b) = 0;
    virtual bool GetShowScrollBars() const = 0;
    virtual void SetShowScrollBars(bool b) = 0;
    virtual bool GetWindowActive() const = 0;
    virtual void SetMaskRegion(const std::vector<tNYXRect> &rects) = 0;
    virtual void InvalidateDrawing() = 0;
    virtual void SetPaintBoxSize(vex_int w, vex_int h) = 0;
    virtual void RepaintNow() = 0;
    virtual void InternalKeyDown(vex_int key, vex_uint32 shift) = 0;
    virtual void InternalKeyUp(vex_int key, vex_uint32 shift) = 0;
    virtual void PostKeyPress(char16_t c) = 0;
    virtual bool GetUseMouseKey() const = 0;
    virtual void SetUseMouseKey(bool b) = 0;
    virtual void TickBeat() = 0;
    virtual void CloseByRequest() = 0;
    virtual bool GetFullScreenMode() const = 0;
    virtual void SetFullScreenMode(bool b) = 0;
    virtual void OnCloseQueryCalled(bool answer) = 0;
    virtual void ShowWindowAsModal() = 0;
    virtual bool GetFormEnabled() const = 0;
    virtual void SetDefaultMouseCursor() = 0;
    virtual void SetMouseCursor(vex_int cursor) = 0;
    virtual vex_int GetMouseCursorState() const = 0;
    virtual void SetMouseCursorState(vex_int state) = 0;
    virtual void GetCursorPos(vex_int &x, vex_int &y) const = 0;
    virtual void SetCursorPos(vex_int x, vex_int y) = 0;
    virtual void SetHintText(const ttstr &text) = 0;
    virtual void SetAttentionPoint(vex_int x, vex_int y, const ttstr &facename = ttstr(), vex_int height = 0) = 0;
    virtual void ClearAttentionPoint() = 0;
    virtual void SetImeMode(vex_int mode) = 0;
    virtual void ResetImeMode() = 0;
    virtual vex_int GetDefaultImeMode() const = 0;
    virtual bool GetTrapKey() const = 0;
    virtual void SetTrapKey(bool b) = 0;
    virtual void BringToFront() = 0;
    virtual void BeginMove() = 0;
    virtual void RemoveMaskRegion() = 0;
    virtual void RegisterMessageReceiver(vex_int mode, void *receiver, void *userdata) = 0;
    virtual void HideMouseCursor() = 0;

protected:
    ~iNYXWindowForm() = default;
};

struct tNYXVisualFormHooks
{
    // A new form for the window; the native window goes away with its form (see TNYXWindowForm).
    iNYXWindowForm *(*MakeWindowForm)(tVEXNI_BaseWindow *window);
    void (*DetachAndFreeWindowForm)(iNYXWindowForm *form);
    // Font.doUserSelect: the font dialog over the bitmap's font; true when a face was chosen.
    bool (*SelectFontByDialog)(tNYXNativeBaseBitmap &bitmap, vex_uint32 flags, const ttstr &caption,
                               const ttstr &prompt, const ttstr &sample, ttstr &face);
    // The menu's window side (NYXMenuItem.h).
    void (*InstallMenuOverlay)();
    tNYXPlatformMenuItem *(*GetWindowMenuRootItem)(tVEXNI_BaseWindow *window);
    bool (*GetWindowMenuBarVisible)(tVEXNI_BaseWindow *window);
    void (*SetWindowMenuBarVisible)(tVEXNI_BaseWindow *window, bool visible);
    vex_int (*TrackPopupMenu)(tVEXNI_BaseWindow *window, tNYXPlatformMenuItem *item, vex_uint32 flags, vex_int x,
                              vex_int y);
};
extern tNYXVisualFormHooks NYXVisualFormHooks;
