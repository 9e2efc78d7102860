// The script class System: how a game reaches the running program (ending it, process-wide settings,
// continuous handlers, the image cache, identifiers, messages, compaction, versions, paths, processes
// and the application's activation). It has no instances; every member is static.
#pragma once

#include "VEXNative.h"
#include "VEXString.h"

#include <string>
#include <vector>

class tVEXNC_System : public tVEXNativeClass
{
public:
    tVEXNC_System();
    ~tVEXNC_System() override;
    // new System() fails with NYXCannotCreateInstance.
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new System class object (one reference for the caller).
tVEXNativeClass *NYXCreateSystemClassObject();

// System.exitOnNoWindowStartup: the run ends when the startup script opened no window (true at start).
extern bool NYXExitOnNoWindowStartup;
// System.exitOnWindowClose: closing the main window ends the run (true at start).
extern bool NYXExitOnWindowClose;

// The operating system's name, release and machine ("Linux 6.1.0-18-amd64 x86_64"), and the
// platform's name ("Linux").
ttstr NYXGetOSName();
ttstr NYXGetPlatformName();

// A random version-4 identifier, 36 lower-case characters.
ttstr NYXCreateUUID();

// A named lock held by this process until it ends, taken in each of `folders` (the name becomes one
// file name inside each, never a path): true when it was free in all of them (no process, this one
// included, holds it in any). When it is not, none of this call's files is kept locked. No folder, or a
// lock that cannot be made (the file refused, a file system without locks), gives false; `why` then
// says why (and stays empty when another process holds the lock).
bool NYXCreateAppLock(const ttstr &name, const std::vector<std::string> &folders, std::string *why = nullptr);
bool NYXCreateAppLock(const ttstr &name, const std::string &folder);
// Where the locks of System.createAppLock are taken: chosen from the user alone, whatever the game, its
// data folder or the environment. Always NYXGetPrivateFolderIn("/tmp"), and before it /run/user/UID when
// that is a folder (not a link) of the user's own that nobody else may write into: a lock is taken in
// both, so that a copy started before the runtime folder appears (a login) or after it goes (a logout)
// still meets the others in /tmp. A folder that cannot be had is left out and said in `why`; empty when
// neither can be had.
std::vector<std::string> NYXGetAppLockFolders(std::string *why = nullptr);
// The same choice with runtime in the place of /run/user/UID and tmp in the place of /tmp.
std::vector<std::string> NYXGetAppLockFoldersOf(const std::string &runtime, const std::string &tmp,
                                                std::string *why = nullptr);
// parent/wyfr-UID, made with mode 0700 when missing: empty unless it is a folder (not a link) owned by
// the user and writable by nobody else.
std::string NYXGetPrivateFolderIn(const std::string &parent);
// The lock file's name for a lock name: distinct names give distinct file names.
std::string NYXAppLockFileName(const ttstr &name);

// Runs a command line through /bin/sh and waits: its exit status, 128 + n when killed by signal n, -1
// when /bin/sh could not run.
// The command runs in a process group of its own, led by the shell. When this process's group is its
// terminal's foreground group, the command's group holds the terminal while it runs; a command that
// dies of SIGINT or SIGQUIT there (typed into the terminal) ends the run with the same signal, and one
// stopped there stops the run's group with it; a stop of the run's group stops the command's too.
// In a terminal, a run whose group has other members (its launcher, a pipeline) runs the command in
// that group instead, so that the terminal's signals reach the whole job.
vex_int NYXRunCommand(const ttstr &command);
// Sends the signal to the commands NYXRunCommand is waiting for and all they started (from any thread).
// A signal that ends the run: whatever such a command started is killed a moment after its shell ends.
void NYXSignalRunningCommands(int signal);
// Opens a target with the desktop's default handler (xdg-open), with parameters split at blanks
// (double quotes group); never through a shell. True when it was started.
bool NYXShellExecute(const ttstr &target, const ttstr &parameters);
// The parameters as NYXShellExecute splits them.
std::vector<std::string> NYXSplitShellParameters(const std::string &parameters);

// The user's folders as storage names ending "/": documents (the desktop's documents folder named in
// user-dirs.dirs, else the application-data folder, else the executable's folder) and application data
// ($XDG_DATA_HOME, else ~/.local/share, else the executable's folder).
ttstr NYXGetPersonalPath();
ttstr NYXGetAppDataPath();
