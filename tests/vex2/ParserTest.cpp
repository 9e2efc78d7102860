#include "ParserHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace parser_test;

namespace {

struct Sentence
{
    const char *Source;
    const char *Calls; // the generator calls, top-level Enter/Leave left out
};

// Accepted sentences, one group of rules after the other; the calls show where each action runs.
const Sentence Accepted[] = {
    // program, statement lists, the empty statement, expression statements
    {"", ""},
    {";", ""},
    {"a; b;", "EmitExpressionStatement(a) | EmitExpressionStatement(b)"},
    {"{ a; { } }", "OpenScope | EmitExpressionStatement(a) | OpenScope | CloseScope | CloseScope"},
    // if, else, and the dangling else going to the nearest if
    {"if (a) b;", "BeginIf | IfTest(a) | EmitExpressionStatement(b) | EndIf"},
    {"if (a) b; else c;",
     "BeginIf | IfTest(a) | EmitExpressionStatement(b) | EndIf | BeginElse | EmitExpressionStatement(c) | EndElse"},
    {"if (a) if (b) x(); else y();",
     "BeginIf | IfTest(a) | BeginIf | IfTest(b) | EmitExpressionStatement((( x (arg _))) | EndIf | BeginElse | "
     "EmitExpressionStatement((( y (arg _))) | EndElse | EndIf"},
    {"if (a) { } else if (b) { } else { }",
     "BeginIf | IfTest(a) | OpenScope | CloseScope | EndIf | BeginElse | BeginIf | IfTest(b) | OpenScope | "
     "CloseScope | EndIf | BeginElse | OpenScope | CloseScope | EndElse | EndElse"},
    // loops
    {"while (a) b;", "BeginWhile(false) | WhileTest(a,false) | EmitExpressionStatement(b) | EndWhile(false)"},
    {"do b; while (a);", "BeginWhile(true) | EmitExpressionStatement(b) | WhileTest(a,true) | EndWhile(true)"},
    {"for (;;) ;", "BeginFor(false) | ForTest(_) | SetForUpdate(_) | EndFor"},
    {"for (i = 0; i < n; i++) f();",
     "BeginFor(false) | EmitExpressionStatement((= i 0)) | ForTest((< i n)) | SetForUpdate((x++ i)) | "
     "EmitExpressionStatement((( f (arg _))) | EndFor"},
    {"for (var i = 0, j; ; ) break;",
     "BeginFor(true) | DeclareLocalWithValue(i,0) | DeclareLocal(j) | ForTest(_) | SetForUpdate(_) | EmitBreak | "
     "EndFor"},
    {"for (const k = 1; k; k--) continue;",
     "BeginFor(true) | DeclareLocalWithValue(k,1) | ForTest(k) | SetForUpdate((x-- k)) | EmitContinue | EndFor"},
    // simple statements
    {"debugger;", "EmitDebugger"},
    {"var a, b = 1, c = d = 2;",
     "DeclareLocal(a) | DeclareLocalWithValue(b,1) | DeclareLocalWithValue(c,(= d 2))"},
    {"const x = 1;", "DeclareLocalWithValue(x,1)"},
    {"return;", "EmitReturn(_)"},
    {"return a, b;", "EmitReturn((, a b))"},
    {"throw e;", "EmitThrow(e)"},
    // functions: the body's scope is opened before the parameters
    {"function f { }", "Enter(f,1) | f:OpenScope | f:OpenScope | f:CloseScope | f:CloseScope | Leave"},
    {"function f() { return 1; }",
     "Enter(f,1) | f:OpenScope | f:OpenScope | f:EmitReturn(1) | f:CloseScope | f:CloseScope | Leave"},
    {"function f(a, b = 2) { }",
     "Enter(f,1) | f:OpenScope | f:AddParameter(a,_) | f:AddParameter(b,2) | f:OpenScope | f:CloseScope | "
     "f:CloseScope | Leave"},
    {"function f(*) { }",
     "Enter(f,1) | f:OpenScope | f:SetRestParameter(_) | f:OpenScope | f:CloseScope | f:CloseScope | Leave"},
    {"function f(rest*) { }",
     "Enter(f,1) | f:OpenScope | f:SetRestParameter(rest) | f:OpenScope | f:CloseScope | f:CloseScope | Leave"},
    {"function f(a, r*) { }",
     "Enter(f,1) | f:OpenScope | f:AddParameter(a,_) | f:SetRestParameter(r) | f:OpenScope | f:CloseScope | "
     "f:CloseScope | Leave"},
    {"function f(a, *) { }",
     "Enter(f,1) | f:OpenScope | f:AddParameter(a,_) | f:SetRestParameter(_) | f:OpenScope | f:CloseScope | "
     "f:CloseScope | Leave"},
    {"function f() { function g() { } }",
     "Enter(f,1) | f:OpenScope | f:OpenScope | Enter(g,1) | g:OpenScope | g:OpenScope | g:CloseScope | "
     "g:CloseScope | Leave | f:CloseScope | f:CloseScope | Leave"},
    // a function expression is a constant of the enclosing unit, made after its own unit is left
    {"x = function (a) { };",
     "Enter((anonymous),2) | (anonymous):OpenScope | (anonymous):AddParameter(a,_) | (anonymous):OpenScope | "
     "(anonymous):CloseScope | (anonymous):CloseScope | (anonymous):StoreObjectValue | Leave | "
     "EmitExpressionStatement((= x <(anonymous)>))"},
    {"f(function { });",
     "Enter((anonymous),2) | (anonymous):OpenScope | (anonymous):OpenScope | (anonymous):CloseScope | "
     "(anonymous):CloseScope | (anonymous):StoreObjectValue | Leave | "
     "EmitExpressionStatement((( f (arg <(anonymous)>)))"},
    // properties: setter and getter in either order, alone or together
    {"property p { setter (v) { } getter { } }",
     "Enter(p,3) | Enter((setter),4) | (setter):OpenScope | (setter):SetSetterParameter(v) | (setter):OpenScope | "
     "(setter):CloseScope | (setter):CloseScope | Leave | Enter((getter),5) | (getter):OpenScope | "
     "(getter):OpenScope | (getter):CloseScope | (getter):CloseScope | Leave | Leave"},
    {"property p { getter() { return 1; } setter(v) { } }",
     "Enter(p,3) | Enter((getter),5) | (getter):OpenScope | (getter):OpenScope | (getter):EmitReturn(1) | "
     "(getter):CloseScope | (getter):CloseScope | Leave | Enter((setter),4) | (setter):OpenScope | "
     "(setter):SetSetterParameter(v) | (setter):OpenScope | (setter):CloseScope | (setter):CloseScope | Leave | "
     "Leave"},
    {"property p { getter { } }",
     "Enter(p,3) | Enter((getter),5) | (getter):OpenScope | (getter):OpenScope | (getter):CloseScope | "
     "(getter):CloseScope | Leave | Leave"},
    {"property p { setter (v) { } }",
     "Enter(p,3) | Enter((setter),4) | (setter):OpenScope | (setter):SetSetterParameter(v) | (setter):OpenScope | "
     "(setter):CloseScope | (setter):CloseScope | Leave | Leave"},
    // classes: one superclass is "single", a list is not
    {"class C { var x; }", "Enter(C,6) | C:OpenScope | C:DeclareLocal(x) | C:CloseScope | Leave"},
    {"class C extends B { }", "Enter(C,6) | C:AddSuperClass(B,true) | C:OpenScope | C:CloseScope | Leave"},
    {"class C extends A, B, D { }",
     "Enter(C,6) | C:AddSuperClass(A,false) | C:AddSuperClass(B,false) | C:AddSuperClass(D,false) | C:OpenScope | "
     "C:CloseScope | Leave"},
    // switch, case labels, with
    {"switch (x) { case 1: a(); break; default: b(); }",
     "BeginSwitch(x) | OpenScope | CaseLabel(1) | EmitExpressionStatement((( a (arg _))) | EmitBreak | CaseLabel(_) "
     "| EmitExpressionStatement((( b (arg _))) | CloseScope | EndSwitch"},
    {"with (o) .m = .n;", "BeginWith(o) | EmitExpressionStatement((= (.x m) (.x n))) | EndWith"},
    // try: "catch (" always starts the catch variable
    {"try f(); catch g();",
     "BeginTry | EmitExpressionStatement((( f (arg _))) | BeginCatch(_) | EmitExpressionStatement((( g (arg _))) | "
     "EndTry"},
    {"try f(); catch (e) g(e);",
     "BeginTry | EmitExpressionStatement((( f (arg _))) | BeginCatch(e) | EmitExpressionStatement((( g (arg e))) | "
     "EndTry"},
    {"try { } catch () { }", "BeginTry | OpenScope | CloseScope | BeginCatch(_) | OpenScope | CloseScope | EndTry"},
    {"try { } catch (e) (x);", "BeginTry | OpenScope | CloseScope | BeginCatch(e) | EmitExpressionStatement(x) | EndTry"},
    // conditional execution and the comma
    {"a = 1 if b;", "EmitExpressionStatement((if (= a 1) b))"},
    {"a, b if c;", "EmitExpressionStatement((if (, a b) c))"},
    {"a if b if c;", "EmitExpressionStatement((if a (if b c)))"},
    {"a, b, c;", "EmitExpressionStatement((, (, a b) c))"},
    // assignment and ?: group to the right, binary operators to the left
    {"a = b += c;", "EmitExpressionStatement((= a (+= b c)))"},
    {"a <-> b;", "EmitExpressionStatement((<-> a b))"},
    {"a ? b : c ? d : e;", "EmitExpressionStatement((? a b (? c d e)))"},
    {"a = b ? c : d;", "EmitExpressionStatement((= a (? b c d)))"},
    {"a - b - c;", "EmitExpressionStatement((- (- a b) c))"},
    {"a || b && c | d ^ e & f == g < h << i + j * k;",
     "EmitExpressionStatement((|| a (&& b (| c (^ d (& e (== f (< g (<< h (+ i (* j k)))))))))))"},
    {"a * b * c;", "EmitExpressionStatement((* (* a b) c))"},
    {"a * -b;", "EmitExpressionStatement((* a (-x b)))"},
    {"a % b / c \\ d;", "EmitExpressionStatement((\\ (/ (% a b) c) d))"},
    // unary operators and casts
    {"!~a;", "EmitExpressionStatement((! (~ a)))"},
    {"- -a;", "EmitExpressionStatement((-x (-x a)))"},
    {"--a; ++a;", "EmitExpressionStatement((-- a)) | EmitExpressionStatement((++ a))"},
    {"+a; &a; *a; #a; $a;",
     "EmitExpressionStatement((+x a)) | EmitExpressionStatement((&x a)) | EmitExpressionStatement((*x a)) | "
     "EmitExpressionStatement((# a)) | EmitExpressionStatement(($ a))"},
    {"delete a.b; typeof a; invalidate a; isvalid a; a isvalid;",
     "EmitExpressionStatement((delete (. a b))) | EmitExpressionStatement((typeof a)) | "
     "EmitExpressionStatement((invalidate a)) | EmitExpressionStatement((isvalid a)) | "
     "EmitExpressionStatement((isvalid a))"},
    {"a instanceof 'B';", "EmitExpressionStatement((instanceof a 'B'))"},
    {"(int)a; int a; (real)a; real a; (string)a; string a;",
     "EmitExpressionStatement((int a)) | EmitExpressionStatement((int a)) | EmitExpressionStatement((real a)) | "
     "EmitExpressionStatement((real a)) | EmitExpressionStatement((string a)) | EmitExpressionStatement((string a))"},
    {"(int)(real)'1.5';", "EmitExpressionStatement((int (real '1.5')))"},
    {"f incontextof o incontextof p;", "EmitExpressionStatement((incontextof f (incontextof o p)))"},
    // new takes a call; postfix operators
    {"new X();", "EmitExpressionStatement((new X (arg _)))"},
    {"new a.B(1, 2);", "EmitExpressionStatement((new (. a B) (arg 2 (arg 1))))"},
    {"a[i][j];", "EmitExpressionStatement(([ ([ a i) j))"},
    {"a.b.c;", "EmitExpressionStatement((. (. a b) c))"},
    {"a++; a--; a!;",
     "EmitExpressionStatement((x++ a)) | EmitExpressionStatement((x-- a)) | EmitExpressionStatement((x! a))"},
    {"f()();", "EmitExpressionStatement((( (( f (arg _)) (arg _)))"},
    // a member name after "." is never a reserved word
    {"obj.if; if (a) ;",
     "EmitExpressionStatement((. obj if)) | BeginIf | IfTest(a) | EndIf"},
    {"obj.function.class;", "EmitExpressionStatement((. (. obj function) class))"},
    // primary expressions
    {"this; super; global; void; 'str'; 1.5; null;",
     "EmitExpressionStatement((this)) | EmitExpressionStatement((super)) | EmitExpressionStatement((global)) | "
     "EmitExpressionStatement((void)) | EmitExpressionStatement('str') | EmitExpressionStatement(1.5) | "
     "EmitExpressionStatement(null)"},
    // "/" and "/=" where an operand is expected start a regular expression
    {"x = /ab+c/g;", "EmitExpressionStatement((= x /ab+c/g))"},
    {"x /= 2;", "EmitExpressionStatement((/= x 2))"},
    {"x = /=a/;", "EmitExpressionStatement((= x /=a/))"},
    {"a / b / c;", "EmitExpressionStatement((/ (/ a b) c))"},
    // call arguments, newest first
    {"f(, x);", "EmitExpressionStatement((( f (arg x (arg _))))"},
    {"f(...);", "EmitExpressionStatement((( f (...)))"},
    {"f(a*);", "EmitExpressionStatement((( f (arg (spread a))))"},
    {"f(*);", "EmitExpressionStatement((( f (arg (spread _))))"},
    {"f(a * b, c*);", "EmitExpressionStatement((( f (arg (spread c) (arg (* a b)))))"},
    {"f(a,);", "EmitExpressionStatement((( f (arg _ (arg a))))"},
    {"f(..., a);", "EmitExpressionStatement((( f (arg a (...))))"},
    // inline arrays and dictionaries
    {"[];", "EmitExpressionStatement((array (item _)))"},
    {"[1,];", "EmitExpressionStatement((array (item 1) (item _)))"},
    {"[1, [2]];", "EmitExpressionStatement((array (item 1) (item (array (item 2)))))"},
    {"%[];", "EmitExpressionStatement((dict))"},
    {"%[,];", "EmitExpressionStatement((dict))"},
    {"%[ 'a' => 1, b: 2, ];", "EmitExpressionStatement((dict (entry 'a' 1) (entry b 2)))"},
    {"%[ 'a', %[ 'b', 1 ] ];", "EmitExpressionStatement((dict (entry 'a' (dict (entry 'b' 1)))))"},
    // constant literals, built at compile time
    {"(const) [1, -2, void, (const) %[ 'k', 3 ]];", "EmitExpressionStatement(#[1 -2 void #%['k'=3]])"},
    {"(const) [];", "EmitExpressionStatement(#[])"},
    {"(const) [+'3', (const) []];", "EmitExpressionStatement(#[+'3' #[]])"},
    {"(const) %[];", "EmitExpressionStatement(#%[])"},
    {"(const) %['a', -1, 'b', +2, 'c', 3, 'd', void, 'e', (const) [4], 'f', (const) %[]];",
     "EmitExpressionStatement(#%['a'=-1 'b'=+2 'c'=3 'd'=void 'e'=#[4] 'f'=#%[]])"},
    // embedded-expression strings arrive as a parenthesised concatenation
    {"x = ('a' + string(y) + 'b');", "EmitExpressionStatement((= x (+ (+ 'a' (string y)) 'b')))"},
    // an expression evaluation arrives as a return statement
    {"return 1 + 2;", "EmitReturn((+ 1 2))"},
    // a token id of 0 or below is the end of the input
    {"a; @-5 b;", "EmitExpressionStatement(a)"},
};

TEST(Parser, AcceptsTheCorpus)
{
    for (const Sentence &s : Accepted) {
        ParseResult r = Parse(s.Source);
        EXPECT_EQ(r.Result, VEX_PARSE_ACCEPTED) << s.Source;
        EXPECT_EQ(r.Errors, 0) << s.Source;
        EXPECT_EQ(r.Calls, s.Calls) << s.Source;
    }
}

TEST(Parser, OpensAndClosesTheTopLevelUnit)
{
    TestBlock block("a;");
    EXPECT_EQ(VEXParse(&block), VEX_PARSE_ACCEPTED);
    EXPECT_EQ(block.Calls(), "Enter(global,0) | EmitExpressionStatement(a) | Leave");
}

// Every assignment operator makes a node of its own token, grouping to the right.
TEST(Parser, AssignmentOperators)
{
    for (vex_int id = VEX_TK_ASSIGN; id <= VEX_TK_SHR_ASSIGN; id++) {
        std::string op = VEXTokenText(id);
        ParseResult r = Parse("a " + op + " b " + op + " c;");
        EXPECT_EQ(r.Calls, "EmitExpressionStatement((" + op + " a (" + op + " b c)))") << op;
    }
}

// Every binary operator below the assignments makes a node of its own token, grouping to the left.
TEST(Parser, BinaryOperators)
{
    const vex_int binary[] = {VEX_TK_LOR, VEX_TK_LAND, VEX_TK_BOR, VEX_TK_BXOR, VEX_TK_BAND, VEX_TK_NE,
                              VEX_TK_EQ, VEX_TK_STRICT_NE, VEX_TK_STRICT_EQ, VEX_TK_LT, VEX_TK_GT, VEX_TK_LE,
                              VEX_TK_GE, VEX_TK_SHR, VEX_TK_SHL, VEX_TK_SHRU, VEX_TK_ADD, VEX_TK_SUB,
                              VEX_TK_MOD, VEX_TK_DIV, VEX_TK_IDIV, VEX_TK_MUL};
    for (vex_int id : binary) {
        std::string op = VEXTokenText(id);
        ParseResult r = Parse("a " + op + " b " + op + " c;");
        EXPECT_EQ(r.Calls, "EmitExpressionStatement((" + op + " (" + op + " a b) c))") << op;
    }
}

struct Rejected
{
    const char *Source;
    vex_int Errors;
    vex_int Result;
};

// Rejected sentences: each reports its syntax errors and the parse goes on after the next ";".
const Rejected RejectedSentences[] = {
    {"new X;", 1, VEX_PARSE_ACCEPTED},
    {"new X.y;", 1, VEX_PARSE_ACCEPTED},
    {"a b;", 1, VEX_PARSE_ACCEPTED},
    {"a b c d;", 1, VEX_PARSE_ACCEPTED},
    {"a b; c d;", 2, VEX_PARSE_ACCEPTED},
    {"{ a b; c; }", 1, VEX_PARSE_ACCEPTED},
    {"if a;", 1, VEX_PARSE_ACCEPTED},
    {"break", 1, VEX_PARSE_ABANDONED},       // end of input while recovering
    {"a b", 1, VEX_PARSE_ABANDONED},
    {"}", 1, VEX_PARSE_ABANDONED},
    {"var;", 1, VEX_PARSE_ACCEPTED},
    {"function (a) { }", 1, VEX_PARSE_ABANDONED}, // an expression statement without its ";"
    {"property p { }", 1, VEX_PARSE_ABANDONED},
    {"class C extends { }", 1, VEX_PARSE_ABANDONED},
    {"try f();", 1, VEX_PARSE_ABANDONED},
    {"try f(); catch (1) g();", 1, VEX_PARSE_ACCEPTED},
    {"catch (e) x;", 1, VEX_PARSE_ACCEPTED},
    {"else x;", 1, VEX_PARSE_ACCEPTED},
    {"f(a b);", 1, VEX_PARSE_ACCEPTED},
    {"%[ a: ];", 1, VEX_PARSE_ACCEPTED},
    {"(const) [x];", 1, VEX_PARSE_ACCEPTED},
    {"(const) [1 + 2];", 1, VEX_PARSE_ACCEPTED},
    {"(const) %[ 'a' ];", 1, VEX_PARSE_ACCEPTED},
    {"(const) %[ a: 1 ];", 1, VEX_PARSE_ACCEPTED},
    {"a.;", 1, VEX_PARSE_ACCEPTED},
    {"a ? b;", 1, VEX_PARSE_ACCEPTED},
    {"a = ;", 1, VEX_PARSE_ACCEPTED},
    {"do x; while (a)", 1, VEX_PARSE_ABANDONED},
    {"for (a; b) c;", 1, VEX_PARSE_ACCEPTED},
    {"true = 1 +;", 1, VEX_PARSE_ACCEPTED},
    {"a; @256 ; b;", 1, VEX_PARSE_ACCEPTED}, // the parser's own error symbol is an undefined token here
    {"a @257;", 1, VEX_PARSE_ACCEPTED},
    {"a @1;", 1, VEX_PARSE_ACCEPTED},
    {"a @388;", 1, VEX_PARSE_ACCEPTED},
    {"a @100000;", 1, VEX_PARSE_ACCEPTED},
    {"a = @369;", 1, VEX_PARSE_ACCEPTED}, // node-only ids are in no rule
    {"a = @384;", 1, VEX_PARSE_ACCEPTED},
};

TEST(Parser, RejectsMalformedSentences)
{
    for (const Rejected &s : RejectedSentences) {
        TestBlock block(s.Source);
        vex_int result = VEXParse(&block);
        EXPECT_EQ(result, s.Result) << s.Source;
        EXPECT_EQ(block.ErrorCount, s.Errors) << s.Source;
        for (const std::string &e : block.Errors)
            EXPECT_EQ(e, "syntax error") << s.Source;
    }
}

TEST(Parser, ReservedWordsWithoutRulesAreSyntaxErrors)
{
    for (const char *word : {"finally", "private", "public", "protected", "static", "export", "import", "in",
                             "enum", "goto", "synchronized", "octet"}) {
        for (std::string source : {std::string(word) + ";", "a = " + std::string(word) + ";",
                                   "var " + std::string(word) + ";"}) {
            TestBlock block(source);
            EXPECT_EQ(VEXParse(&block), VEX_PARSE_ACCEPTED) << source;
            EXPECT_EQ(block.ErrorCount, 1) << source;
        }
        // ...but they are member names after "."
        EXPECT_EQ(Parse(std::string("a.") + word + ";").Calls,
                  std::string("EmitExpressionStatement((. a ") + word + "))");
    }
}

// Recovery resumes after the next ";" and reports the following error again; the 21st counted error
// abandons the parse at that recovery point.
TEST(Parser, ErrorRecoveryStopsAfterTwentyErrors)
{
    std::string source;
    for (int i = 0; i < 25; i++)
        source += "a b c; ok" + std::to_string(i) + ";";
    TestBlock block(source);
    EXPECT_EQ(VEXParse(&block), VEX_PARSE_ABANDONED);
    EXPECT_EQ(block.ErrorCount, 21);
    EXPECT_EQ(block.Errors.front(), "syntax error");
    // The statements between the malformed ones are compiled, up to the one before the 21st error.
    std::string calls = block.Calls();
    EXPECT_NE(calls.find("EmitExpressionStatement(ok19)"), std::string::npos);
    EXPECT_EQ(calls.find("EmitExpressionStatement(ok20)"), std::string::npos);
    EXPECT_EQ(calls.find("Leave"), std::string::npos);
}

TEST(Parser, TwentyErrorsDoNotAbandon)
{
    std::string source;
    for (int i = 0; i < 20; i++)
        source += "a b;";
    source += "ok;";
    TestBlock block(source);
    EXPECT_EQ(VEXParse(&block), VEX_PARSE_ACCEPTED);
    EXPECT_EQ(block.ErrorCount, 20);
    EXPECT_NE(block.Calls().find("EmitExpressionStatement(ok) | Leave"), std::string::npos);
}

// Errors counted by others (the lexer, the generators) count towards the limit too.
TEST(Parser, TheLimitCountsEveryCompileError)
{
    TestBlock block("a b; c;");
    block.ErrorCount = 20;
    EXPECT_EQ(VEXParse(&block), VEX_PARSE_ABANDONED);
    EXPECT_EQ(block.ErrorCount, 21);
}

// Recovery inside a block goes on inside that block; what the broken statement had opened (here an
// if record) stays open, since its closing action never runs.
TEST(Parser, RecoveryInsideABlock)
{
    const Sentence cases[] = {
        {"function f() { a b; return 1; } x;",
         "Enter(global,0) | Enter(f,1) | f:OpenScope | f:OpenScope | error:syntax error | f:EmitReturn(1) | "
         "f:CloseScope | f:CloseScope | Leave | EmitExpressionStatement(x) | Leave"},
        {"function f() { if (a b; } x;",
         "Enter(global,0) | Enter(f,1) | f:OpenScope | f:OpenScope | f:BeginIf | f:IfTest(a) | error:syntax error | "
         "f:CloseScope | f:CloseScope | Leave | EmitExpressionStatement(x) | Leave"},
    };
    for (const Sentence &s : cases) {
        TestBlock block(s.Source);
        EXPECT_EQ(VEXParse(&block), VEX_PARSE_ACCEPTED);
        EXPECT_EQ(block.ErrorCount, 1);
        EXPECT_EQ(block.Calls(), s.Calls);
    }
}

std::string Nested(int depth, const char *open, const char *inner, const char *close)
{
    std::string s;
    for (int i = 0; i < depth; i++)
        s += open;
    s += inner;
    for (int i = 0; i < depth; i++)
        s += close;
    return s;
}

// The stacks grow from 200 to at most 10000 entries; deeper input ends with "memory exhausted".
TEST(Parser, DeepNesting)
{
    TestBlock fits(Nested(9000, "(", "x", ")") + ";");
    EXPECT_EQ(VEXParse(&fits), VEX_PARSE_ACCEPTED);
    EXPECT_EQ(fits.ErrorCount, 0);
    EXPECT_EQ(fits.Statements(), "EmitExpressionStatement(x)");

    for (const char *open : {"(", "{", "[", "- "}) {
        TestBlock deep(Nested(10001, open, "", "") + ";");
        EXPECT_EQ(VEXParse(&deep), VEX_PARSE_EXHAUSTED) << open;
        ASSERT_EQ(deep.Errors.size(), 1u) << open;
        EXPECT_EQ(deep.Errors[0], "memory exhausted");
    }
}

// An exception thrown by a generator leaves the parser at once and frees its stacks, also after
// they moved to the heap.
TEST(Parser, ExceptionsFromGeneratorsPassThrough)
{
    for (int depth : {0, 3000}) {
        TestBlock block(Nested(depth, "(", "boom", ")") + "; later;");
        block.ThrowOnName = "boom";
        EXPECT_THROW(VEXParse(&block), std::runtime_error);
        EXPECT_EQ(block.Calls(), "Enter(global,0)");
    }
}

// The token declarations of the grammar spell each operator and word as the token table does.
TEST(Parser, GrammarTokensMatchTheTokenTable)
{
    for (vex_int id = VEX_TOKEN_FIRST; id <= VEX_TOKEN_LAST; id++) {
        const tVEXTokenInfo *info = VEXFindTokenInfo(id);
        const char *symbol = VEXGrammarSymbolName(id);
        ASSERT_NE(symbol, nullptr) << id;
        std::string expected;
        if (info->Class == VEX_TOKEN_OPERATOR || info->Class == VEX_TOKEN_WORD) {
            expected = "\"";
            for (const char *p = info->Text; *p; p++)
                expected += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
            expected += "\"";
        } else {
            expected = info->Name;
        }
        EXPECT_EQ(symbol, expected) << id;
    }
    EXPECT_EQ(VEXGrammarSymbolName(257), nullptr);
    EXPECT_EQ(VEXGrammarSymbolName(388), nullptr);
}

TEST(Parser, GrammarSize)
{
    tVEXGrammarSize size = VEXGetGrammarSize();
    EXPECT_EQ(size.Terminals, 133);
    EXPECT_EQ(size.Nonterminals, 107);
    EXPECT_EQ(size.Rules, 264);
    EXPECT_EQ(size.States, 444);
}

// The generator's report of the grammar: 444 states, and exactly the two shift/reduce conflicts on
// "else" and on "(" (after "catch").
TEST(Parser, GrammarReport)
{
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path report = exe.parent_path().parent_path() / "generated" / "VEXGrammar.output";
    std::ifstream in(report);
    ASSERT_TRUE(in) << report;
    std::stringstream text;
    text << in.rdbuf();
    std::string output = text.str();

    // Split the report into its states; a conflict shows as a reduction in brackets (not taken)
    // beside the shift of the same token.
    std::vector<std::string> states;
    std::vector<std::string> resolved;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("State ", 0) == 0 && line.find("conflicts") == std::string::npos)
            states.push_back("");
        else if (!states.empty())
            states.back() += line + "\n";
    }
    for (const std::string &state : states) {
        std::size_t bracket = state.find("[reduce using rule");
        if (bracket == std::string::npos)
            continue;
        std::size_t lineStart = state.rfind('\n', bracket) + 1;
        std::string token = state.substr(lineStart, state.find_first_of(' ', state.find_first_not_of(' ', lineStart)) - lineStart);
        token = token.substr(token.find_first_not_of(' '));
        EXPECT_NE(state.find("    " + token + "  shift, and go to state"), std::string::npos) << token;
        EXPECT_EQ(state.find("[reduce using rule", bracket + 1), std::string::npos);
        resolved.push_back(token);
    }
    EXPECT_EQ(states.size(), 444u);
    EXPECT_EQ(resolved, (std::vector<std::string>{"\"else\"", "\"(\""}));
    std::size_t conflictStates = 0;
    for (std::size_t at = output.find(" conflicts: "); at != std::string::npos; at = output.find(" conflicts: ", at + 1))
        conflictStates++;
    EXPECT_EQ(conflictStates, 2u);
    EXPECT_EQ(output.find("reduce/reduce"), std::string::npos);
}

} // namespace
