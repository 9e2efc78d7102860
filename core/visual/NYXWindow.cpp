/*
 * Connects a script window object to its on-screen form, and offers the same window to other code
 * as a table of plain functions. Construct lists the window, makes the form and then marks its
 * drawing stale; later calls from script, the controller or the table mostly end at the Form
 * pointer. Form can be null while the object still lives, because Invalidate and ClearForm reset
 * it, so it is tested before each use. Calls through the table carry an iNYXWindow pointer, which
 * tInterface::Self turns back into the window.
 */
#include "NYXWindow.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"
#include "NYXBaseBitmap.h"
#include "NYXLayerClass.h"
#include "NYXLayerIntf.h"
#include "NYXVisualFormHooks.h"
#include "NYXWindowInputEvents.h"
#include "platform/NYXPassThroughDrawDevice.h"

#include <SDL.h>

// --- the native window -----------------------------------------------------------------------------------

tVEXNI_Window::tVEXNI_Window()
{
    Interface.Table = &Table;
    Interface.Self = this;
}

tVEXNI_Window::~tVEXNI_Window()
{
    NYXVisualFormHooks.DetachAndFreeWindowForm(Form);
}

vex_int32 tVEXNI_Window::Construct(vex_int, tVEXVariant **, iVEXDispatch2 *owner)
{
    // The form has to exist before ResetDrawDevice, which does nothing while Form is null.
    // Arguments from the script are ignored.
    ConstructListedWindow(owner, &Interface);
    Form = NYXVisualFormHooks.MakeWindowForm(this);
    ResetDrawDevice();
    return VEX_STATUS_OK;
}

void tVEXNI_Window::Invalidate()
{
    InvalidateListedWindow();
    // Form is cleared before the hook runs, so code that calls back into this window while the
    // form goes down finds none. Source events are cancelled while Owner is still set, since Owner
    // identifies them.
    iNYXWindowForm *form = Form;
    Form = nullptr;
    NYXVisualFormHooks.DetachAndFreeWindowForm(form);
    if (Owner) NYXCancelSourceEvents(Owner);
    NYXCancelInputEvents(this);
    Owner = nullptr;
    tVEXNI_BaseWindow::Invalidate();
}

bool tVEXNI_Window::GetWindowActive()
{
    return Form && Form->GetWindowActive();
}

void tVEXNI_Window::ResetDrawDevice()
{
    if (Form) Form->InvalidateDrawing();
}

bool tVEXNI_Window::CanDeliverEvents()
{
    return Form && Form->GetVisible() && Form->GetFormEnabled();
}

vex_int tVEXNI_Window::GetDefaultImeMode()
{
    return Form ? Form->GetDefaultImeMode() : 0;
}

void tVEXNI_Window::NotifyPictureResized()
{
    iNYXDrawDevice *d = GetDrawDevice();
    if (!Form || !d)
        return;
    // Zeros stand if the device leaves the outputs untouched, and the paint box then becomes 0 by
    // 0.
    int32_t w = 0, h = 0;
    d->Table->GetSourceSize(d, &w, &h);
    Form->SetPaintBoxSize(w, h);
}

void tVEXNI_Window::OnCloseQueryCalled(bool canclose)
{
    if (Form) Form->OnCloseQueryCalled(canclose);
}

void tVEXNI_Window::Tick()
{
    if (Form) Form->TickBeat();
}

void tVEXNI_Window::CheckNotFullScreenProperty() const
{
    if (Form && Form->GetFullScreenMode())
        NYXThrowExceptionMessage(NYXInvalidPropertyInFullScreen);
}

void tVEXNI_Window::CheckNotFullScreenMethod() const
{
    if (Form && Form->GetFullScreenMode())
        NYXThrowExceptionMessage(NYXInvalidMethodInFullScreen);
}

void tVEXNI_Window::ShowModal()
{
    CheckNotFullScreenMethod();
    if (!Form)
        return;
    // Drops queued input first, so events from before the modal state are not delivered during it.
    // The full-screen check above throws earlier and leaves the queue as it was.
    NYXCancelAllWindowsInputEvents();
    Form->ShowWindowAsModal();
}

void tVEXNI_Window::SetMaskRegion(vex_uint32 threshold)
{
    if (!Form)
        return;
    iNYXDrawDevice *d = GetDrawDevice();
    tVEXNI_BaseLayer *primary = d ? d->Table->GetPrimaryLayer(d) : nullptr;
    // dynamic_cast gives null for a null pointer too, so a missing device, a missing primary layer
    // and a layer of another type all end in the same exception.
    const auto *layer = dynamic_cast<const tVEXNI_Layer *>(primary);
    if (!layer)
        NYXThrowExceptionMessage(NYXWindowHasNoLayer);
    std::vector<tNYXRect> rects;
    layer->CreateMaskRgn(threshold).ForEach([&](const tNYXRect &r) { rects.push_back(r); });
    Form->SetMaskRegion(rects);
}

void tVEXNI_Window::SetZoom(vex_int numer, vex_int denom)
{
    // a zero or negative part would divide the layout by zero or mirror it
    if (numer <= 0 || denom <= 0)
        NYXThrowExceptionMessage(NYXInvalidParam);
    if (Form) Form->SetZoom(numer, denom);
}

void tVEXNI_Window::Update()
{
    if (Form) Form->RepaintNow();
}

void tVEXNI_Window::Close()
{
    if (Form) Form->CloseByRequest();
}

void tVEXNI_Window::PostInputEvent(const ttstr &name, iVEXDispatch2 *params)
{
    if (!Form)
        return;
    // Names must match exactly, case included. Without a form the call has already returned, so a
    // wrong name raises only while there is one.
    const bool down = name == u"onKeyDown", up = name == u"onKeyUp", press = name == u"onKeyPress";
    if (!down && !up && !press)
        NYXThrowExceptionMessage(NYXSpecifiedEventNameIsUnknown, name);
    if (!params)
        NYXThrowExceptionMessage(NYXSpecifiedEventNeedsParameter, name);
    // Reads one required member as an integer. A negative status raises an exception that names
    // both the event and the member.
    auto read = [&](const vex_char *member) {
        tVEXVariant v;
        if (params->GetMember(VEX_FLAG_MUST_EXIST, member, nullptr, &v, params) < 0)
            NYXThrowExceptionMessage(NYXSpecifiedEventNeedsParameter2, name, ttstr(member));
        return v.AsInteger();
    };
    const vex_int key = static_cast<vex_int>(read(u"key"));
    if (press) {
        // the whole UTF-16 unit, not only its low byte
        Form->PostKeyPress(static_cast<char16_t>(key & 0xFFFF));
        return;
    }
    // onKeyPress has returned by now, so only the other two events need a shift member. Key up
    // keeps the low seven bits: 0x181 becomes 0x01.
    const vex_uint32 shift = static_cast<vex_uint32>(read(u"shift"));
    if (down)
        Form->InternalKeyDown(key & 0xFFFF, shift);
    else
        Form->InternalKeyUp(key & 0xFFFF, shift & 0x7F);
}

namespace {
// The downcast holds because Table is private to the class and is attached only to the tInterface
// inside a tVEXNI_Window.
tVEXNI_Window *from(iNYXWindow *w)
{
    return static_cast<tVEXNI_Window::tInterface *>(w)->Self;
}
} // namespace

const tNYXWindowTable tVEXNI_Window::Table = [] {
    // Value initialisation leaves null any entry that is not assigned below.
    tNYXWindowTable t{};
    t.SizeOfSelf = sizeof(tNYXWindowTable);
    t.Version = NYX_WINDOW_VERSION;
    t.NotifyPictureResized = [](iNYXWindow *w) { static_cast<tInterface *>(w)->Self->NotifyPictureResized(); };
    t.SetDefaultMouseCursor = [](iNYXWindow *w) {
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->SetDefaultMouseCursor();
    };
    t.SetMouseCursor = [](iNYXWindow *w, int32_t cursor) {
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->SetMouseCursor(cursor);
    };
    t.GetCursorPos = [](iNYXWindow *w, int32_t *x, int32_t *y) {
        vex_int xx = 0, yy = 0;
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->GetCursorPos(xx, yy);
        *x = static_cast<int32_t>(xx);
        *y = static_cast<int32_t>(yy);
    };
    t.SetCursorPos = [](iNYXWindow *w, int32_t x, int32_t y) {
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->SetCursorPos(x, y);
    };
    t.ReleaseWindowCapture = [](iNYXWindow *) { SDL_CaptureMouse(SDL_FALSE); };
    t.SetHintText = [](iNYXWindow *w, const tNYXPluginString *text) {
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->SetHintText(text ? *text : ttstr());
    };
    t.SetAttentionPoint = [](iNYXWindow *w, tNYXPluginLayer *layer, int32_t x, int32_t y) {
        iNYXWindowForm *f = from(w)->GetFormIntf();
        if (!f)
            return;
        // Without a layer or a main image the form gets an empty face and height 0.
        ttstr face;
        vex_int height = 0;
        if (layer) {
            layer->ApplyFont(); // a font set but not yet drawn with is the layer's font all the same
            if (const tNYXNativeBaseBitmap *image = layer->GetMainImage()) {
                face = image->GetFont().Face;
                height = image->GetFont().Height;
            }
        }
        f->SetAttentionPoint(x, y, face, height);
    };
    t.ClearAttentionPoint = [](iNYXWindow *w) {
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->ClearAttentionPoint();
    };
    t.SetImeMode = [](iNYXWindow *w, int32_t mode) {
        // Only the low byte of the mode passes, so 0x102 arrives as 2.
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->SetImeMode(mode & 0xFF);
    };
    t.ResetImeMode = [](iNYXWindow *w) {
        if (iNYXWindowForm *f = from(w)->GetFormIntf()) f->ResetImeMode();
    };
    t.RequestUpdate = [](iNYXWindow *w) {
        tVEXNI_Window *self = static_cast<tInterface *>(w)->Self;
        // The paint box takes the device's current source size before the update is requested, so
        // the repaint does not start from an old size.
        self->NotifyPictureResized();
        self->RequestUpdate();
    };
    t.GetOwnerObject = [](iNYXWindow *w) -> tNYXPluginDispatch * {
        return static_cast<tInterface *>(w)->Self->GetOwnerNoAddRef();
    };
    return t;
}();
