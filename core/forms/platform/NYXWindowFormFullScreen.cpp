// The window form in full screen: the display switched to the mode chosen for the picture, the picture
// zoomed and centred on it; leaving restores the frame the form had.
#include "NYXWindowForm.h"

#include "NYXLog.h"
#include "NYXMainForm.h"
#include "VEXError.h"
#include "NYXWindowIntf.h"
#include "platform/NYXFullScreen.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

// Null while no form is in full screen, so at most one form holds the display. SetFullScreenMode
// sets it after the switch has succeeded, and leaving or CleanupFullScreen clears it. The modal
// window functions below act on it and do their full-screen part only while it is set.
TNYXWindowForm *FullScreenForm = nullptr;

} // namespace

void NYXRaiseWindowWithoutActivation(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL wants the caller's version in the struct before SDL_GetWindowWMInfo, which otherwise
    // refuses to fill it.
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        // XRaiseWindow changes the stacking and leaves the input focus where it is. The flush
        // sends the request at once instead of leaving it in Xlib's buffer.
        XRaiseWindow(info.info.x11.display, info.info.x11.window);
        XFlush(info.info.x11.display);
    }
#else
    (void)window;
#endif
}

bool TNYXWindowForm::GetFullScreenMode() const
{
    return FullScreenForm == this;
}

TNYXWindowForm *NYXGetFullScreenForm()
{
    return FullScreenForm;
}

void TNYXWindowForm::SetFullScreenMode(bool b)
{
    if (b == GetFullScreenMode())
        return;
    // The other form leaves first, which clears FullScreenForm and gives back the display before
    // this form saves its own frame.
    if (b && FullScreenForm)
        FullScreenForm->SetFullScreenMode(false);
    HandleChange(true);
    if (b) {
        Saved = tSavedFrame{};
        // the inside is kept: the frame round it is the window manager's, which may not tell its size
        // while it makes the frame again
        SDL_GetWindowPosition(Handle, &Saved.Left, &Saved.Top);
        SDL_GetWindowSize(Handle, &Saved.Width, &Saved.Height);
        Saved.InnerSunken = InnerSunken;
        // The flags must be read before the border is taken off below, or the form would be
        // remembered as borderless.
        Saved.Bordered = !(SDL_GetWindowFlags(Handle) & SDL_WINDOW_BORDERLESS);
        Saved.Resizable = (SDL_GetWindowFlags(Handle) & SDL_WINDOW_RESIZABLE) != 0;
        InnerSunken = false;
        SDL_SetWindowBordered(Handle, SDL_FALSE);
        bool switched = false;
        try {
            NYXSwitchToFullScreen(Handle, RequestedInnerWidth, RequestedInnerHeight);
            switched = true;
        } catch (const eVEX &e) {
            NYXAddLog(e.GetMessage());
        }
        if (!switched) {
            // nothing changed: the frame the form had comes back
            RestoreSavedFrame();
        } else {
            const tNYXScreenModeCandidate &m = NYXGetCurrentFullScreenMode();
            FullScreenForm = this;
            ZoomNumer = m.ZoomNumer > 0 ? m.ZoomNumer : 1;
            ZoomDenom = m.ZoomDenom > 0 ? m.ZoomDenom : 1;
            // The product is taken in 64 bits so that it cannot overflow before the division. A
            // 1280x720 picture zoomed 3/2 on a 1920x1200 mode gives dw 1920 and dh 1080, so the
            // area runs from (0, 60) to (1920, 1140).
            const vex_int dw = static_cast<vex_int>(static_cast<vex_int64>(RequestedInnerWidth) * ZoomNumer / ZoomDenom);
            const vex_int dh = static_cast<vex_int>(static_cast<vex_int64>(RequestedInnerHeight) * ZoomNumer / ZoomDenom);
            FullScreenArea = tNYXRect{(m.Width - dw) / 2, (m.Height - dh) / 2, (m.Width - dw) / 2 + dw,
                                      (m.Height - dh) / 2 + dh};
            SDL_ShowWindow(Handle);
            SDL_RaiseWindow(Handle);
            NYXPostRestackWindowForms(); // what must stay above the full screen goes back over it
        }
    } else {
        NYXRevertFromFullScreen(Handle);
        // Cleared before RestoreSavedFrame, so that GetFullScreenMode already answers false when
        // that lays the form out.
        FullScreenForm = nullptr;
        NYXReleaseKeptAboveFullScreen();
        ZoomNumer = RequestedZoomNumer;
        ZoomDenom = RequestedZoomDenom;
        RestoreSavedFrame();
    }
    HandleChange(false);
    Layout();
    RepaintNow();
    // State 0 without force gives the form's own cursor, force gives 0 whatever the state is, and
    // the rest gives -1.
    ApplyCursor(MouseCursorState == 0 && !ForceMouseCursorVisible ? CurrentCursor
                                                                  : (ForceMouseCursorVisible ? 0 : -1));
}

void TNYXWindowForm::RestoreSavedFrame()
{
    InnerSunken = Saved.InnerSunken;
    SDL_SetWindowBordered(Handle, Saved.Bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(Handle, Saved.Resizable ? SDL_TRUE : SDL_FALSE);
    // The saved position and size are those of the inside, so the border is put back before the
    // window is placed.
    NYXPlaceWindowInside(Handle, Saved.Left, Saved.Top, Saved.Width, Saved.Height);
    Layout();
}

// Gives the display back without restoring the frame, the zoom or the layout, unlike
// SetFullScreenMode(false). A form that is not the one in full screen changes nothing here.
void TNYXWindowForm::CleanupFullScreen()
{
    if (FullScreenForm != this)
        return;
    NYXRevertFromFullScreen(Handle);
    FullScreenForm = nullptr;
    NYXReleaseKeptAboveFullScreen();
}

// --- modal forms and the application's activation in full screen ----------------------------------------

void NYXRestoreModalWindowsAtAppActivate()
{
    if (!FullScreenForm)
        return;
    SDL_RestoreWindow(FullScreenForm->GetHandle());
    const std::vector<TNYXWindowForm *> modal = NYXGetModalWindowForms();
    for (TNYXWindowForm *f : modal)
        SDL_ShowWindow(f->GetHandle());
    tNYXWindowPositionBatch batch(modal.size());
    // Raised in list order after all are shown, so a later form goes over an earlier one.
    for (TNYXWindowForm *f : modal) {
        SDL_RaiseWindow(f->GetHandle());
        batch.AddTopMost(f);
    }
    batch.End();
}

// Hands back the batch it was given, null included, so the call can be chained; hidden modal forms
// are not added.
tNYXWindowPositionBatch *NYXKeepModalWindowsTopMost(tNYXWindowPositionBatch *batch)
{
    if (!FullScreenForm || !batch)
        return batch;
    for (TNYXWindowForm *f : NYXGetModalWindowForms())
        if (f->GetVisible())
            batch->AddTopMost(f);
    return batch;
}

void NYXHideModalWindowsAtAppDeactivate()
{
    if (FullScreenForm)
        for (TNYXWindowForm *f : NYXGetModalWindowForms())
            f->HideHere();
    // Posted outside full screen too.
    NYXPostPopupHideEvents();
}

tNYXWindowSurface *NYXGetDialogOwnerWindow()
{
    return FullScreenForm ? FullScreenForm->GetSurface() : nullptr;
}
