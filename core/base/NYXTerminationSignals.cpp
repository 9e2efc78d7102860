#include "NYXTerminationSignals.h"

#include "NYXLocalFileStream.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

void CatchWith(struct sigaction &action, struct sigaction (&earlier)[NYXTerminationSignalCount])
{
    sigemptyset(&action.sa_mask);
    action.sa_flags |= SA_RESTART;
    for (size_t i = 0; i < NYXTerminationSignalCount; i++)
    {
        int signal = NYXTerminationSignals[i];
        sigaction(signal, nullptr, &earlier[i]);
        if (earlier[i].sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

void NYXCatchTerminationSignals(void (*handler)(int), struct sigaction (&earlier)[NYXTerminationSignalCount])
{
    struct sigaction action = {};
    action.sa_handler = handler;
    CatchWith(action, earlier);
}

void NYXCatchTerminationSignals(void (*handler)(int, siginfo_t *, void *),
                                struct sigaction (&earlier)[NYXTerminationSignalCount])
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    CatchWith(action, earlier);
}

void NYXRestoreTerminationSignals(const struct sigaction (&earlier)[NYXTerminationSignalCount])
{
    for (size_t i = 0; i < NYXTerminationSignalCount; i++)
        sigaction(NYXTerminationSignals[i], &earlier[i], nullptr);
}

namespace {

void SetDefaultAction(int signal)
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
}

bool Ignored(int signal)
{
    struct sigaction current;
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

void NYXDefaultTerminationSignals()
{
    for (int signal : NYXTerminationSignals)
    {
        if (!Ignored(signal))
            SetDefaultAction(signal);
    }
}

namespace {

void FileSizeLimitReached(int) {}

} // namespace

void NYXResetInheritedSignals()
{
    SetDefaultAction(SIGCHLD);
    // A write past the file-size limit (RLIMIT_FSIZE) is then a write error like a full disk's (EFBIG),
    // which the save reports and cleans up after, instead of the end of the run. A handler rather than
    // ignoring it: the commands the run starts get the default back with their program.
    if (!Ignored(SIGXFSZ))
    {
        struct sigaction action = {};
        action.sa_handler = FileSizeLimitReached;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGXFSZ, &action, nullptr);
    }
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : NYXTerminationSignals)
    {
        if (!Ignored(signal))
            sigaddset(&handled, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

namespace {

// The handler only notes the signal and wakes the thread (both safe in a signal handler).
sem_t SignalCame;
std::atomic<int> CaughtSignal{0};

void OnTerminationSignal(int signal)
{
    int saved = errno;
    int none = 0;
    CaughtSignal.compare_exchange_strong(none, signal);
    sem_post(&SignalCame);
    errno = saved;
}

[[noreturn]] void EndOnFirstSignal()
{
    while (sem_wait(&SignalCame) != 0)
        ;
    int signal = CaughtSignal.load();
    NYXRemoveUnfinishedSaves();
    NYXEndWithSignal(signal);
}

} // namespace

void NYXEndWithSignal(int signal)
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    SetDefaultAction(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the signal ends the process
}

void NYXEndOnTerminationSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sem_init(&SignalCame, 0, 0) != 0)
            return;
        try
        {
            std::thread(EndOnFirstSignal).detach();
        }
        catch (const std::system_error &)
        {
            return; // the signals keep ending the run as they did
        }
        struct sigaction earlier[NYXTerminationSignalCount];
        NYXCatchTerminationSignals(OnTerminationSignal, earlier);
    });
}
