// The application object on SDL: a wait for the next event drives the loop; the wake-up and the 50 ms tick
// are user events registered at start; the loop queues the tick when its time has come (at most one at a
// time) and sleeps no longer than until then.
#include "NYXApplication.h"

#include "NYXApplicationActivation.h"
#include "NYXBoxText.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXSystemControl.h"
#include "NYXTerminationSignals.h"
#include "NYXThread.h"
#include "VEXCharset.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "platform/NYXCommandRunner.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr Uint32 TickInterval = 50;
// How long one pass dispatches waiting events before the frame and idle steps get their turn.
constexpr Uint64 DispatchTime = 100;

bool Initialized = false;
bool Headless = false;
bool VideoStarted = false;
std::thread::id LoopThread; // the thread that started the application object: SDL's events are its
bool VideoFailed = false;
// Whether a window's renderer was made, and whether a window or its renderer could not be.
bool RendererMade = false;
bool RendererFailed = false;
std::atomic<Uint32> WakeUpType{0};
std::atomic<Uint32> TickType{0};
std::atomic<bool> TickQueued{false};
std::atomic<bool> Terminated{false};
Uint64 NextTick = 0;
std::function<bool()> IdleHandler;
std::function<void()> TickHandler;
std::vector<tNYXApplicationEventHook> EventHooks;
tNYXApplicationEventHook EventFilter = nullptr;
std::function<void()> FrameHandler;
ttstr Title(u"wyfr");

// Every event pushed into SDL's queue, from any thread, counts here and wakes a loop that sleeps on the
// condition: with no display to watch, SDL's own wait polls its queue a thousand times a second. The
// loop counts the events it takes; fewer taken than pushed means one may be on its way into the queue.
std::mutex PushLock;
std::condition_variable PushSignal;
vex_uint64 PushCount = 0;
vex_uint64 TakenCount = 0;

// OpenGL on an X server that offers no direct rendering (a virtual frame buffer, a remote display) or
// forced into software is drawn by the processor: it shows what SDL's software renderer shows, after
// loading a compiler and building its shaders. Such a display gets the software renderer, without the
// OpenGL texture SDL would otherwise put behind its window surface.
bool SoftwareForced(const char *forced)
{
    return forced && *forced && std::strcmp(forced, "0") != 0;
}

bool OpenGLInSoftware(Display *display)
{
    if (SoftwareForced(SDL_getenv("LIBGL_ALWAYS_SOFTWARE")))
        return true;
    int opcode = 0, event = 0, error = 0;
    for (const char *direct : {"DRI3", "DRI2", "NV-GLX"})
        if (XQueryExtension(display, direct, &opcode, &event, &error))
            return false;
    return true;
}

// A display's OpenGL driver takes long to load (a software one starts a compiler, so do most hardware
// ones): a thread loads it over a connection of its own while the game starts, and the first window's
// renderer finds it loaded. The connection stays open until the application object stops, or closing it
// would unload the driver again. A display whose windows get the software renderer needs no driver.
std::thread *DriverLoader = nullptr;
Display *DriverConnection = nullptr;

void LoadGraphicsDriver()
{
    if (OpenGLInSoftware(DriverConnection))
    {
        XCloseDisplay(DriverConnection);
        DriverConnection = nullptr;
        return;
    }
    void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!gl)
        return;
    // asking for the screen's configurations sets the screen up, its driver with it
    using tGetConfigs = void **(*)(Display *, int, int *);
    if (auto configs = reinterpret_cast<tGetConfigs>(dlsym(gl, "glXGetFBConfigs")))
    {
        int count = 0;
        if (void **list = configs(DriverConnection, DefaultScreen(DriverConnection), &count))
            XFree(list);
    }
    // the library stays: unloading it would unload the driver
}

bool EqualsNoCase(const char *a, const char *b)
{
    return a && b && SDL_strcasecmp(a, b) == 0;
}

bool IsDummyDriver(const char *name)
{
    return EqualsNoCase(name, "dummy") || EqualsNoCase(name, "offscreen");
}

// No display: no X server and no Wayland compositor to talk to, or the dummy driver asked for.
bool NoDisplay()
{
    const char *driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && *driver)
        return IsDummyDriver(driver);
    const char *x = SDL_getenv("DISPLAY");
    const char *wayland = SDL_getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(wayland && *wayland);
}

// `why` opens the line the log gets, "No display available" when not given; each of several reasons
// (two displays named, neither usable) gets its line.
void GoHeadless(const ttstr &why = ttstr())
{
    NYXAddImportantLog(ttstr(u"(info) ") + (why.IsEmpty() ? ttstr(u"No display available") : why) +
                       ttstr(u": running headless with SDL's dummy drivers."));
    if (Headless)
        return;
    Headless = true;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (!SDL_getenv("SDL_AUDIODRIVER"))
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

// A display the environment names that cannot be used: said on standard error and in the log, and the
// run goes on as without a display.
void ReportUnusableDisplay(const std::string &line)
{
    std::string report = "wyfr: " + line + "; running headless with SDL's dummy drivers.\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
    GoHeadless(ttstr(line.c_str()));
}

// Whether a compositor listens on the Wayland socket WAYLAND_DISPLAY names, found as the client library
// finds it: a path of its own, or a name in XDG_RUNTIME_DIR. `why` says why not.
bool WaylandServed(const char *name, std::string &why)
{
    const char *handed = SDL_getenv("WAYLAND_SOCKET");
    if (handed && *handed)
        return true; // a connection handed over by the launcher: taken as it is
    std::string path = name;
    if (path[0] != '/')
    {
        const char *runtime = SDL_getenv("XDG_RUNTIME_DIR");
        if (!(runtime && *runtime))
        {
            why = "XDG_RUNTIME_DIR is not set";
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
    {
        why = path + ": the path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // nothing to ask with: left to SDL
    int connected;
    do
        connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    int error = errno;
    close(fd);
    if (connected == 0)
        return true;
    why = path + ": " + std::strerror(error);
    return false;
}

// The displays the environment names are tried once at start, unless a video driver other than theirs
// is asked for; the X connection stays for the graphics driver's loader. SDL gets only the drivers of
// those that answer, never a choice of its own among the rest (its offscreen driver would run the game
// where nobody sees it). When none answers (a DISPLAY left behind in a terminal after its X session
// ended, a WAYLAND_DISPLAY from a desktop the shell has left, or one whose runtime folder su or sudo
// dropped), each is reported and the run goes on as without a display.
void OpenNamedDisplays()
{
    const char *driver = SDL_getenv("SDL_VIDEODRIVER");
    bool named = driver && *driver;
    const char *x = SDL_getenv("DISPLAY");
    const char *wayland = SDL_getenv("WAYLAND_DISPLAY");
    bool tryX = x && *x && (!named || EqualsNoCase(driver, "x11"));
    bool tryWayland = wayland && *wayland && (!named || EqualsNoCase(driver, "wayland"));
    if (!tryX && !tryWayland)
        return; // another driver asked for: SDL's to start
    std::vector<std::string> unusable;
    if (tryX)
    {
        DriverConnection = XOpenDisplay(nullptr);
        if (!DriverConnection)
            unusable.push_back(std::string("Cannot open the display \"") + x + "\"");
    }
    bool waylandServed = false;
    if (tryWayland)
    {
        std::string why;
        waylandServed = WaylandServed(wayland, why);
        if (!waylandServed)
            unusable.push_back(std::string("Cannot open the Wayland display \"") + wayland + "\" (" + why + ")");
    }
    if (DriverConnection || waylandServed)
    {
        if (!named)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, !waylandServed ? "x11" : DriverConnection ? "x11,wayland" : "wayland");
        return;
    }
    for (const std::string &line : unusable)
        ReportUnusableDisplay(line);
}

// The screen DISPLAY names (":0.1" names the second screen of display 0); 0 when it names none.
int NamedScreen()
{
    const char *name = SDL_getenv("DISPLAY");
    const char *colon = name ? std::strrchr(name, ':') : nullptr;
    const char *dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

// An X server may have several screens, each with its own windows and coordinates. SDL's XRandR view
// takes them all as displays of one desktop starting at 0,0, lists the first screen first (unless the
// named one has a primary output) and puts every window on the first display that holds its place: the
// first screen, whichever one DISPLAY names. Without that view SDL keeps to the screen DISPLAY names, as
// X programs do (it then changes screen modes without XRandR there).
void KeepToNamedScreen()
{
    if (NamedScreen() > 0)
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

// Xlib ends the process on any error it is not told to expect. One kind is harmless here: an event sent
// to a window that is already gone. SDL sends its wake-up event, over a connection of its own, to the
// window the main thread waits on, from whichever thread pushed an event (the watchdog, sinks, signals);
// the main thread may destroy that window in the meantime, and the server may take the two requests in
// either order. The same holds for a selection answer to a requestor that has closed. Every other error
// goes on to the handler that was there before (SDL's, or Xlib's own).
XErrorHandler EarlierXErrorHandler = nullptr;

int OnXError(Display *display, XErrorEvent *error)
{
    if (error->request_code == X_SendEvent && error->error_code == BadWindow)
        return 0;
    return EarlierXErrorHandler ? EarlierXErrorHandler(display, error) : 0;
}

// A connection to the display that breaks (the server ended, the window killed by the user) ends the
// run with status 1, the log's last line saying so, once, whichever connection broke first: the main
// thread's, the watchdog's, the graphics driver's, or that of a message box's copy of the process (see
// below). Xlib ends the process when its handler returns, through exit: the at-exit handlers would then
// join threads that wait on the server too (or, in a copy, threads that were never copied) and never
// return. The run leaves at once instead, as a termination signal ends it: a command it runs killed, a
// save under way left without its temporary file. A copy only notes the loss, in a page the run shares
// with its copies, and leaves; the run, which waits for the copy, ends on it.
struct tDisplayLoss
{
    std::atomic<bool> Lost{false};
    char Name[256] = {};
};

tDisplayLoss *MapDisplayLoss()
{
    void *page = mmap(nullptr, sizeof(tDisplayLoss), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : new (page) tDisplayLoss;
}
tDisplayLoss *const DisplayLoss = MapDisplayLoss();
// Set in a message box's copy of the process, which runs on a copy of the showing thread alone.
bool InBoxCopy = false;

[[noreturn]] void EndOnLostDisplay(const char *name)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            pause(); // another thread ends the run
    std::string line =
        std::string("The connection to the display \"") + (name ? name : "") + "\" was lost: the run ends.";
    NYXAddImportantLog(ttstr(line.c_str()));
    line = "wyfr: " + line + "\n";
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    NYXSignalRunningCommands(SIGKILL);
    NYXRemoveUnfinishedSaves();
    _exit(1);
}

int OnXIOError(Display *display)
{
    const char *name = display ? DisplayString(display) : nullptr;
    if (!InBoxCopy)
        EndOnLostDisplay(name);
    if (DisplayLoss && !DisplayLoss->Lost.load())
    {
        std::snprintf(DisplayLoss->Name, sizeof DisplayLoss->Name, "%s", name ? name : "");
        DisplayLoss->Lost = true;
    }
    _exit(1);
}

// After a message box: a copy that lost the display ends the run.
void EndWhenBoxLostDisplay()
{
    if (DisplayLoss && DisplayLoss->Lost.load())
        EndOnLostDisplay(DisplayLoss->Name);
}

void FilterXErrors()
{
    XErrorHandler earlier = XSetErrorHandler(OnXError);
    if (earlier != OnXError)
        EarlierXErrorHandler = earlier;
    XSetIOErrorHandler(OnXIOError);
}

// Queues the tick when its time has come; the milliseconds until the next one. Ticks keep to their 50 ms
// steps; one in the queue is enough: a loop that was busy gets one, not a burst.
Uint32 QueueDueTick()
{
    Uint64 now = SDL_GetTicks64();
    if (now >= NextTick)
    {
        NextTick += ((now - NextTick) / TickInterval + 1) * TickInterval;
        bool expected = false;
        if (TickQueued.compare_exchange_strong(expected, true))
        {
            SDL_Event event;
            SDL_zero(event);
            event.type = TickType.load();
            if (SDL_PushEvent(&event) != 1)
                TickQueued = false;
        }
    }
    return static_cast<Uint32>(NextTick - now);
}

// The termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the run. The handler only writes the
// signal's number to a pipe; the application's signal watcher reads it, passes the signal on to the
// command that System.system waits for (in a process group of its own, it hears no Ctrl+C of the
// terminal), ends the loop and wakes it. A main thread that has not left its loop a second later (a
// message box waits for its OK, a script or a command runs on) is not waited for: the process ends
// there; a command still running is killed, and a save it was making leaves no temporary file behind.
// Either way the run ends as the signal ends any program. A signal after the loop has ended lets the
// shutdown finish. Ctrl+C or Ctrl+\ typed while a command shares the run's job is the command's to
// answer: the run ends on it only when the command dies of it (NYXHoldTypedSignal).
constexpr Uint32 SignalGrace = 1000;
int SignalPipe[2] = {-1, -1};
// made and joined by the application object; a process that ends without stopping it leaves it running
std::thread *SignalWatcher = nullptr;
// The actions before the watcher's, one for each termination signal: SIGHUP and SIGQUIT end the run
// as SIGINT and SIGTERM do.
struct sigaction EarlierActions[NYXTerminationSignalCount];
// Nesting of the running loops, and whether the outermost one has ended on termination.
int LoopDepth = 0;
std::atomic<bool> LoopEnded{false};
// The first signal that ended the loop.
std::atomic<int> EndingSignal{0};
// SDL's audio is waiting for a sound server on a thread that may never return.
std::atomic<bool> AudioLeft{false};

// Marks a signal held for the command that shares the run's job (NYXHoldTypedSignal) in the pipe.
constexpr char HeldMark = 0x40;

void OnTerminationSignal(int signal, siginfo_t *info, void *)
{
    int saved = errno;
    char byte = static_cast<char>(signal);
    if (NYXHoldTypedSignal(signal, info))
        byte = static_cast<char>(byte | HeldMark); // the command answers it; if it dies of it, it comes again
    else if (!LoopEnded.load())
    {
        // Noted here, not by the watcher: the main thread may reach the process's end first (a command
        // the signal ended returns, and the script ends the run), and the run must still end as the
        // signal ends it.
        int none = 0;
        EndingSignal.compare_exchange_strong(none, signal);
    }
    ssize_t written = write(SignalPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

void WatchSignals()
{
    for (;;)
    {
        char byte = 0;
        ssize_t n = read(SignalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == 0)
            return; // the application stops
        if (byte & HeldMark)
        {
            NYXNoteHeldSignal(); // the command answers it: the run waits to see how
            continue;
        }
        NYXSignalRunningCommands(byte);
        if (LoopEnded.load())
            continue;
        int none = 0;
        EndingSignal.compare_exchange_strong(none, byte);
        Terminated = true;
        NYXPostWakeUpMessage();
        Uint64 end = SDL_GetTicks64() + SignalGrace;
        while (!LoopEnded.load() && SDL_GetTicks64() < end)
            SDL_Delay(20);
        if (!LoopEnded.load())
        {
            NYXSignalRunningCommands(SIGKILL);
            NYXRemoveUnfinishedSaves();
            NYXEndWithSignal(EndingSignal.load());
        }
    }
}

void StartSignalWatcher()
{
    if (pipe2(SignalPipe, O_CLOEXEC) != 0)
    {
        SignalPipe[0] = SignalPipe[1] = -1;
        return; // SDL's own handling stays
    }
    LoopEnded = false;
    try
    {
        SignalWatcher = new std::thread(WatchSignals);
    }
    catch (const std::system_error &)
    {
        close(SignalPipe[0]);
        close(SignalPipe[1]);
        SignalPipe[0] = SignalPipe[1] = -1;
        NYXThrowStartupThreadShortage();
    }
    NYXCatchTerminationSignals(OnTerminationSignal, EarlierActions);
}

void StopSignalWatcher()
{
    if (SignalPipe[0] < 0)
        return;
    NYXRestoreTerminationSignals(EarlierActions);
    char stop = 0;
    ssize_t written = write(SignalPipe[1], &stop, 1);
    (void)written;
    SignalWatcher->join();
    delete SignalWatcher;
    SignalWatcher = nullptr;
    close(SignalPipe[0]);
    close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}

int SDLCALL CountPush(void *, SDL_Event *event)
{
    if (event->type == SDL_POLLSENTINEL)
        return 0; // SDL's own marker, pushed by every poll
    {
        std::lock_guard<std::mutex> lock(PushLock);
        PushCount++;
    }
    PushSignal.notify_all();
    return 0;
}

// Whether SDL must pump to see what comes: a display's window events and input, or pads polled by SDL.
bool EventsFromOutside()
{
    return (VideoStarted && !Headless) || (SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0);
}

// The next event, sleeping until one comes or the tick is due. SDL tells its watchers of an event just
// before it enters the queue: a push not yet found there is looked for once more a moment later; one
// still missing was taken by someone else.
bool WaitForEvent(SDL_Event &event)
{
    bool looked = false;
    for (;;)
    {
        Uint32 wait = QueueDueTick();
        if (EventsFromOutside())
        {
            if (SDL_WaitEventTimeout(&event, static_cast<int>(wait)) == 1)
                return true;
            if (Terminated)
                return false;
            continue;
        }
        vex_uint64 seen;
        {
            std::lock_guard<std::mutex> lock(PushLock);
            seen = PushCount;
        }
        if (SDL_PollEvent(&event))
            return true;
        if (Terminated)
            return false;
        std::unique_lock<std::mutex> lock(PushLock);
        if (TakenCount < seen && !looked)
        {
            looked = true;
            PushSignal.wait_for(lock, std::chrono::milliseconds(1));
            continue;
        }
        looked = false;
        TakenCount = seen;
        PushSignal.wait_for(lock, std::chrono::milliseconds(wait), [&] { return PushCount != seen; });
    }
}

void Dispatch(const SDL_Event &event)
{
    // the text of an extended editing event is the taker's to let go, whoever used it
    struct tLetGo
    {
        const SDL_Event &Event;
        ~tLetGo()
        {
            if (Event.type == SDL_TEXTEDITING_EXT)
                SDL_free(Event.editExt.text);
        }
    } letgo{event};
    TakenCount++;
    if (event.type == SDL_QUIT)
    {
        Terminated = true;
        return;
    }
    if (event.type != 0 && event.type == WakeUpType.load())
        return; // it only wakes the loop
    if (event.type != 0 && event.type == TickType.load())
    {
        TickQueued = false;
        if (TickHandler)
            TickHandler();
        return;
    }
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
    {
        // The application is active while one of its windows has the keyboard focus, whichever hook
        // takes the event: a focus moving between two of its windows (SDL has moved it before either
        // event is taken) leaves it active.
        NYXOnApplicationFocusChange(SDL_GetKeyboardFocus() != nullptr);
    }
    if (EventFilter && !EventFilter(&event))
        return;
    // newest hook first; a copy, since a hook may add or remove hooks
    std::vector<tNYXApplicationEventHook> hooks = EventHooks;
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if ((*it)(&event))
            return;
}

} // namespace

void NYXInitApplication()
{
    if (Initialized)
        return;
    LoopThread = std::this_thread::get_id();
    // Closing the last window does not end the run: scripts decide that.
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
    // the application's own signal watcher serves the termination signals (SDL's handler is only read when
    // the loop pumps, which a busy loop or a message box does not)
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    {
        // SDL's timer needs a thread, and SDL tells one it could not make without the system's reason:
        // a thread asked for here at once gets that answer
        const ttstr sdlError(SDL_GetError());
        try
        {
            std::thread([] {}).join();
        }
        catch (const std::system_error &)
        {
            NYXThrowStartupThreadShortage();
        }
        throw eVEXError(ttstr(u"Cannot start the application: ") + sdlError);
    }
    Uint32 first = SDL_RegisterEvents(2);
    if (first == (Uint32)-1)
    {
        SDL_Quit();
        throw eVEXError(ttstr(u"Cannot start the application: no user event types left"));
    }
    // video starts later, on the drivers chosen here
    if (NoDisplay())
        GoHeadless();
    else
        OpenNamedDisplays();
    if (!Headless)
        FilterXErrors();
    KeepToNamedScreen();
    WakeUpType = first;
    TickType = first + 1;
    TickQueued = false;
    Terminated = false;
    Initialized = true;
    if (DriverConnection)
    {
        try
        {
            DriverLoader = new std::thread(LoadGraphicsDriver);
        }
        catch (const std::system_error &)
        {
            // the first window loads the driver itself
        }
    }
    SDL_AddEventWatch(CountPush, nullptr);
    NextTick = SDL_GetTicks64() + TickInterval;
    StartSignalWatcher();
}

void NYXUninitApplication()
{
    if (!Initialized)
        return;
    // The timers go first: SDL_Quit shuts the video down before them, and a timer callback under way (the
    // sound buffers' tick, a form's timer) may still be posting a wake-up through it. Quitting the timers
    // waits for their thread; none runs after.
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    StopSignalWatcher();
    SDL_DelEventWatch(CountPush, nullptr);
    if (DriverLoader)
    {
        DriverLoader->join();
        delete DriverLoader;
        DriverLoader = nullptr;
    }
    Initialized = false;
    // what the next start decides afresh
    Headless = false;
    Terminated = false;
    WakeUpType = 0;
    TickType = 0;
    TickQueued = false;
    VideoStarted = VideoFailed = false;
    RendererMade = RendererFailed = false;
    IdleHandler = nullptr;
    TickHandler = nullptr;
    EventHooks.clear();
    EventFilter = nullptr;
    FrameHandler = nullptr;
    if (!AudioLeft.load())
        SDL_Quit();
    if (DriverConnection)
        XCloseDisplay(DriverConnection);
    DriverConnection = nullptr;
}

void NYXLeaveAudioToItsThread()
{
    AudioLeft = true;
}

bool NYXApplicationInitialized()
{
    return Initialized;
}

bool NYXIsHeadless()
{
    return Headless;
}

bool NYXEnsureVideo()
{
    if (VideoStarted)
        return true;
    if (VideoFailed || !Initialized)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return VideoStarted = true;
    if (!Headless)
    {
        // the display went away or cannot be used: fall back to the dummy drivers
        NYXAddLog(ttstr(u"(info) Cannot start video: ") + ttstr(SDL_GetError()));
        GoHeadless();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return VideoStarted = true;
    }
    VideoFailed = true;
    return false;
}

namespace {
// SDL's software renderer for the window; null when the user named a render driver (SDL's to choose).
SDL_Renderer *SoftwareRenderer(SDL_Window *window, vex_uint32 flags)
{
    const char *named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (named && *named)
        return nullptr;
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | (flags & SDL_RENDERER_PRESENTVSYNC));
    RendererMade = RendererMade || renderer;
    return renderer;
}
} // namespace

bool NYXWaylandOpenGLInSoftware(const char *forced, const char *drmFolder)
{
    if (SoftwareForced(forced))
        return true;
    // render nodes are renderD128 .. renderD191
    for (int node = 128; node < 192; node++)
    {
        const std::string name = std::string(drmFolder) + "/renderD" + std::to_string(node);
        const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0)
        {
            close(fd);
            return false;
        }
    }
    return true;
}

SDL_Renderer *NYXCreateWindowRenderer(SDL_Window *window, vex_uint32 flags)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool known = window && SDL_GetWindowWMInfo(window, &info);
    if (known && info.subsystem == SDL_SYSWM_WAYLAND)
    {
        // asked once; the window surface still needs OpenGL's texture here (Wayland offers no other)
        static const bool software = NYXWaylandOpenGLInSoftware(SDL_getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri");
        if (software)
            if (SDL_Renderer *renderer = SoftwareRenderer(window, flags))
                return renderer;
    }
    if (known && info.subsystem == SDL_SYSWM_X11)
    {
        // one display for the process: asked once
        static Display *asked = nullptr;
        static bool software = false;
        if (asked != info.info.x11.display)
        {
            asked = info.info.x11.display;
            software = OpenGLInSoftware(asked);
        }
        if (software)
        {
            // the software renderer's window surface goes to the server as it is
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (SDL_Renderer *renderer = SoftwareRenderer(window, flags))
                return renderer;
        }
    }
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer && (flags & SDL_RENDERER_ACCELERATED))
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    (renderer ? RendererMade : RendererFailed) = true;
    return renderer;
}

void NYXNoteWindowNotMade()
{
    RendererFailed = true;
}

bool NYXWindowsCannotBeMade()
{
    return RendererFailed && !RendererMade;
}

void NYXPostWakeUpMessage()
{
    Uint32 type = WakeUpType.load();
    if (!type)
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    SDL_PushEvent(&event);
}

vex_uint32 NYXGetWakeUpEventType()
{
    return WakeUpType.load();
}

vex_uint32 NYXGetTickEventType()
{
    return TickType.load();
}

void NYXSetApplicationIdleHandler(std::function<bool()> handler)
{
    IdleHandler = std::move(handler);
}

void NYXSetApplicationTickHandler(std::function<void()> handler)
{
    TickHandler = std::move(handler);
}

void NYXAddApplicationEventHook(tNYXApplicationEventHook hook)
{
    if (hook && std::find(EventHooks.begin(), EventHooks.end(), hook) == EventHooks.end())
        EventHooks.push_back(hook);
}

void NYXRemoveApplicationEventHook(tNYXApplicationEventHook hook)
{
    EventHooks.erase(std::remove(EventHooks.begin(), EventHooks.end(), hook), EventHooks.end());
}

void NYXSetApplicationEventFilter(tNYXApplicationEventHook filter)
{
    EventFilter = filter;
}

void NYXSetApplicationFrameHandler(std::function<void()> handler)
{
    FrameHandler = std::move(handler);
}

void NYXProcessMessages()
{
    if (!Initialized)
        return;
    QueueDueTick();
    // for a bounded time: events that keep coming (a timer storm) leave room for the idle step
    Uint64 end = SDL_GetTicks64() + DispatchTime;
    SDL_Event event;
    while (!Terminated && SDL_PollEvent(&event))
    {
        Dispatch(event);
        if (SDL_GetTicks64() >= end)
            break;
    }
    if (FrameHandler && !Terminated)
        FrameHandler();
}

namespace {
// One pass of the loop: every waiting event first, then the frame; then idle work while the handler is
// not done; then a wait for the next event, unless `cont` (when given) says the loop is over.
void HandleMessages(const std::function<bool()> *cont)
{
    if (!Initialized)
        return;
    NYXProcessMessages();
    if (Terminated || (cont && !(*cont)()))
        return;
    bool done = IdleHandler ? IdleHandler() : true;
    if (Terminated || !done || (cont && !(*cont)()))
        return;
    SDL_Event event;
    if (WaitForEvent(event))
        Dispatch(event);
}
} // namespace

void NYXHandleApplicationMessages()
{
    HandleMessages(nullptr);
}

void NYXHandleMessage()
{
    if (!Initialized)
        return;
    SDL_Event event;
    if (!Terminated && WaitForEvent(event))
        Dispatch(event);
}

void NYXRunApplication()
{
    NYXRunApplicationWhile([] { return true; });
}

void NYXRunApplicationWhile(const std::function<bool()> &cont)
{
    if (!Initialized)
        return;
    LoopDepth++;
    while (!Terminated && cont())
        HandleMessages(&cont);
    if (--LoopDepth == 0 && Terminated)
        LoopEnded = true;
}

void NYXTerminateApplication()
{
    Terminated = true;
    // wake a loop that sleeps
    NYXPostWakeUpMessage();
}

bool NYXGetApplicationTerminated()
{
    return Terminated;
}

int NYXGetApplicationEndingSignal()
{
    return EndingSignal.load();
}

namespace {
// On X11, SDL shows a message box in a forked copy of the process and waits for it; the box's text is
// measured in one beforehand. Such a copy must not outlive the run: it is killed when the thread that
// waits for it ends (with the process, however it ends), the termination signals end it as they end any
// program but dump no core (a quit typed in the terminal reaches it too; a copy of the run is no place
// to look for what went wrong), and it holds none of the run's standard streams, so that a pipe from
// the run reaches its end with the run. The marks are the showing thread's own: the child runs on a
// copy of that thread alone.
thread_local bool ShowingBox = false;
thread_local pid_t BoxParent = 0;
// Both copies take the locale the environment names, and Xlib, in one whose character set is not UTF-8
// (C, or the name of a locale that is not installed), draws and measures nothing of the box's UTF-8 text
// from its first character beyond ASCII on: they then take C.UTF-8, whatever the run's own locale.
thread_local bool BoxTakesUtf8Locale = false;

bool EnvironmentLocaleIsUtf8()
{
    locale_t named = newlocale(LC_ALL_MASK, "", locale_t{});
    if (!named)
        return false; // not installed: C
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, named), "UTF-8") == 0;
    freelocale(named);
    return utf8;
}

void DetachBoxProcess()
{
    if (!ShowingBox)
        return; // the child of any other fork is left as it is
    ShowingBox = false;
    InBoxCopy = true;
    NYXDefaultTerminationSignals();
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != BoxParent)
        _exit(1); // the run ended before it could be watched
    if (BoxTakesUtf8Locale)
        setenv("LC_ALL", "C.UTF-8", 1);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; stream++)
        if (null != stream)
            dup2(null, stream);
    if (null > STDERR_FILENO)
        close(null);
}
const bool BoxForkHandlerRegistered = pthread_atfork(nullptr, nullptr, DetachBoxProcess) == 0;

// SDL's box on an X server draws each line of its text in one piece, in a core font it picks by this
// pattern under the locale the environment names, and centres itself on the first screen however wide and tall that
// makes it: a long line would put both its ends off the screen. The text is broken beforehand, measured
// in the same font under the same locale: in a copy of the process, as SDL sets that locale in its own.
constexpr char BoxFontPattern[] = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";
// What the box puts beside its lines (both sides) and above and below them (the button row with it).
constexpr int BoxSideRoom = 64;
constexpr int BoxOtherRoom = 120;

// The Xlib functions the copy calls, looked up before it is made: a copy of a process with threads must
// not wait for a lock another thread held (a lookup takes the loader's).
struct tBoxFontFunctions
{
    Display *(*OpenDisplay)(const char *) = nullptr;
    XFontSet (*CreateFontSet)(Display *, const char *, char ***, int *, char **) = nullptr;
    void (*FreeStringList)(char **) = nullptr;
    XFontSetExtents *(*ExtentsOfFontSet)(XFontSet) = nullptr;
    int (*MbTextExtents)(XFontSet, const char *, int, XRectangle *, XRectangle *) = nullptr;
};

const tBoxFontFunctions *BoxFontFunctions()
{
    static const tBoxFontFunctions functions = [] {
        tBoxFontFunctions f;
        void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL); // stays loaded
        if (!xlib)
            return f;
        f.OpenDisplay = reinterpret_cast<decltype(f.OpenDisplay)>(dlsym(xlib, "XOpenDisplay"));
        f.CreateFontSet = reinterpret_cast<decltype(f.CreateFontSet)>(dlsym(xlib, "XCreateFontSet"));
        f.FreeStringList = reinterpret_cast<decltype(f.FreeStringList)>(dlsym(xlib, "XFreeStringList"));
        f.ExtentsOfFontSet = reinterpret_cast<decltype(f.ExtentsOfFontSet)>(dlsym(xlib, "XExtentsOfFontSet"));
        f.MbTextExtents = reinterpret_cast<decltype(f.MbTextExtents)>(dlsym(xlib, "XmbTextExtents"));
        return f;
    }();
    const tBoxFontFunctions &f = functions;
    return f.OpenDisplay && f.CreateFontSet && f.FreeStringList && f.ExtentsOfFontSet && f.MbTextExtents ? &f
                                                                                                       : nullptr;
}

// The copy's work: the broken text written to `out`; exit status 0 when it was.
[[noreturn]] void BreakBoxTextInCopy(const tBoxFontFunctions &x, const std::string &text, SDL_Rect screen, int out)
{
    std::setlocale(LC_ALL, "");
    Display *display = x.OpenDisplay(nullptr);
    if (!display)
        _exit(1);
    char **missing = nullptr;
    int count = 0;
    XFontSet font = x.CreateFontSet(display, BoxFontPattern, &missing, &count, nullptr);
    if (missing)
        x.FreeStringList(missing);
    if (!font)
        _exit(1);
    if (screen.w <= 0 || screen.h <= 0)
    {
        int number = DefaultScreen(display);
        screen.w = DisplayWidth(display, number), screen.h = DisplayHeight(display, number);
    }
    int lineHeight = std::max(1, x.ExtentsOfFontSet(font)->max_logical_extent.height + 2);
    std::size_t lines = static_cast<std::size_t>(std::max(0, screen.h - BoxOtherRoom) / lineHeight);
    auto measure = [&](const char *piece, std::size_t length) {
        XRectangle ink, logical;
        x.MbTextExtents(font, piece, static_cast<int>(std::min<std::size_t>(length, INT_MAX)), &ink, &logical);
        return static_cast<int>(logical.width);
    };
    std::string broken = NYXBreakBoxText(text, screen.w - BoxSideRoom, lines, measure);
    for (std::size_t done = 0; done < broken.size();)
    {
        ssize_t written = write(out, broken.data() + done, broken.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            _exit(1);
        done += static_cast<std::size_t>(written);
    }
    _exit(0);
}

// The text of a box, broken to fit the screen when SDL shows it on an X server; as it is otherwise, or
// when it cannot be measured.
std::string FitBoxText(const std::string &text)
{
    const char *driver = VideoStarted ? SDL_GetCurrentVideoDriver() : SDL_getenv("SDL_VIDEODRIVER");
    const char *x = SDL_getenv("DISPLAY");
    if ((driver && *driver && !EqualsNoCase(driver, "x11")) || !(x && *x))
        return text;
    const tBoxFontFunctions *functions = BoxFontFunctions();
    if (!functions)
        return text;
    SDL_Rect screen{}; // the screen SDL centres its box on, when it has started
    if (VideoStarted && SDL_GetDisplayBounds(0, &screen) != 0)
        screen = SDL_Rect{};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return text;
    BoxParent = getpid();
    ShowingBox = true;
    pid_t copy = fork();
    ShowingBox = false;
    if (copy == 0)
    {
        close(fds[0]);
        BreakBoxTextInCopy(*functions, text, screen, fds[1]);
    }
    close(fds[1]);
    std::string broken;
    bool complete = copy > 0;
    while (complete)
    {
        char buffer[4096];
        ssize_t got = ::read(fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            complete = got == 0;
            break;
        }
        broken.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    if (copy > 0)
        while (waitpid(copy, &status, 0) < 0 && errno == EINTR)
        {
        }
    return complete && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? broken : text;
}
} // namespace

namespace {
// SDL's box on an X server takes no keyboard focus itself: a window manager gives it the focus (or leaves
// it where the pointer is); without one the focus stays on the game's window, where Return typed for the
// box would wait and reach the game once the box is answered with the mouse. While the box is shown, and
// no window manager runs, a thread gives the box the focus as soon as it is mapped, over a connection
// opened before SDL copies the process for the box; once it is answered, the game's window that had the
// focus takes it back. Keys typed meanwhile were the box's: the game never gets them.
// SDL shows a box from a copy of the process it forks; the copy opens a display connection of its own.
// A copy made while the box's keyboard watcher is inside Xlib or the allocator would find their locks
// held by a thread it does not have: every fork waits for the watcher to be between its looks.
std::mutex BoxWatcherBusy;
void HoldBoxWatcher() { BoxWatcherBusy.lock(); }
void ReleaseBoxWatcher() { BoxWatcherBusy.unlock(); }

class tBoxKeyboard
{
public:
    explicit tBoxKeyboard(const std::string &caption)
    {
        const char *driver = VideoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
        if (!driver || !EqualsNoCase(driver, "x11"))
            return;
        Connection = XOpenDisplay(nullptr);
        if (!Connection)
            return;
        XWindowAttributes root{};
        if (!XGetWindowAttributes(Connection, DefaultRootWindow(Connection), &root) ||
            (root.all_event_masks & SubstructureRedirectMask))
        {
            XCloseDisplay(Connection); // a window manager's choice
            Connection = nullptr;
            return;
        }
        static const int Registered = pthread_atfork(HoldBoxWatcher, ReleaseBoxWatcher, ReleaseBoxWatcher);
        (void)Registered;
        Focused = SDL_GetKeyboardFocus();
        std::vector<Window> before = Children();
        try
        {
            Watcher = std::thread([this, caption, before] { FocusBoxWhenMapped(caption, before); });
        }
        catch (const std::system_error &)
        {
            // no thread to spare (memory or threads run short): the box comes without the keyboard
            return;
        }
        // the box's fork comes next: not while the new thread is still setting itself up
        for (int i = 0; i < 5000 && !Started; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~tBoxKeyboard()
    {
        if (Watcher.joinable())
        {
            Done = true;
            Watcher.join();
        }
        if (Connection)
            XCloseDisplay(Connection);
        if (Connection && Focused)
            SDL_SetWindowInputFocus(Focused);
        if (!VideoStarted || std::this_thread::get_id() != LoopThread)
            return;
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) > 0)
        {
        }
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_TEXTEDITING_EXT, SDL_TEXTEDITING_EXT) > 0)
            SDL_free(event.editExt.text);
    }
    tBoxKeyboard(const tBoxKeyboard &) = delete;
    tBoxKeyboard &operator=(const tBoxKeyboard &) = delete;

private:
    Display *Connection = nullptr;
    SDL_Window *Focused = nullptr;
    std::atomic<bool> Done{false}, Started{false};
    std::thread Watcher;

    std::vector<Window> Children()
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> list;
        if (XQueryTree(Connection, DefaultRootWindow(Connection), &root, &parent, &children, &count) && children)
            list.assign(children, children + count);
        if (children)
            XFree(children);
        return list;
    }
    // The window's title as UTF-8 (_NET_WM_NAME, else WM_NAME).
    std::string Title(Window window)
    {
        std::string title;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(Connection, window, XInternAtom(Connection, "_NET_WM_NAME", False), 0, 4096, False,
                               XInternAtom(Connection, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            title.assign(reinterpret_cast<const char *>(data), count);
        if (data)
            XFree(data);
        char *name = nullptr;
        if (title.empty() && XFetchName(Connection, window, &name) && name)
            title = name;
        if (name)
            XFree(name);
        return title;
    }
    void FocusBoxWhenMapped(const std::string &caption, const std::vector<Window> &before)
    {
        while (!Done)
        {
            std::unique_lock<std::mutex> busy(BoxWatcherBusy);
            Started = true;
            for (Window window : Children())
            {
                if (std::find(before.begin(), before.end(), window) != before.end())
                    continue;
                // the server held still: the box cannot go between the look and the focus
                XGrabServer(Connection);
                XWindowAttributes attributes{};
                const bool box = XGetWindowAttributes(Connection, window, &attributes) &&
                                 attributes.map_state == IsViewable && !attributes.override_redirect &&
                                 Title(window) == caption;
                if (box)
                    XSetInputFocus(Connection, window, RevertToParent, CurrentTime);
                XUngrabServer(Connection);
                XSync(Connection, False);
                if (box)
                    return;
            }
            busy.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};
} // namespace

bool NYXShowApplicationMessageBox(const ttstr &text, const ttstr &caption, bool error)
{
    std::string utfText = VEXToUtf8(text);
    std::string utfCaption = VEXToUtf8(caption);
    // SDL shows a message box before it starts, too
    bool display = Initialized ? !Headless : !NoDisplay();
    if (display)
    {
        Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        BoxTakesUtf8Locale = !EnvironmentLocaleIsUtf8();
        FilterXErrors(); // the box's copies note a lost display, a box shown before the start too
        std::string boxText = FitBoxText(utfText);
        int shown;
        {
            tBoxKeyboard keyboard(utfCaption);
            BoxParent = getpid();
            ShowingBox = true;
            shown = SDL_ShowSimpleMessageBox(flags, utfCaption.c_str(), boxText.c_str(), nullptr);
            ShowingBox = false;
        }
        EndWhenBoxLostDisplay();
        if (shown == 0)
            return true;
    }
    std::string line = utfCaption + ": " + utfText + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
}

std::string NYXToSDLText(const ttstr &text)
{
    std::u16string units(text.c_str());
    for (std::size_t i = 0; i < units.size(); i++)
    {
        char16_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            i++;
        else if (c >= 0xD800 && c <= 0xDFFF)
            units[i] = 0xFFFD;
    }
    vex_int bytes = NYXWideCharToUtf8String(units.c_str(), nullptr);
    if (bytes < 0)
        return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    NYXWideCharToUtf8String(units.c_str(), out.data());
    return out;
}

bool NYXFromSDLText(const char *utf8, ttstr &text)
{
    vex_int units = NYXUtf8ToWideCharString(utf8, nullptr);
    if (units < 0)
        return false;
    std::vector<vex_char> buf(static_cast<std::size_t>(units) + 1, 0);
    NYXUtf8ToWideCharString(utf8, buf.data());
    text = units ? ttstr(buf.data()) : ttstr();
    return true;
}

const ttstr &NYXGetApplicationTitle()
{
    return Title;
}

void NYXSetApplicationTitle(const ttstr &title)
{
    Title = title;
}
