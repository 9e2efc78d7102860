#include "platform/NYXCommandRunner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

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
    std::vector<tProcessEntry> Started; // a shared command's processes when a signal was passed on or typed
};
std::mutex CommandLock;
std::vector<tRunningCommand> Commands;

// Ctrl+C and Ctrl+\ typed while commands share the run's job reach them as well: the run waits to see
// what they make of it, as a shell waits for its job. The signals held so far (a bit for each), and
// the shared commands that run.
std::atomic<unsigned> HeldSignals{0};
std::atomic<int> SharedCommands{0};

unsigned SignalBit(int signal)
{
    return signal > 0 && signal < 32 ? 1u << signal : 0;
}

// What a command started gets to end on a signal passed on to it, once its shell has ended; then the
// group is killed (a background job of sh ignores SIGINT, and one may ignore anything).
constexpr auto CommandGrace = std::chrono::milliseconds(300);

// Adds what a shared command's shell has started to the processes that are the command's.
void NoteStarted(tRunningCommand &command)
{
    for (const tProcessEntry &p : ProcessTree(command.Shell))
    {
        if (std::ranges::find(command.Started, p.Pid, &tProcessEntry::Pid) == command.Started.end())
            command.Started.push_back(p);
    }
}

void SignalCommand(tRunningCommand &command, int signal)
{
    if (!command.Shared)
    {
        kill(-command.Shell, signal);
        return;
    }
    // the run's group is the launcher's too: only the command's own processes get it, including those
    // already cut off from the shell when a signal was passed on or typed before
    NoteStarted(command);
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
        if (shared)
            SharedCommands.fetch_add(1);
        spawned = posix_spawn(&pid, "/bin/sh", handed ? &actions : nullptr, &attributes, argv, environ);
        if (spawned == 0)
            Commands.push_back({pid, shared, false, {}});
        else if (shared)
            SharedCommands.fetch_sub(1);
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
    // what was typed while it ran, and now is the command's to answer
    unsigned held = 0;
    if (shared && SharedCommands.fetch_sub(1) == 1)
        held = HeldSignals.exchange(0);
    else if (shared)
        held = HeldSignals.load();
    bool signalled = CommandSignalled(pid);
    if (tty >= 0)
    {
        if (tcgetpgrp(tty) == pid)
            SetForeground(tty, getpgrp());
        close(tty);
        // Ctrl+C or Ctrl+\ typed into the terminal reached the command alone, or the run too (held while
        // the command shared its job): a command that dies of it ends the run on it as well; one that
        // caught it and went on to its end lets the run go on, as a shell goes on after such a job
        bool bySignal = ended.si_code == CLD_KILLED || ended.si_code == CLD_DUMPED;
        bool typed = handed ? ended.si_status == SIGINT || ended.si_status == SIGQUIT
                            : (held & SignalBit(ended.si_status)) != 0;
        if (bySignal && typed && !signalled)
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

bool NYXHoldTypedSignal(int signal, const siginfo_t *info)
{
    // the terminal sends its signals as the kernel (kill(2) and sigqueue(3) say a user sent them)
    if ((signal != SIGINT && signal != SIGQUIT) || !info || info->si_code != SI_KERNEL ||
        SharedCommands.load() == 0)
        return false;
    HeldSignals.fetch_or(SignalBit(signal));
    return true;
}

void NYXNoteHeldSignal()
{
    // the command's shell may end on the signal at once, and cut what it started off from it: what is
    // found now is ended with it should the run end on the signal
    std::lock_guard<std::mutex> hold(CommandLock);
    for (tRunningCommand &c : Commands)
    {
        if (c.Shared)
            NoteStarted(c);
    }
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
