#include "NYXSystemClass.h"

#include "NYXApplication.h"
#include "NYXBaseVisualHooks.h"
#include "NYXController.h"
#include "NYXEventHooks.h"
#include "NYXEventIntf.h"
#include "NYXHardwareException.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMD5.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXStorages.h"
#include "NYXSystemControl.h"
#include "NYXThread.h"
#include "NYXTickCount.h"
#include "VEXArray.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "platform/NYXSystemPlatform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

bool NYXExitOnNoWindowStartup = true;
bool NYXExitOnWindowClose = true;

ttstr NYXGetPlatformName()
{
    return ttstr(u"Linux");
}

ttstr NYXGetOSName()
{
    utsname system;
    if (uname(&system) != 0)
        return ttstr(u"Unknown");
    return ttstr((std::string(system.sysname) + " " + system.release + " " + system.machine).c_str());
}

ttstr NYXCreateUUID()
{
    vex_uint8 b[16] = {};
    NYXGetRandomBits128(b);
    b[6] = static_cast<vex_uint8>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<vex_uint8>((b[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return ttstr(text);
}

std::string NYXAppLockFileName(const ttstr &name)
{
    // letters, digits, "-" and "_" stay; every other byte is %XX, so the name can never leave the folder
    // and distinct names stay distinct
    std::string utf8 = VEXToUtf8(name);
    std::string encoded;
    for (unsigned char c : utf8)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        {
            encoded += static_cast<char>(c);
        }
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    if (encoded.size() > 200)
    {
        // too long for one file name: the digest of the name stands for it
        NYX_md5_state_t state;
        NYX_md5_init(&state);
        NYX_md5_append(&state, reinterpret_cast<const vex_uint8 *>(utf8.data()), static_cast<int>(utf8.size()));
        vex_uint8 digest[16];
        NYX_md5_finish(&state, digest);
        encoded = "md5-";
        for (vex_uint8 d : digest)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", d);
            encoded += hex;
        }
    }
    return "wyfr-" + encoded + ".lock";
}

namespace {

// A folder only this user can enter or change: a real folder (no link), owned by the user, closed to
// everyone else.
bool IsPrivateFolder(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string NYXGetPrivateFolderIn(const std::string &parent)
{
    std::string folder = parent;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += "wyfr-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // made by another user (or a link to elsewhere) before this one: not ours to use
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::vector<std::string> NYXGetAppLockFoldersOf(const std::string &runtime, const std::string &tmp, std::string *why)
{
    // the user's runtime folder when it is the user's alone, and one of the user's own in /tmp: chosen
    // from the user alone, so that every copy of every game the user runs, however it was started and
    // whatever its data folder or $TMPDIR, takes the same locks; the one in /tmp always, since the
    // runtime folder comes with a login and goes with the last logout while copies run
    std::vector<std::string> folders;
    std::string refused;
    if (IsPrivateFolder(runtime))
        folders.push_back(runtime);
    std::string own = NYXGetPrivateFolderIn(tmp);
    if (!own.empty())
        folders.push_back(own);
    else
    {
        std::string path = tmp;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += "wyfr-" + std::to_string(geteuid());
        refused = path + " is not a folder of the user's own that nobody else may write into";
        if (folders.empty())
            refused = runtime + " is missing or not the user's own, and " + refused;
    }
    if (why)
        *why = refused;
    return folders;
}

std::vector<std::string> NYXGetAppLockFolders(std::string *why)
{
    return NYXGetAppLockFoldersOf("/run/user/" + std::to_string(geteuid()), "/tmp", why);
}

bool NYXCreateAppLock(const ttstr &name, const std::vector<std::string> &folders, std::string *why)
{
    if (why)
        why->clear();
    if (folders.empty())
    {
        if (why)
            *why = "no folder for locks";
        return false;
    }
    std::vector<int> taken;
    auto giveBack = [&taken] {
        for (int fd : taken)
            close(fd);
        return false;
    };
    for (const std::string &folder : folders)
    {
        std::string path = folder;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += NYXAppLockFileName(name);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (why)
                *why = "cannot open " + path + ": " + std::strerror(errno);
            return giveBack();
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            int error = errno;
            close(fd);
            // held: by another process, or by this one through another call
            if (error != EWOULDBLOCK && why)
                *why = "cannot lock " + path + ": " + std::strerror(error);
            return giveBack();
        }
        taken.push_back(fd);
    }
    // kept open (and so locked) until the process ends
    return true;
}

bool NYXCreateAppLock(const ttstr &name, const std::string &folder)
{
    if (folder.empty())
        return false;
    return NYXCreateAppLock(name, std::vector<std::string>{folder});
}

namespace {

std::mutex ChildLock;
std::vector<pid_t> Children;

// Collects the children started by NYXShellExecute that have ended, without waiting.
void ReapChildren()
{
    std::lock_guard<std::mutex> hold(ChildLock);
    std::erase_if(Children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace

std::vector<std::string> NYXSplitShellParameters(const std::string &parameters)
{
    std::vector<std::string> out;
    std::string current;
    bool inQuote = false, any = false;
    for (char c : parameters)
    {
        if (c == '"')
        {
            inQuote = !inQuote;
            any = true;
        }
        else if ((c == ' ' || c == '\t') && !inQuote)
        {
            if (any)
                out.push_back(current);
            current.clear();
            any = false;
        }
        else
        {
            current += c;
            any = true;
        }
    }
    if (any)
        out.push_back(current);
    return out;
}

bool NYXShellExecute(const ttstr &target, const ttstr &parameters)
{
    ReapChildren();
    std::vector<std::string> args{"xdg-open", target.AsAnsiString()};
    for (std::string &p : NYXSplitShellParameters(parameters.AsAnsiString()))
        args.push_back(std::move(p));
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::lock_guard<std::mutex> hold(ChildLock);
    Children.push_back(pid);
    return true;
}

namespace {

// A process as /proc lists it: its parent, its process group, and when it started (which tells it from a
// later process given the same number).
struct tProcessEntry
{
    pid_t Pid = 0, Parent = 0, Group = 0;
    unsigned long long Start = 0;
};

bool ReadProcess(pid_t pid, tProcessEntry &entry)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    const char *fields = std::strrchr(text, ')'); // the name in parentheses may hold anything
    // state, parent, group, then the start time 17 fields on
    int parent = 0, group = 0;
    if (!fields || std::sscanf(fields + 1,
                               " %*c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                               &parent, &group, &entry.Start) != 3)
        return false;
    entry.Pid = pid;
    entry.Parent = parent;
    entry.Group = group;
    return true;
}

// Every process /proc shows (none where it is not mounted).
std::vector<tProcessEntry> ListProcesses()
{
    std::vector<tProcessEntry> out;
    DIR *proc = opendir("/proc");
    if (!proc)
        return out;
    while (dirent *e = readdir(proc))
    {
        char *end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        tProcessEntry entry;
        if (*end == '\0' && pid > 0 && ReadProcess(static_cast<pid_t>(pid), entry))
            out.push_back(entry);
    }
    closedir(proc);
    return out;
}

bool DescendsFrom(pid_t pid, pid_t ancestor, const std::vector<tProcessEntry> &processes)
{
    for (std::size_t depth = 0; pid > 1 && depth <= processes.size(); depth++)
    {
        if (pid == ancestor)
            return true;
        auto entry = std::ranges::find(processes, pid, &tProcessEntry::Pid);
        if (entry == processes.end())
            return false;
        pid = entry->Parent;
    }
    return false;
}

// A process and all it started that are still its descendants.
std::vector<tProcessEntry> ProcessTree(pid_t root)
{
    std::vector<tProcessEntry> processes = ListProcesses(), tree;
    for (const tProcessEntry &p : processes)
    {
        if (DescendsFrom(p.Pid, root, processes))
            tree.push_back(p);
    }
    return tree;
}

// Whether this process's group, the job a shell or the terminal knows, has members besides this process
// and what it started: the program that started it (a script, make, xargs, timeout, runuser) or the
// other commands of a pipeline.
bool JobSharedWithOthers()
{
    pid_t self = getpid(), group = getpgrp();
    if (group != self)
        return true;
    std::vector<tProcessEntry> processes = ListProcesses();
    return std::ranges::any_of(processes, [&](const tProcessEntry &p) {
        return p.Group == group && !DescendsFrom(p.Pid, self, processes);
    });
}

// The commands being waited for. A command runs in a process group of its own, led by its shell, or in
// the run's group when that is shared with others (JobSharedWithOthers): a signal that ends the run
// reaches it through its group, or through the processes it started (NYXSignalRunningCommands), and
// nothing they start outlives the run.
struct tRunningCommand
{
    pid_t Shell;
    bool Shared; // in the run's process group
    bool Signalled; // a signal that ends the run has been passed on to it
    std::vector<tProcessEntry> Started; // a shared command's processes when a signal was passed on
};
std::mutex CommandLock;
std::vector<tRunningCommand> Commands;

// What a command started gets to end on a signal passed on to it, once its shell has ended; then the
// group is killed (a background job of sh ignores SIGINT, and one may ignore anything).
constexpr auto CommandGrace = std::chrono::milliseconds(300);

void SignalCommand(tRunningCommand &command, int signal)
{
    if (!command.Shared)
    {
        kill(-command.Shell, signal);
        return;
    }
    // the run's group is the launcher's too: only the command's own processes get it, including those
    // already cut off from the shell when a signal was passed on before
    for (const tProcessEntry &p : ProcessTree(command.Shell))
    {
        if (std::ranges::find(command.Started, p.Pid, &tProcessEntry::Pid) == command.Started.end())
            command.Started.push_back(p);
    }
    for (const tProcessEntry &p : command.Started)
    {
        tProcessEntry now;
        if (ReadProcess(p.Pid, now) && now.Start == p.Start)
            kill(p.Pid, signal);
    }
}

// Whether a signal that ends the run has been passed on to the command.
bool CommandSignalled(pid_t shell)
{
    std::lock_guard<std::mutex> hold(CommandLock);
    auto command = std::ranges::find(Commands, shell, &tRunningCommand::Shell);
    return command != Commands.end() && command->Signalled;
}

// Removes the ended command from the list. A command that a signal ending the run was passed on to is
// killed with all it started: a moment after its shell has ended (`signalled`: the grace has passed), or
// at once when the signal came only as the shell ended.
void DelistCommand(pid_t shell, bool signalled)
{
    std::lock_guard<std::mutex> hold(CommandLock);
    auto command = std::ranges::find(Commands, shell, &tRunningCommand::Shell);
    if (command == Commands.end())
        return;
    if (signalled || command->Signalled)
        SignalCommand(*command, SIGKILL);
    Commands.erase(command);
}

// Whether this process's group is the terminal's foreground group (started from a shell, not in the
// background, or brought to the foreground since).
bool InForeground(int tty)
{
    return tty >= 0 && tcgetpgrp(tty) == getpgrp();
}

// Gives the terminal's foreground to a group. Asked from a background group, the process would be stopped
// by SIGTTOU instead. Whether the group has it.
bool SetForeground(int tty, pid_t group)
{
    sigset_t ttou, earlier;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &earlier);
    bool set = tcsetpgrp(tty, group) == 0;
    pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
    return set;
}

// Whether a stop signal stops this process: its parent waits for its group as a job of the session. A
// session's leader (or a group otherwise orphaned) is not stopped by them.
bool StoppedByStopSignals()
{
    pid_t parent = getppid();
    return getpgid(parent) != getpgrp() && getsid(parent) == getsid(0);
}

// Ctrl+Z or SIGTSTP reaching this process's group while commands run in groups of their own (after `fg`
// the command holds the terminal only once it asks for it): the commands' groups are stopped with the
// run, so that the whole job stops as the shell reports. The groups are read by the handler, which
// counts the run's stops and its continuations.
constexpr std::size_t StopFollowerCount = 16;
std::atomic<pid_t> StopFollowers[StopFollowerCount];
std::atomic<unsigned> RunStops{0}, RunContinues{0};
int StopWatchers = 0; // commands the handler is set for, under CommandLock
struct sigaction EarlierStopAction, StopAction;

void OnStopSignal(int signal)
{
    int saved = errno;
    RunStops.fetch_add(1);
    for (std::atomic<pid_t> &group : StopFollowers)
    {
        if (pid_t g = group.load(); g > 0)
            kill(-g, signal);
    }
    // stopped as without the handler (not where the group is orphaned), until continued
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t stop, earlier;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &stop, &earlier);
    pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
    sigaction(signal, &StopAction, nullptr);
    RunContinues.fetch_add(1);
    errno = saved;
}

// Sets the handler, before a command starts in a group of its own.
void WatchStops()
{
    std::lock_guard<std::mutex> hold(CommandLock);
    if (StopWatchers++ > 0)
        return;
    sigaction(SIGTSTP, nullptr, &EarlierStopAction);
    if (EarlierStopAction.sa_handler == SIG_IGN)
        return; // the run is not stopped by it, nor is the command, which inherits that
    StopAction = {};
    StopAction.sa_handler = OnStopSignal;
    sigemptyset(&StopAction.sa_mask);
    StopAction.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &StopAction, nullptr);
}

// Lists the started command's group for the handler.
void FollowStopsOf(pid_t group)
{
    for (std::atomic<pid_t> &slot : StopFollowers)
    {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, group))
            return;
    }
}

// Once the command has ended (`group` 0: it did not start): the handler's earlier action is back when no
// other command needs it.
void UnwatchStops(pid_t group)
{
    std::lock_guard<std::mutex> hold(CommandLock);
    for (std::atomic<pid_t> &slot : StopFollowers)
    {
        pid_t listed = group;
        if (listed > 0 && slot.compare_exchange_strong(listed, 0))
            break;
    }
    if (--StopWatchers == 0 && EarlierStopAction.sa_handler != SIG_IGN)
        sigaction(SIGTSTP, &EarlierStopAction, nullptr);
}

// Waits while a stop of the run's job is under way; whether the run has been stopped (and continued since)
// after `seen` stops.
bool RunStoppedSince(unsigned &seen)
{
    while (RunStops.load() != RunContinues.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    unsigned stops = RunStops.load();
    bool stopped = stops != seen;
    seen = stops;
    return stopped;
}

// Continues a command in a group of its own along with the run's job: with the terminal when the job
// has it (`fg`, not `bg`). Whether the command was given the terminal.
bool ContinueWithJob(int tty, pid_t group)
{
    bool handed = InForeground(tty) && SetForeground(tty, group);
    kill(-group, SIGCONT);
    return handed;
}

// The command in a group of its own was stopped: by Ctrl+Z while it held the terminal, or for using the
// terminal while it did not. To the user's shell the job is this process's group. Where that group holds
// the terminal, a command that wants it takes it and goes on, as a job's command would; otherwise the
// group stops in turn (the shell reports the job stopped), and when it is continued the command is
// continued along, with the terminal when the group has it then (`fg`, not `bg`). Where this process would
// not be stopped, neither is the command that held the terminal; one that did not stays stopped as before.
// Whether the command was given the terminal.
bool FollowCommandStop(int tty, pid_t group, int signal)
{
    bool held = tcgetpgrp(tty) == group;
    if (!held && signal != SIGTSTP && InForeground(tty) && SetForeground(tty, group))
    {
        kill(-group, SIGCONT);
        return true;
    }
    if (StoppedByStopSignals())
    {
        if (held)
            SetForeground(tty, getpgrp());
        kill(0, signal); // returns once continued
        return ContinueWithJob(tty, group);
    }
    if (held)
        kill(-group, SIGCONT);
    return false;
}

// The command sharing the run's job was stopped. By Ctrl+Z, the whole job was: it goes on when the job is
// continued. For using the terminal while the job is in the background: the job stops with it, as the
// shell reports (where the group is orphaned the command is not stopped for that); it goes on when the
// job is continued, and a command that reads stops again until the job is in the foreground.
void FollowSharedStop(int tty, pid_t shell, int signal)
{
    if (signal == SIGTSTP)
        return;
    if (!InForeground(tty))
        kill(0, signal); // returns once continued
    kill(shell, SIGCONT);
}

} // namespace

vex_int NYXRunCommand(const ttstr &command)
{
    ReapChildren();
    std::string line = command.AsAnsiString();
    char sh[] = "/bin/sh", dashc[] = "-c";
    char *argv[] = {sh, dashc, line.data(), nullptr};
    // A run in a terminal that is not alone in its job (started by a script, make, xargs or another
    // launcher, or one of a pipeline) runs the command in the job, as the launcher would: the terminal's
    // Ctrl+C, Ctrl+\ and Ctrl+Z reach all of it, the launcher too.
    // Otherwise a run in the terminal's foreground hands it to the command, in a group of its own, as a
    // shell hands it to the job it waits for: the command reads and sets it up, and Ctrl+C reaches the
    // command alone. The child takes it before the shell starts, which may read at once. A run in the
    // background hands it over once the command wants it and the run's job has been brought to the
    // foreground (FollowCommandStop).
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool shared = tty >= 0 && JobSharedWithOthers();
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        if (tty >= 0)
            close(tty);
        return -1;
    }
    if (!shared)
    {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawn_file_actions_t actions;
    bool handed = !shared && InForeground(tty) && posix_spawn_file_actions_init(&actions) == 0;
    if (handed && posix_spawn_file_actions_addtcsetpgrp_np(&actions, tty) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        handed = false;
    }
    bool followed = tty >= 0 && !shared;
    if (followed)
        WatchStops();
    unsigned stopsSeen = RunStops.load();
    pid_t pid;
    int spawned;
    {
        // a signal watched for meanwhile finds the command listed
        std::lock_guard<std::mutex> hold(CommandLock);
        spawned = posix_spawn(&pid, "/bin/sh", handed ? &actions : nullptr, &attributes, argv, environ);
        if (spawned == 0)
            Commands.push_back({pid, shared, false, {}});
    }
    posix_spawnattr_destroy(&attributes);
    if (handed)
        posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        if (followed)
            UnwatchStops(0);
        if (tty >= 0)
            close(tty);
        return -1;
    }
    if (followed)
        FollowStopsOf(pid);
    // Waited for without being collected: until it is delisted, its number (and its group's) stays taken.
    siginfo_t ended{};
    for (;;)
    {
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT | (tty >= 0 ? WSTOPPED : 0)) != 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ended.si_code != CLD_STOPPED)
            break;
        siginfo_t stop{};
        waitid(P_PID, static_cast<id_t>(pid), &stop, WSTOPPED | WNOHANG); // the report is taken
        int signal = ended.si_status;
        if (signal != SIGTSTP && signal != SIGTTIN && signal != SIGTTOU)
            continue;
        if (shared)
            FollowSharedStop(tty, pid, signal);
        else if (signal == SIGTSTP && RunStoppedSince(stopsSeen))
            handed = ContinueWithJob(tty, pid) || handed; // stopped along with the run's job
        else
        {
            handed = FollowCommandStop(tty, pid, signal) || handed;
            RunStoppedSince(stopsSeen);
        }
    }
    if (followed)
        UnwatchStops(pid);
    bool signalled = CommandSignalled(pid);
    if (tty >= 0)
    {
        if (tcgetpgrp(tty) == pid)
            SetForeground(tty, getpgrp());
        close(tty);
        // Ctrl+C or Ctrl+\ typed into the terminal reached the command alone: the run ends on it as well,
        // as when the signal reached both
        bool bySignal = ended.si_code == CLD_KILLED || ended.si_code == CLD_DUMPED;
        if (handed && bySignal && (ended.si_status == SIGINT || ended.si_status == SIGQUIT) && !signalled)
        {
            signalled = true;
            kill(getpid(), ended.si_status);
        }
    }
    // Listed until the group is killed, so that a run forced to end meanwhile kills it too.
    if (signalled)
        std::this_thread::sleep_for(CommandGrace);
    DelistCommand(pid, signalled);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void NYXSignalRunningCommands(int signal)
{
    std::lock_guard<std::mutex> hold(CommandLock);
    for (tRunningCommand &c : Commands)
    {
        c.Signalled = true;
        SignalCommand(c, signal);
    }
}

namespace {

bool IsFolder(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The documents folder named in the desktop's user-dirs.dirs ("$HOME/..." or an absolute path).
std::string DocumentsFolder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string file = config && *config ? std::string(config) : NYXGetHomeFolder() + "/.config";
    std::ifstream in(file + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line))
    {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = NYXGetHomeFolder() + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return "";
}

std::string DataFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    std::string home = NYXGetHomeFolder();
    return home.empty() ? "" : home + "/.local/share";
}

// A native folder as a storage name ending "/", whether it exists yet or not; the executable's folder
// when none is known. Bytes the locale cannot read raise the conversion error naming them: read as
// other characters they would name another folder.
ttstr FolderAsStorage(const std::string &folder)
{
    ttstr path;
    if (folder.empty())
        return NYXGetAppPath();
    if (!NYXFromNarrowName(folder.c_str(), path))
        NYXNarrowPathToText(folder);
    ttstr name = NYXNormalizeStorageName(ttstr(u"file://.") + path);
    if (name.IsEmpty() || name.GetLastChar() != u'/')
        name += u"/";
    return name;
}

} // namespace

ttstr NYXGetPersonalPath()
{
    std::string documents = DocumentsFolder();
    return FolderAsStorage(IsFolder(documents) ? documents : DataFolder());
}

ttstr NYXGetAppDataPath()
{
    return FolderAsStorage(DataFolder());
}

// ---------------------------------------------------------------------------------------------------
// The class's members

namespace {

bool Given(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return index < numparams && params[index]->Type() != VEX_TYPE_VOID;
}

vex_int IntegerOr(vex_int numparams, tVEXVariant **params, vex_int index, vex_int otherwise)
{
    return Given(numparams, params, index) ? static_cast<vex_int>(params[index]->AsInteger()) : otherwise;
}

template <typename T>
void Answer(tVEXVariant *result, const T &value)
{
    if (result)
        *result = tVEXVariant(value);
}

vex_int32 Terminate(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    NYXTerminateAsync(IntegerOr(numparams, params, 0, 0));
    return VEX_STATUS_OK;
}

vex_int32 Exit(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    NYXTerminateSync(IntegerOr(numparams, params, 0, 0));
}

vex_int32 InputString(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 3)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr text;
    if (NYXInputString(ttstr(*params[0]), ttstr(*params[1]), ttstr(*params[2]), text))
        Answer(result, text);
    else if (result)
        result->Clear();
    return VEX_STATUS_OK;
}

template <void (*Change)(const tVEXVariantClosure &)>
vex_int32 ContinuousHandler(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    Change(params[0]->AsObjectClosureNoAddRef());
    return VEX_STATUS_OK;
}

vex_int32 ToActualColor(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    Answer(result, static_cast<vex_int64>(NYXBaseVisualHooks.ToActualColor(static_cast<vex_uint32>(params[0]->AsInteger()))));
    return VEX_STATUS_OK;
}

vex_int32 ClearGraphicCache(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXBaseVisualHooks.ClearGraphicCache();
    return VEX_STATUS_OK;
}

vex_int32 TouchImages(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *array = params[0]->AsObjectNoAddRef();
    std::vector<ttstr> names;
    for (vex_int i = 0;; i++)
    {
        tVEXVariant element;
        if (!array || VEXStatusFailed(array->GetMemberByIndex(0, i, &element, array)) ||
            element.Type() == VEX_TYPE_VOID)
            break;
        names.push_back(ttstr(element));
    }
    vex_int limit = IntegerOr(numparams, params, 1, 0);
    vex_int64 timeout = Given(numparams, params, 2) ? params[2]->AsInteger() : 0;
    NYXBaseVisualHooks.TouchImages(names, limit, timeout);
    return VEX_STATUS_OK;
}

vex_int32 CreateUUID(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    ttstr uuid = NYXCreateUUID();
    Answer(result, uuid);
    return VEX_STATUS_OK;
}

vex_int32 AssignMessage(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 2)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]), text(*params[1]);
    bool assigned = VEXAssignMessage(name.c_str(), text.c_str());
    if (assigned)
        NYXUpdateHardwareExceptionText();
    Answer(result, static_cast<vex_int32>(assigned ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 DoCompact(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    NYXDeliverCompactEvent(IntegerOr(numparams, params, 0, NYX_COMPACT_LEVEL_MAX));
    return VEX_STATUS_OK;
}

// ---- Windows-side members: message box, ticks, processes, options, locks, folders, screen ----

vex_int32 Inform(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr caption = Given(numparams, params, 1) ? ttstr(*params[1]) : ttstr(u"Information");
    NYXShowApplicationMessageBox(ttstr(*params[0]), caption, false);
    return VEX_STATUS_OK;
}

vex_int32 GetTickCount(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXStartTickWatch();
    Answer(result, static_cast<vex_int64>(NYXGetTickCount()));
    return VEX_STATUS_OK;
}

vex_int32 GetKeyState(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    bool current = numparams < 2 || static_cast<bool>(*params[1]);
    Answer(result, static_cast<vex_int32>(
                       NYXGetAsyncKeyState(static_cast<vex_uint>(params[0]->AsInteger()), current) ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 ShellExecute(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr parameters = Given(numparams, params, 1) ? ttstr(*params[1]) : ttstr();
    Answer(result, static_cast<vex_int32>(NYXShellExecute(ttstr(*params[0]), parameters) ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 System(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    vex_int status = NYXRunCommand(ttstr(*params[0]));
    // the caches give their memory back after a command, as doCompact asks them to
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MAX);
    Answer(result, static_cast<vex_int32>(status));
    return VEX_STATUS_OK;
}

// There is no registry here: every value reads void.
vex_int32 ReadRegValue(tVEXVariant *result, vex_int numparams, tVEXVariant **, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    if (result)
        result->Clear();
    return VEX_STATUS_OK;
}

vex_int32 GetArgument(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]);
    tVEXVariant value;
    if (!NYXGetCommandLine(name.c_str(), &value))
        value.Clear();
    if (result)
        *result = value;
    return VEX_STATUS_OK;
}

vex_int32 SetArgument(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 2)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]);
    NYXSetCommandLine(name.c_str(), ttstr(*params[1]));
    return VEX_STATUS_OK;
}

vex_int32 CreateAppLock(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // what keeps a lock from being made is said in the log: the answer 0 alone reads as "held"
    std::string why;
    std::vector<std::string> folders = NYXGetAppLockFolders(&why);
    if (!why.empty())
        NYXAddLog(ttstr(u"(info) createAppLock: ") + ttstr(why.c_str()));
    bool free = NYXCreateAppLock(ttstr(*params[0]), folders, &why);
    if (!free && !why.empty())
        NYXAddLog(ttstr(u"(info) createAppLock: no lock could be made (") + ttstr(why.c_str()) + u"); the answer is 0");
    Answer(result, static_cast<vex_int32>(free ? 1 : 0));
    return VEX_STATUS_OK;
}

// Writes through a null pointer on purpose: how a developer sees the fault report. The sanitizers are
// kept out so the processor itself faults.
__attribute__((noinline, no_sanitize("address", "undefined"))) vex_int32 Nullpo(tVEXVariant *, vex_int,
                                                                                 tVEXVariant **, iVEXDispatch2 *)
{
    // both volatile: the pointer's value is unknown to the compiler, and the store cannot be dropped
    volatile int *volatile target = nullptr;
    *target = 0;
    return VEX_STATUS_OK;
}

const tVEXNativeMethodEntry Methods[] = {
    {u"terminate", Terminate},
    {u"exit", Exit},
    {u"inputString", InputString},
    {u"addContinuousHandler", ContinuousHandler<NYXAddContinuousHandler>},
    {u"removeContinuousHandler", ContinuousHandler<NYXRemoveContinuousHandler>},
    {u"toActualColor", ToActualColor},
    {u"clearGraphicCache", ClearGraphicCache},
    {u"touchImages", TouchImages},
    {u"createUUID", CreateUUID},
    {u"assignMessage", AssignMessage},
    {u"doCompact", DoCompact},
};

const tVEXNativeMethodEntry PlatformMethods[] = {
    {u"inform", Inform},
    {u"getTickCount", GetTickCount},
    {u"getKeyState", GetKeyState},
    {u"shellExecute", ShellExecute},
    {u"system", System},
    {u"readRegValue", ReadRegValue},
    {u"getArgument", GetArgument},
    {u"setArgument", SetArgument},
    {u"createAppLock", CreateAppLock},
    {u"nullpo", Nullpo},
};

// ---- Properties ----

vex_int32 ReadOnly(const tVEXVariant *, iVEXDispatch2 *)
{
    return VEX_STATUS_ACCESS_DENIED;
}

template <ttstr (*Text)()>
vex_int32 GetText(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, Text());
    return VEX_STATUS_OK;
}

template <bool *Flag>
vex_int32 GetFlag(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(*Flag ? 1 : 0));
    return VEX_STATUS_OK;
}

template <bool *Flag>
vex_int32 SetFlag(const tVEXVariant *value, iVEXDispatch2 *)
{
    *Flag = value->AsInteger() != 0;
    return VEX_STATUS_OK;
}

vex_int32 GetEventDisabled(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(NYXGetSystemEventDisabledState() ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 SetEventDisabled(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetSystemEventDisabledState(static_cast<bool>(*value));
    return VEX_STATUS_OK;
}

vex_int32 GetGraphicCacheLimit(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int64>(NYXBaseVisualHooks.GetGraphicCacheLimit()));
    return VEX_STATUS_OK;
}

vex_int32 SetGraphicCacheLimit(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXBaseVisualHooks.SetGraphicCacheLimit(static_cast<vex_uint32>(value->AsInteger()));
    return VEX_STATUS_OK;
}

vex_int32 GetDrawThreadNum(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(ConfiguredThreadNum));
    return VEX_STATUS_OK;
}

vex_int32 SetDrawThreadNum(const tVEXVariant *value, iVEXDispatch2 *)
{
    ConfiguredThreadNum = static_cast<vex_int>(value->AsInteger());
    return VEX_STATUS_OK;
}

vex_int32 GetProcessorNum(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(NYXGetProcessorNum()));
    return VEX_STATUS_OK;
}

ttstr VersionString()
{
    return NYXGetVersionString();
}

ttstr VersionInformation()
{
    return NYXGetVersionInformation();
}

ttstr DataPath()
{
    return NYXGetDataPath();
}

ttstr ExeName()
{
    static const ttstr name = [] {
        std::string exe = NYXGetExecutablePath();
        ttstr path;
        if (exe.empty() || !NYXFromNarrowName(exe.c_str(), path))
            return ttstr();
        return NYXNormalizeStorageName(ttstr(u"file://.") + path);
    }();
    if (name.IsEmpty())
        if (ttstr reason = NYXGetExecutableUnknownReason(); !reason.IsEmpty())
            throw eVEXError(ttstr(u"System.exeName: ") + reason);
    return name;
}

ttstr Title()
{
    return NYXGetApplicationTitle();
}

vex_int32 SetTitle(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetApplicationTitle(ttstr(*value));
    return VEX_STATUS_OK;
}

enum
{
    ScreenWidth,
    ScreenHeight,
    AreaLeft,
    AreaTop,
    AreaWidth,
    AreaHeight
};
template <int Which>
vex_int32 GetScreen(tVEXVariant *result, iVEXDispatch2 *)
{
    tNYXScreenRect rect = NYXGetScreenRect(Which >= AreaLeft);
    const vex_int values[] = {rect.Width, rect.Height, rect.Left, rect.Top, rect.Width, rect.Height};
    Answer(result, static_cast<vex_int32>(values[Which]));
    return VEX_STATUS_OK;
}

vex_int32 GetStayOnTop(tVEXVariant *result, iVEXDispatch2 *)
{
    // nothing before the controller form exists
    if (NYXControllerExists())
        Answer(result, static_cast<vex_int32>(NYXGetController().GetApplicationStayOnTop() ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 SetStayOnTop(const tVEXVariant *value, iVEXDispatch2 *)
{
    // the message-map script runs before the controller form exists: the neutral controller drops the setting
    NYXGetController().SetApplicationStayOnTop(static_cast<bool>(*value));
    return VEX_STATUS_OK;
}

// 1 when the run has no display and works on SDL's dummy drivers: nobody sees the windows or gives input.
// Video is started first, since a display that cannot be used turns the run headless only then.
vex_int32 GetHeadless(tVEXVariant *result, iVEXDispatch2 *)
{
    NYXEnsureVideo();
    Answer(result, static_cast<vex_int32>(NYXIsHeadless() ? 1 : 0));
    return VEX_STATUS_OK;
}

const tVEXNativePropertyEntry Properties[] = {
    {u"versionString", GetText<VersionString>, ReadOnly},
    {u"versionInformation", GetText<VersionInformation>, ReadOnly},
    {u"eventDisabled", GetEventDisabled, SetEventDisabled},
    {u"graphicCacheLimit", GetGraphicCacheLimit, SetGraphicCacheLimit},
    {u"platformName", GetText<NYXGetPlatformName>, ReadOnly},
    {u"osName", GetText<NYXGetOSName>, ReadOnly},
    {u"exitOnWindowClose", GetFlag<&NYXExitOnWindowClose>, SetFlag<&NYXExitOnWindowClose>},
    {u"drawThreadNum", GetDrawThreadNum, SetDrawThreadNum},
    {u"processorNum", GetProcessorNum, ReadOnly},
    {u"exitOnNoWindowStartup", GetFlag<&NYXExitOnNoWindowStartup>, SetFlag<&NYXExitOnNoWindowStartup>},
};

const tVEXNativePropertyEntry PlatformProperties[] = {
    {u"exePath", GetText<NYXGetAppPath>, ReadOnly},
    {u"personalPath", GetText<NYXGetPersonalPath>, ReadOnly},
    {u"appDataPath", GetText<NYXGetAppDataPath>, ReadOnly},
    {u"dataPath", GetText<DataPath>, ReadOnly},
    {u"exeName", GetText<ExeName>, ReadOnly},
    {u"title", GetText<Title>, SetTitle},
    {u"screenWidth", GetScreen<ScreenWidth>, ReadOnly},
    {u"screenHeight", GetScreen<ScreenHeight>, ReadOnly},
    {u"desktopLeft", GetScreen<AreaLeft>, ReadOnly},
    {u"desktopTop", GetScreen<AreaTop>, ReadOnly},
    {u"desktopWidth", GetScreen<AreaWidth>, ReadOnly},
    {u"desktopHeight", GetScreen<AreaHeight>, ReadOnly},
    {u"stayOnTop", GetStayOnTop, SetStayOnTop},
    {u"headless", GetHeadless, ReadOnly},
};

} // namespace

vex_int32 tVEXNC_System::ClassID = -1;

tVEXNC_System::tVEXNC_System() : tVEXNativeClass(ttstr(u"System"))
{
    VEXNativeClassSetUp(this, u"System", ClassID, VEXNativeNoOperation);
    NYXInstallSystemEventHook();
    VEXNativeClassRegisterMethods(this, Methods, u"System", VEX_FLAG_STATIC);
    VEXNativeClassRegisterProperties(this, Properties, u"System", VEX_FLAG_STATIC);
    tVEXVariant null(static_cast<iVEXDispatch2 *>(nullptr), nullptr);
    for (const vex_char *name : {u"exceptionHandler", u"onActivate", u"onDeactivate"})
        SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &null, this);
    VEXNativeClassRegisterMethods(this, PlatformMethods, u"System", VEX_FLAG_STATIC);
    VEXNativeClassRegisterProperties(this, PlatformProperties, u"System", VEX_FLAG_STATIC);
}

tVEXNC_System::~tVEXNC_System() = default;

tVEXNativeInstance *tVEXNC_System::CreateNativeInstance()
{
    NYXThrowExceptionMessage(NYXCannotCreateInstance);
}

tVEXNativeClass *NYXCreateSystemClassObject()
{
    return new tVEXNC_System();
}
