// The screen form of a script window: one SDL window (made hidden), its renderer and the surface record
// its draw device presents on. The drawing area is laid out inside the client area: a 2-pixel sunken
// border when asked, then the layers' picture at the layer position, both scaled by the zoom.
#pragma once

#include "VEXString.h"
#include "visual/Resampler.h"
#include "wyfr/plugin.h"

#include <vector>

class tVEXNI_BaseWindow;

class TNYXWindowForm
{
public:
    explicit TNYXWindowForm(tVEXNI_BaseWindow *window);
    ~TNYXWindowForm();
    TNYXWindowForm(const TNYXWindowForm &) = delete;
    TNYXWindowForm &operator=(const TNYXWindowForm &) = delete;

    // The window forgets the form; the form hides itself (the caller deletes it).
    void Detach();

    tNYXWindowSurface *GetSurface() { return &Surface; }
    bool GetVisible() const;
    void SetVisible(bool visible);
    ttstr GetCaption() const;
    void SetCaption(const ttstr &caption);
    // Outer frame: client size plus the window borders.
    void GetBounds(vex_int &l, vex_int &t, vex_int &w, vex_int &h) const;
    void SetBounds(vex_int l, vex_int t, vex_int w, vex_int h);
    vex_int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    void ApplyConstraints();
    vex_int GetInnerWidth() const;
    vex_int GetInnerHeight() const;
    void SetInnerSize(vex_int w, vex_int h);
    bool GetInnerSunken() const { return InnerSunken; }
    void SetInnerSunken(bool b);
    vex_int GetLayerLeft() const { return LayerLeft; }
    vex_int GetLayerTop() const { return LayerTop; }
    void SetLayerPosition(vex_int l, vex_int t);
    // The zoom in lowest terms; both parts above 0 (checked by the caller).
    void SetZoom(vex_int numer, vex_int denom);
    vex_int GetZoomNumer() const { return ZoomNumer; }
    vex_int GetZoomDenom() const { return ZoomDenom; }
    vex_int GetBorderStyle() const { return BorderStyle; }
    void SetBorderStyle(vex_int style);
    bool GetStayOnTop() const { return StayOnTop; }
    void SetStayOnTop(bool b);
    bool GetFocusable() const { return Focusable; }
    void SetFocusable(bool b) { Focusable = b; }
    bool ShowScrollBars = true, UseMouseKey = false, TrapKey = false;
    vex_int MouseCursorState = 0;
    bool GetWindowActive() const;
    void BringToFront();

    // The draw device is attached again and the drawing area laid out and repainted.
    void InvalidateDrawing();
    // The picture's size changed.
    void SetPaintBoxSize(vex_int w, vex_int h);
    // Composes the whole drawing area again and runs the queued window updates at once.
    void RepaintNow();
    // Queues the close question for the script.
    void CloseByRequest();

    // An SDL event from the application loop: true when it was this window's and was used up.
    bool HandleSDLEvent(uint32_t windowid, const union SDL_Event *event);

    // Message receivers: mode 0 adds (once per receiver), 1 removes.
    void RegisterMessageReceiver(vex_int mode, void *receiver, void *userdata);
    // Calls every receiver; answers whether one consumed the message.
    bool DeliverMessage(uint32_t message, uint64_t wparam, int64_t lparam);

private:
    tVEXNI_BaseWindow *Window;
    SDL_Window *Handle = nullptr;
    tNYXWindowSurface Surface{};
    bool InnerSunken = true;
    bool StayOnTop = false;
    bool Focusable = true;
    vex_int BorderStyle = 2;
    vex_int LayerLeft = 0, LayerTop = 0;
    vex_int ZoomNumer = 1, ZoomDenom = 1;
    vex_int PaintWidth = 0, PaintHeight = 0;
    struct tReceiver
    {
        void *Receiver;
        void *UserData;
    };
    std::vector<tReceiver> Receivers;
    iNYXDrawDevice *AttachedDevice = nullptr;
    tNYXRect LastDest{};
    bool HasDest = false;

    void Layout();
    void HandleChange(bool before);
};

// A loaded plug-in announces a function it may register as a window message receiver.
extern "C" NYX_PLUGIN_EXPORT void NYXAllowMessageReceiver(void *receiver);
bool NYXIsMessageReceiverAllowed(void *receiver);
