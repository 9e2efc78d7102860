// The native-class framework: class IDs, member objects, class objects and their instances.
#include "CollectionTestSupport.h"

namespace {

// Counts the native instances alive and what happened to them.
struct tInstanceLog
{
    int Alive = 0;
    int Constructed = 0;
    int Invalidated = 0;
    vex_int LastParamCount = -1;
};
tInstanceLog GLog;

class tTestNI : public tVEXNativeInstance
{
public:
    tTestNI() { GLog.Alive++; }
    ~tTestNI() override { GLog.Alive--; }
    vex_int32 Construct(vex_int numparams, tVEXVariant **, iVEXDispatch2 *) override
    {
        GLog.Constructed++;
        GLog.LastParamCount = numparams;
        return numparams > 2 ? VEX_STATUS_BAD_PARAM_COUNT : VEX_STATUS_OK;
    }
    void Invalidate() override { GLog.Invalidated++; }
    tVEXVariant Value;
};

// A class "Timer" (or any name) with a constructor, a method, a static method and a property.
class tTestClass : public tVEXNativeClass
{
public:
    static inline vex_int32 ID = -1;

    explicit tTestClass(const vex_char *name = u"Timer", bool withconstructor = true) : tVEXNativeClass(ttstr(name))
    {
        ID = VEXRegisterNativeClass(name);
        SetClassID(ID);
        if (withconstructor)
            VEXNativeClassRegisterNCM(this, name, VEXCreateNativeClassConstructor(Constructor), name, VEX_NIT_METHOD, 0);
        VEXNativeClassRegisterNCM(this, u"start", VEXCreateNativeClassMethod(Start), name, VEX_NIT_METHOD, 0);
        VEXNativeClassRegisterNCM(this, u"make", VEXCreateNativeClassMethod(Start), name, VEX_NIT_METHOD,
                                  VEX_FLAG_STATIC);
        VEXNativeClassRegisterNCM(this, u"enabled", VEXCreateNativeClassProperty(GetEnabled, SetEnabled), name,
                                  VEX_NIT_PROPERTY, 0);
    }
    tVEXNativeInstance *CreateNativeInstance() override { return new tTestNI(); }

    static inline iVEXDispatch2 *LastThis = nullptr;

private:
    static vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
    {
        return VEXConstructNativeInstance(ID, numparams, params, objthis);
    }
    static vex_int32 Start(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
    {
        LastThis = objthis;
        if (result) *result = 42;
        return VEX_STATUS_OK;
    }
    static vex_int32 GetEnabled(tVEXVariant *result, iVEXDispatch2 *objthis)
    {
        auto *ni = VEXGetNativeInstanceOf<tTestNI>(objthis, ID);
        if (!ni) return VEX_STATUS_NATIVE_CLASS_CRASH;
        *result = ni->Value;
        return VEX_STATUS_OK;
    }
    static vex_int32 SetEnabled(const tVEXVariant *value, iVEXDispatch2 *objthis)
    {
        auto *ni = VEXGetNativeInstanceOf<tTestNI>(objthis, ID);
        if (!ni) return VEX_STATUS_NATIVE_CLASS_CRASH;
        ni->Value = *value;
        return VEX_STATUS_OK;
    }
};

vex_int32 NoOp(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    return 7;
}

} // namespace

TEST(NativeClassRegistry, NamesGetStableIDs)
{
    const vex_int32 layer = VEXRegisterNativeClass(u"Layer");
    EXPECT_EQ(VEXRegisterNativeClass(u"Layer"), layer);
    EXPECT_EQ(VEXFindNativeClassID(u"Layer"), layer);
    EXPECT_EQ(std::u16string(VEXFindNativeClassName(layer)), u"Layer");
    EXPECT_EQ(VEXFindNativeClassID(u"layer"), -1) << "names are case-sensitive";
    EXPECT_EQ(VEXFindNativeClassID(u"NeverRegisteredClass"), -1);
    EXPECT_EQ(VEXFindNativeClassName(-1), nullptr);

    // An empty and a null name are the same entry; it has the empty text as its name.
    const vex_int32 empty = VEXRegisterNativeClass(u"");
    EXPECT_EQ(VEXRegisterNativeClass(nullptr), empty);
    EXPECT_NE(empty, layer);
    ASSERT_NE(VEXFindNativeClassName(empty), nullptr);
    EXPECT_EQ(std::u16string(VEXFindNativeClassName(empty)), u"");

    const vex_int32 next = VEXRegisterNativeClass(u"RegistryTestNewest");
    EXPECT_EQ(VEXFindNativeClassName(next + 1), nullptr) << "the registry size is past the end";
}

TEST(NativeClassMembers, MethodConstructorAndPropertyAnswers)
{
    tRef<tVEXNativeClassMethod> method(VEXCreateNativeClassMethod(NoOp));
    tRef<tVEXNativeClassMethod> ctor(VEXCreateNativeClassConstructor(NoOp));
    tRef<tVEXCustomObject> obj(new tVEXCustomObject());
    tVEXVariant result(5);

    EXPECT_EQ(method->CallMember(0, u"x", nullptr, &result, 0, nullptr, obj), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(method->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_NATIVE_CLASS_CRASH);
    EXPECT_EQ(method->CallMember(0, nullptr, nullptr, &result, 0, nullptr, obj), 7);
    EXPECT_EQ(result.Type(), VEX_TYPE_VOID) << "the result is cleared before the callback";
    EXPECT_EQ(ctor->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 7) << "no this object needed";
    EXPECT_EQ(ctor->CallMember(0, u"x", nullptr, nullptr, 0, nullptr, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);

    for (iVEXDispatch2 *fn : {static_cast<iVEXDispatch2 *>(method.Get()), static_cast<iVEXDispatch2 *>(ctor.Get())}) {
        EXPECT_EQ(fn->IsInstanceOf(0, nullptr, nullptr, u"Function", nullptr), VEX_STATUS_TRUE);
        EXPECT_EQ(fn->IsInstanceOf(0, nullptr, nullptr, u"Property", nullptr), VEX_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(fn->IsInstanceOf(0, u"x", nullptr, u"Function", nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
    }

    static tVEXVariant stored;
    tRef<tVEXNativeClassProperty> prop(VEXCreateNativeClassProperty(
        [](tVEXVariant *r, iVEXDispatch2 *) -> vex_int32 {
            *r = stored;
            return VEX_STATUS_OK;
        },
        [](const tVEXVariant *v, iVEXDispatch2 *) -> vex_int32 {
            stored = *v;
            return 3;
        }));
    const tVEXVariant nine(9);
    EXPECT_EQ(prop->SetMember(0, nullptr, nullptr, &nine, obj), 3);
    EXPECT_EQ(prop->GetMember(0, nullptr, nullptr, &result, obj), VEX_STATUS_OK);
    EXPECT_EQ(IntOf(result), 9);
    EXPECT_EQ(prop->GetMember(0, u"x", nullptr, &result, obj), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(prop->GetMember(0, nullptr, nullptr, &result, nullptr), VEX_STATUS_NATIVE_CLASS_CRASH);
    EXPECT_EQ(prop->GetMember(0, nullptr, nullptr, nullptr, obj), VEX_STATUS_FAIL);
    EXPECT_EQ(prop->SetMember(0, nullptr, nullptr, nullptr, obj), VEX_STATUS_FAIL);
    EXPECT_EQ(prop->SetMember(0, nullptr, nullptr, &nine, nullptr), VEX_STATUS_NATIVE_CLASS_CRASH);
    EXPECT_EQ(prop->IsInstanceOf(0, nullptr, nullptr, u"Property", nullptr), VEX_STATUS_TRUE);
    EXPECT_EQ(prop->IsInstanceOf(0, nullptr, nullptr, u"Function", nullptr), VEX_STATUS_NOT_IMPLEMENTED);
    stored.Clear();
}

TEST(NativeClass, InstancesGetBoundCopiesOfNonStaticMembers)
{
    tRef<tTestClass> cls(new tTestClass());
    GLog = {};
    vex_int32 status;
    tRef<iVEXDispatch2> obj(NewInstance(cls, {1, 2}, &status));
    ASSERT_EQ(status, VEX_STATUS_OK);
    EXPECT_EQ(GLog.Alive, 1);
    EXPECT_EQ(GLog.Constructed, 1);
    EXPECT_EQ(GLog.LastParamCount, 2) << "the constructor gets new's arguments";

    // The method copy is bound to the instance: a call without a this object still reaches it.
    tVEXVariant start;
    ASSERT_EQ(obj->GetMember(VEX_FLAG_NO_PROPERTY, u"start", nullptr, &start, obj), VEX_STATUS_OK);
    EXPECT_EQ(start.AsObjectClosureNoAddRef().ObjThis, obj.Get());
    tTestClass::LastThis = nullptr;
    tVEXVariant r;
    EXPECT_EQ(tVEXCustomObject::CallValue(0, start, &r, 0, nullptr, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(tTestClass::LastThis, obj.Get());
    EXPECT_EQ(IntOf(r), 42);

    // Static members stay on the class.
    EXPECT_EQ(obj->GetMember(0, u"make", nullptr, &r, obj), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(CallOn(cls, u"make", {}, &r), VEX_STATUS_OK);

    // The property copy reads and writes the instance's native data.
    const tVEXVariant value(u"on");
    EXPECT_EQ(obj->SetMember(0, u"enabled", nullptr, &value, obj), VEX_STATUS_OK);
    EXPECT_EQ(obj->GetMember(0, u"enabled", nullptr, &r, obj), VEX_STATUS_OK);
    EXPECT_EQ(TextOf(r), u"on");

    // Class tests.
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Class", nullptr), VEX_STATUS_TRUE);
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Timer", nullptr), VEX_STATUS_TRUE);
    EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"Object", nullptr), VEX_STATUS_TRUE);
    EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"Timer", nullptr), VEX_STATUS_TRUE);
    EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"Class", nullptr), VEX_STATUS_FALSE);

    // The bound copies keep no reference to the instance: it goes with its last outside reference,
    // its native instance told and destroyed.
    start.Clear();
    EXPECT_EQ(RefCountOf(obj), 1);
    obj.Reset();
    EXPECT_EQ(GLog.Invalidated, 1);
    EXPECT_EQ(GLog.Alive, 0);
}

TEST(NativeClass, CreationStatuses)
{
    tRef<tTestClass> bare(new tTestClass(u"NoCtorClass", false));
    GLog = {};
    vex_int32 status;
    tRef<iVEXDispatch2> obj(NewInstance(bare, {1, 2, 3}, &status));
    EXPECT_EQ(status, VEX_STATUS_OK) << "a class without constructor member still makes prepared instances";
    ASSERT_NE(obj.Get(), nullptr);
    EXPECT_EQ(GLog.Constructed, 0);
    EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"NoCtorClass", nullptr), VEX_STATUS_TRUE);
    obj.Reset();

    // A failing constructor: its status, no result, and the new object is freed.
    tRef<tTestClass> cls(new tTestClass(u"FailingCtorClass"));
    EXPECT_EQ(NewInstance(cls, {1, 2, 3}, &status), nullptr);
    EXPECT_EQ(status, VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(GLog.Alive, 0);

    // An invalidated class object refuses to prepare instances.
    EXPECT_EQ(cls->InvalidateMember(0, nullptr, nullptr, cls), VEX_STATUS_TRUE);
    EXPECT_EQ(NewInstance(cls, {}, &status), nullptr);
    EXPECT_EQ(status, VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(GLog.Alive, 0);
}

TEST(NativeClass, PreparingAnObjectWithoutFreeInstanceSlotLeaksNothing)
{
    std::vector<tRef<tTestClass> *> classes;
    const vex_char *names[] = {u"SlotA", u"SlotB", u"SlotC", u"SlotD", u"SlotE"};
    GLog = {};
    tRef<tVEXCustomObject> obj(new tVEXCustomObject());
    for (const vex_char *name : names) {
        classes.push_back(new tRef<tTestClass>(new tTestClass(name)));
        EXPECT_EQ((*classes.back())->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, obj), VEX_STATUS_OK);
    }
    EXPECT_EQ(GLog.Alive, 4) << "only four instance slots: the fifth instance is destroyed at once";
    obj.Reset();
    EXPECT_EQ(GLog.Alive, 0);
    for (auto *c : classes) delete c;
}

TEST(NativeClass, TrackerLabels)
{
    tTrackingOn tracking;
    tRef<tTestClass> cls(new tTestClass(u"Timer"));
    EXPECT_EQ(TrackedType(cls.Get()), u"(native class) Timer");

    tVEXVariant start, enabled;
    ASSERT_EQ(cls->GetMember(VEX_FLAG_NO_PROPERTY, u"start", nullptr, &start, cls), VEX_STATUS_OK);
    ASSERT_EQ(cls->GetMember(VEX_FLAG_NO_PROPERTY, u"enabled", nullptr, &enabled, cls), VEX_STATUS_OK);
    EXPECT_EQ(TrackedType(start.AsObjectNoAddRef()), u"(native function) Timer.start");
    EXPECT_EQ(TrackedType(enabled.AsObjectNoAddRef()), u"(native property) Timer.enabled");

    tRef<iVEXDispatch2> obj(NewInstance(cls));
    EXPECT_EQ(TrackedType(obj.Get()), u"instance of class Timer");

    void *member = start.AsObjectNoAddRef();
    start.Clear();
    enabled.Clear();
    obj.Reset();
    cls.Reset();
    EXPECT_EQ(TrackedType(member), u"") << "member objects report their deletion";
}

// The exact-type test before the first object of its type is met: objects of other types, met again
// and again and in turn, answer no; the first one of the type and every later one answer yes; and a
// type that answered no never becomes the one asked for.
TEST(ExactType, TypesMetBeforeTheFirstOfTheTypeAnswerNo)
{
    struct tWanted : tVEXDispatch {};
    struct tOther : tVEXDispatch {};
    struct tThird : tVEXDispatch {};
    tRef<iVEXDispatch2> first(new tWanted), second(new tWanted), other(new tOther), third(new tThird);
    const std::pair<iVEXDispatch2 *, bool> cases[] = {
        {other, false}, {other, false}, {third, false}, {other, false}, {first, true},
        {other, false}, {second, true}, {third, false}, {first, true},
    };
    for (const auto &[object, wanted] : cases)
        EXPECT_EQ(VEXIsExactly<tWanted>(object), wanted);
}
