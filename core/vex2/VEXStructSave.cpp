// Structured save and structured copy of Dictionary and Array trees.
#include "VEXStructSave.h"

#include "VEXArray.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXInterpreterPrivate.h"
#include "VEXMessage.h"
#include "VEXValueDescription.h"

#include <algorithm>

bool tVEXStructObjectStack::Contains(const iVEXDispatch2 *obj) const
{
    return std::find(Objects.begin(), Objects.end(), obj) != Objects.end();
}

void tVEXStructObjectStack::Push(iVEXDispatch2 *obj)
{
    // Both tests come before push_back, so a refused container leaves the list unchanged.
    // tVEXStructObjectStackEntry relies on this: when its constructor throws, its destructor does
    // not run and no Pop follows. With the limit of 1000, the thousandth container is still
    // accepted and the next one raises the error.
    if (Objects.size() >= VEX_STRUCT_MAX_DEPTH || VEXVM::StackIsLow()) VEXThrowError(VEXRangeError.GetMessage());
    Objects.push_back(obj);
}

tVEXStructKind VEXGetStructKind(iVEXDispatch2 *obj)
{
    if (!obj) return tVEXStructKind::None;
    // An object with a dictionary instance is settled here: without an owner it is None, and it is
    // not tried as an array.
    if (auto *dic = VEXGetNativeInstanceOf<tVEXDictionaryNI>(obj, VEXGetDictionaryClassID()))
        return dic->GetOwner() ? tVEXStructKind::Dictionary : tVEXStructKind::None;
    if (VEXGetNativeInstanceOf<tVEXArrayNI>(obj, VEXGetArrayClassID())) return tVEXStructKind::Array;
    return tVEXStructKind::None;
}

tVEXSaveStructuredDataCallback *VEXGetStructWriter(iVEXDispatch2 *obj)
{
    switch (VEXGetStructKind(obj)) {
    case tVEXStructKind::Dictionary: return VEXGetNativeInstanceOf<tVEXDictionaryNI>(obj, VEXGetDictionaryClassID());
    case tVEXStructKind::Array: return VEXGetNativeInstanceOf<tVEXArrayNI>(obj, VEXGetArrayClassID());
    default: return nullptr;
    }
}

void VEXSaveStructuredValueText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream, const tVEXVariant &value,
                                const ttstr &indent)
{
    if (value.Type() != VEX_TYPE_OBJECT) {
        stream.Write(VEXVariantToExpressionString(value));
        return;
    }
    // The target, not the closure, is what gets compared and pushed, so a container reached
    // through different closures with the same target is recognised as the same one.
    iVEXDispatch2 *obj = VEXClosureTarget(value.AsObjectClosureNoAddRef());
    if (!obj) {
        stream.Write(ttstr(u"null"));
        return;
    }
    // This test must precede the push below, or every container would find itself. Entries are
    // popped when a container is finished, so one that appears twice side by side is written twice
    // in full; only one met inside itself is cut.
    if (stack.Contains(obj)) {
        stream.Write(ttstr(u"null /* object recursion detected */"));
        return;
    }
    if (tVEXSaveStructuredDataCallback *writer = VEXGetStructWriter(obj)) {
        tVEXStructObjectStackEntry entry(stack, obj);
        writer->SaveStructuredText(stack, stream, indent);
        return;
    }
    tVEXVariantString *text = VEXObjectToString(tVEXVariantClosure(obj, obj));
    const ttstr objtext(text);
    if (text) text->Release();
    stream.Write(ttstr(u"null /* (object) \"") + objtext.EscapeC() + u"\" */");
}

void VEXSaveStructuredValueBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream, const tVEXVariant &value)
{
    if (value.Type() != VEX_TYPE_OBJECT) {
        tVEXBinarySerializer::WriteScalarValue(&stream, value);
        return;
    }
    iVEXDispatch2 *obj = VEXClosureTarget(value.AsObjectClosureNoAddRef());
    // The null test and the cycle test run before the writer is asked for, so a null writer covers
    // all three cases; unlike the text form, the binary data does not tell them apart.
    tVEXSaveStructuredDataCallback *writer = obj && !stack.Contains(obj) ? VEXGetStructWriter(obj) : nullptr;
    if (!writer) {
        // Cycles, null objects and objects that are no containers.
        tVEXBinarySerializer::WriteTag(&stream, 0xC0, 0, 0);
        return;
    }
    tVEXStructObjectStackEntry entry(stack, obj);
    writer->SaveStructuredBinary(stack, stream);
}

vex_int32 VEXSaveStructuredData(iVEXDispatch2 *container, tVEXSaveStructuredDataCallback *writer, tVEXVariant *result,
                                vex_int numparams, tVEXVariant **params)
{
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    const ttstr name(*params[0]);
    // A void mode counts as a missing one and gives an empty string, which selects the text form.
    // A mode such as "xb" selects the binary form, since the b may stand anywhere.
    const ttstr mode = numparams >= 2 && params[1]->Type() != VEX_TYPE_VOID ? ttstr(*params[1]) : ttstr();
    const std::u16string_view modetext(mode.c_str(), static_cast<vex_size>(mode.GetLen()));

    tVEXStructObjectStack stack;
    if (modetext.find(u'b') != std::u16string_view::npos) {
        tVEXBinaryWriteStreamHolder stream(name, mode);
        stream->Write(tVEXBinarySerializer::Signature, tVEXBinarySerializer::SignatureSize);
        // The root does not pass through VEXSaveStructuredValueBinary, so it is pushed here; a
        // child that refers back to the root is then cut.
        tVEXStructObjectStackEntry entry(stack, container);
        writer->SaveStructuredBinary(stack, *stream);
        // Reached only after the whole tree was written; an exception from the writer skips it.
        stream.Finish();
    } else {
        tVEXTextWriteStreamHolder stream(name, mode);
        tVEXStructObjectStackEntry entry(stack, container);
        writer->SaveStructuredText(stack, *stream, ttstr());
    }
    if (result) result->SetObject(container, container);
    return VEX_STATUS_OK;
}

tVEXVariant VEXStructuredCopyValue(const tVEXVariant &value, tVEXStructObjectStack &stack)
{
    if (value.Type() != VEX_TYPE_OBJECT) return value;
    iVEXDispatch2 *obj = value.AsObjectClosureNoAddRef().Object;
    const bool dictionary = obj && VEXGetNativeInstanceOf<tVEXDictionaryNI>(obj, VEXGetDictionaryClassID());
    const bool array = !dictionary && obj && VEXGetNativeInstanceOf<tVEXArrayNI>(obj, VEXGetArrayClassID());
    if (!dictionary && !array) return value;
    if (stack.Contains(obj)) return tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr), nullptr);

    iVEXDispatch2 *copy = dictionary ? VEXCreateDictionaryObject() : VEXCreateArrayObject();
    // The value takes its own reference; ours goes when this function is left, also by an error.
    tVEXVariant result(copy, copy);
    copy->Release();
    // obj is only tested against the stack in this function, not pushed; AssignStructure gets the
    // same stack, which the cycle test above needs at deeper levels.
    if (dictionary) VEXGetNativeInstanceOf<tVEXDictionaryNI>(copy, VEXGetDictionaryClassID())->AssignStructure(obj, stack);
    else VEXGetNativeInstanceOf<tVEXArrayNI>(copy, VEXGetArrayClassID())->AssignStructure(obj, stack);
    return result;
}

iVEXDispatch2 *VEXGetAssignSource(const tVEXVariant &arg)
{
    if (arg.Type() != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(arg, VEX_TYPE_OBJECT);
    iVEXDispatch2 *source = VEXClosureTarget(arg.AsObjectClosureNoAddRef());
    if (!source) VEXThrowNullAccess();
    // The pointer carries no reference of its own, so arg must keep the object alive while the
    // caller uses it.
    return source;
}
