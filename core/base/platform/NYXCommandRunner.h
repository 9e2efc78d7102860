// The commands of System.system and System.shellExecute: a small shell that runs a command line as a
// job of the terminal would run, and the desktop's opener.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <csignal>
#include <string>
#include <vector>

// Runs a command line through /bin/sh and waits: its exit status, 128 + n when killed by signal n, -1
// when /bin/sh could not run.
// The command runs in a process group of its own, led by the shell. When this process's group is its
// terminal's foreground group, the command's group holds the terminal while it runs; a command that
// dies of SIGINT or SIGQUIT there (typed into the terminal) ends the run with the same signal, and one
// stopped there stops the run's group with it; a stop of the run's group stops the command's too.
// In a terminal, a run whose group has other members (its launcher, a pipeline) runs the command in
// that group instead, so that the terminal's signals reach the whole job (see NYXHoldTypedSignal).
vex_int NYXRunCommand(const ttstr &command);
// In a handler of the termination signals (safe there): whether the signal is Ctrl+C or Ctrl+\ typed into
// the terminal while a command shares the run's job. The command has it too; the run does not end on it
// but waits, as a shell waits for its job: NYXRunCommand ends the run with the signal when the command
// dies of it, and goes on when the command caught it and ended otherwise. Outside the handler,
// NYXNoteHeldSignal is called then: it notes what the command has started, so that it is ended along
// should the run end (the command's shell may die of the signal at once and cut it off).
bool NYXHoldTypedSignal(int signal, const siginfo_t *info);
void NYXNoteHeldSignal();
// Sends the signal to the commands NYXRunCommand is waiting for and all they started (from any thread).
// A signal that ends the run: whatever such a command started is killed a moment after its shell ends.
void NYXSignalRunningCommands(int signal);
// Opens a target with the desktop's default handler (xdg-open), with parameters split at blanks
// (double quotes group); never through a shell. True when it was started.
bool NYXShellExecute(const ttstr &target, const ttstr &parameters);
// The parameters as NYXShellExecute splits them.
std::vector<std::string> NYXSplitShellParameters(const std::string &parameters);
