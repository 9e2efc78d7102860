#include "NYXObjectLogTransfer.h"

#include "NYXAtExit.h"
#include "NYXDebugClass.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXOptions.h"
#include "NYXStorages.h"
#include "VEXError.h"
#include "VEXObjectTracking.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char **environ;

namespace {

const char ChildSwitch[] = "-@processohmlog";

bool KeptForExit = false;
// The sending stream lives until the process ends: deletions late in shutdown still go through it.
tNYXPipeStream *ExitStream = nullptr;

const bool Registered = [] {
    NYXAddAtExitHandler(9999, NYXTransferObjectLogAtExit);
    return true;
}();

// Starts the reporting copy with the pipe's read end as its standard input; false when it cannot start.
bool StartReporter(int readfd)
{
    std::string path = NYXGetExecutablePath();
    if (path.empty())
        return false;
    // the running file itself, even when its name now leads elsewhere; by its path where /proc is not there
    const char *file = access("/proc/self/exe", X_OK) == 0 ? "/proc/self/exe" : path.c_str();
    std::string datapath = "-datapath=" + NYXGetNativeDataPath();
    std::string word = ChildSwitch;
    char *argv[] = {path.data(), word.data(), datapath.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    bool ok = posix_spawn_file_actions_adddup2(&actions, readfd, STDIN_FILENO) == 0;
    pid_t pid;
    ok = ok && posix_spawn(&pid, file, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

} // namespace

tNYXPipeStream::~tNYXPipeStream()
{
    if (Fd >= 0)
        close(Fd);
}

vex_uint64 tNYXPipeStream::Seek(vex_int64, vex_int)
{
    return 0;
}

vex_uint tNYXPipeStream::Read(void *buffer, vex_uint size)
{
    for (;;) {
        ssize_t n = read(Fd, buffer, size);
        if (n >= 0)
            return static_cast<vex_uint>(n);
        if (errno != EINTR)
            return 0;
    }
}

vex_uint tNYXPipeStream::Write(const void *buffer, vex_uint size)
{
    return NYXWriteFully(Fd, buffer, size);
}

void NYXKeepObjectHashMapForExit()
{
    if (KeptForExit || !VEXObjectHashMap)
        return;
    VEXAddRefObjectHashMap();
    KeptForExit = true;
}

void NYXTransferObjectLogAtExit()
{
    (void)Registered;
    if (!VEXObjectHashMap && !VEXObjectLogStream)
        return;
    if (ExitStream)
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    // a reporter that went away must not end this process's shutdown
    std::signal(SIGPIPE, SIG_IGN);
    if (!StartReporter(fds[0]))
    {
        ttstr reason = NYXGetExecutableUnknownReason();
        NYXAddImportantLog(ttstr(u"(info) The object log's report cannot be made: ") +
                           (reason.IsEmpty() ? ttstr(u"its process could not start") : reason));
    }
    close(fds[0]);
    // when the reporter could not start the records still go into the pipe, and nobody reads them
    ExitStream = new tNYXPipeStream(fds[1]);
    VEXBeginObjectLog(ExitStream);
    VEXWriteTrackedObjectsToLog();
    if (KeptForExit) {
        KeptForExit = false;
        VEXReleaseObjectHashMap();
    }
}

bool NYXProcessObjectLog(int argc, char **argv)
{
    bool child = false;
    for (int i = 1; i < argc && !child; i++)
        child = std::strcmp(argv[i], ChildSwitch) == 0;
    if (!child)
        return false;

    NYXSetProgramArguments(argc, argv);
    try {
        NYXInitStorageSystem();
        NYXBuildOptionList(false); // the log now knows the data folder
    } catch (const eVEX &) {
        // without options there is no log file: the report stays in memory
    }
    VEXAddRefObjectHashMap();
    {
        tNYXPipeStream input(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
        VEXBeginObjectLog(&input);
        try {
            VEXReplayObjectLog();
        } catch (const eVEX &e) {
            NYXAddLog(e.GetMessage()); // what was read before the damage is still reported
        }
        VEXEndObjectLog();
    }
    if (VEXAreTrackedObjectsLeft()) {
        NYXOnError();
        VEXReportLiveObjects(NYXGetConsoleOutputGateway());
    }
    VEXReleaseObjectHashMap();
    close(STDIN_FILENO);
    return true;
}
