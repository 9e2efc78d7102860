/*
 * Binds the script class Layer to the native layer object. A script call arrives in a small glue
 * function, which finds the native layer behind the script object, checks the argument count,
 * converts the arguments with the shared helpers, calls the layer and stores the result if one is
 * wanted. The LayerMembers table pairs script names with these functions, many of them template
 * instances, and NYXRegisterClassMembers turns its rows into members when the class object is
 * built. The last part creates the class object and sets it up for a command-line host, where
 * pixel operations are prepared when the first layer is made.
 */
#include "NYXLayerClass.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"
#include "NYXPixelOps.h"
#include "NYXActualColor.h"
#include "NYXGraphicsLoader.h"

#include <algorithm>
#include <mutex>
#include <limits>

// --- helpers ---------------------------------------------------------------------------------------------

tVEXNI_BaseLayer *NYXGetLayerOfThis(iVEXDispatch2 *objthis)
{
    // Null here means a call without a usable layer; LAYER_PROLOGUE turns that into an error
    // status instead of raising.
    if (!objthis) return nullptr;
    return VEXGetNativeInstanceOf<tVEXNI_BaseLayer>(objthis, NYXGetLayerClassID());
}

tVEXNI_BaseLayer *NYXLayerFromArgument(const tVEXVariant &value, bool allownull)
{
    // The closure is borrowed, and so is the layer returned: it stays valid only as long as
    // something else holds the script object.
    iVEXDispatch2 *obj = VEXClosureTarget(value.AsObjectClosureNoAddRef());
    if (!obj) {
        // allownull covers a null object only. An object that is not a layer still raises below,
        // whatever the flag says.
        if (allownull) return nullptr;
        NYXThrowExceptionMessage(NYXSpecifyLayer);
    }
    auto *layer = VEXGetNativeInstanceOf<tVEXNI_BaseLayer>(obj, NYXGetLayerClassID());
    if (!layer) NYXThrowExceptionMessage(NYXSpecifyLayer);
    return layer;
}

tVEXVariant NYXLayerToVariant(const tVEXNI_BaseLayer *layer)
{
    // A null layer, or one without a script object, gives a null object value, so callers can pass
    // a failed search straight through. The object is passed twice, as the target and as its own
    // context.
    iVEXDispatch2 *obj = layer ? layer->GetOwnerNoAddRef() : nullptr;
    return tVEXVariant(obj, obj);
}

vex_int NYXSaturatedAdd(vex_int a, vex_int b)
{
    // The sum is made in 64 bits and then clamped: 2147483600 + 100 gives 2147483647 instead of
    // wrapping round to a negative number.
    const vex_int64 sum = static_cast<vex_int64>(a) + b;
    return static_cast<vex_int>(std::clamp<vex_int64>(sum, std::numeric_limits<vex_int>::min(),
                                                       std::numeric_limits<vex_int>::max()));
}

tNYXRect NYXRectFromArguments(tVEXVariant **params, vex_int first)
{
    // Scripts give position and size, the layer takes edges: 10, 20, 32, 16 becomes 10,20,42,36.
    // Four arguments from first on are read unchecked, so the caller must have checked the count.
    // A negative width is not corrected and leaves the right edge before the left.
    const vex_int left = NYXArgInt(*params[first]);
    const vex_int top = NYXArgInt(*params[first + 1]);
    const vex_int width = NYXArgInt(*params[first + 2]);
    const vex_int height = NYXArgInt(*params[first + 3]);
    return tNYXRect{left, top, NYXSaturatedAdd(left, width), NYXSaturatedAdd(top, height)};
}

iVEXDispatch2 *NYXGetObjectFrom_NI_BaseLayer(tVEXNI_BaseLayer *layer)
{
    // Unlike NYXLayerToVariant, this hands the caller a reference of its own, to be released by
    // the caller.
    iVEXDispatch2 *obj = layer ? layer->GetOwnerNoAddRef() : nullptr;
    if (obj) obj->AddRef();
    return obj;
}

namespace {

// One signature for the whole table. Bodies use the parameter names directly, and maybe_unused
// keeps those that ignore a result or arguments free of warnings.
#define LAYER_METHOD(name)                                                                                \
    vex_int32 name([[maybe_unused]] tVEXVariant *result, [[maybe_unused]] vex_int numparams,              \
                   [[maybe_unused]] tVEXVariant **params, iVEXDispatch2 *objthis)
// Finds the layer and checks the minimum count.
#define LAYER_PROLOGUE(min)                                                                               \
    tVEXNI_BaseLayer *layer = NYXGetLayerOfThis(objthis);                                                 \
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;                                                     \
    if (numparams < (min)) return VEX_STATUS_BAD_PARAM_COUNT

// The one test for optional arguments. It has to come before params[index] is touched, since index
// may lie past the arguments passed.
bool Given(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return NYXArgumentGiven(numparams, params, index);
}

vex_int IntArg(vex_int numparams, tVEXVariant **params, vex_int index, vex_int def)
{
    return Given(numparams, params, index) ? NYXArgInt(*params[index]) : def;
}

bool BoolArg(vex_int numparams, tVEXVariant **params, vex_int index, bool def)
{
    return Given(numparams, params, index) ? static_cast<bool>(*params[index]) : def;
}

// Keeps the low 32 bits, so a script may write the same colour as 0xFF000000 or as -16777216.
vex_uint32 ColorArg(const tVEXVariant &v)
{
    return static_cast<vex_uint32>(v.AsInteger());
}

tNYXBlendOperationMode ModeArg(vex_int numparams, tVEXVariant **params, vex_int index)
{
    // The number is cut to 8 bits before it becomes a mode, so 258 arrives as 2. It is not
    // compared with the known modes here.
    return Given(numparams, params, index)
               ? static_cast<tNYXBlendOperationMode>(static_cast<vex_uint8>(params[index]->AsInteger()))
               : omAuto;
}

tNYXBBStretchType StretchArg(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return static_cast<tNYXBBStretchType>(IntArg(numparams, params, index, stNearest));
}

// The deprecated hold-destination-alpha argument: ignored, but its use is logged.
void CheckHdaArgument(vex_int numparams, tVEXVariant **params, vex_int index, const vex_char *method)
{
    // Silent when the argument is left out. The logged position counts from 1: index 8 is reported
    // as argument 9.
    if (!Given(numparams, params, index)) return;
    NYXAddLog(NYXFormatMessage(NYXHoldDestinationAlphaParameterIsNowDeprecated, ttstr(method),
                               ttstr(static_cast<vex_int>(index + 1))));
}

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    // The class ID passed here is the one NYXGetLayerOfThis looks up later; with a different ID
    // the methods would not find the instance.
    return VEXConstructNativeInstance(NYXGetLayerClassID(), numparams, params, objthis);
}

// --- methods of one shape ---------------------------------------------------------------------------------

// No arguments, no result.
template <void (tVEXNI_BaseLayer::*Op)()>
LAYER_METHOD(PlainMethod)
{
    // The layer method is a template argument, not a run-time one, so each instance is an ordinary
    // function whose address fits a table row.
    LAYER_PROLOGUE(0);
    (layer->*Op)();
    return VEX_STATUS_OK;
}

void DumpLayer(tVEXNI_BaseLayer *layer)
{
    layer->Dump();
}

template <void (*Op)(tVEXNI_BaseLayer *)>
LAYER_METHOD(PlainFunction)
{
    // The same for a free function that takes the layer, which is how dump is bound.
    LAYER_PROLOGUE(0);
    Op(layer);
    return VEX_STATUS_OK;
}

// One Layer argument.
template <void (tVEXNI_BaseLayer::*Op)(tVEXNI_BaseLayer *)>
LAYER_METHOD(LayerArgMethod)
{
    // The argument is resolved before the operation starts, so an object that is not a layer
    // raises with the layer still untouched.
    LAYER_PROLOGUE(1);
    (layer->*Op)(NYXLayerFromArgument(*params[0]));
    return VEX_STATUS_OK;
}

// A pair of integers.
template <void (tVEXNI_BaseLayer::*Op)(vex_int, vex_int)>
LAYER_METHOD(PairMethod)
{
    LAYER_PROLOGUE(2);
    (layer->*Op)(NYXArgInt(*params[0]), NYXArgInt(*params[1]));
    return VEX_STATUS_OK;
}

// An integer value at (x, y): read, or written from the third argument.
template <vex_int (tVEXNI_BaseLayer::*Get)(vex_int, vex_int) const>
LAYER_METHOD(GetPixelMethod)
{
    LAYER_PROLOGUE(2);
    // Read even when the caller wants no result, so errors from the layer do not depend on how the
    // call is used.
    const vex_int value = (layer->*Get)(NYXArgInt(*params[0]), NYXArgInt(*params[1]));
    if (result) *result = value;
    return VEX_STATUS_OK;
}

template <void (tVEXNI_BaseLayer::*Set)(vex_int, vex_int, vex_int)>
LAYER_METHOD(SetPixelMethod)
{
    // The value goes through NYXArgInt, not ColorArg: this serves the mask and province setters,
    // while main pixels have their own function.
    LAYER_PROLOGUE(3);
    (layer->*Set)(NYXArgInt(*params[0]), NYXArgInt(*params[1]), NYXArgInt(*params[2]));
    return VEX_STATUS_OK;
}

// [copy = true]
template <void (tVEXNI_BaseLayer::*Op)(bool)>
LAYER_METHOD(IndependMethod)
{
    LAYER_PROLOGUE(0);
    (layer->*Op)(BoolArg(numparams, params, 0, true));
    return VEX_STATUS_OK;
}

// The layer that got the focus, or null.
template <tVEXNI_BaseLayer *(tVEXNI_BaseLayer::*Op)()>
LAYER_METHOD(FocusMoveMethod)
{
    LAYER_PROLOGUE(0);
    tVEXNI_BaseLayer *got = (layer->*Op)();
    // No layer focused becomes a null object, not a void result.
    if (result) *result = NYXLayerToVariant(got);
    return VEX_STATUS_OK;
}

// --- tree and order --------------------------------------------------------------------------------------





LAYER_METHOD(getLayerAt)
{
    LAYER_PROLOGUE(2);
    const vex_int x = NYXArgInt(*params[0]), y = NYXArgInt(*params[1]);
    // Both flags are false when left out, so a plain getLayerAt(x, y) neither excludes this layer
    // nor includes disabled ones.
    const bool excludeself = BoolArg(numparams, params, 2, false);
    const bool includedisabled = BoolArg(numparams, params, 3, false);
    tVEXNI_BaseLayer *hit = layer->GetLayerAt(x, y, excludeself, includedisabled);
    if (result) *result = NYXLayerToVariant(hit);
    return VEX_STATUS_OK;
}


// --- images and pixels -----------------------------------------------------------------------------------

LAYER_METHOD(saveLayerImage)
{
    LAYER_PROLOGUE(1);
    const ttstr name(*params[0]);
    const ttstr type = Given(numparams, params, 1) ? ttstr(*params[1]) : ttstr(u"bmp");
    layer->SaveLayerImage(name, type);
    return VEX_STATUS_OK;
}

LAYER_METHOD(loadImages)
{
    LAYER_PROLOGUE(1);
    const ttstr name(*params[0]);
    const vex_uint32 key = Given(numparams, params, 1) ? ColorArg(*params[1]) : 0x1FFFFFFF;
    iVEXDispatch2 *meta = layer->LoadImages(name, key);
    // LoadImages may return null, which scripts see as a null object. Otherwise it comes with a
    // reference that is ours to drop, and this must wait until the result has been set, or the
    // object could be gone before it is stored.
    if (result) *result = tVEXVariant(meta, meta);
    if (meta) meta->Release();
    return VEX_STATUS_OK;
}

LAYER_METHOD(loadProvinceImage)
{
    LAYER_PROLOGUE(1);
    layer->LoadProvinceImage(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

LAYER_METHOD(getMainPixel)
{
    LAYER_PROLOGUE(2);
    const vex_uint32 color = layer->GetMainPixel(NYXArgInt(*params[0]), NYXArgInt(*params[1]));
    // The layer's colour is converted back to the form scripts use, then widened: as an unsigned
    // value, 0xFF000000 reaches the script as 4278190080, not as a negative number.
    if (result) *result = static_cast<vex_int64>(NYXFromActualColor(color));
    return VEX_STATUS_OK;
}

LAYER_METHOD(setMainPixel)
{
    LAYER_PROLOGUE(3);
    // The colour is handed over as the script gave it; in this file only the reading side
    // converts.
    layer->SetMainPixel(NYXArgInt(*params[0]), NYXArgInt(*params[1]), ColorArg(*params[2]));
    return VEX_STATUS_OK;
}








// --- geometry and clipping -------------------------------------------------------------------------------

LAYER_METHOD(setPos)
{
    LAYER_PROLOGUE(2);
    // Position and size are set together only with exactly four arguments, both sizes given: 10,
    // 20, 100, 50 sets the bounds 10,20,110,70. With three or five arguments, or a size left void,
    // only the position changes and the rest is ignored.
    if (numparams == 4 && Given(numparams, params, 2) && Given(numparams, params, 3))
        layer->SetBounds(NYXRectFromArguments(params, 0));
    else
        layer->SetPosition(NYXArgInt(*params[0]), NYXArgInt(*params[1]));
    return VEX_STATUS_OK;
}


LAYER_METHOD(setSizeToImageSize)
{
    LAYER_PROLOGUE(0);
    // Image size and layer size are separate; this makes the layer as large as its image and
    // leaves the image alone.
    layer->SetSize(layer->GetImageWidth(), layer->GetImageHeight());
    return VEX_STATUS_OK;
}



LAYER_METHOD(setClip)
{
    LAYER_PROLOGUE(0);
    // The count picks the meaning: none resets the clip, one to three is an error, four or more
    // sets it. That is why the prologue asks for no minimum.
    if (numparams == 0) {
        layer->ResetClip();
        return VEX_STATUS_OK;
    }
    if (numparams < 4) return VEX_STATUS_BAD_PARAM_COUNT;
    // Passed on as four plain numbers, not turned into edges as the drawing methods do.
    layer->SetClip(NYXArgInt(*params[0]), NYXArgInt(*params[1]), NYXArgInt(*params[2]), NYXArgInt(*params[3]));
    return VEX_STATUS_OK;
}

// --- drawing ---------------------------------------------------------------------------------------------

LAYER_METHOD(fillRect)
{
    LAYER_PROLOGUE(5);
    // The rectangle takes parameters 0 to 3, which puts the colour at 4 and makes five the
    // minimum.
    const tNYXRect rect = NYXRectFromArguments(params, 0);
    layer->FillRect(rect, ColorArg(*params[4]));
    return VEX_STATUS_OK;
}

LAYER_METHOD(colorRect)
{
    LAYER_PROLOGUE(5);
    const tNYXRect rect = NYXRectFromArguments(params, 0);
    const vex_uint32 color = ColorArg(*params[4]);
    // Opacity is optional and defaults to 255; it is passed on without a range check here.
    layer->ColorRect(rect, color, IntArg(numparams, params, 5, 255));
    return VEX_STATUS_OK;
}

LAYER_METHOD(drawText)
{
    LAYER_PROLOGUE(4);
    const vex_int x = NYXArgInt(*params[0]), y = NYXArgInt(*params[1]);
    const ttstr text(*params[2]);
    const vex_uint32 color = ColorArg(*params[3]);
    const vex_int opacity = IntArg(numparams, params, 4, 255);
    const bool aa = BoolArg(numparams, params, 5, true);
    // From here on the defaults describe no shadow: level, colour, width and offsets are 0, so a
    // call with four arguments draws plain text.
    const vex_int shadowlevel = IntArg(numparams, params, 6, 0);
    const vex_uint32 shadowcolor = Given(numparams, params, 7) ? ColorArg(*params[7]) : 0;
    const vex_int shadowwidth = IntArg(numparams, params, 8, 0);
    const vex_int shadowofsx = IntArg(numparams, params, 9, 0);
    const vex_int shadowofsy = IntArg(numparams, params, 10, 0);
    layer->DrawText(x, y, text, color, opacity, aa, shadowlevel, shadowcolor, shadowwidth, shadowofsx, shadowofsy);
    return VEX_STATUS_OK;
}

// The copy family: (dx, dy, src, source rect, ...). The source is checked before any number.
struct tCopyArgs
{
    tVEXNI_BaseLayer *Src;
    vex_int X, Y;
    tNYXRect SrcRect;
};

tCopyArgs CopyArgs(tVEXVariant **params)
{
    tCopyArgs a;
    // Parameters 0 and 1 are the destination, 2 the source and 3 to 6 the source rectangle. These
    // are the seven that callers must have checked, and their own options start at index 7.
    a.Src = NYXLayerFromArgument(*params[2]);
    a.X = NYXArgInt(*params[0]);
    a.Y = NYXArgInt(*params[1]);
    a.SrcRect = NYXRectFromArguments(params, 3);
    return a;
}

LAYER_METHOD(piledCopy)
{
    LAYER_PROLOGUE(7);
    const tCopyArgs a = CopyArgs(params);
    layer->PiledCopy(a.X, a.Y, a.Src, a.SrcRect);
    return VEX_STATUS_OK;
}

LAYER_METHOD(copyRect)
{
    LAYER_PROLOGUE(7);
    const tCopyArgs a = CopyArgs(params);
    layer->CopyRect(a.X, a.Y, a.Src, a.SrcRect);
    return VEX_STATUS_OK;
}

// pileRect and blendRect.
template <bool Blend>
LAYER_METHOD(PileOrBlendRect)
{
    // The template flag selects the operation and the name used in the log; arguments and defaults
    // are shared. The member pointers are chosen with a conditional expression, so BlendRect and
    // PileRect must keep the same signature.
    LAYER_PROLOGUE(7);
    const tCopyArgs a = CopyArgs(params);
    const vex_int opacity = IntArg(numparams, params, 7, 255);
    CheckHdaArgument(numparams, params, 8, Blend ? u"Layer.blendRect" : u"Layer.pileRect");
    (layer->*(Blend ? &tVEXNI_BaseLayer::BlendRect : &tVEXNI_BaseLayer::PileRect))(a.X, a.Y, a.Src, a.SrcRect, opacity);
    return VEX_STATUS_OK;
}


LAYER_METHOD(operateRect)
{
    LAYER_PROLOGUE(7);
    const tCopyArgs a = CopyArgs(params);
    // The mode sits at index 7, so opacity and the deprecated argument come one place later than
    // in pileRect.
    const tNYXBlendOperationMode mode = ModeArg(numparams, params, 7);
    const vex_int opacity = IntArg(numparams, params, 8, 255);
    CheckHdaArgument(numparams, params, 9, u"Layer.operateRect");
    layer->OperateRect(a.X, a.Y, a.Src, a.SrcRect, mode, opacity);
    return VEX_STATUS_OK;
}

// The stretch family: (destination rect, src, source rect, ...).
struct tStretchArgs
{
    tVEXNI_BaseLayer *Src;
    tNYXRect DestRect, SrcRect;
};

tStretchArgs StretchArgs(tVEXVariant **params)
{
    tStretchArgs a;
    // Parameters 0 to 3 are the destination, 4 the source layer and 5 to 8 the source rectangle,
    // nine in all, so options start at index 9. As in CopyArgs, a bad source raises before the
    // numbers are converted.
    a.Src = NYXLayerFromArgument(*params[4]);
    a.DestRect = NYXRectFromArguments(params, 0);
    a.SrcRect = NYXRectFromArguments(params, 5);
    return a;
}

LAYER_METHOD(stretchCopy)
{
    LAYER_PROLOGUE(9);
    const tStretchArgs a = StretchArgs(params);
    // A missing type means stNearest, through StretchArg.
    layer->StretchCopy(a.DestRect, a.Src, a.SrcRect, StretchArg(numparams, params, 9));
    return VEX_STATUS_OK;
}

// stretchPile and stretchBlend.
template <bool Blend>
LAYER_METHOD(StretchPileOrBlend)
{
    LAYER_PROLOGUE(9);
    const tStretchArgs a = StretchArgs(params);
    const vex_int opacity = IntArg(numparams, params, 9, 255);
    // Opacity comes before the stretch type here, while stretchCopy, which has no opacity, takes
    // the type at index 9.
    const tNYXBBStretchType type = StretchArg(numparams, params, 10);
    CheckHdaArgument(numparams, params, 11, Blend ? u"Layer.stretchBlend" : u"Layer.stretchPile");
    (layer->*(Blend ? &tVEXNI_BaseLayer::StretchBlend : &tVEXNI_BaseLayer::StretchPile))(a.DestRect, a.Src, a.SrcRect,
                                                                                       opacity, type);
    return VEX_STATUS_OK;
}


LAYER_METHOD(operateStretch)
{
    LAYER_PROLOGUE(9);
    const tStretchArgs a = StretchArgs(params);
    // Mode, opacity and type follow the nine fixed arguments, at indices 9, 10 and 11.
    const tNYXBlendOperationMode mode = ModeArg(numparams, params, 9);
    const vex_int opacity = IntArg(numparams, params, 10, 255);
    const tNYXBBStretchType type = StretchArg(numparams, params, 11);
    layer->OperateStretch(a.DestRect, a.Src, a.SrcRect, mode, opacity, type);
    return VEX_STATUS_OK;
}

// The affine family: (src, source rect, affine, six reals, ...). With affine the reals are the matrix,
// else three destination points.
struct tAffineArgs
{
    tVEXNI_BaseLayer *Src;
    tNYXRect SrcRect;
    // Tells which of the two forms below is meant. Both are filled from the same six numbers.
    bool IsMatrix;
    tNYXAffineMatrix Matrix;
    tNYXPointD Points[3];
};

tAffineArgs AffineArgs(tVEXVariant **params)
{
    // Parameter 0 is the source, 1 to 4 its rectangle, 5 the form flag and 6 to 11 the reals,
    // which is why the affine methods ask for twelve.
    tAffineArgs a{};
    a.Src = NYXLayerFromArgument(*params[0]);
    a.SrcRect = NYXRectFromArguments(params, 1);
    a.IsMatrix = static_cast<bool>(*params[5]);
    double v[6];
    for (int i = 0; i < 6; i++) v[i] = params[6 + i]->AsReal();
    a.Matrix = tNYXAffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    // The reals pair up as x and y: 0, 0, 100, 0, 0, 50 gives the points (0,0), (100,0) and
    // (0,50). Read as a matrix, the same numbers fill its six fields in order.
    for (int i = 0; i < 3; i++) a.Points[i] = tNYXPointD{v[i * 2], v[i * 2 + 1]};
    return a;
}

// Calls the matrix or the point form of a layer's affine operation.
template <typename F>
void CallAffine(const tAffineArgs &a, F &&f)
{
    // The form is known only at run time but the layer has an overload for each, so f is compiled
    // for both argument types. The points go as a pointer into a, valid only during the call.
    if (a.IsMatrix)
        f(a.Matrix);
    else
        f(static_cast<const tNYXPointD *>(a.Points));
}

LAYER_METHOD(affineCopy)
{
    LAYER_PROLOGUE(12);
    const tAffineArgs a = AffineArgs(params);
    const tNYXBBStretchType type = StretchArg(numparams, params, 12);
    // Off unless given, and read as an integer, not as a truth value as BoolArg does.
    const bool clear = Given(numparams, params, 13) && params[13]->AsInteger() != 0;
    CallAffine(a, [&](const auto &t) { layer->AffineCopy(t, a.Src, a.SrcRect, type, clear); });
    return VEX_STATUS_OK;
}

// affinePile and affineBlend.
template <bool Blend>
LAYER_METHOD(AffinePileOrBlend)
{
    LAYER_PROLOGUE(12);
    const tAffineArgs a = AffineArgs(params);
    const vex_int opacity = IntArg(numparams, params, 12, 255);
    const tNYXBBStretchType type = StretchArg(numparams, params, 13);
    CheckHdaArgument(numparams, params, 14, Blend ? u"Layer.affineBlend" : u"Layer.affinePile");
    // Both branches are compiled for both forms, so AffineBlend and AffinePile must each accept a
    // matrix and a pointer to three points.
    CallAffine(a, [&](const auto &t) {
        if (Blend)
            layer->AffineBlend(t, a.Src, a.SrcRect, opacity, type);
        else
            layer->AffinePile(t, a.Src, a.SrcRect, opacity, type);
    });
    return VEX_STATUS_OK;
}


LAYER_METHOD(operateAffine)
{
    LAYER_PROLOGUE(12);
    const tAffineArgs a = AffineArgs(params);
    // The optional arguments start at 12, in the order mode, opacity, type and the deprecated one.
    const tNYXBlendOperationMode mode = ModeArg(numparams, params, 12);
    const vex_int opacity = IntArg(numparams, params, 13, 255);
    const tNYXBBStretchType type = StretchArg(numparams, params, 14);
    CheckHdaArgument(numparams, params, 15, u"Layer.operateAffine");
    CallAffine(a, [&](const auto &t) { layer->OperateAffine(t, a.Src, a.SrcRect, mode, opacity, type); });
    return VEX_STATUS_OK;
}

LAYER_METHOD(doBoxBlur)
{
    LAYER_PROLOGUE(0);
    // A missing size defaults to 1, separately for each of the two.
    layer->DoBoxBlur(IntArg(numparams, params, 0, 1), IntArg(numparams, params, 1, 1));
    return VEX_STATUS_OK;
}

LAYER_METHOD(adjustGamma)
{
    LAYER_PROLOGUE(0);
    // Without arguments there is nothing to adjust, so the layer is not called at all.
    if (numparams == 0) return VEX_STATUS_OK;
    // Starts from values that change nothing: gamma 1.0, floor 0 and ceiling 255 for each colour.
    // Arguments left out keep them.
    tNYXGLGammaAdjustData data{1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255};
    float *gammas[3] = {&data.RGamma, &data.GGamma, &data.BGamma};
    vex_int *floors[3] = {&data.RFloor, &data.GFloor, &data.BFloor};
    vex_int *ceils[3] = {&data.RCeil, &data.GCeil, &data.BCeil};
    // Three arguments to a colour, red first: index 4 is c = 1 with offset 1, the green floor. A
    // call with the single argument 1.5 sets the red gamma and leaves the other eight values
    // alone.
    for (int c = 0; c < 3; c++) {
        if (Given(numparams, params, c * 3)) *gammas[c] = static_cast<float>(params[c * 3]->AsReal());
        *floors[c] = IntArg(numparams, params, c * 3 + 1, *floors[c]);
        *ceils[c] = IntArg(numparams, params, c * 3 + 2, *ceils[c]);
    }
    layer->AdjustGamma(data);
    return VEX_STATUS_OK;
}




LAYER_METHOD(convertType)
{
    LAYER_PROLOGUE(1);
    // Cut to 8 bits before the cast, as in ModeArg.
    layer->ConvertType(static_cast<tNYXDrawFace>(static_cast<vex_uint8>(params[0]->AsInteger())));
    return VEX_STATUS_OK;
}

LAYER_METHOD(update)
{
    LAYER_PROLOGUE(0);
    if (numparams == 0) {
        // The flag is raised before Update, so it is already set for whatever Update starts.
        layer->SetCallOnPaint(true);
        layer->Update(false);
        return VEX_STATUS_OK;
    }
    // One to three arguments fail here, and the rectangle is converted before the flag is raised,
    // so a failed call leaves the layer as it was.
    if (numparams < 4) return VEX_STATUS_BAD_PARAM_COUNT;
    const tNYXRect rect = NYXRectFromArguments(params, 0);
    layer->SetCallOnPaint(true);
    layer->Update(rect, false);
    return VEX_STATUS_OK;
}

// --- input, focus and modes ------------------------------------------------------------------------------



LAYER_METHOD(focus)
{
    LAYER_PROLOGUE(0);
    // a void argument counts as false here: only a missing one means forward
    const bool direction = numparams > 0 ? static_cast<bool>(*params[0]) : true;
    const bool focused = layer->Focus(direction);
    if (result) *result = focused;
    return VEX_STATUS_OK;
}






// --- transitions -----------------------------------------------------------------------------------------

LAYER_METHOD(beginTransition)
{
    LAYER_PROLOGUE(1);
    const ttstr name(*params[0]);
    const bool withchildren = BoolArg(numparams, params, 1, true);
    tVEXNI_BaseLayer *src = nullptr;
    // A missing source and a null one both leave src null and meet in the one error below. The
    // source is therefore required although the count check asks only for the name; a call without
    // it raises instead of returning a count error.
    if (Given(numparams, params, 2)) src = NYXLayerFromArgument(*params[2], true);
    if (!src) NYXThrowExceptionMessage(NYXSpecifyLayer);
    // Stays empty when no options are given. Otherwise it is borrowed from the argument and no
    // reference is taken here.
    tVEXVariantClosure options{};
    if (Given(numparams, params, 3)) options = params[3]->AsObjectClosureNoAddRef();
    layer->StartTransition(name, withchildren, options, src);
    return VEX_STATUS_OK;
}


#undef LAYER_PROLOGUE
#undef LAYER_METHOD

// These three stand in for null pointers in a table row, so the member still exists by name and
// using it returns a status instead of calling through null.
vex_int32 NotImplementedMethod(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 NotImplementedGet(tVEXVariant *, iVEXDispatch2 *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 NotImplementedSet(const tVEXVariant *, iVEXDispatch2 *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

// The empty u"" joins the stringised name into one UTF-16 literal, so the script name and the glue
// function's name must be identical. A method under another name, or from a template, needs its
// row written out.
#define METHOD_ROW(name) {u"" #name, cmkMethod, name, nullptr, nullptr}
// This and the next macro end in a comma, since the lists expand their rows back to back;
// METHOD_ROW is followed by a written one.
#define EVENT_ROW(name) {u"" #name, cmkMethod, NYXLayerMembers::name, nullptr, nullptr},
// Token pasting expects a get_ and a set_ entry in NYXLayerMembers for each property in the list.
#define PROPERTY_ROW(name) {u"" #name, cmkProperty, nullptr, NYXLayerMembers::get_##name, NYXLayerMembers::set_##name},

// Registration order is the order members are copied onto each instance.
const tNYXClassMemberRow LayerMembers[] = {
    {u"finalize", cmkMethod, VEXNativeNoOperation, nullptr, nullptr},
    {u"Layer", cmkConstructor, Constructor, nullptr, nullptr},
    {u"moveBefore", cmkMethod, LayerArgMethod<&tVEXNI_BaseLayer::MoveBefore>, nullptr, nullptr},
    {u"moveBehind", cmkMethod, LayerArgMethod<&tVEXNI_BaseLayer::MoveBehind>, nullptr, nullptr},
    {u"bringToBack", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::BringToBack>, nullptr, nullptr},
    {u"bringToFront", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::BringToFront>, nullptr, nullptr},
    METHOD_ROW(saveLayerImage),
    METHOD_ROW(loadImages),
    METHOD_ROW(loadProvinceImage),
    METHOD_ROW(getMainPixel),
    METHOD_ROW(setMainPixel),
    {u"getMaskPixel", cmkMethod, GetPixelMethod<&tVEXNI_BaseLayer::GetMaskPixel>, nullptr, nullptr},
    {u"setMaskPixel", cmkMethod, SetPixelMethod<&tVEXNI_BaseLayer::SetMaskPixel>, nullptr, nullptr},
    {u"getProvincePixel", cmkMethod, GetPixelMethod<&tVEXNI_BaseLayer::GetProvincePixel>, nullptr, nullptr},
    {u"setProvincePixel", cmkMethod, SetPixelMethod<&tVEXNI_BaseLayer::SetProvincePixel>, nullptr, nullptr},
    METHOD_ROW(getLayerAt),
    METHOD_ROW(setPos),
    {u"setSize", cmkMethod, PairMethod<&tVEXNI_BaseLayer::SetSize>, nullptr, nullptr},
    METHOD_ROW(setSizeToImageSize),
    {u"setImagePos", cmkMethod, PairMethod<&tVEXNI_BaseLayer::SetImagePosition>, nullptr, nullptr},
    {u"setImageSize", cmkMethod, PairMethod<&tVEXNI_BaseLayer::SetImageSize>, nullptr, nullptr},
    {u"independMainImage", cmkMethod, IndependMethod<&tVEXNI_BaseLayer::IndependMainImage>, nullptr, nullptr},
    {u"independProvinceImage", cmkMethod, IndependMethod<&tVEXNI_BaseLayer::IndependProvinceImage>, nullptr, nullptr},
    METHOD_ROW(setClip),
    METHOD_ROW(fillRect),
    METHOD_ROW(colorRect),
    METHOD_ROW(drawText),
    METHOD_ROW(piledCopy),
    METHOD_ROW(copyRect),
    {u"pileRect", cmkMethod, PileOrBlendRect<false>, nullptr, nullptr},
    {u"blendRect", cmkMethod, PileOrBlendRect<true>, nullptr, nullptr},
    METHOD_ROW(operateRect),
    METHOD_ROW(stretchCopy),
    {u"stretchPile", cmkMethod, StretchPileOrBlend<false>, nullptr, nullptr},
    {u"stretchBlend", cmkMethod, StretchPileOrBlend<true>, nullptr, nullptr},
    METHOD_ROW(operateStretch),
    METHOD_ROW(affineCopy),
    {u"affinePile", cmkMethod, AffinePileOrBlend<false>, nullptr, nullptr},
    {u"affineBlend", cmkMethod, AffinePileOrBlend<true>, nullptr, nullptr},
    METHOD_ROW(operateAffine),
    METHOD_ROW(doBoxBlur),
    METHOD_ROW(adjustGamma),
    {u"doGrayScale", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::DoGrayScale>, nullptr, nullptr},
    {u"flipLR", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::FlipLR>, nullptr, nullptr},
    {u"flipUD", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::FlipUD>, nullptr, nullptr},
    METHOD_ROW(convertType),
    METHOD_ROW(update),
    {u"setCursorPos", cmkMethod, PairMethod<&tVEXNI_BaseLayer::SetCursorPos>, nullptr, nullptr},
    {u"releaseCapture", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::ReleaseCapture>, nullptr, nullptr},
    METHOD_ROW(focus),
    {u"focusPrev", cmkMethod, FocusMoveMethod<&tVEXNI_BaseLayer::FocusPrev>, nullptr, nullptr},
    {u"focusNext", cmkMethod, FocusMoveMethod<&tVEXNI_BaseLayer::FocusNext>, nullptr, nullptr},
    {u"setMode", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::SetMode>, nullptr, nullptr},
    {u"removeMode", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::RemoveMode>, nullptr, nullptr},
    {u"setAttentionPos", cmkMethod, PairMethod<&tVEXNI_BaseLayer::SetAttentionPos>, nullptr, nullptr},
    METHOD_ROW(beginTransition),
    {u"stopTransition", cmkMethod, PlainMethod<&tVEXNI_BaseLayer::StopTransition>, nullptr, nullptr},
    {u"assignImages", cmkMethod, LayerArgMethod<&tVEXNI_BaseLayer::AssignImages>, nullptr, nullptr},
    {u"dump", cmkMethod, PlainFunction<DumpLayer>, nullptr, nullptr},
    NYX_LAYER_EVENT_METHODS(EVENT_ROW)
    NYX_LAYER_PROPERTIES(PROPERTY_ROW)
};

#undef METHOD_ROW
#undef EVENT_ROW
#undef PROPERTY_ROW

} // namespace

// Works on any table of rows, in table order, and does not depend on the layer class.
void NYXRegisterClassMembers(tVEXNativeClass *cls, std::span<const tNYXClassMemberRow> rows,
                             const vex_char *classname)
{
    for (const tNYXClassMemberRow &row : rows) {
        iVEXDispatch2 *member = nullptr;
        // Methods and constructors are both registered as methods; only a property changes the
        // type.
        tVEXNativeInstanceType type = VEX_NIT_METHOD;
        switch (row.Kind) {
        case cmkMethod: member = VEXCreateNativeClassMethod(row.Method ? row.Method : NotImplementedMethod); break;
        case cmkConstructor:
            member = VEXCreateNativeClassConstructor(row.Method ? row.Method : NotImplementedMethod);
            break;
        case cmkProperty:
            // Getter and setter are replaced separately, so a row with a null Set gives a property
            // that can be read but answers a write with the not-implemented status.
            member = VEXCreateNativeClassProperty(row.Get ? row.Get : NotImplementedGet,
                                                  row.Set ? row.Set : NotImplementedSet);
            type = VEX_NIT_PROPERTY;
            break;
        }
        VEXNativeClassRegisterNCM(cls, row.Name, member, classname, type, 0);
    }
}

std::span<const tNYXClassMemberRow> NYXGetLayerMemberTable()
{
    // A view of the static table, not a copy, so it stays valid for the whole run.
    return LayerMembers;
}

// --- the class object ------------------------------------------------------------------------------------

tVEXNC_Layer::tVEXNC_Layer() : tVEXNativeClass(ttstr(u"Layer"))
{
    // Must be the same ID that the lookups at the top of the file use to recognise a layer.
    SetClassID(NYXGetLayerClassID());
    NYXRegisterClassMembers(this, LayerMembers, u"Layer");
}

tVEXNativeInstance *tVEXNC_Layer::CreateNativeInstance()
{
    // Done on instance creation, so a command-line script that makes no layer does not pay for the
    // preparation. Elsewhere the flag is not set by this file.
    if (PreparesPixelOps) NYXPrepareCommandLinePixelOps();
    return new tVEXNI_Layer();
}

tVEXNativeClass *NYXCreateLayerClassObject()
{
    return new tVEXNC_Layer();
}

void NYXPrepareCommandLinePixelOps()
{
    // Later calls return at once, and callers on other threads wait for the first to finish. If
    // the preparation throws, the next call tries again.
    static std::once_flag once;
    std::call_once(once, NYXInitPixelOps);
}

void NYXAddLayerToCommandLineHost(tVEXCommandLineHost &host)
{
    // a command-line run has no start-up sequence to prepare the image formats
    NYXInitGraphicsLoader();
    // Created directly, not through NYXCreateLayerClassObject, because that returns the base type
    // and the flag belongs to tVEXNC_Layer. The flag is set before the class is published, so the
    // first layer a script makes already finds it.
    tVEXNC_Layer *cls = new tVEXNC_Layer();
    cls->PreparesPixelOps = true;
    host.SetGlobal(u"Layer", cls);
    // Gives up the creator's reference, so this must stay the last use of cls.
    cls->Release();
}
