// Options: entry normalisation, the merge of command line, ".cfu", ".cf" and option area, lookup and
// change, the data folder, and the option area of a real executable.
#include "StartupTestSupport.h"
#include "VEXCommandLineHost.h"

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Only a quote directly after the first "=" opens a quoted value: its \x escapes are decoded
// ('\x31\x32\x38' gives 128), text behind the closing quote is dropped, and a missing closing
// quote leaves the value empty. Unquoted values keep their escapes literally, and a bare name gets
// "=yes".
TEST(OptionEntry, Normalisation)
{
    struct Case
    {
        const char16_t *entry, *expected;
    } cases[] = {
        {u"-debug", u"-debug=yes"},
        {u"-debug=no", u"-debug=no"},
        {u"-a=", u"-a="},
        {u"-fontcharset='\\x31\\x32\\x38'", u"-fontcharset=128"},
        {u"-fontcharset=\\x31\\x32\\x38", u"-fontcharset=\\x31\\x32\\x38"},
        {u"-opt=\"\\x61\\x62\\x63\\x3042\"", u"-opt=abc\u3042"},
        {u"-a=\"x\" trailing", u"-a=x"},
        {u"-a=\"unterminated", u"-a="},
        {u"-a=b=\"c\"", u"-a=b=\"c\""},
        {u"-=yes", u"-=yes"},
        {u"- debug=yes", u"- debug=yes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(U8(NYXNormalizeOptionEntry(ttstr(c.entry))), U8(ttstr(c.expected))) << U8(ttstr(c.entry));
}

// CR LF counts as one line end, two LFs enclose an empty line, and a line end at the very end of
// the text adds no further line.
TEST(OptionEntry, LinesEndAtCrLfOrBoth)
{
    EXPECT_EQ(NYXSplitOptionLines("a\rb\nc\r\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(NYXSplitOptionLines("a\n\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(NYXSplitOptionLines("").empty());
}

// A fake executable in a temporary folder, with its ".cf" beside it and its ".cfu" in the data folder.
class OptionSources : public ::testing::Test
{
protected:
    // Exe's initialiser uses Dir, and members are initialised in declaration order, so Dir must
    // stay above it.
    tStartupTempFolder Dir;
    tStartupLogCapture Log;
    std::string Exe = Dir / "game.bin";

    // The file is far too small to hold an option area, so in these tests entries come only from
    // the arguments and the two configuration files.
    void SetUp() override { WriteFile(Exe, "tiny executable"); }

    // Writes the configuration files before building, because the list reads them during Build,
    // and returns the list already built.
    tNYXOptionList Build(std::vector<std::string> args, const std::string &cf, const std::string &cfu)
    {
        // An empty text means that no file is written, not that an empty one is. A file left by an
        // earlier call or written by the test itself therefore stays and is read.
        if (!cf.empty())
            WriteFile(Dir / "game.cf", cf);
        if (!cfu.empty())
            WriteFile(Dir / "savedata/game.cfu", cfu);
        tNYXOptionSources s;
        s.ExecutablePath = Exe;
        s.Arguments = std::move(args);
        tNYXOptionList list(std::move(s));
        list.Build();
        return list;
    }
};

// The variant is filled beforehand, so the "(absent: untouched)" result proves two things: the
// lookup reported nothing, and it left the caller's value alone.
std::string Value(tNYXOptionList &list, const char16_t *name)
{
    tVEXVariant v(u"untouched");
    bool found = list.Get(name, &v);
    std::string text = U8(ttstr(v));
    return found ? text : "(absent: " + text + ")";
}

TEST_F(OptionSources, EdgeCases)
{
    struct Case
    {
        // Configuration lines are looked up with a hyphen in front: "debug=no" answers to
        // "-debug". By the same rule an empty line becomes "-", which normalises to "-=yes" and is
        // found under the name "-". Names must match whole and in case, and a leading space
        // belongs to the name.
        const char *what;
        std::vector<std::string> args;
        const char *cf, *cfu;
        const char16_t *name;
        const char *expected;
    } cases[] = {
        {"command line over .cf", {"-debug"}, "debug=no\n", "", u"-debug", "yes"},
        {".cfu over .cf", {}, "wsfreq=1\n", "wsfreq=2\n", u"-wsfreq", "2"},
        {"quoted escapes", {}, "fontcharset='\\x31\\x32\\x38'\n", "", u"-fontcharset", "128"},
        {"unquoted escapes stay", {}, "fontcharset=\\x31\\x32\\x38\n", "", u"-fontcharset", "\\x31\\x32\\x38"},
        {"comment line", {}, ";debug=yes\n", "", u"-debug", "(absent: untouched)"},
        {"leading space is part of the name", {}, " debug=yes\n", "", u"-debug", "(absent: untouched)"},
        {"leading space, its own name", {}, " debug=yes\n", "", u"- debug", "yes"},
        {"longer name does not match", {"-debugwin"}, "", "", u"-debug", "(absent: untouched)"},
        {"bare option", {"-forcelog"}, "", "", u"-forcelog", "yes"},
        {"value with =", {"-x=a=b"}, "", "", u"-x", "a=b"},
        {"case-sensitive name", {"-Debug=yes"}, "", "", u"-debug", "(absent: untouched)"},
        {"first entry wins", {"-a=1", "-a=2"}, "", "", u"-a", "1"},
        {"non-option argument", {"game.qb8"}, "", "", u"game.qb8", "(absent: untouched)"},
        {"double hyphen name", {"--x=1"}, "", "", u"--x", "1"},
        {"arguments after --", {"game.qb8", "--", "-debug", "x"}, "", "", u"-arg0", "-debug"},
        {"arguments after -- are no options", {"--", "-debug"}, "", "", u"-debug", "(absent: untouched)"},
        {"empty line", {}, "\n", "", u"-", "yes"},
        {"empty name", {}, "=v\n", "", u"-", "v"},
        {"UTF-8 argument", {"-t=\xE3\x81\x82"}, "", "", u"-t", "\xE3\x81\x82"},
    };
    for (const Case &c : cases)
    {
        std::error_code ec;
        // Build does not write empty texts, so the files of the previous row have to go first. The
        // error code overload keeps a file that is not there from throwing.
        fs::remove(Dir / "game.cf", ec);
        fs::remove(Dir / "savedata/game.cfu", ec);
        tNYXOptionList list = Build(c.args, c.cf, c.cfu);
        EXPECT_EQ(Value(list, c.name), c.expected) << c.what;
    }
}

TEST_F(OptionSources, ArgumentsAfterDoubleHyphenAndPrecedence)
{
    // The same names stand in several sources, so the order of the entries shows the precedence.
    // The plain argument "game.qb8" leaves no entry, while those after "--" are numbered from
    // -arg0.
    tNYXOptionList list = Build({"-c=cmd", "game.qb8", "--", "-debug", "x"}, "c=cf\nb=cf\n", "c=cfu\nb=cfu\n");
    std::vector<std::string> entries;
    for (const ttstr &e : list.GetEntries())
        entries.push_back(U8(e));
    // Nothing is merged away: all three -c entries stay in the list, and a lookup answers "cmd"
    // because the first match wins.
    EXPECT_EQ(entries, (std::vector<std::string>{"-c=cmd", "-arg0=-debug", "-arg1=x", "-c=cfu", "-b=cfu", "-c=cf",
                                                  "-b=cf"}));
}

TEST_F(OptionSources, AcceptFileNameArgumentTurnsEveryArgumentIntoAnEntry)
{
    tNYXOptionSources s;
    s.ExecutablePath = Exe;
    s.Arguments = {"-debug", "--", "a"};
    // With this switch "--" is no separator and "-debug" no option; each argument is numbered by
    // its place.
    s.AcceptFileNameArgument = true;
    tNYXOptionList list(std::move(s));
    // Build is not called here: the first lookup has to build the list by itself.
    EXPECT_EQ(Value(list, u"-arg0"), "-debug");
    EXPECT_EQ(Value(list, u"-arg1"), "--");
    EXPECT_EQ(Value(list, u"-arg2"), "a");
    EXPECT_EQ(Value(list, u"-debug"), "(absent: untouched)");
}

TEST_F(OptionSources, LogShowsAreaThenCfThenCfuThenDataPath)
{
    // Replaces the tiny file from SetUp; 400000 bytes are still below the size at which the area
    // is searched for.
    WriteFile(Exe, std::string(400000, 'x'));
    WriteFile(Dir / "savedata/game.cfu", "a=1\n");
    tNYXOptionList list = Build({}, "", "");
    // The ".cfu" file lies in the data folder, and both the area and ".cf" may name that folder,
    // so they have to be read before it.
    ASSERT_EQ(Log.Lines.size(), 4u);
    EXPECT_EQ(Log.Lines[0], "(info) Loading executable embedded options failed (ignoring) : too small executable size.");
    EXPECT_EQ(Log.Lines[1], "(info) Loading configuration file \"" + Dir.Path +
                                "/game.cf\" failed (ignoring) : file not found.");
    EXPECT_EQ(Log.Lines[2], "(info) Loading configuration file \"" + Dir.Path + "/savedata/game.cfu\" succeeded.");
    // Searching backwards from position 0 can only match at the start, so this compares just the
    // beginning of the line.
    EXPECT_EQ(Log.Lines[3].rfind("(info) Data path : ", 0), 0u) << Log.Lines[3];
    EXPECT_EQ(list.GetNativeDataPath(), Dir.Path + "/savedata/");
    EXPECT_EQ(list.GetGeneration(), 1);
}

TEST_F(OptionSources, UnreadableConfigurationFileIsLoggedAndIgnored)
{
    fs::create_directories(Dir / "game.cf"); // a folder where the file should be
    fs::create_directories(Dir / "savedata");
    ASSERT_EQ(mkfifo((Dir / "savedata/game.cfu").c_str(), 0600), 0); // a pipe nobody writes to must not stall
    tNYXOptionList list = Build({}, "", "");
    EXPECT_EQ(Log.Lines[1], "(info) Loading configuration file \"" + Dir.Path +
                                "/game.cf\" failed (ignoring) : Is a directory.");
    EXPECT_EQ(Log.Lines[2], "(info) Loading configuration file \"" + Dir.Path +
                                "/savedata/game.cfu\" failed (ignoring) : Invalid argument.");
    // Neither failure stops the build; the list is merely empty.
    EXPECT_TRUE(list.GetEntries().empty());
}

TEST_F(OptionSources, DataPathComesFromCommandLineCfOrAreaButNeverCfu)
{
    std::string elsewhere = Dir / "elsewhere";
    // A data path in ".cfu" comes too late: the folder must be settled before that file can be
    // located, so the default stays.
    tNYXOptionList fromCfu = Build({}, "", "datapath=" + elsewhere + "\n");
    EXPECT_EQ(fromCfu.GetNativeDataPath(), Dir.Path + "/savedata/");

    tNYXOptionList fromCf = Build({}, "datapath=" + elsewhere + "\n", "");
    EXPECT_EQ(fromCf.GetNativeDataPath(), elsewhere + "/");

    // The command line wins over ".cf", and the doubled slash at the end is reduced to one.
    tNYXOptionList fromArgs = Build({"-datapath=" + Dir.Path + "/other//"}, "datapath=" + elsewhere + "\n", "");
    EXPECT_EQ(fromArgs.GetNativeDataPath(), Dir.Path + "/other/");
    // Changing the option afterwards does not move the folder.
    fromArgs.Set(u"-datapath", ttstr(u"/nowhere"));
    EXPECT_EQ(fromArgs.GetNativeDataPath(), Dir.Path + "/other/");
}

TEST_F(OptionSources, CfuInTheDataFolderOfTheDataPathOption)
{
    WriteFile(Dir / "d/game.cfu", "fromcfu=1\n");
    // The file exists only in the folder named by the option, so finding its entry shows that the
    // default "savedata" was not used.
    tNYXOptionList list = Build({"-datapath=" + Dir.Path + "/d"}, "", "");
    EXPECT_EQ(Value(list, u"-fromcfu"), "1");
}

TEST_F(OptionSources, DataPathOnlyBuildStopsBeforeCfu)
{
    WriteFile(Dir / "savedata/game.cfu", "a=1\n");
    tNYXOptionSources s;
    s.ExecutablePath = Exe;
    std::string seen;
    s.OnDataPathFixed = [&](tNYXOptionList &l) { seen = l.GetNativeDataPath(); };
    tNYXOptionList list(std::move(s));
    // The argument asks for the data path alone: the build stops once the folder is known, with
    // the generation still 0 and the callback not run.
    list.Build(true);
    EXPECT_EQ(list.GetNativeDataPath(), Dir.Path + "/savedata/");
    EXPECT_EQ(Log.Lines.size(), 2u); // area and .cf only
    EXPECT_EQ(list.GetGeneration(), 0);
    EXPECT_EQ(seen, "");
    // The full build afterwards reads nothing more, as the unchanged number of log lines shows;
    // the ".cfu" entries are not picked up later.
    list.Build();
    EXPECT_EQ(Log.Lines.size(), 2u); // built once
}

TEST_F(OptionSources, BuildHandsTheDataPathOver)
{
    tNYXOptionSources s;
    s.ExecutablePath = Exe;
    // The callback writes to this string by reference, so it is declared before the list and
    // outlives it.
    std::string seen;
    s.OnDataPathFixed = [&](tNYXOptionList &l) { seen = l.GetNativeDataPath(); };
    tNYXOptionList list(std::move(s));
    list.Build();
    // The folder is already fixed when the callback runs, so it can ask the list for it.
    EXPECT_EQ(seen, Dir.Path + "/savedata/");
}

TEST(OptionList, SetReplacesOrInsertsAtTheFrontAndAdvancesTheGeneration)
{
    tNYXOptionSources s;
    // "-debugwin" is there to show that setting "-debug" does not replace an entry whose name
    // merely begins the same way.
    s.Arguments = {"-a=1", "-debugwin=yes"};
    tNYXOptionList list(std::move(s)); // no executable: no files
    tStartupLogCapture log;
    EXPECT_EQ(list.GetGeneration(), 0);
    list.Set(u"-debug", ttstr(u"no"));
    // Set first builds the list, which makes the generation 1, and then counts its own change,
    // which makes it 2.
    EXPECT_EQ(list.GetGeneration(), 2);
    EXPECT_EQ(Value(list, u"-debug"), "no");
    EXPECT_EQ(U8(list.GetEntries().front()), "-debug=no");
    // An existing name is replaced, not added again: the count stays at 3 entries and the
    // generation advances by one.
    list.Set(u"-a", ttstr(u"2"));
    EXPECT_EQ(Value(list, u"-a"), "2");
    EXPECT_EQ(list.GetEntries().size(), 3u);
    EXPECT_EQ(list.GetGeneration(), 3);
    // Without an executable no file is read and no data folder is fixed.
    EXPECT_TRUE(log.Lines.empty());
    EXPECT_EQ(list.GetNativeDataPath(), "");
}

TEST(OptionList, AListWithoutSourcesIsEmptyUntilSet)
{
    tNYXOptionList list;
    tStartupLogCapture log;
    EXPECT_EQ(Value(list, u"-debug"), "(absent: untouched)");
    // The lookup found nothing but still built the list, and that counts as a generation.
    EXPECT_EQ(list.GetGeneration(), 1);
    EXPECT_TRUE(log.Lines.empty());
    list.LogSpecifiedOptions();
    list.Set(u"-x", ttstr(u"1"));
    // An empty value is kept as "-y=", which differs from a bare "-y" standing for yes. As the
    // later insertion it comes first in the log line.
    list.Set(u"-y", ttstr());
    list.LogSpecifiedOptions();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{
                             "(info) Specified option(s) (earlier item has more priority) : (none)",
                             "(info) Specified option(s) (earlier item has more priority) : -y= -x=1"}));
}

TEST(OptionList, ProcessListAnswersNotGivenWithoutArguments)
{
    // The test program never hands its arguments over; what other cases set is put aside meanwhile.
    const tNYXOptionList kept = NYXGetOptionList();
    // The function returns a reference to the list shared by the process, so this assignment
    // replaces it for every caller until the copy is put back. The checks between are EXPECT,
    // which lets the test reach the restoring line even after a failure.
    NYXGetOptionList() = tNYXOptionList();
    tVEXVariant v;
    EXPECT_FALSE(NYXGetCommandLine(u"-debug", &v));
    // A null result pointer is accepted when only the presence of the option matters.
    EXPECT_FALSE(NYXGetCommandLine(u"-debug", nullptr));
    NYXGetOptionList() = kept;
}

TEST(ConfigFileNames, BesideTheExecutableAndInTheDataFolder)
{
    // An extension is replaced and a missing one added, so both spellings lead to the same file.
    EXPECT_EQ(NYXGetConfigFileName("/g/run.exe"), "/g/run.cf");
    EXPECT_EQ(NYXGetConfigFileName("/g/run"), "/g/run.cf");
    // An empty data path stands for "savedata" beside the executable; a given one needs no slash
    // at its end.
    EXPECT_EQ(NYXGetUserConfigFileName("", "/g/run.exe"), "/g/savedata/run.cfu");
    EXPECT_EQ(NYXGetUserConfigFileName("/d", "/g/run"), "/d/run.cfu");
}

TEST(ConfigFileNames, DataPathExpansion)
{
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string dataHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // The environment belongs to the whole process, so the value is changed only for the rows
    // below and put back at the end.
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    std::string cwd = fs::current_path().string();
    struct Case
    {
        // Results are absolute, use forward slashes, have "." and ".." resolved and end in exactly
        // one slash: "/a/./b/../c" gives "/a/c/". A null marks the row whose result depends on the
        // current folder.
        const char *setting, *expected;
    } cases[] = {
        {"", "/g/savedata/"},
        {"$(exepath)", "/g/"},
        {"$(exepath)\\saves\\", "/g/saves/"},
        {"$(appdatapath)/game", "/xdg/data/game/"},
        {"$(vistapath)/game", "/xdg/data/game/"},
        {"/a//b///", "/a/b/"},
        {"/a/./b/../c", "/a/c/"},
        {"/", "/"},
        {"$(EXEPATH)", nullptr},
    };
    for (const Case &c : cases)
    {
        // The variable names are case-sensitive: "$(EXEPATH)" is not expanded but taken as an
        // ordinary relative folder name.
        std::string expected = c.expected ? c.expected : cwd + "/$(EXEPATH)/";
        EXPECT_EQ(NYXExpandDataPath(c.setting, "/g/run"), expected) << c.setting;
    }
    // A relative setting counts from the current folder, not from the executable's.
    EXPECT_EQ(NYXExpandDataPath("rel", "/g/run"), cwd + "/rel/");
    if (dataHome.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
}

// HOME unset (a service, a cleared environment): the user database names the home folder; a user it
// does not know leaves the executable's folder, and the log says so.
TEST(ConfigFileNames, AppDataPathWithoutHome)
{
    passwd *entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because getpwuid may reuse its storage on the next call.
    std::string home = entry->pw_dir;
    // The child can clear its environment and give up its user for good without touching the other
    // tests in this process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        // The child reports through the bits of its exit status: 1 for the home folder, 2 for the
        // fallback folder, 4 for the log line. A status of 5 would mean that the first and the
        // last went wrong.
        int failed = NYXExpandDataPath("$(appdatapath)/game", "/g/run") != home + "/.local/share/game/";
        // a user the database does not know (only root can become one)
        constexpr uid_t Unknown = 54321;
        // Without root rights, or if the database does know this number, the block is skipped and
        // bits 2 and 4 stay clear, so only the first check counts. The lookup comes before setuid,
        // which cannot be undone here.
        if (geteuid() == 0 && !getpwuid(Unknown) && setuid(Unknown) == 0)
        {
            tStartupLogCapture log;
            failed |= (NYXExpandDataPath("$(appdatapath)/game", "/g/run") != "/g/game/") << 1;
            failed |= (log.Lines != std::vector<std::string>{"(info) No home folder is known (HOME, the user "
                                                             "database) and XDG_DATA_HOME is not set: "
                                                             "$(appdatapath) stands for the executable's folder /g"})
                      << 2;
        }
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // parent, so the test output is not written twice.
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended by itself and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    int failed = WEXITSTATUS(status);
    EXPECT_FALSE(failed & 1) << "the database's home folder, " << home;
    EXPECT_FALSE(failed & 2) << "the executable's folder for a user without a home";
    EXPECT_FALSE(failed & 4) << "the log line";
}

TEST(DataFolder, MadeOnceAndLogged)
{
    tStartupTempFolder dir;
    struct Case
    {
        // Taken relative to the temporary folder. "." exists already, so nothing is made or
        // logged; "file/sub" must fail because "file" is a regular file.
        const char *datapath;
        const char *expectedLine; // null: nothing logged
    } cases[] = {
        {"new/deep", "(info) Data path does not exist, trying to make it ... ok."},
        {".", nullptr},
        {"file/sub", "(info) Data path does not exist, trying to make it ... failed."},
    };
    WriteFile(dir / "file", "x");
    for (const Case &c : cases)
    {
        tStartupLogCapture log;
        tNYXOptionSources s;
        s.ExecutablePath = dir / "run";
        s.Arguments = {std::string("-datapath=") + dir.Path + "/" + c.datapath};
        tNYXOptionList list(std::move(s));
        list.Build();
        // Drops the lines of the build, so that only those of the folder's making are compared.
        log.Lines.clear();
        // Called twice while one line at most is expected: the second call must not log again,
        // even after a failure.
        list.EnsureDataFolder();
        list.EnsureDataFolder();
        if (c.expectedLine)
            EXPECT_EQ(log.Lines, std::vector<std::string>{c.expectedLine}) << c.datapath;
        else
            EXPECT_TRUE(log.Lines.empty()) << c.datapath;
    }
    EXPECT_TRUE(fs::is_directory(dir / "new/deep"));
}

// A data path that must not be made: beside an executable whose folder is not known, or named by bytes
// the locale cannot read. Nothing is made, and the reason is kept for the start-up's message.
TEST(DataFolder, RefusedWithoutMakingAnything)
{
    tStartupTempFolder dir;
    struct Case
    {
        const char *name;
        bool executableUnknown;
        std::string argument; // empty: none
        // Only the beginning of the reason is compared.
        const char *reasonStart;
    } cases[] = {
        {"beside an unknown executable", true, "", "the executable's"},
        {"$(exepath) of an unknown executable", true, "-datapath=$(exepath)/d", "the executable's"},
        {"an unreadable byte", false, "-datapath=" + dir.Path + "/data\xff", "ANSI "},
    };
    for (const Case &c : cases)
    {
        tStartupLogCapture log;
        tNYXOptionSources s;
        s.ExecutablePath = dir / "run";
        // The path above is set in each row; this flag alone makes the executable's folder count
        // as unknown.
        s.ExecutableUnknown = c.executableUnknown;
        if (!c.argument.empty())
            s.Arguments = {c.argument};
        tNYXOptionList list(std::move(s));
        list.Build();
        EXPECT_FALSE(list.EnsureDataFolder()) << c.name;
        std::string why = VEXToUtf8(list.GetDataFolderProblem());
        EXPECT_EQ(why.rfind(c.reasonStart, 0), 0u) << c.name << ": " << why;
        // The executable itself is never written in this test, so anything found in the folder was
        // made by the list.
        EXPECT_TRUE(fs::is_empty(dir.Path)) << c.name;
    }
    // the same byte-less path of the user's own is made, executable known or not
    tNYXOptionSources s;
    s.ExecutablePath = dir / "run";
    s.ExecutableUnknown = true;
    s.Arguments = {"-datapath=" + dir.Path + "/given"};
    tNYXOptionList list(std::move(s));
    list.Build();
    EXPECT_TRUE(list.EnsureDataFolder());
    EXPECT_TRUE(fs::is_directory(dir / "given"));
}

// --- The option area ------------------------------------------------------------------------------------

std::string Marker() { return NYXGetOptionAreaMarker(); }

// A file of `size` zero bytes (sparse) holding an area with the text at markerAt (cut by the file's end).
void WriteAreaFile(const std::string &path, size_t size, size_t markerAt, const std::string &text)
{
    fs::remove(path);
    std::ofstream out(path, std::ios::binary);
    if (markerAt != std::string::npos)
    {
        // The text follows the marker and a four-byte field. The explicit length keeps that
        // field's zero bytes, at which a conversion from a plain C string would stop.
        std::string area = Marker() + std::string("\xEC\x0F\0\0", 4) + text;
        out.seekp(static_cast<std::streamoff>(markerAt));
        // Cuts the area where the file will end, so markerAt must not exceed size. With size
        // 0x80020 and the marker at 0x80000, 32 bytes remain: 20 for marker and field, 12 for the
        // text "abcdefghijkl".
        out.write(area.data(), static_cast<std::streamsize>(std::min(area.size(), size - markerAt)));
    }
    out.close();
    // Extends the file with zero bytes, which also end the text wherever there is room behind it.
    fs::resize_file(path, size);
}

// The search begins at 0x80000 and ends before 0x500000. A marker just before the start, off the
// 16-byte grid or cut by the file's end does not count, whereas a text that runs to the end of the
// file without a NUL does.
TEST(OptionArea, FoundOnlyWholeAt16AlignedOffsetsInItsRange)
{
    constexpr size_t none = std::string::npos;
    struct Case
    {
        const char *what;
        size_t size, markerAt;
        std::string text;
        // The reason is also the verdict: the read must succeed exactly when this is null, and
        // then it gives no reason.
        const char *reason; // null: found
        std::vector<std::string> lines;
    } cases[] = {
        {"400000 bytes", 400000, none, "", "too small executable size.", {}},
        {"no marker", 0x90000, none, "", "not found in executable.", {}},
        {"at the range start", 0x90000, 0x80000, "a=1\nb\r\nc", nullptr, {"a=1", "b", "c"}},
        {"empty text", 0x90000, 0x80010, std::string("\0more", 5), nullptr, {}},
        {"not a multiple of 16", 0x90000, 0x80008, "a=1", "not found in executable.", {}},
        {"before the range", 0x90000, 0x7FFF0, "a=1", "not found in executable.", {}},
        {"cut by the end of the file", 0x80008, 0x80000, "", "not found in executable.", {}},
        {"text without NUL up to the end", 0x80020, 0x80000, "abcdefghijkl", nullptr, {"abcdefghijkl"}},
        {"beyond the scanned range", 0x500100, 0x500000, "a=1", "not found in executable.", {}},
        {"last place in the range", 0x500100, 0x500000 - 32, "a=1", nullptr, {"a=1"}},
    };
    tStartupTempFolder dir;
    for (const Case &c : cases)
    {
        WriteAreaFile(dir / "exe", c.size, c.markerAt, c.text);
        tNYXOptionSourceText r = NYXReadExecutableOptionArea(dir / "exe");
        EXPECT_EQ(r.Succeeded, c.reason == nullptr) << c.what;
        EXPECT_EQ(r.Reason, c.reason ? c.reason : "") << c.what;
        EXPECT_EQ(r.Lines, c.lines) << c.what;
    }
    tNYXOptionSourceText missing = NYXReadExecutableOptionArea(dir / "missing");
    EXPECT_EQ(missing.Reason, "No such file or directory.");
}

TEST(OptionArea, OwnExecutableHoldsOneEmptyArea)
{
    std::string self = NYXGetExecutablePath();
    tNYXOptionSourceText r = NYXReadExecutableOptionArea(self);
    EXPECT_TRUE(r.Succeeded) << r.Reason;
    EXPECT_TRUE(r.Lines.empty());
}

// The file offset of the option area in an executable, as the link's check finds it (-1: unsound).
long AreaOffset(const std::string &exe)
{
    std::string cmd = std::string("bash '") + WYFR_TEST_DATA + "/../../scripts/check-option-area.sh' '" + exe + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    long offset = -1;
    // Output that does not start with a number counts as no offset.
    if (fscanf(p, "%ld", &offset) != 1)
        offset = -1;
    // pclose waits for the script and gives its status, so a printed offset is used only if the
    // script also succeeded.
    return pclose(p) == 0 ? offset : -1;
}

// Starts the given copy as a process of its own, because the probe reads the area from the file of
// the program it runs in. Returns what it printed, or an empty string if it could not be started.
std::string RunProbe(const std::string &exe)
{
    // The DISABLED_ prefix keeps the probe out of ordinary runs, so the second switch is needed to
    // run it by name.
    std::string cmd = "'" + exe + "' --gtest_filter=OptionAreaProbe.DISABLED_PrintOptions"
                                   " --gtest_also_run_disabled_tests 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// Run by OptionsWrittenIntoACopysAreaApply in a copy of this program.
TEST(OptionAreaProbe, DISABLED_PrintOptions)
{
    tNYXOptionSources s;
    s.ExecutablePath = NYXGetExecutablePath();
    tNYXOptionList list(std::move(s));
    // Must exist before Build, whose log lines it collects. They are printed with a prefix that
    // sets them apart from the test framework's own output.
    tStartupLogCapture log;
    list.Build();
    for (const std::string &l : log.Lines)
        std::printf("log: %s\n", l.c_str());
    for (const ttstr &e : list.GetEntries())
        std::printf("entry: %s\n", U8(e).c_str());
}

TEST(OptionArea, OptionsWrittenIntoACopysAreaApply)
{
    tStartupTempFolder dir;
    std::string copy = dir / "copy";
    fs::copy_file(NYXGetExecutablePath(), copy);
    long offset = AreaOffset(copy);
    // The writing below relies on this place: an area outside the searched range or off the
    // 16-byte grid would not be found by the program.
    ASSERT_GE(offset, 0x80000);
    ASSERT_LT(offset, 0x400000 - 4096);
    ASSERT_EQ(offset % 16, 0);
    {
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        // Skips the marker and the four-byte field, 20 bytes in all, to reach the text.
        f.seekp(offset + 20);
        const char text[] = "fromarea=1\nboth=area\n;comment\nquoted=\"\\x41\"";
        f.write(text, sizeof text); // with its NUL
    }
    // Gives "both" a second value, to show that ".cf" comes before the area.
    WriteFile(dir / "copy.cf", "both=cf\n");
    std::string out = RunProbe(copy);
    EXPECT_NE(out.find("log: (info) Loading executable embedded options succeeded.\n"), std::string::npos) << out;
    // The ";comment" line leaves no entry and the quoted \x41 becomes A. The area's own "both"
    // stays in the list behind the one from ".cf", which a lookup meets first.
    EXPECT_NE(out.find("entry: -both=cf\nentry: -fromarea=1\nentry: -both=area\nentry: -quoted=A\n"),
              std::string::npos)
        << out;
}

} // namespace
