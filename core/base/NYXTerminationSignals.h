// The signals that end a run: a request to end (SIGTERM), an interrupt or a quit from the terminal
// (SIGINT, SIGQUIT) and the closing of the terminal (SIGHUP); and how a run without an event loop ends
// on them.
#pragma once

#include <csignal>
#include <cstddef>

inline constexpr int NYXTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
inline constexpr size_t NYXTerminationSignalCount = sizeof NYXTerminationSignals / sizeof NYXTerminationSignals[0];

// Sets the handler for every termination signal, keeping the earlier actions (in the order of the
// list). A signal ignored at the start stays ignored: a run started to outlive its terminal (SIGHUP
// ignored, as nohup does) or as a background job of a script (SIGINT and SIGQUIT ignored) is not one
// that signal is meant to end.
void NYXCatchTerminationSignals(void (*handler)(int), struct sigaction (&earlier)[NYXTerminationSignalCount]);
// The same with a handler that is told who sent the signal.
void NYXCatchTerminationSignals(void (*handler)(int, siginfo_t *, void *),
                                struct sigaction (&earlier)[NYXTerminationSignalCount]);
// Puts the earlier actions back.
void NYXRestoreTerminationSignals(const struct sigaction (&earlier)[NYXTerminationSignalCount]);
// In a forked copy of the process that is not to share the run's handling: the termination signals
// end it as they end any program (an ignored one stays ignored).
void NYXDefaultTerminationSignals();

// First thing in a program's main: undoes what the launcher may have left in the signal state that a
// run is not written for. SIGCHLD goes back to its default, as a shell sets it, so that the commands
// run are waited for (ignored, the system collects them and their status is lost); the termination
// signals not ignored are unblocked in the signal mask, so that they end the run when they come. A
// file grown past the file-size limit is a write error of its own, never the end of the run.
void NYXResetInheritedSignals();

// Ends the process as `signal` ends any program, so that its parent sees it ended by the signal; a
// signal that was served dumps no core: the dump would show only the end of the run.
[[noreturn]] void NYXEndWithSignal(int signal);

// For a run without an event loop (the command-line runner), from the call to the process's end: a
// termination signal removes the temporary files of the saves in progress (their targets stay whole)
// and then ends the process as the signal itself does, with the usual status. A thread of its own
// does the work, so that a signal that comes in the middle of a save's bookkeeping waits for it.
void NYXEndOnTerminationSignals();
