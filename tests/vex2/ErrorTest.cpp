/*
 * Checks what engine errors carry when they are raised: the message, the script block with its
 * reference count, the position and line, the trace, and the echo printed in debug mode. The
 * fixture installs host hooks that work on fake blocks and units, so errors can be raised without
 * running a script. The fakes travel through the error code as cast pointers and are cast back
 * inside the hooks. Hooks, debug mode and message texts outlive a single test, so whatever changes
 * them has to put them back.
 */
#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Text(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

// Stand-ins for script blocks and code units: the exceptions only pass them to the host's hooks.
struct FakeBlock
{
    std::u16string Name;
    // Starts at zero because the fixture holds no counted reference, so the number is exactly what
    // live exceptions hold.
    int Refs = 0;
};

struct FakeContext
{
    FakeBlock *Block;
    std::u16string Description; // what the unit says for any code position
};

// The result is only a handle: it may be compared or handed to the hooks, but must not be
// dereferenced as a real block, since a FakeBlock lies behind it.
tVEXScriptBlock *AsBlock(FakeBlock *b)
{
    return reinterpret_cast<tVEXScriptBlock *>(b);
}

FakeBlock *FromBlock(tVEXScriptBlock *b)
{
    return reinterpret_cast<FakeBlock *>(b);
}

tVEXInterCodeContext *AsContext(FakeContext *c)
{
    return reinterpret_cast<tVEXInterCodeContext *>(c);
}

FakeContext *FromContext(tVEXInterCodeContext *c)
{
    return reinterpret_cast<FakeContext *>(c);
}

// Lives at namespace scope because the hook lambdas capture nothing and still have to reach it;
// SetUp empties it for each test.
std::vector<std::u16string> Console;

// Every test runs with a fake host: blocks count references, a source position p is on line p / 10,
// code position c of a unit is source position c * 10, and warnings are collected.
class ErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the fake hooks are installed, or TearDown would restore the fakes.
        Saved = VEXGetScriptHostHooks();
        tVEXScriptHostHooks hooks;
        hooks.AddRefBlock = [](tVEXScriptBlock *b) { FromBlock(b)->Refs++; };
        hooks.ReleaseBlock = [](tVEXScriptBlock *b) { FromBlock(b)->Refs--; };
        hooks.DescribeSourcePosition = [](tVEXScriptBlock *b, vex_int pos) {
            // The line is written as one digit counted from 1, so position 23 gives "(3)". This
            // holds for positions 0 to 89 only; 90 would go past '9'. SourcePosToLine below counts
            // from 0 instead.
            std::u16string s = FromBlock(b)->Name + u"(" + std::u16string(1, u'0' + pos / 10 + 1) + u")";
            return ttstr(s.c_str());
        };
        hooks.SourcePosToLine = [](tVEXScriptBlock *, vex_int pos) { return pos / 10; };
        hooks.PrintWarningToConsole = [](tVEXScriptBlock *, const ttstr &line) { Console.push_back(Text(line)); };
        hooks.GetContextBlock = [](tVEXInterCodeContext *c) { return AsBlock(FromContext(c)->Block); };
        hooks.CodePosToSourcePos = [](tVEXInterCodeContext *, vex_int codepos) { return codepos * 10; };
        hooks.DescribeContextPosition = [](tVEXInterCodeContext *c, vex_int) {
            return ttstr(FromContext(c)->Description.c_str());
        };
        VEXSetScriptHostHooks(hooks);
        Console.clear();
        NYXEngineDebugMode = false;
    }

    void TearDown() override
    {
        NYXEngineDebugMode = false;
        VEXSetScriptHostHooks(Saved);
        EXPECT_EQ(Block.Refs, 0) << "every exception copy released its block";
    }

    tVEXScriptHostHooks Saved;
    FakeBlock Block{u"a.vex"};
};

// Runs the callable and returns the text of the eVEX it throws. If nothing is thrown the test is
// marked failed, but an empty string is returned so the caller can go on; an exception outside the
// eVEX family passes through.
template <typename F> std::u16string MessageOf(F &&raise)
{
    try {
        raise();
    } catch (const eVEX &e) {
        return Text(e.GetMessage());
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

} // namespace

TEST_F(ErrorTest, StatusCodesBecomeMessages)
{
    struct Case
    {
        vex_int32 status;
        const vex_char *member;
        std::u16string message;
    };
    // A member name matters only for -1001: without one a separate message is used, and a name
    // that is itself "%1" must appear as it is, not be expanded again. Other negative codes print
    // as 32-bit two's complement hex, so -1000 becomes FFFFFC18. The values -1000 and -1009 lie
    // just outside the known range on either side.
    const Case cases[] = {
        {-1001, u"foo", u"メンバ \"foo\" が見つかりません"},
        {-1001, u"%1", u"メンバ \"%1\" が見つかりません"},
        {-1001, nullptr, VEXMemberNotFoundNoNameGiven.GetDefaultMessage()},
        {-1002, nullptr, VEXNotImplemented.GetDefaultMessage()},
        {-1003, u"foo", VEXInvalidParam.GetDefaultMessage()},
        {-1004, nullptr, VEXBadParamCount.GetDefaultMessage()},
        {-1005, nullptr, VEXInvalidType.GetDefaultMessage()},
        {-1006, nullptr, VEXInvalidObject.GetDefaultMessage()},
        {-1007, nullptr, VEXAccessDenyed.GetDefaultMessage()},
        {-1008, nullptr, VEXNativeClassCrash.GetDefaultMessage()},
        {-1, nullptr, u"Unknown failure : FFFFFFFF"},
        {-2, nullptr, u"Unknown failure : FFFFFFFE"},
        {-1000, nullptr, u"Unknown failure : FFFFFC18"},
        {-1009, u"foo", u"Unknown failure : FFFFFC0F"},
        {INT32_MIN, nullptr, u"Unknown failure : 80000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        try {
            VEXThrowFromErrorCode(c.status, c.member);
            ADD_FAILURE() << "nothing was raised";
        } catch (const eVEXVariantError &) {
            ADD_FAILURE() << "a status becomes a plain engine error";
        } catch (const eVEXError &e) {
            EXPECT_EQ(Text(e.GetMessage()), c.message);
        }
    }
    // Zero and positive statuses count as success, up to the largest value, and must not throw
    // even when a member name is given.
    for (vex_int32 status : {0, 1, 2, 5, INT32_MAX})
        EXPECT_NO_THROW(VEXThrowFromErrorCode(status, u"foo"));
}

TEST_F(ErrorTest, StatusMessagesFollowAssignedTexts)
{
    ASSERT_TRUE(VEXAssignMessage(u"VEXInvalidObject", u"X"));
    ASSERT_TRUE(VEXAssignMessage(u"VEXMemberNotFound", u"%1 missing, %1!"));
    // Both texts are collected while the replacements are in force and compared only after the
    // defaults are back, so a failed comparison cannot leave altered messages for later tests.
    std::u16string invalid = MessageOf([] { VEXThrowFromErrorCode(-1006); });
    std::u16string member = MessageOf([] { VEXThrowFromErrorCode(-1001, u"m"); });
    VEXAssignMessage(u"VEXInvalidObject", VEXInvalidObject.GetDefaultMessage());
    VEXAssignMessage(u"VEXMemberNotFound", VEXMemberNotFound.GetDefaultMessage());
    EXPECT_EQ(invalid, u"X");
    EXPECT_EQ(member, u"m missing, m!");
}

TEST_F(ErrorTest, ClassesAndMessages)
{
    EXPECT_EQ(MessageOf([] { throw eVEX(); }), u"No-named exception");
    EXPECT_EQ(MessageOf([] { VEXThrowVariantError(u"bad value"); }), u"bad value");
    EXPECT_EQ(MessageOf([] { VEXThrowError(ttstr(u"plain")); }), u"plain");
    EXPECT_EQ(MessageOf([] { VEXThrowError(static_cast<const vex_char *>(nullptr)); }), u"");
    EXPECT_THROW(VEXThrowVariantError(ttstr(u"v")), eVEXVariantError);
    EXPECT_THROW(VEXThrowError(VEXRangeError), eVEXError);
    EXPECT_EQ(MessageOf([] { VEXThrowError(VEXRangeError); }), u"値が範囲外です");
    EXPECT_THROW(VEXThrowCompileError(u"c", AsBlock(&Block), 0), eVEXCompileError);
    EXPECT_THROW(VEXThrowScriptError(u"s", AsBlock(&Block), 0), eVEXScriptError);

    // The silent exception is no engine error: a handler for eVEX does not see it.
    bool silent = false;
    try {
        try {
            throw eVEXSilent();
        } catch (const eVEX &) {
            ADD_FAILURE();
        }
    } catch (const eVEXSilent &) {
        silent = true;
    }
    EXPECT_TRUE(silent);
}

TEST_F(ErrorTest, ScriptErrorsCarryBlockPositionAndLine)
{
    FakeContext unit{&Block, u"a.vex(4)[function f]"};
    try {
        VEXThrowScriptError(ttstr(u"boom"), AsContext(&unit), 3);
    } catch (const eVEXScriptError &e) {
        EXPECT_EQ(Text(e.GetMessage()), u"boom");
        EXPECT_EQ(e.GetBlockNoAddRef(), AsBlock(&Block));
        EXPECT_EQ(e.GetPosition(), 30);
        EXPECT_EQ(e.GetSourceLine(), 3);
        EXPECT_TRUE(e.GetTrace().IsEmpty());
        EXPECT_EQ(Block.Refs, 1);
        eVEXScriptError copy = e;
        EXPECT_EQ(Block.Refs, 2);
        // Assigning an error without a block must drop the reference the copy held, taking the
        // count from 2 to 1. With no block there is nothing to look a line up in, so it reads 0.
        copy = eVEXScriptError(ttstr(u"other"), nullptr, 0);
        EXPECT_EQ(Block.Refs, 1);
        EXPECT_EQ(copy.GetSourceLine(), 0);
    }
    // The caught exception is destroyed when its handler ends, which gives back the last
    // reference.
    EXPECT_EQ(Block.Refs, 0);
    EXPECT_TRUE(Console.empty()) << "no echo outside debug mode";
}

// The limit is tested against the length before an entry is added, so the entry that crosses 1500
// is kept whole. An entry here has 27 characters and each later one adds a separator of 5: 47
// entries make 1499, the 48th still fits the rule and makes 1531, and all further calls return
// false. The upper bound of 1500 + 5 + 27 is therefore just missed.
TEST_F(ErrorTest, TraceStopsGrowingAtTheLimit)
{
    // A script error leaving 400 nested functions.
    FakeContext unit{&Block, u"a.vex(12)[function recurse]"};
    const size_t entry = unit.Description.size();
    eVEXScriptError error(ttstr(u"deep"), AsBlock(&Block), 0);
    size_t appended = 0;
    for (int depth = 0; depth < 400; depth++) {
        size_t before = error.GetTrace().GetLen();
        bool added = error.AppendTrace(AsContext(&unit), depth);
        EXPECT_EQ(added, before < 1500);
        appended += added;
    }
    size_t length = error.GetTrace().GetLen();
    EXPECT_GE(length, 1500u);
    EXPECT_LT(length, 1500u + 5 + entry);
    EXPECT_EQ(length, appended * entry + (appended - 1) * 5);
    std::u16string trace = Text(error.GetTrace());
    EXPECT_EQ(trace.substr(0, entry + 5), unit.Description + u" <-- ");

    EXPECT_FALSE(error.AppendTrace(ttstr(u"more")));
    EXPECT_EQ(error.GetTrace().GetLen(), length);
}

// A separator is written whenever the trace already has text, even if the new entry is empty. The
// first empty entry thus leaves no mark, while the one between "inner" and "outer" shows as two
// separators in a row.
TEST_F(ErrorTest, TraceEntriesAndEmptyTexts)
{
    eVEXScriptError error(ttstr(u"e"), nullptr, 0);
    EXPECT_TRUE(error.AppendTrace(ttstr()));
    EXPECT_TRUE(error.GetTrace().IsEmpty()) << "nothing to separate yet";
    EXPECT_TRUE(error.AppendTrace(ttstr(u"inner")));
    EXPECT_TRUE(error.AppendTrace(ttstr()));
    EXPECT_TRUE(error.AppendTrace(ttstr(u"outer")));
    EXPECT_EQ(Text(error.GetTrace()), u"inner <--  <-- outer");
}

TEST_F(ErrorTest, DebugModeEchoesErrorsWithTheirPlace)
{
    FakeContext unit{&Block, u"a.vex(2)[function g]"};
    struct Case
    {
        // Takes both a block and a unit so that all three ways of raising fit one table; each
        // lambda uses just the one it needs.
        void (*raise)(tVEXScriptBlock *, tVEXInterCodeContext *);
        std::u16string echo;
    };
    const Case cases[] = {
        {[](tVEXScriptBlock *b, tVEXInterCodeContext *) { VEXThrowCompileError(u"syntax", b, 23); },
         u"syntax at a.vex(3)"},
        {[](tVEXScriptBlock *b, tVEXInterCodeContext *) { VEXThrowScriptError(u"script", b, 0); },
         u"script at a.vex(1)"},
        {[](tVEXScriptBlock *, tVEXInterCodeContext *c) { VEXThrowScriptError(u"unit", c, 1); },
         u"unit at a.vex(2)[function g]"},
    };
    NYXEngineDebugMode = true;
    for (const Case &c : cases) {
        Console.clear();
        std::u16string message = MessageOf([&] { c.raise(AsBlock(&Block), AsContext(&unit)); });
        // Cutting the echo at " at " leaves the bare message, so "syntax at a.vex(3)" is compared
        // as "syntax".
        EXPECT_EQ(message, c.echo.substr(0, c.echo.find(u" at "))) << "the message itself is unchanged";
        EXPECT_EQ(Console, std::vector<std::u16string>{c.echo});
    }
    // Plain engine errors have no place and are not echoed.
    Console.clear();
    MessageOf([] { VEXThrowError(u"plain"); });
    EXPECT_TRUE(Console.empty());
}

// A host that installs nothing: the hooks stand in, blocks are not counted, no place is found and the
// debug echo goes nowhere.
TEST_F(ErrorTest, WithoutAHostErrorsCarryNoPlace)
{
    // Replaces the fixture's fakes with default-constructed hooks; TearDown still puts the saved
    // ones back.
    VEXSetScriptHostHooks(tVEXScriptHostHooks{});
    NYXEngineDebugMode = true;
    FakeContext unit{&Block, u"a.vex(2)[function g]"};
    try {
        VEXThrowScriptError(ttstr(u"script"), AsBlock(&Block), 25);
    } catch (const eVEXScriptError &e) {
        EXPECT_EQ(Text(e.GetMessage()), u"script");
        EXPECT_EQ(e.GetBlockNoAddRef(), AsBlock(&Block));
        EXPECT_EQ(e.GetSourceLine(), 0);
        EXPECT_EQ(Block.Refs, 0);
        // Copying and assigning have to work with the default hooks as well, where no reference is
        // counted.
        eVEXScriptError copy = e;
        copy = e;
    }
    try {
        VEXThrowScriptError(ttstr(u"unit"), AsContext(&unit), 3);
    } catch (eVEXScriptError &e) {
        // The block of a unit is known only through a hook, so without a host both block and
        // position stay empty, unlike the case above where the block was passed in directly.
        EXPECT_EQ(e.GetBlockNoAddRef(), nullptr);
        EXPECT_EQ(e.GetPosition(), 0);
        // The append is accepted because the trace is below its limit, yet the description is
        // empty and adds no text.
        EXPECT_TRUE(e.AppendTrace(AsContext(&unit), 3));
        EXPECT_TRUE(e.GetTrace().IsEmpty());
    }
    EXPECT_TRUE(Console.empty());
}
