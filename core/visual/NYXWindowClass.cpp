// The script class Window over tVEXNI_Window.
#include "NYXWindow.h"

#include "NYXEventAction.h"
#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"
#include "NYXLayerClass.h"
#include "NYXLayerIntf.h"
#include "NYXMenuItem.h"
#include "NYXVisualFormHooks.h"
#include "platform/NYXFullScreen.h"
#include "platform/NYXPassThroughDrawDevice.h"

namespace {

// Starts at -1 and is handed to VEXNativeClassSetUp when the class object is built. Find and the
// property templates use it to get from a script object to its tVEXNI_Window.
vex_int32 WindowClassID = -1;
using tNI = tVEXNI_Window;

// Callers must test for null: they answer it with VEX_STATUS_NATIVE_CLASS_CRASH, which is how a
// method called on an object that is no Window gets refused.
tNI *Find(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<tNI>(objthis, WindowClassID);
}

// Does not check i against the argument count, so the caller must have done that first. The value
// is narrowed to 32 bits.
vex_int32 Int(tVEXVariant **params, vex_int i)
{
    return static_cast<vex_int32>(params[i]->AsInteger());
}

// Builds one script method around a short body. The instance is looked up before the arguments are
// counted, so a foreign object with too few arguments reports the class error, not the count.
// Inside the body ni is valid and params holds at least min entries, but form may be null and has
// to be tested. The body is variadic so that it may contain commas and semicolons. It normally
// runs on to VEX_STATUS_OK, so a failure is reported by throwing.
#define NYX_WINDOW_METHOD(name, min, ...)                                                                  \
    vex_int32 name(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)    \
    {                                                                                                       \
        (void)result;                                                                                       \
        tNI *ni = Find(objthis);                                                                            \
        if (!ni)                                                                                            \
            return VEX_STATUS_NATIVE_CLASS_CRASH;                                                           \
        if (numparams < (min))                                                                              \
            return VEX_STATUS_BAD_PARAM_COUNT;                                                              \
        iNYXWindowForm *form = ni->GetFormIntf();                                                               \
        (void)form;                                                                                         \
        (void)params;                                                                                       \
        __VA_ARGS__;                                                                                        \
        return VEX_STATUS_OK;                                                                               \
    }

// Expands to a bare if around one call, so it guards that single statement only. Without a form
// the method quietly does nothing and still returns VEX_STATUS_OK.
#define NYX_FORM_ONLY(call)                                                                                 \
    if (form)                                                                                               \
    form->call

// In the bodies that check for full screen, the check stands before any change, so the exception
// leaves the form as it was. setMaskRegion without an argument, or with void, uses threshold 1,
// which keeps each pixel that is not fully transparent.
NYX_WINDOW_METHOD(Close, 0, ni->Close())
NYX_WINDOW_METHOD(BeginMove, 0, ni->CheckNotFullScreenMethod(); NYX_FORM_ONLY(BeginMove()))
NYX_WINDOW_METHOD(BringToFront, 0, NYX_FORM_ONLY(BringToFront()))
NYX_WINDOW_METHOD(Update, 0, ni->Update())
NYX_WINDOW_METHOD(ShowModal, 0, ni->ShowModal())
NYX_WINDOW_METHOD(SetMaskRegion, 0,
                  ni->SetMaskRegion(numparams > 0 && params[0]->Type() != VEX_TYPE_VOID ? Int(params, 0) : 1))
NYX_WINDOW_METHOD(RemoveMaskRegion, 0, NYX_FORM_ONLY(RemoveMaskRegion()))
NYX_WINDOW_METHOD(Add, 1, ni->Add(params[0]->AsObjectClosureNoAddRef()))
NYX_WINDOW_METHOD(Remove, 1, ni->Remove(params[0]->AsObjectClosureNoAddRef()))
NYX_WINDOW_METHOD(SetSize, 2, ni->CheckNotFullScreenProperty(); if (form) {
    // SetBounds takes all four values, so the current position is read first and passed back. With
    // bounds 10, 20, 640, 480, setSize(800, 600) gives 10, 20, 800, 600.
    vex_int l, t, w, h;
    form->GetBounds(l, t, w, h);
    form->SetBounds(l, t, Int(params, 0), Int(params, 1));
})
NYX_WINDOW_METHOD(SetMinSize, 2, ni->CheckNotFullScreenProperty(); if (form) {
    // Both limits are stored before ApplyConstraints runs, so the form never applies a new width
    // limit together with an old height limit.
    form->MinWidth = Int(params, 0);
    form->MinHeight = Int(params, 1);
    form->ApplyConstraints();
})
NYX_WINDOW_METHOD(SetMaxSize, 2, ni->CheckNotFullScreenProperty(); if (form) {
    // Same order as for the minimum: store the pair, then apply it once.
    form->MaxWidth = Int(params, 0);
    form->MaxHeight = Int(params, 1);
    form->ApplyConstraints();
})
NYX_WINDOW_METHOD(SetPos, 2, ni->CheckNotFullScreenProperty(); if (form) {
    // The reverse of setSize: the size is kept and the position replaced. With bounds 10, 20, 640,
    // 480, setPos(0, 0) gives 0, 0, 640, 480.
    vex_int l, t, w, h;
    form->GetBounds(l, t, w, h);
    form->SetBounds(Int(params, 0), Int(params, 1), w, h);
})
NYX_WINDOW_METHOD(SetLayerPos, 2, NYX_FORM_ONLY(SetLayerPosition(Int(params, 0), Int(params, 1))))
NYX_WINDOW_METHOD(SetInnerSize, 2, ni->CheckNotFullScreenProperty(); NYX_FORM_ONLY(SetInnerSize(Int(params, 0), Int(params, 1))))
NYX_WINDOW_METHOD(SetZoom, 2, ni->SetZoom(Int(params, 0), Int(params, 1)))
NYX_WINDOW_METHOD(HideMouseCursor, 0, NYX_FORM_ONLY(HideMouseCursor()))
NYX_WINDOW_METHOD(PostInputEventMethod, 1, {
    iVEXDispatch2 *dict = nullptr;
    if (numparams >= 2)
        dict = params[1]->AsObjectClosure().Object; // void raises the conversion error
    struct tDrop
    {
        // Holds the reference to the dictionary that AsObjectClosure handed out. The destructor
        // gives it back on each way out, including the exceptions PostInputEvent throws for a bad
        // name or a missing member. With a single argument D is null and nothing is released.
        iVEXDispatch2 *D;
        ~tDrop()
        {
            if (D) D->Release();
        }
    } drop{dict};
    if (numparams >= 2) {
        // AsObjectClosure counted ObjThis as well as Object, and only Object is kept in dict. The
        // closure is read again without counting, to give the ObjThis reference back.
        tVEXVariantClosure &c = params[1]->AsObjectClosureNoAddRef();
        if (c.ObjThis) c.ObjThis->Release();
    }
    ni->PostInputEvent(ttstr(*params[0]), dict);
})
NYX_WINDOW_METHOD(RegisterMessageReceiver, 3,
                  NYX_FORM_ONLY(RegisterMessageReceiver(
                      Int(params, 0), reinterpret_cast<void *>(static_cast<std::intptr_t>(params[1]->AsInteger())),
                      reinterpret_cast<void *>(static_cast<std::intptr_t>(params[2]->AsInteger())))))

// The ranked search of full-screen modes, for its log lines only.
vex_int32 FindFullScreenCandidates(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    // There is no instance lookup here, so the call does not depend on the object it is made on.
    // The candidate list is dropped on return and no result is written.
    if (numparams < 5)
        return VEX_STATUS_BAD_PARAM_COUNT;
    std::vector<tNYXScreenModeCandidate> candidates;
    NYXMakeFullScreenModeCandidates(tNYXScreenMode{Int(params, 0), Int(params, 1), Int(params, 2)}, Int(params, 3),
                                    Int(params, 4), candidates);
    return VEX_STATUS_OK;
}

// The default handlers: an event object with the arguments as members, passed to "action".
template <const vex_char *const *Members, vex_int Count>
vex_int32 EventMethodOf(const vex_char *type, tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                        iVEXDispatch2 *objthis)
{
    // The instance itself is not used; the lookup only makes sure that objthis is a Window. Count
    // is a minimum, and arguments beyond it are ignored.
    if (!Find(objthis))
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < Count)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // The window is passed for both object arguments of the event. The guard below owns the
    // returned reference, so the event is released even if setting a member or running the action
    // throws.
    iVEXDispatch2 *event = NYXCreateEventObject(type, objthis, objthis);
    struct tDrop
    {
        iVEXDispatch2 *E;
        ~tDrop() { E->Release(); }
    } drop{event};
    // Pairs names with arguments by position. For onMouseDown(10, 20, 0, 1) the event gets x = 10,
    // y = 20, button = 0 and shift = 1. The flag lets members be created that the event object
    // does not have yet.
    for (vex_int i = 0; i < Count; i++)
        event->SetMember(VEX_FLAG_CREATE_MEMBER, Members[i], nullptr, params[i], event);
    // The event is passed as an object that is its own this. Whatever action returns goes straight
    // into result, while the status of the call is not looked at, so the handler reports
    // VEX_STATUS_OK either way.
    tVEXVariant arg(event, event);
    tVEXVariant *args[] = {&arg};
    objthis->CallMember(0, u"action", nullptr, result, 1, args, objthis);
    return VEX_STATUS_OK;
}

// C++ has no arrays of length zero, so this one holds a single null. It is used with a count of 0
// and the entry is never read.
constexpr const vex_char *NoMembers[] = {nullptr};
// These arrays are template arguments of EventMethodOf, which is why they have static storage.
// Their order is the order of the script arguments, so swapping two names would swap the values a
// handler sees.
constexpr const vex_char *XY[] = {u"x", u"y"};
constexpr const vex_char *XYButtonShift[] = {u"x", u"y", u"button", u"shift"};
constexpr const vex_char *XYShift[] = {u"x", u"y", u"shift"};
// Unlike the other mouse events, the wheel event has its position last, after shift and delta.
constexpr const vex_char *Wheel[] = {u"shift", u"delta", u"x", u"y"};
constexpr const vex_char *KeyShift[] = {u"key", u"shift"};
constexpr const vex_char *Key[] = {u"key"};
constexpr const vex_char *Files[] = {u"files"};

// Wraps EventMethodOf in a function with the signature the method table expects. Members and count
// are fixed at compile time, while the event name is passed as an ordinary argument.
#define NYX_EVENT_METHOD(fn, name, members, count)                                                          \
    vex_int32 fn(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)      \
    {                                                                                                       \
        return EventMethodOf<members, count>(name, result, numparams, params, objthis);                    \
    }

// The count must not exceed the length of the array beside it, because the loop in EventMethodOf
// trusts it: XYShift has three names and is used with 3. When adding an event, change both
// together and add the handler to the methods table of tVEXNC_Window.
NYX_EVENT_METHOD(OnResize, u"onResize", NoMembers, 0)
NYX_EVENT_METHOD(OnMouseEnter, u"onMouseEnter", NoMembers, 0)
NYX_EVENT_METHOD(OnMouseLeave, u"onMouseLeave", NoMembers, 0)
NYX_EVENT_METHOD(OnClick, u"onClick", XY, 2)
NYX_EVENT_METHOD(OnDoubleClick, u"onDoubleClick", XY, 2)
NYX_EVENT_METHOD(OnMouseDown, u"onMouseDown", XYButtonShift, 4)
NYX_EVENT_METHOD(OnMouseUp, u"onMouseUp", XYButtonShift, 4)
NYX_EVENT_METHOD(OnMouseMove, u"onMouseMove", XYShift, 3)
NYX_EVENT_METHOD(OnMouseWheel, u"onMouseWheel", Wheel, 4)
NYX_EVENT_METHOD(OnKeyDown, u"onKeyDown", KeyShift, 2)
NYX_EVENT_METHOD(OnKeyUp, u"onKeyUp", KeyShift, 2)
NYX_EVENT_METHOD(OnKeyPress, u"onKeyPress", Key, 1)
NYX_EVENT_METHOD(OnFileDrop, u"onFileDrop", Files, 1)
NYX_EVENT_METHOD(OnPopupHide, u"onPopupHide", NoMembers, 0)
NYX_EVENT_METHOD(OnActivate, u"onActivate", NoMembers, 0)
NYX_EVENT_METHOD(OnDeactivate, u"onDeactivate", NoMembers, 0)

// The answer to the close question; the argument is required.
NYX_WINDOW_METHOD(OnCloseQuery, 1, ni->OnCloseQueryCalled(static_cast<bool>(*params[0])))

// --- properties ------------------------------------------------------------------------------------------

vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *)
{
    // Fills the setter slot of read-only properties, so that an assignment from script gets an
    // error status and is not silently ignored.
    return VEX_STATUS_ACCESS_DENIED;
}

// A frame property: its setter is refused while the window is in full screen.
#define NYX_FRAME_PROP(name, neutral, getexpr, setbody)                                                      \
    NYX_WINDOW_PROP(name, neutral, getexpr, ni->CheckNotFullScreenProperty(); setbody)

// Builds the getter and setter of one property. Without a form the getter answers neutral and the
// setter accepts the value without using it; getexpr and setbody run only with a form, so they may
// use it freely. The value is converted inside setbody, which means a bad value raises only while
// a form exists. NYX_FRAME_PROP may stand above this macro because macros are expanded where they
// are used; its full-screen check also runs only when there is a form.
#define NYX_WINDOW_PROP(name, neutral, getexpr, setbody)                                                    \
    vex_int32 Get##name(tVEXVariant *result, iVEXDispatch2 *objthis)                                        \
    {                                                                                                       \
        tNI *ni = Find(objthis);                                                                            \
        if (!ni)                                                                                            \
            return VEX_STATUS_NATIVE_CLASS_CRASH;                                                           \
        iNYXWindowForm *form = ni->GetFormIntf();                                                               \
        if (result)                                                                                         \
            *result = form ? tVEXVariant(getexpr) : tVEXVariant(neutral);                                   \
        return VEX_STATUS_OK;                                                                               \
    }                                                                                                       \
    vex_int32 Set##name(const tVEXVariant *value, iVEXDispatch2 *objthis)                                   \
    {                                                                                                       \
        tNI *ni = Find(objthis);                                                                            \
        if (!ni)                                                                                            \
            return VEX_STATUS_NATIVE_CLASS_CRASH;                                                           \
        iNYXWindowForm *form = ni->GetFormIntf();                                                               \
        const tVEXVariant &v = *value;                                                                      \
        (void)v;                                                                                            \
        if (form) {                                                                                         \
            setbody;                                                                                        \
        }                                                                                                   \
        return VEX_STATUS_OK;                                                                               \
    }

// Flags reach the script as the integers 1 and 0.
vex_int32 B(bool b)
{
    return b ? 1 : 0;
}
// Does for a property value what Int does for an argument, with the same narrowing to 32 bits.
vex_int32 VI(const tVEXVariant &v)
{
    return static_cast<vex_int32>(v.AsInteger());
}
// The index follows the order of GetBounds: 0 is left, 1 top, 2 width and 3 height. It is not
// checked, so callers must stay within 0 to 3.
vex_int Bound(iNYXWindowForm *f, int which)
{
    vex_int b[4];
    f->GetBounds(b[0], b[1], b[2], b[3]);
    return b[which];
}
// Reads all four bounds, replaces one and writes them back, so the other three keep their values.
// With bounds 10, 20, 640, 480, setting index 2 to 800 gives 10, 20, 800, 480.
void SetBound(iNYXWindowForm *f, int which, vex_int value)
{
    vex_int b[4];
    f->GetBounds(b[0], b[1], b[2], b[3]);
    b[which] = value;
    f->SetBounds(b[0], b[1], b[2], b[3]);
}

// NYX_FRAME_PROP marks the properties that are refused in full screen; the rest can be set at any
// time. A property that is half of a pair passes the other half's current value along, as
// layerLeft does with the current top. The zoom parts work the same way, so going from 1/1 to 3/2
// one property at a time passes through 3/1 or 1/2, which setZoom avoids. Both zoom parts read 1
// without a form, which keeps the ratio valid.
NYX_FRAME_PROP(Visible, 0, B(form->GetVisible()), form->SetVisible(static_cast<bool>(v)))
NYX_WINDOW_PROP(Caption, ttstr(), form->GetCaption(), form->SetCaption(ttstr(v)))
NYX_FRAME_PROP(Left, 0, static_cast<vex_int32>(Bound(form, 0)), SetBound(form, 0, VI(v)))
NYX_FRAME_PROP(Top, 0, static_cast<vex_int32>(Bound(form, 1)), SetBound(form, 1, VI(v)))
NYX_FRAME_PROP(Width, 0, static_cast<vex_int32>(Bound(form, 2)), SetBound(form, 2, VI(v)))
NYX_FRAME_PROP(Height, 0, static_cast<vex_int32>(Bound(form, 3)), SetBound(form, 3, VI(v)))
NYX_FRAME_PROP(MinWidth, 0, static_cast<vex_int32>(form->MinWidth), form->MinWidth = VI(v); form->ApplyConstraints())
NYX_FRAME_PROP(MinHeight, 0, static_cast<vex_int32>(form->MinHeight), form->MinHeight = VI(v); form->ApplyConstraints())
NYX_FRAME_PROP(MaxWidth, 0, static_cast<vex_int32>(form->MaxWidth), form->MaxWidth = VI(v); form->ApplyConstraints())
NYX_FRAME_PROP(MaxHeight, 0, static_cast<vex_int32>(form->MaxHeight), form->MaxHeight = VI(v); form->ApplyConstraints())
NYX_WINDOW_PROP(Focusable, 1, B(form->GetFocusable()), form->SetFocusable(v.AsInteger() != 0))
NYX_WINDOW_PROP(LayerLeft, 0, static_cast<vex_int32>(form->GetLayerLeft()),
                form->SetLayerPosition(VI(v), form->GetLayerTop()))
NYX_WINDOW_PROP(LayerTop, 0, static_cast<vex_int32>(form->GetLayerTop()),
                form->SetLayerPosition(form->GetLayerLeft(), VI(v)))
NYX_FRAME_PROP(InnerSunken, 1, B(form->GetInnerSunken()), form->SetInnerSunken(static_cast<bool>(v)))
NYX_FRAME_PROP(InnerWidth, 0, static_cast<vex_int32>(form->GetInnerWidth()),
                form->SetInnerSize(VI(v), form->GetInnerHeight()))
NYX_FRAME_PROP(InnerHeight, 0, static_cast<vex_int32>(form->GetInnerHeight()),
                form->SetInnerSize(form->GetInnerWidth(), VI(v)))
NYX_WINDOW_PROP(ZoomNumer, 1, static_cast<vex_int32>(form->GetZoomNumer()), ni->SetZoom(VI(v), form->GetZoomDenom()))
NYX_WINDOW_PROP(ZoomDenom, 1, static_cast<vex_int32>(form->GetZoomDenom()), ni->SetZoom(form->GetZoomNumer(), VI(v)))
NYX_FRAME_PROP(BorderStyle, 0, static_cast<vex_int32>(form->GetBorderStyle()), form->SetBorderStyle(VI(v) & 0xFF))
NYX_WINDOW_PROP(StayOnTop, 0, B(form->GetStayOnTop()), form->SetStayOnTop(static_cast<bool>(v)))
NYX_WINDOW_PROP(ShowScrollBars, 1, B(form->GetShowScrollBars()), form->SetShowScrollBars(static_cast<bool>(v)))
NYX_WINDOW_PROP(UseMouseKey, 0, B(form->GetUseMouseKey()), form->SetUseMouseKey(static_cast<bool>(v)))
NYX_WINDOW_PROP(TrapKey, 0, B(form->GetTrapKey()), form->SetTrapKey(static_cast<bool>(v)))
NYX_WINDOW_PROP(MouseCursorState, 0, static_cast<vex_int32>(form->GetMouseCursorState()),
                form->SetMouseCursorState(VI(v) & 0xFF))
NYX_WINDOW_PROP(FullScreen, 0, B(form->GetFullScreenMode()), form->SetFullScreenMode(static_cast<bool>(v)))
NYX_WINDOW_PROP(ImeMode, 0, static_cast<vex_int32>(ni->GetDefaultImeMode()), )

tVEXVariant OwnerValue(iVEXDispatch2 *owner)
{
    // A null owner becomes an object value holding null, not void, so scripts can compare the
    // result with null. Any other owner is returned as its own this.
    return owner ? tVEXVariant(owner, owner) : tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
}

vex_int32 GetMainWindow(tVEXVariant *result, iVEXDispatch2 *)
{
    // The main window is looked up globally, so the result is the same whichever object the
    // property is read from.
    tVEXNI_BaseWindow *w = NYXGetMainWindow();
    if (result)
        *result = OwnerValue(w ? w->GetOwnerNoAddRef() : nullptr);
    return VEX_STATUS_OK;
}

// The primary or the focused layer of the window's device (null without device or layer).
template <bool Primary>
vex_int32 GetDeviceLayer(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    tNI *ni = Find(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    iNYXDrawDevice *d = ni->GetDrawDevice();
    // A missing device and a missing layer both give null here. The two properties then differ:
    // primaryLayer raises NYXWindowHasNoLayer, while focusedLayer reads as null.
    tVEXNI_BaseLayer *l = d ? (Primary ? d->Table->GetPrimaryLayer(d) : d->Table->GetFocusedLayer(d)) : nullptr;
    if (!l && Primary)
        NYXThrowExceptionMessage(NYXWindowHasNoLayer);
    if (result)
        *result = OwnerValue(l ? l->GetOwnerNoAddRef() : nullptr);
    return VEX_STATUS_OK;
}

vex_int32 SetFocusedLayer(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    tNI *ni = Find(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    // Void and a null object both leave l null, which is passed to the device as no focused layer.
    // An object that is no layer raises before the device is looked up, so the error comes even
    // when the window has no device.
    tVEXNI_BaseLayer *l = nullptr;
    if (value->Type() != VEX_TYPE_VOID) {
        iVEXDispatch2 *obj = value->AsObjectClosureNoAddRef().Object;
        if (obj) {
            l = VEXGetNativeInstanceOf<tVEXNI_BaseLayer>(obj, NYXGetLayerClassID());
            if (!l)
                NYXThrowExceptionMessage(NYXSpecifyLayer);
        }
    }
    if (iNYXDrawDevice *d = ni->GetDrawDevice())
        d->Table->SetFocusedLayer(d, l);
    return VEX_STATUS_OK;
}

// The surface pointer is given to the script as a 64-bit integer, and as 0 when there is no form.
tVEXVariant ReadHWND(tNI &ni)
{
    return static_cast<vex_int64>(ni.GetFormIntf() ? reinterpret_cast<std::intptr_t>(ni.GetFormIntf()->GetSurface()) : 0);
}

// A device destroyed behind the window's back reads as none, like one set to void.
tVEXVariant ReadDrawDevice(tNI &ni)
{
    return ni.GetDrawDevice() ? ni.GetDrawDeviceObject() : tVEXVariant();
}

// Gives SetDrawDeviceObject the shape that NYXInstancePropertySet takes as a template argument.
// The value is passed on unchecked.
void WriteDrawDevice(tNI &ni, const tVEXVariant &value)
{
    ni.SetDrawDeviceObject(value);
}

// Passes the script's arguments on with the class ID; tVEXNI_Window::Construct takes them but
// reads none.
vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(WindowClassID, numparams, params, objthis);
}

// The script class object. Its constructor registers the methods and properties built by the
// macros above, and CreateNativeInstance supplies the tVEXNI_Window behind a script object.
class tVEXNC_Window : public tVEXNativeClass
{
public:
    tVEXNC_Window() : tVEXNativeClass(ttstr(u"Window"))
    {
        const vex_char *name = u"Window";
        // Runs before the registrations below, with the class ID and the constructor function that
        // scripts reach under the class name.
        VEXNativeClassSetUp(this, name, WindowClassID, Constructor);
        // The leading :: picks the functions of this file's unnamed namespace, not members the
        // base class may have under the same name. A method built by a macro above is invisible to
        // scripts until it has a row here or in NYXCreateWindowClassObject.
        const tVEXNativeMethodEntry methods[] = {
            {u"close", ::Close},
            {u"beginMove", ::BeginMove},
            {u"bringToFront", ::BringToFront},
            {u"update", ::Update},
            {u"showModal", ::ShowModal},
            {u"setMaskRegion", ::SetMaskRegion},
            {u"removeMaskRegion", ::RemoveMaskRegion},
            {u"add", ::Add},
            {u"remove", ::Remove},
            {u"setSize", ::SetSize},
            {u"setMinSize", ::SetMinSize},
            {u"setMaxSize", ::SetMaxSize},
            {u"setPos", ::SetPos},
            {u"setLayerPos", ::SetLayerPos},
            {u"setInnerSize", ::SetInnerSize},
            {u"setZoom", ::SetZoom},
            {u"hideMouseCursor", ::HideMouseCursor},
            {u"postInputEvent", ::PostInputEventMethod},
            {u"onResize", ::OnResize},
            {u"onMouseEnter", ::OnMouseEnter},
            {u"onMouseLeave", ::OnMouseLeave},
            {u"onClick", ::OnClick},
            {u"onDoubleClick", ::OnDoubleClick},
            {u"onMouseDown", ::OnMouseDown},
            {u"onMouseUp", ::OnMouseUp},
            {u"onMouseMove", ::OnMouseMove},
            {u"onMouseWheel", ::OnMouseWheel},
            {u"onKeyDown", ::OnKeyDown},
            {u"onKeyUp", ::OnKeyUp},
            {u"onKeyPress", ::OnKeyPress},
            {u"onFileDrop", ::OnFileDrop},
            {u"onCloseQuery", ::OnCloseQuery},
            {u"onPopupHide", ::OnPopupHide},
            {u"onActivate", ::OnActivate},
            {u"onDeactivate", ::OnDeactivate},
        };
        VEXNativeClassRegisterMethods(this, methods, name);
// Forms the Get and Set names that NYX_WINDOW_PROP generates, so one word ties a row to its pair
// of functions. Rows with a getter or setter of another kind are written out in full.
#define P(n, f) {n, ::Get##f, ::Set##f}
        const tVEXNativePropertyEntry properties[] = {
            P(u"visible", Visible),
            P(u"caption", Caption),
            P(u"width", Width),
            P(u"height", Height),
            P(u"minWidth", MinWidth),
            P(u"minHeight", MinHeight),
            P(u"maxWidth", MaxWidth),
            P(u"maxHeight", MaxHeight),
            P(u"left", Left),
            P(u"top", Top),
            P(u"focusable", Focusable),
            P(u"layerLeft", LayerLeft),
            P(u"layerTop", LayerTop),
            P(u"innerSunken", InnerSunken),
            P(u"innerWidth", InnerWidth),
            P(u"innerHeight", InnerHeight),
            P(u"zoomNumer", ZoomNumer),
            P(u"zoomDenom", ZoomDenom),
            P(u"borderStyle", BorderStyle),
            P(u"stayOnTop", StayOnTop),
            P(u"showScrollBars", ShowScrollBars),
            P(u"useMouseKey", UseMouseKey),
            P(u"trapKey", TrapKey),
            P(u"imeMode", ImeMode),
            P(u"mouseCursorState", MouseCursorState),
            {u"menu", NYXGetWindowMenuProperty, ::DenyWrite},
            P(u"fullScreen", FullScreen),
            {u"mainWindow", GetMainWindow, ::DenyWrite},
            {u"focusedLayer", GetDeviceLayer<false>, ::SetFocusedLayer},
            {u"primaryLayer", GetDeviceLayer<true>, ::DenyWrite},
        };
#undef P
        VEXNativeClassRegisterProperties(this, properties, name);
    }
    tVEXNativeInstance *CreateNativeInstance() override
    {
        // When the flag is set, the pixel operations are prepared before each window is made, so
        // they are in place by the time the window can draw.
        if (PreparesPixelOps) NYXPrepareCommandLinePixelOps();
        return new tVEXNI_Window();
    }
    bool PreparesPixelOps = false;
};

} // namespace

// Gives -1 if it is called before the class object has been built.
vex_int32 NYXGetWindowClassID()
{
    return WindowClassID;
}

// Adds a second set of members to those the class constructor has already registered. The caller
// owns the returned reference and must release it, as NYXAddWindowToCommandLineHost does.
tVEXNativeClass *NYXCreateWindowClassObject()
{
    tVEXNativeClass *cls = new tVEXNC_Window();
    const tVEXNativeMethodEntry methods[] = {{u"findFullScreenCandidates", FindFullScreenCandidates},
                                             {u"registerMessageReceiver", RegisterMessageReceiver}};
    VEXNativeClassRegisterMethods(cls, methods, u"Window");
    // WindowClassID is not a constant, so as a template argument it binds by reference: the
    // accessors read its value at the time of the call, not the one it had at start-up.
    const tVEXNativePropertyEntry properties[] = {
        {u"HWND", NYXInstancePropertyGet<tNI, WindowClassID, ReadHWND>, DenyWrite},
        {u"drawDevice", NYXInstancePropertyGet<tNI, WindowClassID, ReadDrawDevice>,
         NYXInstancePropertySet<tNI, WindowClassID, WriteDrawDevice>},
    };
    VEXNativeClassRegisterProperties(cls, properties, u"Window");
    NYXAddPassThroughDrawDeviceMember(cls, u"Window");
    return cls;
}

void NYXAddWindowToCommandLineHost(tVEXCommandLineHost &host)
{
    tVEXNativeClass *cls = NYXCreateWindowClassObject();
    // The downcast holds because NYXCreateWindowClassObject makes exactly this type. The flag is
    // set before the class becomes a global, so no script can create a window without the
    // preparation. The local reference is given up once the host has the class.
    static_cast<tVEXNC_Window *>(cls)->PreparesPixelOps = true;
    host.SetGlobal(u"Window", cls);
    cls->Release();
}
