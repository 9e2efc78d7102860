// The application object's loop on SDL's dummy drivers: the wake-up from other threads, the idle handler
// until it is done, the 50 ms tick, the sleep between ticks, the pump without idle work, the hooks and the
// end of the loop.
#include "ApplicationTestSupport.h"
#include "NYXApplication.h"
#include "NYXMainForm.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>

namespace {

int CountQueued(Uint32 type)
{
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1000, SDL_PEEKEVENT, type, type);
}

std::atomic<int> HookCalls{0};
Uint32 HookType = 0;

bool CountingHook(const void *event)
{
    if (static_cast<const SDL_Event *>(event)->type != HookType)
        return false;
    if (++HookCalls >= 3)
        NYXTerminateApplication();
    return true;
}

} // namespace

TEST_F(ApplicationTest, StartsHeadlessWithTwoEventTypes)
{
    EXPECT_TRUE(NYXApplicationInitialized());
    EXPECT_TRUE(NYXIsHeadless());
    EXPECT_NE(NYXGetWakeUpEventType(), 0u);
    EXPECT_NE(NYXGetTickEventType(), NYXGetWakeUpEventType());
    // a second start changes nothing
    Uint32 wake = NYXGetWakeUpEventType();
    NYXInitApplication();
    EXPECT_EQ(NYXGetWakeUpEventType(), wake);
}

TEST_F(ApplicationTest, WakeUpFromAnotherThreadIsQueuedOnce)
{
    std::thread poster([] { NYXPostWakeUpMessage(); });
    poster.join();
    EXPECT_EQ(CountQueued(NYXGetWakeUpEventType()), 1);
    // the pump dispatches it without idle work
    int idle = 0;
    NYXSetApplicationIdleHandler([&] { idle++; return true; });
    NYXProcessMessages();
    EXPECT_EQ(CountQueued(NYXGetWakeUpEventType()), 0);
    EXPECT_EQ(idle, 0);
}

TEST_F(ApplicationTest, IdleRunsUntilDoneThenTheLoopSleepsUntilWoken)
{
    // the handler is not done three times, then done; a thread wakes the sleeping loop and ends it
    std::atomic<int> idle{0};
    std::atomic<bool> slept{false};
    std::thread waker;
    NYXSetApplicationIdleHandler([&] {
        int n = ++idle;
        if (n == 4)
        {
            slept = true;
            waker = std::thread([] { NYXTerminateApplication(); });
        }
        return n >= 4;
    });
    NYXRunApplication();
    if (waker.joinable())
        waker.join();
    EXPECT_TRUE(slept);
    EXPECT_GE(idle.load(), 4);
    EXPECT_TRUE(NYXGetApplicationTerminated());
}

TEST_F(ApplicationTest, TickArrivesAndAtMostOneWaits)
{
    std::atomic<int> ticks{0};
    NYXSetApplicationTickHandler([&] {
        if (++ticks == 2)
            NYXTerminateApplication();
    });
    NYXRunApplication();
    EXPECT_EQ(ticks.load(), 2);
    // nobody dispatches for six ticks' time: the next pass gets one tick, not a burst
    NYXUninitApplication();
    NYXInitApplication();
    ticks = 0;
    NYXSetApplicationTickHandler([&] { ++ticks; });
    SDL_Delay(300);
    NYXProcessMessages();
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_EQ(CountQueued(NYXGetTickEventType()), 0);
}

TEST_F(ApplicationTest, HeadlessLoopSleepsUntilTheTick)
{
    // five ticks and nothing else due: a loop that sleeps until the next tick gives up the processor a
    // few times per tick; one that polls gives it up every millisecond
    int ticks = 0;
    NYXSetApplicationTickHandler([&] {
        if (++ticks == 5)
            NYXTerminateApplication();
    });
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    NYXRunApplication();
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_EQ(ticks, 5);
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 25);
}

TEST_F(ApplicationTest, HooksSeeOtherEventsAndQuitEndsTheLoop)
{
    HookType = SDL_RegisterEvents(1);
    HookCalls = 0;
    NYXAddApplicationEventHook(CountingHook);
    for (int i = 0; i < 3; i++)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = HookType;
        SDL_PushEvent(&event);
    }
    NYXRunApplication();
    EXPECT_EQ(HookCalls.load(), 3);
    NYXRemoveApplicationEventHook(CountingHook);

    NYXUninitApplication();
    NYXInitApplication();
    EXPECT_FALSE(NYXGetApplicationTerminated());
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    NYXRunApplication();
    EXPECT_TRUE(NYXGetApplicationTerminated());
}

// A timer callback under way when the application stops (the sound buffers' tick posting to the main
// thread) ends while the video is still there, and none runs after the stop.
namespace {

std::atomic<int> TimerCalls{0};
std::atomic<bool> TimerDone{false}, VideoUpAtTimerEnd{false};

Uint32 SDLCALL LingeringTimer(Uint32 interval, void *)
{
    if (TimerCalls++ > 0)
        return interval;
    // under way until the video goes, or for 2 s
    const Uint64 until = SDL_GetTicks64() + 2000;
    while (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetTicks64() < until)
        SDL_Delay(10);
    VideoUpAtTimerEnd = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    TimerDone = true;
    return interval;
}

} // namespace

TEST_F(ApplicationTest, StoppingWaitsForTimersBeforeTheVideoGoes)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_AddTimer(10, LingeringTimer, nullptr), 0);
    while (TimerCalls == 0)
        SDL_Delay(1);
    NYXUninitApplication();
    EXPECT_TRUE(TimerDone.load());
    EXPECT_TRUE(VideoUpAtTimerEnd.load());
    const int calls = TimerCalls.load();
    SDL_Delay(100);
    EXPECT_EQ(TimerCalls.load(), calls);
}

TEST_F(ApplicationTest, MessageBoxGoesToStandardErrorWhenHeadless)
{
    testing::internal::CaptureStderr();
    bool onScreen = NYXShowApplicationMessageBox(ttstr(u"text"), ttstr(u"caption"), true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(onScreen);
    EXPECT_EQ(err, "caption: text\n");
}

TEST_F(ApplicationTest, ControllerFormRunsTheLoopsHandlers)
{
    {
        TNYXMainForm form;
        EXPECT_EQ(NYXMainForm, &form);
        EXPECT_TRUE(form.GetEventButtonDown());
        EXPECT_FALSE(form.GetVisible());
        // the termination request ends the loop from the housekeeping tick
        NYXTerminationRequest = true;
        NYXRunApplication();
        NYXTerminationRequest = false;
        EXPECT_TRUE(NYXGetApplicationTerminated());
    }
    EXPECT_EQ(NYXMainForm, nullptr);
}
