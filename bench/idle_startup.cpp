// Start-up and idle cost of a game: wyfr runs bench/startup (an 800x600 window at the top left corner
// showing one PNG, then waiting for a click) on an Xvfb server of its own, and headless on SDL's dummy
// drivers. Run it pinned away from busy processors (taskset) and compare builds run at the same time.
// - FirstPicture: from the fork of the process to the PNG's colour in the middle of the window on the
//   X server (polled every millisecond); the counters are the best of the runs of that time and of the
//   game's own `new Window` and `visible = true` times (from its log). Goals: first picture within
//   300 ms, `new Window` within 50 ms, on a quiet machine.
// - Idle/windowed, Idle/headless: the processor time (user + system, from /proc) the waiting game uses
//   over WYFR_BENCH_IDLE_SECONDS (default 60) as a percentage of one core, and its wake-ups (voluntary
//   context switches of all its threads, and of the main thread alone) per second; the best of
//   WYFR_BENCH_IDLE_RUNS runs (default 1). Goal: at most 0.5 % of a core.
// - IdleFloor: what a thread that only wakes every 50 ms (the application's tick) costs on this machine
//   over the same time: the floor under the idle figures.
// WYFR_BENCH_RUNS sets the number of first-picture runs (default 5); WYFR_BENCH_CPU (processor numbers
// with commas between them) pins the game, and only the game, to those processors; WYFR_BENCH_EXECUTABLE
// runs another build of wyfr (an older one, to compare).
#include "VEXGccWarnings.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 800, Height = 600;
constexpr unsigned long Colour = 0x3366CC; // the colour of bench/startup/picture.png

int EnvNumber(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// An X server for the benchmark alone, ended with the process.
struct tServer
{
    pid_t Pid = -1;
    std::string Name;

    tServer()
    {
        // a free display number of its own: other X servers may start on this machine at the same time
        for (int number = 90 + getpid() % 50; number < 300 && Pid < 0; number++)
        {
            // gcc 12 takes the string library's insertion at the front for an overflow; there is none
            VEX_GCC_IGNORE_BOUNDS
            std::string name = ":" + std::to_string(number);
            VEX_GCC_IGNORE_END
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            pid_t pid = fork();
            if (pid == 0)
            {
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp",
                       static_cast<char *>(nullptr));
                _exit(127);
            }
            for (int wait = 0; wait < 500; wait++)
            {
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    break; // taken after all: the next number
                if (Display *display = XOpenDisplay(name.c_str()))
                {
                    XCloseDisplay(display);
                    Pid = pid;
                    Name = name;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (Pid < 0 && waitpid(pid, nullptr, WNOHANG) == 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (Pid < 0)
            std::abort();
    }
    ~tServer()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
};

tServer &Server()
{
    static tServer server;
    return server;
}

// A temporary data folder for one run's log.
struct tDataFolder
{
    std::string Path;
    tDataFolder()
    {
        char name[] = "/tmp/wyfr-bench-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        Path = name;
    }
    ~tDataFolder()
    {
        std::string command = "rm -rf '" + Path + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", Path.c_str());
    }
    // The game's log (UTF-16LE) as ASCII lines.
    std::string Log() const
    {
        std::ifstream in(Path + "/wyfr.console.log", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string text;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i + 1] == 0)
                text += bytes[i];
        return text;
    }
};

// The game's process: windowed on the benchmark's X server, or headless.
struct tGame
{
    pid_t Pid = -1;
    Clock::time_point Started;

    tGame(const tDataFolder &data, bool headless)
    {
        std::string datapath = "-datapath=" + data.Path;
        const char *display = headless ? nullptr : Server().Name.c_str();
        const char *cpus = std::getenv("WYFR_BENCH_CPU");
        const char *executable = std::getenv("WYFR_BENCH_EXECUTABLE");
        if (!executable || !*executable)
            executable = WYFR_BENCH_EXECUTABLE;
        Started = Clock::now();
        Pid = fork();
        if (Pid == 0)
        {
            if (cpus && *cpus)
            {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (const char *p = cpus; *p; p += std::strcspn(p, ","), p += *p == ',')
                    CPU_SET(std::atoi(p), &set);
                sched_setaffinity(0, sizeof(set), &set);
            }
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (headless)
            {
                unsetenv("DISPLAY");
                setenv("SDL_VIDEODRIVER", "dummy", 1);
            }
            else
            {
                setenv("DISPLAY", display, 1);
                unsetenv("SDL_VIDEODRIVER");
            }
            execl(executable, executable, datapath.c_str(), "-forcelog=yes", WYFR_BENCH_GAME,
                  static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    // Ends the game as a user's signal would, so that it writes its log.
    ~tGame()
    {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
    bool Alive() const
    {
        return waitpid(Pid, nullptr, WNOHANG) == 0;
    }
};

// Milliseconds from the game's start to the picture on the X server, or a negative value.
double WaitForPicture(const tGame &game)
{
    Display *display = XOpenDisplay(Server().Name.c_str());
    if (!display)
        return -1;
    Window root = DefaultRootWindow(display);
    double took = -1;
    Clock::time_point limit = game.Started + std::chrono::seconds(30);
    while (Clock::now() < limit && game.Alive())
    {
        if (XImage *image = XGetImage(display, root, Width / 2, Height / 2, 1, 1, AllPlanes, ZPixmap))
        {
            unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
            if (pixel == Colour)
            {
                took = std::chrono::duration<double, std::milli>(Clock::now() - game.Started).count();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XCloseDisplay(display);
    return took;
}

// The game's "bench: new Window N ms, visible M ms" line.
bool ReadGameTimes(const std::string &log, double &window, double &visible)
{
    std::size_t at = log.find("bench: new Window ");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "bench: new Window %lf ms, visible %lf ms", &window, &visible) == 2;
}

void FirstPicture(benchmark::State &state)
{
    double bestPicture = 1e9, bestWindow = 1e9, bestVisible = 1e9;
    for (auto _ : state)
    {
        tDataFolder data;
        double picture = -1;
        {
            tGame game(data, false);
            picture = WaitForPicture(game);
        }
        double window = 0, visible = 0;
        if (picture < 0)
        {
            state.SkipWithError("the game showed no picture");
            return;
        }
        if (!ReadGameTimes(data.Log(), window, visible))
        {
            state.SkipWithError("the game logged no times");
            return;
        }
        state.SetIterationTime(picture / 1000);
        bestPicture = std::min(bestPicture, picture);
        bestWindow = std::min(bestWindow, window);
        bestVisible = std::min(bestVisible, visible);
    }
    state.counters["picture_ms"] = bestPicture;
    state.counters["new_Window_ms"] = bestWindow;
    state.counters["visible_ms"] = bestVisible;
}

struct tUsage
{
    double Seconds = 0;      // user + system processor time
    long long Wakes = 0;     // voluntary context switches of all threads
    long long MainWakes = 0; // of the main thread
    int Threads = 0;
};

long long ReadSwitches(const std::string &status)
{
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    return 0;
}

tUsage ReadUsage(pid_t pid)
{
    tUsage usage;
    std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close != std::string::npos)
    {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field)
            values.push_back(field);
        // after the name: state is field 3; utime and stime are fields 14 and 15
        if (values.size() > 12)
            usage.Seconds = (std::atof(values[11].c_str()) + std::atof(values[12].c_str())) / sysconf(_SC_CLK_TCK);
    }
    if (DIR *tasks = opendir((base + "/task").c_str()))
    {
        while (dirent *entry = readdir(tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            long long wakes = ReadSwitches(base + "/task/" + entry->d_name + "/status");
            usage.Wakes += wakes;
            usage.Threads++;
            if (std::atoi(entry->d_name) == pid)
                usage.MainWakes = wakes;
        }
        closedir(tasks);
    }
    return usage;
}

void Idle(benchmark::State &state, bool headless)
{
    int seconds = std::max(1, EnvNumber("WYFR_BENCH_IDLE_SECONDS", 60));
    int runs = std::max(1, EnvNumber("WYFR_BENCH_IDLE_RUNS", 1));
    double bestPercent = 1e9, bestWakes = 0, bestMain = 0, threads = 0;
    for (auto _ : state)
    {
        for (int run = 0; run < runs; run++)
        {
            tDataFolder data;
            tGame game(data, headless);
            if (!headless && WaitForPicture(game) < 0)
            {
                state.SkipWithError("the game showed no picture");
                return;
            }
            // start-up work that trails the first picture is not idle time
            std::this_thread::sleep_for(std::chrono::seconds(headless ? 5 : 3));
            tUsage before = ReadUsage(game.Pid);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            tUsage after = ReadUsage(game.Pid);
            if (!game.Alive())
            {
                state.SkipWithError("the game ended while it should wait");
                return;
            }
            double percent = (after.Seconds - before.Seconds) * 100 / seconds;
            if (percent < bestPercent)
            {
                bestPercent = percent;
                bestWakes = static_cast<double>(after.Wakes - before.Wakes) / seconds;
                bestMain = static_cast<double>(after.MainWakes - before.MainWakes) / seconds;
                threads = after.Threads;
            }
        }
    }
    state.counters["cpu_percent"] = bestPercent;
    state.counters["wakes_per_s"] = bestWakes;
    state.counters["main_wakes_per_s"] = bestMain;
    state.counters["threads"] = threads;
}

// The floor under the idle figures on this machine: a thread that only wakes every 50 ms, as the
// application's tick does, for as long as the idle runs; its processor time as a percentage of one core.
void IdleFloor(benchmark::State &state)
{
    int seconds = std::max(1, EnvNumber("WYFR_BENCH_IDLE_SECONDS", 60));
    double percent = 0;
    for (auto _ : state)
    {
        std::thread sleeper([&] {
            std::mutex lock;
            std::condition_variable never;
            timespec start{}, end{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
            std::unique_lock<std::mutex> held(lock);
            while (Clock::now() < until)
                never.wait_for(held, std::chrono::milliseconds(50));
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            percent = ((end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9) * 100 / seconds;
        });
        sleeper.join();
    }
    state.counters["cpu_percent"] = percent;
}

} // namespace

BENCHMARK(FirstPicture)->Iterations(EnvNumber("WYFR_BENCH_RUNS", 5))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Idle, windowed, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, headless, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(IdleFloor)->Iterations(1)->Unit(benchmark::kSecond);
