// Rates of the timing threads while this thread plays the main loop (takes their wake-ups, runs the
// delivery cycles): a script timer of interval 16.666 ms for 3 s should give about 180 calls (60 a second)
// although the timer thread sleeps in whole milliseconds; continuous hooks paced by the VSync timing
// thread without a blank source (16 ms) should run about 60 times a second.
#include "../tests/utils/SinkTestSupport.h"
#include "NYXContinuousTiming.h"
#include "NYXEventHooks.h"
#include "NYXEventIntf.h"
#include "NYXOptions.h"
#include "NYXScriptManager.h"
#include "NYXTimer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_TimerRate(benchmark::State &state)
{
    NYXInitScriptEngine();
    sinktest::tSinkCatcher sink;
    for (auto _ : state)
    {
        NYXExecuteScript(ttstr(u"global.calls = 0; global.t = new Timer(function(ev) { global.calls++; }, '');"
                               u"t.interval = 16.666; t.enabled = true;"),
                         nullptr);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end)
        {
            sink.DispatchNext(1);
            NYXDeliverAllEvents();
        }
        NYXExecuteScript(ttstr(u"t.enabled = false; invalidate t;"), nullptr);
        tVEXVariant calls;
        NYXExecuteExpression(ttstr(u"calls"), &calls);
        state.counters["calls"] = static_cast<double>(calls.AsInteger());
    }
    NYXReleaseTimerThread();
    NYXUninitScriptEngine();
}
BENCHMARK(BM_TimerRate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

struct tCountingHook : tNYXContinuousEventCallbackIntf
{
    int Calls = 0;
    void OnContinuousCallback(vex_uint64) override { Calls++; }
};

void BM_VSyncHandlerRate(benchmark::State &state)
{
    NYXSetCommandLine(u"-waitvsync", u"yes");
    sinktest::tSinkCatcher sink;
    for (auto _ : state)
    {
        tCountingHook hook;
        NYXAddContinuousEventHook(&hook);
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end)
        {
            sink.DispatchNext(1);
            NYXDeliverAllEvents();
        }
        NYXRemoveContinuousEventHook(&hook);
        NYXDeliverAllEvents();
        state.counters["per_second"] = hook.Calls / 3.0;
    }
    NYXReleaseVSyncTimingThread();
}
BENCHMARK(BM_VSyncHandlerRate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
