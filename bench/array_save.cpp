// Saving a 100,000-string array (about 3 MB of text) through the storages, as a script does it:
// Array.save (one line per item), saveStruct as text and saveStruct in binary form. Every save
// replaces the file whole (a temporary file beside it, then one rename).
// The goal: a save of a few megabytes takes milliseconds, not a second of small writes.
#include "NYXStorages.h"
#include "VEX.h"
#include "VEXError.h"
#include "VEXVariant.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// An engine saving into a temporary folder, holding the array in the global "a".
class tSaver
{
public:
    tSaver()
    {
        char dir[] = "/tmp/wyfr-bench-save-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        Dir = dir;
        NYXStartStoragesInFolder(ttstr(Dir.c_str()));
        Engine = new tVEX;
        Engine->ExecuteScript(u"global.a = []; for (var i = 0; i < 100000; i++) a.add(\"saved string \" + i);");
    }
    ~tSaver()
    {
        Engine->Shutdown();
        Engine->Release();
        std::filesystem::remove_all(Dir);
    }

    void Run(const char16_t *script)
    {
        tVEXVariant result;
        Engine->ExecuteScript(script, &result);
    }
    std::uintmax_t Size(const char *name) const { return std::filesystem::file_size(Dir + "/" + name); }

    std::string Dir;
    tVEX *Engine = nullptr;
};

tSaver &Saver()
{
    static tSaver saver;
    return saver;
}

void Save(benchmark::State &state, const char16_t *script, const char *name)
{
    tSaver &saver = Saver();
    try {
        for (auto _ : state)
            saver.Run(script);
    } catch (const eVEX &e) {
        state.SkipWithError(e.GetMessage().AsAnsiString().c_str());
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(saver.Size(name)));
}

void ArraySave(benchmark::State &state) { Save(state, u"a.save(\"lines.txt\");", "lines.txt"); }
BENCHMARK(ArraySave)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveStructText(benchmark::State &state) { Save(state, u"a.saveStruct(\"struct.txt\");", "struct.txt"); }
BENCHMARK(SaveStructText)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveStructBinary(benchmark::State &state) { Save(state, u"a.saveStruct(\"struct.bin\", \"b\");", "struct.bin"); }
BENCHMARK(SaveStructBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
