/*
 * Gives scripts a Window with no screen behind it. Construct makes the draw device and binds it to
 * Interface, a function table through which the device calls back into the window; most slots note
 * the request as text, and some also move the stored cursor, refit the output rectangle or queue
 * an update. A queued update comes back through DeliverUpdate, which runs the device. Invalidate
 * unbinds the device before destroying it, and the methods that use the device do nothing while it
 * is null.
 */
#include "NYXHeadlessWindow.h"
#include "platform/NYXPassThroughDrawDevice.h"

#include "NYXEventIntf.h"
#include "VEXCommandLineHost.h"
#include "VEXGccWarnings.h"

tVEXNI_HeadlessWindow::tVEXNI_HeadlessWindow()
{
    // Self leads from the plain interface pointer of a table call back to the window, so both
    // fields must be set before the device sees Interface.
    Interface.Table = &Table;
    Interface.Self = this;
}

tVEXNI_HeadlessWindow::~tVEXNI_HeadlessWindow()
{
    // Covers a window deleted without Invalidate; after Invalidate, Device is null and is not
    // destroyed a second time.
    NYXRemoveWindowUpdate(this);
    if (Device) Device->Destroy();
}

vex_int32 tVEXNI_HeadlessWindow::Construct(vex_int, tVEXVariant **, iVEXDispatch2 *owner)
{
    Owner = owner;
    Device = new tNYXHeadlessDrawDevice();
    DrawDevice = Device->GetInterface();
    Device->BindWindow(&Interface);
    return VEX_STATUS_OK;
}

void tVEXNI_HeadlessWindow::Invalidate()
{
    ReleaseVideoOverlays();
    // Needs Owner, so it must come before Owner is cleared below.
    if (Owner) NYXCancelSourceEvents(Owner);
    NYXCancelInputEvents(this);
    NYXRemoveWindowUpdate(this);
    if (Device) {
        // The device lets go of Interface while the window is still whole; clearing both pointers
        // afterwards turns later updates into no-ops.
        Device->BindWindow(nullptr);
        Device->Destroy();
        Device = nullptr;
        DrawDevice = nullptr;
    }
    Owner = nullptr;
    tVEXNI_BaseWindow::Invalidate();
}

void tVEXNI_HeadlessWindow::DeliverUpdate()
{
    if (!Device) return;
    Device->Update();
    Device->Show();
}

void tVEXNI_HeadlessWindow::FitOutputRect()
{
    if (!Device) return;
    vex_int w = 0, h = 0;
    Device->GetSourceSize(w, h);
    // A 640 by 480 source gives the rectangle 0,0,640,480, so the picture is neither scaled nor
    // shifted.
    Device->SetOutputRect({0, 0, w, h});
}

// gcc 12 takes the string library's move of a short string for a read past it; there is none
VEX_GCC_IGNORE_BOUNDS
const tNYXWindowTable tVEXNI_HeadlessWindow::Table = [] {
    // Value-initialised, so a slot not assigned below stays null.
    tNYXWindowTable t{};
    t.SizeOfSelf = sizeof(tNYXWindowTable);
    t.Version = NYX_WINDOW_VERSION;
    t.NotifyPictureResized = [](iNYXWindow *w) {
        From(w)->Requests.push_back("NotifyPictureResized");
        From(w)->FitOutputRect();
    };
    t.SetDefaultMouseCursor = [](iNYXWindow *w) { From(w)->Requests.push_back("SetDefaultMouseCursor"); };
    t.SetMouseCursor = [](iNYXWindow *w, int32_t cursor) {
        From(w)->Requests.push_back("SetMouseCursor " + std::to_string(cursor));
    };
    t.GetCursorPos = [](iNYXWindow *w, int32_t *x, int32_t *y) {
        *x = From(w)->CursorX;
        *y = From(w)->CursorY;
    };
    t.SetCursorPos = [](iNYXWindow *w, int32_t x, int32_t y) {
        // Stored as well as noted, so the next GetCursorPos returns the position just set.
        From(w)->CursorX = x;
        From(w)->CursorY = y;
        From(w)->Requests.push_back("SetCursorPos " + std::to_string(x) + " " + std::to_string(y));
    };
    t.ReleaseWindowCapture = [](iNYXWindow *w) { From(w)->Requests.push_back("ReleaseWindowCapture"); };
    t.SetHintText = [](iNYXWindow *w, const tNYXPluginString *text) {
        // A null text is noted as the name and a trailing space.
        From(w)->Requests.push_back("SetHintText " + (text ? text->AsAnsiString() : std::string()));
    };
    t.SetAttentionPoint = [](iNYXWindow *w, tNYXPluginLayer *, int32_t x, int32_t y) {
        From(w)->Requests.push_back("SetAttentionPoint " + std::to_string(x) + " " + std::to_string(y));
    };
    t.ClearAttentionPoint = [](iNYXWindow *w) { From(w)->Requests.push_back("ClearAttentionPoint"); };
    t.SetImeMode = [](iNYXWindow *w, int32_t mode) {
        From(w)->Requests.push_back("SetImeMode " + std::to_string(mode));
    };
    t.ResetImeMode = [](iNYXWindow *w) { From(w)->Requests.push_back("ResetImeMode"); };
    t.RequestUpdate = [](iNYXWindow *w) {
        From(w)->Requests.push_back("RequestUpdate");
        // the size can change without a resize notice (a new primary layer)
        From(w)->FitOutputRect();
        From(w)->RequestUpdate();
    };
    t.GetOwnerObject = [](iNYXWindow *w) -> tNYXPluginDispatch * { return From(w)->Owner; };
    return t;
}();
VEX_GCC_IGNORE_END

// --- the script class ----------------------------------------------------------------------------------

namespace {

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_HeadlessWindow::ClassID, numparams, params, objthis);
}

} // namespace

vex_int32 tVEXNC_HeadlessWindow::ClassID = -1;

tVEXNC_HeadlessWindow::tVEXNC_HeadlessWindow() : tVEXNativeClass(ttstr(u"Window"))
{
    VEXNativeClassSetUp(this, u"Window", ClassID, Constructor);
    NYXAddPassThroughDrawDeviceMember(this, u"Window");
}

tVEXNativeInstance *tVEXNC_HeadlessWindow::CreateNativeInstance()
{
    return new tVEXNI_HeadlessWindow();
}

tVEXNativeClass *NYXCreateHeadlessWindowClassObject()
{
    return new tVEXNC_HeadlessWindow();
}

void NYXAddHeadlessWindowToCommandLineHost(tVEXCommandLineHost &host)
{
    tVEXNativeClass *cls = NYXCreateHeadlessWindowClassObject();
    host.SetGlobal(u"Window", cls);
    // Drops the creator's reference once the host has been given the class.
    cls->Release();
}
