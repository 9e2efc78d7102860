// The script class "Layer": its class object, the platform layer native instance behind every Layer
// object, the one table of the class's members (registered and copied onto instances in its order)
// and the helpers every member uses to reach its layer and convert its arguments.
//
// Members are thin adapters: find the layer of the this object (-1008 when there is none), check the
// minimum argument count (-1004), convert the arguments, call one operation of the layer, convert
// its result. Statuses are returned; errors of conversions and of the layer are raised.
#pragma once

#include "VEXNative.h"
#include "NYXComplexRect.h"
#include "NYXLayerIntf.h"

#include <span>

// --- the platform layer --------------------------------------------------------------------------------
class tVEXNI_Layer : public tVEXNI_BaseLayer
{
public:
    // The area of the main image whose alpha is at or above threshold, one rectangle per run of such
    // pixels in a row (rows never merged), in image coordinates. NYXNotDrawableLayerType without a
    // main image.
    tNYXComplexRect CreateMaskRgn(vex_uint32 threshold) const;
};

// The rectangles CreateMaskRgn gives for a 32-bit bitmap.
tNYXComplexRect NYXCreateMaskRegion(const tNYXBaseBitmap &image, vex_uint32 threshold);

// --- the class object ------------------------------------------------------------------------------------
class tVEXNC_Layer : public tVEXNativeClass
{
public:
    tVEXNC_Layer();
    tVEXNativeInstance *CreateNativeInstance() override;
    // Set in a command-line host: the first instance prepares the pixel routines.
    bool PreparesPixelOps = false;
};

// A new Layer class object (one reference for the caller).
tVEXNativeClass *NYXCreateLayerClassObject();
// Publishes the class as "Layer" in a command-line host.
class tVEXCommandLineHost;
void NYXAddLayerToCommandLineHost(tVEXCommandLineHost &host);
// A command-line run has no start-up sequence to prepare the pixel routines: the first Window or
// Layer instance of the run prepares them (once), so that a script that draws nothing does not pay
// for building their tables.
void NYXPrepareCommandLinePixelOps();
// The owner script object of a layer with one reference added for the caller; null without one.
iVEXDispatch2 *NYXGetObjectFrom_NI_BaseLayer(tVEXNI_BaseLayer *layer);

// --- member table ----------------------------------------------------------------------------------------
enum tNYXClassMemberKind { cmkMethod, cmkConstructor, cmkProperty };

// One member of a native class: a method (Method) or a property (Get, Set).
struct tNYXClassMemberRow
{
    const vex_char *Name;
    tNYXClassMemberKind Kind;
    tVEXNativeClassMethodCallback Method;
    tVEXNativeClassPropertyGetCallback Get;
    tVEXNativeClassPropertySetCallback Set;
};

// Registers every row on the class in the table's order (flags 0: each member is copied onto every
// instance). A row without its callback answers "not implemented".
void NYXRegisterClassMembers(tVEXNativeClass *cls, std::span<const tNYXClassMemberRow> rows,
                             const vex_char *classname);
// The Layer table (finalize, constructor, methods, event methods, properties).
std::span<const tNYXClassMemberRow> NYXGetLayerMemberTable();

// --- helpers of the members ----------------------------------------------------------------------------
// The layer of the this object, or null (the member then answers -1008).
tVEXNI_BaseLayer *NYXGetLayerOfThis(iVEXDispatch2 *objthis);
// A Layer argument: a non-object raises the conversion error; a null object raises NYXSpecifyLayer
// unless allownull (then null); an object without a Layer instance raises NYXSpecifyLayer.
tVEXNI_BaseLayer *NYXLayerFromArgument(const tVEXVariant &value, bool allownull = false);
// A layer as a script value: its owner object as (object, this); the null object for no layer.
tVEXVariant NYXLayerToVariant(const tVEXNI_BaseLayer *layer);
// An optional argument counts as given when it is inside the count and not void.
inline bool NYXArgumentGiven(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return index < numparams && params[index]->Type() != VEX_TYPE_VOID;
}
// Script integers as 32-bit values (truncated), and sums of them saturated to 32 bits.
inline vex_int NYXArgInt(const tVEXVariant &v)
{
    return static_cast<vex_int>(static_cast<vex_uint32>(v.AsInteger()));
}
vex_int NYXSaturatedAdd(vex_int a, vex_int b);
// Rectangle of four integer arguments (left, top, width, height) from params[first]: right and bottom
// saturated.
tNYXRect NYXRectFromArguments(tVEXVariant **params, vex_int first);

// ======================================================================================= --- events/properties
// (NYXLayerClassEvents.cpp) the event methods and the properties, one function per event method and a
// getter and a setter per property (read-only ones answer -1007).
#define NYX_LAYER_EVENT_METHODS(X)                                                                       \
    X(onHitTest) X(onClick) X(onDoubleClick) X(onMouseDown) X(onMouseUp) X(onMouseMove) X(onMouseEnter)  \
    X(onMouseLeave) X(onBlur) X(onFocus) X(onNodeEnabled) X(onNodeDisabled) X(onKeyDown) X(onKeyUp)     \
    X(onKeyPress) X(onMouseWheel) X(onSearchPrevFocusable) X(onSearchNextFocusable) X(onBeforeFocus)     \
    X(onPaint) X(onTransitionCompleted)

#define NYX_LAYER_PROPERTIES(X)                                                                          \
    X(parent) X(children) X(order) X(absolute) X(absoluteOrderMode) X(visible) X(cached) X(nodeVisible)   \
    X(opacity) X(window) X(isPrimary) X(left) X(top) X(width) X(height) X(imageLeft) X(imageTop)          \
    X(imageWidth) X(imageHeight) X(type) X(face) X(holdAlpha) X(clipLeft) X(clipTop) X(clipWidth)         \
    X(clipHeight) X(imageModified) X(hitType) X(hitThreshold) X(cursor) X(cursorX) X(cursorY) X(hint)     \
    X(showParentHint) X(focusable) X(prevFocusable) X(nextFocusable) X(joinFocusChain) X(nodeFocusable)   \
    X(focused) X(enabled) X(nodeEnabled) X(attentionLeft) X(attentionTop) X(useAttention) X(imeMode)      \
    X(callOnPaint) X(font) X(name) X(neutralColor) X(hasImage) X(mainImageBuffer)                         \
    X(mainImageBufferForWrite) X(mainImageBufferPitch) X(provinceImageBuffer)                             \
    X(provinceImageBufferForWrite) X(provinceImageBufferPitch)

namespace NYXLayerMembers {
#define NYX_DECLARE_LAYER_EVENT(name)                                                                    \
    vex_int32 name(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);
#define NYX_DECLARE_LAYER_PROPERTY(name)                                                                 \
    vex_int32 get_##name(tVEXVariant *result, iVEXDispatch2 *objthis);           \
    vex_int32 set_##name(const tVEXVariant *value, iVEXDispatch2 *objthis);
NYX_LAYER_EVENT_METHODS(NYX_DECLARE_LAYER_EVENT)
NYX_LAYER_PROPERTIES(NYX_DECLARE_LAYER_PROPERTY)
#undef NYX_DECLARE_LAYER_EVENT
#undef NYX_DECLARE_LAYER_PROPERTY
} // namespace NYXLayerMembers
// ======================================================================================= --- end events/properties
