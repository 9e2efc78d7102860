// The System class's native services: names, key states, processes, locks and the user's folders.
#include "NYXApplication.h"
#include "NYXClipboardClass.h"
#include "NYXEventHooks.h"
#include "NYXScriptManager.h"
#include "NYXStorages.h"
#include "NYXSystemClass.h"
#include "StartupTestSupport.h"
#include "base/platform/NYXAppLock.h"
#include "base/platform/NYXCommandRunner.h"
#include "base/platform/NYXSystemPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string CommandOutput(const char *command)
{
    std::string out;
    FILE *pipe = popen(command, "r");
    if (!pipe)
        return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Sets an environment variable while it lives and puts the old value back.
struct tEnvSetting
{
    std::string Name, Old;
    bool Had;
    tEnvSetting(const char *name, const std::string &value) : Name(name)
    {
        const char *old = std::getenv(name);
        Had = old != nullptr;
        Old = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~tEnvSetting()
    {
        if (Had)
            setenv(Name.c_str(), Old.c_str(), 1);
        else
            unsetenv(Name.c_str());
    }
};

} // namespace

TEST(SystemClass, NamesTheSystemAsUnameDoes)
{
    EXPECT_EQ(U8(NYXGetPlatformName()), "Linux");
    EXPECT_EQ(U8(NYXGetOSName()), CommandOutput("uname -srm"));
}

TEST(SystemClass, LoopKeyEventsDriveKeyStatesAndTheirLatch)
{
    NYXInitApplication();
    NYXInstallSystemEventHook();
    auto push = [](Uint32 type, SDL_Scancode code) {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        NYXProcessMessages();
    };
    const vex_uint VK_A = 0x41, VK_SHIFT = 0x10;
    NYXGetAsyncKeyState(VK_A, false); // clears an earlier latch
    push(SDL_KEYDOWN, SDL_SCANCODE_A);
    push(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(NYXGetAsyncKeyState(VK_A, true));
    EXPECT_TRUE(NYXGetAsyncKeyState(VK_SHIFT, true));
    push(SDL_KEYUP, SDL_SCANCODE_A);
    EXPECT_FALSE(NYXGetAsyncKeyState(VK_A, true));
    EXPECT_TRUE(NYXGetAsyncKeyState(VK_A, false)) << "pressed since the last query";
    EXPECT_FALSE(NYXGetAsyncKeyState(VK_A, false)) << "the latch is cleared by the query";
    push(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    EXPECT_FALSE(NYXGetAsyncKeyState(440, true)) << "pad keys";
    EXPECT_FALSE(NYXGetAsyncKeyState(100000, true));
    NYXUninitApplication();
}

TEST(SystemClass, CommandsReportTheirExitStatus)
{
    EXPECT_EQ(NYXRunCommand(ttstr(u"exit 7")), 7);
    EXPECT_EQ(NYXRunCommand(ttstr(u"true")), 0);
    EXPECT_EQ(NYXRunCommand(ttstr(u"kill -9 $$")), 128 + 9);
}

// A command leads a process group of its own (the fifth field of its stat line), which a signal passed
// on to the running commands reaches; the status tells the signal as for any other end by a signal. (Run
// in a terminal, by a ctest the test shares its job with, the command runs in the test's group.)
TEST(SystemClass, CommandsRunInAGroupOfTheirOwnThatPassedOnSignalsReach)
{
    std::string groups = "$$";
    if (int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); tty >= 0)
    {
        close(tty);
        groups += " -o \"$g\" = " + std::to_string(getpgrp());
    }
    EXPECT_EQ(NYXRunCommand(ttstr(("g=$(cut -d' ' -f5 /proc/$$/stat); test \"$g\" = " + groups).c_str())), 0);

    std::string started = testing::TempDir() + "wyfr-command-started-" + std::to_string(getpid());
    std::remove(started.c_str());
    vex_int status = -2;
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        status = NYXRunCommand(ttstr(("touch '" + started + "'; sleep 30; true").c_str()));
        ended = true;
    });
    for (int i = 0; i < 6000 && access(started.c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // passed on again until the command ends: one that lands while the shell is between fork and exec of
    // the sleep is taken by the shell's own handler in the child, and the sleep would run its course
    for (int i = 0; i < 600 && !ended; i++)
    {
        NYXSignalRunningCommands(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    waiter.join();
    EXPECT_EQ(status, 128 + SIGINT);
    std::remove(started.c_str());
    NYXSignalRunningCommands(SIGINT); // none runs: nothing happens
}

// The script's System.system compacts after its command has run (level 100, as doCompact does), whatever
// the command's status.
TEST(SystemClass, SystemCompactsOnceItsCommandHasRun)
{
    struct tLevels : tNYXCompactEventCallbackIntf
    {
        std::vector<vex_int> Seen;
        void OnCompact(vex_int level) override { Seen.push_back(level); }
    } levels;
    NYXRestartScriptEngine();
    NYXAddCompactEventHook(&levels);
    struct
    {
        const char16_t *Call;
        vex_int Status;
    } cases[] = {
        {u"System.system('true')", 0},
        {u"System.system('exit 3')", 3},
        {u"System.system('kill -9 $$')", 128 + 9},
    };
    for (const auto &c : cases)
    {
        levels.Seen.clear();
        tVEXVariant result;
        NYXExecuteExpression(ttstr(c.Call), &result);
        EXPECT_EQ(result.AsInteger(), c.Status) << U8(ttstr(c.Call));
        EXPECT_EQ(levels.Seen, std::vector<vex_int>{NYX_COMPACT_LEVEL_MAX}) << U8(ttstr(c.Call));
    }
    NYXRemoveCompactEventHook(&levels);
    NYXUninitScriptEngine();
}

TEST(SystemClass, ShellParametersSplitAtBlanksAndGroupByQuotes)
{
    struct
    {
        const char *Text;
        std::vector<std::string> Want;
    } cases[] = {
        {"", {}},
        {"a  b", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"\"", {"x"}},
        {"\"\"", {""}},
        {"a;b $(c)", {"a;b", "$(c)"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NYXSplitShellParameters(c.Text), c.Want) << c.Text;
}

TEST(SystemClass, ShellExecuteHandsTheTargetOverAsOneArgument)
{
    tStartupTempFolder folder;
    WriteFile(folder / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.tmp\"\n"
                                   "mv \"$0.tmp\" \"$0.args\"\n");
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    tEnvSetting path("PATH", folder.Path + ":" + std::string(std::getenv("PATH")));
    ASSERT_TRUE(NYXShellExecute(ttstr(u"a file; rm x"), ttstr(u"-p \"two words\"")));
    std::string args;
    for (int i = 0; i < 600 && args.empty(); i++)
    {
        std::ifstream in(folder / "xdg-open.args");
        std::getline(in, args);
        if (args.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(args, "[a file; rm x][-p][two words]");
}

TEST(SystemClass, AppLocksAreHeldOnceAndStayInTheirFolder)
{
    tStartupTempFolder folder;
    std::filesystem::create_directories(folder / "data");
    std::string data = folder / "data";
    EXPECT_TRUE(NYXCreateAppLock(ttstr(u"game"), data));
    EXPECT_FALSE(NYXCreateAppLock(ttstr(u"game"), data)) << "held by this process already";
    EXPECT_TRUE(NYXCreateAppLock(ttstr(u"Game"), data)) << "another name, another lock";
    std::string file = data + "/" + NYXAppLockFileName(ttstr(u"game"));
    EXPECT_NE(NYXRunCommand(ttstr(("flock -n '" + file + "' true").c_str())), 0) << "another process";
    EXPECT_TRUE(NYXCreateAppLock(ttstr(u"../escape/x"), data));
    EXPECT_FALSE(std::filesystem::exists(folder / "escape"));
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.Path))
        entries += entry.path().filename() != "data";
    EXPECT_EQ(entries, 0) << "nothing written beside the data folder";
    EXPECT_NE(NYXAppLockFileName(ttstr(u"a/b")), NYXAppLockFileName(ttstr(u"a%2Fb")));
    EXPECT_LE(NYXAppLockFileName(ttstr(std::string(1000, 'x').c_str())).size(), 255u);
}

TEST(SystemClass, AppLocksLieInFoldersOfTheUsersOwn)
{
    // the user's runtime folder (a stand-in for /run/user/UID here) when it is the user's alone, and
    // always a folder of the user's own in /tmp (a stand-in here too), made private: whatever the
    // environment says
    tStartupTempFolder runtime, session, tmp;
    chmod(runtime.Path.c_str(), 0700);
    chmod(session.Path.c_str(), 0700);
    std::string own = tmp / ("wyfr-" + std::to_string(geteuid()));
    std::filesystem::create_directories(runtime / "open");
    chmod((runtime / "open").c_str(), 0777);
    std::filesystem::create_directory_symlink(runtime.Path, runtime / "link");
    using tFolders = std::vector<std::string>;
    for (const char *value : {"", "/nonexistent/run", "/tmp", "SESSION"})
    {
        tEnvSetting setting("XDG_RUNTIME_DIR", std::string(value) == "SESSION" ? session.Path : value);
        std::string why = "?";
        EXPECT_EQ(NYXGetAppLockFoldersOf(runtime.Path, tmp.Path, &why), (tFolders{runtime.Path, own}))
            << "XDG_RUNTIME_DIR=" << value;
        EXPECT_EQ(why, "");
        for (const std::string &unfit : {runtime / "none", runtime / "open", runtime / "link"})
            EXPECT_EQ(NYXGetAppLockFoldersOf(unfit, tmp.Path), tFolders{own}) << unfit << ", XDG_RUNTIME_DIR=" << value;
        EXPECT_EQ(NYXGetAppLockFolders(), NYXGetAppLockFoldersOf("/run/user/" + std::to_string(geteuid()), "/tmp"));
        for (const std::string &folder : NYXGetAppLockFolders())
            EXPECT_NE(folder, session.Path);
    }
    struct stat st;
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);

    // one planted before this user made it is not taken: a link, a folder others may write into; then
    // none at all, the runtime folder neither (a copy started after a logout, once the planted one is
    // gone, would look in /tmp alone and take the name again), and why is said
    tStartupTempFolder parent;
    std::string mine = parent / ("wyfr-" + std::to_string(geteuid()));
    EXPECT_EQ(NYXGetPrivateFolderIn(parent.Path), mine);
    ASSERT_EQ(lstat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove(mine);
    std::filesystem::create_directories(parent / "elsewhere");
    std::filesystem::create_directory_symlink(parent / "elsewhere", mine);
    EXPECT_EQ(NYXGetPrivateFolderIn(parent.Path), "") << "a link";
    std::filesystem::remove(mine);
    mkdir(mine.c_str(), 0700);
    chmod(mine.c_str(), 0777);
    EXPECT_EQ(NYXGetPrivateFolderIn(parent.Path), "") << "writable by others";
    std::string why;
    for (const std::string &withRuntime : {runtime.Path, runtime / "none"})
    {
        why.clear();
        EXPECT_EQ(NYXGetAppLockFoldersOf(withRuntime, parent.Path, &why), tFolders{}) << withRuntime;
        EXPECT_NE(why.find(mine), std::string::npos) << why;
    }
    EXPECT_FALSE(NYXCreateAppLock(ttstr(u"game"), tFolders{}, &why)) << "no folder, no lock";
    EXPECT_NE(why, "");
    EXPECT_FALSE(NYXCreateAppLock(ttstr(u"game"), "")) << "no folder, no lock";
}

TEST(SystemClass, AppLocksMeetAcrossALoginAndALogout)
{
    // a copy started while the runtime folder is missing (before a login, from cron) holds the lock in
    // /tmp alone; a copy started once it is there (or after a logout took it away) must still meet it.
    // Locks of one process through separate calls stand for the copies: a second call finds the first's.
    tStartupTempFolder runtime, tmp;
    chmod(runtime.Path.c_str(), 0700);
    using tFolders = std::vector<std::string>;
    const tFolders before = NYXGetAppLockFoldersOf(runtime / "none", tmp.Path);
    const tFolders after = NYXGetAppLockFoldersOf(runtime.Path, tmp.Path);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 2u);
    auto heldIn = [](const std::string &folder, const char *name) {
        // flock(1) in another process: 1 when the file is locked
        std::string file = folder + "/" + NYXAppLockFileName(ttstr(name));
        return NYXRunCommand(ttstr(("flock -n '" + file + "' true").c_str())) != 0;
    };
    std::string why = "?";
    EXPECT_TRUE(NYXCreateAppLock(ttstr(u"login"), before, &why));
    EXPECT_FALSE(NYXCreateAppLock(ttstr(u"login"), after, &why)) << "a copy started after the login";
    EXPECT_EQ(why, "") << "held, not refused";
    EXPECT_FALSE(heldIn(runtime.Path, "login")) << "the refused copy keeps nothing locked";

    EXPECT_TRUE(NYXCreateAppLock(ttstr(u"logout"), after));
    EXPECT_TRUE(heldIn(runtime.Path, "logout"));
    EXPECT_TRUE(heldIn(tmp / ("wyfr-" + std::to_string(geteuid())), "logout"));
    EXPECT_FALSE(NYXCreateAppLock(ttstr(u"logout"), before)) << "a copy started after the logout";
}

TEST(SystemClass, PersonalPathComesFromTheDesktopsDocumentsFolder)
{
    tStartupTempFolder home;
    std::filesystem::create_directories(home / "Docs");
    std::filesystem::create_directories(home / "share");
    WriteFile(home / ".config/user-dirs.dirs", "# written by hand\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    tEnvSetting homeSetting("HOME", home.Path);
    tEnvSetting config("XDG_CONFIG_HOME", home / ".config");
    tEnvSetting dataHome("XDG_DATA_HOME", home / "share");
    std::string want = Lower(home.Path);
    NYXInitStorageSystem();
    EXPECT_EQ(U8(NYXGetPersonalPath()), "file://." + want + "/docs/");
    EXPECT_EQ(U8(NYXGetAppDataPath()), "file://." + want + "/share/");
    std::filesystem::remove(home / "Docs");
    EXPECT_EQ(U8(NYXGetPersonalPath()), "file://." + want + "/share/") << "no documents folder";
    NYXUninitStorageSystem();
}

// System.appDataPath names the folder that "$(appdatapath)" of -datapath stands for: the user's data
// folder of XDG, also before it exists (a fresh home holds no .local/share); and personalPath without
// a documents folder names the same.
TEST(SystemClass, AppDataPathIsTheDataFolderThatDataPathSettingsName)
{
    tStartupTempFolder home;
    tEnvSetting homeSetting("HOME", home.Path);
    tEnvSetting config("XDG_CONFIG_HOME", "");
    struct tCase
    {
        const char *DataHome; // "": not set
        std::string Want;
    };
    const tCase cases[] = {
        {"", home / ".local/share"},
        {"/xdg", home / "xdg"}, // under the home folder here, missing as well
    };
    NYXInitStorageSystem();
    for (const tCase &c : cases)
    {
        tEnvSetting dataHome("XDG_DATA_HOME", *c.DataHome ? home.Path + c.DataHome : std::string());
        std::string want = "file://." + Lower(c.Want) + "/";
        EXPECT_EQ(U8(NYXGetAppDataPath()), want) << "XDG_DATA_HOME=" << c.DataHome;
        EXPECT_EQ("file://." + Lower(NYXExpandDataPath("$(appdatapath)", "/opt/game/wyfr")), want);
        EXPECT_EQ(U8(NYXGetPersonalPath()), want) << "no documents folder";
        EXPECT_FALSE(std::filesystem::exists(c.Want)) << "nothing is made";
    }
    NYXUninitStorageSystem();
}

TEST(Clipboard, TextRoundTripsAndUnpairedSurrogatesBecomeReplacementCharacters)
{
    tEnvSetting video("SDL_VIDEODRIVER", "dummy");
    NYXInitApplication();
    const vex_char lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    NYXClipboardSetText(ttstr(lone));
    ttstr text;
    ASSERT_TRUE(NYXClipboardGetText(text));
    EXPECT_EQ(std::u16string(text.c_str()), std::u16string(u"a\uFFFDb\uFFFD"));
    const vex_char pair[] = {u'x', 0xD83D, 0xDE00, 0};
    NYXClipboardSetText(ttstr(pair));
    ASSERT_TRUE(NYXClipboardGetText(text));
    EXPECT_EQ(std::u16string(text.c_str()), std::u16string(pair));
    EXPECT_TRUE(NYXClipboardHasFormat(tNYXClipboardFormat::Text));
    EXPECT_FALSE(NYXClipboardHasFormat(static_cast<tNYXClipboardFormat>(2)));
    NYXClipboardSetText(ttstr());
    text = ttstr(u"kept");
    EXPECT_FALSE(NYXClipboardGetText(text)) << "an empty text reads as none";
    EXPECT_EQ(std::u16string(text.c_str()), u"kept");
    NYXUninitApplication();
}
