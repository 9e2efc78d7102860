// The code unit as a script object: calling a function unit runs its code, reading and writing a
// property unit run its getter and setter, instantiating a class unit builds an instance, the class
// tests know the kinds, and a class that lacks a member asks its super classes.
#include "VEXInterpreterPrivate.h"

#include "VEXError.h"
#include "VEXGlobalStringMap.h"

using namespace VEXVM;

namespace {

// Asks the super classes of a class unit, last declared first, each with its own super classes behind
// it: op(superObject, thisObject) is performed on each until one answers something other than
// VEX_STATUS_MEMBER_NOT_FOUND.
template <typename Op>
vex_int32 SearchSuperClasses(tVEXInterCodeContext *unit, const vex_char *name, iVEXDispatch2 *objthis, Op op)
{
    tVEXInterCodeContext *getter = unit->SuperGetterContext;
    if (!name || unit->Kind != VEX_CONTEXT_CLASS || !getter || getter->SuperClassEntryPoints.empty())
        return VEX_STATUS_MEMBER_NOT_FOUND;

    // The getter stays while it is asked, whatever its code does to the class.
    getter->AddRef();
    struct tHold
    {
        tVEXInterCodeContext *Unit;
        ~tHold() { Unit->Release(); }
    } hold{getter};

    for (vex_int i = static_cast<vex_int>(getter->SuperClassEntryPoints.size()) - 1; i >= 0; i--)
    {
        // A class that is (directly or through others) its own super class would recurse here
        // without ever running deeper script code: each step counts as a level.
        tDepthGuard depth;
        tVEXVariant super;
        getter->RunFunction(nullptr, nullptr, 0, &super, getter->SuperClassEntryPoints[static_cast<vex_size>(i)]);
        const tVEXVariantClosure &closure = super.AsObjectClosureNoAddRef();
        if (!closure.Object)
            VEXThrowNullAccess();
        iVEXDispatch2 *superthis = closure.ObjThis ? closure.ObjThis : objthis ? objthis : closure.Object;
        vex_int32 status = op(closure.Object, superthis);
        if (status != VEX_STATUS_MEMBER_NOT_FOUND)
            return status;
    }
    return VEX_STATUS_MEMBER_NOT_FOUND;
}

// The inherited operation, then the super-class search when it found no member.
template <typename Inherited, typename Op>
vex_int32 WithSuperClasses(tVEXInterCodeContext *unit, const vex_char *name, iVEXDispatch2 *objthis,
                           Inherited inherited, Op op)
{
    vex_int32 status = inherited();
    if (status != VEX_STATUS_MEMBER_NOT_FOUND)
        return status;
    return SearchSuperClasses(unit, name, objthis, op);
}

// A write or an operation by name on a class with super classes: a member that neither the class nor
// a super class has is made on the class itself (when the flags ask for it, or always when alwaysFinally is set),
// and only then; an existing one is written where it is. inherited(flags) and op(flags, object, this).
template <typename Inherited, typename Op>
vex_int32 WriteWithSuperClasses(tVEXInterCodeContext *unit, vex_uint32 flag, const vex_char *name,
                                iVEXDispatch2 *objthis, bool alwaysFinally, Inherited inherited, Op op)
{
    vex_uint32 working = (flag & VEX_FLAG_NO_PROPERTY) ? flag : flag & ~VEX_FLAG_CREATE_MEMBER;
    vex_int32 status = WithSuperClasses(
        unit, name, objthis, [&] { return inherited(working); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return op(working, o, t); });
    if (status == VEX_STATUS_MEMBER_NOT_FOUND && (alwaysFinally || (flag & VEX_FLAG_CREATE_MEMBER)))
        status = inherited(flag);
    return status;
}

// A member of the unit by name: its own, else a super class's. Apart from CallMember, whose call of the
// unit itself (a function run) stays short.
__attribute__((noinline)) vex_int32 CallNamedMember(tVEXInterCodeContext *unit, vex_uint32 flag, const vex_char *name,
                                                    vex_uint32 *hint, tVEXVariant *result, vex_int numparams,
                                                    tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return WithSuperClasses(
        unit, name, objthis,
        [&] { return unit->tVEXCustomObject::CallMember(flag, name, hint, result, numparams, params, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
            return o->CallMember(flag, name, hint, result, numparams, params, t);
        });
}

// A property's getter or setter called as the property calls it: a unit that its CallMember would
// simply run is run without the virtual call; anything else is asked.
[[gnu::always_inline]] inline vex_int32 CallAccessor(tVEXInterCodeContext *accessor, tVEXVariant *result,
                                                     vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (tVEXInterCodeContext *unit = DirectUnit(accessor))
    {
        unit->RunFunction(objthis, params, numparams, result, 0);
        return VEX_STATUS_OK;
    }
    return accessor->CallMember(0, nullptr, nullptr, result, numparams, params, objthis);
}

} // namespace

[[gnu::hot]]
vex_int32 tVEXInterCodeContext::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                           tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                           iVEXDispatch2 *objthis)
{
    if (IsInvalidated())
        return VEX_STATUS_INVALID_OBJECT;
    if (name)
        return CallNamedMember(this, flag, name, hint, result, numparams, params, objthis);
    switch (Kind)
    {
    case VEX_CONTEXT_TOP_LEVEL:
    {
        // A script's top level takes no arguments and runs on the global object unless told otherwise.
        iVEXDispatch2 *self = objthis ? objthis : OwnerBlock ? OwnerBlock->GetGlobalNoAddRef() : nullptr;
        RunFunction(self, nullptr, 0, result, 0);
        return VEX_STATUS_OK;
    }
    case VEX_CONTEXT_FUNCTION:
    case VEX_CONTEXT_EXPR_FUNCTION:
    case VEX_CONTEXT_PROPERTY_SETTER:
    case VEX_CONTEXT_PROPERTY_GETTER:
    case VEX_CONTEXT_CLASS:
        RunFunction(objthis, params, numparams, result, 0);
        return VEX_STATUS_OK;
    case VEX_CONTEXT_PROPERTY:
        return VEX_STATUS_INVALID_TYPE;
    case VEX_CONTEXT_SUPER_CLASS_GETTER:
        return VEX_STATUS_OK;
    }
    return VEX_STATUS_INVALID_TYPE;
}

[[gnu::hot]]
vex_int32 tVEXInterCodeContext::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          tVEXVariant *result, iVEXDispatch2 *objthis)
{
    if (IsInvalidated())
        return VEX_STATUS_INVALID_OBJECT;
    if (!name && Kind == VEX_CONTEXT_PROPERTY)
    {
        if (!GetterContext)
            return VEX_STATUS_ACCESS_DENIED;
        return CallAccessor(GetterContext, result, 0, nullptr, objthis);
    }
    return WithSuperClasses(
        this, name, objthis, [&] { return tVEXCustomObject::GetMember(flag, name, hint, result, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->GetMember(flag, name, hint, result, t); });
}

[[gnu::hot]]
vex_int32 tVEXInterCodeContext::SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    if (IsInvalidated())
        return VEX_STATUS_INVALID_OBJECT;
    if (!name && Kind == VEX_CONTEXT_PROPERTY)
    {
        if (!SetterContext)
            return VEX_STATUS_ACCESS_DENIED;
        tVEXVariant argument;
        if (value)
            VEXVM::Assign(argument, *value);
        tVEXVariant *params[] = {&argument};
        return CallAccessor(SetterContext, nullptr, 1, params, objthis);
    }
    if (name && Kind == VEX_CONTEXT_CLASS && SuperGetterContext)
    {
        return WriteWithSuperClasses(
            this, flag, name, objthis, false,
            [&](vex_uint32 f) { return tVEXCustomObject::SetMember(f, name, hint, value, objthis); },
            [&](vex_uint32 f, iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->SetMember(f, name, hint, value, t); });
    }
    return tVEXCustomObject::SetMember(flag, name, hint, value, objthis);
}

vex_int32 tVEXInterCodeContext::CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint,
                                             iVEXDispatch2 *objthis)
{
    return WithSuperClasses(
        this, name, objthis, [&] { return tVEXCustomObject::CountMembers(result, name, hint, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->CountMembers(result, name, hint, t); });
}

vex_int32 tVEXInterCodeContext::RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                             iVEXDispatch2 *objthis)
{
    return WithSuperClasses(
        this, name, objthis, [&] { return tVEXCustomObject::RemoveMember(flag, name, hint, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->RemoveMember(flag, name, hint, t); });
}

vex_int32 tVEXInterCodeContext::InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                                 iVEXDispatch2 *objthis)
{
    return WithSuperClasses(
        this, name, objthis, [&] { return tVEXCustomObject::InvalidateMember(flag, name, hint, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->InvalidateMember(flag, name, hint, t); });
}

vex_int32 tVEXInterCodeContext::IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              iVEXDispatch2 *objthis)
{
    return WithSuperClasses(
        this, name, objthis, [&] { return tVEXCustomObject::IsMemberValid(flag, name, hint, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->IsMemberValid(flag, name, hint, t); });
}

[[gnu::hot]]
vex_int32 tVEXInterCodeContext::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                               iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                               iVEXDispatch2 *objthis)
{
    if (IsInvalidated())
        return VEX_STATUS_INVALID_OBJECT;
    if (name)
    {
        return WithSuperClasses(
            this, name, objthis,
            [&] { return tVEXCustomObject::CreateInstance(flag, name, hint, result, numparams, params, objthis); },
            [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
                return o->CreateInstance(flag, name, hint, result, numparams, params, t);
            });
    }
    if (Kind != VEX_CONTEXT_CLASS)
        return VEX_STATUS_INVALID_TYPE;

    iVEXDispatch2 *instance = new tVEXCustomObject(3);
    try
    {
        // The class body records the class name, copies the class's members and runs its statements;
        // then the constructor (the member named like the class), when there is one. The body runs as
        // the loop's short run where it applies, with this class held for the length of it (the
        // instance is held here).
        VEXVM::RunHeldForNative(this, instance, nullptr, 0, nullptr);
        // The class's own constructor is called as its CallMember would call it; anything else (a
        // constructor of a super class, none at all, an invalidated class) takes CallMember.
        const tVEXVariant *constructor = nullptr;
        if (ConstructorName.IsEmpty() && ContextName && ContextName[0])
            ConstructorName = VEXMapGlobalStringMap(ttstr(ContextName));
        if (!ConstructorName.IsEmpty() &&
            LookupForCall(ConstructorName.c_str(), ConstructorName.GetHint(), ConstructorCache, constructor) ==
                tCallLookup::Found)
        {
            if (!CallConstructorDirect(*constructor, numparams, params, instance))
                CallValue(0, *constructor, nullptr, numparams, params, instance);
        }
        else
            CallMember(0, ContextName, &ContextNameHint, nullptr, numparams, params, instance);
    }
    catch (...)
    {
        // An instance whose class body or constructor failed goes away.
        instance->Release();
        throw;
    }
    if (result)
        *result = instance;
    else
        instance->Release();
    return VEX_STATUS_OK;
}

vex_int32 tVEXInterCodeContext::IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                             const vex_char *classname, iVEXDispatch2 *objthis)
{
    if (IsInvalidated())
        return VEX_STATUS_INVALID_OBJECT;
    if (!name)
    {
        const vex_char *own = nullptr;
        switch (Kind)
        {
        case VEX_CONTEXT_FUNCTION:
        case VEX_CONTEXT_EXPR_FUNCTION: own = u"Function"; break;
        case VEX_CONTEXT_PROPERTY: own = u"Property"; break;
        case VEX_CONTEXT_CLASS: own = u"Class"; break;
        default: break;
        }
        if (own && classname && TextEquals(classname, own))
            return VEX_STATUS_TRUE;
        return tVEXCustomObject::IsInstanceOf(flag, name, hint, classname, objthis);
    }
    return WithSuperClasses(
        this, name, objthis, [&] { return tVEXCustomObject::IsInstanceOf(flag, name, hint, classname, objthis); },
        [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->IsInstanceOf(flag, name, hint, classname, t); });
}

vex_int32 tVEXInterCodeContext::OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              tVEXVariant *result, const tVEXVariant *operand,
                                              iVEXDispatch2 *objthis)
{
    if (name && Kind == VEX_CONTEXT_CLASS && SuperGetterContext)
    {
        return WriteWithSuperClasses(
            this, flag, name, objthis, true,
            [&](vex_uint32 f) { return tVEXCustomObject::OperateMember(f, name, hint, result, operand, objthis); },
            [&](vex_uint32 f, iVEXDispatch2 *o, iVEXDispatch2 *t) {
                return o->OperateMember(f, name, hint, result, operand, t);
            });
    }
    if (!name && Kind == VEX_CONTEXT_PROPERTY)
        return tVEXDispatch::OperateMember(flag, name, hint, result, operand, objthis);
    return tVEXCustomObject::OperateMember(flag, name, hint, result, operand, objthis);
}
