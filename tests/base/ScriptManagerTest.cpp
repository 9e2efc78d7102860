// The script manager over a real engine and a temporary project folder: start, restart, running text,
// expressions and storages, compiling, the message map, the startup script and the error reports.
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXPadForm.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "StorageTestSupport.h"
#include "VEXEngineSwitches.h"
#include "VEXMessage.h"
#include "VEXScriptBlock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace storagetest;

namespace {

// Guards LogLines against a line arriving while it is searched. CatchLog and both search functions
// take it, so none of them may be called with the lock already held.
std::mutex LogMutex;
std::vector<std::u16string> LogLines;

void CatchLog(const ttstr &line)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    std::u16string text(line.c_str());
    // Display lines start with "HH:MM:SS ".
    LogLines.push_back(text.size() > 9 ? text.substr(9) : text);
}

// Compares whole lines without their time prefix. Messages with changing parts or several lines
// need LoggedContaining, which accepts a match anywhere in a line.
bool Logged(const std::u16string &line)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    for (const auto &l : LogLines)
        if (l == line)
            return true;
    return false;
}

bool LoggedContaining(const std::u16string &part)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    for (const auto &l : LogLines)
        if (l.find(part) != std::u16string::npos)
            return true;
    return false;
}

std::u16string Str(const tVEXVariant &v)
{
    return std::u16string(ttstr(v).c_str());
}

class ScriptManagerTest : public StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // The switches are globals that outlive an engine, so they are put back before the
        // restart. Otherwise the new engine would start with what an earlier test had set.
        NYXEngineEvalOnGlobal = NYXEngineWarnNonGlobalEval = NYXEngineUnaryAsteriskCompat = false;
        NYXEngineObjectTracking = NYXEngineDebugMode = false;
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
        // The list is emptied and the callback set only after the restart, so lines logged by the
        // engine's start are not caught and each test sees just its own.
        LogLines.clear();
        NYXSetOnLogCallback(CatchLog);
    }
    void TearDown() override
    {
        // The callback goes first, so lines logged while the engine shuts down no longer reach
        // LogLines.
        NYXSetOnLogCallback(nullptr);
        NYXUninitScriptEngine();
        NYXResetScriptErrorState();
        // Engines of other tests in this process start with the default switches.
        NYXEngineEvalOnGlobal = NYXEngineWarnNonGlobalEval = NYXEngineUnaryAsteriskCompat = false;
        NYXEngineObjectTracking = NYXEngineDebugMode = false;
        StorageFixture::TearDown();
    }
    tVEXVariant Eval(const ttstr &text)
    {
        tVEXVariant v;
        NYXExecuteExpression(text, &v);
        return v;
    }
};

TEST_F(ScriptManagerTest, SecondStartKeepsTheEngineAndItsGlobals)
{
    tVEX *engine = NYXGetScriptEngine();
    NYXExecuteScript(ttstr(u"global.kept = 42;"), nullptr);
    // Starting while an engine runs changes nothing: the pointer stays the same, and a global set
    // before the call is still there. Only NYXRestartScriptEngine gives a new engine.
    NYXInitScriptEngine();
    EXPECT_EQ(NYXGetScriptEngine(), engine);
    EXPECT_EQ(Eval(u"kept").AsInteger(), 42);
}

TEST_F(ScriptManagerTest, AStartAfterAShutdownStartsAFreshEngine)
{
    NYXExecuteScript(ttstr(u"global.gone = 1;"), nullptr);
    NYXUninitScriptEngine();
    ASSERT_EQ(NYXGetScriptEngine(), nullptr);
    NYXInitScriptEngine();
    ASSERT_NE(NYXGetScriptEngine(), nullptr);
    // The old global must be gone, while the built-in class Debug must be there again. Together
    // they show that the engine is new and has its classes registered anew.
    EXPECT_EQ(Str(Eval(u"typeof global.gone")), u"undefined");
    EXPECT_EQ(Str(Eval(u"typeof Debug")), u"Object");
}

TEST_F(ScriptManagerTest, EachRestartReplacesTheRunningEngine)
{
    NYXExecuteScript(ttstr(u"global.gone = 1;"), nullptr);
    NYXRestartScriptEngine();
    NYXRestartScriptEngine();
    ASSERT_NE(NYXGetScriptEngine(), nullptr);
    // After two restarts the manager's own reference must be the only one left. A higher count
    // would mean that something kept a reference which the shutdown does not give back.
    EXPECT_EQ(NYXGetScriptEngine()->GetRefCount(), 1);
    EXPECT_EQ(Str(Eval(u"typeof global.gone")), u"undefined");
    EXPECT_EQ(Str(Eval(u"typeof Debug")), u"Object");
    iVEXDispatch2 *global = NYXGetScriptDispatch();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, NYXGetScriptEngine()->GetGlobalNoAddRef());
    // NYXGetScriptDispatch adds a reference for its caller, unlike GetGlobalNoAddRef, so it has to
    // be released here or the global object would outlive its engine.
    global->Release();
}

TEST_F(ScriptManagerTest, WithoutEngineRunnersRaiseTheInternalError)
{
    NYXUninitScriptEngine();
    NYXUninitScriptEngine(); // a second shutdown does nothing
    EXPECT_EQ(NYXGetScriptEngine(), nullptr);
    EXPECT_EQ(NYXGetScriptDispatch(), nullptr);
    // The source file does exist, so the two storage runners cannot fail for want of it and the
    // error they raise comes from the missing engine.
    Make("a.vex", "1");
    const std::function<void()> runners[] = {
        [] { NYXExecuteScript(ttstr(u"1"), nullptr); },
        [] { NYXExecuteExpression(ttstr(u"1"), nullptr); },
        [] { NYXExecuteBytecode(nullptr, 0, nullptr, nullptr, nullptr); },
        [] { NYXExecuteStorage(ttstr(u"a.vex"), nullptr, false, nullptr); },
        [] { NYXCompileStorage(ttstr(u"a.vex"), false, false, ttstr(u"a.bin"), false); },
    };
    // The message is formatted with an empty second part, which leaves the fixed beginning. Each
    // runner adds its own detail after it, so only that many characters of the error are compared.
    std::u16string prefix = std::u16string(NYXFormatMessage(NYXInternalError, ttstr(u"core/base/ScriptMgnIntf"),
                                                            ttstr(u"")).c_str());
    for (const auto &run : runners)
    {
        std::u16string error = ErrorOf(run);
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << N(ttstr(error.c_str()));
    }
    NYXDumpScriptEngine(); // offered only while an engine runs: nothing happens
    // The compile call failed for want of an engine and must not have created its destination on
    // the way.
    EXPECT_FALSE(Exists("a.bin"));
}

TEST_F(ScriptManagerTest, EngineSwitchOptionsAreCaseSensitive)
{
    struct Row
    {
        const char16_t *Name, *Value;
        bool *Switch;
        bool Expected;
    } rows[] = {
        {u"-evalcontext", u"Global", &NYXEngineEvalOnGlobal, false},
        {u"-evalcontext", u"global", &NYXEngineEvalOnGlobal, true},
        {u"-unaryaster", u"COMPAT", &NYXEngineUnaryAsteriskCompat, false},
        {u"-unaryaster", u"compat", &NYXEngineUnaryAsteriskCompat, true},
        {u"-debug", u"Yes", &NYXEngineObjectTracking, false},
    };
    for (const Row &row : rows)
    {
        // The switches are cleared for each row, so a true left by the row before cannot pass for
        // the effect of this one.
        NYXEngineEvalOnGlobal = NYXEngineWarnNonGlobalEval = NYXEngineUnaryAsteriskCompat = false;
        NYXEngineObjectTracking = NYXEngineDebugMode = false;
        // The option has to be on the command line before the restart, because it is looked at
        // when the engine starts.
        NYXSetCommandLine(row.Name, ttstr(row.Value));
        NYXRestartScriptEngine();
        EXPECT_EQ(*row.Switch, row.Expected) << N(ttstr(row.Name)) << "=" << N(ttstr(row.Value));
        // The command line outlives both the engine and the test, so the option gets a value that
        // turns nothing on before the next row or test starts an engine.
        NYXSetCommandLine(row.Name, ttstr(u"off"));
    }
    EXPECT_FALSE(LoggedContaining(std::u16string(ttstr(NYXWarnDebugOptionEnabled).c_str())));
}

TEST_F(ScriptManagerTest, ScriptsAndExpressionsGetNameOffsetAndContext)
{
    tVEXVariant v;
    NYXExecuteScript(ttstr(u"var a = 6; return a * 7;"), &v);
    EXPECT_EQ(v.AsInteger(), 42);
    try
    {
        NYXExecuteScript(ttstr(u"\nthrow 1;"), ttstr(u"named"), 10, nullptr);
        FAIL();
    }
    catch (const eVEXScriptError &e)
    {
        EXPECT_EQ(std::u16string(e.GetBlockNoAddRef()->GetName()), u"named");
        EXPECT_EQ(e.GetSourceLine(), 11);
    }
    NYXExecuteScript(ttstr(u"global.ctx = %[v: 5];"), nullptr);
    tVEXVariant ctx = Eval(u"ctx");
    // The dictionary is passed as the context, so "this.v" finds 5 and the expression gives 6. The
    // variable ctx keeps the object alive during the call, as AsObjectNoAddRef adds no reference.
    NYXExecuteExpression(ttstr(u"this.v + 1"), ctx.AsObjectNoAddRef(), &v);
    EXPECT_EQ(v.AsInteger(), 6);
}

TEST_F(ScriptManagerTest, ExpressionsRunWithTheConsoleOffAndPutItBack)
{
    iVEXConsoleOutput *console = NYXGetScriptEngine()->GetConsoleOutput();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(Eval(u"1+1").AsInteger(), 2);
    EXPECT_EQ(NYXGetScriptEngine()->GetConsoleOutput(), console);
    // "(nothing raised)" is what ErrorOf answers when the action ends normally. A plain string and
    // an Exception object are both thrown, since the console has to be put back on either way out.
    EXPECT_NE(ErrorOf([] { NYXExecuteExpression(ttstr(u"1 + (throw 'x')"), nullptr); }), u"(nothing raised)");
    EXPECT_NE(ErrorOf([] { NYXExecuteExpression(ttstr(u"throw new Exception('x')"), nullptr); }),
              u"(nothing raised)");
    EXPECT_EQ(NYXGetScriptEngine()->GetConsoleOutput(), console);
}

TEST_F(ScriptManagerTest, StoragesRunAsTextExpressionOrByteCode)
{
    Make("sub/x.vex", "global.ran = 'text'; return 7;");
    Make("sum.vex", "1+2");
    Make("err.vex", "\n\nthrow 'bad';");
    // Relative names are looked up from the current directory, so "x.vex" is found in sub only
    // after this call. It is set back to the root below for the remaining files.
    NYXSetCurrentDirectory(W("file://." + Root + "/sub/"));
    tVEXVariant v;
    NYXExecuteStorage(ttstr(u"x.vex"), &v, false, nullptr);
    EXPECT_EQ(v.AsInteger(), 7);
    EXPECT_EQ(Str(Eval(u"ran")), u"text");

    NYXSetCurrentDirectory(W("file://." + Root + "/"));
    NYXExecuteStorage(ttstr(u"sum.vex"), &v, true, nullptr);
    EXPECT_EQ(v.AsInteger(), 3);
    // The block is named by the file name alone.
    try
    {
        NYXExecuteStorage(ttstr(u"file://." + W(Root) + u"/err.vex"), nullptr, false, nullptr);
        FAIL();
    }
    catch (const eVEXScriptError &e)
    {
        EXPECT_EQ(std::u16string(e.GetBlockNoAddRef()->GetName()), u"err.vex");
        EXPECT_EQ(e.GetSourceLine(), 2);
    }
    // A byte-code image under a script's name runs as byte code.
    NYXCompileStorage(ttstr(u"sum.vex"), true, false, ttstr(u"img.vex"), true);
    // Every byte-code image starts with these seven characters. The next call runs the file
    // through the ordinary storage runner although its name ends like a script's, so the content
    // decides how it is run.
    EXPECT_EQ(ReadFile(Path("img.vex")).substr(0, 7), "VEX2100");
    NYXExecuteStorage(ttstr(u"img.vex"), &v, false, nullptr);
    EXPECT_EQ(v.AsInteger(), 3);
    // "o" and digits start reading at that byte.
    Make("ofs.vex", "garbage;;;42");
    // "garbage;;;" is ten bytes long, so "o10" starts reading at "42". Without the offset the file
    // would not be a valid expression.
    NYXExecuteStorage(ttstr(u"ofs.vex"), &v, true, u"o10");
    EXPECT_EQ(v.AsInteger(), 42);

    EXPECT_EQ(ErrorOf([] { NYXExecuteStorage(ttstr(u"missing.vex"), nullptr, false, nullptr); }),
              std::u16string(NYXFormatMessage(NYXCannotFindStorage, ttstr(u"missing.vex")).c_str()));
}

TEST_F(ScriptManagerTest, FailedCompileKeepsTheOldDestination)
{
    Make("good.vex", "var a = 1;");
    Make("bad.vex", "var = ;");
    Make("out.bin", "old");
    // The compile fails while the source is parsed, the next one because the source is missing. In
    // both cases the old file has to stay whole, so the destination may be replaced only once a
    // compile has succeeded.
    EXPECT_NE(ErrorOf([] { NYXCompileStorage(ttstr(u"bad.vex"), false, false, ttstr(u"out.bin"), false); }),
              u"(nothing raised)");
    EXPECT_EQ(ReadFile(Path("out.bin")), "old");
    EXPECT_NE(ErrorOf([] { NYXCompileStorage(ttstr(u"nothere.vex"), false, false, ttstr(u"out.bin"), false); }),
              u"(nothing raised)");
    EXPECT_EQ(ReadFile(Path("out.bin")), "old");
    NYXCompileStorage(ttstr(u"good.vex"), false, false, ttstr(u"out.bin"), false);
    EXPECT_EQ(ReadFile(Path("out.bin")).substr(0, 7), "VEX2100");
}

TEST_F(ScriptManagerTest, MessageMapListsEveryMessageEscaped)
{
    std::u16string text(NYXGetMessageMapText().c_str());
    const std::u16string head = u"{\r\n\tvar r = System.assignMessage;\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.back(), u'}');
    std::u16string line = u"\tr(\"NYXWriteError\", \"" + std::u16string(ttstr(NYXWriteError).c_str()) + u"\");\r\n";
    EXPECT_NE(text.find(line), std::u16string::npos);
    EXPECT_EQ(text.find(u"\n\""), std::u16string::npos) << "a line break inside a text is written as \\n";

    NYXCreateMessageMapFile(ttstr(u"msgmap.vex"));
    EXPECT_TRUE(Exists("msgmap.vex"));
    // Run again with an assignMessage that changes nothing, the file is valid script.
    NYXExecuteScript(ttstr(u"global.System = %[assignMessage: function(n, t) { global.count++; }]; global.count = 0;"),
                     nullptr);
    NYXExecuteStorage(ttstr(u"msgmap.vex"), nullptr, false, nullptr);
    // Each line of the map calls the counting function once, so the count shows both that the file
    // parses as script and that it lists well over a hundred messages.
    EXPECT_GT(Eval(u"count").AsInteger(), 100);
    EXPECT_EQ(std::u16string(ttstr(NYXWriteError).c_str()), std::u16string(NYXWriteError.GetMessage()));
}

TEST_F(ScriptManagerTest, StartupScriptLogsBeginAndEnd)
{
    Make("startup.vex", "Debug.message('hello from startup');");
    NYXExecuteStartupScript();
    // The two "(info)" lines frame the script's own output. The second one is written only when
    // the script ends normally, which the next test uses to tell a failed start.
    EXPECT_TRUE(Logged(u"(info) Loading startup script : startup.vex"));
    EXPECT_TRUE(Logged(u"hello from startup"));
    EXPECT_TRUE(Logged(u"(info) Startup script ended."));
    EXPECT_FALSE(NYXGetScriptErrorReported());
}

TEST_F(ScriptManagerTest, FailingStartupScriptIsReportedAndNotEnded)
{
    Make("startup.vex", "var a = 1;\r\nthrow new Exception('broken start');\r\n");
    // A capture has to be ended by GetCapturedStderr before another may start, so the startup
    // script is run between the two and nothing is checked until the text has been taken.
    testing::internal::CaptureStderr();
    NYXExecuteStartupScript();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Logged(u"(info) Loading startup script : startup.vex"));
    EXPECT_FALSE(Logged(u"(info) Startup script ended."));
    EXPECT_TRUE(NYXGetScriptErrorReported());
    // An uncaught error also turns off the delivery of system events. The script error state is
    // process-wide, which is why SetUp and TearDown both reset it.
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
    EXPECT_NE(err.find("wyfr: "), std::string::npos) << err;
    EXPECT_NE(err.find("broken start"), std::string::npos) << err;
    // a read-only pad at the failing line, the message as its status
    ASSERT_EQ(NYXGetScriptErrorPads().size(), 1u);
    TNYXPadForm *pad = NYXGetScriptErrorPads()[0];
    // The pad counts lines and columns from 1: the throw stands at the start of the second line,
    // so the caret shows "2 : 1", while GetSourceLine on the same place would answer 1.
    EXPECT_EQ(std::u16string(pad->GetCaretStatus().c_str()), u"2 : 1");
    EXPECT_NE(std::u16string(pad->GetStatusText().c_str()).find(u"broken start"), std::u16string::npos);
    EXPECT_EQ(std::u16string(pad->GetCaption().c_str()), u"スクリプトエディタ (例外通知)");
    EXPECT_TRUE(pad->GetReadOnly());
    EXPECT_TRUE(pad->GetVisible());
    EXPECT_TRUE(pad->FreeOnClose);
    EXPECT_FALSE(pad->GetExecButtonEnabled());
    EXPECT_TRUE(LoggedContaining(u"trace : "));
    EXPECT_TRUE(LoggedContaining(u"startup"));
}

TEST_F(ScriptManagerTest, DumpGoesToTheDumpFileAndConsoleComesBack)
{
    iVEXConsoleOutput *console = NYXGetScriptEngine()->GetConsoleOutput();
    NYXDumpScriptEngine();
    // The same console object has to be in place after the dump. If it were not put back, later
    // messages of the engine would no longer reach the log.
    EXPECT_EQ(NYXGetScriptEngine()->GetConsoleOutput(), console);
}

// --- Reports -------------------------------------------------------------------------------------------

class ScriptReportTest : public ScriptManagerTest
{
protected:
    // Gives back what the report wrote to stderr. The work's exception has to be handled inside
    // the call: one that passed through would skip the end of the capture and disturb the next
    // one.
    std::string Run(const vex_char *origin, const std::function<void()> &work)
    {
        testing::internal::CaptureStderr();
        NYXCatchAndShowScriptException(origin, work);
        return testing::internal::GetCapturedStderr();
    }
    // Replaces the global System by a dictionary holding just the handler. The answer is script
    // source placed after "return", so "true", "0" and "void" are evaluated by the engine. The
    // handler also keeps the exception in global.got for the test to look at.
    void SetHandler(const char16_t *answer)
    {
        NYXExecuteScript(ttstr(u"global.System = %[exceptionHandler: function(e) { global.got = e; return ") +
                             answer + u"; }];",
                         nullptr);
    }
};

TEST_F(ScriptReportTest, HandlerTakingTheExceptionStopsTheReport)
{
    SetHandler(u"true");
    std::string err = Run(u"startup", [] { NYXExecuteScript(ttstr(u"throw 'x';"), nullptr); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(Str(Eval(u"got")), u"x");
    // A handler that answers true takes over the error completely: events keep running, no pad
    // opens and the error does not count as reported.
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
    EXPECT_TRUE(NYXGetScriptErrorPads().empty());
    EXPECT_FALSE(NYXGetScriptErrorReported());
}

TEST_F(ScriptReportTest, HandlerAnsweringFalseLeavesTheFullReport)
{
    for (const char16_t *answer : {u"0", u"void"})
    {
        // Clears the pads of the round before. Otherwise the second answer would find two pads and
        // the count of one would fail.
        NYXResetScriptErrorState();
        SetHandler(answer);
        std::string err = Run(u"event", [] { NYXExecuteScript(ttstr(u"\n\nthrow 'y';"), ttstr(u"blk"), 5, nullptr); });
        EXPECT_NE(err.find("wyfr: "), std::string::npos);
        ASSERT_EQ(NYXGetScriptErrorPads().size(), 1u);
        const TNYXPadForm *pad = NYXGetScriptErrorPads()[0];
        // The caret goes by the text shown in the pad, where the throw is on the third line. The
        // line offset of 5 given to the script plays no part here.
        EXPECT_EQ(std::u16string(pad->GetCaretStatus().c_str()), u"3 : 1");
        // The script was given with "\n" alone; the pad holds it with "\r\n" line ends.
        EXPECT_EQ(std::u16string(pad->GetText().c_str()), u"\r\n\r\nthrow 'y';");
        EXPECT_EQ(std::u16string(pad->GetCaption().c_str()), std::u16string(ttstr(NYXExceptionCDPName).c_str()));
        EXPECT_TRUE(NYXGetSystemEventDisabledState());
    }
}

TEST_F(ScriptReportTest, NativeErrorReachesHandlerAsExceptionWithoutTrace)
{
    SetHandler(u"true");
    Run(u"event", [] { NYXThrowExceptionMessage(NYXCannotFindStorage, ttstr(u"q.vex")); });
    // The handler gets an Exception object made from the native error, with the formatted text as
    // its message. No script was running when it was raised, so its trace stays empty.
    EXPECT_EQ(Str(Eval(u"got.message")),
              std::u16string(NYXFormatMessage(NYXCannotFindStorage, ttstr(u"q.vex")).c_str()));
    EXPECT_EQ(Eval(u"got instanceof 'Exception'").AsInteger(), 1);
    EXPECT_EQ(Eval(u"got.trace == ''").AsInteger(), 1);
}

TEST_F(ScriptReportTest, ForeignExceptionsBecomeReportedMessages)
{
    // None of these carries a script position: a standard exception, bare wide and narrow strings,
    // and an engine error without a block. Each must still be caught, turned into text and
    // reported.
    struct Row
    {
        std::function<void()> Throw;
        const char *Message;
    } rows[] = {
        {[] { throw std::runtime_error("std failure"); }, "std failure"},
        {[] { throw u"wide text"; }, "wide text"},
        {[] { throw "narrow text"; }, "narrow text"},
        {[] { throw eVEXError(ttstr(u"engine error")); }, "engine error"},
    };
    for (const Row &row : rows)
    {
        NYXResetScriptErrorState();
        std::string err = Run(u"event", row.Throw);
        EXPECT_NE(err.find(row.Message), std::string::npos) << err;
        EXPECT_TRUE(NYXGetScriptErrorReported());
        EXPECT_TRUE(NYXGetScriptErrorPads().empty()) << "no script position, no pad";
        EXPECT_TRUE(LoggedContaining(std::u16string(ttstr(NYXScriptExceptionRaised).c_str()) + u"\n" +
                                     std::u16string(ttstr(row.Message).c_str())));
    }
}

TEST_F(ScriptReportTest, EditorAndCompactOriginsSkipTheHandler)
{
    // The handler would take any exception, so a report appearing all the same proves that it was
    // not asked for these two origins.
    SetHandler(u"true");
    for (const char16_t *origin : {u"Compact Event", u"Script Editor"})
    {
        NYXResetScriptErrorState();
        std::string err = Run(origin, [] { NYXExecuteScript(ttstr(u"throw 'z';"), nullptr); });
        EXPECT_NE(err.find("wyfr: "), std::string::npos);
        EXPECT_TRUE(NYXGetScriptErrorReported());
        EXPECT_TRUE(LoggedContaining(std::u16string(u"<-- ") + origin));
    }
}

TEST_F(ScriptReportTest, ErrorInByteCodeOpensNoPad)
{
    Make("e.vex", "throw 'from image';");
    // The script is compiled first so that the error comes from an image. An image has no source
    // text to show, so the error is reported but no pad opens.
    NYXCompileStorage(ttstr(u"e.vex"), false, false, ttstr(u"e.img"), false);
    Run(u"event", [] { NYXExecuteStorage(ttstr(u"e.img"), nullptr, false, nullptr); });
    EXPECT_TRUE(NYXGetScriptErrorReported());
    EXPECT_TRUE(NYXGetScriptErrorPads().empty());
}

TEST_F(ScriptReportTest, HandlerRaisingIsReportedItself)
{
    NYXExecuteScript(ttstr(u"global.System = %[exceptionHandler: function(e) { throw new Exception('nested'); }];"), nullptr);
    // The text on stderr has to hold the error raised by the handler itself. A failing handler
    // therefore neither hides the problem nor is called again without end.
    std::string err = Run(u"event", [] { NYXExecuteScript(ttstr(u"throw 'outer';"), nullptr); });
    EXPECT_NE(err.find("nested"), std::string::npos) << err;
}

TEST_F(ScriptReportTest, DuringUninitNothingIsLoggedOrShown)
{
    NYXSetSystemUninitBegun(true);
    std::string err = Run(u"event", [] { NYXExecuteScript(ttstr(u"throw 'late';"), nullptr); });
    EXPECT_EQ(err, "");
    EXPECT_FALSE(LoggedContaining(u"late"));
    EXPECT_TRUE(NYXGetScriptErrorPads().empty());
    // Although nothing is logged or shown once the shutdown has begun, the delivery of events is
    // still turned off.
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
}

TEST_F(ScriptReportTest, SilentUnwindPassesThrough)
{
    // The function is called directly and not through Run, because the exception leaves it and
    // would skip the end of the stderr capture.
    EXPECT_THROW(NYXCatchAndShowScriptException(u"event", [] { throw eVEXSilent(); }), eVEXSilent);
    EXPECT_FALSE(NYXGetScriptErrorReported());
}

} // namespace

namespace {

TEST_F(ScriptManagerTest, StartupConstantsAreGlobalAndPositive)
{
    // The value 2147483648 is 0x80000000, one more than a signed 32-bit number can hold. It has to
    // reach scripts as a positive 64-bit integer, so the column is 64 bits wide. The cursor
    // constant with -22 shows that values meant to be negative stay so.
    struct Row
    {
        const char16_t *Expression;
        vex_int64 Value;
    } rows[] = {
        {u"clScrollBar", 2147483648LL},
        {u"clInfoBk", 0x80000018LL},
        {u"crHBeam", 1},
        {u"crSizeAll", -22},
        {u"ltOpaque == ltCoverRect", 1},
        {u"omAlpha == ltAlpha", 1},
        {u"omPsExclusion", 28},
        {u"dfAlpha", 0},
        {u"dfAddAlpha", 4},
        {u"ssRepeat", 128},
        {u"fsfUseFontFace", 0x100},
        {u"imageTagLayerType['psdodge5'].type", 22},
        {u"imageTagLayerType['rect'].type", 1},
        {u"imageTagLayerType['psexcl'].type", 28},
        {u"VK_HANGUL == VK_KANA && VK_KANA == 0x15", 1},
        {u"VK_KANJI", 0x19},
        {u"VK_Z", 0x5A},
        {u"VK_F24", 0x87},
        {u"VK_OEM_CLEAR", 0xFE},
        {u"VK_PAD10", 0x1C9},
        {u"VK_PADANY", 0x1DF},
        {u"clAll", 100},
        {u"gcsAuto", -1},
        {u"tpmNoAnimation", 0x4000},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Eval(row.Expression).AsInteger(), row.Value) << N(ttstr(row.Expression));
    // Defined again by every new engine.
    NYXExecuteScript(ttstr(u"global.clScrollBar = 0;"), nullptr);
    // The script has overwritten the constant, which the engine allows. The restart must bring
    // back the original value, as constants belong to the engine's global object.
    NYXRestartScriptEngine();
    EXPECT_EQ(Eval(u"clScrollBar").AsInteger(), 2147483648LL);
}

} // namespace

namespace {

// Scripts.* from script code: each row runs a statement list and compares the text of its result, or of
// the error it raises.
TEST_F(ScriptManagerTest, ScriptsClassFromScripts)
{
    Make("a.vex", "return this.v;");
    Make("sum.vex", "1+2");
    Make("bad.vex", "var = ;");
    Make("img.bin", "old");
    auto errorText = [](const tVEXMessageHolder &m) { return std::u16string(ttstr(m).c_str()); };
    // The order matters for the last row: it compiles into "img.bin" and runs the result, and the
    // check after the error table expects that image to be still there.
    struct Row
    {
        const char16_t *Script;
        std::u16string Expected;
    } rows[] = {
        {u"return Scripts.eval('1+1');", u"2"},
        {u"return Scripts.execStorage('a.vex', void, %[v: 'ctx']);", u"ctx"},
        {u"return Scripts.evalStorage('sum.vex');", u"3"},
        {u"return Scripts.getTraceString();", u""},
        {u"return Scripts.getClassNames(new Array())[0];", u"Array"},
        {u"var o = %[]; Scripts.setCallMissing(o); Scripts.setCallMissing(null); return 'ok';", u"ok"},
        {u"Scripts.dump(1, 2); return 'ok';", u"ok"},
        {u"Scripts.compileStorage('sum.vex', 'img.bin', 1, 0, 1); return Scripts.execStorage('img.bin');", u"3"},
    };
    for (const Row &row : rows)
    {
        tVEXVariant v;
        std::u16string error = ErrorOf([&] { NYXExecuteScript(ttstr(row.Script), &v); });
        EXPECT_EQ(error, u"(nothing raised)") << N(ttstr(row.Script));
        EXPECT_EQ(Str(v), row.Expected) << N(ttstr(row.Script));
    }
    struct ErrorRow
    {
        const char16_t *Script;
        std::u16string Part; // a part of the error's text
    } errors[] = {
        {u"new Scripts();", errorText(NYXCannotCreateInstance)},
        {u"Scripts.execStorage();", u""},
        {u"Scripts.compileStorage('a.vex');", u""},
        {u"Scripts.execStorage('a.vex', '', 3);", u""},
        {u"Scripts.getClassNames(null);", u""},
        {u"Scripts.compileStorage('bad.vex', 'img.bin');", u""},
    };
    for (const ErrorRow &row : errors)
    {
        std::u16string error = ErrorOf([&] { NYXExecuteScript(ttstr(row.Script), nullptr); });
        EXPECT_NE(error, u"(nothing raised)") << N(ttstr(row.Script));
        EXPECT_NE(error.find(row.Part), std::u16string::npos) << N(ttstr(row.Script));
    }
    // The last error row tried to compile a broken script into this same file, so finding the
    // image's first characters here shows that the good image was left in place.
    EXPECT_EQ(ReadFile(Path("img.bin")).substr(0, 7), "VEX2100") << "the failed compile kept the last image";
    // exec names the block and moves its lines by the offset.
    try
    {
        NYXExecuteScript(ttstr(u"Scripts.exec('throw 1;', 'test', 10);"), nullptr);
        FAIL();
    }
    catch (const eVEXScriptError &e)
    {
        EXPECT_EQ(std::u16string(e.GetBlockNoAddRef()->GetName()), u"test");
        EXPECT_EQ(e.GetSourceLine(), 10); // 0-based: the first line reported as line 11
    }
}

} // namespace

namespace {

TEST_F(ScriptManagerTest, DebugOptionLogsItsWarningAndTracksObjects)
{
    NYXSetCommandLine(u"-debug", ttstr(u"yes"));
    NYXRestartScriptEngine();
    // Set back right after the restart, because the command line stays for the whole process. The
    // running engine has already taken the option, so both switches remain on until TearDown
    // clears them.
    NYXSetCommandLine(u"-debug", ttstr(u"no"));
    EXPECT_TRUE(NYXEngineObjectTracking);
    EXPECT_TRUE(NYXEngineDebugMode);
    std::u16string warning(ttstr(NYXWarnDebugOptionEnabled).c_str());
    // Counts exact matches, as the warning has to appear once for the start and not once for each
    // of the two switches the option turns on.
    vex_int count = 0;
    for (const auto &line : LogLines)
        count += line == warning;
    EXPECT_EQ(count, 1);
    // The trace is taken inside a function called from the script, so there is a call to describe
    // at that moment. It is kept in a global to be read afterwards.
    NYXExecuteScript(ttstr(u"function f() { global.t = Scripts.getTraceString(); } f();"), nullptr);
    EXPECT_NE(Str(Eval(u"t")), u"");
}

TEST_F(ScriptManagerTest, CompactEventsNeedAnEngine)
{
    NYXExecuteScript(ttstr(u"global.s = 'kept' + 'text';"), nullptr);
    NYXGetScriptEngineCompactCallback().OnCompact(5);
    NYXGetScriptEngineCompactCallback().OnCompact(100);
    EXPECT_EQ(Str(Eval(u"s")), u"kepttext");
    NYXUninitScriptEngine();
    // The callback object can be called at any time, even after the engine is gone, so it has to
    // look for a running engine on each event.
    NYXGetScriptEngineCompactCallback().OnCompact(100); // nothing to compact, nothing fails
}

} // namespace

namespace {

TEST_F(ScriptManagerTest, EngineWarningsReachTheLogExceptFromExpressions)
{
    // The switches are set directly and no restart follows, so the engine already running has to
    // take notice of them.
    NYXEngineEvalOnGlobal = NYXEngineWarnNonGlobalEval = true;
    std::u16string warning(ttstr(VEXWarnEvalOperator).c_str());
    // The "!" behind a string evaluates it, and inside a function the context is not the global
    // one, which is what the warning is about. Expressions run with the console off, so the
    // warning is lost here; the same construct in a script reaches the log.
    NYXExecuteExpression(ttstr(u"(function() { return '1+1'!; })()"), nullptr);
    EXPECT_FALSE(LoggedContaining(warning));
    NYXExecuteScript(ttstr(u"function g() { return '2+2'!; } g();"), nullptr);
    EXPECT_TRUE(LoggedContaining(warning));
}

} // namespace
