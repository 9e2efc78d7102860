// The native-class framework: class IDs, member objects, class objects and their instances.
#include "CollectionTestSupport.h"
#include "VEXEngineSwitches.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

    // More methods like start, named prefix0, prefix1, ...
    void AddMethods(const std::u16string &prefix, int count)
    {
        for (int i = 0; i < count; i++) {
            const std::string n = std::to_string(i);
            const std::u16string name = prefix + std::u16string(n.begin(), n.end());
            VEXNativeClassRegisterNCM(this, name.c_str(), VEXCreateNativeClassMethod(Start), ClassName.c_str(),
                                      VEX_NIT_METHOD, 0);
        }
    }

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

TEST(NativeClass, InstancesAfterTheFirstMatchItThroughChangesRebuildsAndEmptying)
{
    // 23 members: an instance's table of 8 slots chains most of them (every instance after the first
    // takes its chained entries in one block with the table), one of a single slot (the lowest
    // hash-bit limit) all but one. The first instance and a later one go through the same steps and
    // must agree after each, with a plain object given the members one by one as the reference for
    // the order.
    struct tLimitGuard
    {
        vex_int Saved = VEXObjectHashBitsLimit;
        ~tLimitGuard() { VEXObjectHashBitsLimit = Saved; }
    } guard;
    for (const vex_int limit : {32, 4, 0}) {
        VEXObjectHashBitsLimit = limit;
        const vex_uint32 rebuilt = vex_uint32(1) << std::min<vex_int>(limit, 6); // 21 members
        tRef<tTestClass> cls(new tTestClass(u"Wide"));
        cls->AddMethods(u"w", 20);
        GLog = {};
        tRef<iVEXDispatch2> first(NewInstance(cls)), second(NewInstance(cls)), later(NewInstance(cls));
        tRef<tVEXCustomObject> plain(new tVEXCustomObject());
        ASSERT_TRUE(cls->CopyMembersInto(plain));
        ASSERT_EQ(NamesInOrder(first).size(), 23u);

        const tVEXVariant one(1);
        struct tStep
        {
            const char *What;
            std::function<void(iVEXDispatch2 *)> Do;
        };
        const tStep steps[] = {
            {"as made", [](iVEXDispatch2 *) {}},
            {"chained members deleted",
             [](iVEXDispatch2 *o) {
                 for (const vex_char *n : {u"w3", u"w11", u"start", u"w19", u"w0"})
                     EXPECT_EQ(o->RemoveMember(0, n, nullptr, o), VEX_STATUS_OK);
             }},
            {"members added",
             [&](iVEXDispatch2 *o) {
                 for (const vex_char *n : {u"x1", u"x2", u"w3"}) SetMemberOf(o, n, one);
             }},
            {"rebuilt after a rehash",
             [&](iVEXDispatch2 *o) {
                 VEXDoRehash();
                 MemberOf(o, u"w5");
                 EXPECT_EQ(static_cast<tVEXCustomObject *>(o)->GetMemberTableSize(), rebuilt);
             }},
            {"emptied", [](iVEXDispatch2 *o) { static_cast<tVEXCustomObject *>(o)->RemoveAllMembers(); }},
            {"filled again",
             [&](iVEXDispatch2 *o) {
                 for (const vex_char *n : {u"a", u"b", u"w1"}) SetMemberOf(o, n, one);
             }},
        };
        for (const tStep &step : steps) {
            for (iVEXDispatch2 *o : {static_cast<iVEXDispatch2 *>(first.Get()), later.Get(),
                                     static_cast<iVEXDispatch2 *>(plain.Get())})
                step.Do(o);
            EXPECT_EQ(NamesInOrder(later), NamesInOrder(first)) << step.What << ", limit " << limit;
            EXPECT_EQ(NamesInOrder(plain), NamesInOrder(first)) << step.What << ", limit " << limit;
            EXPECT_EQ(RefCountOf(later), 1) << step.What << ", limit " << limit;
        }

        // Instances made and dropped one after another take the tables the dropped ones leave: each has
        // the class's members only, bound to itself.
        const std::vector<std::u16string> order = NamesInOrder(tRef<iVEXDispatch2>(NewInstance(cls)));
        for (int i = 0; i < 40; i++) {
            tRef<iVEXDispatch2> o(NewInstance(cls));
            ASSERT_EQ(NamesInOrder(o), order) << i;
            tTestClass::LastThis = nullptr;
            EXPECT_EQ(IntOf(Invoke(o, u"w17")), 42);
            EXPECT_EQ(tTestClass::LastThis, o.Get());
            if (i % 4 == 0) {
                EXPECT_EQ(o->RemoveMember(0, u"w7", nullptr, o), VEX_STATUS_OK);
            }
            if (i % 5 == 0) {
                EXPECT_EQ(o->InvalidateMember(0, nullptr, nullptr, o), VEX_STATUS_TRUE);
            }
            if (i % 6 == 0) {
                VEXDoRehash();
                MemberOf(o, u"w2");
            }
        }

        // A member the class gains later goes to the instances made from then on, in the order a copy
        // one by one gives.
        cls->AddMethods(u"late", 3);
        tRef<iVEXDispatch2> grown(NewInstance(cls)), grown2(NewInstance(cls));
        tRef<tVEXCustomObject> plain2(new tVEXCustomObject());
        ASSERT_TRUE(cls->CopyMembersInto(plain2));
        EXPECT_EQ(NamesInOrder(grown).size(), 26u);
        EXPECT_EQ(NamesInOrder(grown2), NamesInOrder(plain2));
        EXPECT_EQ(NamesInOrder(grown), NamesInOrder(grown2));
        first.Reset();
        second.Reset();
        later.Reset();
        grown.Reset();
        grown2.Reset();
        EXPECT_EQ(GLog.Alive, 0);
    }
}

TEST(NativeClass, InstancesKeepTheMembersTheyWereMadeWithWhateverTheClassDoesLater)
{
    // Instances after the first lay their members out from what the first one had, which they share
    // until anything looks into them. Each must keep the members its class had when it was made:
    // through changes of the class that keep its layout (a method replaced, an integer changed in
    // place, a member hidden), and after the class itself is gone.
    tRef<tTestClass> cls(new tTestClass(u"Kept"));
    cls->AddMethods(u"m", 12);
    SetMemberOf(cls, u"k", tVEXVariant(1));
    GLog = {};
    tRef<iVEXDispatch2> first(NewInstance(cls)), before(NewInstance(cls)), untouched(NewInstance(cls));
    const std::vector<std::u16string> order = NamesInOrder(first);
    ASSERT_EQ(order.size(), 16u);
    EXPECT_EQ(static_cast<tVEXCustomObject *>(untouched.Get())->GetMemberCount(), 16);
    EXPECT_EQ(static_cast<tVEXCustomObject *>(untouched.Get())->GetMemberTableSize(), 8u);

    tRef<tVEXNativeClassMethod> other(VEXCreateNativeClassMethod(NoOp));
    SetMemberOf(cls, u"m1", tVEXVariant(other.Get(), nullptr));
    const tVEXVariant five(5);
    tVEXVariant sum;
    ASSERT_EQ(cls->OperateMember(VEX_OP_ADD, u"k", nullptr, &sum, &five, cls), VEX_STATUS_OK);
    SetMemberOf(cls, u"m2", MemberOf(cls, u"m2"), VEX_FLAG_HIDDEN);
    tRef<iVEXDispatch2> after(NewInstance(cls)), later(NewInstance(cls));

    for (iVEXDispatch2 *o : {before.Get(), untouched.Get(), after.Get(), later.Get()}) {
        const bool old = o == before.Get() || o == untouched.Get();
        EXPECT_EQ(IntOf(MemberOf(o, u"k")), old ? 1 : 6);
        tVEXVariant r;
        EXPECT_EQ(CallOn(o, u"m1", {}, &r), old ? VEX_STATUS_OK : 7);
        EXPECT_EQ(bool(MembersOf(o)[u"m2"].Flags & VEX_FLAG_HIDDEN), !old);
        // Every method is bound to its own instance, read or called.
        tTestClass::LastThis = nullptr;
        EXPECT_EQ(IntOf(Invoke(o, u"m7")), 42);
        EXPECT_EQ(tTestClass::LastThis, o);
        EXPECT_EQ(MemberOf(o, u"m9").AsObjectClosureNoAddRef().ObjThis, o);
        EXPECT_EQ(NamesInOrder(o), order);
    }

    // The class goes; instances made before, one never looked into, keep every member.
    tRef<iVEXDispatch2> orphan(NewInstance(cls)), dropped(NewInstance(cls));
    cls.Reset();
    other.Reset();
    dropped.Reset();
    EXPECT_EQ(NamesInOrder(orphan), order);
    tTestClass::LastThis = nullptr;
    EXPECT_EQ(IntOf(Invoke(orphan, u"m11")), 42);
    EXPECT_EQ(tTestClass::LastThis, orphan.Get());
    tVEXVariant r;
    EXPECT_EQ(CallOn(orphan, u"m1", {}, &r), 7);
    // Rebuilt after a rehash, an instance never looked into before and the first one agree.
    VEXDoRehash();
    EXPECT_EQ(IntOf(MemberOf(later, u"k")), 6);
    EXPECT_EQ(IntOf(MemberOf(first, u"k")), 1);
    EXPECT_EQ(NamesInOrder(later), NamesInOrder(first));
    for (tRef<iVEXDispatch2> *o : {&first, &before, &untouched, &after, &later, &orphan}) {
        EXPECT_EQ(RefCountOf(*o), 1);
        o->Reset();
    }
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
