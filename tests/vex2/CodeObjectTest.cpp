// The code unit as a script object: calls by kind, properties with getter and setter, class
// instances, class tests and the super-class search.
#include "VMTestSupport.h"

#include "VEXMessage.h"

namespace {

class CodeObjectTest : public tVMTest
{
protected:
    // A function returning the constant.
    tVEXInterCodeContext *Returning(const tVEXVariant &value, tVEXContextType kind = VEX_CONTEXT_FUNCTION,
                                    const vex_char *name = u"f")
    {
        tUnitSpec shape;
        shape.Kind = kind;
        shape.Name = name;
        shape.Data = {value};
        shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_SRV, R(1), VEX_VM_RET};
        return Unit(shape);
    }

    // A class whose body records its name and copies the class members (the prologue and the
    // registration that completion makes), then runs `body`.
    tVEXInterCodeContext *Class(const vex_char *name, std::vector<vex_int32> body = {})
    {
        tUnitSpec shape;
        shape.Kind = VEX_CONTEXT_CLASS;
        shape.Name = name;
        shape.Data = {tVEXVariant(name)};
        shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_ADDCI, R(-1), R(1), VEX_VM_CL, R(1), VEX_VM_REGMEMBER};
        shape.Code.insert(shape.Code.end(), body.begin(), body.end());
        shape.Code.insert(shape.Code.end(), {VEX_VM_SRV, R(0), VEX_VM_RET});
        return Unit(shape);
    }

    // Sets value as the member name of the unit, as completion registers nested units.
    static void AddMember(tVEXInterCodeContext *unit, const vex_char *name, const tVEXVariant &value)
    {
        ASSERT_EQ(unit->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, name, nullptr, &value, unit),
                  VEX_STATUS_OK);
    }

    // A super-class getter proxy whose entry points each load one of the given classes.
    tVEXInterCodeContext *SuperGetter(const std::vector<tVEXInterCodeContext *> &supers)
    {
        tUnitSpec shape;
        shape.Kind = VEX_CONTEXT_SUPER_CLASS_GETTER;
        shape.Name = nullptr;
        for (size_t i = 0; i < supers.size(); i++)
        {
            shape.SuperEntryPoints.push_back(static_cast<vex_int>(shape.Code.size()));
            shape.Data.push_back(tVEXVariant(supers[i], nullptr));
            shape.Code.insert(shape.Code.end(), {VEX_VM_CONST, R(1), K(static_cast<vex_int>(i)), VEX_VM_SRV, R(1),
                                               VEX_VM_RET});
        }
        return Unit(shape);
    }
};

} // namespace

// Calling a unit without a name runs it by kind: a top-level script ignores the arguments and runs on
// the global object; a property answers invalid type; a super-class getter proxy runs nothing.
TEST_F(CodeObjectTest, CallsByKind)
{
    tUnitSpec shape;
    shape.Kind = VEX_CONTEXT_TOP_LEVEL;
    shape.Name = nullptr;
    shape.Code = {VEX_VM_CP, R(1), R(-1), VEX_VM_SRV, R(1), VEX_VM_RET};
    tVEXInterCodeContext *top = Unit(shape);
    tVEXVariant arg(5);
    tVEXVariant *args[] = {&arg};
    tVEXVariant result;
    EXPECT_EQ(top->CallMember(0, nullptr, nullptr, &result, 1, args, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(result.AsObjectNoAddRef(), Global);

    tUnitSpec echo;
    echo.ArgCount = 1;
    echo.LocalCount = 1;
    echo.Code = {VEX_VM_SRV, R(-3), VEX_VM_RET};
    EXPECT_EQ(Unit(echo)->CallMember(0, nullptr, nullptr, &result, 1, args, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 5);

    tUnitSpec property;
    property.Kind = VEX_CONTEXT_PROPERTY;
    property.MaxTemp = 0;
    property.Code = {VEX_VM_RET};
    EXPECT_EQ(Unit(property)->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_INVALID_TYPE);

    result = tVEXVariant(u"untouched");
    tVEXInterCodeContext *getter = SuperGetter({Class(u"X")});
    EXPECT_EQ(getter->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(U16(result), u"untouched");
}

// A property reads through its getter and writes through its setter; a missing one answers access
// denied, which scripts see as VEXAccessDenyed.
TEST_F(CodeObjectTest, PropertyGetterAndSetter)
{
    tUnitSpec propertySpec;
    propertySpec.Kind = VEX_CONTEXT_PROPERTY;
    propertySpec.Name = u"p";
    propertySpec.MaxTemp = 0;
    propertySpec.Code = {VEX_VM_RET};
    tVEXInterCodeContext *readOnly = Unit(propertySpec);
    tVEXInterCodeContext *readWrite = Unit(propertySpec);
    tVEXInterCodeContext *writeOnly = Unit(propertySpec);

    tVEXInterCodeContext *getter = Returning(tVEXVariant(u"got"), VEX_CONTEXT_PROPERTY_GETTER, nullptr);
    VEXSetContextLink(readOnly->GetterContext, getter);
    VEXSetContextLink(readWrite->GetterContext, getter);
    tUnitSpec setterSpec;
    setterSpec.Kind = VEX_CONTEXT_PROPERTY_SETTER;
    setterSpec.Name = nullptr;
    setterSpec.ArgCount = 1;
    setterSpec.LocalCount = 1;
    setterSpec.Data = {tVEXVariant(u"written")};
    setterSpec.Code = {VEX_VM_SPDE, R(-1), K(0), R(-3), VEX_VM_RET};
    tVEXInterCodeContext *setter = Unit(setterSpec);
    VEXSetContextLink(readWrite->SetterContext, setter);
    VEXSetContextLink(writeOnly->SetterContext, setter);

    tRef<iVEXDispatch2> self(VEXCreateCustomObject());
    tVEXVariant value(u"v");
    tVEXVariant result;
    EXPECT_EQ(readOnly->GetMember(0, nullptr, nullptr, &result, self), VEX_STATUS_OK);
    EXPECT_EQ(U16(result), u"got");
    EXPECT_EQ(readOnly->SetMember(0, nullptr, nullptr, &value, self), VEX_STATUS_ACCESS_DENIED);
    EXPECT_EQ(writeOnly->GetMember(0, nullptr, nullptr, &result, self), VEX_STATUS_ACCESS_DENIED);
    EXPECT_EQ(readWrite->SetMember(0, nullptr, nullptr, &value, self), VEX_STATUS_OK);
    tVEXVariant written;
    self->GetMember(0, u"written", nullptr, &written, self);
    EXPECT_EQ(U16(written), u"v");

    // Through a member of an object, as scripts reach them: a write to a read-only property raises the
    // access-denied text.
    self->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, u"ro", nullptr, &(result = tVEXVariant(readOnly, nullptr)),
                    self);
    tUnitSpec write;
    write.ArgCount = 1;
    write.LocalCount = 1;
    write.Data = {tVEXVariant(u"ro"), tVEXVariant(1)};
    write.Code = {VEX_VM_CONST, R(1), K(1), VEX_VM_SPD, R(-3), K(0), R(1), VEX_VM_RET};
    try
    {
        Run(Unit(write), nullptr, {tVEXVariant(self.Get(), nullptr)});
        ADD_FAILURE();
    }
    catch (const eVEXScriptError &e)
    {
        EXPECT_EQ(MessageOf(e), std::u16string(VEXAccessDenyed.GetMessage()));
    }
    // A property operated on without a name reads through the getter and writes through the setter.
    VEXSetContextLink(readWrite->GetterContext, Returning(tVEXVariant(41), VEX_CONTEXT_PROPERTY_GETTER, nullptr));
    tVEXVariant increased;
    EXPECT_EQ(readWrite->OperateMember(VEX_OP_INCREMENT, nullptr, nullptr, &increased, nullptr, self), VEX_STATUS_OK);
    EXPECT_EQ(increased.AsInteger(), 42);
    self->GetMember(0, u"written", nullptr, &written, self);
    EXPECT_EQ(written.AsInteger(), 42);
}

// Instances: the class body runs on a new object (class name recorded, members copied and bound to
// the instance, static members left out), then the constructor with the arguments.
TEST_F(CodeObjectTest, CreateInstanceRunsBodyAndConstructor)
{
    tVEXInterCodeContext *cls = Class(u"Point");
    // The constructor stores its argument.
    tUnitSpec ctor;
    ctor.Name = u"Point";
    ctor.ArgCount = 1;
    ctor.LocalCount = 1;
    ctor.Data = {tVEXVariant(u"x")};
    ctor.Code = {VEX_VM_SPDE, R(-1), K(0), R(-3), VEX_VM_RET};
    AddMember(cls, u"Point", tVEXVariant(Unit(ctor), nullptr));
    AddMember(cls, u"method", tVEXVariant(Returning(tVEXVariant(u"m")), nullptr));
    tVEXVariant staticValue(u"static");
    ASSERT_EQ(cls->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY | VEX_FLAG_STATIC, u"shared", nullptr,
                             &staticValue, cls),
              VEX_STATUS_OK);

    tVEXVariant arg(7);
    tVEXVariant *args[] = {&arg};
    iVEXDispatch2 *made = nullptr;
    ASSERT_EQ(cls->CreateInstance(0, nullptr, nullptr, &made, 1, args, nullptr), VEX_STATUS_OK);
    tRef<iVEXDispatch2> instance(made);
    tVEXVariant x, method, shared;
    EXPECT_EQ(instance->GetMember(0, u"x", nullptr, &x, instance), VEX_STATUS_OK);
    EXPECT_EQ(x.AsInteger(), 7);
    EXPECT_EQ(instance->GetMember(VEX_FLAG_NO_PROPERTY, u"method", nullptr, &method, instance), VEX_STATUS_OK);
    EXPECT_EQ(method.AsObjectThisNoAddRef(), instance.Get()) << "methods are bound to the instance";
    EXPECT_EQ(instance->GetMember(0, u"shared", nullptr, &shared, instance), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(instance->IsInstanceOf(0, nullptr, nullptr, u"Point", instance), VEX_STATUS_TRUE);

    // Not a class: invalid type. A class without a constructor still makes an instance.
    EXPECT_EQ(Returning(tVEXVariant(1))->CreateInstance(0, nullptr, nullptr, &made, 0, nullptr, nullptr),
              VEX_STATUS_INVALID_TYPE);
    ASSERT_EQ(Class(u"Bare")->CreateInstance(0, nullptr, nullptr, &made, 0, nullptr, nullptr), VEX_STATUS_OK);
    made->Release();
}

// A class body that raises: the new instance is released (once the stale frame slots that still name
// it are cleared, its finalize member runs), and the error reaches the caller.
TEST_F(CodeObjectTest, FailedInstanceIsReleased)
{
    int finalized = 0;
    auto *finalize = new tTestFunction([&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        finalized++;
        return VEX_STATUS_OK;
    });
    tVEXInterCodeContext *cls = Class(u"Fragile", {VEX_VM_GLOBAL, R(1), VEX_VM_INT, R(1)});
    AddMember(cls, u"finalize", tVEXVariant(finalize, nullptr));
    finalize->Release();
    iVEXDispatch2 *made = nullptr;
    EXPECT_THROW(cls->CreateInstance(0, nullptr, nullptr, &made, 0, nullptr, nullptr), eVEXScriptError);
    EXPECT_EQ(made, nullptr);
    VEXAddRefVariantArrayStack();
    VEXCompactVariantArrayStack();
    VEXReleaseVariantArrayStack();
    EXPECT_EQ(finalized, 1);
}

TEST_F(CodeObjectTest, ClassTests)
{
    const std::tuple<tVEXContextType, const vex_char *, vex_int32> cases[] = {
        {VEX_CONTEXT_FUNCTION, u"Function", VEX_STATUS_TRUE},
        {VEX_CONTEXT_EXPR_FUNCTION, u"Function", VEX_STATUS_TRUE},
        {VEX_CONTEXT_FUNCTION, u"Class", VEX_STATUS_FALSE},
        {VEX_CONTEXT_FUNCTION, u"Object", VEX_STATUS_TRUE},
        {VEX_CONTEXT_CLASS, u"Class", VEX_STATUS_TRUE},
        {VEX_CONTEXT_CLASS, u"Function", VEX_STATUS_FALSE},
        {VEX_CONTEXT_PROPERTY_GETTER, u"Function", VEX_STATUS_FALSE},
    };
    for (const auto &[kind, name, expected] : cases)
    {
        tUnitSpec shape;
        shape.Kind = kind;
        shape.Code = {VEX_VM_RET};
        EXPECT_EQ(Unit(shape)->IsInstanceOf(0, nullptr, nullptr, name, nullptr), expected) << Narrow(name);
    }
    tUnitSpec property;
    property.Kind = VEX_CONTEXT_PROPERTY;
    property.MaxTemp = 0;
    property.Code = {VEX_VM_RET};
    EXPECT_EQ(Unit(property)->IsInstanceOf(0, nullptr, nullptr, u"Property", nullptr), VEX_STATUS_TRUE);

    // An invalidated unit answers invalid object to calls, reads, writes, creation and class tests.
    tVEXInterCodeContext *gone = Returning(tVEXVariant(1));
    EXPECT_EQ(gone->InvalidateMember(0, nullptr, nullptr, nullptr), VEX_STATUS_TRUE);
    tVEXVariant result;
    iVEXDispatch2 *made = nullptr;
    EXPECT_EQ(gone->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(gone->GetMember(0, u"x", nullptr, &result, nullptr), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(gone->SetMember(0, u"x", nullptr, &result, nullptr), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(gone->CreateInstance(0, nullptr, nullptr, &made, 0, nullptr, nullptr), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(gone->IsInstanceOf(0, nullptr, nullptr, u"Function", nullptr), VEX_STATUS_INVALID_OBJECT);
}

// A class with two super classes A then B finds a member that both define in B; a member only A has
// is found in A; a write with create to a member nobody has makes it on the class itself, without
// create it is not found.
TEST_F(CodeObjectTest, SuperClassSearch)
{
    tVEXInterCodeContext *a = Class(u"A");
    tVEXInterCodeContext *b = Class(u"B");
    AddMember(a, u"who", tVEXVariant(Returning(tVEXVariant(u"A")), nullptr));
    AddMember(a, u"onlyA", tVEXVariant(Returning(tVEXVariant(u"onlyA")), nullptr));
    AddMember(b, u"who", tVEXVariant(Returning(tVEXVariant(u"B")), nullptr));
    tVEXInterCodeContext *c = Class(u"C");
    VEXSetContextLink(c->SuperGetterContext, SuperGetter({a, b}));

    tVEXVariant result;
    EXPECT_EQ(c->CallMember(0, u"who", nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(U16(result), u"B");
    EXPECT_EQ(c->CallMember(0, u"onlyA", nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(U16(result), u"onlyA");
    EXPECT_EQ(c->GetMember(0, u"nobody", nullptr, &result, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);

    tVEXVariant value(3);
    EXPECT_EQ(c->SetMember(0, u"fresh", nullptr, &value, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(c->SetMember(VEX_FLAG_CREATE_MEMBER, u"fresh", nullptr, &value, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(c->GetMemberCount(), 1);
    EXPECT_EQ(a->GetMemberCount() + b->GetMemberCount(), 3) << "the super classes are untouched";
    // A member a super class has is written there.
    tVEXVariant replaced(u"replaced");
    EXPECT_EQ(c->SetMember(VEX_FLAG_CREATE_MEMBER, u"onlyA", nullptr, &replaced, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(a->GetMember(0, u"onlyA", nullptr, &result, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(U16(result), u"replaced");

    // A class that is its own super class does not recurse without end.
    tVEXInterCodeContext *loop = Class(u"Loop");
    VEXSetContextLink(loop->SuperGetterContext, SuperGetter({loop}));
    EXPECT_THROW(loop->GetMember(0, u"anything", nullptr, &result, nullptr), eVEX);
    VEXSetContextLink(loop->SuperGetterContext, nullptr);
}
