// Expression code generation: scripts compiled through the lexer, the parser and the code units,
// compared instruction by instruction with the expected code.
#include "CodeGenHarness.h"

#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXExprNode.h"
#include "VEXMessage.h"
#include "VEXTokens.h"

#include <gtest/gtest.h>

#include <string>

using namespace codegen_test;

namespace {

// Code is compared as one text, with a line break after each instruction, the last included. A
// case must therefore list the whole unit, down to the closing "srv %0" and "ret". The numbers
// behind jumps are offsets from the start of the unit: in "clt, jnf 000000010, calld" the three
// take 3, 2 and 5 words, so 10 is the instruction after the call.
struct tCodeCase
{
    const char *Source;
    const char *Unit;
    const char *Code; // instructions of the unit, one per line
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// tCodeCase. With it a case is shown by its script; otherwise the raw bytes of the struct would be
// printed.
void PrintTo(const tCodeCase &c, std::ostream *os)
{
    *os << c.Source;
}

// Locals of a function: the first parameter is %-3, the second %-4.
const tCodeCase ExpressionCases[] = {
    // Assignments and operator-assignments reach each kind of target with one instruction.
    {"function f(a, b) { a = b; }", "f", "cp %-3, %-4\nsrv %0\nret\n"},
    {"x = 1;", "global", "const %1, *0\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"o.x = 1;", "global", "const %1, *0\ngpd %2, %-2.*1\nspde %2.*2, %1\nsrv %0\nret\n"},
    {"o[i] = 1;", "global", "const %1, *0\ngpd %2, %-2.*1\ngpd %3, %-2.*2\nspie %2.%3, %1\nsrv %0\nret\n"},
    {"function f(a) { a += 1; }", "f", "const %1, *0\nadd %-3, %1\nsrv %0\nret\n"},
    {"o.a += 1;", "global", "const %1, *0\ngpd %2, %-2.*1\naddpd %0, %2.*2, %1\nsrv %0\nret\n"},
    {"x = (o[k] *= 2);", "global",
     "const %1, *0\ngpd %2, %-2.*1\ngpd %3, %-2.*2\nmulpi %4, %2.%3, %1\nspd %-2.*3, %4\nsrv %0\nret\n"},
    {"x ||= y;", "global", "gpd %1, %-2.*0\nlorpd %0, %-2.*1, %1\nsrv %0\nret\n"},
    {"function f(a, b) { a <-> b; }", "f", "cp %1, %-3\ncp %-3, %-4\ncp %-4, %1\nsrv %0\nret\n"},

    // Increments: a local in place, a member through its instruction.
    {"function f(i) { i++; }", "f", "inc %-3\nsrv %0\nret\n"},
    {"function f(i) { x = i++; }", "f", "cp %1, %-3\ninc %-3\nspd %-2.*0, %1\nsrv %0\nret\n"},
    {"function f(i) { x = --i; }", "f", "dec %-3\nspd %-2.*0, %-3\nsrv %0\nret\n"},
    {"x = ++o.p;", "global", "gpd %1, %-2.*0\nincpd %2, %1.*1\nspd %-2.*2, %2\nsrv %0\nret\n"},
    {"x = o.p++;", "global", "gpd %1, %-2.*0\ngpd %2, %1.*1\nincpd %0, %1.*1\nspd %-2.*2, %2\nsrv %0\nret\n"},
    {"o[i]--;", "global", "gpd %1, %-2.*0\ngpd %2, %-2.*1\ndecpi %0, %1.%2\nsrv %0\nret\n"},

    // Deletes.
    {"function f(v) { x = delete v; }", "f", "const %1, *0\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"delete o.p;", "global", "gpd %1, %-2.*0\ndeld %0, %1.*1\nsrv %0\nret\n"},

    // Operators work in place on a temporary; a local is copied first.
    {"function f(a) { x = -a; }", "f", "cp %1, %-3\nchs %1\nspd %-2.*0, %1\nsrv %0\nret\n"},
    {"function f(a, b) { x = a - b * 2; }", "f",
     "cp %1, %-3\ncp %2, %-4\nconst %3, *0\nmul %2, %3\nsub %1, %2\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"x = int y;", "global", "gpd %1, %-2.*0\nint %1\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"x = ~y;", "global", "gpd %1, %-2.*0\nbnot %1\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"x = y instanceof 'C';", "global", "gpd %1, %-2.*0\nconst %2, *1\nchkins %1, %2\nspd %-2.*2, %1\nsrv %0\nret\n"},
    {"x = s!;", "global", "gpd %1, %-2.*0\neval %1\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"s!;", "global", "gpd %1, %-2.*0\neexp %1\nsrv %0\nret\n"},

    // Comparisons store the flag as a value unless a condition takes it.
    {"x = a == b;", "global", "gpd %1, %-2.*0\ngpd %2, %-2.*1\nceq %1, %2\nsetf %1\nspd %-2.*2, %1\nsrv %0\nret\n"},
    {"x = a >= b;", "global", "gpd %1, %-2.*0\ngpd %2, %-2.*1\nclt %1, %2\nsetnf %1\nspd %-2.*2, %1\nsrv %0\nret\n"},
    {"function f(a, b) { x = a !== b; }", "f", "cp %1, %-3\ncdeq %1, %-4\nsetnf %1\nspd %-2.*0, %1\nsrv %0\nret\n"},
    {"function f(a, b) { if (a < b) g(); }", "f", "clt %-3, %-4\njnf 000000010\ncalld %0, %-2.*0()\nsrv %0\nret\n"},
    {"function f(a, b) { if (a <= b) g(); }", "f", "cgt %-3, %-4\njf 000000010\ncalld %0, %-2.*0()\nsrv %0\nret\n"},

    // Logical operators: the right operand is skipped when the left one decides.
    {"x = a || b;", "global",
     "gpd %1, %-2.*0\ntt %1\njf 000000014\ngpd %2, %-2.*1\ntt %2\nsetf %1\nspd %-2.*2, %1\nsrv %0\nret\n"},
    {"function f(a) { x = !a && b; }", "f",
     "tf %-3\njnf 000000010\ngpd %1, %-2.*0\ntt %1\nsetf %2\nspd %-2.*1, %2\nsrv %0\nret\n"},
    {"function f(x) { if (!!x) y(); }", "f", "tf %-3\njf 000000009\ncalld %0, %-2.*0()\nsrv %0\nret\n"},
    {"function f(x) { y = !x; }", "f", "cp %1, %-3\nlnot %1\nspd %-2.*0, %1\nsrv %0\nret\n"},

    // The conditional operator: both branches fill one temporary.
    {"function f(c) { x = c ? 1 : 2; }", "f",
     "tt %-3\njnf 000000009\nconst %1, *0\njmp 000000012\nconst %1, *1\nspd %-2.*2, %1\nsrv %0\nret\n"},
    {"function f(c, a) { x = c ? a : 2; }", "f",
     "tt %-3\njnf 000000009\ncp %1, %-4\njmp 000000012\nconst %1, *0\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"x = 1 if y;", "global", "gpd %1, %-2.*0\ntt %1\njnf 000000015\nconst %2, *1\nspd %-2.*2, %2\nsrv %0\nret\n"},

    // incontextof: unused, nothing at all is evaluated.
    {"x incontextof y;", "global", "srv %0\nret\n"},
    {"x = y incontextof z;", "global",
     "gpd %1, %-2.*0\ngpd %2, %-2.*1\nchgthis %1, %2\nspd %-2.*2, %1\nsrv %0\nret\n"},

    // typeof asks the member instructions (an absent member is "undefined").
    {"x = typeof o.p;", "global", "gpd %1, %-2.*0\ntypeofd %2, %1.*1\nspd %-2.*2, %2\nsrv %0\nret\n"},
    {"function f(a) { x = typeof a; }", "f", "cp %1, %-3\ntypeof %1\nspd %-2.*0, %1\nsrv %0\nret\n"},

    // Calls: argument registers first, then one call instruction.
    {"f();", "global", "calld %0, %-2.*0()\nsrv %0\nret\n"},
    {"f(, x);", "global", "gpd %1, %-2.*0\ncalld %0, %-2.*1(%0, %1)\nsrv %0\nret\n"},
    {"function g() { f(...); }", "g", "calld %0, %-2.*0(...)\nsrv %0\nret\n"},
    {"f(a*, *);", "global", "gpd %1, %-2.*0\ncalld %0, %-2.*1(%1*, *)\nsrv %0\nret\n"},
    {"function g(a) { f(a); }", "g", "calld %0, %-2.*0(%-3)\nsrv %0\nret\n"},
    {"function g(f) { x = f(1); }", "g", "const %2, *0\ncall %1, %-3(%2)\nspd %-2.*1, %1\nsrv %0\nret\n"},
    {"x = o.f(1);", "global", "const %1, *0\ngpd %2, %-2.*1\ncalld %3, %2.*2(%1)\nspd %-2.*3, %3\nsrv %0\nret\n"},
    {"a[0]();", "global", "gpd %1, %-2.*0\nconst %2, *1\ncalli %0, %1.%2()\nsrv %0\nret\n"},
    {"x = new C(1);", "global", "const %2, *0\ngpd %3, %-2.*1\nnew %1, %3(%2)\nspd %-2.*2, %1\nsrv %0\nret\n"},

    // Literals.
    {"a = [];", "global", "global %1\ngpd %2, %1.*0\nnew %1, %2()\nconst %2, *1\nspd %-2.*2, %1\nsrv %0\nret\n"},
    {"a = [1, , 3];", "global",
     "global %1\ngpd %2, %1.*0\nnew %1, %2()\nconst %2, *1\n"
     "const %3, *2\nspis %1.%2, %3\ninc %2\n"
     "spis %1.%2, %0\ninc %2\n"
     "const %3, *3\nspis %1.%2, %3\ninc %2\n"
     "spd %-2.*4, %1\nsrv %0\nret\n"},
    {"x = %[a: 1];", "global",
     "global %1\ngpd %2, %1.*0\nnew %1, %2()\nconst %2, *1\nconst %3, *2\nspis %1.%2, %3\nspd %-2.*3, %1\nsrv "
     "%0\nret\n"},
    {"x = /ab/;", "global",
     "global %1\ngpd %2, %1.*0\nconst %3, *1\nnew %1, %2()\ncalld %0, %1.*2(%3)\nspd %-2.*3, %1\nsrv %0\nret\n"},

    // Raw members and property objects.
    {"x = &o.p;", "global", "gpd %1, %-2.*0\ngpds %2, %1.*1\nspd %-2.*2, %2\nsrv %0\nret\n"},
    {"&o.p = 1;", "global", "const %1, *0\ngpd %2, %-2.*1\nspds %2.*2, %1\nsrv %0\nret\n"},
    {"x = *p;", "global", "gpd %1, %-2.*0\ngetp %2, %1\nspd %-2.*1, %2\nsrv %0\nret\n"},
    {"*p = 1;", "global", "const %1, *0\ngpd %2, %-2.*1\nsetp %2, %1\nsrv %0\nret\n"},
    {"*p += 1;", "global", "const %1, *0\ngpd %2, %-2.*1\naddp %0, %2, %1\nsrv %0\nret\n"},

    // this, global, void, constants.
    {"x = this;", "global", "spd %-2.*0, %-1\nsrv %0\nret\n"},
    {"x = global;", "global", "global %1\nspd %-2.*0, %1\nsrv %0\nret\n"},
    {"x = void;", "global", "spd %-2.*0, %0\nsrv %0\nret\n"},
    {"1; void; this; global; 'a';", "global", "srv %0\nret\n"},

    // with: ".name" is a member of the with object.
    {"with (o) { .a = 1; x = .b; }", "global",
     "gpd %1, %-2.*0\nconst %2, *1\nspde %1.*2, %2\ngpd %2, %1.*3\nspd %-2.*4, %2\nsrv %0\nret\n"},
    {".a = 1;", "global", "const %1, *0\nglobal %2\nspde %2.*1, %1\nsrv %0\nret\n"},

    // super: the class's super-class expression, its names looked up on the global object.
    {"class A extends B { function f() { super.g(); } }", "f",
     "global %1\ngpd %2, %1.*0\ncalld %0, %2.*1()\nsrv %0\nret\n"},
};

// Empty on purpose: it only ties the parameter type to the TEST_P below, and each case builds its
// own block.
class ExpressionCodeTest : public testing::TestWithParam<tCodeCase>
{
};

TEST_P(ExpressionCodeTest, GeneratesExpectedCode)
{
    const tCodeCase &c = GetParam();
    tCompileBlock block(c.Source);
    block.Compile();
    // Comes before the code comparison and prints the first message, so a script that failed to
    // compile is told apart from one that compiled to other code.
    EXPECT_EQ(block.ErrorCount, 0) << block.FirstError;
    EXPECT_EQ(block.Code(c.Unit), c.Code) << c.Source;
}

// The table must be defined above this line. A new row becomes a test of its own, numbered by its
// position, so inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, ExpressionCodeTest, testing::ValuesIn(ExpressionCases));

// The registers a statement used are the frame's temporaries; none are cleared afterwards.
TEST(ExpressionCode, TemporariesAreCountedAndReused)
{
    // b, c and d are loaded into %1, %2 and %3, which makes the maximum 3. The product goes into
    // %2 and the sum into %1, so no fourth temporary is needed.
    tCompileBlock block("function f() { a = b + c * d; e = 1; }");
    block.Compile();
    tVEXInterCodeContext *f = block.Unit("f");
    EXPECT_EQ(f->MaxTempRegister, 3);
    // Three loads, mul, add and the store to a are instructions 0 to 5, so index 6 opens the
    // second statement. It starts again at %1, and its constant is *4 because the names b, c, d
    // and a took *0 to *3.
    EXPECT_EQ(block.Instructions("f")[6], "const %1, *4");
}

// The compatibility setting swaps the meanings of "&" and "*".
TEST(ExpressionCode, UnaryAsteriskCompatibilitySwapsRawAndProperty)
{
    // The setting is global to the process. It has to be on while both scripts compile and is put
    // back before the checks, so that other tests keep the normal meaning of the operators.
    bool saved = NYXEngineUnaryAsteriskCompat;
    NYXEngineUnaryAsteriskCompat = true;
    std::string raw = CompileToCode("x = *o.p;");
    std::string property = CompileToCode("x = &p;");
    NYXEngineUnaryAsteriskCompat = saved;
    // The same code that "x = &o.p;" gives in the table above with the setting off; the next check
    // matches "x = *p;" in the same way.
    EXPECT_EQ(raw, "gpd %1, %-2.*0\ngpds %2, %1.*1\nspd %-2.*2, %2\nsrv %0\nret\n");
    EXPECT_EQ(property, "gpd %1, %-2.*0\ngetp %2, %1\nspd %-2.*1, %2\nsrv %0\nret\n");
}

// An expression compiled for its value is a return statement of the top-level unit.
TEST(ExpressionCode, ExpressionModeReturnsTheValue)
{
    tCompileBlock block("a + 1");
    block.Compile(true, true);
    // The first "srv" and "ret" return the sum. The closing pair still follows them, although
    // control does not get there.
    EXPECT_EQ(block.Code(), "gpd %1, %-2.*0\nconst %2, *1\nadd %1, %2\nsrv %1\nret\nsrv %0\nret\n");
}

// --- Diagnostics ---------------------------------------------------------------------------------

struct tErrorCase
{
    const char *Source;
    // The table keeps the address of the message and the test asks for its text when it runs, so
    // the order in which globals of different source files are initialised does not matter.
    const tVEXMessageHolder *Message;
};
void PrintTo(const tErrorCase &c, std::ostream *os)
{
    *os << c.Source;
}

const tErrorCase ErrorCases[] = {
    {"break;", &VEXMisplacedBreakContinue},
    {"continue;", &VEXMisplacedBreakContinue},
    {"switch (x) { case 1: continue; }", &VEXMisplacedBreakContinue},
    {"switch (x) { case 1: { case 2: } }", &VEXMisplacedCase},
    {"if (x) { default: }", &VEXMisplacedCase},
    {"f(...);", &VEXCannotOmit},
    {"function f() { super.x(); }", &VEXCannotGetSuper},
    {"class A { function f() { super.x(); } }", &VEXCannotGetSuper},
    {"1 = 2;", &VEXCannotModifyLHS},
    {"x = (a <-> b);", &VEXCannotGetResult},
    {"x = (a if b);", &VEXCannotGetResult},
    {"function f(a) { &a = 1; }", &VEXCannotModifyLHS},
};

// A second fixture is needed because the parameter type differs from that of the code cases.
class CompileErrorTest : public testing::TestWithParam<tErrorCase>
{
};

TEST_P(CompileErrorTest, ReportsTheNamedError)
{
    const tErrorCase &c = GetParam();
    tCompileBlock block(c.Source);
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 1) << c.Source;
    // Checks which error was found, not only that there was one: a script rejected for another
    // reason would still pass the count.
    EXPECT_EQ(block.FirstError, Utf8(c.Message->GetMessage())) << c.Source;
    // Stops the test here if nothing was printed, as the next line reads the first entry.
    ASSERT_EQ(block.Console.size(), 1u);
    EXPECT_EQ(block.Console[0], Utf8(c.Message->GetMessage()) + " at test.vex line 1");
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileErrorTest, testing::ValuesIn(ErrorCases));

// Places where each construct is allowed.
TEST(CompileDiagnostics, AllowedPlacesReportNothing)
{
    // Counterparts of the rejected scripts above. A continue passes through the switch to the loop
    // around it, and the second break belongs to the loop because the switch has already ended.
    // "..." is accepted inside a function expression, and super inside a getter finds the super
    // class through the property and its class. A return is allowed at the top level.
    const char *sources[] = {
        "while (x) { switch (y) { case 1: continue; } }",
        "for (;;) { switch (y) { default: break; } break; }",
        "function f() { x = function() { h(...); }; }",
        "class A extends B { property p { getter { return super.q; } } }",
        "return 1;",
    };
    for (const char *source : sources)
    {
        tCompileBlock block(source);
        block.Compile();
        EXPECT_EQ(block.ErrorCount, 0) << source << ": " << block.FirstError;
    }
}

TEST(CompileDiagnostics, TheFirstOfSeveralErrorsIsRecordedAndAllArePrinted)
{
    tCompileBlock block("x = 1;\nbreak;\nf(...);\n");
    block.Compile();
    EXPECT_EQ(block.ErrorCount, 2);
    EXPECT_EQ(block.FirstError, Utf8(VEXMisplacedBreakContinue.GetMessage()));
    ASSERT_EQ(block.Console.size(), 2u);
    EXPECT_EQ(block.Console[0], Utf8(VEXMisplacedBreakContinue.GetMessage()) + " at test.vex line 2");
    EXPECT_EQ(block.Console[1], Utf8(VEXCannotOmit.GetMessage()) + " at test.vex line 3");
}

TEST(CompileDiagnostics, AssignmentInAConditionWarnsAndCompiles)
{
    tCompileBlock block("\nif (a = b) x();");
    block.Compile();
    // A warning goes to the console but does not count as an error.
    EXPECT_EQ(block.ErrorCount, 0);
    ASSERT_EQ(block.Console.size(), 1u);
    EXPECT_EQ(block.Console[0], Utf8(VEXWarning.GetMessage()) + Utf8(VEXSubstitutionInBooleanContext.GetMessage()) +
                                    " at test.vex line 2");
    // b is loaded into %1, stored to a and then tested from the same register, so the assigned
    // value decides the condition without a being read again.
    EXPECT_EQ(block.Instructions()[0], "gpd %1, %-2.*0");
    EXPECT_EQ(block.Instructions()[1], "spd %-2.*1, %1");
    EXPECT_EQ(block.Instructions()[2], "tt %1");
}

TEST(CompileDiagnostics, EvalOperatorOutsideTopLevelWarnsWhenEvaluationIsGlobal)
{
    // Another process-wide setting, saved and put back around the compilation so that the warning
    // does not turn up in other tests.
    bool saved = NYXEngineWarnNonGlobalEval;
    NYXEngineWarnNonGlobalEval = true;
    tCompileBlock block("s!;\nfunction f() { s!; }");
    block.Compile();
    NYXEngineWarnNonGlobalEval = saved;
    EXPECT_EQ(block.ErrorCount, 0);
    ASSERT_EQ(block.Console.size(), 1u);
    EXPECT_EQ(block.Console[0], Utf8(VEXWarning.GetMessage()) + Utf8(VEXWarnEvalOperator.GetMessage()) +
                                    " at test.vex line 2");
}

// --- Trees of any depth ----------------------------------------------------------------------------

std::string Repeat(const std::string &first, const std::string &each, int count, const std::string &last)
{
    // The count covers only the middle part: "f(a", ", a", 2 and ");" give "f(a, a, a);", which
    // has three arguments.
    std::string text = first;
    for (int i = 0; i < count; i++)
        text += each;
    return text + last;
}

// Long chains from the parser end as a compile error; nothing overflows.
TEST(DeepExpressions, LongChainsFromTheParserFailTheCompilation)
{
    // Three different ways to grow a long chain: a binary operator, an argument list and member
    // access. Each source is a single statement, so the length lies within one expression and not
    // in the number of statements.
    const std::string sources[] = {
        Repeat("x = a", " + a", 200000, ";"),
        Repeat("f(a", ", a", 100000, ");"),
        Repeat("x = a", ".b", 100000, ";"),
    };
    for (const std::string &source : sources)
    {
        tCompileBlock block(source);
        // Here Compile itself throws, unlike the errors above, which are counted while the
        // compilation goes on.
        EXPECT_THROW(block.Compile(), eVEXCompileError);
    }
}

// A tree built by hand, deeper than any maker allows, is a compile error of the generator itself.
TEST(DeepExpressions, TheGeneratorBoundsItsOwnDepth)
{
    // The kinds differ in the children they need: one for NOT, three for QUESTION, a callee and an
    // argument node for LPAREN, and two for the others. A kind added here has to fit one of the
    // branches below.
    const vex_int kinds[] = {VEX_TK_ADD, VEX_TK_LOR, VEX_TK_QUESTION, VEX_TK_DOT, VEX_TK_NOT, VEX_TK_LPAREN, VEX_TK_COMMA};
    for (vex_int kind : kinds)
    {
        tCompileBlock block("");
        // There is no source to parse, so the context is entered by hand. It puts the unit on top
        // of the stack, from where the next line takes it, and LeaveContext at the end of the loop
        // is its counterpart.
        block.EnterContext(u"global", VEX_CONTEXT_TOP_LEVEL);
        tVEXInterCodeContext *unit = block.Stack.back();
        auto leaf = [unit] {
            tVEXExprNode *node = unit->NewNode0(VEX_TK_IDENTIFIER);
            node->SetValue(tVEXVariant(u"a"));
            return node;
        };
        tVEXExprNode *root = leaf();
        // Each round makes the old root a child of the new node, so the tree ends up 20000 levels
        // deep. The loop itself does not recurse; the depth is met only when code is generated.
        for (int i = 0; i < 20000; i++)
        {
            tVEXExprNode *node = unit->NewNode0(kind);
            if (kind == VEX_TK_NOT)
                node->Add(root);
            else if (kind == VEX_TK_QUESTION)
            {
                node->Add(leaf());
                // The deep part is the middle operand, so this kind descends through a branch of
                // the conditional and not through its condition.
                node->Add(root);
                node->Add(leaf());
            }
            else if (kind == VEX_TK_LPAREN)
            {
                // The second child of a call is an argument node, not a bare expression, so the
                // leaf is wrapped in one. The depth grows through the callee.
                tVEXExprNode *args = unit->NewNode0(VEX_NODE_CALL_ARG);
                args->Add(leaf());
                node->Add(root);
                node->Add(args);
            }
            else
            {
                node->Add(root);
                node->Add(leaf());
            }
            root = node;
        }
        // Goes straight to the generator, so no limit in the parser can be the one that reports
        // the error.
        unit->EmitExpressionStatement(root);
        EXPECT_GE(block.ErrorCount, 1) << kind;
        // The depth counter must be back at 0 even after the error. If it stayed raised, later
        // expressions of the same unit would have less depth left.
        EXPECT_EQ(unit->GenerateDepth, 0);
        block.LeaveContext();
    }
}

// Argument lists are walked without recursion: a call with many arguments lists them in order.
TEST(DeepExpressions, ArgumentListsAreWalkedInOrder)
{
    std::string source = "f(";
    // The first argument gets no comma before it, since an empty place would count as an omitted
    // argument.
    for (int i = 0; i < 300; i++)
        source += (i ? ", " : "") + std::string("a");
    source += ");";
    tCompileBlock block(source);
    block.Compile();
    std::vector<std::string> code = block.Instructions();
    // 300 loads, the call, "srv" and "ret" make 303.
    ASSERT_EQ(code.size(), 303u);
    EXPECT_EQ(code[0], "gpd %1, %-2.*0");
    // Each argument has its own register, %1 to %300 in source order, while all the loads share
    // the constant *0 for the name "a". The name of the function comes after it as *1.
    EXPECT_EQ(code[299], "gpd %300, %-2.*0");
    // The first 30 characters reach just past "%3, ", enough to show that the call lists its
    // registers in order from %1.
    EXPECT_EQ(code[300].substr(0, 30), "calld %0, %-2.*1(%1, %2, %3, %");
}

} // namespace
