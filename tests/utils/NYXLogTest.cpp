// The log: in-memory lines and their trimming, important lines, the log file's exact layout (first
// start, reopening, a second start), the dump file, logging from several threads, shutdown, the
// Debug class's joining of values, and the at-exit order.
//
// File logging starts once per process and the log ends at shutdown, so every case that depends on
// that state runs in a child process of its own (a gtest death test ending with status 0); the
// parent checks the files the child left. The child is this program started again for the one case
// (gtest's "threadsafe" style), not a fork: a fork would inherit what the cases before left in this
// process (a log file started by an error report, options, at-exit handlers, threads).
#include "NYXAtExit.h"
#include "NYXDebugClass.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXStorages.h"
#include "VEXCommandLineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

// Runs body in a child process started afresh; the test fails when the child reports a failure or dies.
#define IN_CHILD(body)                                                                                      \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                        \
    EXPECT_EXIT(                                                                                           \
        {                                                                                                  \
            body;                                                                                          \
            std::exit(::testing::Test::HasFailure() ? 1 : 0);                                              \
        },                                                                                                 \
        ::testing::ExitedWithCode(0), "")

// The case's folder, made by the parent; the child, which runs the case again from its start, takes
// the folder of its parent.
class tTempFolder
{
public:
    // Mixed case on purpose: storage names are lower-cased, the file must land in the real folder.
    tTempFolder() : Child(!GTEST_FLAG_GET(internal_run_death_test).empty())
    {
        // The case's name keeps the folders of different cases apart within one test process.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Both processes must arrive at the same path: with a parent of process id 4242, getpid()
        // there and getppid() in the child both give "WyfrLog.4242.<case>".
        Path = (std::filesystem::temp_directory_path() /
                ("WyfrLog." + std::to_string(Child ? getppid() : getpid()) + "." + name))
                   .string();
        std::error_code ec;
        // The child skips this by the short circuit, so it does not wipe what the parent prepared.
        // The parent first removes leftovers of an earlier process with the same id, as
        // create_directory returns false for a folder that exists. A failure leaves Path empty,
        // which the cases assert against.
        if (!Child && (std::filesystem::remove_all(Path, ec), !std::filesystem::create_directory(Path, ec)))
            Path.clear();
    }
    // The parent reads the files after the child has ended, so removing the folder is left to the
    // parent.
    ~tTempFolder()
    {
        std::error_code ec;
        if (!Child)
            std::filesystem::remove_all(Path, ec);
    }
    const bool Child;
    std::string Path;
    std::string StorageName() const { return "file://." + Path + "/"; }
    std::string LogFile() const { return Path + "/wyfr.console.log"; }
};

// Binary mode keeps CR LF and the byte-order mark as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of a UTF-16LE file (after its byte-order mark), split at CR LF, as UTF-8.
std::vector<std::string> Utf16Lines(const std::string &bytes, size_t start = 2)
{
    std::u16string text;
    // Low byte first: 0x41 0x00 gives 'A'. The casts to unsigned char keep bytes from 0x80 up from
    // being sign-extended into the high half, and an odd byte at the end is dropped.
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    std::vector<std::string> lines;
    size_t pos = 0;
    // After the loop pos stands behind the last CR LF, so anything left over is an unfinished
    // line: "a\r\nb\r\n" moves pos from 0 to 3 to 6, the text's size. Empty input gives no lines
    // and no failure, so callers check the contents themselves.
    for (size_t end; (end = text.find(u"\r\n", pos)) != std::u16string::npos; pos = end + 2)
        lines.push_back(U8(ttstr(text.substr(pos, end - pos).c_str())));
    EXPECT_EQ(pos, text.size()) << "the file does not end with CR LF";
    return lines;
}

// Always eight characters, which LinesFromManyThreadsAllArrive relies on for its offsets. The
// seconds may reach 60, as in a leap second.
const std::string Stamp = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]";

// regex_match wants the whole line to fit, so a pattern with a free end needs its own ".*" and
// literal special characters must be escaped.
void ExpectLine(const std::string &line, const std::string &pattern)
{
    EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << "line \"" << line << "\" !~ " << pattern;
}

// Runs VEX statements with Debug registered, as vexrun does.
void RunScript(const char16_t *script)
{
    tVEXCommandLineHost host;
    NYXAddDebugToCommandLineHost(host);
    NYXSetOnLogCallback(nullptr);
    EXPECT_EQ(host.Run([&] { host.Engine()->ExecuteScript(ttstr(script)); }), 0);
}

// A child is a fresh process and inherits no storage system, so each body that uses a folder calls
// this before it sets the log's location.
void StartStorages()
{
    NYXInitStorageSystem();
}

TEST(LogFile, FirstStartWritesTheExactLayout)
{
    // The child runs the case from here too, but the macro's std::exit ends it after the body; the
    // checks below IN_CHILD are the parent's.
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    IN_CHILD({
        StartStorages();
        NYXAddLog(ttstr(u"before"));
        NYXAddImportantLog(ttstr(u"important one"));
        std::string script = "Debug.logLocation = \"" + folder.StorageName() + "\"; Debug.startLogToFile();";
        RunScript(ttstr(script.c_str()).c_str());
        NYXAddLog(ttstr(u"after"));
        // A second start, with clear, does nothing.
        NYXStartLogToFile(true);
        NYXAddLog(ttstr(u"last"));
    });

    std::string bytes = ReadBytes(folder.LogFile());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::vector<std::string> lines = Utf16Lines(bytes);
    const std::string eq(78, '='), dash(78, '-');
    // canonical throws for a missing file, so the size check above has to come first. It also
    // resolves symbolic links, in case the temporary folder is reached through one.
    std::string real = std::filesystem::canonical(folder.LogFile()).string();

    // The path becomes part of a regular expression, so its special characters get a backslash:
    // the dots in "wyfr.console.log" turn into "\.".
    const std::vector<std::string> header = {
        "", "", "", eq, eq, "",
        "Logging to " + std::regex_replace(real, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + " started on .+"};
    ASSERT_GT(lines.size(), header.size());
    for (size_t i = 0; i < header.size(); i++)
        ExpectLine(lines[i], header[i]);

    // Then each section up to its empty line: the important lines (ours last: the line logged before
    // and the version lines Debug logs when it is made); the rule; the last lines; the new lines.
    auto section = [&](size_t &at) {
        // Leaves at behind the empty line that ended the section. The increment also happens at
        // the end of the file, so a section that runs to the last of 40 lines leaves at as 41.
        std::vector<std::string> out;
        while (at < lines.size() && !lines[at].empty())
            out.push_back(lines[at++]);
        at++;
        return out;
    };
    auto expectTail = [](const std::vector<std::string> &got, const std::vector<std::string> &patterns) {
        ASSERT_GE(got.size(), patterns.size());
        for (size_t i = 0; i < patterns.size(); i++)
            ExpectLine(got[got.size() - patterns.size() + i], patterns[i]);
    };
    size_t at = header.size();
    std::vector<std::string> important = section(at);
    for (const std::string &line : important)
        ExpectLine(line, Stamp + " ! .*");
    expectTail(important, {Stamp + " ! important one", Stamp + " ! Wayfarer2 .*",
                           Stamp + " ! バージョン情報の詳細は Ctrl \\+ F12 で閲覧できます"});
    // An empty section here means a second empty line directly after the one that closed the
    // important lines.
    EXPECT_EQ(section(at), std::vector<std::string>{});
    EXPECT_EQ(section(at), std::vector<std::string>{dash});
    std::vector<std::string> last = section(at);
    EXPECT_LE(last.size(), 100u);
    // Important lines are repeated among the last lines, here without their "!".
    expectTail(last, {Stamp + " before", Stamp + " important one", Stamp + " Wayfarer2 .*", Stamp + " バージョン.*"});
    std::vector<std::string> rest = section(at);
    // Holds when the last section ran to the end of the file, with no empty line in it. Exactly
    // two lines then show that the second start neither cleared the file nor wrote another header.
    EXPECT_EQ(at, lines.size() + 1);
    ASSERT_EQ(rest.size(), 2u);
    ExpectLine(rest[0], Stamp + " after");
    ExpectLine(rest[1], Stamp + " last");
}

TEST(LogFile, ReopeningAddsAHeaderAndNoSecondMark)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    IN_CHILD({
        StartStorages();
        ttstr name(folder.StorageName().c_str());
        NYXSetLogLocation(name);
        NYXStartLogToFile(false);
        NYXAddLog(ttstr(u"first"));
        NYXSetLogLocation(name); // closes the file; the next line opens it again
        NYXAddLog(ttstr(u"second"));
        EXPECT_EQ(U8(NYXGetLogLocation()), U8(NYXNormalizeStorageName(name)));
    });

    std::string bytes = ReadBytes(folder.LogFile());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::vector<std::string> lines = Utf16Lines(bytes);
    int headers = 0;
    for (const std::string &line : lines) {
        // Utf16Lines skips the first two bytes, so a mark seen here was written again at
        // reopening; U+FEFF is EF BB BF in UTF-8.
        EXPECT_EQ(line.find("\xEF\xBB\xBF"), std::string::npos) << "a second byte-order mark";
        headers += line.rfind("Logging to ", 0) == 0;
    }
    EXPECT_EQ(headers, 2);
    // Guards the unsigned subtraction below. The last nine lines are the eight patterns and
    // "second", so a reopened file gets the header but not the sections of important and last
    // lines.
    ASSERT_GE(lines.size(), 9u);
    const std::string eq(78, '=');
    std::vector<std::string> patterns = {Stamp + " first", "", "", "", eq, eq, "", "Logging to .*"};
    for (size_t i = 0; i < patterns.size(); i++)
        ExpectLine(lines[lines.size() - 9 + i], patterns[i]);
    ExpectLine(lines.back(), Stamp + " second");
}

TEST(LogFile, StartWithClearTruncatesAnOldFile)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the child starts. The child repeats the write when it runs the case again, still
    // ahead of its body.
    std::ofstream(folder.LogFile(), std::ios::binary) << "old contents";
    IN_CHILD({
        StartStorages();
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        NYXStartLogToFile(true);
    });
    std::string bytes = ReadBytes(folder.LogFile());
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.find("old contents"), std::string::npos);
}

TEST(LogFile, OptionsApplyWhenTheFolderIsSet)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    std::ofstream(folder.LogFile(), std::ios::binary) << "old contents";
    // The options are set first and checked after NYXSetLogLocation, which applies them: "clear"
    // for -forcelog starts the file without a call of NYXStartLogToFile, and the changed -logerror
    // shows after the location is set a second time.
    IN_CHILD({
        StartStorages();
        NYXSetCommandLine(u"-forcelog", ttstr(u"clear"));
        NYXSetCommandLine(u"-logerror", ttstr(u"no"));
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        EXPECT_TRUE(NYXIsLoggingToFile());
        EXPECT_FALSE(NYXGetLogToFileOnError());
        EXPECT_FALSE(NYXGetClearLogFileOnError());
        NYXSetCommandLine(u"-logerror", ttstr(u"clear"));
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        EXPECT_TRUE(NYXGetLogToFileOnError());
        EXPECT_TRUE(NYXGetClearLogFileOnError());
    });
    std::string bytes = ReadBytes(folder.LogFile());
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.find("old contents"), std::string::npos);
}

TEST(LogFile, OtherOptionValuesChangeNothing)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    // With these values the settings stay as a fresh process has them: no logging to the file,
    // start on error, no clearing. The line therefore stays in memory and no file appears.
    IN_CHILD({
        StartStorages();
        NYXSetCommandLine(u"-forcelog", ttstr(u"Yes"));
        NYXSetCommandLine(u"-logerror", ttstr(u"yes"));
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        EXPECT_FALSE(NYXIsLoggingToFile());
        EXPECT_TRUE(NYXGetLogToFileOnError());
        EXPECT_FALSE(NYXGetClearLogFileOnError());
        NYXAddLog(ttstr(u"memory only"));
    });
    EXPECT_FALSE(std::filesystem::exists(folder.LogFile()));
}

TEST(LogFile, AnErrorStartsTheFileUnlessSwitchedOff)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    // Switched off comes first, because logging that has started lasts for the rest of the process
    // and would hide the difference.
    IN_CHILD({
        StartStorages();
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        NYXSetLogToFileOnError(false);
        NYXOnError();
        EXPECT_FALSE(NYXIsLoggingToFile());
        NYXSetLogToFileOnError(true);
        NYXOnError();
        EXPECT_TRUE(NYXIsLoggingToFile());
    });
    EXPECT_TRUE(std::filesystem::exists(folder.LogFile()));
}

TEST(LogFile, NoFolderMeansNoFileButTheMemoryLogGoesOn)
{
    // NYXIsLoggingToFile answers true although no folder was set, so it tells that logging was
    // started, not that a file is open.
    IN_CHILD({
        NYXStartLogToFile(false);
        NYXAddLog(ttstr(u"kept in memory"));
        EXPECT_TRUE(NYXIsLoggingToFile());
        EXPECT_NE(U8(NYXGetLastLogLines(1)).find("kept in memory"), std::string::npos);
    });
}

TEST(LogFile, LinesFromManyThreadsAllArrive)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    IN_CHILD({
        StartStorages();
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        NYXStartLogToFile(false);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++)
            threads.emplace_back([t] {
                for (int i = 0; i < 150; i++)
                    NYXAddLog(ttstr(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str()));
            });
        for (std::thread &th : threads)
            th.join();
    });
    // Every line whole, on a line of its own.
    std::vector<std::string> seen;
    for (const std::string &line : Utf16Lines(ReadBytes(folder.LogFile())))
        if (line.find(" thread ") == 8)
            seen.push_back(line.substr(9));
    // The threads interleave in any order, so both lists are sorted before they are compared; a
    // torn, missing or doubled line among the 600 still makes them differ.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected;
    for (int t = 0; t < 4; t++)
        for (int i = 0; i < 150; i++)
            expected.push_back("thread " + std::to_string(t) + " line " + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST(LogFile, DumpGoesBesideTheLogAndIsReported)
{
    tTempFolder folder;
    ASSERT_FALSE(folder.Path.empty());
    IN_CHILD({
        StartStorages();
        NYXSetLogLocation(ttstr(folder.StorageName().c_str()));
        NYXOpenDumpFile();
        NYXGetDumpOutputGateway()->PrintLine(u"dumped line");
        NYXGetDumpOutputGateway()->PrintLineOther(u"other line");
        NYXCloseDumpFile();
        std::string last = U8(NYXGetLastLogLines(1));
        EXPECT_NE(last.find(" Dumped to " + folder.Path + "/wyfr.dump.txt\r\n"), std::string::npos) << last;
        // Without an open dump file the gateway writes nothing and closing logs nothing.
        NYXGetDumpOutputGateway()->PrintLine(u"dropped");
        NYXCloseDumpFile();
        EXPECT_EQ(U8(NYXGetLastLogLines(1)), last);
    });
    std::string bytes = ReadBytes(folder.Path + "/wyfr.dump.txt");
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // Dump lines carry no time stamp and the file has no header. "dropped" would show here as a
    // third line.
    EXPECT_EQ(Utf16Lines(bytes), (std::vector<std::string>{"dumped line", "other line"}));
}

size_t LinesKept()
{
    // The number asked for is far above the 2147 lines the log may hold, so this returns all of
    // them; each ends with CR LF, so line feeds are counted.
    std::string all = U8(NYXGetLastLogLines(100000));
    return static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
}

TEST(LogMemory, KeepsBetween2048And2147Lines)
{
    IN_CHILD({
        // Whatever came before, 2200 lines leave the log trimmed; then fill it up to 2147 lines.
        for (int i = 0; i < 2200; i++)
            NYXAddLog(ttstr(u"filler"));
        size_t kept = LinesKept();
        EXPECT_GE(kept, 2048u);
        EXPECT_LE(kept, 2147u);
        for (size_t i = kept; i < 2147; i++)
            NYXAddLog(ttstr(std::to_string(i + 1).c_str()));
        EXPECT_EQ(LinesKept(), 2147u);
        NYXAddLog(ttstr(u"2148"));
        EXPECT_EQ(LinesKept(), 2048u);
        std::string last = U8(NYXGetLastLogLines(1));
        EXPECT_TRUE(std::regex_match(last, std::regex(Stamp + " 2148\r\n"))) << last;
    });
}

TEST(LogMemory, LastLinesAndImportantText)
{
    // Important lines may exist already, so the earlier text is taken first and only what follows
    // it is matched. "two" lands in both logs, with "!" in the important one.
    IN_CHILD({
        std::string importantBefore = U8(NYXGetImportantLogText());
        NYXAddLog(ttstr(u"one"));
        NYXAddImportantLog(ttstr(u"two"));
        EXPECT_EQ(U8(NYXGetLastLogLines(0)), "");
        std::string both = U8(NYXGetLastLogLines(2));
        EXPECT_TRUE(std::regex_match(both, std::regex(Stamp + " one\r\n" + Stamp + " two\r\n"))) << both;
        std::string important = U8(NYXGetImportantLogText());
        ASSERT_EQ(important.substr(0, importantBefore.size()), importantBefore);
        std::string added = important.substr(importantBefore.size());
        EXPECT_TRUE(std::regex_match(added, std::regex(Stamp + " ! two\r\n"))) << added;
    });
}

TEST(LogMemory, NothingIsLoggedAfterShutdown)
{
    // Running the handlers ends the log for good, hence the child. Even "before", logged while the
    // log was alive, can no longer be read.
    IN_CHILD({
        NYXAddImportantLog(ttstr(u"before"));
        NYXCallAtExitHandlers();
        NYXAddLog(ttstr(u"after"));
        EXPECT_EQ(U8(NYXGetLastLogLines(10)), "");
        EXPECT_EQ(U8(NYXGetImportantLogText()), "");
    });
}

std::vector<std::string> CallbackLines;
void Capture(const ttstr &line)
{
    CallbackLines.push_back(U8(line));
}

TEST(DebugClass, MessageJoinsItsValuesAndNoticeIsImportant)
{
    tVEXCommandLineHost host;
    NYXAddDebugToCommandLineHost(host);
    CallbackLines.clear();
    // Set after Debug is registered, so the version lines it logs when made are not among the
    // three lines counted below.
    NYXSetOnLogCallback(Capture);
    int status = host.Run([&] {
        host.Engine()->ExecuteScript(ttstr(u"Debug.message(\"a\", \"\", 3); Debug.message(1.5); "
                                           u"Debug.notice(\"n\", void);"));
    });
    NYXSetOnLogCallback(nullptr);
    EXPECT_EQ(status, 0);
    // Stops the case before the indexing below if a line is missing. Values are joined with ", ";
    // an empty string and void both leave an empty piece, hence "a, , 3" and "n, ".
    ASSERT_EQ(CallbackLines.size(), 3u);
    ExpectLine(CallbackLines[0], Stamp + " a, , 3");
    ExpectLine(CallbackLines[1], Stamp + " 1.5");
    ExpectLine(CallbackLines[2], Stamp + " n, ");
    EXPECT_NE(U8(NYXGetImportantLogText()).find(" ! n, \r\n"), std::string::npos);
}

TEST(DebugClass, MembersAnswerAsDocumented)
{
    // This case runs in the test process itself, so its script puts both error options back to
    // false and true before it returns.
    tVEXCommandLineHost host;
    NYXAddDebugToCommandLineHost(host);
    NYXSetOnLogCallback(nullptr);
    tVEXVariant result;
    EXPECT_EQ(host.Run([&] {
        host.Engine()->ExecuteScript(
            ttstr(u"var r = [];"
                  u"try { Debug.message(); } catch (e) { r.add('count'); }"
                  u"try { Debug.console = 1; } catch (e) { r.add('denied'); }"
                  u"r.add(Debug.controller === Debug.controller); r.add(Debug.controller.visible);"
                  u"r.add(Debug.console.visible); r.add(Debug.logToFileOnError); r.add(Debug.clearLogFileOnError);"
                  u"Debug.clearLogFileOnError = 2; Debug.logToFileOnError = 0;"
                  u"r.add(Debug.logToFileOnError); r.add(Debug.clearLogFileOnError); r.add(typeof new Debug());"
                  u"Debug.clearLogFileOnError = false; Debug.logToFileOnError = true;"
                  u"return r.join(',');"),
            &result);
    }), 0);
    // In order: two caught errors, the controller's identity, two windows not visible, the options
    // as 1 and 0, then 0 and 1 after the change (the 2 reads back as 1), and the type of a new
    // Debug.
    EXPECT_EQ(U8(ttstr(result)), "count,denied,1,0,0,1,0,0,1,Object");
}

std::vector<int> Order;
template <int N>
void Mark()
{
    Order.push_back(N);
    if (N == 10)
        NYXAddAtExitHandler(0, Mark<99>); // registered during the run: never called
}

TEST(AtExit, AscendingPriorityEqualOnesInRegistrationOrder)
{
    // Commas in a body must stand inside parentheses, since braces do not keep the preprocessor
    // from splitting the macro's argument there. The second call adds nothing to Order, so each
    // number appears once.
    IN_CHILD({
        NYXAddAtExitHandler(1000, Mark<1000>);
        NYXAddAtExitHandler(10, Mark<10>);
        NYXAddAtExitHandler(100, Mark<100>);
        NYXAddAtExitHandler(100, Mark<101>);
        NYXAddAtExitHandler(100, Mark<102>);
        NYXCallAtExitHandlers();
        NYXCallAtExitHandlers();
        EXPECT_EQ(Order, (std::vector<int>{10, 100, 101, 102, 1000}));
    });
}

} // namespace
