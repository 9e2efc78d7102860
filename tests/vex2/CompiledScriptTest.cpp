// Compiling and running script text through the engine: compile errors, block lifetimes, the
// compiled-script cache and the context dump of live blocks.
#include "EngineTestSupport.h"

#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXInterCode.h"
#include "VEXInterface.h"
#include "VEXMessage.h"
#include "VEXObject.h"
#include "VEXScriptCache.h"
#include "VEXVariant.h"

#include <string>
#include <vector>

namespace {

// Compiles and runs script text through the engine and checks what is left behind: the error
// raised, the blocks still alive, the cache's entries and the members of the global object. A
// block lives as long as something refers to it, be it the cache, an error or a function that
// script can still reach, so the tests pair a run with counts of live blocks and cached entries. A
// lookup by text and result flag tells whether an expression was kept. The later tests read
// results back from objects, and the last one shuts the engine down in the middle of an
// expression.
class CompiledScriptTest : public EngineTest
{
protected:
    // Answers null once the engine was shut down, so a test must not go through this or Cached()
    // after Shutdown().
    tVEXScriptCache *Cache() { return Engine->GetCache(); }
    // Looks up the block kept for a text; null when there is none. The result flag is part of the
    // key, so the same text can have two entries. The pointer carries no reference of its own: it
    // may dangle once the entry is evicted.
    tVEXScriptBlock *Cached(const char16_t *text, bool withResult)
    {
        return Cache()->Find({ttstr(text), true, withResult});
    }
    // Counts blocks made directly by a test as well as those the engine made for scripts and
    // expressions.
    size_t LiveBlocks() { return Engine->GetScriptBlocks().size(); }
};

// --- Compile errors -------------------------------------------------------------------------------

TEST_F(CompiledScriptTest, CompileErrorRaisesTheFirstErrorWithItsPlace)
{
    try {
        // Two statements are wrong, in the second and third lines, so the test can tell the first
        // error from the last one.
        Engine->ExecuteScript(u"var a = 1;\nb = ;\nc = ;", nullptr, nullptr, nullptr, 0);
        FAIL() << "no error";
    } catch (const eVEXCompileError &e) {
        // An assertion rather than an expectation, because the next check reads element 0.
        ASSERT_FALSE(Console.Lines.empty());
        // The console shows each error with its line; the error raised is the first one.
        EXPECT_EQ(Console.Lines[0], U16(e.GetMessage()) + u" at line 2");
        EXPECT_EQ(e.GetSourceLine(), 1);
        ASSERT_NE(e.GetBlockNoAddRef(), nullptr);
        EXPECT_EQ(e.GetBlockNoAddRef()->GetRefCount(), 1); // only the error holds it now
    }
    // Checked outside the handler: the error object holds the last reference and is destroyed only
    // when the handler ends.
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(CompiledScriptTest, CompileErrorLeavesNoBlockAlive)
{
    // Units that hold the block (functions, classes, properties), completed or still open when the
    // error came: none may keep the block or themselves alive. The sanitizer build checks for leaks.
    const char16_t *const texts[] = {
        u"function f() { return 1; }\nvar x = ;",
        u"function f() { var x = ; }",
        u"function f() { function g() { x = ; } }",
        u"class C { function m() {} property p { getter { return 1; } } }\nx = ;",
        u"var f = function() { return 1; };\n)",
        u"function f(",
    };
    for (const char16_t *text : texts) {
        // Names the failing text in the test's output. Copying each char16_t into a char loses
        // nothing here, as the texts are plain ASCII.
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)).c_str());
        EXPECT_THROW(Engine->ExecuteScript(text), eVEXCompileError);
        EXPECT_EQ(LiveBlocks(), 0u);
        // The same demand on the expression path, with the error inside a function unit that is
        // still open.
        EXPECT_THROW(Engine->EvaluateExpression(ttstr(u"function() { x = ; }")), eVEXCompileError);
        EXPECT_EQ(LiveBlocks(), 0u);
    }
    // The failed expression was compiled once per text in the list, and none of those attempts may
    // have left an entry.
    EXPECT_EQ(Cache()->GetCount(), 0u);
}

TEST_F(CompiledScriptTest, SecondTopLevelUnitIsAnInternalError)
{
    // Only an inconsistent parser opens a unit without parent once the top-level unit was closed.
    tVEXScriptBlock *block = NewBlock();
    // Opening and closing the first unit leaves it as the block's top-level unit with no unit
    // current, which is the state the second opening has to meet.
    block->EnterContext(nullptr, VEX_CONTEXT_TOP_LEVEL);
    block->LeaveContext();
    tVEXInterCodeContext *top = block->GetTopLevelContext();
    ASSERT_NE(top, nullptr);
    try {
        block->EnterContext(nullptr, VEX_CONTEXT_TOP_LEVEL);
        FAIL() << "no error";
    } catch (const eVEXError &e) {
        EXPECT_EQ(U16(e.GetMessage()), U16(VEXInternalError.GetMessage()));
    }
    // The refusal must come before the block's own state changes: the first unit stays the
    // top-level one.
    EXPECT_EQ(block->GetTopLevelContext(), top);
    EXPECT_EQ(block->GetContextCount(), 1); // the refused unit is gone again
    EXPECT_EQ(block->GetCurrentCodeUnit(), nullptr);
}

TEST_F(CompiledScriptTest, EmptyTextDoesNothing)
{
    // The 5 is a marker: it survives only if no empty evaluation writes to the result.
    tVEXVariant r(static_cast<vex_int64>(5));
    Engine->ExecuteScript(ttstr(), &r);
    Engine->EvaluateExpression(ttstr(), &r);
    Engine->EvaluateExpression(ttstr(u""), &r);
    EXPECT_EQ(r.AsInteger(), 5);
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(Cache()->GetCount(), 0u);

    tVEXScriptBlock *block = NewBlock();
    // An empty string and a null pointer are both accepted and leave the block without script,
    // lines or units.
    block->CompileAndRun(&r, u"", nullptr, false);
    block->CompileAndRun(&r, nullptr, nullptr, true);
    EXPECT_EQ(block->GetScript(), nullptr);
    EXPECT_EQ(block->GetLineCount(), 0);
    EXPECT_EQ(block->GetContextCount(), 0);
}

// --- The compiled-script cache --------------------------------------------------------------------

TEST_F(CompiledScriptTest, SameExpressionIsCompiledOnce)
{
    tVEXVariant r;
    Engine->EvaluateExpression(u"1+1", &r);
    tVEXScriptBlock *first = Cached(u"1+1", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 1); // the cache's reference only
    Engine->EvaluateExpression(u"1+1", &r);
    // A second compilation would have made a new block (while the first still lives) and kept it.
    EXPECT_EQ(Cached(u"1+1", true), first);
    EXPECT_EQ(LiveBlocks(), 1u);

    // Without a result variable the code differs: a key of its own.
    Engine->EvaluateExpression(u"1+1");
    // One entry was made with a result and one without, for the same text, hence 2.
    EXPECT_EQ(Cache()->GetCount(), 2u);
    EXPECT_NE(Cached(u"1+1", false), first);
    EXPECT_EQ(LiveBlocks(), 2u);
}

TEST_F(CompiledScriptTest, NamedEvaluationsAndScriptsAreNeverCached)
{
    tVEXVariant r;
    Engine->EvaluateExpression(u"2*3", &r);
    tVEXScriptBlock *kept = Cached(u"2*3", true);
    const ttstr name(u"named.vex");
    // The text is already kept under its unnamed key, yet the named run neither replaces that
    // entry nor adds one; the next line tries the same with a text not kept so far.
    Engine->EvaluateExpression(u"2*3", &r, nullptr, &name, 0);
    Engine->EvaluateExpression(u"4*5", &r, nullptr, &name, 0);
    EXPECT_EQ(Cache()->GetCount(), 1u);
    EXPECT_EQ(Cached(u"2*3", true), kept);
    EXPECT_EQ(Cached(u"4*5", true), nullptr);

    // An empty name is no name.
    const ttstr empty;
    Engine->EvaluateExpression(u"4*5", &r, nullptr, &empty, 0);
    EXPECT_NE(Cached(u"4*5", true), nullptr);

    Engine->ExecuteScript(u"var x = 1;");
    Engine->ExecuteScript(u"var x = 1;");
    // The entries are "2*3" and "4*5"; the script that ran twice added none.
    EXPECT_EQ(Cache()->GetCount(), 2u);
    EXPECT_EQ(LiveBlocks(), 2u); // the two cached expressions
}

TEST_F(CompiledScriptTest, ExpressionsWithUnitsOrDirectivesAreCompiledEveryTime)
{
    tVEXVariant r;
    // A function inside the expression is a unit of its own, whether it is the whole expression or
    // stands in parentheses; either way nothing is kept.
    Engine->EvaluateExpression(u"function() { return 1; }", &r);
    Engine->EvaluateExpression(u"(function() { return 1; })", &r);
    EXPECT_EQ(Cache()->GetCount(), 0u);

    // Each compilation runs the directive: the counter tells how many there were.
    for (int i = 0; i < 3; i++) Engine->EvaluateExpression(u"@set(n = n + 1) 7", &r);
    // Three evaluations raise n from 0 to 3. Had the first been kept, the later ones would have
    // skipped the directive and n would be 1.
    EXPECT_EQ(Engine->GetPreprocessorValue(u"n"), 3);
    EXPECT_EQ(Cache()->GetCount(), 0u);
    // The variable held function values earlier, and a function keeps its block alive, so it is
    // emptied before blocks are counted.
    r.Clear();
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(CompiledScriptTest, CacheForgetsTheLeastRecentlyUsed)
{
    std::vector<ttstr> texts;
    // Makes 65 distinct texts, one more than the 64 entries the cache holds.
    for (int i = 0; i <= 64; i++) texts.emplace_back(static_cast<vex_int>(i)); // "0" .. "64"
    tVEXVariant r;
    for (int i = 0; i < 64; i++) Engine->EvaluateExpression(texts[i], &r);
    EXPECT_EQ(Cache()->GetCount(), 64u);
    Engine->EvaluateExpression(texts[0], &r); // a use protects "0"
    // The 65th text needs room. As "0" was just used again, "1" is now the oldest entry and has to
    // go.
    Engine->EvaluateExpression(texts[64], &r);
    EXPECT_EQ(Cache()->GetCount(), 64u);
    EXPECT_NE(Cached(u"0", true), nullptr);
    EXPECT_EQ(Cached(u"1", true), nullptr);
    EXPECT_NE(Cached(u"2", true), nullptr);
    EXPECT_NE(Cached(u"64", true), nullptr);
    EXPECT_EQ(LiveBlocks(), 64u); // the evicted block is gone

    Engine->Shutdown(); // drops every cached block
    EXPECT_EQ(LiveBlocks(), 0u);
    Engine->EvaluateExpression(texts[3], &r); // after shutdown: nothing happens
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(CompiledScriptTest, AddingAKeptKeyReplacesItsBlock)
{
    tVEXVariant r;
    Engine->EvaluateExpression(u"1+1", &r);
    tVEXScriptBlock *first = Cached(u"1+1", true);
    ASSERT_NE(first, nullptr);
    // Never compiled: the cache only stores the reference, so an empty block will do. It starts
    // with the creator's reference.
    tVEXScriptBlock *second = new tVEXScriptBlock(Engine);
    Cache()->Add({ttstr(u"1+1"), true, true}, second);
    second->Release(); // the cache's reference keeps it
    EXPECT_EQ(Cached(u"1+1", true), second);
    EXPECT_EQ(Cache()->GetCount(), 1u);
    EXPECT_EQ(LiveBlocks(), 1u) << "the block the key held before is released";
    Cache()->Add({ttstr(u"2"), true, false}, second);
    // The same block now stands under two keys, and each entry holds its own reference.
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(U16(Cache()->GetTable().GetNewest()->GetKey().Text), u"2");
}

TEST_F(CompiledScriptTest, ExpressionCompileErrorLeavesTheCacheAsItWas)
{
    tVEXVariant r;
    Engine->EvaluateExpression(u"1", &r);
    // Tried twice, so that a failed text kept by mistake would show on the second attempt, which
    // has to compile and fail again.
    EXPECT_THROW(Engine->EvaluateExpression(u"1 +", &r), eVEXCompileError);
    EXPECT_THROW(Engine->EvaluateExpression(u"1 +", &r), eVEXCompileError);
    EXPECT_EQ(Cache()->GetCount(), 1u);
    EXPECT_EQ(LiveBlocks(), 1u);
}

// --- The context dump with live blocks ------------------------------------------------------------

std::vector<std::u16string> Listing(tVEXInterCodeContext *unit)
{
    std::vector<std::u16string> lines;
    // The lambda captures nothing, so the vector travels through the data pointer. Each line is
    // copied into a string of its own.
    unit->Disassemble([](const vex_char *line, void *data) { static_cast<std::vector<std::u16string> *>(data)->emplace_back(line); },
                      &lines);
    return lines;
}

TEST_F(CompiledScriptTest, ContextDumpListsEveryLiveBlock)
{
    tVEXScriptBlock *named = NewBlock();
    // The line offset of 5 shows up in the dump as "(line +5)" after the name.
    named->AssignName(u"dump.vex", 5);
    named->SetText(u"function f() { return 1; }\nf();");
    named->Compile(named->GetScript(), false, false);
    tVEXScriptBlock *unnamed = NewBlock();
    unnamed->SetText(u"1+2");
    unnamed->Compile(unnamed->GetScript(), true, true);
    // The named block has two units, the top-level code and f; the expression has only its
    // top-level code.
    ASSERT_EQ(named->GetContextCount(), 2);
    ASSERT_EQ(unnamed->GetContextCount(), 1);

    Engine->PrintContextDump(40);

    auto number = [](vex_int64 n) { return U16(ttstr(static_cast<vex_int>(n))); };
    const std::u16string namedLine = u"dump.vex(line +5) " + AddressText(named);
    const std::u16string unnamedLine = u"(no-named script block) " + AddressText(unnamed);
    // The title has 16 characters and is centred in the width of 40: (40 - 16) / 2 = 12 spaces.
    std::vector<std::u16string> expected = {
        std::u16string(40, u'#'),
        std::u16string(12, u' ') + u"VEX Context Dump",
        std::u16string(40, u'#'),
        u"VEX version 2.4.28 (" + U16(VEXGetBuildDateTime()) + u")",
        u"",
        u"Total 2 script block(s)",
        u"",
    };
    // Sums over both blocks for the totals; w and c below are the sums of one block.
    vex_int64 words = 0, constants = 0;
    for (tVEXScriptBlock *block : {named, unnamed}) {
        vex_int64 w = 0, c = 0;
        for (tVEXInterCodeContext *unit : block->GetContexts()) {
            w += unit->GetCodeLength();
            c += unit->DataCount;
        }
        // Makes sure there is code at all, or the size lines would be compared with nothing but
        // zeros.
        ASSERT_GT(w, 0);
        words += w;
        constants += c;
        expected.push_back(block == named ? namedLine : unnamedLine);
        expected.push_back(u"\tCount of contexts      : " + number(block->GetContextCount()));
        expected.push_back(u"\tVM code area size      : " + number(w) + u" words");
        expected.push_back(u"\tVM constant data count : " + number(c));
        expected.push_back(u"");
    }
    // Two units of the named block plus one of the expression.
    expected.push_back(u"Total count of contexts      : 3");
    expected.push_back(u"Total VM code area size      : " + number(words) + u" words");
    expected.push_back(u"Total VM constant data count : " + number(constants));
    expected.push_back(u"");
    for (tVEXScriptBlock *block : {named, unnamed}) {
        const std::u16string &nameLine = block == named ? namedLine : unnamedLine;
        expected.push_back(std::u16string(40, u'-'));
        // The sizes are unsigned, so a line of 40 or more characters must be caught before the
        // subtraction, which would wrap. A line of 30 characters gets (40 - 30) / 2 = 5 spaces.
        const size_t pad = nameLine.size() < 40 ? (40 - nameLine.size()) / 2 : 0;
        expected.push_back(std::u16string(pad, u' ') + nameLine);
        expected.push_back(std::u16string(40, u'-'));
        for (tVEXInterCodeContext *unit : block->GetContexts()) {
            expected.push_back(u"");
            // gcc 12 takes the string library's insertion at the front for an overflow; there is none
            VEX_GCC_IGNORE_BOUNDS
            std::u16string header = u"(" + std::u16string(unit->GetContextTypeName()) + u") ";
            VEX_GCC_IGNORE_END
            if (unit->GetName()) header += unit->GetName();
            // The type's closing bracket is already followed by a space, so a unit without a name
            // has two spaces before its address.
            expected.push_back(header + u" " + AddressText(unit));
            for (const std::u16string &line : Listing(unit)) expected.push_back(line);
        }
        expected.push_back(u"");
        expected.push_back(u"");
    }
    // Compares the whole console, so the order of blocks and units counts as well as the text.
    EXPECT_EQ(Console.Lines, expected);
    // The function's header names it.
    EXPECT_NE(std::find(Console.Lines.begin(), Console.Lines.end(), u"(function) f " + AddressText(named->GetContexts().back())),
              Console.Lines.end());

    // Compiled but never run: the top-level code still holds the function, which holds the block.
    named->ReleaseTopLevelUnlessAlone();
    // Dropping the top-level unit takes the function with it: the count falls from 2 to 0.
    EXPECT_EQ(named->GetContextCount(), 0);
}

// --- Running ---------------------------------------------------------------------------------------

TEST_F(CompiledScriptTest, CachedExpressionRunsAgainWithItsResult)
{
    for (int i = 0; i < 2; i++) {
        // A fresh variable in each round, so the second 42 must come from the kept code and not
        // from the first run.
        tVEXVariant r;
        Engine->EvaluateExpression(u"6*7", &r);
        EXPECT_EQ(r.AsInteger(), 42);
    }
    EXPECT_EQ(Cache()->GetCount(), 1u);
}

TEST_F(CompiledScriptTest, CachedExpressionSurvivesEvictionDuringItsOwnRun)
{
    // Each call evaluates 70 other distinct expressions through the cache: on the second, cached run
    // the running expression's own entry is evicted while its code still runs.
    Engine->ExecuteScript(u"function evalMany(base) {\n"
                          u"    var sum = 0;\n"
                          u"    for (var i = 0; i < 70; i++) sum += (string(base + i) + \"+0\")!;\n"
                          u"    return sum;\n"
                          u"}");
    tVEXVariant r;
    Engine->EvaluateExpression(u"evalMany(1000)", &r);
    // The sum of 1000 + i for i from 0 to 69: 70000 + 2415 = 72415.
    EXPECT_EQ(r.AsInteger(), 70 * 1000 + 69 * 70 / 2);
    // The entry is there although 70 other texts went through the cache during the run: an
    // expression is added after its first run, not before.
    ASSERT_NE(Cached(u"evalMany(1000)", true), nullptr);
    Engine->EvaluateExpression(u"evalMany(1000)", &r);
    EXPECT_EQ(r.AsInteger(), 70 * 1000 + 69 * 70 / 2);
    EXPECT_EQ(Cached(u"evalMany(1000)", true), nullptr); // evicted by its own run
    // The last 64 of the 70 inner texts fill the cache; the outer expression is not added again
    // after a cached run.
    EXPECT_EQ(Cache()->GetCount(), 64u);
}

TEST_F(CompiledScriptTest, FunctionKeepsItsBlockUntilItGoes)
{
    const ttstr name(u"lib.vex");
    Engine->ExecuteScript(u"function answer() { return 42; }", nullptr, nullptr, &name, 0);
    ASSERT_EQ(LiveBlocks(), 1u);
    // A plain pointer without a reference: it is good only until the function is removed below.
    tVEXScriptBlock *block = Engine->GetScriptBlocks()[0];
    EXPECT_EQ(block->GetTopLevelContext(), nullptr); // the top-level code went after the run
    // What remains is the unit of answer itself.
    EXPECT_EQ(block->GetContextCount(), 1);

    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    tVEXVariant r;
    ASSERT_EQ(global->CallMember(0, u"answer", nullptr, &r, 0, nullptr, global), VEX_STATUS_OK);
    EXPECT_EQ(r.AsInteger(), 42);
    // The global object held the last reference to the function, so removing the member frees the
    // function and, through it, the block.
    EXPECT_EQ(global->RemoveMember(0, u"answer", nullptr, global), VEX_STATUS_OK);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(CompiledScriptTest, RunErrorWithFunctionsLeavesOnlyWhatIsReferenced)
{
    EXPECT_THROW(Engine->ExecuteScript(u"function g() {}\nthrow new Exception(\"x\");"), eVEXScriptError);
    // g was made a member of the global object before the throw: it alone keeps the block.
    ASSERT_EQ(LiveBlocks(), 1u);
    // The top-level code is dropped even though the run ended with an error.
    EXPECT_EQ(Engine->GetScriptBlocks()[0]->GetTopLevelContext(), nullptr);
}

} // namespace

namespace {

// Adds reading of integer members to the fixture above, for tests that look at what the code did
// to objects.
class RunningScriptTest : public CompiledScriptTest
{
protected:
    vex_int64 IntegerMember(iVEXDispatch2 *obj, const vex_char *name)
    {
        tVEXVariant v;
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns one.
        EXPECT_EQ(obj->GetMember(0, name, nullptr, &v, obj), VEX_STATUS_OK);
        return v.AsInteger();
    }
};

TEST_F(RunningScriptTest, CodeRunsOnTheGivenObjectOrTheGlobalObject)
{
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    Engine->ExecuteScript(u"var a = 1;\nvar b = a + 1;");
    EXPECT_EQ(IntegerMember(global, u"a"), 1);
    EXPECT_EQ(IntegerMember(global, u"b"), 2);

    iVEXDispatch2 *first = VEXCreateCustomObject();
    iVEXDispatch2 *second = VEXCreateCustomObject();
    // The name b is found on the global object, while "this" is the object handed in: 2 * 10 = 20
    // is stored there.
    Engine->EvaluateExpression(u"this.v = b * 10", nullptr, first);
    // The cached code runs again, on another object.
    Engine->EvaluateExpression(u"this.v = b * 10", nullptr, second);
    // The object is no part of the key, so both runs share one entry.
    EXPECT_EQ(Cache()->GetCount(), 1u);
    EXPECT_EQ(IntegerMember(first, u"v"), 20);
    EXPECT_EQ(IntegerMember(second, u"v"), 20);
    tVEXVariant none;
    // The flag makes a missing member a status to check; v must not have leaked to the global
    // object.
    EXPECT_EQ(global->GetMember(VEX_FLAG_MUST_EXIST, u"v", nullptr, &none, global), VEX_STATUS_MEMBER_NOT_FOUND);
    first->Release();
    second->Release();
}

TEST_F(RunningScriptTest, RunErrorsPassThroughWithTheirPlace)
{
    const ttstr name(u"err.vex");
    try {
        // The text starts at line offset 10 and the throw stands in its second line.
        Engine->ExecuteScript(u"var a = 1;\nthrow new Exception(\"bad\");", nullptr, nullptr, &name, 10);
        FAIL() << "no error";
    } catch (const eVEXScriptError &e) {
        ASSERT_NE(e.GetBlockNoAddRef(), nullptr);
        EXPECT_EQ(e.GetSourceLine(), 11);
        EXPECT_EQ(U16(e.GetBlockNoAddRef()->DescribeSourcePosition(e.GetPosition())), u"err.vex(12)");
        EXPECT_EQ(U16(e.GetBlockNoAddRef()->GetDisplayName()), u"err.vex(line +10)");
    }
    // The script defined no function, so nothing refers to the block once the error is gone.
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(RunningScriptTest, EvalOperatorGoesThroughTheCache)
{
    tVEXVariant r;
    Engine->ExecuteScript(u"var t = \"6*7\";\nvar result = t!;");
    EXPECT_EQ(IntegerMember(Engine->GetGlobalNoAddRef(), u"result"), 42);
    // The operator needs the value, so the entry is found under the key with a result.
    EXPECT_NE(Cached(u"6*7", true), nullptr);
}

TEST_F(RunningScriptTest, ErrorsOfFirstAndLaterRunsOfAnExpression)
{
    Engine->ExecuteScript(u"var fail = true;\nfunction check() { if (fail) throw new Exception(\"no\"); return 5; }");
    tVEXVariant r;
    // A first run that raises keeps nothing.
    EXPECT_THROW(Engine->EvaluateExpression(u"check()", &r), eVEXScriptError);
    EXPECT_EQ(Cached(u"check()", true), nullptr);
    Engine->ExecuteScript(u"fail = false;");
    // The first run to complete is the one that puts the expression into the cache.
    Engine->EvaluateExpression(u"check()", &r);
    EXPECT_EQ(r.AsInteger(), 5);
    tVEXScriptBlock *kept = Cached(u"check()", true);
    ASSERT_NE(kept, nullptr);
    // A cached run that raises leaves the entry in place.
    Engine->ExecuteScript(u"fail = true;");
    EXPECT_THROW(Engine->EvaluateExpression(u"check()", &r), eVEXScriptError);
    EXPECT_EQ(Cached(u"check()", true), kept);
    // The cache's reference is the only one left, so none taken for the run outlived the throw.
    EXPECT_EQ(kept->GetRefCount(), 1);
}

} // namespace

namespace {

// A native function that shuts the engine down while script code runs, as a synchronous
// termination of the program does.
class tShutdownFunction : public tVEXDispatch
{
public:
    explicit tShutdownFunction(tVEX *engine) : Engine(engine) {}
    // Answers only a call of the object itself; a call of a named member is refused without
    // touching the engine. The shutdown comes first and the result is written after it, so the 1
    // shows that the call came back and its result still reached the caller.
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
        Engine->Shutdown();
        if (result) *result = tVEXVariant(static_cast<vex_int64>(1));
        return VEX_STATUS_OK;
    }

private:
    // Borrowed: the function never releases the engine.
    tVEX *Engine;
};

TEST_F(RunningScriptTest, ShutdownDuringAnExpressionLeavesNothingBehind)
{
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    iVEXDispatch2 *shut = new tShutdownFunction(Engine);
    tVEXVariant value(shut);
    // The variant has taken its own reference, so the creator's is given up. Clearing the variant
    // after the member is set leaves the global object as the function's holder.
    shut->Release();
    global->SetMember(VEX_FLAG_CREATE_MEMBER, u"shut", nullptr, &value, global);
    value.Clear();
    tVEXVariant r;
    // The cache goes away while this expression runs, so there is none to add it to when the run
    // completes.
    Engine->EvaluateExpression(u"shut()", &r);
    EXPECT_EQ(r.AsInteger(), 1);
    EXPECT_EQ(Engine->GetCache(), nullptr);
    // The expression's own block must be gone too, although it was running during the shutdown.
    EXPECT_EQ(LiveBlocks(), 0u);
}

} // namespace
