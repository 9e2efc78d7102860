// Reading generated scenarios to their end with the tag reader, beside the engine compiling a
// generated script of as many lines of the same length; time per line of both (the "s_per_line"
// counter). Goals: ScenarioRead/50000 at most twice ScriptCompile/50000 per line; ScenarioRead/100000
// at most 2.2 times ScenarioRead/50000 in total; ScenarioOneLongLine at most 1.2 times
// ScenarioShortLines; ScenarioLabels/20000 at most 1.2 times ScenarioLabels/2000.
#include "../tests/support/ScenarioTextOwner.h"
#include "NYXROQParser.h"
#include "VEX.h"
#include "VEXError.h"
#include "VEXScriptBlock.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int TextLength = 40;

tVEX *Engine()
{
    static tVEX *engine = [] {
        tVEX *e = new tVEX();
        NYXSetROQExpressionEngine(e);
        return e;
    }();
    return engine;
}

// A text line of exactly TextLength characters, with a "[[" in it.
std::u16string TextLine(int i)
{
    const std::string number = std::to_string(i);
    std::u16string line = u"line " + std::u16string(number.begin(), number.end()) + u" text [[with] brackets and words ";
    line.resize(TextLength, u'x');
    return line;
}

// `lines` lines: a label every `labelEvery` lines, the other kinds of line in turn.
std::u16string Scenario(int lines, int labelEvery)
{
    std::u16string text = u"[macro name=m][mt v=%x|d *][endmacro]\\\n";
    for (int i = 0; i < lines; i++)
    {
        if (i % labelEvery == 0)
        {
            std::string label = "*l" + std::to_string(i) + "|page";
            text.append(label.begin(), label.end());
        }
        else
            switch (i % 20)
            {
            case 13: text += u"[tag a=1 b=\"quoted v\" c=&1+2 d=%x|q]short text"; break;
            case 14: text += u"@line v=1 w=\"x y\""; break;
            case 15: text += u"some text[m x=5]and more text after it"; break;
            case 16: text += u"[if exp=1]shown text[else]hidden[endif]tail"; break;
            case 17: text += u"[call target=*sub]after the call text here"; break;
            default: text += TextLine(i); break;
            }
        text += u'\n';
    }
    text += u"[jump target=*fin]\n*sub\n[return]\n*fin\n";
    return text;
}

void ReadAll(benchmark::State &state, const std::u16string &text, int lines)
{
    Engine();
    tScenarioTextOwner *owner = new tScenarioTextOwner(ttstr(text.c_str()));
    try
    {
        for (auto _ : state)
        {
            tVEXNI_ROQParser parser;
            parser.Construct(0, nullptr, owner);
            parser.SetDebugLevel(0);
            parser.LoadScenario(ttstr(u"bench.txt"));
            while (iVEXDispatch2 *tag = parser.GetNextTag())
                tag->Release();
            parser.Invalidate();
        }
    }
    catch (const eVEX &e)
    {
        state.SkipWithError(e.GetMessage().AsAnsiString().c_str());
    }
    owner->Release();
    state.counters["s_per_line"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void ScenarioRead(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    ReadAll(state, Scenario(lines, 20), lines);
}
BENCHMARK(ScenarioRead)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ScenarioLabels(benchmark::State &state)
{
    constexpr int lines = 40000;
    ReadAll(state, Scenario(lines, lines / static_cast<int>(state.range(0))), lines);
}
BENCHMARK(ScenarioLabels)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same characters as one line and as lines of TextLength characters.
constexpr int LongLineLength = 200000;
void ScenarioOneLongLine(benchmark::State &state)
{
    std::u16string text;
    for (int i = 0; text.size() < LongLineLength; i++)
        text += TextLine(i);
    ReadAll(state, text, LongLineLength / TextLength);
}
BENCHMARK(ScenarioOneLongLine)->Unit(benchmark::kMillisecond);

void ScenarioShortLines(benchmark::State &state)
{
    std::u16string text;
    for (int i = 0; i < LongLineLength / TextLength; i++)
        text += TextLine(i) + u"\\\n"; // continued lines: the same items without line ends
    ReadAll(state, text, LongLineLength / TextLength);
}
BENCHMARK(ScenarioShortLines)->Unit(benchmark::kMillisecond);

// A script of as many lines, each of TextLength characters.
void ScriptCompile(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    std::u16string text;
    for (int i = 0; i < lines; i++)
    {
        std::string line = "var v" + std::to_string(i) + " = \"abc\" + " + std::to_string(i) + ";";
        line.resize(TextLength - 1, ' ');
        text.append(line.begin(), line.end());
        text += u'\n';
    }
    for (auto _ : state)
    {
        tVEXScriptBlock *block = new tVEXScriptBlock(Engine());
        block->SetText(text.c_str());
        block->Compile(text.c_str(), false, false);
        block->ReleaseTopLevelUnlessAlone();
        block->Release();
    }
    state.counters["s_per_line"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(ScriptCompile)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
