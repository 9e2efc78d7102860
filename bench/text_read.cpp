// Reading a 50 MB narrow UTF-8 text whole through a text stream (storage open, charset conversion,
// one Read), beside the iconv program converting the same file to UTF-16LE.
// The goal: TextStreamRead at most twice IconvCommand (compare the two times printed).
#include "NYXStorages.h"
#include "NYXTextStream.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t TextBytes = 50u << 20;

// A narrow text of Japanese and ASCII lines, made once per process in a temporary folder.
class tTextFile
{
public:
    tTextFile()
    {
        setenv("LC_ALL", "C.UTF-8", 1);
        VEXResetSystemCodePage();
        char dir[] = "/tmp/wyfr-bench-text-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        Dir = dir;
        Path = Dir + "/text.txt";
        const std::string lines[] = {
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n",
            "The quick brown fox jumps over the lazy dog; 0123456789.\n",
            "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n",
        };
        std::string text;
        text.reserve(TextBytes + 256);
        for (size_t i = 0; text.size() < TextBytes; i++)
            text += lines[i % 3];
        std::ofstream(Path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        NYXStartStoragesInFolder(ttstr(Dir.c_str()));
    }
    ~tTextFile() { std::filesystem::remove_all(Dir); }

    std::string Dir, Path;
};

tTextFile &File()
{
    static tTextFile file;
    return file;
}

void TextStreamRead(benchmark::State &state)
{
    File();
    try {
        for (auto _ : state) {
            iVEXTextReadStream *stream = NYXCreateTextStreamForRead(ttstr(u"text.txt"), ttstr());
            ttstr text;
            benchmark::DoNotOptimize(stream->Read(text, 0));
            stream->Destruct();
        }
    } catch (const eVEX &e) {
        state.SkipWithError(e.GetMessage().AsAnsiString().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TextBytes));
}
BENCHMARK(TextStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void IconvCommand(benchmark::State &state)
{
    const std::string command = "iconv -f UTF-8 -t UTF-16LE " + File().Path + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("iconv failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TextBytes));
}
BENCHMARK(IconvCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
