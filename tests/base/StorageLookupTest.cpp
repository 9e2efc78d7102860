// Finding storages: their own name, the auto-search path, the caches of both; opening rules that
// depend on the access; temporary local copies of storages that have no local file.
#include "NYXMessages.h"
#include "StorageTestSupport.h"

#include "NYXLog.h"
#include "NYXMemoryStream.h"
#include "NYXScriptStorage.h"
#include "NYXScriptStreamHooks.h"
#include "VEXCommandLineHost.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <map>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storagetest;
using M = eNYXStorageMessage;

namespace {

using StorageLookupTest = StorageFixture;

std::u16string S(const ttstr &t) { return std::u16string(t.c_str()); }

// Adding a/ again leaves the list as a/, b/, so x.png resolves to b/x.png. Had the repeat moved a/
// to the end, the first checks would read "a" instead of "b".
TEST_F(StorageLookupTest, TheLastSearchFolderHoldingAFileWins)
{
    Make("A/x.png", "a");
    Make("B/x.png", "b");
    Make("B/Only.PNG", "only");
    NYXAddAutoPath(u"a/");
    NYXAddAutoPath(u"b/");
    NYXAddAutoPath(u"a/"); // already there: the order stays
    EXPECT_EQ(S(NYXGetPlacedPath(u"x.png")), S(NYXNormalizeStorageName(u"b/x.png")));
    EXPECT_EQ(ReadStorage(u"x.png"), "b");
    // No folder sub exists, so the lookup falls back to the search path with just the last part of
    // the name. It matches Only.PNG on disk although the case differs.
    EXPECT_EQ(ReadStorage(u"sub/only.png"), "only"); // only the file name takes part
    EXPECT_EQ(ReadStorage(u"a/x.png"), "a");           // found under its own name first
    NYXRemoveAutoPath(u"b/");
    EXPECT_EQ(ReadStorage(u"x.png"), "a");
    EXPECT_EQ(ErrorOf([] { NYXAddAutoPath(u"a"); }), Msg(M::NYXMissingPathDelimiterAtLast));
    EXPECT_EQ(ErrorOf([] { NYXGetPlacedPathOrThrow(u"none.png"); }), Msg(M::NYXCannotFindStorage, u"none.png"));
    // The existence check answers false for a missing name, where NYXGetPlacedPathOrThrow raises
    // for the same one.
    EXPECT_FALSE(NYXIsExistentStorage(u"none.png"));
}

TEST_F(StorageLookupTest, AnswersAreCachedUntilTheCachesAreCleared)
{
    NYXAddAutoPath(u"p/");
    // This first lookup matters: it stores the empty answer that the next lookups must keep
    // returning while p/later.txt already exists on disk.
    EXPECT_TRUE(NYXGetPlacedPath(u"later.txt").IsEmpty());
    Make("p/later.txt"); // made behind the storage unit's back
    EXPECT_TRUE(NYXGetPlacedPath(u"later.txt").IsEmpty());
    NYXOnStorageCompactEvent(9); // a light compact event keeps the answers
    EXPECT_TRUE(NYXGetPlacedPath(u"later.txt").IsEmpty());
    NYXRemoveAutoPath(u"nowhere/"); // nothing to remove, but the caches go
    EXPECT_FALSE(NYXGetPlacedPath(u"later.txt").IsEmpty());
    Make("p/later2.txt");
    // The new file stays hidden behind the search table built by the lookup above, and this call
    // also caches an empty answer. The compact event must therefore drop both for the last check
    // to pass.
    EXPECT_TRUE(NYXGetPlacedPath(u"later2.txt").IsEmpty());
    NYXOnStorageCompactEvent(10);
    EXPECT_FALSE(NYXGetPlacedPath(u"later2.txt").IsEmpty());

    // a write open forgets an earlier negative answer
    EXPECT_TRUE(NYXGetPlacedPath(u"new/dir/file.txt").IsEmpty());
    // The same name was looked up one step earlier, so without the invalidation on a write open
    // the next lookup would repeat the stale empty answer.
    WriteStorage(u"new/dir/file.txt", "f");
    EXPECT_FALSE(NYXGetPlacedPath(u"new/dir/file.txt").IsEmpty());
}

TEST_F(StorageLookupTest, TheLeastRecentlyUsedAnswerIsDroppedBeyond256)
{
    EXPECT_TRUE(NYXGetPlacedPath(u"first.txt").IsEmpty());
    Make("first.txt");
    // These 255 names plus first.txt make exactly 256 cached answers, so nothing has been dropped
    // yet.
    for (int i = 0; i < 255; i++)
        NYXGetPlacedPath(ttstr(u"other") + ttstr(i));
    EXPECT_TRUE(NYXGetPlacedPath(u"first.txt").IsEmpty()); // still cached (and now the newest)
    // 255 to 510 gives 256 fresh names. The lookup just before made first.txt the newest entry, so
    // the whole cache has to turn over before its empty answer is dropped and the disk is asked
    // again.
    for (int i = 255; i < 511; i++)
        NYXGetPlacedPath(ttstr(u"other") + ttstr(i));
    EXPECT_FALSE(NYXGetPlacedPath(u"first.txt").IsEmpty());
}

// save/x.dat does not exist, but its file name is found in b/. Both access modes work on existing
// contents, so following the search path would alter B/x.dat; the open has to fail instead.
TEST_F(StorageLookupTest, AppendAndUpdateNeverWriteIntoAFileFoundOnTheSearchPath)
{
    Make("B/x.dat", "theirs");
    NYXAddAutoPath(u"b/");
    for (vex_uint32 access : {NYX_BS_UPDATE, NYX_BS_APPEND})
        EXPECT_EQ(ErrorOf([&] { WriteStorage(u"save/x.dat", "mine", access); }),
                  Msg(M::NYXCannotOpenStorage, u"save/x.dat"));
    EXPECT_EQ(ReadFile(Path("B/x.dat")), "theirs");
    // The failed opens must not leave an empty save folder behind.
    EXPECT_FALSE(Exists("save"));
    EXPECT_EQ(ReadStorage(u"save/x.dat"), "theirs"); // reading may search
}

// Three failures are told apart: the archive is missing, the file exists but is no archive, or a
// member is opened for writing. The first two messages carry the normalised name of the archive
// without its member.
TEST_F(StorageLookupTest, ArchiveNamesNeedAnArchive)
{
    Make("data.qb8", "not an archive");
    EXPECT_EQ(ErrorOf([this] { ReadStorage(u"missing.qb8>a.png"); }),
              Msg(M::NYXCannotFindStorage, NYXNormalizeStorageName(u"missing.qb8")));
    EXPECT_EQ(ErrorOf([this] { ReadStorage(u"data.qb8>a.png"); }),
              std::u16string(NYXFormatMessage(NYXCannotFindQB8Mark, NYXNormalizeStorageName(u"data.qb8")).c_str()));
    EXPECT_EQ(ErrorOf([this] { WriteStorage(u"data.qb8>a.png", "x"); }), Msg(M::NYXCannotWriteToArchive));
}

TEST_F(StorageLookupTest, AFailedOpenOfANameWithSharpCarriesTheWarning)
{
    ttstr name = u"a#b.png";
    // The plain message comes first and the warning follows in square brackets. ab.png below shows
    // that a name without the sharp sign gets no such suffix.
    std::u16string expected = Msg(M::NYXCannotOpenStorage, name) + u"[" +
                              Msg(M::NYXFilenameContainsSharpWarn, name) + u"]";
    EXPECT_EQ(ErrorOf([&, this] { ReadStorage(name); }), expected);
    EXPECT_EQ(ErrorOf([this] { ReadStorage(u"ab.png"); }), Msg(M::NYXCannotOpenStorage, u"ab.png"));
}

TEST_F(StorageLookupTest, ALocalStorageIsItsOwnLocalCopy)
{
    Make("Pic.PNG", "p");
    {
        // The holder hands out the file itself, with its spelling on disk (Pic.PNG) rather than
        // the one asked for. The file must outlive the holder, which is checked after the scope
        // closes.
        tNYXLocalTempStorageHolder holder(u"pic.png");
        EXPECT_FALSE(holder.IsTemporary());
        EXPECT_EQ(N(holder.GetLocalName()), Path("Pic.PNG"));
    }
    EXPECT_EQ(ReadFile(Path("Pic.PNG")), "p");
}

// A media whose storages live in memory and have no local names, written against the plug-in table.
struct MemMedia
{
    // Must stay the first member: Mem() turns a pointer to it back into a pointer to the whole
    // MemMedia.
    iNYXStorageMedia Intf;
    // Starts at 1 for the test's own reference; registering adds one and unregistering takes it
    // away.
    int Refs = 1;
    std::map<std::u16string, std::string> Files; // media-relative name -> bytes
};

MemMedia *Mem(iNYXStorageMedia *m) { return reinterpret_cast<MemMedia *>(m); }

// The entries are positional, so their order must match the table's declaration. Lambdas without
// captures convert to plain function pointers, hence each reaches its state through the media
// pointer. The last entry clears the name, which is how this media says that a storage has no
// local file.
const tNYXStorageMediaTable MemMediaTable = {
    sizeof(tNYXStorageMediaTable),
    NYX_STORAGE_MEDIA_VERSION,
    [](iNYXStorageMedia *m) { Mem(m)->Refs++; },
    [](iNYXStorageMedia *m) { Mem(m)->Refs--; },
    [](iNYXStorageMedia *, ttstr *n) { *n = u"mem"; },
    [](iNYXStorageMedia *, ttstr *) {},
    [](iNYXStorageMedia *, ttstr *) {},
    [](iNYXStorageMedia *m, const ttstr *n) { return Mem(m)->Files.count(n->c_str()) != 0; },
    [](iNYXStorageMedia *m, const ttstr *n, uint32_t) -> tVEXBinaryStream * {
        // Names are compared exactly, case included, and a missing one is answered with null
        // rather than an exception. The access flags are ignored.
        auto it = Mem(m)->Files.find(n->c_str());
        if (it == Mem(m)->Files.end())
            return nullptr;
        auto *s = new tNYXMemoryStream();
        s->Write(it->second.data(), static_cast<vex_uint>(it->second.size()));
        // Writing leaves the position at the end of the data; without going back, a reader would
        // get no bytes.
        s->Seek(0, 0);
        return s;
    },
    [](iNYXStorageMedia *m, const ttstr *folder, iNYXStorageLister *lister) {
        for (auto &f : Mem(m)->Files) {
            ttstr name(f.first.c_str());
            // Lists the files lying directly in the folder: "h/dir/Pic.png" splits into "h/dir/"
            // and "Pic.png", and the lister receives the second part.
            if (NYXExtractStoragePath(name) == *folder) {
                ttstr file = NYXExtractStorageName(name);
                lister->Table->Add(lister, &file);
            }
        }
    },
    [](iNYXStorageMedia *, ttstr *n) { n->Clear(); },
};

TEST_F(StorageLookupTest, AStorageWithoutLocalNameGetsAPrivateTemporaryCopy)
{
    MemMedia media;
    media.Intf.Table = &MemMediaTable;
    std::string big(300000, 'q'); // more than one copy block
    // A different last byte makes a copy that lost or misplaced its final block compare unequal.
    big[299999] = 'z';
    media.Files[u"h/dir/Pic.png"] = big;
    NYXRegisterStorageMedia(&media.Intf);
    // The media lives on this function's stack, so the registry must let go of it even when an
    // ASSERT returns early. After the explicit unregistering at the end Refs is 1 and the
    // destructor does nothing; a second unregistering would raise inside it.
    struct Unregister
    {
        MemMedia &Media;
        ~Unregister()
        {
            if (Media.Refs > 1)
                NYXUnregisterStorageMedia(&Media.Intf);
        }
    } unregister{media};
    std::string folder;
    {
        tNYXLocalTempStorageHolder holder(u"mem://h/dir/Pic.png");
        ASSERT_TRUE(holder.IsTemporary());
        std::string local = N(holder.GetLocalName());
        EXPECT_EQ(ReadFile(local), big);
        // The copy keeps the storage's file name, case and extension included; the private folder
        // around it avoids clashes.
        EXPECT_EQ(local.substr(local.rfind('/')), "/Pic.png");
        folder = local.substr(0, local.rfind('/'));
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        // Just the owner may list, enter or change the folder.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        folder = std::filesystem::canonical(folder).string(); // where it lies, not the descriptor it is reached by
    }
    EXPECT_FALSE(std::filesystem::exists(folder));

    // another user who may change the temporary folder moves the held folder aside and puts one of
    // their own in its place: the folder made here goes with the holder, the other stays
    {
        tNYXLocalTempStorageHolder holder(u"mem://h/dir/Pic.png");
        std::string local = N(holder.GetLocalName());
        // The real path has to be resolved while the holder lives, since canonical() needs an
        // existing folder.
        folder = std::filesystem::canonical(local.substr(0, local.rfind('/'))).string();
        std::filesystem::rename(folder, folder + ".aside");
        std::filesystem::create_directory(folder);
    }
    // The holder must remove the folder it created, wherever it was moved, and not whatever now
    // has the old path. The replacement therefore survives and is deleted by the test.
    EXPECT_FALSE(std::filesystem::exists(folder + ".aside"));
    EXPECT_TRUE(std::filesystem::exists(folder));
    std::filesystem::remove(folder);

    // the search path reaches the media too
    NYXAddAutoPath(u"mem://h/dir/");
    // h/other/Pic.png does not exist, so the file name is searched for and found in h/dir/. This
    // media leaves case alone, so "Pic.png" matches exactly.
    EXPECT_EQ(S(NYXGetPlacedPath(u"mem://h/other/Pic.png")), u"mem://h/dir/Pic.png");
    EXPECT_EQ(S(NYXGetPlacedPath(u"Pic.png")), u""); // the file media's names are lower case
    NYXRemoveAutoPath(u"mem://h/dir/");

    // The constructor raises for a missing storage, so no holder comes into being.
    EXPECT_EQ(ErrorOf([] { tNYXLocalTempStorageHolder holder(u"mem://h/dir/none.png"); }),
              Msg(M::NYXCannotFindStorage, u"mem://h/dir/none.png"));
    NYXUnregisterStorageMedia(&media.Intf);
    // Back at the starting count: lookups, opens and listings left no reference behind.
    EXPECT_EQ(media.Refs, 1);
}

// Runs work in a child process; its exit status.
int InChild(const std::function<int()> &work)
{
    // Output still buffered here would be copied into the child by fork and could be printed
    // twice.
    fflush(nullptr);
    pid_t pid = fork();
    // _exit skips the exit handlers and static destructors, which belong to the parent's test run.
    if (pid == 0)
        _exit(work());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus the signal number, for example 137 for signal 9,
    // so it cannot pass for the expected status 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StorageLookupTest, ASaveThatOutgrowsTheFileSizeLimitRaisesAndKeepsTheOldFile)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread checker stops a child forked from a process with threads";
#endif
    std::string old(100, 'o');
    Make("Save/data.txt", old);
    int status = InChild([&] {
        // By default exceeding the limit kills the process. With the signal ignored the write
        // fails with an error, which the save can then raise.
        signal(SIGXFSZ, SIG_IGN);
        // Set in the child, so the parent's tests keep their own limit. The script's 1000 lines
        // hold 29890 characters before any separators, well past 8192 bytes.
        struct rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        tVEXCommandLineHost host;
        VEXSetPlatformHooks(NYXGetScriptStreamHooks());
        tVEXScriptFile script;
        script.Name = u"save.vex";
        script.Text = u"var a = []; for (var i = 0; i < 1000; i++) a.add(\"line \" + i + \" of a long enough text\");"
                      u"a.save(\"save/data.txt\");";
        return host.RunFile(script); // 1: the save raised
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(Path("Save/data.txt")), old);
    // A leftover partial file beside data.txt would show up as a second entry.
    EXPECT_EQ(Entries("Save"), std::vector<std::string>{"data.txt"});
}

} // namespace

namespace {

// The callback is a plain function without a context argument, so the lines go to a global. Tests
// using it must clear it first, or they would count lines of an earlier test.
std::vector<std::u16string> LogLines;
void CollectLog(const ttstr &line) { LogLines.emplace_back(line.c_str()); }

TEST_F(StorageLookupTest, ARebuildOfTheSearchTableIsLogged)
{
    Make("A/1.png");
    Make("A/2.png");
    Make("B/2.png");
    NYXAddAutoPath(u"a/");
    NYXAddAutoPath(u"b/");
    LogLines.clear();
    NYXSetOnLogCallback(CollectLog);
    NYXGetPlacedPath(u"1.png");
    NYXGetPlacedPath(u"2.png"); // the table is built once
    NYXSetOnLogCallback(nullptr);
    std::vector<std::u16string> rebuilds;
    for (auto &l : LogLines)
        if (l.find(u"Auto Path") != std::u16string::npos || l.find(u"(info) Total ") != std::u16string::npos)
            rebuilds.push_back(l);
    // One starting line and one total for two lookups: the second lookup reuses the table.
    ASSERT_EQ(rebuilds.size(), 2u);
    EXPECT_NE(rebuilds[0].find(u"(info) Rebuilding Auto Path Table ..."), std::u16string::npos);
    // Three files lie in the two folders, but 2.png is in both and takes one place, which leaves
    // two active names.
    EXPECT_NE(rebuilds[1].find(u"(info) Total 3 file(s) found, 2 file(s) activated. ("), std::u16string::npos);
}

TEST_F(StorageLookupTest, ManySearchFoldersAndFilesAnswerAsTheListSays)
{
    // 40 folders, each with 100 files of its own and some of 50 shared names: thousands of names in
    // the table. The folders are added out of order and each several times (a repeat keeps the first
    // place); some are removed, and some of those added again (at the end).
    constexpr int Count = 40, Own = 100, Shared = 50;
    auto folder = [](int i) { return "d" + std::to_string(i); };
    auto own = [](int i, int j) { return "o" + std::to_string(i) + "_" + std::to_string(j) + ".txt"; };
    auto shared = [](int k) { return "s" + std::to_string(k) + ".txt"; };
    // Spreads each shared name over every third folder, 13 or 14 of the 40, so the winner depends
    // on the order of the list.
    auto holds = [](int i, int k) { return (i + k) % 3 == 0; };
    for (int i = 0; i < Count; i++) {
        for (int j = 0; j < Own; j++)
            Make(folder(i) + "/" + own(i, j));
        for (int k = 0; k < Shared; k++)
            if (holds(i, k))
                Make(folder(i) + "/" + shared(k));
    }
    std::vector<int> list; // what the search path should be
    auto add = [&](int i) {
        NYXAddAutoPath(W(folder(i) + "/"));
        if (std::find(list.begin(), list.end(), i) == list.end())
            list.push_back(i);
    };
    auto remove = [&](int i) {
        NYXRemoveAutoPath(W(folder(i) + "/"));
        std::erase(list, i);
    };
    // 7 and 40 have no common factor, so 40 steps visit each folder once, in the order 0, 7, 14
    // and so on. The other 80 steps are repeats that must change nothing.
    for (int step = 0; step < 3 * Count; step++)
        add(step * 7 % Count);
    for (int i : {3, 17, 22})
        remove(i);
    // 17 and 3 return at the end of the list and the second 17 is a repeat. Folder 22 stays out,
    // which leaves 39.
    for (int i : {17, 3, 17})
        add(i);
    ASSERT_EQ(list.size(), Count - 1u);

    auto placed = [](const std::string &in, const std::string &file) {
        return in.empty() ? std::u16string() : S(NYXNormalizeStorageName(W(in + "/" + file)));
    };
    // One call asks for 50 shared and 400 own names, more than the 256 cached answers, so the
    // table has to do much of the work.
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        for (int k = 0; k < Shared; k++) {
            std::string last; // the last folder of the list holding the name wins
            for (int i : list)
                if (holds(i, k))
                    last = folder(i);
            EXPECT_EQ(S(NYXGetPlacedPath(W(shared(k)))), placed(last, shared(k))) << shared(k);
        }
        for (int i = 0; i < Count; i++) {
            const bool listed = std::find(list.begin(), list.end(), i) != list.end();
            for (int j = 0; j < Own; j += 11)
                EXPECT_EQ(S(NYXGetPlacedPath(W(own(i, j)))), placed(listed ? folder(i) : "", own(i, j))) << own(i, j);
        }
    };
    LogLines.clear();
    NYXSetOnLogCallback(CollectLog);
    check("first build");
    // The file has to go into a listed folder, here d0, for new.txt to be found through the search
    // path.
    WriteStorage(W(folder(list.front()) + "/new.txt"), "n"); // the table goes, and is built again
    check("rebuilt");
    EXPECT_EQ(S(NYXGetPlacedPath(u"new.txt")), placed(folder(list.front()), "new.txt"));
    NYXSetOnLogCallback(nullptr);

    // Every listed file counts as found (new.txt too); a name counts once in the table.
    int found = Own * static_cast<int>(list.size()) + 1, names = found;
    // The 39 folders give 3901 files with new.txt. The shared names add 651 files but 50 names, so
    // the second total reads 4552 found and 3951 activated.
    for (int k = 0; k < Shared; k++) {
        const auto holders = std::count_if(list.begin(), list.end(), [&](int i) { return holds(i, k); });
        found += static_cast<int>(holders);
        names += holders > 0;
    }
    std::vector<std::u16string> totals;
    for (auto &l : LogLines)
        if (l.find(u"(info) Total ") != std::u16string::npos)
            totals.push_back(l);
    // One total per check: a rebuild in the middle of a check would add a third.
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_NE(totals[1].find(u"(info) Total " + S(ttstr(found)) + u" file(s) found, " + S(ttstr(names)) +
                             u" file(s) activated. ("),
              std::u16string::npos)
        << N(ttstr(totals[1].c_str()));
}

} // namespace

namespace {

TEST_F(StorageLookupTest, LookupsAndOpensFromSeveralThreads)
{
    Make("A/x.png", "x");
    Make("B/Y.png", "y");
    NYXAddAutoPath(u"a/");
    NYXAddAutoPath(u"b/");
    std::vector<std::thread> threads;
    // The threads count failures here and the test checks the sum after joining them.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; i++) {
                // Adding t to i makes neighbouring threads ask for different names in the same
                // round.
                ttstr name = (i + t) % 2 ? ttstr(u"x.png") : ttstr(u"y.png");
                if (NYXGetPlacedPath(name).IsEmpty())
                    wrong++;
                std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(name, NYX_BS_READ));
                if (s->GetSize() != 1)
                    wrong++;
                // Each thread clears the caches four times, at 0, 25, 50 and 75, so lookups in the
                // other threads may have to rebuild while it goes on. The writes at 0 and 50 use
                // one file per thread.
                if (i % 25 == 0)
                    NYXClearStorageCaches();
                if (i % 50 == 0)
                    WriteStorage(ttstr(u"out") + ttstr(t) + u".txt", "o");
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace {

TEST_F(StorageLookupTest, ScriptStoragesAreReadAsImagesOrAsText)
{
    // The lengths are given because the data contains null bytes, at which a string built from a
    // plain literal would stop. The two leading bytes mark little-endian UTF-16.
    Make("Scripts/StartUp.VEX", std::string("\xFF\xFE", 2) + std::string("p\0r\0", 4));
    Make("Lib/code.img", std::string("VEX2100\0rest", 12));
    NYXAddAutoPath(u"scripts/");
    tVEXScriptFile file;
    NYXReadScriptStorage(u"startup.vex", file);
    EXPECT_FALSE(file.IsImage);
    EXPECT_EQ(file.Text, u"pr");
    // The script keeps the name it was asked for, not the path where the search found it.
    EXPECT_EQ(std::u16string(file.Name.c_str()), u"startup.vex");
    // The same object is filled again on purpose: the text of the previous script must be gone,
    // and the image bytes are kept whole with their null byte.
    NYXReadScriptStorage(u"lib/code.img", file);
    EXPECT_TRUE(file.IsImage);
    EXPECT_EQ(file.Bytes, std::string("VEX2100\0rest", 12));
    EXPECT_TRUE(file.Text.empty());
    EXPECT_EQ(ErrorOf([&] { NYXReadScriptStorage(u"none.vex", file); }), Msg(M::NYXCannotFindStorage, u"none.vex"));
    // The UTF-8 byte order mark must not become part of the text.
    Make("bom.vex", "\xEF\xBB\xBFx");
    NYXReadScriptStorage(u"bom.vex", file);
    EXPECT_EQ(file.Text, u"x");
}

} // namespace
