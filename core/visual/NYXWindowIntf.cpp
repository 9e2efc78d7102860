/*
 * Keeps the process-wide list of windows and carries out what a window does for its script object
 * and its draw device. Queued input events come back through the On... methods, most of which go
 * through Route: it asks whether input is allowed, fires the script event and then calls the
 * device. The device is held twice, as a script object and as the plain pointer read from it, and
 * GetDrawDevice checks that pointer against the list of live devices before use.
 * ConstructListedWindow enters a window in the list and gives it a device; InvalidateListedWindow
 * undoes this in a fixed order, because script code can run in the middle of it.
 */
#include "NYXWindowIntf.h"

#include "NYXContinuousTiming.h"
#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "NYXSystemControl.h"
#include "NYXDrawDevice.h"
#include "NYXLayerManager.h"
#include "NYXMenuItem.h"
#include "NYXWindowInputEvents.h"
#include "platform/NYXPassThroughDrawDevice.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace {

// Plain pointers that own nothing; a window has to leave the list before its memory goes, which
// the destructor sees to.
std::vector<tVEXNI_BaseWindow *> WindowList;
tVEXNI_BaseWindow *MainWindow = nullptr;

// Invalidates the object itself, not one of its members, with the object standing in as context
// when the closure has none. The result is ignored, but a closure without object raises an error.
void InvalidateObject(const tVEXVariantClosure &c)
{
    if (!c.Object)
        VEXThrowNullAccess();
    c.Object->InvalidateMember(0, nullptr, nullptr, c.ObjThis ? c.ObjThis : c.Object);
}

} // namespace

// --- the window list -------------------------------------------------------------------------------

void NYXRegisterWindowToList(tVEXNI_BaseWindow *window)
{
    // Both tests are needed. With A and B listed, A leaving sets MainWindow to null; a window C
    // made while B is still there must not become the main window. The test has to come before the
    // push, which makes the list non-empty.
    if (!MainWindow && WindowList.empty())
        MainWindow = window;
    WindowList.push_back(window);
    // The new window is in the list by now, so it gets the event too.
    for (tVEXNI_BaseWindow *w : WindowList)
        NYXPostReleaseCaptureEvent(w);
}

// May be called twice for one window, as by InvalidateListedWindow and later the destructor: the
// second call finds nothing and returns before the main-window step.
void NYXUnregisterWindowFromList(tVEXNI_BaseWindow *window)
{
    auto it = std::find(WindowList.begin(), WindowList.end(), window);
    if (it == WindowList.end())
        return;
    WindowList.erase(it);
    if (window == MainWindow) {
        // During this call the window is already off the list, but NYXIsMainWindow still answers
        // true for it.
        NYXTerminateOnMainWindowClose();
        MainWindow = nullptr;
    }
}

vex_int NYXGetWindowCount()
{
    return static_cast<vex_int>(WindowList.size());
}

// The index is not checked: the caller must keep it from 0 to NYXGetWindowCount() - 1.
tVEXNI_BaseWindow *NYXGetWindowListAt(vex_int index)
{
    return WindowList[static_cast<std::size_t>(index)];
}

bool NYXIsMainWindow(tVEXNI_BaseWindow *window)
{
    // Without the null test, a null window would count as the main window whenever there is none.
    return window && window == MainWindow;
}

tVEXNI_BaseWindow *NYXGetMainWindow()
{
    return MainWindow;
}

void NYXCancelAllWindowsInputEvents()
{
    for (tVEXNI_BaseWindow *w : WindowList)
        NYXCancelInputEvents(w);
}

void NYXShowAllWindowDrawDevices()
{
    // Showing calls into the device, which may change the list, so the loop runs over a copy. Each
    // pointer is looked up in the live list before it is used; windows added meanwhile wait for
    // the next call.
    std::vector<tVEXNI_BaseWindow *> list = WindowList;
    for (tVEXNI_BaseWindow *w : list)
        if (std::find(WindowList.begin(), WindowList.end(), w) != WindowList.end())
            w->ShowDrawDevice();
}

void NYXPostWindowActivateEvent(tVEXNI_BaseWindow *window, bool activated)
{
    NYXPostWindowInputEvent(window, NYX_IEPT_REPLACE, nyxwindowevents::tActivate{activated});
}

void NYXPostReleaseCaptureEvent(tVEXNI_BaseWindow *window)
{
    NYXPostWindowInputEvent(window, 0, nyxwindowevents::tReleaseCapture{});
}

// --- the window --------------------------------------------------------------------------------------

tVEXNI_BaseWindow::~tVEXNI_BaseWindow()
{
    // Needed for a window destroyed without InvalidateListedWindow. The loop then gives back the
    // references taken by Add, which invalidation leaves in place.
    NYXUnregisterWindowFromList(this);
    for (tVEXVariantClosure &c : ObjectVector)
        c.Release();
}

void tVEXNI_BaseWindow::Invalidate()
{
    tNYXLayerManager::ForgetInputLayersOf(this);
    tVEXNativeInstance::Invalidate();
}

iVEXDispatch2 *tVEXNI_BaseWindow::GetOwnerObject()
{
    if (Owner) Owner->AddRef();
    return Owner;
}

void tVEXNI_BaseWindow::RequestUpdate()
{
    NYXPostWindowUpdate(this);
}

iNYXDrawDevice *tVEXNI_BaseWindow::GetDrawDevice()
{
    // a device whose object was invalidated behind the window's back is gone: forget it
    if (DrawDevice && !NYXIsDrawDeviceListed(DrawDevice))
        DrawDevice = nullptr;
    return DrawDevice;
}

// Owner and WindowInterface are set first because SetDrawDeviceObject hands the interface to the
// new device. If making the device fails, the error leaves the window listed until it is
// invalidated or destroyed.
void tVEXNI_BaseWindow::ConstructListedWindow(iVEXDispatch2 *owner, iNYXWindow *asdevicesees)
{
    Owner = owner;
    WindowInterface = asdevicesees;
    NYXRegisterWindowToList(this);
    tVEXNativeClass *cls = NYXCreatePassThroughDrawDeviceClassObject();
    iVEXDispatch2 *device = nullptr;
    vex_int32 hr = cls->CreateInstance(0, nullptr, nullptr, &device, 0, nullptr, cls);
    cls->Release();
    if (hr < 0 || !device)
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"tVEXNI_Window::Construct"), ttstr(u"0"));
    tVEXVariant value(device, device);
    // The local reference is dropped only once the variant holds the device; releasing it sooner
    // could destroy the device.
    device->Release();
    SetDrawDeviceObject(value);
}

void tVEXNI_BaseWindow::InvalidateListedWindow()
{
    ReleaseVideoOverlays();
    NYXUnregisterWindowFromList(this);
    if (Owner) NYXCancelSourceEvents(Owner);
    NYXCancelInputEvents(this);
    NYXRemoveWindowUpdate(this);
    // Invalidating an object can run code that calls Add or Remove on this window, which would
    // change the vector under the loop. From here on both do nothing.
    ObjectVectorClosed = true;
    for (tVEXVariantClosure &c : ObjectVector)
        InvalidateObject(c);
    NYXReleaseWindowMenuObject(this);
    // The objects and the menu may have queued new events or updates while they were invalidated,
    // so the queues are cleared a second time.
    if (Owner) NYXCancelSourceEvents(Owner);
    NYXCancelInputEvents(this);
    NYXRemoveWindowUpdate(this);
    // A void value only unbinds and invalidates the old device; no new one is attached.
    SetDrawDeviceObject(tVEXVariant());
}

void tVEXNI_BaseWindow::SetDrawDeviceObject(const tVEXVariant &value)
{
    if (DrawDeviceObject.Type() == VEX_TYPE_OBJECT) {
        tVEXVariantClosure old = DrawDeviceObject.AsObjectClosureNoAddRef();
        // The old device is told to forget the window only while it is still listed; otherwise the
        // pointer may lead to freed memory.
        if (DrawDevice && NYXIsDrawDeviceListed(DrawDevice))
            DrawDevice->Table->BindWindow(DrawDevice, nullptr);
        // Cleared before the invalidation, so code run by it finds no device in the window.
        DrawDevice = nullptr;
        InvalidateObject(old);
    }
    // Stored before the checks below: when they raise an error, the window keeps the object but
    // has no device pointer.
    DrawDeviceObject = value;
    DrawDevice = nullptr;
    if (value.Type() != VEX_TYPE_OBJECT)
        return;
    const tVEXVariantClosure &c = value.AsObjectClosureNoAddRef();
    tVEXVariant iface;
    vex_int32 hr = c.Object ? c.Object->GetMember(0, u"interface", nullptr, &iface, c.ObjThis ? c.ObjThis : c.Object)
                            : VEX_STATUS_FAIL;
    iNYXDrawDevice *device = nullptr;
    // The script member carries the device's address as a number, and a real is accepted as well
    // as an integer. Until the list confirms it, the pointer is compared and not followed.
    if (hr >= 0 && (iface.Type() == VEX_TYPE_INTEGER || iface.Type() == VEX_TYPE_REAL))
        device = reinterpret_cast<iNYXDrawDevice *>(static_cast<std::intptr_t>(iface.AsInteger()));
    // only a draw device that exists and is listed is ever called
    if (!device || !NYXIsDrawDeviceListed(device))
        NYXThrowExceptionMessage(u"Could not retrive interface from given draw device");
    // Set before the calls below, so that GetDrawDevice already answers with the new device if
    // they come back to the window.
    DrawDevice = device;
    DrawDevice->Table->BindWindow(DrawDevice, WindowInterface);
    ResetDrawDevice();
}

void tVEXNI_BaseWindow::Add(const tVEXVariantClosure &object)
{
    if (ObjectVectorClosed)
        return;
    // Two closures are the same only when both object and context match, so one object may be
    // entered with different contexts.
    for (const tVEXVariantClosure &c : ObjectVector)
        if (c.Object == object.Object && c.ObjThis == object.ObjThis)
            return;
    tVEXVariantClosure c = object;
    // This reference is given back by Remove or by the destructor.
    c.AddRef();
    ObjectVector.push_back(c);
}

void tVEXNI_BaseWindow::Remove(const tVEXVariantClosure &object)
{
    if (ObjectVectorClosed)
        return;
    for (auto it = ObjectVector.begin(); it != ObjectVector.end(); ++it)
        if (it->Object == object.Object && it->ObjThis == object.ObjThis) {
            // The closure is copied out because erase makes the iterator invalid. The release
            // comes last, since it can destroy the object and run code that returns to this
            // window.
            tVEXVariantClosure c = *it;
            ObjectVector.erase(it);
            c.Release();
            return;
        }
}

// --- forwarders to the draw device ---------------------------------------------------------------------

#define NYX_WITH_DEVICE(call)                                                                               \
    do {                                                                                                    \
        if (iNYXDrawDevice *d = GetDrawDevice())                                                            \
            d->Table->call;                                                                                 \
    } while (0)

void tVEXNI_BaseWindow::RegisterLayerManager(iNYXLayerManager *manager)
{
    NYX_WITH_DEVICE(AttachLayerManager(d, manager));
}
void tVEXNI_BaseWindow::UnregisterLayerManager(iNYXLayerManager *manager)
{
    NYX_WITH_DEVICE(DetachLayerManager(d, manager));
}
void tVEXNI_BaseWindow::RequestInvalidation(const tNYXRect &rect)
{
    NYX_WITH_DEVICE(InvalidateDestRect(d, &rect));
}
void tVEXNI_BaseWindow::ShowDrawDevice()
{
    NYX_WITH_DEVICE(Show(d));
}
void tVEXNI_BaseWindow::LogLayerTrees()
{
    NYX_WITH_DEVICE(LogLayerTrees(d));
}
void tVEXNI_BaseWindow::RefreshInputState()
{
    NYX_WITH_DEVICE(RefreshInputState(d));
}
void tVEXNI_BaseWindow::SetUpdateRectOutline(bool flag)
{
    NYX_WITH_DEVICE(SetUpdateRectOutline(d, flag ? 1 : 0));
}

void tVEXNI_BaseWindow::DeliverUpdate()
{
    iNYXDrawDevice *d = GetDrawDevice();
    if (!d)
        return;
    d->Table->Update(d);
    if (!NYXGetWaitVSyncOption() && GetDrawDevice())
        d->Table->Show(d);
}

// --- input ---------------------------------------------------------------------------------------------

void tVEXNI_BaseWindow::FireEvent(const vex_char *name, vex_uint32 flags, vex_uint numargs, tVEXVariant *args)
{
    // The window object is both source and target of the event; without an owner the event is
    // dropped.
    if (Owner)
        NYXPostEvent(Owner, Owner, ttstr(name), 0, flags, numargs, args);
}

// One input operation: nothing while the window cannot take input; else the window object's event (when
// named), then the device (when given and present).
void tVEXNI_BaseWindow::Route(const vex_char *name, vex_uint32 flags, std::initializer_list<tVEXVariant> args,
                              const std::function<void(iNYXDrawDevice *)> &device)
{
    if (!CanDeliverEvents())
        return;
    if (name) {
        // The elements of an initializer list are const, while FireEvent takes a pointer to
        // changeable variants, so they are copied.
        std::vector<tVEXVariant> list(args);
        FireEvent(name, flags, static_cast<vex_uint>(list.size()), list.data());
    }
    // The device is fetched after the script event, because the handler may have replaced or
    // dropped it.
    if (device)
        if (iNYXDrawDevice *d = GetDrawDevice())
            device(d);
}

namespace {
constexpr vex_uint32 At = NYX_EPT_IMMEDIATE;
tVEXVariant I(vex_int v)
{
    return static_cast<vex_int32>(v);
}
// Widened to 64 bits so that a set top bit does not turn the number negative: 0x80000000 reaches
// the script as 2147483648, not -2147483648.
tVEXVariant U(vex_uint32 v)
{
    return static_cast<vex_int64>(v);
}
} // namespace

void tVEXNI_BaseWindow::OnCloseQuery()
{
    // Route does not report whether it delivered, so the same test is made here; otherwise
    // CloseQueryDelivered would run although the script was never asked.
    if (!CanDeliverEvents())
        return;
    Route(u"onCloseQuery", At, {I(1)}, nullptr);
    CloseQueryDelivered();
}
void tVEXNI_BaseWindow::OnResize()
{
    Route(u"onResize", At, {}, nullptr);
}
void tVEXNI_BaseWindow::OnClick(vex_int x, vex_int y)
{
    // Capturing by reference works here and below because Route calls the function before it
    // returns and does not keep it.
    Route(u"onClick", At, {I(x), I(y)}, [&](iNYXDrawDevice *d) { d->Table->OnClick(d, x, y); });
}
void tVEXNI_BaseWindow::OnDoubleClick(vex_int x, vex_int y)
{
    Route(u"onDoubleClick", At, {I(x), I(y)}, [&](iNYXDrawDevice *d) { d->Table->OnDoubleClick(d, x, y); });
}
void tVEXNI_BaseWindow::OnMouseDown(vex_int x, vex_int y, vex_int8 button, vex_uint32 shift)
{
    // The script gets the button with its sign, the device as an unsigned byte: -1 stays -1 for
    // the script and becomes 255 for the device.
    Route(u"onMouseDown", At, {I(x), I(y), I(button), U(shift)},
          [&](iNYXDrawDevice *d) { d->Table->OnMouseDown(d, x, y, static_cast<vex_uint8>(button), shift); });
}
void tVEXNI_BaseWindow::OnMouseUp(vex_int x, vex_int y, vex_int8 button, vex_uint32 shift)
{
    Route(u"onMouseUp", At, {I(x), I(y), I(button), U(shift)},
          [&](iNYXDrawDevice *d) { d->Table->OnMouseUp(d, x, y, static_cast<vex_uint8>(button), shift); });
}
void tVEXNI_BaseWindow::OnMouseMove(vex_int x, vex_int y, vex_uint32 shift)
{
    // Only the script event is marked discardable; the device call follows in either case.
    Route(u"onMouseMove", At | NYX_EPT_DISCARDABLE, {I(x), I(y), U(shift)},
          [&](iNYXDrawDevice *d) { d->Table->OnMouseMove(d, x, y, shift); });
}
void tVEXNI_BaseWindow::OnReleaseCapture()
{
    // With a null name no script event is fired, so the flags do not matter and only the device
    // hears of it.
    Route(nullptr, 0, {}, [](iNYXDrawDevice *d) { d->Table->OnReleaseCapture(d); });
}
void tVEXNI_BaseWindow::OnMouseOutOfWindow()
{
    Route(nullptr, 0, {}, [](iNYXDrawDevice *d) { d->Table->OnMouseOutOfWindow(d); });
}
void tVEXNI_BaseWindow::OnMouseEnter()
{
    Route(u"onMouseEnter", At, {}, nullptr);
}
void tVEXNI_BaseWindow::OnMouseLeave()
{
    Route(u"onMouseLeave", At, {}, nullptr);
}
void tVEXNI_BaseWindow::OnKeyDown(vex_int key, vex_uint32 shift)
{
    Route(u"onKeyDown", At, {I(key), U(shift)}, [&](iNYXDrawDevice *d) { d->Table->OnKeyDown(d, key, shift); });
}
void tVEXNI_BaseWindow::OnKeyUp(vex_int key, vex_uint32 shift)
{
    Route(u"onKeyUp", At, {I(key), U(shift)}, [&](iNYXDrawDevice *d) { d->Table->OnKeyUp(d, key, shift); });
}
void tVEXNI_BaseWindow::OnKeyPress(char16_t key)
{
    // The zero ends the string. The script gets a one-unit string, the device the bare unit.
    const vex_char text[2] = {key, 0};
    Route(u"onKeyPress", At, {tVEXVariant{ttstr(text)}}, [&](iNYXDrawDevice *d) { d->Table->OnKeyPress(d, key); });
}
void tVEXNI_BaseWindow::OnFileDrop(const tVEXVariant &files)
{
    Route(u"onFileDrop", At, {files}, nullptr);
}
void tVEXNI_BaseWindow::OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y)
{
    Route(u"onMouseWheel", At, {U(shift), I(delta), I(x), I(y)},
          [&](iNYXDrawDevice *d) { d->Table->OnMouseWheel(d, shift, delta, x, y); });
}
void tVEXNI_BaseWindow::OnPopupHide()
{
    Route(u"onPopupHide", At, {}, nullptr);
}
void tVEXNI_BaseWindow::OnActivate(bool activated)
{
    // A queued change that the window's present state contradicts is stale, one the window was told
    // last is no change. A window that lost the focus as it was minimised, hidden or disabled is told
    // too, so that activation and deactivation alternate.
    if (GetWindowActive() != activated || ToldActive == activated)
        return;
    // Set before the event is fired, so a handler that causes another change is compared with the
    // new state. It starts as false, so a deactivation before the first activation is not
    // reported.
    ToldActive = activated;
    FireEvent(activated ? u"onActivate" : u"onDeactivate", At);
}
