// Completing a code unit: closing code, registration in the parent, the top-level prologue, jump
// threading, byte offsets and the frozen unit.
#include "CodeGenHarness.h"

#include "VEXInterface.h"
#include "VEXObjectTracking.h"

#include <gtest/gtest.h>

#include <string>

using namespace codegen_test;

namespace {

// The unit that a member of owner holds, or null.
tVEXInterCodeContext *MemberUnit(tVEXInterCodeContext *owner, const vex_char *name)
{
    tVEXVariant value;
    if (owner->GetMember(VEX_FLAG_NO_PROPERTY, name, nullptr, &value, owner) != VEX_STATUS_OK ||
        value.Type() != VEX_TYPE_OBJECT)
        return nullptr;
    return dynamic_cast<tVEXInterCodeContext *>(value.AsObjectNoAddRef());
}

// Every jump and entry offset counts bytes and lands on an instruction of the unit; the arrays are
// trimmed to their length and the compile-time containers are empty.
void ExpectComplete(tVEXInterCodeContext *unit, const std::string &source)
{
    EXPECT_EQ(CheckJumps(unit), "") << source;
    EXPECT_EQ(unit->CodeCapacity, unit->CodeLength) << source;
    EXPECT_EQ(unit->PositionCapacity, unit->PositionCount) << source;
    EXPECT_NE(unit->Data, nullptr) << source;
    EXPECT_TRUE(unit->OwnedNodes.empty() && unit->NestStack.empty() && unit->PendingJumps.empty() &&
                unit->PendingInserts.empty() && unit->DeferredFunctions.empty())
        << source;
}

TEST(CompleteCode, EveryUnitEndsFrozenWithByteOffsets)
{
    const char *sources[] = {
        "for (;;) { continue; }",
        "while (1) {}",
        "do continue; while (x);",
        "for (;;) { for (;;) { continue; } break; }",
        "function f(a) { switch (a) { case 1: case 2: break; default: if (a || b && !c) while (a) a--; } }",
        "function f() { try { for (;;) { try { break; } catch (e) { continue; } } } catch {} return; }",
        "class C extends (a ? B : D) { function m() { return super.x ? 1 : 2; } }",
        "property p { setter(v) { if (v) x = v; else x = 0; } getter { return x ? x : 0; } }",
        "x = [1, , c ? 2 : 3]; y = %[a: b || c];",
    };
    for (const char *source : sources)
    {
        tCompileBlock block(source);
        block.Compile();
        for (tVEXInterCodeContext *unit : block.Units)
            ExpectComplete(unit, source);
    }
}

TEST(CompleteCode, ClosingCodeOfEachKind)
{
    tCompileBlock block("function f() {}\nproperty p { getter {} }\n");
    block.Compile();
    EXPECT_EQ(block.Code("f"), "srv %0\nret\n");
    EXPECT_EQ(block.Unit("f")->CodeLength, 3);
    tVEXInterCodeContext *p = block.Unit("p");
    EXPECT_EQ(p->CodeLength, 0); // a property runs no code of its own
    EXPECT_NE(p->Data, nullptr);
    EXPECT_EQ(p->GetterContext, block.Unit("(getter)"));
    EXPECT_EQ(p->SetterContext, nullptr);
}

// The top-level code makes the functions, properties and classes it declares members of its this
// object before its first statement; what followed moves behind the prologue.
TEST(CompleteCode, TopLevelPrologue)
{
    tCompileBlock block("function f() {}\nproperty p { getter { return 1; } }\nclass C {}\nx = 1;\n");
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 0) << block.FirstError;
    EXPECT_EQ(block.Code("global"),
              "const %1, *0\nchgthis %1, %-1\nspds %-1.*1, %1\n"
              "const %1, *2\nchgthis %1, %-1\nspds %-1.*3, %1\n"
              "const %1, *4\nspds %-1.*5, %1\n"
              "cl %1\n"
              "const %1, *6\nspd %-2.*7, %1\nsrv %0\nret\n");
    tVEXInterCodeContext *top = block.Unit("global");
    EXPECT_EQ(top->Data[0].AsObjectNoAddRef(), static_cast<iVEXDispatch2 *>(block.Unit("f")));
    EXPECT_EQ(top->Data[2].AsObjectNoAddRef(), static_cast<iVEXDispatch2 *>(block.Unit("p")));
    EXPECT_EQ(top->Data[4].AsObjectNoAddRef(), static_cast<iVEXDispatch2 *>(block.Unit("C")));
    EXPECT_GE(top->MaxTempRegister, 1);

    // 29 words of prologue carry no position: every pair moved behind them.
    ASSERT_GT(top->PositionCount, 0);
    EXPECT_EQ(top->Positions[0].CodePos, 29);
    for (vex_int i = 0; i < top->PositionCount; i++)
        EXPECT_GE(top->Positions[i].CodePos, 29);
    EXPECT_EQ(block.SourcePosToLine(top->CodePosToSourcePos(29)), 3);
}

// A jump moves with its target: a loop at the very start still jumps back to its first instruction.
TEST(CompleteCode, JumpsMoveWithTheCode)
{
    tCompileBlock block("function f() {}\nwhile (x) x--;\n");
    block.Compile();
    EXPECT_EQ(block.Code("global"),
              "const %1, *0\nchgthis %1, %-1\nspds %-1.*1, %1\ncl %1\n"
              "gpd %1, %-2.*2\ntt %1\njnf 000000026\ndecpd %0, %-2.*2\njmp 000000012\nsrv %0\nret\n");
}

TEST(CompleteCode, JumpThreading)
{
    struct
    {
        const char *Source;
        const char *Code;
    } cases[] = {
        // jf landing on jnf can never take it: it goes on past it.
        {"if (a || b) x();",
         "gpd %1, %-2.*0\ntt %1\njf 000000016\ngpd %2, %-2.*1\ntt %2\njnf 000000021\ncalld %0, %-2.*2()\nsrv "
         "%0\nret\n"},
        // jnf landing on jnf follows it.
        {"if (a && b) x();",
         "gpd %1, %-2.*0\ntt %1\njnf 000000021\ngpd %2, %-2.*1\ntt %2\njnf 000000021\ncalld %0, %-2.*2()\nsrv "
         "%0\nret\n"},
        // A conditional jump to an unconditional one goes to its final target.
        {"while (x) { if (a) {} }",
         "gpd %1, %-2.*0\ntt %1\njnf 000000018\ngpd %1, %-2.*1\ntt %1\njnf 000000000\njmp 000000000\nsrv %0\nret\n"},
        // Jumps in a ring end at the first position met twice.
        {"for (;;) { continue; }", "jmp 000000002\njmp 000000000\nsrv %0\nret\n"},
    };
    for (const auto &c : cases)
    {
        tCompileBlock block(c.Source);
        block.Compile();
        EXPECT_EQ(block.Code("global"), c.Code) << c.Source;
    }
}

// Functions nested in functions are locals and members of their parent; methods are members of the
// class only; a function inside a function expression is neither.
TEST(CompleteCode, NestedUnitsRegisterInTheirParent)
{
    tCompileBlock block("function outer() { var a; function inner() {} }\n"
                        "class C { function m() {} property q { getter {} } }\n"
                        "x = function() { function g() {} };\n");
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 0) << block.FirstError;

    tVEXInterCodeContext *outer = block.Unit("outer");
    EXPECT_EQ(block.Code("outer"), "cl %-3\nconst %1, *0\ncp %-4, %1\nsrv %0\nret\n");
    EXPECT_EQ(outer->Data[0].AsObjectNoAddRef(), static_cast<iVEXDispatch2 *>(block.Unit("inner")));
    EXPECT_EQ(outer->LocalCount, 2);
    EXPECT_EQ(MemberUnit(outer, u"inner"), block.Unit("inner"));

    tVEXInterCodeContext *cls = block.Unit("C");
    EXPECT_EQ(MemberUnit(cls, u"m"), block.Unit("m"));
    EXPECT_EQ(MemberUnit(cls, u"q"), block.Unit("q"));
    EXPECT_EQ(block.Code("C"), "const %1, *0\naddci %-1, %1\ncl %1\nregmember\nsrv %0\nret\n");

    tVEXInterCodeContext *anonymous = block.Unit("(anonymous)");
    EXPECT_EQ(block.Code("(anonymous)"), "srv %0\nret\n");
    EXPECT_EQ(MemberUnit(anonymous, u"g"), nullptr);

    // Only the declarations of the top-level unit itself are in its prologue.
    std::vector<std::string> top = block.Instructions("global");
    ASSERT_GE(top.size(), 6u);
    EXPECT_EQ(top[3], "const %1, *2");
    EXPECT_EQ(top[4], "spds %-1.*3, %1");
    EXPECT_EQ(top[5], "cl %1");
    EXPECT_EQ(block.Unit("global")->Data[2].AsObjectNoAddRef(), static_cast<iVEXDispatch2 *>(cls));
}

// Object tracking labels each completed unit with its kind and qualified name.
TEST(CompleteCode, TrackedUnitsAreLabelled)
{
    VEXAddRefObjectHashMap();
    {
        tCompileBlock block("class Box { property size { getter { return 1; } } }");
        block.Compile();
        auto label = [&](const char *name) {
            return Utf8(VEXGetTrackedObjectType(static_cast<tVEXCustomObject *>(block.Unit(name))).c_str());
        };
        EXPECT_EQ(label("Box"), "(class) global.Box");
        EXPECT_EQ(label("size"), "(property) Box.size");
        EXPECT_EQ(label("(getter)"), "(property getter) Box.size");
        EXPECT_EQ(label("global"), "(top level script) global");
    }
    VEXReleaseObjectHashMap();
}

TEST(CompleteCode, ByteCodeModeRecordsTheMembersForTheLoader)
{
    VEXByteCodeCompileMode = true;
    tCompileBlock block("function f() {}\nclass C { function m() {} }");
    block.Compile();
    VEXByteCodeCompileMode = false;
    tVEXInterCodeContext *m = block.Unit("m");
    ASSERT_TRUE(m->LoadTimeMembers);
    ASSERT_EQ(m->LoadTimeMembers->size(), 1u);
    EXPECT_EQ(Utf8((*m->LoadTimeMembers)[0].Name), "m");
    EXPECT_EQ((*m->LoadTimeMembers)[0].Context, m);
    EXPECT_FALSE(block.Unit("f")->LoadTimeMembers); // made by the top-level prologue instead
    EXPECT_FALSE(block.Unit("C")->LoadTimeMembers);
}

// The super-class getter proxy computes conditional expressions too: its jumps are threaded and
// counted in bytes like those of every other unit.
TEST(CompleteCode, SuperClassGetterProxyJumpsAreInBytes)
{
    tCompileBlock block("class C extends (a ? B : D) {}");
    block.Compile();
    tVEXInterCodeContext *proxy = block.Unit("C", 1);
    ASSERT_NE(proxy, nullptr);
    std::string code = tCompileBlock::Code(proxy);
    EXPECT_EQ(code, "gpd %1, %-2.*0\ntt %1\njnf 000000014\ngpd %2, %-2.*1\njmp 000000018\ngpd %2, %-2.*2\nsrv "
                    "%2\nret\nnop\n");
    ExpectComplete(proxy, "proxy");
}

} // namespace
