#include "visual/NYXWindow.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"
#include "forms/NYXWindowForm.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXWindowInputEvents.h"
#include "visual/platform/NYXPassThroughDrawDevice.h"

// --- the native window -----------------------------------------------------------------------------------

tVEXNI_Window::tVEXNI_Window()
{
    Interface.Table = &Table;
    Interface.Self = this;
}

tVEXNI_Window::~tVEXNI_Window()
{
    delete Form;
}

vex_int32 tVEXNI_Window::Construct(vex_int, tVEXVariant **, iVEXDispatch2 *owner)
{
    ConstructListedWindow(owner, &Interface);
    Form = new TNYXWindowForm(this);
    ResetDrawDevice();
    return VEX_STATUS_OK;
}

void tVEXNI_Window::Invalidate()
{
    InvalidateListedWindow();
    if (Form) {
        Form->Detach();
        delete Form;
        Form = nullptr;
    }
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
    return Form && Form->GetVisible();
}

void tVEXNI_Window::NotifyPictureResized()
{
    iNYXDrawDevice *d = GetDrawDevice();
    if (!Form || !d)
        return;
    int32_t w = 0, h = 0;
    d->Table->GetSourceSize(d, &w, &h);
    Form->SetPaintBoxSize(w, h);
}

void tVEXNI_Window::CloseQueryDelivered()
{
    if (!CloseAnswer || !Owner)
        return;
    CloseAnswer = false;
    iVEXDispatch2 *owner = Owner;
    owner->AddRef();
    owner->InvalidateMember(0, nullptr, nullptr, owner);
    owner->Release();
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
    const bool down = name == u"onKeyDown", up = name == u"onKeyUp", press = name == u"onKeyPress";
    if (!down && !up && !press)
        NYXThrowExceptionMessage(NYXSpecifiedEventNameIsUnknown, name);
    if (!params)
        NYXThrowExceptionMessage(NYXSpecifiedEventNeedsParameter, name);
    auto read = [&](const vex_char *member) {
        tVEXVariant v;
        if (params->GetMember(VEX_FLAG_MUST_EXIST, member, nullptr, &v, params) < 0)
            NYXThrowExceptionMessage(NYXSpecifiedEventNeedsParameter2, name, ttstr(member));
        return v.AsInteger();
    };
    const vex_int key = static_cast<vex_int>(read(u"key"));
    if (press) {
        // the whole UTF-16 unit, not only its low byte
        NYXPostWindowInputEvent(this, 0, nyxwindowevents::tKeyPress{static_cast<char16_t>(key & 0xFFFF)});
        return;
    }
    const vex_uint32 shift = static_cast<vex_uint32>(read(u"shift"));
    if (down)
        NYXPostWindowInputEvent(this, 0, nyxwindowevents::tKeyDown{key & 0xFFFF, shift});
    else
        NYXPostWindowInputEvent(this, 0, nyxwindowevents::tKeyUp{key & 0xFFFF, shift});
}

const tNYXWindowTable tVEXNI_Window::Table = [] {
    auto from = [](iNYXWindow *w) { return static_cast<tInterface *>(w)->Self; };
    (void)from;
    tNYXWindowTable t{};
    t.SizeOfSelf = sizeof(tNYXWindowTable);
    t.Version = NYX_WINDOW_VERSION;
    t.NotifyPictureResized = [](iNYXWindow *w) { static_cast<tInterface *>(w)->Self->NotifyPictureResized(); };
    t.SetDefaultMouseCursor = [](iNYXWindow *) {};
    t.SetMouseCursor = [](iNYXWindow *, int32_t) {};
    t.GetCursorPos = [](iNYXWindow *, int32_t *x, int32_t *y) { *x = *y = 0; };
    t.SetCursorPos = [](iNYXWindow *, int32_t, int32_t) {};
    t.ReleaseWindowCapture = [](iNYXWindow *) {};
    t.SetHintText = [](iNYXWindow *, const tNYXPluginString *) {};
    t.SetAttentionPoint = [](iNYXWindow *, tNYXPluginLayer *, int32_t, int32_t) {};
    t.ClearAttentionPoint = [](iNYXWindow *) {};
    t.SetImeMode = [](iNYXWindow *, int32_t) {};
    t.ResetImeMode = [](iNYXWindow *) {};
    t.RequestUpdate = [](iNYXWindow *w) {
        tVEXNI_Window *self = static_cast<tInterface *>(w)->Self;
        self->NotifyPictureResized();
        self->RequestUpdate();
    };
    t.GetOwnerObject = [](iNYXWindow *w) -> tNYXPluginDispatch * {
        return static_cast<tInterface *>(w)->Self->GetOwnerNoAddRef();
    };
    return t;
}();
