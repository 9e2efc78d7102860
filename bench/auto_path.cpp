// The auto-search path at a game's scale. AutoPathRebuild: a folder of N empty files on the search
// path, the table of its file names thrown away (as every save does) and rebuilt by the next lookup
// of a file that is not where it is named; beside it ListFolderIntoMap, the folder listed with
// readdir(3) into a hash map of its names (the least any rebuild must do). Time per file of both (the
// "s_per_file" counter). AddAutoPath: N distinct folders added, then each of them once more (a repeat
// changes nothing).
// Goals: AutoPathRebuild/200000 at most three times ListFolderIntoMap/200000, and about the cost per
// file of AutoPathRebuild/25000; AddAutoPath/10000 at most about ten times AddAutoPath/1000.
#include "NYXStorages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Folders of N empty files, made once each, below one temporary folder that is the storages' current
// folder.
class tFolders
{
public:
    tFolders()
    {
        char dir[] = "/tmp/wyfr-bench-autopath-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        Dir = dir;
        NYXStartStoragesInFolder(ttstr(Dir.c_str()));
    }
    ~tFolders() { std::filesystem::remove_all(Dir); }

    // The folder of count files, its name relative to Dir ("files<count>").
    std::string Get(int count)
    {
        std::string name = "files" + std::to_string(count);
        if (Made.emplace(count, true).second) {
            std::filesystem::create_directory(Dir + "/" + name);
            for (int i = 0; i < count; i++) {
                int fd = open((Dir + "/" + name + "/f" + std::to_string(i) + ".dat").c_str(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0)
                    std::abort();
                close(fd);
            }
        }
        return name;
    }

    std::string Dir;

private:
    std::map<int, bool> Made;
};

tFolders &Folders()
{
    static tFolders folders;
    return folders;
}

void PerFile(benchmark::State &state)
{
    state.counters["s_per_file"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

void ListFolderIntoMap(benchmark::State &state)
{
    const std::string folder = Folders().Dir + "/" + Folders().Get(static_cast<int>(state.range(0))) + "/";
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> names;
        DIR *d = opendir(folder.c_str());
        while (dirent *e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.')
                names.emplace(e->d_name, folder);
        if (d)
            closedir(d);
        benchmark::DoNotOptimize(names.size());
    }
    PerFile(state);
}

void AutoPathRebuild(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const ttstr folder((Folders().Get(count) + "/").c_str());
    const ttstr last(("f" + std::to_string(count - 1) + ".dat").c_str());
    NYXAddAutoPath(folder);
    for (auto _ : state) {
        NYXClearStorageCaches();
        if (NYXGetPlacedPath(last).IsEmpty())
            state.SkipWithError("not found");
    }
    NYXRemoveAutoPath(folder);
    PerFile(state);
}

void AddAutoPath(benchmark::State &state)
{
    Folders();
    const int count = static_cast<int>(state.range(0));
    std::vector<ttstr> names;
    for (int i = 0; i < count; i++)
        names.emplace_back(("folder" + std::to_string(i) + "/").c_str());
    for (auto _ : state) {
        for (int round = 0; round < 2; round++)
            for (const ttstr &name : names)
                NYXAddAutoPath(name);
        state.PauseTiming();
        for (const ttstr &name : names)
            NYXRemoveAutoPath(name);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(ListFolderIntoMap)->Arg(25000)->Arg(200000)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(AutoPathRebuild)->Arg(25000)->Arg(200000)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(AddAutoPath)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
