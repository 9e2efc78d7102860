// Generated scripts of every statement and expression form, nested and mixed with stray tokens that
// send the parser into error recovery: compiling them never crashes, and every unit of a script that
// compiles has jumps that land on its own instructions.
#include "CodeGenHarness.h"

#include "VEXError.h"
#include "VEXGccWarnings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace codegen_test;

namespace {

// Writes random script text by recursive descent. Each grammar method takes its nesting depth d,
// passes a larger one to nested parts and falls back to simpler text past a limit, which is what
// ends the recursion. Every choice draws from the one engine, so adding or moving a Pick changes
// the scripts that follow.
class tScriptMaker
{
public:
    explicit tScriptMaker(unsigned seed) : Random(seed) {}

    std::string Script()
    {
        std::string s;
        for (int i = 1 + Pick(6); i > 0; i--)
            s += Statement(0);
        return s;
    }

private:
    // Gives 0 to n - 1, and n must be positive. Used as a condition it is true in n - 1 of n
    // draws: Pick(2) is an even choice, Pick(3) holds two times in three.
    int Pick(int n) { return static_cast<int>(Random() % static_cast<unsigned>(n)); }
    template <std::size_t N>
    const char *OneOf(const char *const (&items)[N])
    {
        // The table size is deduced from the array, so a new entry is drawn without any other
        // change.
        return items[Pick(static_cast<int>(N))];
    }

    std::string Primary(int d)
    {
        static const char *const leaves[] = {"a", "b", "x", "1", "2.5", "'s'", "this", "global", "void", "super",
                                             "[]", "%[]", "/r/g", ".m", "null"};
        // Past depth 4 a leaf is certain, and above that it still comes up two times in three,
        // which keeps expressions short. Expr relies on this: beyond its own limit it calls
        // Primary with the same d, which then cannot recurse.
        if (d > 4 || Pick(3))
            return OneOf(leaves);
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        switch (Pick(9))
        {
        // The empty place between the two commas is deliberate input: an array element left out,
        // as in "[a, , b]". Case 3 does the same with a call argument.
        case 0: return "[" + Expr(d + 1) + ", , " + Expr(d + 1) + "]";
        case 1: return "%[" + Expr(d + 1) + " => " + Expr(d + 1) + ", k: 1]";
        case 2: return "function(q, r = " + Expr(d + 1) + ", *) { return " + Expr(d + 1) + "; }";
        case 3: return Primary(d + 1) + "(" + Expr(d + 1) + ", , " + Expr(d + 1) + "*, *)";
        case 4: return Primary(d + 1) + "(...)";
        case 5: return "new " + Primary(d + 1) + "()";
        case 6: return Primary(d + 1) + ".p";
        case 7: return Primary(d + 1) + "[" + Expr(d + 1) + "]";
        default: return "(" + Expr(d + 1) + ")";
        }
        VEX_GCC_IGNORE_END
    }

    std::string Expr(int d)
    {
        static const char *const binary[] = {"+",  "-",  "*",  "/",  "\\", "%",   "==",  "!=",  "===",        "!==",
                                             "<",  ">",  "<=", ">=", "&&", "||",  "&",   "|",   "^",          "<<",
                                             ">>", ">>>", "=", "+=", "-=", "||=", "&&=", "<->", "instanceof", "incontextof"};
        // Word operators carry their own space, so "typeof " before "a" does not run together into
        // one name. " isvalid" has it in front for the same reason.
        static const char *const prefix[] = {"!", "~", "-", "+", "++", "--", "delete ", "typeof ", "#", "$",
                                             "int ", "real ", "string ", "&", "*", "invalidate "};
        static const char *const postfix[] = {"++", "--", "!", " isvalid"};
        if (d > 5)
            return Primary(d);
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        switch (Pick(8))
        {
        case 0: case 1: return Expr(d + 1) + " " + OneOf(binary) + " " + Expr(d + 1);
        case 2: return OneOf(prefix) + Expr(d + 1);
        case 3: return Primary(d + 1) + OneOf(postfix);
        case 4: return Expr(d + 1) + " ? " + Expr(d + 1) + " : " + Expr(d + 1);
        // The parentheses keep this comma from being taken as a separator when the expression
        // lands in an argument list or an array.
        case 5: return "(" + Expr(d + 1) + ", " + Expr(d + 1) + ")";
        default: return Primary(d);
        }
        VEX_GCC_IGNORE_END
    }

    std::string Block(int d)
    {
        std::string s = "{ ";
        // The count is drawn once, from 0 to 3, so empty blocks occur as well.
        for (int i = Pick(4); i > 0; i--)
            s += Statement(d + 1);
        return s + "} ";
    }

    std::string Statement(int d)
    {
        static const char *const stray[] = {"}", "{", ")", "else", "catch", "(", "var", "=", "case 3:"};
        // Ends the nesting of statements. Block passes d + 1 to its statements, so the cases that
        // call Block(d) also get here.
        if (d > 5)
            return Expr(3) + "; ";
        // Drawn before the case is known, so it uses up random numbers even where the statement
        // ignores it. Starting at depth 2 leaves fewer levels than starting at 0.
        std::string e = Expr(2);
        switch (Pick(20))
        {
        case 0: return "if (" + e + ") " + Statement(d + 1);
        case 1: return "if (" + e + ") " + Statement(d + 1) + " else " + Statement(d + 1);
        case 2: return "while (" + e + ") " + Statement(d + 1);
        case 3: return "do " + Statement(d + 1) + " while (" + e + "); ";
        case 4:
            return "for (" + std::string(Pick(2) ? "var i = 0" : "") + "; " + (Pick(2) ? e : "") + "; " +
                   (Pick(2) ? Expr(2) : "") + ") " + Statement(d + 1);
        // Chosen without regard to the surroundings, so either may stand outside a loop.
        case 5: return Pick(2) ? "break; " : "continue; ";
        case 6:
            // The default section sits between two cases, so the generated tests have to pass over
            // it to reach case 2, while case 1 can fall through into it.
            return "switch (" + e + ") { case 1: " + Statement(d + 1) + " default: " + Statement(d + 1) +
                   " case 2: " + Statement(d + 1) + "} ";
        case 7: return "try " + Block(d) + " catch" + (Pick(2) ? "(e) " : " ") + Block(d);
        case 8: return "return " + (Pick(2) ? e : "") + "; ";
        case 9: return "throw " + e + "; ";
        case 10: return "var v" + std::to_string(Pick(3)) + (Pick(2) ? " = " + e : "") + "; ";
        case 11: return "function f" + std::to_string(Pick(3)) + "(a, b = " + e + ") " + Block(d);
        case 12:
            return "class C" + std::to_string(Pick(3)) + (Pick(2) ? " extends " + e + (Pick(2) ? ", B" : "") : "") +
                   " " + Block(d);
        case 13: return "property p { getter { return " + e + "; } setter(v) " + Block(d) + " } ";
        case 14: return "with (" + e + ") " + Statement(d + 1);
        case 15: return Block(d);
        // A stray token comes from one in four of these draws, 1 in 80 overall. More of them would
        // leave fewer scripts that compile and reach the jump check.
        case 16: return Pick(4) ? "debugger; " : std::string(OneOf(stray)) + " ";
        default: return e + "; ";
        }
    }

    std::mt19937 Random;
};

TEST(CodeGenRobustness, GeneratedScriptsCompileSoundlyOrFail)
{
    // The fixed seed lets a failing script come up again in the next run of the same build.
    tScriptMaker maker(20261214);
    int clean = 0;
    for (int i = 0; i < 400; i++)
    {
        std::string source = maker.Script();
        tCompileBlock block(source);
        try
        {
            block.Compile();
        }
        catch (const eVEX &)
        {
            continue; // a constant fold that cannot be done fails the compilation
        }
        // Scripts with reported errors only had to get through Compile without crashing; their
        // jumps are not checked.
        if (block.ErrorCount)
            continue;
        clean++;
        // Units holds nested functions, classes and accessors besides the top level, so their
        // jumps are checked too.
        for (tVEXInterCodeContext *unit : block.Units)
            EXPECT_EQ(CheckJumps(unit), "") << source;
    }
    // Without this the test would pass even if no script compiled and no jump was ever checked.
    EXPECT_GT(clean, 0);
}

} // namespace
