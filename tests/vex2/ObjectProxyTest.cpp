// The object proxy: every forwarded operation asks the first object, and the second only when the
// first answers member-not-found; the rest is refused; its own reference counting does nothing.
#include "ObjectTestSupport.h"

#include "VEXObjectProxy.h"

#include <functional>

namespace {

// Answers every operation with a set status and records what it was asked.
class tRecorder : public tVEXDispatch
{
public:
    // The status is chosen per object, so a test can make the first object miss and the second one
    // answer.
    explicit tRecorder(vex_int32 status) : Status(status) {}

    // Each override ends here, so Calls counts operations of every kind together. A test therefore
    // needs a new recorder, or a single operation, to read it exactly.
    vex_int32 Record(iVEXDispatch2 *objthis)
    {
        Calls++;
        LastThis = objthis;
        return Status;
    }

    // The other arguments are ignored, here and in most overrides, so callers may pass null for
    // hints, parameters and names.
    vex_int32 CallMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, vex_int, tVEXVariant **,
                         iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 CallMemberByIndex(vex_uint32, vex_int, tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    // The one override that hands out a value. It writes Answer whatever Status is, so even an
    // object that reports a missing member can touch the result; a null result pointer is
    // accepted.
    vex_int32 GetMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *r, iVEXDispatch2 *t) override
    {
        if (r)
            *r = Answer;
        return Record(t);
    }
    vex_int32 GetMemberByIndex(vex_uint32, vex_int, tVEXVariant *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 SetMember(vex_uint32, const vex_char *, vex_uint32 *, const tVEXVariant *, iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    vex_int32 SetMemberByIndex(vex_uint32, vex_int, const tVEXVariant *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 CountMembers(vex_int *, const vex_char *, vex_uint32 *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 CountMembersByIndex(vex_int *, vex_int, iVEXDispatch2 *t) override { return Record(t); }
    // The string record is not looked at, which lets the operation table pass null for it.
    vex_int32 SetMemberByStringRecord(vex_uint32, tVEXVariantString *, const tVEXVariant *, iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    // This is not in the table of forwarded operations; it is recorded so that a test can show the
    // proxy did not pass the call on.
    vex_int32 EnumerateMembers(vex_uint32, tVEXVariantClosure *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 RemoveMember(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 RemoveMemberByIndex(vex_uint32, vex_int, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 InvalidateMember(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    vex_int32 InvalidateMemberByIndex(vex_uint32, vex_int, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 IsMemberValid(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 IsMemberValidByIndex(vex_uint32, vex_int, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 CreateInstance(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 **, vex_int, tVEXVariant **,
                             iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    vex_int32 CreateInstanceByIndex(vex_uint32, vex_int, iVEXDispatch2 **, vex_int, tVEXVariant **,
                                    iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    vex_int32 IsInstanceOf(vex_uint32, const vex_char *, vex_uint32 *, const vex_char *, iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    vex_int32 IsInstanceOfByIndex(vex_uint32, vex_int, const vex_char *, iVEXDispatch2 *t) override { return Record(t); }
    vex_int32 OperateMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, const tVEXVariant *,
                            iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    vex_int32 OperateMemberByIndex(vex_uint32, vex_int, tVEXVariant *, const tVEXVariant *, iVEXDispatch2 *t) override
    {
        return Record(t);
    }
    // This operation and the next carry no this object, so null is recorded; for them only the
    // call count tells anything.
    vex_int32 AccessNativeInstance(vex_int, vex_int32, iVEXNativeInstance **) override { return Record(nullptr); }
    vex_int32 AccessClassInfo(vex_int, vex_int, tVEXVariant *) override { return Record(nullptr); }

    vex_int32 Status;
    // Void unless a test sets it, which makes a value from one recorder distinguishable from that
    // of another.
    tVEXVariant Answer;
    int Calls = 0;
    // Borrowed and kept for address comparison only; no reference is taken. Null means either no
    // call yet or a null this object, so read it together with Calls.
    iVEXDispatch2 *LastThis = nullptr;
};

using tOperation = std::function<vex_int32(iVEXDispatch2 *, iVEXDispatch2 *objthis)>;

// One entry per forwarded operation of the interface.
std::vector<std::pair<const char *, tOperation>> ForwardedOperations()
{
    // Static storage lets the lambdas use these variables without capturing them, and keeps them
    // alive after the function has returned the table. They are shared by all entries, which is
    // fine while the tests look only at statuses, counts and this objects.
    static tVEXVariant value;
    static vex_int count;
    // Stays null with the recorders, as their CreateInstance overrides do not write it, so there
    // is nothing to release.
    static iVEXDispatch2 *made;
    // Each entry pairs a name for failure messages with a call on the object p, passing t as the
    // this object. The entries give the same member name or index throughout, because the
    // recorders ignore it. An operation added to the proxy's forwarding is tested only once it has
    // an entry here.
    return {
        {"CallMember", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->CallMember(0, u"m", nullptr, &value, 0, nullptr, t); }},
        {"CallMemberByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->CallMemberByIndex(0, 1, &value, 0, nullptr, t); }},
        {"GetMember", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->GetMember(0, u"m", nullptr, &value, t); }},
        {"GetMemberByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->GetMemberByIndex(0, 1, &value, t); }},
        {"SetMember", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->SetMember(0, u"m", nullptr, &value, t); }},
        {"SetMemberByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->SetMemberByIndex(0, 1, &value, t); }},
        {"CountMembers", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->CountMembers(&count, u"m", nullptr, t); }},
        {"CountMembersByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->CountMembersByIndex(&count, 1, t); }},
        {"SetMemberByStringRecord", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->SetMemberByStringRecord(0, nullptr, &value, t); }},
        {"RemoveMember", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->RemoveMember(0, u"m", nullptr, t); }},
        {"RemoveMemberByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->RemoveMemberByIndex(0, 1, t); }},
        {"InvalidateMember", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->InvalidateMember(0, u"m", nullptr, t); }},
        {"InvalidateMemberByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->InvalidateMemberByIndex(0, 1, t); }},
        {"IsMemberValid", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->IsMemberValid(0, u"m", nullptr, t); }},
        {"IsMemberValidByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->IsMemberValidByIndex(0, 1, t); }},
        {"CreateInstance", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->CreateInstance(0, u"m", nullptr, &made, 0, nullptr, t); }},
        {"CreateInstanceByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->CreateInstanceByIndex(0, 1, &made, 0, nullptr, t); }},
        {"IsInstanceOf", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->IsInstanceOf(0, u"m", nullptr, u"C", t); }},
        {"IsInstanceOfByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->IsInstanceOfByIndex(0, 1, u"C", t); }},
        {"OperateMember", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->OperateMember(VEX_OP_INCREMENT, u"m", nullptr, &value, nullptr, t); }},
        {"OperateMemberByIndex", [](iVEXDispatch2 *p, iVEXDispatch2 *t) { return p->OperateMemberByIndex(VEX_OP_INCREMENT, 1, &value, nullptr, t); }},
    };
}

// A proxy over two recorders; it adopts one reference to each, as function runs give it.
struct tProxyOver
{
    // The proxy gives back one reference per object when it is destroyed, so the constructor takes
    // these on its behalf. A recorder held by one tRef goes from 1 to 2 here and back to 1
    // afterwards. Both pointers must be non-null, and passing the same object twice takes two
    // references.
    tProxyOver(tRecorder *first, tRecorder *second) : Proxy(first, second)
    {
        first->AddRef();
        second->AddRef();
    }
    tVEXObjectProxy Proxy;
};

} // namespace

// Every forwarded operation: the first object's answer is final unless it is member-not-found; then
// the second object answers. A null this object becomes the object asked; a given one passes through.
TEST(ObjectProxy, ForwardsWithFallbackOnMemberNotFoundOnly)
{
    // Success codes and other failures stand beside member-not-found to show that the proxy tests
    // for that one status, not for failure in general.
    const vex_int32 firstAnswers[] = {VEX_STATUS_OK,         VEX_STATUS_TRUE,          VEX_STATUS_FALSE,
                                      VEX_STATUS_FAIL,       VEX_STATUS_NOT_IMPLEMENTED, VEX_STATUS_INVALID_OBJECT,
                                      VEX_STATUS_ACCESS_DENIED, VEX_STATUS_MEMBER_NOT_FOUND};
    // Compared by address only, so a plain object without members is enough.
    tRef<tVEXDispatch> explicitThis(new tVEXDispatch);
    // 21 operations, 8 first answers and 2 choices of this object make 336 runs.
    for (const auto &[name, operation] : ForwardedOperations())
    {
        for (vex_int32 answer : firstAnswers)
        {
            // The casts give both list elements one type; a bare nullptr beside an object pointer
            // would not let the list's type be deduced.
            for (iVEXDispatch2 *given : {static_cast<iVEXDispatch2 *>(nullptr), static_cast<iVEXDispatch2 *>(explicitThis.Get())})
            {
                // New recorders for each run start with Calls at 0 and one reference, which the
                // exact checks below depend on.
                tRef<tRecorder> first(new tRecorder(answer));
                // This answer differs from member-not-found, so a fallback shows in the returned
                // status. When the first object also answers VEX_STATUS_TRUE, the call counts tell
                // which one was asked.
                tRef<tRecorder> second(new tRecorder(VEX_STATUS_TRUE));
                {
                    // The inner block ends the proxy's life before the reference counts are
                    // checked.
                    tProxyOver over(first, second);
                    bool fallback = answer == VEX_STATUS_MEMBER_NOT_FOUND;
                    EXPECT_EQ(operation(&over.Proxy, given), fallback ? VEX_STATUS_TRUE : answer) << name;
                    EXPECT_EQ(first->Calls, 1) << name;
                    // With a null this object the first object must see itself, not the proxy and
                    // not null.
                    EXPECT_EQ(first->LastThis, given ? given : first.Get()) << name;
                    EXPECT_EQ(second->Calls, fallback ? 1 : 0) << name << " " << answer;
                    if (fallback)
                    {
                        // The null is resolved anew for the second object: it sees itself, not the
                        // first object that was tried before it.
                        EXPECT_EQ(second->LastThis, given ? given : second.Get()) << name;
                    }
                }
                // A count of 2 would mean a leaked reference; the remaining 1 belongs to the tRef.
                EXPECT_EQ(RefCountOf(first), 1) << "the proxy released what it adopted";
                EXPECT_EQ(RefCountOf(second), 1);
            }
        }
    }
}

// When both objects are the same one, a missing member costs one call and answers member-not-found.
TEST(ObjectProxy, SameObjectTwiceAsksOnce)
{
    tRef<tRecorder> only(new tRecorder(VEX_STATUS_MEMBER_NOT_FOUND));
    {
        // The recorder holds three references inside this block: the tRef's own and two taken for
        // the proxy, which must give back both although they belong to one object.
        tProxyOver over(only, only);
        tVEXVariant value;
        EXPECT_EQ(over.Proxy.GetMember(0, u"x", nullptr, &value, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
        // Asking the same object again could not change the answer; a proxy that did not compare
        // its two objects would make this 2.
        EXPECT_EQ(only->Calls, 1);
    }
    EXPECT_EQ(RefCountOf(only), 1);
}

// The result comes from the object whose answer is returned.
TEST(ObjectProxy, ResultComesFromTheAnsweringObject)
{
    tRef<tRecorder> first(new tRecorder(VEX_STATUS_MEMBER_NOT_FOUND));
    tRef<tRecorder> second(new tRecorder(VEX_STATUS_OK));
    // The first recorder's Answer stays void, so this text can come only from the second one.
    second->Answer = tVEXVariant(u"from the second");
    // Declared after both tRefs and therefore destroyed before them, while the recorders are still
    // alive.
    tProxyOver over(first, second);
    tVEXVariant value;
    EXPECT_EQ(over.Proxy.GetMember(0, u"x", nullptr, &value, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(TextOf(value), u"from the second");
}

// Enumeration, native instances, class information and the reserved slots are refused without
// asking anyone; AddRef and Release answer 1 and change nothing.
TEST(ObjectProxy, RefusedOperationsAndInertCounting)
{
    // Both recorders would answer VEX_STATUS_OK, so a not-implemented status below must come from
    // the proxy itself.
    tRef<tRecorder> first(new tRecorder(VEX_STATUS_OK));
    tRef<tRecorder> second(new tRecorder(VEX_STATUS_OK));
    {
        tProxyOver over(first, second);
        tVEXObjectProxy &proxy = over.Proxy;
        iVEXNativeInstance *instance = nullptr;
        tVEXVariant value;
        // The null closure can be passed because the call is refused without reaching a recorder.
        EXPECT_EQ(proxy.EnumerateMembers(0, nullptr, nullptr), VEX_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(proxy.AccessNativeInstance(VEX_NI_GET, 1, &instance), VEX_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(proxy.AccessClassInfo(VEX_CLASSINFO_GET_NAME, 0, &value), VEX_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(proxy.Reserved1(), VEX_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(proxy.Reserved2(), VEX_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(proxy.Reserved3(), VEX_STATUS_NOT_IMPLEMENTED);
        // The sum covers both recorders and all six calls above, as any forwarded one would have
        // passed through Record.
        EXPECT_EQ(first->Calls + second->Calls, 0);
        for (int i = 0; i < 5; i++)
        {
            EXPECT_EQ(proxy.AddRef(), 1u);
            EXPECT_EQ(proxy.Release(), 1u);
        }
        // One Release more than there were AddRef calls. A proxy that really counted could drop
        // its objects here, or try to delete itself although it is a member of a local variable.
        EXPECT_EQ(proxy.Release(), 1u);
        // The tRef and the proxy each still hold one reference, so the unbalanced Release gave
        // nothing back early.
        EXPECT_EQ(RefCountOf(first), 2);
    }
    EXPECT_EQ(RefCountOf(first), 1);
}

// Without a second object (an engine shut down), a missing member ends at the first.
TEST(ObjectProxy, NoSecondObject)
{
    tRef<tRecorder> first(new tRecorder(VEX_STATUS_MEMBER_NOT_FOUND));
    // Taken by hand because tProxyOver would call AddRef on the null second object. The proxy
    // gives this reference back when it goes out of scope, before the tRef does.
    first->AddRef();
    tVEXObjectProxy proxy(first, nullptr);
    tVEXVariant value;
    // The first object's own status is returned unchanged; the proxy has to test for the null
    // second object before falling back to it.
    EXPECT_EQ(proxy.GetMember(0, u"x", nullptr, &value, nullptr), VEX_STATUS_MEMBER_NOT_FOUND);
}
