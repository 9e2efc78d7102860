// The dispatch loop on hand-assembled code: operators and their fast paths against the value layer,
// flags and jumps, frames and arguments, the this proxy, try blocks, throw, error conversion with
// traces, the fault report, the depth bound and the debugger statement.
#include "VMTestSupport.h"

#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXGccWarnings.h"
#include "VEXInterpreterPrivate.h"
#include "VEXMessage.h"
#include "VEXObjectProxy.h"
#include "VEXStackTracer.h"
#include "VEXValueDescription.h"

#include <climits>
#include <cmath>
#include <functional>

namespace {

class InterpreterTest : public tVMTest
{
protected:
    // const %1, *0; const %2, *1; op %1, %2; srv %1; ret
    tVEXVariant RunBinary(vex_int32 op, const tVEXVariant &a, const tVEXVariant &b)
    {
        tUnitSpec shape;
        shape.Data = {a, b};
        shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_CONST, R(2), K(1), op, R(1), R(2), VEX_VM_SRV, R(1), VEX_VM_RET};
        return Run(Unit(shape));
    }

    // const %1, *0; op %1; srv %1; ret
    tVEXVariant RunUnary(vex_int32 op, const tVEXVariant &a)
    {
        tUnitSpec shape;
        shape.Data = {a};
        shape.Code = {VEX_VM_CONST, R(1), K(0), op, R(1), VEX_VM_SRV, R(1), VEX_VM_RET};
        return Run(Unit(shape));
    }

    std::vector<std::u16string> &Console() { return Block.Console; }
};

// Identical values: same type, and reals bit for bit.
void ExpectSame(const tVEXVariant &actual, const tVEXVariant &expected, const std::string &what)
{
    EXPECT_TRUE(actual.DiscernCompareStrictReal(expected))
        << what << ": got " << Narrow(U16(VEXVariantToReadableString(actual, 100))) << ", expected "
        << Narrow(U16(VEXVariantToReadableString(expected, 100)));
}

} // namespace

// Every register form of the fourteen operators does what the value's own in-place operator does,
// with the integer and real fast paths included, and an error of the operator reaches the caller as a
// script error with the operator's message.
TEST_F(InterpreterTest, BinaryOperatorsMatchTheValueOperators)
{
    using tOp = std::function<void(tVEXVariant &, const tVEXVariant &)>;
    struct tCase
    {
        vex_int32 Opcode;
        const char *Name;
        tOp Apply;
    };
    const tCase ops[] = {
        {VEX_VM_LOR, "lor", [](tVEXVariant &a, const tVEXVariant &b) { a.logicalorequal(b); }},
        {VEX_VM_LAND, "land", [](tVEXVariant &a, const tVEXVariant &b) { a.logicalandequal(b); }},
        {VEX_VM_BOR, "bor", [](tVEXVariant &a, const tVEXVariant &b) { a |= b; }},
        {VEX_VM_BXOR, "bxor", [](tVEXVariant &a, const tVEXVariant &b) { a ^= b; }},
        {VEX_VM_BAND, "band", [](tVEXVariant &a, const tVEXVariant &b) { a &= b; }},
        {VEX_VM_SAR, "sar", [](tVEXVariant &a, const tVEXVariant &b) { a >>= b; }},
        {VEX_VM_SAL, "sal", [](tVEXVariant &a, const tVEXVariant &b) { a <<= b; }},
        {VEX_VM_SR, "sr", [](tVEXVariant &a, const tVEXVariant &b) { a.rbitshiftequal(b); }},
        {VEX_VM_ADD, "add", [](tVEXVariant &a, const tVEXVariant &b) { a += b; }},
        {VEX_VM_SUB, "sub", [](tVEXVariant &a, const tVEXVariant &b) { a.subtractequal(b); }},
        {VEX_VM_MOD, "mod", [](tVEXVariant &a, const tVEXVariant &b) { a %= b; }},
        {VEX_VM_DIV, "div", [](tVEXVariant &a, const tVEXVariant &b) { a /= b; }},
        {VEX_VM_IDIV, "idiv", [](tVEXVariant &a, const tVEXVariant &b) { a.idivequal(b); }},
        {VEX_VM_MUL, "mul", [](tVEXVariant &a, const tVEXVariant &b) { a.multiplyequal(b); }},
    };
    const std::pair<tVEXVariant, tVEXVariant> operands[] = {
        {tVEXVariant(7), tVEXVariant(3)},
        {tVEXVariant(-7), tVEXVariant(3)},
        {tVEXVariant(INT64_MIN), tVEXVariant(1)},
        {tVEXVariant(INT64_MAX), tVEXVariant(2)},
        {tVEXVariant(1.5), tVEXVariant(0.25)},
        {tVEXVariant(2), tVEXVariant(0.5)},
        {tVEXVariant(u"a"), tVEXVariant(1)},
        {tVEXVariant(u"12"), tVEXVariant(u"5")},
        {tVEXVariant(), tVEXVariant(4)},
        {tVEXVariant(5), tVEXVariant(0)},
        {tVEXVariant(1), tVEXVariant(255)},
    };
    for (const tCase &op : ops)
    {
        for (const auto &[a, b] : operands)
        {
            std::string what = std::string(op.Name) + " " + Narrow(U16(VEXVariantToReadableString(a, 40))) + ", " +
                               Narrow(U16(VEXVariantToReadableString(b, 40)));
            tVEXVariant expected(a);
            std::u16string expectedError;
            try
            {
                op.Apply(expected, b);
            }
            catch (const eVEX &e)
            {
                expectedError = MessageOf(e);
            }
            try
            {
                tVEXVariant actual = RunBinary(op.Opcode, a, b);
                EXPECT_TRUE(expectedError.empty()) << what << " should raise";
                ExpectSame(actual, expected, what);
            }
            catch (const eVEXScriptError &e)
            {
                EXPECT_EQ(MessageOf(e), expectedError) << what;
            }
        }
    }
}

// The comparisons set the flag as the value's comparisons answer; setf and setnf store it.
TEST_F(InterpreterTest, ComparisonsSetTheFlag)
{
    struct tCase
    {
        vex_int32 Opcode;
        std::function<bool(const tVEXVariant &, const tVEXVariant &)> Compare;
    };
    const tCase ops[] = {
        {VEX_VM_CEQ, [](const tVEXVariant &a, const tVEXVariant &b) { return a.NormalCompare(b); }},
        {VEX_VM_CDEQ, [](const tVEXVariant &a, const tVEXVariant &b) { return a.DiscernCompare(b); }},
        {VEX_VM_CLT, [](const tVEXVariant &a, const tVEXVariant &b) { return a.GreaterThan(b); }},
        {VEX_VM_CGT, [](const tVEXVariant &a, const tVEXVariant &b) { return a.LittlerThan(b); }},
    };
    const std::pair<tVEXVariant, tVEXVariant> operands[] = {
        {tVEXVariant(1), tVEXVariant(1)},         {tVEXVariant(1), tVEXVariant(2)},
        {tVEXVariant(2), tVEXVariant(1)},         {tVEXVariant(1.0), tVEXVariant(1)},
        {tVEXVariant(1.5), tVEXVariant(2.5)},     {tVEXVariant(2.5), tVEXVariant(1.5)},
        {tVEXVariant(u"a"), tVEXVariant(u"b")},   {tVEXVariant(u"10"), tVEXVariant(9)},
        {tVEXVariant(), tVEXVariant(0)},          {tVEXVariant(NAN), tVEXVariant(NAN)},
    };
    for (const tCase &op : ops)
    {
        for (const auto &[a, b] : operands)
        {
            for (vex_int32 store : {VEX_VM_SETF, VEX_VM_SETNF})
            {
                const std::string what = "opcode " + std::to_string(op.Opcode) + " on " +
                                         Narrow(U16(VEXVariantToReadableString(a, 40))) + ", " +
                                         Narrow(U16(VEXVariantToReadableString(b, 40)));
                tUnitSpec shape;
                shape.Data = {a, b};
                shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_CONST, R(2), K(1), op.Opcode, R(1), R(2),
                             store,        R(3), VEX_VM_SRV, R(3), VEX_VM_RET};
                bool expected = op.Compare(a, b) == (store == VEX_VM_SETF);
                tVEXVariant result = Run(Unit(shape));
                ASSERT_EQ(result.Type(), VEX_TYPE_INTEGER);
                EXPECT_EQ(result.AsInteger(), expected ? 1 : 0) << what;

                // Followed by a conditional jump (which the loop runs with the comparison as one): the
                // jump follows the flag, and the flag stays set after it.
                for (vex_int32 jump : {VEX_VM_JF, VEX_VM_JNF})
                {
                    tUnitSpec jumping;
                    jumping.Data = {a, b, tVEXVariant(0), tVEXVariant(2)};
                    jumping.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_CONST, R(2), K(1), VEX_VM_CONST, R(3), K(2),
                                    op.Opcode,    R(1), R(2), jump,         J(4), VEX_VM_INC,   R(3), // skipped?
                                    store,        R(4), VEX_VM_CONST, R(5), K(3), VEX_VM_MUL,   R(3), R(5),
                                    VEX_VM_ADD,   R(3), R(4), VEX_VM_SRV,   R(3), VEX_VM_RET};
                    const bool taken = op.Compare(a, b) == (jump == VEX_VM_JF);
                    EXPECT_EQ(Run(Unit(jumping)).AsInteger(), (taken ? 0 : 2) + (expected ? 1 : 0))
                        << what << ", jump " << jump;
                }
            }
        }
    }
}

// tt, tf and nf set the flag from a value's truth; jf and jnf jump by byte offsets from their own first
// word: an offset of 16 skips exactly the next two-word instruction.
TEST_F(InterpreterTest, ConditionalJumpsFollowTheFlag)
{
    struct tCase
    {
        vex_int32 Test;
        bool Invert;
        vex_int32 Jump;
        tVEXVariant Value;
        bool Skips;
    };
    const tCase cases[] = {
        {VEX_VM_TT, false, VEX_VM_JF, tVEXVariant(5), true},      {VEX_VM_TT, false, VEX_VM_JF, tVEXVariant(0), false},
        {VEX_VM_TT, false, VEX_VM_JNF, tVEXVariant(5), false},    {VEX_VM_TT, false, VEX_VM_JNF, tVEXVariant(0), true},
        {VEX_VM_TF, false, VEX_VM_JF, tVEXVariant(0), true},      {VEX_VM_TF, false, VEX_VM_JF, tVEXVariant(u"x"), true},
        {VEX_VM_TT, true, VEX_VM_JF, tVEXVariant(5), false},      {VEX_VM_TT, false, VEX_VM_JF, tVEXVariant(NAN), false},
        {VEX_VM_TT, false, VEX_VM_JF, tVEXVariant(u"2"), true},   {VEX_VM_TT, false, VEX_VM_JF, tVEXVariant(), false},
    };
    for (const tCase &c : cases)
    {
        tUnitSpec shape;
        shape.Data = {c.Value, tVEXVariant(10)};
        // const %1,*0; const %2,*1; test %1; [nf]; jf +16; inc %2; srv %2; ret
        shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_CONST, R(2), K(1), c.Test, R(1)};
        if (c.Invert)
            shape.Code.push_back(VEX_VM_NF);
        shape.Code.insert(shape.Code.end(), {c.Jump, J(4), VEX_VM_INC, R(2), VEX_VM_SRV, R(2), VEX_VM_RET});
        EXPECT_EQ(Run(Unit(shape)).AsInteger(), c.Skips ? 10 : 11) << "case " << (&c - cases);
    }
}

// A const right before a comparison and a conditional jump runs as the three instructions would, whether
// the code reaches the const or a jump enters at the comparison past it: the const's register, the
// flag and the jump end as they would.
TEST_F(InterpreterTest, ConstComparisonAndJumpRunAsTheThreeInstructions)
{
    const std::pair<vex_int32, std::function<bool(vex_int64, vex_int64)>> ops[] = {
        {VEX_VM_CEQ, [](vex_int64 a, vex_int64 b) { return a == b; }},
        {VEX_VM_CLT, [](vex_int64 a, vex_int64 b) { return a < b; }},
        {VEX_VM_CGT, [](vex_int64 a, vex_int64 b) { return a > b; }},
    };
    for (const auto &[op, compare] : ops)
        for (vex_int32 jump : {VEX_VM_JF, VEX_VM_JNF})
            for (bool pastConst : {false, true})
                for (vex_int64 a : {1, 2, 3})
                {
                    tUnitSpec shape;
                    shape.Data = {tVEXVariant(a), tVEXVariant(1), tVEXVariant(2), tVEXVariant(100), tVEXVariant(10)};
                    shape.Code = {VEX_VM_CONST, R(1), K(0),                 // 0  %1 = a
                                  VEX_VM_CONST, R(2), K(1),                 // 3  %2 = 1
                                  VEX_VM_JMP,   J(pastConst ? 5 : 2),       // 6  -> 8, or past the const to 11
                                  VEX_VM_CONST, R(2), K(2),                 // 8  %2 = 2
                                  op,           R(1), R(2),                 // 11
                                  jump,         J(4),                       // 14 -> 18
                                  VEX_VM_INC,   R(1),                       // 16
                                  VEX_VM_SETF,  R(3),                       // 18 the flag
                                  VEX_VM_CONST, R(4), K(3), VEX_VM_MUL, R(1), R(4),
                                  VEX_VM_CONST, R(4), K(4), VEX_VM_MUL, R(3), R(4),
                                  VEX_VM_ADD,   R(1), R(3), VEX_VM_ADD, R(1), R(2),
                                  VEX_VM_SRV,   R(1), VEX_VM_RET};
                    const vex_int64 b = pastConst ? 1 : 2;
                    const bool flag = compare(a, b);
                    const bool taken = flag == (jump == VEX_VM_JF);
                    EXPECT_EQ(Run(Unit(shape)).AsInteger(), (taken ? a : a + 1) * 100 + (flag ? 10 : 0) + b)
                        << "opcode " << op << ", jump " << jump << ", a " << a << (pastConst ? ", past the const" : "");
                }
}

// srv followed by ret, reached by a jump as well, sets the result and returns; a jump to the ret past
// the srv returns what an earlier srv set.
TEST_F(InterpreterTest, ResultSetRightBeforeTheReturn)
{
    for (bool pastSrv : {false, true})
    {
        tUnitSpec shape;
        shape.Data = {tVEXVariant(5), tVEXVariant(7)};
        shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_SRV, R(1),         // 0  result 5
                      VEX_VM_CONST, R(1), K(1),                           // 5
                      VEX_VM_JMP,   J(pastSrv ? 4 : 2),                   // 8  -> 10, or to the ret at 12
                      VEX_VM_SRV,   R(1), VEX_VM_RET};                    // 10 result 7
        EXPECT_EQ(Run(Unit(shape)).AsInteger(), pastSrv ? 5 : 7) << (pastSrv ? "past the srv" : "through the srv");
    }
}

// Code added to a unit after a run, in the room its code array has left or not, runs by its own
// instructions.
TEST_F(InterpreterTest, CodeAddedAfterARunRunsAsAdded)
{
    tUnitSpec shape;
    shape.Data = {tVEXVariant(5), tVEXVariant(7), tVEXVariant(9)};
    shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_SRV, R(1), VEX_VM_RET};
    tVEXInterCodeContext *unit = Unit(shape);
    auto runFrom = [&](vex_int start) {
        tVEXVariant result;
        unit->RunFunction(nullptr, nullptr, 0, &result, start);
        return result.AsInteger();
    };
    EXPECT_EQ(runFrom(0), 5);
    // The first addition grows the array (with room to spare), the second fits in it.
    for (vex_int32 k : {1, 2})
    {
        const vex_int start = unit->GetCodeLength();
        for (vex_int32 word : std::initializer_list<vex_int32>{VEX_VM_CONST, R(1), K(k), VEX_VM_SRV, R(1), VEX_VM_RET})
            unit->EmitWord(word, -1);
        EXPECT_EQ(runFrom(start), k == 1 ? 7 : 9) << "addition " << k;
        EXPECT_EQ(runFrom(0), 5) << "addition " << k;
    }
}

// A backward jump makes a loop: the sum of 1 to 100.
TEST_F(InterpreterTest, LoopWithBackwardJump)
{
    tUnitSpec shape;
    shape.Data = {tVEXVariant(0), tVEXVariant(1), tVEXVariant(100)};
    shape.Code = {VEX_VM_CONST, R(1), K(0),   // 0  sum = 0
                 VEX_VM_CONST, R(2), K(1),   // 3  i = 1
                 VEX_VM_CONST, R(3), K(2),   // 6  limit
                 VEX_VM_CGT,   R(2), R(3),   // 9  i > limit
                 VEX_VM_JF,    J(9),         // 12 -> 21
                 VEX_VM_ADD,   R(1), R(2),   // 14
                 VEX_VM_INC,   R(2),         // 17
                 VEX_VM_JMP,   J(-10),       // 19 -> 9
                 VEX_VM_SRV,   R(1),         // 21
                 VEX_VM_RET};
    EXPECT_EQ(Run(Unit(shape)).AsInteger(), 5050);
}

// Unary instructions against the value's own operations and the instruction set's edge cases.
TEST_F(InterpreterTest, UnaryInstructions)
{
    struct tCase
    {
        vex_int32 Opcode;
        tVEXVariant Input;
        tVEXVariant Expected;
    };
    const tCase cases[] = {
        {VEX_VM_LNOT, tVEXVariant(0), tVEXVariant(1)},
        {VEX_VM_LNOT, tVEXVariant(u"abc"), tVEXVariant(1)},
        {VEX_VM_BNOT, tVEXVariant(0), tVEXVariant(-1)},
        {VEX_VM_CHS, tVEXVariant(INT64_MIN), tVEXVariant(INT64_MIN)},
        {VEX_VM_CHS, tVEXVariant(5), tVEXVariant(-5)},
        {VEX_VM_CHS, tVEXVariant(1.5), tVEXVariant(-1.5)},
        {VEX_VM_CHS, tVEXVariant(u"3"), tVEXVariant(-3)},
        {VEX_VM_NUM, tVEXVariant(u"2.5"), tVEXVariant(2.5)},
        {VEX_VM_INT, tVEXVariant(u"42"), tVEXVariant(42)},
        {VEX_VM_REAL, tVEXVariant(3), tVEXVariant(3.0)},
        {VEX_VM_STR, tVEXVariant(12), tVEXVariant(u"12")},
        {VEX_VM_INC, tVEXVariant(INT64_MAX), tVEXVariant(INT64_MIN)},
        {VEX_VM_INC, tVEXVariant(), tVEXVariant(1)},
        {VEX_VM_DEC, tVEXVariant(0.5), tVEXVariant(-0.5)},
        {VEX_VM_TYPEOF, tVEXVariant(), tVEXVariant(u"void")},
        {VEX_VM_TYPEOF, tVEXVariant(1.0), tVEXVariant(u"Real")},
        {VEX_VM_TYPEOF, tVEXVariant(1), tVEXVariant(u"Integer")},
        {VEX_VM_TYPEOF, tVEXVariant(u"s"), tVEXVariant(u"String")},
        {VEX_VM_TYPEOF, tVEXVariant(reinterpret_cast<const vex_uint8 *>("ab"), 2), tVEXVariant(u"Octet")},
        {VEX_VM_ASC, tVEXVariant(u"Abc"), tVEXVariant(65)},
        {VEX_VM_ASC, tVEXVariant(u""), tVEXVariant(0)},
        {VEX_VM_CHR, tVEXVariant(65 + 65536), tVEXVariant(u"A")},
        {VEX_VM_CHR, tVEXVariant(0), tVEXVariant(u"")},
        {VEX_VM_INV, tVEXVariant(7), tVEXVariant(0)},
        {VEX_VM_CHKINV, tVEXVariant(7), tVEXVariant(1)},
    };
    for (const tCase &c : cases)
        ExpectSame(RunUnary(c.Opcode, c.Input), c.Expected, "case " + std::to_string(&c - cases));

    // typeof on an object; inv and chkinv on objects.
    ExpectSame(RunUnary(VEX_VM_TYPEOF, tVEXVariant(Global, nullptr)), tVEXVariant(u"Object"), "typeof object");
    tRef<iVEXDispatch2> object(VEXCreateCustomObject());
    ExpectSame(RunUnary(VEX_VM_CHKINV, tVEXVariant(object.Get(), nullptr)), tVEXVariant(1), "chkinv valid");
    ExpectSame(RunUnary(VEX_VM_INV, tVEXVariant(object.Get(), nullptr)), tVEXVariant(1), "inv");
    ExpectSame(RunUnary(VEX_VM_CHKINV, tVEXVariant(object.Get(), nullptr)), tVEXVariant(0), "chkinv invalidated");
}

// cl releases the last reference at once; ccl clears its range and nothing else.
TEST_F(InterpreterTest, ClearingRegisters)
{
    bool deleted = false;
    DefineFunction(u"make", [&](tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        auto *watched = new tWatchedObject(&deleted);
        result->SetObject(watched, nullptr);
        watched->Release();
        return VEX_STATUS_OK;
    });
    auto *probe = DefineFunction(u"probe", [&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        EXPECT_TRUE(deleted) << "the last cl released the object";
        return VEX_STATUS_OK;
    });
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"make"), tVEXVariant(1), tVEXVariant(u"probe")};
    shape.MaxTemp = 6;
    shape.Code = {VEX_VM_CALLD, R(1), R(-2), K(0), 0, // the object, twice
                 VEX_VM_CP,    R(2), R(1),
                 VEX_VM_CONST, R(3), K(1),
                 VEX_VM_CONST, R(4), K(1),
                 VEX_VM_CONST, R(5), K(1),
                 VEX_VM_CL,    R(1),
                 VEX_VM_CCL,   R(3), 0,              // nothing
                 VEX_VM_CCL,   R(4), 2,              // %4 and %5
                 VEX_VM_CL,    R(2),                 // the last reference
                 VEX_VM_CALLD, 0, R(-2), K(2), 0,
                 VEX_VM_TYPEOF, R(5),
                 VEX_VM_ADD,   R(3), R(5),
                 VEX_VM_SRV,   R(3), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape))), u"1void");
    EXPECT_EQ(probe->Calls, 1);
}

// Parameters missing from the call are void, whatever earlier frames left in the slots; surplus
// arguments are not in registers but reach the ... and * argument forms.
TEST_F(InterpreterTest, ParametersAndArgumentForms)
{
    tUnitSpec fill;
    fill.ArgCount = 3;
    fill.LocalCount = 3;
    fill.Code = {VEX_VM_RET};
    tVEXInterCodeContext *filler = Unit(fill);
    Run(filler, nullptr, {tVEXVariant(1), tVEXVariant(2), tVEXVariant(3)});

    tUnitSpec shape;
    shape.ArgCount = 3;
    shape.LocalCount = 3;
    shape.Code = {VEX_VM_CP, R(1), R(-4), VEX_VM_TYPEOF, R(1), VEX_VM_CP,  R(2), R(-5), VEX_VM_TYPEOF, R(2),
                 VEX_VM_ADD, R(1), R(2), VEX_VM_SRV,   R(1), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape), nullptr, {tVEXVariant(9)})), u"voidvoid");

    std::vector<std::u16string> seen;
    DefineFunction(u"probe", [&](tVEXVariant *result, vex_int n, tVEXVariant **params, iVEXDispatch2 *) {
        std::u16string list;
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        for (vex_int i = 0; i < n; i++)
            list += (i ? u"," : u"") + U16(*params[i]);
        VEX_GCC_IGNORE_END
        seen.push_back(list);
        if (result)
            *result = static_cast<tTVInteger>(n);
        return VEX_STATUS_OK;
    });
    // One declared parameter, called with three arguments.
    tUnitSpec forward;
    forward.ArgCount = 1;
    forward.LocalCount = 1;
    forward.FirstUnnamedArg = 1;
    forward.Data = {tVEXVariant(u"probe")};
    forward.Code = {
        VEX_VM_CALLD, R(1), R(-2), K(0), -1,                        // probe(...)
        VEX_VM_CALLD, R(1), R(-2), K(0), -2, 2, 0, R(-3), 2, 0,     // probe(a, *)
        VEX_VM_CALLD, R(1), R(-2), K(0), -2, 0,                     // probe with an empty expanded list
        VEX_VM_CALLD, 0,    R(-2), K(0), 2, R(-3), R(-3),           // probe(a, a), no result wanted
        VEX_VM_SRV,   R(1), VEX_VM_RET};
    tVEXVariant result = Run(Unit(forward), nullptr, {tVEXVariant(u"a"), tVEXVariant(u"b"), tVEXVariant(u"c")});
    EXPECT_EQ(result.AsInteger(), 0);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a,b,c", u"a,b,c", u"", u"a,a"}));
}

// The this proxy looks a name up on the this object first and on the global object after; without a
// this object %-2 is the global object itself, and `global` gives it without a this.
TEST_F(InterpreterTest, ThisProxyAndGlobal)
{
    SetGlobal(u"x", tVEXVariant(u"global x"));
    SetGlobal(u"y", tVEXVariant(u"global y"));
    tRef<iVEXDispatch2> self(VEXCreateCustomObject());
    tVEXVariant own(u"own x");
    self->SetMember(VEX_FLAG_CREATE_MEMBER, u"x", nullptr, &own, self);

    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"x"), tVEXVariant(u"y")};
    shape.Code = {VEX_VM_GPD, R(1), R(-2), K(0), VEX_VM_GPD, R(2), R(-2), K(1), VEX_VM_ADD, R(1), R(2),
                 VEX_VM_SRV, R(1), VEX_VM_RET};
    tVEXInterCodeContext *unit = Unit(shape);
    EXPECT_EQ(U16(Run(unit, self)), u"own xglobal y");
    EXPECT_EQ(U16(Run(unit)), u"global xglobal y");

    tUnitSpec missing;
    missing.Data = {tVEXVariant(u"nowhere")};
    missing.Code = {VEX_VM_GPD, R(1), R(-2), K(0), VEX_VM_RET};
    try
    {
        Run(Unit(missing), self);
        ADD_FAILURE() << "a name neither object has";
    }
    catch (const eVEXScriptError &e)
    {
        ttstr expected(VEXMemberNotFound.GetMessage());
        expected.Replace(ttstr(u"%1"), ttstr(u"nowhere"), true);
        EXPECT_EQ(MessageOf(e), U16(expected));
    }

    tUnitSpec global;
    global.Code = {VEX_VM_GLOBAL, R(1), VEX_VM_SRV, R(1), VEX_VM_RET};
    tVEXVariant g = Run(Unit(global), self);
    EXPECT_EQ(g.AsObjectNoAddRef(), Global);
    EXPECT_EQ(g.AsObjectThisNoAddRef(), nullptr);

    // %-1 holds the this object bound to itself; %-2 a proxy without a this of its own.
    tUnitSpec registers;
    registers.Code = {VEX_VM_CP, R(1), R(-1), VEX_VM_SRV, R(1), VEX_VM_RET};
    tVEXVariant t = Run(Unit(registers), self);
    EXPECT_EQ(t.AsObjectNoAddRef(), self.Get());
    EXPECT_EQ(t.AsObjectThisNoAddRef(), self.Get());
}

// throw 5 caught by a try block: the catch register holds 5; the normal path goes on after extry.
TEST_F(InterpreterTest, TryBlockCatchesThrownValue)
{
    for (bool raise : {true, false})
    {
        tUnitSpec shape;
        shape.Data = {tVEXVariant(5), tVEXVariant(u"normal")};
        shape.Code = {VEX_VM_ENTRY, J(14), R(3),         // 0  catch at 14
                     VEX_VM_CONST, R(1), K(0),          // 3
                     raise ? VEX_VM_THROW : VEX_VM_NOP, raise ? R(1) : VEX_VM_NOP, // 6
                     VEX_VM_EXTRY,                      // 8
                     VEX_VM_CONST, R(3), K(1),          // 9
                     VEX_VM_JMP,   J(2),                // 12 -> 14
                     VEX_VM_SRV,   R(3),                // 14
                     VEX_VM_RET};
        tVEXVariant result = Run(Unit(shape));
        if (raise)
            EXPECT_EQ(result.AsInteger(), 5);
        else
            EXPECT_EQ(U16(result), u"normal");
    }
    EXPECT_TRUE(Block.Console.empty()) << "a script exception prints no fault report";
}

// An engine error inside a try block reaches the catch register as an Exception object made from the
// error's message (and trace); the fault report was printed once, by the run where it arose.
TEST_F(InterpreterTest, TryBlockTurnsEngineErrorIntoException)
{
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"message")};
    shape.Code = {VEX_VM_ENTRY, J(7), R(3),     // 0 catch at 7
                 VEX_VM_GLOBAL, R(1),          // 3
                 VEX_VM_INT, R(1),             // 5 conversion error
                 VEX_VM_GPD, R(2), R(3), K(0), // 7
                 VEX_VM_SRV, R(2), VEX_VM_RET};
    tVEXVariant message = Run(Unit(shape));
    std::u16string expected;
    try
    {
        tVEXVariant object(Global, nullptr);
        object.ToInteger();
    }
    catch (const eVEX &e)
    {
        expected = MessageOf(e);
    }
    EXPECT_EQ(U16(message), expected);
    ASSERT_FALSE(Block.Console.empty());
    EXPECT_EQ(Block.Console.front().rfind(u"==== An exception occured at ", 0), 0u);
}

// A native exception other than an engine error inside a try block becomes an Exception object with
// its message; eVEXSilent passes every try block and every run unchanged.
TEST_F(InterpreterTest, NativeExceptionsInTryBlocks)
{
    enum
    {
        Standard,
        WideText,
        Silent
    } mode = Standard;
    DefineFunction(u"fail", [&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) -> vex_int32 {
        switch (mode)
        {
        case Standard: throw std::runtime_error("native trouble");
        case WideText: throw static_cast<const vex_char *>(u"wide trouble");
        case Silent: throw eVEXSilent();
        }
        return VEX_STATUS_OK;
    });
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"fail"), tVEXVariant(u"message")};
    shape.Code = {VEX_VM_ENTRY, J(9), R(3),                 // 0 catch at 9
                 VEX_VM_CALLD, 0, R(-2), K(0), 0,          // 3
                 VEX_VM_EXTRY,                             // 8
                 VEX_VM_GPD, R(2), R(3), K(1),             // 9
                 VEX_VM_SRV, R(2), VEX_VM_RET};
    tVEXInterCodeContext *unit = Unit(shape);
    EXPECT_EQ(U16(Run(unit)), u"native trouble");
    mode = WideText;
    EXPECT_EQ(U16(Run(unit)), u"wide trouble");
    mode = Silent;
    tVEXVariantArrayStack *stack = VEXGetVariantArrayStack();
    vex_int used = stack ? stack->GetUsedSegmentCount() : 0;
    EXPECT_THROW(Run(unit), eVEXSilent);
    stack = VEXGetVariantArrayStack();
    EXPECT_EQ(stack ? stack->GetUsedSegmentCount() : 0, used) << "the frame was given back";
}

// A return inside two nested try blocks leaves both bodies (one extry each) and returns normally.
TEST_F(InterpreterTest, ReturnFromNestedTryBlocks)
{
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"returned"), tVEXVariant(u"caught")};
    shape.Code = {VEX_VM_ENTRY, J(14), 0,       // 0  catch at 14
                 VEX_VM_ENTRY, J(11), 0,       // 3  catch at 14
                 VEX_VM_CONST, R(1), K(0),     // 6
                 VEX_VM_SRV,   R(1),           // 9
                 VEX_VM_EXTRY,                 // 11
                 VEX_VM_EXTRY,                 // 12
                 VEX_VM_RET,                   // 13
                 VEX_VM_CONST, R(1), K(1),     // 14
                 VEX_VM_SRV,   R(1), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape))), u"returned");
}

// The message of a script exception: "script exception", or "script exception : " and the text of
// the thrown object's member "message".
TEST_F(InterpreterTest, ThrownValueMessages)
{
    tRef<iVEXDispatch2> withMessage(VEXCreateCustomObject());
    tVEXVariant bad(u"bad");
    withMessage->SetMember(VEX_FLAG_CREATE_MEMBER, u"message", nullptr, &bad, withMessage);
    tRef<iVEXDispatch2> without(VEXCreateCustomObject());
    const std::pair<tVEXVariant, std::u16string> cases[] = {
        {tVEXVariant(5), u"script exception"},
        {tVEXVariant(withMessage.Get(), nullptr), u"script exception : bad"},
        {tVEXVariant(without.Get(), nullptr), u"script exception"},
        {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)), u"script exception"},
    };
    for (const auto &[value, message] : cases)
    {
        tUnitSpec shape;
        shape.Data = {value};
        shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_THROW, R(1)};
        try
        {
            Run(Unit(shape));
            ADD_FAILURE() << "throw returned";
        }
        catch (const eVEXScriptException &e)
        {
            EXPECT_EQ(MessageOf(e), message);
            EXPECT_TRUE(e.GetValue().DiscernCompare(value));
        }
    }
    EXPECT_TRUE(Block.Console.empty());
}

// A conversion error in g, called by f, called by top-level code: the error's position is g's
// instruction and its trace names f's call, then the top level's, in the name(line)[(kind) name] form.
TEST_F(InterpreterTest, ErrorTraceNamesTheCallers)
{
    // Lines of the block's text: "line0" starts at 0, "line1" at 6, "line2" at 12.
    tUnitSpec g;
    g.Name = u"g";
    g.Code = {VEX_VM_GLOBAL, R(1), VEX_VM_INT, R(1), VEX_VM_RET};
    g.Positions = {{0, 12}};
    SetGlobal(u"g", tVEXVariant(Unit(g), nullptr));

    tUnitSpec f;
    f.Name = u"f";
    f.Data = {tVEXVariant(u"g")};
    f.Code = {VEX_VM_NOP, VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_RET};
    f.Positions = {{0, 0}, {1, 6}};
    SetGlobal(u"f", tVEXVariant(Unit(f), nullptr));

    tUnitSpec top;
    top.Kind = VEX_CONTEXT_TOP_LEVEL;
    top.Name = nullptr;
    top.Data = {tVEXVariant(u"f")};
    top.Code = {VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_RET};
    tVEXInterCodeContext *topUnit = Unit(top);
    try
    {
        Run(topUnit, Global);
        ADD_FAILURE() << "no error";
    }
    catch (const eVEXScriptError &e)
    {
        EXPECT_EQ(e.GetPosition(), 12) << "g's instruction";
        EXPECT_EQ(U16(e.GetTrace()), u"test.vex(2)[(function) f] <-- test.vex(1)[(top level script)]");
    }

    // The same error caught at the top level: the Exception's trace has the same two entries.
    tUnitSpec catching;
    catching.Kind = VEX_CONTEXT_TOP_LEVEL;
    catching.Name = nullptr;
    catching.Data = {tVEXVariant(u"f"), tVEXVariant(u"trace")};
    catching.Code = {VEX_VM_ENTRY, J(9), R(3), VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_EXTRY,
                     VEX_VM_GPD,   R(1), R(3), K(1),        VEX_VM_SRV, R(1), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(catching), Global)), u"test.vex(2)[(function) f] <-- test.vex(1)[(top level script)]");
}

// The fault report: the header with the position, the listing of the faulting line, every register of
// the frame packed into lines no longer than the header, and the closing rule.
TEST_F(InterpreterTest, FaultReportLayout)
{
    tUnitSpec shape;
    shape.Name = u"g";
    shape.LocalCount = 25;
    shape.MaxTemp = 2;
    shape.Data = {tVEXVariant(std::u16string(600, u'x').c_str())};
    shape.Code = {VEX_VM_CONST, R(2), K(0), VEX_VM_GLOBAL, R(1), VEX_VM_INT, R(1), VEX_VM_RET};
    shape.Positions = {{0, 6}};
    EXPECT_THROW(Run(Unit(shape)), eVEXScriptError);

    const std::vector<std::u16string> &lines = Block.Console;
    ASSERT_GE(lines.size(), 6u);
    const std::u16string header = u"==== An exception occured at test.vex(2)[(function) g], VM ip = 5 ====";
    EXPECT_EQ(lines[0], header);
    EXPECT_EQ(lines[1], u"-- Disassembled VM code --");
    size_t dump = 2;
    while (dump < lines.size() && lines[dump] != u"-- Register dump --")
        dump++;
    ASSERT_LT(dump, lines.size());
    EXPECT_NE(lines[dump - 1].find(u"int %1"), std::u16string::npos) << "the faulting instruction is listed last";
    EXPECT_EQ(lines.back(), std::u16string(header.size(), u'-'));

    // Items in order, from %-27 to %2, each once; lines within the width unless one item is wider.
    std::u16string all;
    size_t itemLines = 0;
    for (size_t i = dump + 1; i + 1 < lines.size(); i++, itemLines++)
    {
        if (lines[i].find(u"(string)") == std::u16string::npos)
        {
            EXPECT_LE(lines[i].size(), header.size()) << Narrow(lines[i]);
        }
        all += lines[i] + u"  ";
    }
    EXPECT_GT(itemLines, 2u) << "30 registers take several lines";
    size_t at = 0;
    for (int reg = -27; reg <= 2; reg++)
    {
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        std::u16string item = u"%" + tFakeCodeUnitBlock::Number(reg) + u"=";
        VEX_GCC_IGNORE_END
        size_t found = all.find(item, at);
        ASSERT_NE(found, std::u16string::npos) << "register " << reg;
        at = found + item.size();
    }
    // The long string is cut to 512 readable characters.
    size_t text = all.find(u"%2=(string)");
    ASSERT_NE(text, std::u16string::npos);
    size_t end = all.find(u"  ", text);
    EXPECT_EQ(end - text, 3 + 512u);
}

// An opcode word outside the table raises VEXInvalidOpecode as a script error at its position.
TEST_F(InterpreterTest, InvalidOpcode)
{
    for (vex_int32 word : {128, -1, 0x7FFFFFFF})
    {
        tUnitSpec shape;
        shape.Code = {VEX_VM_NOP, word};
        try
        {
            Run(Unit(shape));
            ADD_FAILURE() << word;
        }
        catch (const eVEXScriptError &e)
        {
            EXPECT_EQ(MessageOf(e), std::u16string(VEXInvalidOpecode.GetMessage()));
        }
    }
}

// Infinite script recursion raises a catchable engine error instead of overflowing the machine stack.
TEST_F(InterpreterTest, InfiniteRecursionIsCatchable)
{
    tUnitSpec f;
    f.Name = u"f";
    f.Data = {tVEXVariant(u"f")};
    f.Code = {VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_RET};
    SetGlobal(u"f", tVEXVariant(Unit(f), nullptr));

    tUnitSpec top;
    top.Data = {tVEXVariant(u"f"), tVEXVariant(u"message")};
    top.Code = {VEX_VM_ENTRY, J(9), R(3), VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_EXTRY,
                VEX_VM_GPD,   R(1), R(3), K(1),        VEX_VM_SRV, R(1), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(top))), std::u16string(VEXVM::GetDepthErrorText()));
    EXPECT_EQ(VEXVM::GetDepth(), 0);
}

// Without a debugger attached, `debugger` says so on the console and execution goes on.
TEST_F(InterpreterTest, DebuggerStatementWithoutDebugger)
{
    if (VEXIsDebuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"went on")};
    shape.Code = {VEX_VM_DEBUGGER, VEX_VM_CONST, R(1), K(0), VEX_VM_SRV, R(1), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape))), u"went on");
    ASSERT_EQ(Block.Console.size(), 1u);
    EXPECT_NE(Block.Console[0].find(u"debugger"), std::u16string::npos);
}

// A function that invalidates itself while it runs keeps its code until the run is over.
TEST_F(InterpreterTest, UnitInvalidatedWhileRunning)
{
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"self"), tVEXVariant(u"after")};
    shape.Code = {VEX_VM_GPD, R(1), R(-2), K(0), VEX_VM_INV, R(1), VEX_VM_CONST, R(2), K(1), VEX_VM_SRV, R(2),
                 VEX_VM_RET};
    tVEXInterCodeContext *unit = Unit(shape);
    SetGlobal(u"self", tVEXVariant(unit, nullptr));
    EXPECT_EQ(U16(Run(unit)), u"after");
    EXPECT_TRUE(unit->IsInvalidated());
    EXPECT_EQ(unit->Code, nullptr) << "freed once the run was over";
    tVEXVariant result;
    EXPECT_EQ(unit->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr), VEX_STATUS_INVALID_OBJECT);
}

// A rest parameter collects the surplus arguments into an Array, an empty one when there are none.
TEST_F(InterpreterTest, RestParameterCollectsSurplusArguments)
{
    tUnitSpec shape;
    shape.ArgCount = 2;
    shape.LocalCount = 2;
    shape.RestArgIndex = 1;
    shape.Code = {VEX_VM_SRV, R(-4), VEX_VM_RET};
    tVEXInterCodeContext *unit = Unit(shape);
    const std::pair<std::vector<tVEXVariant>, std::u16string> cases[] = {
        {{tVEXVariant(1)}, u""},
        {{tVEXVariant(1), tVEXVariant(2), tVEXVariant(u"x"), tVEXVariant(4.5)}, u"2,x,4.5"},
    };
    for (const auto &[args, expected] : cases)
    {
        tVEXVariant rest = Run(unit, nullptr, args);
        iVEXDispatch2 *array = rest.AsObjectNoAddRef();
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(rest.AsObjectThisNoAddRef(), array) << "bound to itself";
        std::u16string items;
        for (vex_int i = 0, n = VEXGetArrayElementCount(array); i < n; i++)
        {
            tVEXVariant item;
            array->GetMemberByIndex(0, i, &item, array);
            // gcc 12 takes the string library's insertion at the front for an overflow; there is none
            VEX_GCC_IGNORE_BOUNDS
            items += (i ? u"," : u"") + U16(item);
            VEX_GCC_IGNORE_END
        }
        EXPECT_EQ(items, expected);
    }
}

// The expanded argument list: a plain register, the elements of an Array and the caller's unnamed
// arguments, in order; a spread register that holds no Array is refused.
TEST_F(InterpreterTest, ExpandedArgumentList)
{
    std::u16string seen;
    DefineFunction(u"probe", [&](tVEXVariant *, vex_int n, tVEXVariant **params, iVEXDispatch2 *) {
        seen.clear();
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        for (vex_int i = 0; i < n; i++)
            seen += (i ? u"," : u"") + (params[i]->Type() == VEX_TYPE_OBJECT ? u"[array]" : U16(*params[i]));
        VEX_GCC_IGNORE_END
        return VEX_STATUS_OK;
    });
    tUnitSpec shape;
    shape.ArgCount = 1;
    shape.LocalCount = 1;
    shape.FirstUnnamedArg = 1;
    shape.Data = {tVEXVariant(u"probe")};
    shape.Code = {VEX_VM_CALLD, 0, R(-2), K(0), -2, 3, VEX_ARG_PLAIN, R(-3), VEX_ARG_SPREAD_ARRAY, R(-3),
                 VEX_ARG_SPREAD_UNNAMED, 0, VEX_VM_RET};
    tVEXInterCodeContext *unit = Unit(shape);

    iVEXDispatch2 *array = VEXCreateArrayObject();
    for (vex_int i = 0; i < 3; i++)
    {
        tVEXVariant item(static_cast<tTVInteger>(i + 1));
        array->SetMemberByIndex(0, i, &item, array);
    }
    tVEXVariant arrayValue(array, array);
    array->Release();
    Run(unit, nullptr, {arrayValue, tVEXVariant(u"b"), tVEXVariant(u"c")});
    EXPECT_EQ(seen, u"[array],1,2,3,b,c");

    // Without surplus arguments the * item gives nothing.
    Run(unit, nullptr, {arrayValue});
    EXPECT_EQ(seen, u"[array],1,2,3");

    tRef<iVEXDispatch2> plain(VEXCreateCustomObject());
    const std::pair<tVEXVariant, std::u16string> refused[] = {
        {tVEXVariant(plain.Get(), nullptr), std::u16string(VEXSpecifyArray.GetMessage())},
        {tVEXVariant(5), u""},
    };
    for (const auto &[value, message] : refused)
    {
        try
        {
            Run(unit, nullptr, {value});
            ADD_FAILURE() << "a spread of a non-array";
        }
        catch (const eVEXScriptError &e)
        {
            if (!message.empty())
            {
                EXPECT_EQ(MessageOf(e), message);
            }
        }
    }
}

// With a stack tracer, every run and try body is on it with its current position: from inside f
// (called in a try block of the top level) the trace shows f's place, then the top level's, each once.
TEST_F(InterpreterTest, StackTracerFollowsRunsAndTryBodies)
{
    VEXAddRefStackTracer();
    std::u16string seen;
    DefineFunction(u"where", [&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        seen = U16(VEXGetStackTraceString(0));
        return VEX_STATUS_OK;
    });
    tUnitSpec f;
    f.Name = u"f";
    f.Data = {tVEXVariant(u"where")};
    f.Code = {VEX_VM_NOP, VEX_VM_ENTRY, J(8), 0, VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_EXTRY, VEX_VM_RET};
    f.Positions = {{0, 0}, {4, 12}};
    SetGlobal(u"f", tVEXVariant(Unit(f), nullptr));
    tUnitSpec top;
    top.Kind = VEX_CONTEXT_TOP_LEVEL;
    top.Name = nullptr;
    top.Data = {tVEXVariant(u"f")};
    top.Code = {VEX_VM_NOP, VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_RET};
    top.Positions = {{0, 0}, {1, 6}};
    Run(Unit(top), Global);
    EXPECT_EQ(seen, u"test.vex(3)[(function) f] <-- test.vex(2)[(top level script)]");
    EXPECT_TRUE(VEXStackTracer->Records.empty()) << "every record was popped";
    VEXReleaseStackTracer();
}
