// The Timer's average rate: a script timer of interval 16.666 ms runs for 3 s while this thread plays the
// main loop (takes the timer thread's wake-ups, delivers the events). The counter "calls" should come
// out near 180 (60 a second), although the timer thread sleeps in whole milliseconds.
#include "../tests/utils/SinkTestSupport.h"
#include "NYXEventIntf.h"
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

} // namespace
