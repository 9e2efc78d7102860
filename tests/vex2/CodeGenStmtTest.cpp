// Statement code generation: the layout of each statement, compiled from scripts and read back through
// the disassembler (jump operands are listed as absolute targets).
#include "CodeGenHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace codegen_test;

namespace {

struct tStatementCase
{
    const char *Source;
    const char *Unit;
    const char *Code;
};
void PrintTo(const tStatementCase &c, std::ostream *os)
{
    *os << c.Source;
}

const tStatementCase StatementCases[] = {
    // if / else: test; jump on false to L1; then-part; jmp L2; L1: else-part; L2.
    {"function f(a) { if (a) g(); }", "f", "tt %-3\njnf 000000009\ncalld %0, %-2.*0()\nsrv %0\nret\n"},
    {"function f(a) { if (a) g(); else h(); }", "f",
     "tt %-3\njnf 000000011\ncalld %0, %-2.*0()\njmp 000000016\ncalld %0, %-2.*1()\nsrv %0\nret\n"},
    {"function f(a, b) { if (a) if (b) g(); else h(); }", "f",
     "tt %-3\njnf 000000020\ntt %-4\njnf 000000015\ncalld %0, %-2.*0()\njmp 000000020\ncalld %0, %-2.*1()\nsrv "
     "%0\nret\n"},

    // Loops.
    {"function f(a) { while (a) a--; }", "f", "tt %-3\njnf 000000008\ndec %-3\njmp 000000000\nsrv %0\nret\n"},
    {"function f() { while (0) x(); }", "f",
     "const %1, *0\ntt %1\njnf 000000014\ncalld %0, %-2.*1()\njmp 000000000\nsrv %0\nret\n"},
    {"function f(a) { do a--; while (a); }", "f", "dec %-3\ntt %-3\njf 000000000\nsrv %0\nret\n"},
    {"function f() { do x(); while (0); }", "f", "calld %0, %-2.*0()\nconst %1, *1\ntt %1\njf 000000000\nsrv %0\nret\n"},
    {"function f() { for (var i = 0; i < 3; i++) g(i); }", "f",
     "const %1, *0\ncp %-3, %1\nconst %1, *1\nclt %-3, %1\njnf 000000024\ncalld %0, %-2.*2(%-3)\ninc "
     "%-3\njmp 000000006\nsrv %0\nret\n"},
    {"function f() { for (i = 0; i < 3; i++) ; }", "f",
     "const %1, *0\nspd %-2.*1, %1\ngpd %1, %-2.*1\nconst %2, *2\nclt %1, %2\njnf 000000025\nincpd %0, "
     "%-2.*1\njmp 000000007\nsrv %0\nret\n"},
    {"function f() { for (;;) { break; } }", "f", "jmp 000000004\njmp 000000004\nsrv %0\nret\n"},

    // continue: in a for to the update, in a do-while to the condition, in a while to the start.
    {"function f(a) { for (;; a--) { if (a) continue; g(); } }", "f",
     "tt %-3\njnf 000000006\njmp 000000011\ncalld %0, %-2.*0()\ndec %-3\njmp 000000000\nsrv %0\nret\n"},
    {"function f(a) { for (var i;; a--) { if (a) continue; g(); } }", "f",
     "cl %-4\ntt %-3\njnf 000000008\njmp 000000013\ncalld %0, %-2.*0()\ndec %-3\njmp 000000002\nsrv %0\nret\n"},
    {"function f(a) { do { if (a) continue; g(); } while (a); }", "f",
     "tt %-3\njnf 000000006\njmp 000000011\ncalld %0, %-2.*0()\ntt %-3\njf 000000000\nsrv %0\nret\n"},
    {"function f(a) { while (a) { if (a) continue; g(); } }", "f",
     "tt %-3\njnf 000000017\ntt %-3\njnf 000000010\njmp 000000000\ncalld %0, %-2.*0()\njmp 000000000\nsrv "
     "%0\nret\n"},

    // switch: a chain of tests, sections that fall through, the default tried last.
    {"function h() { switch (x) { case 1: a(); case 2: b(); break; default: c(); } }", "h",
     "gpd %1, %-2.*0\nconst %2, *1\nceq %1, %2\njnf 000000019\ncalld %0, %-2.*2()\njmp 000000027\n"
     "const %2, *3\nceq %1, %2\njnf 000000038\ncalld %0, %-2.*4()\njmp 000000047\njmp 000000038\n"
     "jmp 000000038\ncalld %0, %-2.*5()\njmp 000000047\njmp 000000038\nsrv %0\nret\n"},
    {"function f() { switch (x) { default: c(); case 1: a(); } }", "f",
     "gpd %1, %-2.*0\njmp 000000013\ncalld %0, %-2.*1()\njmp 000000021\nconst %2, *2\nceq %1, %2\njnf "
     "000000006\ncalld %0, %-2.*3()\njmp 000000030\njmp 000000006\nsrv %0\nret\n"},
    {"function f() { switch (x) { g(); } }", "f", "gpd %1, %-2.*0\ncalld %0, %-2.*1()\nsrv %0\nret\n"},
    {"function f(v) { switch (v) { case 1: x = 2; } }", "f",
     "cp %1, %-3\nconst %2, *0\nceq %1, %2\njnf 000000020\nconst %2, *1\nspd %-2.*2, %2\njmp 000000020\nsrv "
     "%0\nret\n"},

    // try / catch: entry Lc, %e; body; extry; jmp L2; Lc: [cp %v, %e]; catch body; L2.
    {"try f(); catch g();", "global",
     "entry 000000011, %1\ncalld %0, %-2.*0()\nextry\njmp 000000016\ncalld %0, %-2.*1()\nsrv %0\nret\n"},
    {"function f() { try g(); catch (e) h(e); }", "f",
     "entry 000000011, %1\ncalld %0, %-2.*0()\nextry\njmp 000000020\ncp %-3, %1\ncalld %0, %-2.*1(%-3)\nsrv "
     "%0\nret\n"},
    {"function k() { while (1) { try { break; } catch (e) {} } }", "k",
     "const %1, *0\ntt %1\njnf 000000021\nentry 000000016, %1\nextry\njmp 000000021\nextry\njmp 000000000\ncp "
     "%-3, %1\njmp 000000000\nsrv %0\nret\n"},
    {"function m() { try { try { return 1; } catch {} } catch {} }", "m",
     "entry 000000020, %1\nentry 000000017, %1\nconst %1, *0\nsrv %1\nextry\nextry\nret\nextry\njmp "
     "000000017\nextry\njmp 000000020\nsrv %0\nret\n"},
    {"function f() { try {} catch { return; } }", "f",
     "entry 000000006, %1\nextry\njmp 000000009\nsrv %0\nret\nsrv %0\nret\n"},
    {"function f() { for (;;) { try { continue; } catch {} } }", "f",
     "entry 000000000, %1\nextry\njmp 000000000\nextry\njmp 000000000\njmp 000000000\nsrv %0\nret\n"},

    // return and throw.
    {"function f(a) { return a; }", "f", "srv %-3\nret\nsrv %0\nret\n"},
    {"function f(e) { throw e; }", "f", "throw %-3\nsrv %0\nret\n"},
    {"debugger;", "global", "debugger\nsrv %0\nret\n"},

    // Variables: members of this at the top level and in a class body, locals inside a block.
    {"var x;", "global", "spds %-1.*0, %0\nsrv %0\nret\n"},
    {"var x = 1, y;", "global", "const %1, *0\nspds %-1.*1, %1\nspds %-1.*2, %0\nsrv %0\nret\n"},
    {"if (c) { var x; x = 1; }", "global",
     "gpd %1, %-2.*0\ntt %1\njnf 000000016\ncl %-3\nconst %1, *1\ncp %-3, %1\nsrv %0\nret\n"},
    {"class C { var z = 1; }", "C",
     "const %1, *0\naddci %-1, %1\ncl %1\nregmember\nconst %1, *1\nspds %-1.*2, %1\nsrv %0\nret\n"},
    {"function f() { { var x; } { var y; } }", "f", "cl %-3\ncl %-3\nsrv %0\nret\n"},
    {"function f() { var a; { var a; a = 1; } a = 2; }", "f",
     "cl %-3\ncl %-4\nconst %1, *0\ncp %-4, %1\nconst %1, *1\ncp %-3, %1\nsrv %0\nret\n"},
    {"function f(a, b) { var c; }", "f", "cl %-5\nsrv %0\nret\n"},

    // Parameters: a default replaces only a void argument.
    {"function f(a = 5) {}", "f", "cdeq %-3, %0\njnf 000000011\nconst %1, *0\ncp %-3, %1\nsrv %0\nret\n"},
    {"function f(a, b = a) {}", "f", "cdeq %-4, %0\njnf 000000008\ncp %-4, %-3\nsrv %0\nret\n"},
    {"function f(a, r*) { x = r; }", "f", "spd %-2.*0, %-4\nsrv %0\nret\n"},
    {"property p { setter(v) { x = v; } }", "(setter)", "spd %-2.*0, %-3\nsrv %0\nret\n"},

    // Classes: each super class is rebound to the new instance and called before the members are
    // registered.
    {"class C extends B {}", "C",
     "const %1, *0\naddci %-1, %1\ncl %1\ngpd %1, %-2.*1\nchgthis %1, %-1\ncall %0, %1()\nregmember\nsrv %0\nret\n"},
};

class StatementCodeTest : public testing::TestWithParam<tStatementCase>
{
};

TEST_P(StatementCodeTest, LaysOutTheStatement)
{
    const tStatementCase &c = GetParam();
    tCompileBlock block(c.Source);
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 0) << block.FirstError;
    EXPECT_EQ(block.Code(c.Unit), c.Code);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementCodeTest, testing::ValuesIn(StatementCases));

TEST(StatementCode, ParameterRecordsOfTheUnit)
{
    struct
    {
        const char *Source;
        vex_int ArgCount, FirstUnnamedArg, RestArgIndex, LocalCount;
    } cases[] = {
        {"function f(a, b) { var c; }", 2, 0, -1, 3},
        {"function f(a, r*) {}", 1, 0, 1, 2},
        {"function f(a, *) {}", 1, 1, -1, 1},
        {"function f(*) {}", 0, 0, -1, 0},
        {"function f() { { var x; } { var y, z; } }", 0, 0, -1, 2},
        {"function f() { for (var i = 0; i < 2; i++) { var j; } var k; }", 0, 0, -1, 2},
    };
    for (const auto &c : cases)
    {
        tCompileBlock block(c.Source);
        block.Compile();
        tVEXInterCodeContext *f = block.Unit("f");
        EXPECT_EQ(f->ArgCount, c.ArgCount) << c.Source;
        EXPECT_EQ(f->FirstUnnamedArg, c.FirstUnnamedArg) << c.Source;
        EXPECT_EQ(f->RestArgIndex, c.RestArgIndex) << c.Source;
        EXPECT_EQ(f->LocalCount, c.LocalCount) << c.Source;
    }
}

TEST(StatementCode, SetterTakesOneArgument)
{
    tCompileBlock block("property p { setter(v) {} getter { return 1; } }");
    block.Compile();
    EXPECT_EQ(block.Unit("(setter)")->ArgCount, 1);
    EXPECT_EQ(block.Unit("(getter)")->ArgCount, 0);
}

// A switch or with statement keeps its register for its whole body; the frame covers it.
TEST(StatementCode, SwitchAndWithReserveTheirRegister)
{
    tCompileBlock block("function f(a) { with (a) { switch (.x) { case 1: y = 2; } } }");
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 0) << block.FirstError;
    std::vector<std::string> code = block.Instructions("f");
    ASSERT_GE(code.size(), 4u);
    EXPECT_EQ(code[0], "cp %1, %-3");      // the with object
    EXPECT_EQ(code[1], "gpd %2, %1.*0");   // the switch value, in the next free register
    EXPECT_EQ(code[2], "const %3, *1");    // case 1, above both
    EXPECT_EQ(code[3], "ceq %2, %3");
    tVEXInterCodeContext *f = block.Unit("f");
    EXPECT_EQ(f->TempBase, 1);
    EXPECT_GE(f->MaxTempRegister, 3);
}

// Each super class gets its own entry point in the super-class getter proxy, which computes the
// expression again and returns it.
TEST(StatementCode, SuperClassGetterProxy)
{
    tCompileBlock block("class C extends A, B {}");
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 0) << block.FirstError;
    tVEXInterCodeContext *cls = block.Unit("C", 0);
    tVEXInterCodeContext *proxy = block.Unit("C", 1);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(cls->SuperGetterContext, proxy);
    EXPECT_EQ(proxy->GetContextType(), VEX_CONTEXT_SUPER_CLASS_GETTER);
    EXPECT_EQ(proxy->SuperClassEntryPoints, (std::vector<vex_int>{0, 8}));
    EXPECT_EQ(proxy->LocalCount, 2);
    EXPECT_EQ(block.Code("C"), "const %1, *0\naddci %-1, %1\ncl %1\ngpd %1, %-2.*1\nchgthis %1, %-1\ncall %0, %1()\n"
                    "gpd %1, %-2.*2\nchgthis %1, %-1\ncall %0, %1()\nregmember\nsrv %0\nret\n");
    std::string proxyCode = tCompileBlock::Code(proxy);
    EXPECT_EQ(proxyCode, "gpd %1, %-2.*0\nsrv %1\nret\nnop\ngpd %1, %-2.*1\nsrv %1\nret\nnop\n");
}

// Two super classes name no single super class: "super" has nothing to refer to.
TEST(StatementCode, SuperNeedsASingleSuperClass)
{
    tCompileBlock block("class C extends A, B { function f() { super.g(); } }");
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 1);
}

// A "super" inside a super-class expression met again while that expression is generated would
// expand it forever.
TEST(StatementCode, SuperInsideASuperClassExpressionEnds)
{
    tCompileBlock block("class A extends X { class B extends super.y { function f() { super.z(); } } }");
    block.Compile();
    EXPECT_GE(block.ErrorCount, 1);
    EXPECT_EQ(block.Unit("A")->GenerateDepth, 0);
}

// Error recovery can leave records open; the closing generators then report instead of acting.
TEST(StatementCode, EndOperationsWithoutTheirRecordReport)
{
    tCompileBlock block("");
    block.EnterContext(u"global", VEX_CONTEXT_TOP_LEVEL);
    tVEXInterCodeContext *unit = block.Stack.back();
    unit->EndIf();
    unit->EndElse();
    unit->EndWhile(false);
    unit->EndWhile(true);
    unit->EndFor();
    unit->EndSwitch();
    unit->EndWith();
    unit->EndTry();
    unit->CloseScope();
    unit->BeginCatch(u"e");
    EXPECT_EQ(block.ErrorCount, 12); // EndSwitch and EndWith close a scope first
    EXPECT_EQ(unit->CodeLength, 0);
    block.LeaveContext();
}

} // namespace

namespace {

// The whole listing: source lines before their code, constants in comments, jump targets absolute.
TEST(StatementCode, ListingThroughTheDisassembler)
{
    tCompileBlock block("var i = 0;\nwhile (i < 3)\n{\n  i++;\n}\n");
    block.Compile();
    EXPECT_EQ(block.Listing(), "#(1) var i = 0;\n"
                               "00000000 const %1, *0\t// *0 = (int)0\n"
                               "00000003 spds %-1.*1, %1\t// *1 = (string)\"i\"\n"
                               "#(2) while (i < 3)\n"
                               "00000007 gpd %1, %-2.*1\t// *1 = (string)\"i\"\n"
                               "00000011 const %2, *2\t// *2 = (int)3\n"
                               "00000014 clt %1, %2\n"
                               "00000017 jnf 000000025\n"
                               "#(3) {\n"
                               "#(4)   i++;\n"
                               "00000019 incpd %0, %-2.*1\t// *1 = (string)\"i\"\n"
                               "#(5) }\n"
                               "00000023 jmp 000000007\n"
                               "#(6) \n"
                               "00000025 srv %0\n"
                               "00000027 ret\n");
}

} // namespace
