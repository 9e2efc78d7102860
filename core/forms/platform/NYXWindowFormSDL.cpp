/*
 * Keeps a script window's form on an SDL window: makes and remakes the window, lays the picture
 * out in it and routes its events. An SDL event reaches WindowFormEventHook, which offers it to
 * the live forms; the form whose window it names passes it to message receivers, then the overlay,
 * then its own input or window handling. Layout is the common end of most changes of size, zoom,
 * border or device: it works out the drawing area and tells the draw device where to draw. Setters
 * that alter the handle or its stacking first make the device let go, and the Layout after them
 * attaches it again.
 */
#include "NYXWindowForm.h"
#include "platform/NYXEventWindow.h"

#include "NYXApplication.h"
#include "NYXAtExit.h"
#include "NYXEventIntf.h"
#include "NYXMainForm.h"
#include "NYXMessages.h"
#include "VEXCharset.h"
#include "VEXCommandLineHost.h"
#include "NYXDrawDevice.h"
#include "NYXWindow.h"
#include "NYXWindowInputEvents.h"
#include "NYXWindowIntf.h"
#include "platform/NYXPadInput.h"
#include "platform/NYXSurfaceVideo.h"
#include "platform/NYXSystemPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>

namespace {

std::set<void *> &AllowedReceivers()
{
    // A static inside the function exists by the first call, even when a receiver is allowed while
    // other static objects are still being built.
    static std::set<void *> allowed;
    return allowed;
}

constexpr vex_int SunkenBorder = 2;

ttstr FromUtf8(const char *text)
{
    if (!text)
        return ttstr();
    // The first call only measures, the second fills a buffer of that size. The string keeps its
    // own terminator after the n units, so c_str() below ends properly even if the conversion
    // writes none. Null text, or a count of zero or less, gives an empty string.
    vex_int n = NYXUtf8ToWideCharString(text, nullptr);
    if (n <= 0)
        return ttstr();
    std::u16string buf(static_cast<std::size_t>(n), u'\0');
    NYXUtf8ToWideCharString(text, buf.data());
    return ttstr(buf.c_str());
}

vex_int MulDiv(vex_int v, vex_int n, vex_int d)
{
    // The product is taken in 64 bits, so a large size times the zoom numerator does not overflow
    // before the division. The result is cut towards zero: 101 at 3/2 gives 303 / 2 = 151.
    return static_cast<vex_int>(static_cast<vex_int64>(v) * n / d);
}

// Video through the application object; a host that runs scripts without it (a command-line run, tests)
// starts SDL's video itself: on a display the environment names, otherwise (none named, or none of them
// answers) on the dummy driver, never on one SDL would pick that shows nothing.
bool StartVideo()
{
    if (NYXApplicationInitialized())
        return NYXEnsureVideo();
    // The host has already started SDL's video itself, so its driver is kept.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    const bool named = std::getenv("SDL_VIDEODRIVER");
    if (!named)
        SDL_SetHint(SDL_HINT_VIDEODRIVER,
                    std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ? "x11,wayland" : "dummy");
    // SDL is shut down at exit only if nothing of it ran before this point; otherwise whoever
    // started it is left to end it.
    if (SDL_WasInit(0) == 0)
        std::atexit(SDL_Quit);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // A driver the environment names is not replaced by the dummy one: its failure is returned,
    // and the form's constructor turns it into an exception.
    if (named)
        return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The forms alive now, in the order they were made. The list does not own them: the constructor
// adds a form and the destructor takes it out.
std::vector<TNYXWindowForm *> Forms;
tNYXWindowFormOverlayFactory OverlayFactory = nullptr;

// The surface's present: the frame, the form's overlay over it, then the screen.
void PresentWithOverlay(tNYXWindowSurface *surface, SDL_Texture *texture, const SDL_Rect *src, const SDL_Rect *dest)
{
    NYXRenderWindowSurface(surface, texture, src, dest);
    // Owner is an untyped pointer that MakeHandle sets to the form, which is why the cast back is
    // to this type. A surface with no owner shows just the frame.
    if (auto *form = static_cast<TNYXWindowForm *>(surface->Owner)) {
        form->DrawFrame();
        form->DrawComposition();
        if (iNYXWindowFormOverlay *overlay = form->GetOverlay())
            overlay->Draw();
    }
    SDL_RenderPresent(surface->Renderer);
}

// Whether the window's draw device has a primary layer to draw the window's area from.
bool DrawsLayers(tVEXNI_BaseWindow *window)
{
    iNYXDrawDevice *device = window ? window->GetDrawDevice() : nullptr;
    return device && device->Table->GetPrimaryLayer(device);
}

bool WindowFormEventHook(const void *sdlevent)
{
    const SDL_Event &e = *static_cast<const SDL_Event *>(sdlevent);
    // A pad coming or going concerns every form, not one window, so all are told and the event is
    // left unconsumed for others.
    if (e.type == SDL_JOYDEVICEADDED || e.type == SDL_JOYDEVICEREMOVED) {
        for (TNYXWindowForm *f : Forms)
            f->PadDevicesChanged();
        return false;
    }
    const Uint32 id = NYXEventWindowID(e);
    if (id == 0)
        return false;
    // Handling an event can make or destroy forms, so the walk goes over a copy. Each pointer is
    // looked up in the live list before it is used, since a form destroyed by an earlier handler
    // is still in the copy.
    const std::vector<TNYXWindowForm *> forms = Forms;
    for (TNYXWindowForm *f : forms)
        if (std::find(Forms.begin(), Forms.end(), f) != Forms.end() && f->HandleSDLEvent(id, &e))
            return true;
    return false;
}

// The application loop while the condition holds; a host without application object (command-line
// runs) pumps SDL and delivers the queued events itself.
void DefaultModalLoop(const std::function<bool()> &cont)
{
    if (NYXApplicationInitialized()) {
        NYXRunApplicationWhile(cont);
        return;
    }
    while (cont()) {
        SDL_Event e;
        // The wait ends after 50 ms even with no SDL event, so the condition is tested again and
        // events queued by the engine are still delivered while the user does nothing.
        if (SDL_WaitEventTimeout(&e, 50)) {
            WindowFormEventHook(&e);
            // SDL allocates the text of this event and leaves it to the receiver to free. That is
            // done after the hook, whose handlers still read it.
            if (e.type == SDL_TEXTEDITING_EXT)
                SDL_free(e.editExt.text);
        }
        NYXDeliverAllEvents();
    }
}

// The loop NYXRunModalLoop uses. NYXSetModalLoop replaces it, and an empty function brings the
// default back.
tNYXModalLoop ModalLoop = DefaultModalLoop;

} // namespace

bool NYXDispatchWindowFormEvent(const SDL_Event *event)
{
    return WindowFormEventHook(event);
}

void NYXRunModalLoop(const std::function<bool()> &cont)
{
    ModalLoop(cont);
}

void NYXSetModalLoop(tNYXModalLoop loop)
{
    ModalLoop = loop ? loop : DefaultModalLoop;
}

const std::vector<TNYXWindowForm *> &TNYXWindowForm::GetForms()
{
    return Forms;
}

void NYXSetWindowFormOverlayFactory(tNYXWindowFormOverlayFactory factory)
{
    // The constructor reads the factory, so a change affects forms made afterwards and leaves
    // existing overlays alone.
    OverlayFactory = factory;
}

extern "C" void NYXAllowMessageReceiver(void *receiver)
{
    // RegisterMessageReceiver refuses an address that has not been entered here, because
    // DeliverMessage later calls it as a function. Nothing takes an address out again; null is
    // ignored.
    if (receiver)
        AllowedReceivers().insert(receiver);
}

bool NYXIsMessageReceiverAllowed(void *receiver)
{
    return AllowedReceivers().count(receiver) != 0;
}

TNYXWindowForm *tVEXNI_Window::GetForm() const
{
    return static_cast<TNYXWindowForm *>(Form);
}

TNYXWindowForm::TNYXWindowForm(tVEXNI_BaseWindow *window) : Window(window)
{
    if (!StartVideo())
        NYXThrowExceptionMessage(u"SDL video could not start: %1", FromUtf8(SDL_GetError()));
    // a composition longer than SDL's editing event holds comes whole, with the input method's caret
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    int left = SDL_WINDOWPOS_UNDEFINED, top = SDL_WINDOWPOS_UNDEFINED;
    NYXCentreOnScreen(320, 240, left, top);
    MakeHandle(left, top, 320, 240, SDL_WINDOW_RESIZABLE);
    Surface.Video = NYXCreateSurfaceVideo([this] { RepaintNow(); });
    // The first form installs the hook and the destructor of the last one removes it, so it is
    // installed once however many forms there are.
    if (Forms.empty() && NYXApplicationInitialized())
        NYXAddApplicationEventHook(WindowFormEventHook);
    Forms.push_back(this);
    // The initialiser of a static runs once, so the exit handler is added with the first form and
    // not again for later ones.
    static const bool atexit = [] {
        // the pad devices of every form are closed at shutdown
        NYXAddAtExitHandler(1000, [] {
            for (TNYXWindowForm *f : Forms)
                f->FreePadDevice();
        });
        return true;
    }();
    (void)atexit;
    // The overlay must be there before Layout and the inner size reads below, as its bar takes
    // height from the window.
    if (OverlayFactory)
        Overlay = OverlayFactory(this);
    NYXReadWindowInputOptions();
    Layout();
    RequestedInnerWidth = GetInnerWidth();
    RequestedInnerHeight = GetInnerHeight();
    NYXAddFormListEntry(this);
}

void TNYXWindowForm::MakeHandle(int x, int y, int w, int h, uint32_t flags)
{
    // The window starts hidden whatever flags are passed; showing it is left to the caller, as
    // RecreateHandle does through SetVisible.
    Handle = SDL_CreateWindow(VEXToUtf8(NYXGetApplicationTitle()).c_str(), x, y, w, h, SDL_WINDOW_HIDDEN | flags);
    if (!Handle) {
        NYXNoteWindowNotMade();
        NYXThrowExceptionMessage(u"SDL window could not be made: %1", FromUtf8(SDL_GetError()));
    }
    if (!NYXInitWindowSurface(Surface, Handle)) {
        // A window without a renderer is of no use to the form, so it goes at once and Handle is
        // null again before the exception leaves.
        SDL_DestroyWindow(Handle);
        Handle = nullptr;
        NYXThrowExceptionMessage(u"SDL renderer could not be made: %1", FromUtf8(SDL_GetError()));
    }
    // Set for every new handle, so that a remade window also draws the overlay and finds its form.
    Surface.Owner = this;
    Surface.Present = PresentWithOverlay;
}

void TNYXWindowForm::RecreateHandle(uint32_t flags)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(Handle, &x, &y);
    SDL_GetWindowSize(Handle, &w, &h);
    // Border and visibility are read from the old window while it still exists, to be carried over
    // to the new one.
    const Uint32 old = SDL_GetWindowFlags(Handle);
    const std::string title = SDL_GetWindowTitle(Handle);
    // what was made with the old renderer goes first
    if (Overlay)
        Overlay->ReleaseRenderer();
    FreeComposition();
    // Only the texture of the video belongs to the old renderer. The video object itself outlives
    // the change: its pointer is kept here and put back into the surface once the new handle
    // stands.
    tNYXSurfaceVideo *video = Surface.Video;
    NYXReleaseSurfaceVideoTexture(video);
    NYXDoneWindowSurface(Surface);
    SDL_Window *gone = Handle;
    Handle = nullptr;
    MakeHandle(x, y, w, h, flags);
    SDL_DestroyWindow(gone); // after the new one exists: the application never sees no window at all
    Surface.Video = video;
    SDL_SetWindowTitle(Handle, title.c_str());
    SDL_SetWindowBordered(Handle, (old & SDL_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(Handle, StayOnTop ? SDL_TRUE : SDL_FALSE);
    ApplyMaskRegion();
    if (old & SDL_WINDOW_SHOWN)
        SetVisible(true);
}

void TNYXWindowForm::SetOverlay(iNYXWindowFormOverlay *overlay)
{
    // The form owns its overlay and deletes the one it replaces. Setting the same one again must
    // stop here, or it would be deleted and then kept.
    if (overlay == Overlay)
        return;
    delete Overlay;
    Overlay = overlay;
    OverlayChanged();
}

vex_int TNYXWindowForm::GetBarHeight() const
{
    return Overlay ? std::max<vex_int>(0, Overlay->GetBarHeight()) : 0;
}

void TNYXWindowForm::OverlayChanged()
{
    // A new overlay or bar height moves the drawing area, so the layout comes before the repaint
    // that uses it.
    Layout();
    RepaintNow();
}

bool TNYXWindowForm::HandleSDLEvent(uint32_t windowid, const SDL_Event *event)
{
    // False tells the hook to try the next form; true ends the search.
    if (!Handle || SDL_GetWindowID(Handle) != windowid)
        return false;
    // the key states see every key of the window, whoever takes it
    if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP)
        NYXSetKeyStateFromEvent(&event->key);
    // the receivers see every event of the window first; a true answer consumes it
    if (DeliverMessage(event->type, 0, static_cast<int64_t>(reinterpret_cast<std::intptr_t>(event))))
        return true;
    if (Overlay && Overlay->HandleEvent(*event))
        return true;
    // Reached only when neither a receiver nor the overlay took the press, but before the Enabled
    // test, so a press on a disabled form gets here too.
    if (event->type == SDL_MOUSEBUTTONDOWN)
        TakeFocusOnPress();
    if (event->type != SDL_WINDOWEVENT) {
        // a form disabled by another one's modal showing takes no input
        if (!Enabled) {
            // SDL allocates the dropped name or text for the receiver to free. The event is
            // swallowed here, so no later handler would do it.
            if (event->type == SDL_DROPFILE || event->type == SDL_DROPTEXT)
                SDL_free(event->drop.file);
            return true;
        }
        return HandleInputEvent(*event);
    }
    // The shown state is brought up to date first, so that the check for minimised forms after it
    // sees this event's effect.
    NoteShownState(event->window.event);
    NYXCheckFormsMinimized(); // the drawing step runs only once a tool form has a window
    switch (event->window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        // With no primary layer the device draws nothing: the uncovered area is cleared here, or it
        // would keep whatever lay over it (a message box, another window).
        if (DrawsLayers(Window))
            RepaintNow();
        else if (Surface.Renderer)
            NYXPresentSurface(&Surface, nullptr, nullptr, nullptr);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Layout();
        if (Window)
            NYXPostWindowInputEvent(Window, NYX_IEPT_REPLACE, nyxwindowevents::tResize{});
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // GetWindowActive reads this beside SDL's own focus.
        FocusSeen = true;
        if (GetFullScreenMode()) {
            // the full-screen window came up: the modal forms show over it again
            NYXRestoreModalWindowsAtAppActivate();
            NYXPostRestackWindowForms();
        }
        AcquireImeControl();
        if (PadDevice && Window)
            PadDevice->Flush();
        if (Window)
            NYXPostWindowActivateEvent(Window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        FocusSeen = false;
        ReleaseImeControl();
        if (PadDevice && Window)
            PadDevice->Disarm();
        if (Window) {
            NYXPostWindowActivateEvent(Window, false);
            NYXPostReleaseCaptureEvent(Window);
        }
        break;
    case SDL_WINDOWEVENT_ENTER:
        ApplyCursor(PaintBoxCursor);
        MouseEntered(true);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        MouseEntered(false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        CloseByUser();
        break;
    default:
        // Other window events, such as shown, hidden, minimised and restored, were noted above but
        // are not consumed, so the hook's caller may still act on them.
        return false;
    }
    return true;
}

TNYXWindowForm::~TNYXWindowForm()
{
    NYXRemoveFormListEntry(this);
    // Out of the list before anything is torn down, so the event hook no longer finds this form
    // while its parts go.
    Forms.erase(std::remove(Forms.begin(), Forms.end(), this), Forms.end());
    if (Forms.empty() && NYXApplicationInitialized())
        NYXRemoveApplicationEventHook(WindowFormEventHook);
    // Receivers are told while the window still exists. The first parameter is 1 here and 0 when
    // HandleChange sends the same message for a handle that is only changing.
    DeliverMessage(NYX_WM_BEFORE_HANDLE_CHANGE, 1, 0);
    CleanupFullScreen();
    NYXRemoveModalWindowForm(this);
    FreePadDevice();
    NYXDestroySurfaceVideo(Surface.Video);
    // Overlay and composition go before the surface, as in RecreateHandle: what they made with the
    // renderer must be released while it exists.
    delete Overlay;
    Overlay = nullptr;
    FreeComposition();
    NYXDoneWindowSurface(Surface);
    if (Handle) {
        // Asked before the window is destroyed, since afterwards SDL can no longer name it as the
        // focused one.
        const bool focused = SDL_GetKeyboardFocus() == Handle;
        SDL_DestroyWindow(Handle);
        Handle = nullptr;
        if (focused)
            PassFocusOn();
    }
}

void TNYXWindowForm::Detach()
{
    // The device must let go of the surface while Window still leads to it. With Window null,
    // Layout and RepaintNow stop short of the device, and the form stays, hidden, until it is
    // destroyed.
    if (Window)
        if (iNYXDrawDevice *d = Window->GetDrawDevice())
            d->Table->SetOutputWindow(d, nullptr, 0);
    Window = nullptr;
    AttachedDevice = nullptr;
    HideHandle();
}

ttstr TNYXWindowForm::GetCaption() const
{
    return FromUtf8(SDL_GetWindowTitle(Handle));
}

void TNYXWindowForm::SetCaption(const ttstr &caption)
{
    SDL_SetWindowTitle(Handle, VEXToUtf8(caption).c_str());
}

void TNYXWindowForm::GetBounds(vex_int &l, vex_int &t, vex_int &w, vex_int &h) const
{
    int x = 0, y = 0, cw = 0, ch = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(Handle, &x, &y);
    SDL_GetWindowSize(Handle, &cw, &ch);
    // SDL's position and size cover the client area, while bounds include the frame. A client of
    // 640x480 at (100, 130) with borders of 30 on top and 4 elsewhere gives (96, 100) and 648x514.
    // If SDL cannot tell the borders they count as zero.
    if (SDL_GetWindowBordersSize(Handle, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    l = x - left;
    t = y - top;
    w = cw + left + right;
    h = ch + top + bottom;
}

void TNYXWindowForm::SetBounds(vex_int l, vex_int t, vex_int w, vex_int h)
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(Handle, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    // A limit of zero or less is no limit. The maximum is applied after the minimum, so it wins
    // where the two conflict.
    if (MinWidth > 0) w = std::max(w, MinWidth);
    if (MinHeight > 0) h = std::max(h, MinHeight);
    if (MaxWidth > 0) w = std::min(w, MaxWidth);
    if (MaxHeight > 0) h = std::min(h, MaxHeight);
    SDL_SetWindowPosition(Handle, l + left, t + top);
    // The reverse of GetBounds: the frame is taken off again, and at least one pixel is kept each
    // way however small the bounds are.
    SDL_SetWindowSize(Handle, std::max(1, w - left - right), std::max(1, h - top - bottom));
    Layout();
}

void TNYXWindowForm::ApplyConstraints()
{
    vex_int l, t, w, h;
    // Reading the bounds and setting them unchanged sends them through the limits in SetBounds.
    GetBounds(l, t, w, h);
    SetBounds(l, t, w, h);
}

vex_int TNYXWindowForm::GetInnerWidth() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(Handle, &w, &h);
    // A sunken edge takes SunkenBorder on both sides: a client 640 wide has an inner width of 636.
    return std::max(0, w - (InnerSunken ? 2 * SunkenBorder : 0));
}

vex_int TNYXWindowForm::GetInnerHeight() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(Handle, &w, &h);
    // The overlay's bar counts against the height alone: 480 high with a bar of 24 and a sunken
    // edge leaves 480 - 24 - 4 = 452.
    return std::max<vex_int>(0, h - GetBarHeight() - (InnerSunken ? 2 * SunkenBorder : 0));
}

void TNYXWindowForm::SetInnerSize(vex_int w, vex_int h)
{
    // The size asked for is kept apart from the real one, which the window manager may make
    // different.
    RequestedInnerWidth = w;
    RequestedInnerHeight = h;
    const vex_int extra = InnerSunken ? 2 * SunkenBorder : 0;
    SDL_SetWindowSize(Handle, std::max(1, w + extra), std::max<vex_int>(1, h + extra + GetBarHeight()));
    Layout();
}

void TNYXWindowForm::SetInnerSunken(bool b)
{
    InnerSunken = b;
    Layout();
}

void TNYXWindowForm::SetLayerPosition(vex_int l, vex_int t)
{
    LayerLeft = l;
    LayerTop = t;
    Layout();
}

void TNYXWindowForm::SetZoom(vex_int numer, vex_int denom)
{
    // The zoom is kept in lowest terms: 6/4 becomes 3/2.
    const vex_int g = std::gcd(numer, denom);
    RequestedZoomNumer = numer / g;
    RequestedZoomDenom = denom / g;
    // in full screen the requested zoom waits until full screen ends
    if (GetFullScreenMode())
        return;
    ZoomNumer = RequestedZoomNumer;
    ZoomDenom = RequestedZoomDenom;
    Layout();
}

void TNYXWindowForm::HandleChange(bool before)
{
    // the device lets go of the surface and takes it again at the next layout
    AttachedDevice = nullptr;
    HasDest = false;
    if (before) {
        // Both steps of the change clear AttachedDevice, so the Layout that follows sees the
        // device as new and hands it the surface again. Callers therefore go in the order
        // HandleChange(true), the change, HandleChange(false), Layout.
        if (Window)
            if (iNYXDrawDevice *d = Window->GetDrawDevice())
                d->Table->SetOutputWindow(d, nullptr, 0);
        FreePadDevice();
        DeliverMessage(NYX_WM_BEFORE_HANDLE_CHANGE, 0, 0);
    } else
        DeliverMessage(NYX_WM_AFTER_HANDLE_CHANGE, 0, static_cast<int64_t>(reinterpret_cast<std::intptr_t>(&Surface)));
}

void TNYXWindowForm::SetBorderStyle(vex_int style)
{
    HandleChange(true);
    // tool windows are a kind of window SDL sets only when it makes one
    auto tool = [](vex_int s) { return s == 4 || s == 5; };
    // Compared before BorderStyle is overwritten. Going from 2 to 5 crosses the line between tool
    // and ordinary windows and remakes the handle; going from 4 to 5 does not.
    const bool retype = tool(style & 0xFF) != tool(BorderStyle);
    BorderStyle = style & 0xFF;
    if (retype)
        RecreateHandle((tool(BorderStyle) ? SDL_WINDOW_UTILITY : 0) | SDL_WINDOW_RESIZABLE);
    // Set after any remake, because RecreateHandle carries over the old window's border and makes
    // the new one resizable.
    SDL_SetWindowBordered(Handle, BorderStyle == 0 ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(Handle, (BorderStyle == 2 || BorderStyle == 5) ? SDL_TRUE : SDL_FALSE);
    HandleChange(false);
    Layout();
}

void TNYXWindowForm::SetStayOnTop(bool b)
{
    HandleChange(true);
    StayOnTop = b;
    ApplyTopMostBand();
    HandleChange(false);
    Layout();
}

void TNYXWindowForm::ApplyTopMostBand()
{
    // Any one of the three reasons keeps the window on top, so dropping one does not lower a form
    // another still holds up. Code that changes a reason calls this again.
    InTopMostBand = StayOnTop || KeptAboveFullScreen || NYXGetApplicationStayOnTop();
    SDL_SetWindowAlwaysOnTop(Handle, InTopMostBand ? SDL_TRUE : SDL_FALSE);
}

void TNYXWindowForm::ApplicationStayOnTopChanged(bool)
{
    ApplyTopMostBand();
}

void TNYXWindowForm::SetKeptAboveFullScreen(bool keep)
{
    KeptAboveFullScreen = keep;
    ApplyTopMostBand();
    if (keep && GetVisible())
        NYXRaiseWindowWithoutActivation(Handle);
}

bool TNYXWindowForm::GetWindowActive() const
{
    // Either sign is enough: SDL moves its focus before the form handles the event for it, so the
    // two can differ for a moment.
    return Handle && (SDL_GetKeyboardFocus() == Handle || FocusSeen);
}

void TNYXWindowForm::BringToFront()
{
    SDL_RaiseWindow(Handle);
}

void TNYXWindowForm::InvalidateDrawing()
{
    // Forgetting the device makes Layout attach it again even though it is the same one.
    AttachedDevice = nullptr;
    Layout();
    RepaintNow();
}

void TNYXWindowForm::SetPaintBoxSize(vex_int w, vex_int h)
{
    // a picture of another size starts at its top left
    if (w != ScrolledWidth || h != ScrolledHeight)
        ScrollX = ScrollY = 0;
    // The last size given here is kept separately because Layout overwrites PaintWidth and
    // PaintHeight with the device's source size, which would spoil the comparison above.
    ScrolledWidth = w;
    ScrolledHeight = h;
    PaintWidth = w;
    PaintHeight = h;
    Layout();
}

void TNYXWindowForm::Layout()
{
    int cw = 0, ch = 0;
    SDL_GetWindowSize(Handle, &cw, &ch);
    const vex_int b = InnerSunken ? SunkenBorder : 0;
    const vex_int bar = GetBarHeight();
    iNYXDrawDevice *d = Window ? Window->GetDrawDevice() : nullptr;
    if (d) {
        int32_t sw = 0, sh = 0;
        d->Table->GetSourceSize(d, &sw, &sh);
        PaintWidth = sw;
        PaintHeight = sh;
    }
    // The layer offset is zoomed along with the picture: an offset of 10 and a width of 800 at 3/2
    // make 1215.
    ZoomedWidth = MulDiv(LayerLeft + PaintWidth, ZoomNumer, ZoomDenom);
    ZoomedHeight = MulDiv(LayerTop + PaintHeight, ZoomNumer, ZoomDenom);
    HorzBar = VertBar = false;
    if (GetFullScreenMode()) {
        // the picture centred on the screen
        Surface.AreaLeft = FullScreenArea.left;
        Surface.AreaTop = FullScreenArea.top;
        Surface.AreaWidth = FullScreenArea.right - FullScreenArea.left;
        Surface.AreaHeight = FullScreenArea.bottom - FullScreenArea.top;
    } else {
        const vex_int innerw = std::max(0, cw - 2 * b), innerh = std::max<vex_int>(0, ch - bar - 2 * b);
        // a bar takes room from the other direction, which may then need its bar as well
        if (ShowScrollBars)
            for (int pass = 0; pass < 2; pass++) {
                // If a bar took 16, an 800x700 picture in an 800x600 area would first need only
                // the vertical bar; that leaves 784 across, so the second pass adds the horizontal
                // one. One pass would miss it.
                HorzBar = ZoomedWidth > innerw - (VertBar ? NYXScrollBarSize : 0);
                VertBar = ZoomedHeight > innerh - (HorzBar ? NYXScrollBarSize : 0);
            }
        Surface.AreaLeft = b;
        Surface.AreaTop = bar + b;
        Surface.AreaWidth = std::max<vex_int>(0, innerw - (VertBar ? NYXScrollBarSize : 0));
        Surface.AreaHeight = std::max<vex_int>(0, innerh - (HorzBar ? NYXScrollBarSize : 0));
    }
    // Scrolling stops where the picture's far edge meets the area's. Without a bar the position
    // returns to 0, as in full screen, where both flags stay false.
    ScrollX = HorzBar ? std::clamp<vex_int>(ScrollX, 0, std::max<vex_int>(0, ZoomedWidth - Surface.AreaWidth)) : 0;
    ScrollY = VertBar ? std::clamp<vex_int>(ScrollY, 0, std::max<vex_int>(0, ZoomedHeight - Surface.AreaHeight)) : 0;
    if (!Window)
        return;
    Window->ResetVideoOverlayRectangles();
    if (!d)
        return;
    const vex_int sw = PaintWidth, sh = PaintHeight;
    // the device is told only of changes: attaching it again drops its drawer
    if (d != AttachedDevice) {
        AttachedDevice = d;
        // A newly attached device has not been given a rectangle, so the comparison below must not
        // hold it back.
        HasDest = false;
        d->Table->SetOutputWindow(d, &Surface, NYXIsMainWindow(Window) ? 1 : 0);
    }
    // Relative to the area's corner. The right edge is the zoomed sum, not the zoomed width added
    // to the left: offset 1 and width 3 at 3/2 give 1 and 6, so it agrees with ZoomedWidth,
    // whereas adding separately rounded parts would give 5.
    const tNYXRect dest{MulDiv(LayerLeft, ZoomNumer, ZoomDenom) - ScrollX, MulDiv(LayerTop, ZoomNumer, ZoomDenom) - ScrollY,
                        MulDiv(LayerLeft + sw, ZoomNumer, ZoomDenom) - ScrollX,
                        MulDiv(LayerTop + sh, ZoomNumer, ZoomDenom) - ScrollY};
    if (HasDest && dest.left == LastDest.left && dest.top == LastDest.top && dest.right == LastDest.right &&
        dest.bottom == LastDest.bottom)
        return;
    HasDest = true;
    LastDest = dest;
    d->Table->SetOutputRect(d, &dest);
}

void TNYXWindowForm::RepaintNow()
{
    if (!Window)
        return;
    // The rectangle starts at 0, 0 because it is measured from the drawing area, not from the
    // window. The update is then delivered at once rather than left in the queue.
    const tNYXRect all{0, 0, Surface.AreaWidth, Surface.AreaHeight};
    Window->RequestInvalidation(all);
    NYXDeliverWindowUpdates();
}

void TNYXWindowForm::RegisterMessageReceiver(vex_int mode, void *receiver, void *userdata)
{
    auto same = [&](const tReceiver &r) { return r.Receiver == receiver; };
    switch (mode & 0xFF) {
    case 0:
        if (!NYXIsMessageReceiverAllowed(receiver))
            NYXThrowExceptionMessage(NYXInvalidParam);
        // Registering the same receiver twice keeps the first entry with its user data, so it is
        // called once per message.
        if (std::none_of(Receivers.begin(), Receivers.end(), same))
            Receivers.push_back({receiver, userdata});
        break;
    case 1:
        Receivers.erase(std::remove_if(Receivers.begin(), Receivers.end(), same), Receivers.end());
        break;
    default:
        break;
    }
}

bool TNYXWindowForm::DeliverMessage(uint32_t message, uint64_t wparam, int64_t lparam)
{
    bool consumed = false;
    // Every receiver in the copy gets the message, even after one has consumed it, and each gets a
    // fresh struct, so changes one makes to it do not reach the next.
    const std::vector<tReceiver> list = Receivers; // receivers may unregister while called
    for (const tReceiver &r : list) {
        tNYXWindowMessage m{message, wparam, lparam, 0};
        if (reinterpret_cast<tNYXWindowMessageReceiver>(r.Receiver)(r.UserData, &m))
            consumed = true;
    }
    return consumed;
}
