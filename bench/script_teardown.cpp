// A script of F generated functions (function fI(a) { var b = a * 2 + I; if (b > 10) return b - 1;
// return "sI" + b; }, then a call of the last one) run by an engine of its own: compiling and running
// it (the functions become members of the global object), then the engine's shut-down, which lets
// every function leave its script block. Time per function of both (the "s_per_function" counter).
// Goal: the teardown grows linearly with F (ScriptTeardown/100000 at most about 25 times
// ScriptTeardown/5000) and takes no longer than ScriptCompileRun of the same F.
#include "VEX.h"
#include "VEXError.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::u16string Functions(int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        const std::string n = std::to_string(i);
        text += "function f" + n + "(a) { var b = a * 2 + " + n + "; if (b > 10) return b - 1; return \"s" + n +
                "\" + b; }\n";
    }
    text += "f" + std::to_string(count - 1) + "(1);\n";
    return std::u16string(text.begin(), text.end());
}

// Times either the compile and run or the shut-down; the other half runs outside the timing.
void Run(benchmark::State &state, bool timeTeardown)
{
    const int count = static_cast<int>(state.range(0));
    const ttstr text(Functions(count).c_str());
    try
    {
        for (auto _ : state)
        {
            if (timeTeardown)
                state.PauseTiming();
            tVEX *engine = new tVEX;
            engine->ExecuteScript(text);
            if (timeTeardown)
                state.ResumeTiming();
            else
                state.PauseTiming();
            engine->Shutdown();
            engine->Release();
            if (!timeTeardown)
                state.ResumeTiming();
        }
    }
    catch (const eVEX &e)
    {
        state.SkipWithError(e.GetMessage().AsAnsiString().c_str());
    }
    state.counters["s_per_function"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void ScriptCompileRun(benchmark::State &state) { Run(state, false); }
void ScriptTeardown(benchmark::State &state) { Run(state, true); }

} // namespace

BENCHMARK(ScriptCompileRun)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptTeardown)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
