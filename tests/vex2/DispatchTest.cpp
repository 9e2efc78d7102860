// The dispatch base: reference counting with the destruction hook, the default answers, the by-index
// routing, the default OperateMember and VEXDoVariantOperation.
#include "ObjectTestSupport.h"

#include "VEXError.h"

#include <climits>
#include <cstdint>

namespace {

// Keeps itself alive from its destruction hook the first time.
class tResurrecting : public tVEXDispatch
{
public:
    // The pointers refer to locals of the test, so the outcome can still be read after the object
    // is gone.
    tResurrecting(iVEXDispatch2 **keeper, int *hookruns, bool *deleted)
        : Keeper(keeper), HookRuns(hookruns), Deleted(deleted)
    {
    }
    ~tResurrecting() override { *Deleted = true; }
    void PrepareDestruction() override
    {
        ++*HookRuns;
        // Takes a new reference while the last one is being released. Keeper owns it, and the test
        // has to release it through that pointer.
        AddRef();
        *Keeper = this;
    }

private:
    iVEXDispatch2 **Keeper;
    int *HookRuns;
    bool *Deleted;
};

TEST(Dispatch, ResurrectionInPrepareDestructionKeepsTheObjectAndRunsTheHookOnce)
{
    iVEXDispatch2 *keeper = nullptr;
    int hookruns = 0;
    bool deleted = false;
    iVEXDispatch2 *object = new tResurrecting(&keeper, &hookruns, &deleted);

    // The creator's reference is gone, and the 1 is the one the hook took. Without it the count
    // would be 0 and the object deleted.
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(hookruns, 1);
    ASSERT_EQ(keeper, object);

    // Counting goes on as usual after the rescue: up to 2 and back to 1, without deletion.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    // The second drop to zero must skip the hook. If it ran again it would add another reference,
    // and the object could never be deleted.
    EXPECT_EQ(keeper->Release(), 0u);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(hookruns, 1);
}

TEST(Dispatch, HookThatAddsAndDropsAReferenceStillDeletes)
{
    // The hook's own Release brings the count back down while destruction is already under way.
    // That inner call must neither start the hook again nor delete the object under the outer
    // Release.
    struct tBalanced : tVEXDispatch
    {
        bool *Deleted;
        int Runs = 0;
        explicit tBalanced(bool *deleted) : Deleted(deleted) {}
        ~tBalanced() override { *Deleted = true; }
        void PrepareDestruction() override
        {
            Runs++;
            AddRef();
            Release();
        }
    };
    bool deleted = false;
    auto *object = new tBalanced(&deleted);
    // The hook left no extra reference behind, so the outer Release finishes the deletion and
    // returns 0.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(deleted);
}

// Overrides only CallMember: everything else answers with the defaults.
class tOnlyCalls : public tVEXDispatch
{
public:
    // Answers success, so CallMember has no default to check and is absent from the table in
    // DefaultAnswers.
    vex_int32 CallMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, vex_int, tVEXVariant **,
                         iVEXDispatch2 *) override
    {
        return VEX_STATUS_OK;
    }
};

TEST(Dispatch, DefaultAnswers)
{
    tRef<tOnlyCalls> o(new tOnlyCalls);
    tVEXVariant v;
    vex_int n = 0;
    iVEXDispatch2 *created = nullptr;
    struct tCase
    {
        const char *Op;
        // Operations without a member name ignore the argument, so both calls in the loop below
        // are the same for them.
        std::function<vex_int32(const vex_char *name)> Call;
        bool Named; // answers -1001 with a name and -1002 without
    };
    // CountMembers takes a name and yet has false here: its default is \"not implemented\" with or
    // without one.
    const tCase cases[] = {
        {"GetMember", [&](auto name) { return o->GetMember(0, name, nullptr, &v, o); }, true},
        {"SetMember", [&](auto name) { return o->SetMember(0, name, nullptr, &v, o); }, true},
        {"RemoveMember", [&](auto name) { return o->RemoveMember(0, name, nullptr, o); }, true},
        {"InvalidateMember", [&](auto name) { return o->InvalidateMember(0, name, nullptr, o); }, true},
        {"IsMemberValid", [&](auto name) { return o->IsMemberValid(0, name, nullptr, o); }, true},
        {"CreateInstance",
         [&](auto name) { return o->CreateInstance(0, name, nullptr, &created, 0, nullptr, o); }, true},
        {"IsInstanceOf", [&](auto name) { return o->IsInstanceOf(0, name, nullptr, VEX_W("Object"), o); }, true},
        {"CountMembers", [&](auto name) { return o->CountMembers(&n, name, nullptr, o); }, false},
        {"SetMemberByStringRecord", [&](auto) { return o->SetMemberByStringRecord(0, nullptr, &v, o); }, false},
        {"EnumerateMembers", [&](auto) { return o->EnumerateMembers(0, nullptr, o); }, false},
        {"Reserved1", [&](auto) { return o->Reserved1(); }, false},
        {"AccessNativeInstance", [&](auto) { return o->AccessNativeInstance(VEX_NI_GET, 0, nullptr); }, false},
        {"AccessClassInfo", [&](auto) { return o->AccessClassInfo(VEX_CLASSINFO_GET_NAME, 0, &v); }, false},
        {"Reserved2", [&](auto) { return o->Reserved2(); }, false},
        {"Reserved3", [&](auto) { return o->Reserved3(); }, false},
    };
    for (const tCase &c : cases)
    {
        EXPECT_EQ(c.Call(VEX_W("x")), c.Named ? VEX_STATUS_MEMBER_NOT_FOUND : VEX_STATUS_NOT_IMPLEMENTED) << c.Op;
        // Without a name the operation is on the object itself, and each one in the table gives
        // the same answer.
        EXPECT_EQ(c.Call(nullptr), VEX_STATUS_NOT_IMPLEMENTED) << c.Op;
    }
    // CreateInstance failed twice above and must not have written to its output.
    EXPECT_EQ(created, nullptr);
    // The index is turned into a name before the call, so the answer is that of a named member,
    // not the one for a null name.
    EXPECT_EQ(o->GetMemberByIndex(0, 7, &v, o), VEX_STATUS_MEMBER_NOT_FOUND);
}

// Records what reaches each by-name operation and answers a status of its own per operation.
class tRecorder : public tVEXDispatch
{
public:
    std::string Op;
    std::u16string Name;
    bool NameGiven = false;
    // A non-null marker that is never dereferenced. It lets a recorded null be told from a hint
    // that was not recorded at all.
    vex_uint32 *Hint = reinterpret_cast<vex_uint32 *>(1);
    vex_uint32 Flag = 0;
    iVEXDispatch2 *This = nullptr;

    // Shared by the overrides below. Each passes its own operation name and status, so a call
    // routed to the wrong operation shows up in both.
    vex_int32 Record(const char *op, vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis,
                     vex_int32 status)
    {
        Op = op;
        // Name holds an empty string for a null pointer, so this flag is what tells a missing name
        // from an empty one.
        NameGiven = name != nullptr;
        // Copied, because the name made from an index need not outlive the call.
        Name = name ? name : u"";
        Hint = hint;
        Flag = flag;
        This = objthis;
        return status;
    }
    vex_int32 CallMember(vex_uint32 f, const vex_char *n, vex_uint32 *h, tVEXVariant *, vex_int, tVEXVariant **,
                         iVEXDispatch2 *t) override
    {
        return Record("CallMember", f, n, h, t, 11);
    }
    vex_int32 GetMember(vex_uint32 f, const vex_char *n, vex_uint32 *h, tVEXVariant *, iVEXDispatch2 *t) override
    {
        return Record("GetMember", f, n, h, t, 12);
    }
    vex_int32 SetMember(vex_uint32 f, const vex_char *n, vex_uint32 *h, const tVEXVariant *, iVEXDispatch2 *t) override
    {
        return Record("SetMember", f, n, h, t, 13);
    }
    vex_int32 CountMembers(vex_int *, const vex_char *n, vex_uint32 *h, iVEXDispatch2 *t) override
    {
        // There is no flag parameter here, so 0 is recorded and the flag check in the test leaves
        // this operation out.
        return Record("CountMembers", 0, n, h, t, 14);
    }
    vex_int32 RemoveMember(vex_uint32 f, const vex_char *n, vex_uint32 *h, iVEXDispatch2 *t) override
    {
        // The one negative status in the set: failures must come back through the by-index call
        // unchanged, just as the positive values do.
        return Record("RemoveMember", f, n, h, t, -15);
    }
    vex_int32 InvalidateMember(vex_uint32 f, const vex_char *n, vex_uint32 *h, iVEXDispatch2 *t) override
    {
        return Record("InvalidateMember", f, n, h, t, 16);
    }
    vex_int32 IsMemberValid(vex_uint32 f, const vex_char *n, vex_uint32 *h, iVEXDispatch2 *t) override
    {
        return Record("IsMemberValid", f, n, h, t, 17);
    }
    vex_int32 CreateInstance(vex_uint32 f, const vex_char *n, vex_uint32 *h, iVEXDispatch2 **, vex_int,
                             tVEXVariant **, iVEXDispatch2 *t) override
    {
        return Record("CreateInstance", f, n, h, t, 18);
    }
    vex_int32 IsInstanceOf(vex_uint32 f, const vex_char *n, vex_uint32 *h, const vex_char *, iVEXDispatch2 *t) override
    {
        return Record("IsInstanceOf", f, n, h, t, 19);
    }
    // Overridden as well, so that OperateMemberByIndex is seen to arrive here and not at the
    // GetMember or SetMember that the default would use.
    vex_int32 OperateMember(vex_uint32 f, const vex_char *n, vex_uint32 *h, tVEXVariant *, const tVEXVariant *,
                            iVEXDispatch2 *t) override
    {
        return Record("OperateMember", f, n, h, t, 20);
    }
};

TEST(Dispatch, ByIndexOperationsReachTheByNameOperationWithTheDecimalName)
{
    tRef<tRecorder> r(new tRecorder);
    tVEXVariant v;
    vex_int n;
    iVEXDispatch2 *created = nullptr;
    // The plain pointer passed as objthis, compared with what the recorder received.
    iVEXDispatch2 *self = r;
    struct tCase
    {
        const char *Op;
        vex_int32 Status;
        std::function<vex_int32(vex_int num)> Call;
    };
    // Status repeats the number that the matching tRecorder override returns; change the two
    // together.
    const tCase cases[] = {
        {"CallMember", 11, [&](vex_int i) { return r->CallMemberByIndex(0x21, i, &v, 0, nullptr, self); }},
        {"GetMember", 12, [&](vex_int i) { return r->GetMemberByIndex(0x21, i, &v, self); }},
        {"SetMember", 13, [&](vex_int i) { return r->SetMemberByIndex(0x21, i, &v, self); }},
        {"CountMembers", 14, [&](vex_int i) { return r->CountMembersByIndex(&n, i, self); }},
        {"RemoveMember", -15, [&](vex_int i) { return r->RemoveMemberByIndex(0x21, i, self); }},
        {"InvalidateMember", 16, [&](vex_int i) { return r->InvalidateMemberByIndex(0x21, i, self); }},
        {"IsMemberValid", 17, [&](vex_int i) { return r->IsMemberValidByIndex(0x21, i, self); }},
        {"CreateInstance", 18,
         [&](vex_int i) { return r->CreateInstanceByIndex(0x21, i, &created, 0, nullptr, self); }},
        {"IsInstanceOf", 19, [&](vex_int i) { return r->IsInstanceOfByIndex(0x21, i, VEX_W("A"), self); }},
        {"OperateMember", 20, [&](vex_int i) { return r->OperateMemberByIndex(0x21, i, &v, &v, self); }},
    };
    // Zero, a negative index and both ends of the 32-bit range. INT32_MIN has no positive
    // counterpart in 32 bits, so a conversion that simply negates the number would fail on it.
    const struct
    {
        vex_int Num;
        std::u16string Name;
    } indices[] = {{7, u"7"}, {0, u"0"}, {-1, u"-1"}, {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
    for (const tCase &c : cases)
        for (const auto &index : indices)
        {
            // Set back before each call. Otherwise the null left by the call before would satisfy
            // the check on Hint even if nothing new was recorded.
            r->Hint = reinterpret_cast<vex_uint32 *>(1);
            EXPECT_EQ(c.Call(index.Num), c.Status) << c.Op;
            EXPECT_EQ(r->Op, c.Op);
            EXPECT_TRUE(r->NameGiven) << c.Op;
            EXPECT_EQ(r->Name, index.Name) << c.Op;
            EXPECT_EQ(r->Hint, nullptr) << c.Op;
            EXPECT_EQ(r->This, self) << c.Op;
            if (r->Op != "CountMembers")
            {
                EXPECT_EQ(r->Flag, 0x21u) << c.Op;
            }
        }
}

// A member store for the default OperateMember: one value, reads and writes counted and failable.
class tOneMember : public tVEXDispatch
{
public:
    tVEXVariant Value;
    // Counted on entry, so attempts that fail are included.
    int Reads = 0, Writes = 0;
    vex_int32 ReadStatus = VEX_STATUS_OK, WriteStatus = VEX_STATUS_OK;
    // One entry per read or write, in call order; an operation that succeeds adds two.
    std::vector<vex_uint32> Flags;

    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *, tVEXVariant *result,
                        iVEXDispatch2 *) override
    {
        Reads++;
        Flags.push_back(flag);
        // Leaves result untouched on failure, as the caller's value must survive a failed read.
        if (VEXStatusFailed(ReadStatus)) return ReadStatus;
        *result = Value;
        return VEX_STATUS_OK;
    }
    vex_int32 SetMember(vex_uint32 flag, const vex_char *, vex_uint32 *, const tVEXVariant *value,
                        iVEXDispatch2 *) override
    {
        Writes++;
        Flags.push_back(flag);
        // Value keeps its old content when the write is refused.
        if (VEXStatusFailed(WriteStatus)) return WriteStatus;
        Value = *value;
        return VEX_STATUS_OK;
    }
};

TEST(Dispatch, DefaultOperateMember)
{
    tRef<tOneMember> m(new tOneMember);
    tVEXVariant two(static_cast<vex_int32>(2));

    // Invalid codes and missing operands: nothing is read.
    const struct
    {
        vex_uint32 Flag;
        bool Operand;
    } invalid[] = {{0, true}, {17, true}, {31, true}, {VEX_OP_ADD, false}, {VEX_OP_SUBTRACT, false}};
    for (const auto &c : invalid)
    {
        // A marker value: it would change if a rejected call wrote a result.
        tVEXVariant result(static_cast<vex_int32>(99));
        EXPECT_EQ(m->OperateMember(c.Flag, VEX_W("x"), nullptr, &result, c.Operand ? &two : nullptr, m),
                  VEX_STATUS_INVALID_PARAM)
            << c.Flag;
        EXPECT_EQ(result.AsInteger(), 99);
    }
    EXPECT_EQ(m->Reads, 0);

    // The other flag bits are not passed on.
    m->Value = static_cast<vex_int32>(5);
    tVEXVariant result;
    // 5 + 2 = 7, which must reach both the result and the member.
    EXPECT_EQ(m->OperateMember(VEX_OP_ADD | VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, VEX_W("x"), nullptr,
                               &result, &two, m),
              VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 7);
    EXPECT_EQ(m->Value.AsInteger(), 7);
    // The read and the write each got 0: neither the operation code nor the two extra flags went
    // through.
    EXPECT_EQ(m->Flags, (std::vector<vex_uint32>{0, 0}));

    // Increment needs no operand; result may be null.
    EXPECT_EQ(m->OperateMember(VEX_OP_INCREMENT, VEX_W("x"), nullptr, nullptr, nullptr, m), VEX_STATUS_OK);
    EXPECT_EQ(m->Value.AsInteger(), 8);

    // A failed read leaves the member alone; a failed write leaves the result alone.
    m->ReadStatus = VEX_STATUS_MEMBER_NOT_FOUND;
    EXPECT_EQ(m->OperateMember(VEX_OP_ADD, VEX_W("x"), nullptr, &result, &two, m), VEX_STATUS_MEMBER_NOT_FOUND);
    // The two writes are those of the add and the increment above; the failed read added none.
    EXPECT_EQ(m->Writes, 2);
    m->ReadStatus = VEX_STATUS_OK;
    m->WriteStatus = VEX_STATUS_ACCESS_DENIED;
    // Preset so that a result written before the refused write would be noticed. The sum would be
    // 10, but neither result nor member may take it.
    result = static_cast<vex_int32>(-1);
    EXPECT_EQ(m->OperateMember(VEX_OP_ADD, VEX_W("x"), nullptr, &result, &two, m), VEX_STATUS_ACCESS_DENIED);
    EXPECT_EQ(result.AsInteger(), -1);
    EXPECT_EQ(m->Value.AsInteger(), 8);

    // Through the index.
    m->WriteStatus = VEX_STATUS_OK;
    // The member still holds 8, so the product is 16. tOneMember ignores the name, which leaves
    // the index 3 without effect on the value.
    EXPECT_EQ(m->OperateMemberByIndex(VEX_OP_MULTIPLY, 3, &result, &two, m), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 16);
}

TEST(Dispatch, VariantOperations)
{
    using V = tVEXVariant;
    struct tCase
    {
        vex_int Op;
        V Target;
        V Operand;
        V Expected;
    };
    // The ends of the 64-bit range, for the rows where integer arithmetic wraps: min - 1 gives
    // max, 1 - min gives min + 1, and max * 2 is 2^64 - 2, which reads as -2.
    const vex_int64 min = INT64_MIN, max = INT64_MAX;
    // Some results differ from plain C++. Dividing 7 by 2 gives the real 3.5, and only the integer
    // division gives 3. The logical operations give 0 or 1, so 0 or 5 is 1. The right shift of -8
    // keeps the sign, while the zero-filling shift of -1 by 60 leaves the low four bits, 15. Codes
    // 0 and 17 leave the target as it was.
    const tCase cases[] = {
        {VEX_OP_BITAND, V(vex_int64(12)), V(vex_int64(10)), V(vex_int64(8))},
        {VEX_OP_BITOR, V(vex_int64(12)), V(vex_int64(10)), V(vex_int64(14))},
        {VEX_OP_BITXOR, V(vex_int64(12)), V(vex_int64(10)), V(vex_int64(6))},
        {VEX_OP_SUBTRACT, V(min), V(vex_int64(1)), V(max)},
        {VEX_OP_SUBTRACT, V(vex_int64(1)), V(min), V(min + 1)},
        {VEX_OP_SUBTRACT, V(2.5), V(vex_int64(1)), V(1.5)},
        {VEX_OP_ADD, V(VEX_W("a")), V(vex_int64(1)), V(VEX_W("a1"))},
        {VEX_OP_MODULO, V(vex_int64(7)), V(vex_int64(3)), V(vex_int64(1))},
        {VEX_OP_DIVIDE, V(vex_int64(7)), V(vex_int64(2)), V(3.5)},
        {VEX_OP_IDIVIDE, V(vex_int64(7)), V(vex_int64(2)), V(vex_int64(3))},
        {VEX_OP_MULTIPLY, V(max), V(vex_int64(2)), V(vex_int64(-2))},
        {VEX_OP_MULTIPLY, V(vex_int64(0x100000000)), V(vex_int64(0x100000000)), V(vex_int64(0))},
        {VEX_OP_MULTIPLY, V(1.5), V(vex_int64(2)), V(3.0)},
        {VEX_OP_LOGICALOR, V(vex_int64(0)), V(vex_int64(5)), V(vex_int64(1))},
        {VEX_OP_LOGICALAND, V(vex_int64(3)), V(vex_int64(0)), V(vex_int64(0))},
        {VEX_OP_SHIFT_RIGHT, V(vex_int64(-8)), V(vex_int64(1)), V(vex_int64(-4))},
        {VEX_OP_SHIFT_LEFT, V(vex_int64(3)), V(vex_int64(2)), V(vex_int64(12))},
        {VEX_OP_SHIFT_RIGHT_ZERO, V(vex_int64(-1)), V(vex_int64(60)), V(vex_int64(15))},
        {VEX_OP_INCREMENT, V(vex_int64(4)), V(), V(vex_int64(5))},
        {VEX_OP_DECREMENT, V(vex_int64(4)), V(), V(vex_int64(3))},
        {0, V(vex_int64(4)), V(vex_int64(1)), V(vex_int64(4))},
        {17, V(vex_int64(4)), V(vex_int64(1)), V(vex_int64(4))},
    };
    for (const tCase &c : cases)
    {
        // The operation changes its target in place, and the table is const.
        V target = c.Target;
        VEXDoVariantOperation(c.Op, target, &c.Operand);
        // Compares variants directly because the expected values mix integers, reals and strings.
        EXPECT_TRUE(target.DiscernCompareStrictReal(c.Expected)) << "op " << c.Op;
    }

    V n(vex_int64(1));
    // The table passed a void variant to the increment; a null operand works too.
    VEXDoVariantOperation(VEX_OP_INCREMENT, n, nullptr);
    EXPECT_EQ(n.AsInteger(), 2);
    // Here a missing operand throws, whereas OperateMember answers with VEX_STATUS_INVALID_PARAM.
    EXPECT_THROW(VEXDoVariantOperation(VEX_OP_ADD, n, nullptr), eVEXError);
    V zero(vex_int64(0));
    EXPECT_THROW(VEXDoVariantOperation(VEX_OP_IDIVIDE, n, &zero), eVEXVariantError);
    // Neither failed operation may have changed the target, so it still holds the 2 from the
    // increment.
    EXPECT_EQ(n.AsInteger(), 2);
}

} // namespace
