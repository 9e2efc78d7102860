// The Layer class's event methods and properties. The default event methods hand an event object to
// the "action" method of the layer's window object (its event owner), then feed some results back
// into the layer; the properties read and write the layer's state, one operation each.
#include "NYXLayerClass.h"

#include "NYXLayerManager.h"
#include "NYXWindowIntf.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// An argument a default method reads beyond those given counts as void.
const tVEXVariant &Arg(vex_int numparams, tVEXVariant **params, vex_int index)
{
    // Static because the function returns a reference: a local void value would be gone before the
    // caller could read it.
    static const tVEXVariant voidvalue;
    // Only the count is tested, so params may be shorter than the index asked for. Event methods
    // rely on this in two cases: optional arguments such as the second one of onFocus, and calls
    // on a layer without a window object, where no minimum count is enforced.
    return index < numparams ? *params[index] : voidvalue;
}

// What an event method does after the action call.
enum tEventTail { etNone, etHitTest, etKeyDown, etKeyUp, etKeyPress, etFocusSearch };

// One event method in data form; CallAction reads the name and members, RunEvent the minimum
// count, and RunTail the tail.
struct tEventRow
{
    // Also the name handed to NYXCreateEventObject, so the handler sees the same spelling as the
    // method table here.
    const vex_char *Name;
    // Enforced only while the layer has a window object. It may be smaller than the number of
    // members: onFocus needs one argument but fills two members, the second then being void.
    vex_int Min;
    // Entries a row leaves out are null, and the first null ends the loop in CallAction, so names
    // must be packed from the front. An event with more than four members needs a larger array.
    std::array<const vex_char *, 4> Members; // event-object members, the i-th taking argument i
    // Besides choosing the follow-up step, etHitTest makes RunEvent skip the action call.
    tEventTail Tail;
};

// The event object to the owner's "action"; its status is not looked at, exceptions pass through.
void CallAction(const tVEXNI_BaseLayer &layer, const tEventRow &row, tVEXVariant *result, vex_int numparams,
                tVEXVariant **params)
{
    const tVEXVariantClosure &owner = layer.GetWindowObject();
    // Borrowed pointer: no reference is added here, so none is released at the end.
    iVEXDispatch2 *self = layer.GetOwnerNoAddRef();
    // The reference that comes with the new event object belongs to this function and is given
    // back by the guard below.
    iVEXDispatch2 *event = NYXCreateEventObject(row.Name, self, self);
    struct tRelease
    {
        iVEXDispatch2 *Object;
        // Runs on every way out, including an exception from SetMember or from the script's
        // action. The guard is declared before arg, so arg is destroyed first and this release
        // comes last.
        ~tRelease() { Object->Release(); }
    } hold{event};
    // Member i takes argument i. For onMouseMove, x, y and shift receive params[0], params[1] and
    // params[2], and the null fourth entry stops the loop. Arguments missing from the call still
    // create their member, with a void value.
    for (vex_int i = 0; i < static_cast<vex_int>(row.Members.size()) && row.Members[i]; i++)
        event->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, row.Members[i], nullptr,
                         &Arg(numparams, params, i), event);
    // The event object is passed with itself as its this context, the same (object, this) form
    // ObjectValue uses.
    tVEXVariant arg(event, event);
    tVEXVariant *args[] = {&arg};
    // The action's return value goes straight into the event method's own result, so the script
    // calling the event method receives it.
    owner.Object->CallMember(0, u"action", nullptr, result, 1, args, VEXClosureTarget(owner));
}

// The layer a focus search event hands back: void or null for none; a non-object raises the
// conversion error, an object without a Layer instance NYXSpecifyLayer.
tVEXNI_BaseLayer *FocusResultOf(const tVEXVariant &value)
{
    // Void has to be caught first, because NYXLayerFromArgument treats it as a non-object and
    // raises the conversion error. The null object needs no case here, since allownull is true.
    if (value.Type() == VEX_TYPE_VOID) return nullptr;
    return NYXLayerFromArgument(value, true);
}

// Performs the layer's built-in follow-up. It reads the arguments the method was called with, not
// the event object or the action's return value, so a handler that changes the event's "process"
// member does not alter what happens here.
void RunTail(tVEXNI_BaseLayer &layer, tEventTail tail, vex_int numparams, tVEXVariant **params)
{
    // The conversions are lambdas so that they run only when a case needs them: with "process"
    // false, a key that cannot be converted raises nothing.
    auto key = [&] { return NYXArgInt(Arg(numparams, params, 0)); };
    auto shift = [&] { return static_cast<vex_uint32>(Arg(numparams, params, 1).AsInteger()); };
    switch (tail) {
    case etNone: break;
    // The hit result is the third argument, after the two that precede it in the call; it is
    // stored on the layer rather than returned.
    case etHitTest: layer.SetHitTestResult(static_cast<bool>(Arg(numparams, params, 2))); break;
    case etKeyDown:
        // A third argument that converts to false suppresses the default handling. Left out, it
        // counts as consent: a two-argument call on a layer without a window object still reaches
        // DefaultKeyDown.
        if (numparams > 2 && !static_cast<bool>(*params[2])) break;
        layer.DefaultKeyDown(key(), shift());
        break;
    case etKeyUp:
        // Same rule as for key down: only a given, false third argument stops the default.
        if (numparams > 2 && !static_cast<bool>(*params[2])) break;
        layer.DefaultKeyUp(key(), shift());
        break;
    case etKeyPress: {
        // Here "process" is the second argument, because a key press carries no shift state, so
        // the index differs from the two cases above.
        if (numparams >= 2 && !static_cast<bool>(*params[1])) break;
        const ttstr text(Arg(numparams, params, 0));
        // Only the first character unit is used: "abc" passes 'a'. An empty text passes the null
        // character instead of reading from an empty string.
        layer.DefaultKeyPress(text.IsEmpty() ? u'\0' : text.c_str()[0]);
        break;
    }
    // Void and the null object both store null as the search result. onBeforeFocus shares this
    // tail, so its first argument replaces the focus target in the same way.
    case etFocusSearch: layer.SetFocusSearchResult(FocusResultOf(Arg(numparams, params, 0))); break;
    }
}

// Common body of all event methods: find the layer, call the action if there is a window object,
// then run the tail. An exception from the action leaves before the tail, so the default handling
// is skipped as well.
vex_int32 RunEvent(const tEventRow &row, tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                   iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = NYXGetLayerOfThis(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    // Without a window object there is nobody to receive the event, so both the count check and
    // the action are skipped, but the tail still runs. onKeyDown without arguments therefore
    // answers -1004 on a layer with a window object, and goes on to the tail on one without.
    if (layer->GetWindowObject().Object) {
        if (numparams < row.Min) return VEX_STATUS_BAD_PARAM_COUNT;
        // A hit test only records its third argument, so no event object is built and result is
        // left untouched.
        if (row.Tail != etHitTest) CallAction(*layer, row, result, numparams, params);
    }
    RunTail(*layer, row.Tail, numparams, params);
    return VEX_STATUS_OK;
}

// Indexed by the ei_ constants, so the rows must stand in exactly the order of
// NYX_LAYER_EVENT_METHODS. A new event needs an entry at the same position in both.
constexpr tEventRow EventRows[] = {
    {u"onHitTest", 3, {}, etHitTest},
    {u"onClick", 2, {u"x", u"y"}, etNone},
    {u"onDoubleClick", 2, {u"x", u"y"}, etNone},
    {u"onMouseDown", 4, {u"x", u"y", u"button", u"shift"}, etNone},
    {u"onMouseUp", 4, {u"x", u"y", u"button", u"shift"}, etNone},
    {u"onMouseMove", 3, {u"x", u"y", u"shift"}, etNone},
    {u"onMouseEnter", 0, {}, etNone},
    {u"onMouseLeave", 0, {}, etNone},
    {u"onBlur", 1, {u"focused"}, etNone},
    {u"onFocus", 1, {u"blurred", u"direction"}, etNone},
    {u"onNodeEnabled", 0, {}, etNone},
    {u"onNodeDisabled", 0, {}, etNone},
    {u"onKeyDown", 3, {u"key", u"shift", u"process"}, etKeyDown},
    {u"onKeyUp", 3, {u"key", u"shift", u"process"}, etKeyUp},
    {u"onKeyPress", 2, {u"key", u"process"}, etKeyPress},
    {u"onMouseWheel", 4, {u"shift", u"delta", u"x", u"y"}, etNone},
    {u"onSearchPrevFocusable", 1, {u"layer"}, etFocusSearch},
    {u"onSearchNextFocusable", 1, {u"layer"}, etFocusSearch},
    {u"onBeforeFocus", 3, {u"layer", u"blurred", u"direction"}, etFocusSearch},
    {u"onPaint", 0, {}, etNone},
    {u"onTransitionCompleted", 2, {u"dest", u"src"}, etNone},
};

// Generated from the same list that declares the functions, so ei_onHitTest is 0, ei_onClick is 1,
// and eiCount ends up as the number of events.
enum tEventIndex {
#define NYX_EVENT_INDEX(name) ei_##name,
    NYX_LAYER_EVENT_METHODS(NYX_EVENT_INDEX)
#undef NYX_EVENT_INDEX
    eiCount
};
// Catches a row added or dropped on one side only. It compares counts, not names, so two swapped
// rows still compile and would send the wrong event.
static_assert(eiCount == std::size(EventRows));

// --- property helpers ----------------------------------------------------------------------------------

vex_int32 ReadOnly(const tVEXVariant *, iVEXDispatch2 *)
{
    // Answers without looking for the layer, so writing a read-only property gives -1007 even when
    // the this object has none.
    return VEX_STATUS_ACCESS_DENIED;
}

// Shared body of the getters. With a null result, read is not called at all and the status is
// still OK.
template <typename Read>
vex_int32 Get(tVEXVariant *result, iVEXDispatch2 *objthis, Read read)
{
    tVEXNI_BaseLayer *layer = NYXGetLayerOfThis(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (result) *result = read(*layer);
    return VEX_STATUS_OK;
}

// Shared body of the setters; value must point to a variant. The layer is looked up before write
// converts the value, so a missing layer is answered with -1008 before a bad value can raise.
template <typename Write>
vex_int32 Set(const tVEXVariant *value, iVEXDispatch2 *objthis, Write write)
{
    tVEXNI_BaseLayer *layer = NYXGetLayerOfThis(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    write(*layer, *value);
    return VEX_STATUS_OK;
}

// A difference of two edges as the unsigned 32-bit value scripts read (never negative).
tVEXVariant Extent(vex_int from, vex_int to)
{
    // Subtracting in 64 bits avoids signed overflow: from -2147483648 to 2147483647 gives
    // 4294967295. Edges in reverse order wrap, so from 10 to 5 reads as 4294967291.
    return static_cast<vex_int64>(static_cast<vex_uint32>(static_cast<vex_int64>(to) - from));
}

// The same as a signed value, saturated to 32 bits.
tVEXVariant SignedExtent(vex_int from, vex_int to)
{
    // Used for the clip size, where reversed edges stay visible as a negative number: from 10 to 5
    // gives -5. The full 32-bit span, 4294967295, is cut to 2147483647.
    return static_cast<vex_int32>(std::clamp<vex_int64>(static_cast<vex_int64>(to) - from, INT32_MIN, INT32_MAX));
}

// A missing object becomes the null object, not void, so the property keeps the object type; the
// cast picks that variant constructor.
tVEXVariant ObjectValue(iVEXDispatch2 *obj)
{
    return obj ? tVEXVariant(obj, obj) : tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
}

// Pixel buffers reach scripts as plain integers. The conversion is signed, so an address with its
// top bit set reads as a negative number.
tVEXVariant Address(const void *p)
{
    return static_cast<vex_int64>(reinterpret_cast<std::intptr_t>(p));
}

// Keeps the low eight bits: 257 becomes 1 and -1 becomes 255. The setters of type, face and
// hitType cast the outcome to their enum without a range check here, and imeMode passes it on as a
// number.
vex_uint8 Narrow8(const tVEXVariant &v)
{
    return static_cast<vex_uint8>(v.AsInteger());
}

} // namespace

namespace NYXLayerMembers {

// Pastes the name into both the function and its ei_ constant, which ties each method to its row
// in EventRows.
#define NYX_DEFINE_LAYER_EVENT(name)                                                                     \
    vex_int32 name(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) \
    {                                                                                                    \
        return RunEvent(EventRows[ei_##name], result, numparams, params, objthis);                       \
    }
// Defines every event method declared in the header, so an event added to the list gets its
// function here without further code.
NYX_LAYER_EVENT_METHODS(NYX_DEFINE_LAYER_EVENT)
#undef NYX_DEFINE_LAYER_EVENT

#define NYX_GET(name, expr)                                                                              \
    vex_int32 get_##name(tVEXVariant *result, iVEXDispatch2 *objthis)                                    \
    {                                                                                                    \
        return Get(result, objthis, [](tVEXNI_BaseLayer &l) -> tVEXVariant { return expr; });            \
    }
#define NYX_SET(name, stmt)                                                                              \
    vex_int32 set_##name(const tVEXVariant *value, iVEXDispatch2 *objthis)                               \
    {                                                                                                    \
        return Set(value, objthis, [](tVEXNI_BaseLayer &l, const tVEXVariant &v) { stmt; });             \
    }
#define NYX_RO(name)                                                                                     \
    vex_int32 set_##name(const tVEXVariant *value, iVEXDispatch2 *objthis)                               \
    {                                                                                                    \
        return ReadOnly(value, objthis);                                                                 \
    }

// tree, order and kind
NYX_GET(parent, NYXLayerToVariant(l.GetParent()))
NYX_SET(parent, {
    if (v.Type() != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(v, VEX_TYPE_OBJECT);
    l.SetParent(NYXLayerFromArgument(v, true));
})
NYX_GET(children, ObjectValue(l.GetChildrenArrayObjectNoAddRef()))
NYX_RO(children)
NYX_GET(order, static_cast<vex_int32>(l.GetOrderIndex()))
NYX_SET(order, l.SetOrderIndex(NYXArgInt(v)))
NYX_GET(absolute, static_cast<vex_int32>(l.GetAbsoluteOrderIndex()))
NYX_SET(absolute, l.SetAbsoluteOrderIndex(NYXArgInt(v)))
NYX_GET(absoluteOrderMode, l.GetAbsoluteOrderMode())
NYX_SET(absoluteOrderMode, l.SetAbsoluteOrderMode(static_cast<bool>(v)))
NYX_GET(visible, l.GetVisible())
NYX_SET(visible, l.SetVisible(static_cast<bool>(v)))
NYX_GET(cached, l.GetCached())
NYX_SET(cached, l.SetCached(static_cast<bool>(v)))
NYX_GET(nodeVisible, l.GetNodeVisible())
NYX_RO(nodeVisible)
NYX_GET(opacity, static_cast<vex_int32>(l.GetOpacity()))
NYX_SET(opacity, l.SetOpacity(NYXArgInt(v)))
NYX_GET(window, ObjectValue(l.GetWindow() ? l.GetWindow()->GetOwnerNoAddRef() : nullptr))
NYX_RO(window)
NYX_GET(isPrimary, l.IsPrimary())
NYX_RO(isPrimary)
NYX_GET(type, static_cast<vex_int32>(l.GetType()))
NYX_SET(type, l.SetType(static_cast<tNYXLayerType>(Narrow8(v))))
NYX_GET(name, tVEXVariant(l.GetName()))
NYX_SET(name, l.SetName(ttstr(v)))

// geometry and clipping
NYX_GET(left, static_cast<vex_int32>(l.GetRect().left))
NYX_SET(left, l.SetLeft(NYXArgInt(v)))
NYX_GET(top, static_cast<vex_int32>(l.GetRect().top))
NYX_SET(top, l.SetTop(NYXArgInt(v)))
NYX_GET(width, Extent(l.GetRect().left, l.GetRect().right))
NYX_SET(width, l.SetWidth(NYXArgInt(v)))
NYX_GET(height, Extent(l.GetRect().top, l.GetRect().bottom))
NYX_SET(height, l.SetHeight(NYXArgInt(v)))
NYX_GET(imageLeft, static_cast<vex_int32>(l.GetImageLeft()))
NYX_SET(imageLeft, l.SetImageLeft(NYXArgInt(v)))
NYX_GET(imageTop, static_cast<vex_int32>(l.GetImageTop()))
NYX_SET(imageTop, l.SetImageTop(NYXArgInt(v)))
NYX_GET(imageWidth, Extent(0, l.GetImageWidth()))
NYX_SET(imageWidth, l.SetImageWidth(NYXArgInt(v)))
NYX_GET(imageHeight, Extent(0, l.GetImageHeight()))
NYX_SET(imageHeight, l.SetImageHeight(NYXArgInt(v)))
NYX_GET(clipLeft, static_cast<vex_int32>(l.GetClipRect().left))
NYX_SET(clipLeft, l.SetClipLeft(NYXArgInt(v)))
NYX_GET(clipTop, static_cast<vex_int32>(l.GetClipRect().top))
NYX_SET(clipTop, l.SetClipTop(NYXArgInt(v)))
NYX_GET(clipWidth, SignedExtent(l.GetClipRect().left, l.GetClipRect().right))
NYX_SET(clipWidth, l.SetClipWidth(NYXArgInt(v)))
NYX_GET(clipHeight, SignedExtent(l.GetClipRect().top, l.GetClipRect().bottom))
NYX_SET(clipHeight, l.SetClipHeight(NYXArgInt(v)))

// drawing state and images
NYX_GET(face, static_cast<vex_int32>(l.GetFace()))
NYX_SET(face, l.SetFace(static_cast<tNYXDrawFace>(Narrow8(v))))
NYX_GET(holdAlpha, l.GetHoldAlpha())
NYX_SET(holdAlpha, l.SetHoldAlpha(v.AsInteger() != 0))
NYX_GET(imageModified, l.GetImageModified())
NYX_SET(imageModified, l.SetImageModified(static_cast<bool>(v)))
NYX_GET(callOnPaint, l.GetCallOnPaint())
NYX_SET(callOnPaint, l.SetCallOnPaint(static_cast<bool>(v)))
NYX_GET(neutralColor, static_cast<vex_int64>(l.GetNeutralColor()))
NYX_SET(neutralColor, l.SetNeutralColor(static_cast<vex_uint32>(v.AsInteger())))
NYX_GET(hasImage, l.HasImage())
NYX_SET(hasImage, l.SetHasImage(static_cast<bool>(v)))
NYX_GET(font, ObjectValue(l.GetFontObject()))
NYX_RO(font)
NYX_GET(mainImageBuffer, Address(l.GetMainImagePixelBuffer()))
NYX_RO(mainImageBuffer)
NYX_GET(mainImageBufferForWrite, Address(l.GetMainImagePixelBufferForWrite()))
NYX_RO(mainImageBufferForWrite)
NYX_GET(mainImageBufferPitch, static_cast<vex_int32>(l.GetMainImagePixelBufferPitch()))
NYX_RO(mainImageBufferPitch)
NYX_GET(provinceImageBuffer, Address(l.GetProvinceImagePixelBuffer()))
NYX_RO(provinceImageBuffer)
NYX_GET(provinceImageBufferForWrite, Address(l.GetProvinceImagePixelBufferForWrite()))
NYX_RO(provinceImageBufferForWrite)
NYX_GET(provinceImageBufferPitch, static_cast<vex_int32>(l.GetProvinceImagePixelBufferPitch()))
NYX_RO(provinceImageBufferPitch)

// hit test, cursor and hint
NYX_GET(hitType, static_cast<vex_int32>(l.GetHitType()))
NYX_SET(hitType, l.SetHitType(static_cast<tNYXHitType>(Narrow8(v))))
NYX_GET(hitThreshold, static_cast<vex_int32>(l.GetHitThreshold()))
NYX_SET(hitThreshold, l.SetHitThreshold(NYXArgInt(v)))
NYX_GET(cursor, static_cast<vex_int32>(l.GetCursor()))
NYX_SET(cursor, {
    if (v.Type() == VEX_TYPE_STRING)
        l.SetCursorByStorage(ttstr(v));
    else
        l.SetCursorByNumber(NYXArgInt(v));
})
NYX_GET(cursorX, static_cast<vex_int32>(l.GetCursorX()))
NYX_SET(cursorX, l.SetCursorX(NYXArgInt(v)))
NYX_GET(cursorY, static_cast<vex_int32>(l.GetCursorY()))
NYX_SET(cursorY, l.SetCursorY(NYXArgInt(v)))
NYX_GET(hint, tVEXVariant(l.GetHint()))
NYX_SET(hint, l.SetHint(ttstr(v)))
NYX_GET(showParentHint, l.GetShowParentHint())
NYX_SET(showParentHint, l.SetShowParentHint(static_cast<bool>(v)))

// focus, enabled state, attention point and IME
NYX_GET(focusable, l.GetFocusable())
NYX_SET(focusable, l.SetFocusable(static_cast<bool>(v)))
NYX_GET(prevFocusable, NYXLayerToVariant(l.GetPrevFocusable()))
NYX_RO(prevFocusable)
NYX_GET(nextFocusable, NYXLayerToVariant(l.GetNextFocusable()))
NYX_RO(nextFocusable)
NYX_GET(joinFocusChain, l.GetJoinFocusChain())
NYX_SET(joinFocusChain, l.SetJoinFocusChain(static_cast<bool>(v)))
NYX_GET(nodeFocusable, l.IsNodeFocusable())
NYX_RO(nodeFocusable)
NYX_GET(focused, l.IsFocused())
NYX_RO(focused)
NYX_GET(enabled, l.GetEnabled())
NYX_SET(enabled, l.SetEnabled(static_cast<bool>(v)))
NYX_GET(nodeEnabled, l.IsNodeEnabled())
NYX_RO(nodeEnabled)
NYX_GET(attentionLeft, static_cast<vex_int32>(l.GetAttentionLeft()))
NYX_SET(attentionLeft, l.SetAttentionLeft(NYXArgInt(v)))
NYX_GET(attentionTop, static_cast<vex_int32>(l.GetAttentionTop()))
NYX_SET(attentionTop, l.SetAttentionTop(NYXArgInt(v)))
NYX_GET(useAttention, l.GetUseAttention())
NYX_SET(useAttention, l.SetUseAttention(static_cast<bool>(v)))
NYX_GET(imeMode, static_cast<vex_int32>(l.GetImeMode()))
NYX_SET(imeMode, l.SetImeMode(Narrow8(v)))

#undef NYX_GET
#undef NYX_SET
#undef NYX_RO

} // namespace NYXLayerMembers
