// Finding storages that the lookup cache does not hold: 1,000 files in 50 folders, each looked up by
// its storage name (normalising, the file media's case matching, the existence test), beside a
// stat(2) of its real path. The goal: a lookup at most three times the stat (compare the times).
// Two trees: names on disk already lower-case, and names on disk in mixed case.
// Then lookups after saves: a game saves into its data folder and looks a name up in another folder
// of 5,000 files that nobody writes after each save; the save must not cost that folder its scan.
#include "NYXStorages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Folders = 50, FilesPerFolder = 20;

class tTree
{
public:
    tTree()
    {
        Dir = "/tmp/wyfr-bench-lookup-" + std::to_string(getpid());
        for (int mixed = 0; mixed < 2; mixed++)
            for (int f = 0; f < Folders; f++)
                for (int i = 0; i < FilesPerFolder; i++) {
                    std::string folder = (mixed ? "Mixed/Folder" : "lower/folder") + std::to_string(f);
                    std::string file = (mixed ? "Image" : "image") + std::to_string(i) + (mixed ? ".PNG" : ".png");
                    std::filesystem::create_directories(Dir + "/" + folder);
                    std::ofstream(Dir + "/" + folder + "/" + file) << "x";
                    Real[mixed].push_back(Dir + "/" + folder + "/" + file);
                    Names[mixed].push_back(ttstr((folder + "/" + file).c_str()));
                }
        // folders older than the file system's clock tick, as a game's data is
        usleep(200000);
        NYXStartStoragesInFolder(ttstr(Dir.c_str()));
    }
    ~tTree() { std::filesystem::remove_all(Dir); }

    std::string Dir;
    std::vector<std::string> Real[2];
    std::vector<ttstr> Names[2];
};

tTree &Tree()
{
    static tTree tree;
    return tree;
}

void StatRealPath(benchmark::State &state)
{
    auto &paths = Tree().Real[state.range(0)];
    size_t i = 0;
    struct stat st;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(paths[i].c_str(), &st));
        i = (i + 1) % paths.size();
    }
}

// The cache keeps 256 answers: cycling through 1,000 names misses every time.
void LookupStorage(benchmark::State &state)
{
    auto &names = Tree().Names[state.range(0)];
    size_t i = 0;
    for (auto _ : state) {
        ttstr placed = NYXGetPlacedPath(names[i]);
        if (placed.IsEmpty())
            state.SkipWithError("not found");
        i = (i + 1) % names.size();
    }
}

constexpr int QuietFiles = 5000;

class tSaveTree
{
public:
    tSaveTree()
    {
        Dir = "/tmp/wyfr-bench-save-" + std::to_string(getpid());
        std::filesystem::create_directories(Dir + "/SaveData");
        std::filesystem::create_directories(Dir + "/Quiet");
        for (int i = 0; i < QuietFiles; i++) {
            std::ofstream(Dir + "/Quiet/Picture" + std::to_string(i) + ".PNG") << "x";
            Names.push_back(ttstr(("quiet/picture" + std::to_string(i) + ".png").c_str()));
        }
        usleep(200000);
    }
    ~tSaveTree() { std::filesystem::remove_all(Dir); }

    std::string Dir;
    std::vector<ttstr> Names;
};

tSaveTree &SaveTree()
{
    static tSaveTree tree;
    return tree;
}

// Only the lookup is timed; the save before it (with its flush to the disk) is not. 300 rounds, as a
// game that saves often may make in a session.
void LookupAfterSave(benchmark::State &state)
{
    tSaveTree &tree = SaveTree();
    NYXStartStoragesInFolder(ttstr(tree.Dir.c_str()));
    const ttstr save(u"savedata/slot.dat");
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::unique_ptr<tVEXBinaryStream> out(NYXOpenStorageStream(save, NYX_BS_WRITE));
            out->WriteExact("save", 4);
        }
        state.ResumeTiming();
        if (NYXGetPlacedPath(tree.Names[i]).IsEmpty())
            state.SkipWithError("not found");
        i = (i + 1) % tree.Names.size();
    }
}

} // namespace

BENCHMARK(StatRealPath)->Arg(0)->Arg(1)->ArgName("mixedcase");
BENCHMARK(LookupStorage)->Arg(0)->Arg(1)->ArgName("mixedcase");
BENCHMARK(LookupAfterSave)->Iterations(300); // each with its save, which is not timed but takes its flush
