// The input events of windows: the form queues them, their delivery calls the window's operation of the
// same name. Each class has its own tag, drawn once.
#pragma once

#include "NYXEventIntf.h"
#include "VEXVariant.h"
#include "NYXWindowIntf.h"

#include <utility>

// A window event class: Fields is a tuple-like struct whose Deliver(window) calls the window.
template <typename Fields>
class tNYXWindowInputEvent : public tNYXBaseInputEvent, public Fields
{
public:
    // The window pointer is kept as given, with no reference taken, so events still queued for a
    // window have to be cancelled before it goes away; InvalidateListedWindow does this with
    // NYXCancelInputEvents. Tag is static, so it can be called before the base is built.
    tNYXWindowInputEvent(tVEXNI_BaseWindow *window, Fields fields)
        : tNYXBaseInputEvent(window, Tag()), Fields(std::move(fields))
    {
    }
    // The cast is right because the constructor accepts nothing but a tVEXNI_BaseWindow pointer as
    // owner. The owner is not tested for null, so a window must be given when posting.
    void Deliver() override { Fields::DeliverTo(*static_cast<tVEXNI_BaseWindow *>(GetOwner())); }
    static vex_uint32 Tag()
    {
        // Each instantiation of the template has its own copy of this static, so tClick and
        // tDoubleClick get different tags although their members are the same. The tag is drawn on
        // the first call and stays the same until the program ends.
        static const vex_uint32 tag = NYXNewInputEventTag();
        return tag;
    }
};

// The call is pasted into a member function, so the names in its argument list are the struct's
// own fields. The last macro argument holds the field declarations, each with its semicolon, and
// is left out for events without data. The structs stay aggregates: braces fill the fields in
// declaration order, so reordering them changes what every such initialiser means.
#define NYX_WINDOW_EVENT_FIELDS(name, call, ...)                                                         \
    struct name                                                                                          \
    {                                                                                                    \
        __VA_ARGS__                                                                                      \
        void DeliverTo(tVEXNI_BaseWindow &w) { w.call; }                                                 \
    }

namespace nyxwindowevents {
NYX_WINDOW_EVENT_FIELDS(tClose, OnCloseQuery());
NYX_WINDOW_EVENT_FIELDS(tResize, OnResize());
NYX_WINDOW_EVENT_FIELDS(tClick, OnClick(X, Y), vex_int32 X; vex_int32 Y;);
NYX_WINDOW_EVENT_FIELDS(tDoubleClick, OnDoubleClick(X, Y), vex_int32 X; vex_int32 Y;);
NYX_WINDOW_EVENT_FIELDS(tMouseDown, OnMouseDown(X, Y, Button, Shift), vex_int32 X; vex_int32 Y; vex_int8 Button;
                        vex_uint32 Shift;);
NYX_WINDOW_EVENT_FIELDS(tMouseUp, OnMouseUp(X, Y, Button, Shift), vex_int32 X; vex_int32 Y; vex_int8 Button;
                        vex_uint32 Shift;);
NYX_WINDOW_EVENT_FIELDS(tMouseMove, OnMouseMove(X, Y, Shift), vex_int32 X; vex_int32 Y; vex_uint32 Shift;);
NYX_WINDOW_EVENT_FIELDS(tMouseEnter, OnMouseEnter());
NYX_WINDOW_EVENT_FIELDS(tMouseLeave, OnMouseLeave());
NYX_WINDOW_EVENT_FIELDS(tMouseOutOfWindow, OnMouseOutOfWindow());
// Shift and Delta come before the position here, unlike in the button events, so
// tMouseWheel{shift, delta, x, y} is the right order.
NYX_WINDOW_EVENT_FIELDS(tMouseWheel, OnMouseWheel(Shift, Delta, X, Y), vex_uint32 Shift; vex_int32 Delta; vex_int32 X;
                        vex_int32 Y;);
NYX_WINDOW_EVENT_FIELDS(tKeyDown, OnKeyDown(Key, Shift), vex_int32 Key; vex_uint32 Shift;);
NYX_WINDOW_EVENT_FIELDS(tKeyUp, OnKeyUp(Key, Shift), vex_int32 Key; vex_uint32 Shift;);
// One event carries one UTF-16 unit, so a character outside the basic plane needs two of them.
NYX_WINDOW_EVENT_FIELDS(tKeyPress, OnKeyPress(Key), char16_t Key;);
NYX_WINDOW_EVENT_FIELDS(tFileDrop, OnFileDrop(Files), tVEXVariant Files;);
NYX_WINDOW_EVENT_FIELDS(tPopupHide, OnPopupHide());
NYX_WINDOW_EVENT_FIELDS(tReleaseCapture, OnReleaseCapture());
// Gaining and losing the focus share one type, and so one tag, with the direction in the field.
// NYXPostWindowActivateEvent relies on this when it posts with NYX_IEPT_REPLACE.
NYX_WINDOW_EVENT_FIELDS(tActivate, OnActivate(Activated), bool Activated;);
} // namespace nyxwindowevents

#undef NYX_WINDOW_EVENT_FIELDS

using tNYXOnCloseInputEvent = tNYXWindowInputEvent<nyxwindowevents::tClose>;
using tNYXOnResizeInputEvent = tNYXWindowInputEvent<nyxwindowevents::tResize>;
using tNYXOnClickInputEvent = tNYXWindowInputEvent<nyxwindowevents::tClick>;
using tNYXOnDoubleClickInputEvent = tNYXWindowInputEvent<nyxwindowevents::tDoubleClick>;
using tNYXOnMouseDownInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseDown>;
using tNYXOnMouseUpInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseUp>;
using tNYXOnMouseMoveInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseMove>;
using tNYXOnMouseEnterInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseEnter>;
using tNYXOnMouseLeaveInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseLeave>;
using tNYXOnMouseOutOfWindowInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseOutOfWindow>;
using tNYXOnMouseWheelInputEvent = tNYXWindowInputEvent<nyxwindowevents::tMouseWheel>;
using tNYXOnKeyDownInputEvent = tNYXWindowInputEvent<nyxwindowevents::tKeyDown>;
using tNYXOnKeyUpInputEvent = tNYXWindowInputEvent<nyxwindowevents::tKeyUp>;
using tNYXOnKeyPressInputEvent = tNYXWindowInputEvent<nyxwindowevents::tKeyPress>;
using tNYXOnFileDropInputEvent = tNYXWindowInputEvent<nyxwindowevents::tFileDrop>;
using tNYXOnPopupHideInputEvent = tNYXWindowInputEvent<nyxwindowevents::tPopupHide>;
using tNYXOnReleaseCaptureInputEvent = tNYXWindowInputEvent<nyxwindowevents::tReleaseCapture>;
using tNYXOnWindowActivateEvent = tNYXWindowInputEvent<nyxwindowevents::tActivate>;

// Queues one event for the window (flags of NYXPostInputEvent), e.g.
// NYXPostWindowInputEvent(w, 0, nyxwindowevents::tKeyDown{key, shift}).
template <typename Fields>
void NYXPostWindowInputEvent(tVEXNI_BaseWindow *window, vex_uint32 flags, Fields fields)
{
    // Nothing here deletes the event: the queue takes it over with the pointer. The type of the
    // fields argument alone picks the event class and its tag.
    NYXPostInputEvent(new tNYXWindowInputEvent<Fields>(window, std::move(fields)), flags);
}
