// Value-level member operations (the hand-over to the object a value holds) and the simple property.
#include "ObjectTestSupport.h"

#include "VEXError.h"

namespace {

using V = tVEXVariant;
using O = tVEXCustomObject;

V Int(vex_int64 n)
{
    return V(n);
}

TEST(MemberValue, CallValue)
{
    tRef<tTestFunction> fn(new tTestFunction([](V *result, vex_int n, V **p, iVEXDispatch2 *) {
        if (result) *result = n ? *p[0] : V();
        return VEX_STATUS_OK;
    }));
    tRef<O> caller(new O()), bound(new O());
    V arg = Int(4), result;
    V *params[] = {&arg};

    // A value without an object, and a null object even with a bound this, are refused by status
    // and not by an exception.
    EXPECT_EQ(O::CallValue(0, Int(1), &result, 0, nullptr, caller), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(O::CallValue(0, V(static_cast<iVEXDispatch2 *>(nullptr), bound.Get()), &result, 0, nullptr, caller),
              VEX_STATUS_INVALID_TYPE);

    // The value has no this of its own, so the function runs on the caller; the flag arrives
    // unchanged.
    EXPECT_EQ(O::CallValue(0x21, V(fn.Get(), nullptr), &result, 1, params, caller), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 4);
    EXPECT_EQ(fn->LastFlag, 0x21u);
    EXPECT_EQ(fn->LastThis, caller.Get());
    EXPECT_EQ(O::CallValue(0, V(fn.Get(), bound.Get()), &result, 0, nullptr, caller), VEX_STATUS_OK);
    EXPECT_EQ(fn->LastThis, bound.Get());
}

TEST(MemberValue, CallThroughAProperty)
{
    tRef<tTestFunction> fn(new tTestFunction);
    tRef<O> caller(new O()), fnthis(new O()), propthis(new O());
    tRef<tTestProperty> prop(new tTestProperty(V(fn.Get(), nullptr)));
    V result;

    // The property is read with flag 0 on its own this object; the function runs with the caller's
    // flag, on the function value's this object or else the caller's.
    EXPECT_EQ(O::CallValue(0x21, V(prop.Get(), propthis.Get()), &result, 0, nullptr, caller), VEX_STATUS_OK);
    EXPECT_EQ(prop->Reads, 1);
    EXPECT_EQ(prop->LastFlag, 0u);
    EXPECT_EQ(prop->LastThis, propthis.Get());
    EXPECT_EQ(fn->Calls, 1);
    EXPECT_EQ(fn->LastFlag, 0x21u);
    EXPECT_EQ(fn->LastThis, caller.Get());

    // Now the roles are swapped: the property value has no this and is read on the caller, while
    // the function value brings fnthis.
    prop->Value = V(fn.Get(), fnthis.Get());
    EXPECT_EQ(O::CallValue(0, V(prop.Get(), nullptr), &result, 0, nullptr, caller), VEX_STATUS_OK);
    EXPECT_EQ(prop->LastThis, caller.Get());
    EXPECT_EQ(fn->LastThis, fnthis.Get());

    // A property whose value is no object is a conversion error; a null object a type error.
    prop->Value = Int(3);
    // This differs from handing over an integer directly, which only returns
    // VEX_STATUS_INVALID_TYPE: here the conversion of the property's value raises, so callers must
    // be ready for both.
    EXPECT_THROW(O::CallValue(0, V(prop.Get(), nullptr), &result, 0, nullptr, caller), eVEXVariantError);
    prop->Value = V(static_cast<iVEXDispatch2 *>(nullptr), nullptr);
    EXPECT_EQ(O::CallValue(0, V(prop.Get(), nullptr), &result, 0, nullptr, caller), VEX_STATUS_INVALID_TYPE);
}

TEST(MemberValue, GetAndSetValue)
{
    tRef<tTestFunction> fn(new tTestFunction);
    tRef<tTestProperty> prop(new tTestProperty(Int(5)));
    tRef<O> caller(new O());
    V result;

    // A function is no property: the value itself.
    V function(fn.Get(), caller.Get());
    EXPECT_EQ(O::GetValue(0, function, &result, caller), VEX_STATUS_OK);
    EXPECT_EQ(result.AsObjectNoAddRef(), fn.Get());
    EXPECT_EQ(result.AsObjectThisNoAddRef(), caller.Get());

    V property(prop.Get(), nullptr);
    // The same variable is read twice: with flag 0 the property is asked for its value 5, with
    // VEX_FLAG_NO_PROPERTY the property object itself comes back.
    EXPECT_EQ(O::GetValue(0, property, &result, caller), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 5);
    EXPECT_EQ(O::GetValue(VEX_FLAG_NO_PROPERTY, property, &result, caller), VEX_STATUS_OK);
    EXPECT_EQ(result.AsObjectNoAddRef(), prop.Get());
    EXPECT_EQ(O::GetValue(0, Int(1), nullptr, caller), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(O::GetValue(0, function, nullptr, caller), VEX_STATUS_INVALID_PARAM);

    V nine = Int(9);
    // A write through a property changes the property and leaves the variable pointing to it. For
    // a function, or with VEX_FLAG_NO_PROPERTY, the variable itself is overwritten. The order of
    // the calls counts: after the flagged write, property holds the integer 9 and no longer the
    // object.
    EXPECT_EQ(O::SetValue(0, property, &nine, caller), VEX_STATUS_OK);
    EXPECT_EQ(prop->Value.AsInteger(), 9);
    EXPECT_EQ(property.AsObjectNoAddRef(), prop.Get());
    EXPECT_EQ(O::SetValue(0, function, &nine, caller), VEX_STATUS_OK);
    EXPECT_EQ(function.AsInteger(), 9);
    EXPECT_EQ(O::SetValue(VEX_FLAG_NO_PROPERTY, property, &nine, caller), VEX_STATUS_OK);
    EXPECT_EQ(property.AsInteger(), 9);
    EXPECT_EQ(O::SetValue(0, property, nullptr, caller), VEX_STATUS_INVALID_PARAM);
}

TEST(MemberValue, ValidityInvalidationAndInstances)
{
    tRef<O> target(new O()), caller(new O());
    V object(target.Get(), nullptr);
    V null(static_cast<iVEXDispatch2 *>(nullptr), nullptr);
    iVEXDispatch2 *created = nullptr;

    // Values that hold no object count as valid and cannot be invalidated, so the attempt gives
    // VEX_STATUS_FALSE and not an invalid-object status.
    EXPECT_EQ(O::IsValueValid(0, Int(1), caller), VEX_STATUS_TRUE);
    EXPECT_EQ(O::IsValueValid(0, null, caller), VEX_STATUS_TRUE);
    EXPECT_EQ(O::InvalidateValue(0, Int(1), caller), VEX_STATUS_FALSE);
    EXPECT_EQ(O::InvalidateValue(0, null, caller), VEX_STATUS_FALSE);
    EXPECT_EQ(O::CreateInstanceOfValue(0, Int(1), &created, 0, nullptr, caller), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(O::CreateInstanceOfValue(0, null, &created, 0, nullptr, caller), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(O::CreateInstanceOfValue(0, object, &created, 0, nullptr, caller), VEX_STATUS_INVALID_TYPE);

    EXPECT_EQ(O::IsValueValid(0, object, caller), VEX_STATUS_TRUE);
    // The object changes state here, so the order matters: the first call invalidates it, after
    // which it tests as not valid and a second attempt gives VEX_STATUS_INVALID_OBJECT instead of
    // VEX_STATUS_TRUE.
    EXPECT_EQ(O::InvalidateValue(0, object, caller), VEX_STATUS_TRUE);
    EXPECT_EQ(O::IsValueValid(0, object, caller), VEX_STATUS_FALSE);
    EXPECT_EQ(O::InvalidateValue(0, object, caller), VEX_STATUS_INVALID_OBJECT);
}

TEST(MemberValue, IsValueInstanceOf)
{
    tRef<O> object(new O());
    V foo(u"Foo");
    object->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &foo);
    const vex_uint8 bytes[] = {1, 2};
    // Void is not even an instance of Object, while the integer, the octet and the null object all
    // pass as Object. A null object does not match the class name Foo, and a null class name is
    // answered with VEX_STATUS_FALSE.
    const struct
    {
        V Value;
        const vex_char *Class;
        vex_int32 Expected;
    } cases[] = {
        {V(), u"Object", VEX_STATUS_FALSE},
        {V(), u"Number", VEX_STATUS_FALSE},
        {V(3.5), u"Number", VEX_STATUS_TRUE},
        {Int(3), u"Number", VEX_STATUS_TRUE},
        {Int(3), u"Object", VEX_STATUS_TRUE},
        {Int(3), u"String", VEX_STATUS_FALSE},
        {V(u"abc"), u"String", VEX_STATUS_TRUE},
        {V(u"abc"), u"Octet", VEX_STATUS_FALSE},
        {V(bytes, 2), u"Octet", VEX_STATUS_TRUE},
        {V(bytes, 2), u"Object", VEX_STATUS_TRUE},
        {Int(3), nullptr, VEX_STATUS_FALSE},
        {V(static_cast<iVEXDispatch2 *>(nullptr), nullptr), u"Foo", VEX_STATUS_FALSE},
        {V(static_cast<iVEXDispatch2 *>(nullptr), nullptr), u"Object", VEX_STATUS_TRUE},
        {V(object.Get(), nullptr), u"Foo", VEX_STATUS_TRUE},
        {V(object.Get(), nullptr), u"Bar", VEX_STATUS_FALSE},
    };
    // The label shows the first three characters of the class name, so each name in the table
    // needs at least three.
    for (const auto &c : cases)
        EXPECT_EQ(O::IsValueInstanceOf(0, c.Value, c.Class, object), c.Expected)
            << static_cast<int>(c.Value.Type()) << " " << (c.Class ? std::string(c.Class, c.Class + 3) : "null");
}

TEST(MemberValue, OperateValue)
{
    tRef<tTestProperty> prop(new tTestProperty(Int(5)));
    tRef<tTestFunction> fn(new tTestFunction);
    tRef<O> caller(new O());
    V two = Int(2), result;

    V property(prop.Get(), nullptr);
    // The property is read once and written once: 5 + 2 = 7 ends up in the property and in the
    // result, and the variable keeps holding the property object.
    EXPECT_EQ(O::OperateValue(VEX_OP_ADD, property, &result, &two, caller), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 7);
    EXPECT_EQ(prop->Value.AsInteger(), 7);
    EXPECT_EQ(prop->Reads, 1);
    EXPECT_EQ(prop->Writes, 1);
    EXPECT_EQ(property.AsObjectNoAddRef(), prop.Get());

    // Without a property the operation changes the variable itself: 5 * 2 = 10, then the
    // decrement, which needs neither operand nor result, makes it 9.
    V plain = Int(5);
    EXPECT_EQ(O::OperateValue(VEX_OP_MULTIPLY, plain, &result, &two, caller), VEX_STATUS_OK);
    EXPECT_EQ(plain.AsInteger(), 10);
    EXPECT_EQ(result.AsInteger(), 10);
    EXPECT_EQ(O::OperateValue(VEX_OP_DECREMENT, plain, nullptr, nullptr, caller), VEX_STATUS_OK);
    EXPECT_EQ(plain.AsInteger(), 9);
    // 0, 17 and 31 are refused as operations, and an addition without its operand is refused too;
    // the value staying 9 shows that nothing was applied before the refusal.
    for (vex_uint32 bad : {0u, 17u, 31u})
        EXPECT_EQ(O::OperateValue(bad, plain, &result, &two, caller), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(O::OperateValue(VEX_OP_ADD, plain, &result, nullptr, caller), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(plain.AsInteger(), 9);

    // An object that is no property is operated on as a value.
    V function(fn.Get(), nullptr);
    EXPECT_EQ(O::OperateValue(VEX_OP_LOGICALAND, function, &result, &two, caller), VEX_STATUS_OK);
    EXPECT_EQ(function.Type(), VEX_TYPE_INTEGER);
}

TEST(MemberValue, SimpleGetSetProperty)
{
    V held = Int(3);
    // Works on held through the pointer, with no copy, so held must stay alive until Detach or the
    // end of the property.
    tRef<tVEXSimpleGetSetProperty> prop(new tVEXSimpleGetSetProperty(&held));
    V result = Int(-1);
    // Only a null name means the property itself; with another name the result is left alone, as
    // the -1 shows.
    EXPECT_EQ(prop->GetMember(0, u"x", nullptr, &result, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(result.AsInteger(), -1);
    // Reading without a place for the value is allowed, whereas writing without a value is refused
    // below.
    EXPECT_EQ(prop->GetMember(0, nullptr, nullptr, nullptr, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(prop->GetMember(0, nullptr, nullptr, &result, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 3);

    V text(u"new");
    EXPECT_EQ(prop->SetMember(0, u"x", nullptr, &text, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(prop->SetMember(0, nullptr, nullptr, nullptr, nullptr), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(prop->SetMember(0, nullptr, nullptr, &text, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(TextOf(held), u"new");
    tVEXVariantString *rec = VEXAllocVariantString(u"x");
    EXPECT_EQ(prop->SetMemberByStringRecord(0, rec, &result, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
    rec->Release();
    // A null record means no name. result still holds the 3 read earlier, so held goes from "new"
    // back to 3.
    EXPECT_EQ(prop->SetMemberByStringRecord(0, nullptr, &result, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(held.AsInteger(), 3);
    EXPECT_EQ(prop->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_NOT_IMPLEMENTED);

    // Reads and writes of a custom object's member go through it like through any property.
    tRef<O> o(new O());
    V p(static_cast<iVEXDispatch2 *>(prop.Get()), nullptr);
    ASSERT_EQ(o->SetMember(VEX_FLAG_CREATE_MEMBER, u"p", nullptr, &p, o), VEX_STATUS_OK);
    V seven = Int(7);
    EXPECT_EQ(o->SetMember(0, u"p", nullptr, &seven, o), VEX_STATUS_OK);
    EXPECT_EQ(held.AsInteger(), 7);
    EXPECT_EQ(o->GetMember(0, u"p", nullptr, &result, o), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 7);

    // Cuts the link to held. The property object lives on in prop and in member p, but reading it
    // now answers VEX_STATUS_INVALID_OBJECT.
    prop->Detach();
    EXPECT_EQ(prop->GetMember(0, nullptr, nullptr, &result, nullptr), VEX_STATUS_INVALID_OBJECT);
    // A detached property is no property: the member is read and written as a plain value.
    EXPECT_EQ(o->SetMember(0, u"p", nullptr, &seven, o), VEX_STATUS_OK);
    EXPECT_EQ(o->GetMember(0, u"p", nullptr, &result, o), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 7);
}

} // namespace
