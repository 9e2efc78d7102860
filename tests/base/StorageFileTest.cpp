// The "file" media over a real temporary tree: case matching, listings, the local file stream's modes
// and atomic saves.
#include "StorageTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storagetest;
using M = eNYXStorageMessage;

namespace {

using StorageFileTest = StorageFixture;

TEST_F(StorageFileTest, ComponentsMatchTheSpellingOnDisk)
{
    Make("Data/BG.PNG", "bg");
    Make("a/B.txt", "b");
    for (const char16_t *n : {u"data/bg.png", u"DATA/Bg.Png", u"Data/BG.PNG"})
        EXPECT_EQ(ReadStorage(n), "bg");
    ttstr local = NYXNormalizeStorageName(W(Root + "/a/b.txt"));
    NYXGetLocalName(local);
    EXPECT_EQ(N(local), Root + "/a/B.txt");
    EXPECT_TRUE(NYXIsExistentStorageNoSearch(u"DATA/BG.png"));
    EXPECT_FALSE(NYXIsExistentStorageNoSearch(u"data")); // a folder is not a storage
    EXPECT_FALSE(NYXIsExistentStorageNoSearch(u"data/bg.png/x"));
}

TEST_F(StorageFileTest, SeveralMatchesTakeTheExactSpellingElseTheFirstInByteOrder)
{
    Make("m/a.TXT", "lower-first");
    Make("m/A.txt", "upper-first");
    EXPECT_EQ(ReadStorage(u"m/a.txt"), "upper-first"); // "A.txt" < "a.TXT" bytewise
    Make("m/a.txt", "exact");
    EXPECT_EQ(ReadStorage(u"m/A.TXT"), "exact");
}

TEST_F(StorageFileTest, ARenamedEntryIsFoundUnderItsNewSpelling)
{
    Make("r/One.txt", "1");
    EXPECT_EQ(ReadStorage(u"r/one.txt"), "1");
    std::filesystem::rename(Path("r/One.txt"), Path("r/ONE.txt"));
    NYXClearStorageCaches();
    EXPECT_EQ(ReadStorage(u"r/one.txt"), "1");
    std::filesystem::remove(Path("r/ONE.txt"));
    NYXClearStorageCaches();
    EXPECT_FALSE(NYXIsExistentStorage(u"r/one.txt"));
}

// Where a folder's time does not show a change (a file system of whole-second times changed again in
// the same second; an attribute cache showing an older time), a look into the folder still finds what
// changed: a file the engine saved there at once, a file made behind its back in the same second as the
// folder's time at the next look. The folder's times are set here as such a file system shows them,
// in a folder whose name has a capital (found through scans).
TEST_F(StorageFileTest, ChangesHiddenByAFoldersTimeAreFound)
{
    struct tCase
    {
        const char *Name;
        bool Outside;  // made behind the storage unit's back, else saved by it
        bool OldTime;  // the folder shows a time long past, else the current second
    };
    const tCase cases[] = {
        {"outside", true, false},
        {"saved", false, false},
        {"cached", false, true},
    };
    const std::string folder = Path("Coarse");
    Make("Coarse/first.txt");
    for (const tCase &c : cases)
    {
        bool tried = false;
        // a second boundary between the looks is not what is tried: that round is made again
        for (int round = 0; round < 10 && !tried; round++)
        {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            if (now.tv_nsec < 300000000 || now.tv_nsec > 700000000)
            {
                // into the next second's middle, well past the changes' own moments
                std::this_thread::sleep_for(std::chrono::nanoseconds((1300000000 - now.tv_nsec) % 1000000000));
                clock_gettime(CLOCK_REALTIME, &now);
            }
            const time_t shown = c.OldTime ? now.tv_sec - 3600 : now.tv_sec;
            const struct timespec times[2] = {{shown, 0}, {shown, 0}};
            const std::string suffix = std::to_string(round) + ".txt";
            ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
            // another name: the lookups' own answers are not what is tried
            EXPECT_FALSE(NYXIsExistentStorage(W("coarse/probe-" + std::string(c.Name) + suffix)));
            if (c.Outside)
                Make("Coarse/" + std::string(c.Name) + suffix);
            else
                WriteStorage(W("coarse/" + std::string(c.Name) + suffix), "saved");
            ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
            struct timespec after;
            clock_gettime(CLOCK_REALTIME, &after);
            if (after.tv_sec != now.tv_sec)
                continue;
            tried = true;
            EXPECT_TRUE(NYXIsExistentStorage(W("coarse/" + std::string(c.Name) + suffix))) << c.Name;
        }
        EXPECT_TRUE(tried) << c.Name;
    }
}

// The engine's own change in a folder forgets what was known of that folder alone: a folder nobody
// changed is not read again after it, and the changed folder shows the change at once even where its
// time does not (set back here, as a file system of whole seconds shows a change in the same second).
// The folders have capitals, so that the lookups go through scans.
namespace scancount {
struct stat Watched;
int Scans = 0;
void Count(const std::string &folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0 && st.st_dev == Watched.st_dev && st.st_ino == Watched.st_ino)
        Scans++;
}
} // namespace scancount

TEST_F(StorageFileTest, AChangeRereadsOnlyTheFolderItChanged)
{
    struct tCase
    {
        const char *Name;
        std::function<void()> Change;
        const char16_t *Looked; // what the change made or removed, by its lowered name
        bool Exists;
    };
    Make("Quiet/Keep.txt");
    Make("Busy/Gone.txt");
    std::filesystem::create_directories(Path("Busy/Empty"));
    std::filesystem::create_directory_symlink(Path("Busy"), Path("Door"));
    const tCase cases[] = {
        {"save", [this] { WriteStorage(u"busy/saved.txt", "s"); }, u"busy/saved.txt", true},
        {"save through a link to the folder", [this] { WriteStorage(u"door/through.txt", "t"); },
         u"busy/through.txt", true},
        {"remove a file", [this] { EXPECT_TRUE(NYXRemoveFile(W(Path("Busy/Gone.txt")))); }, u"busy/gone.txt",
         false},
        // a file made behind the engine's back in the new folder: the folder above must show the folder
        {"make a folder",
         [this] {
             EXPECT_TRUE(NYXCreateFolders(W(Path("Busy/Made"))));
             Make("Busy/Made/In.txt");
         },
         u"busy/made/in.txt", true},
        // another spelling made behind its back where the engine removed a folder
        {"remove a folder",
         [this] {
             EXPECT_TRUE(NYXRemoveFolder(W(Path("Busy/Empty"))));
             Make("Busy/EMPTY/In.txt");
         },
         u"busy/empty/in.txt", true},
    };
    ASSERT_EQ(stat(Path("Quiet").c_str(), &scancount::Watched), 0);
    NYXSetFolderScanHook(scancount::Count);
    struct tUnhook
    {
        ~tUnhook() { NYXSetFolderScanHook(nullptr); }
    } unhook;
    const time_t old = time(nullptr) - 3600;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    auto setBack = [&](const std::string &folder) {
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    for (const tCase &c : cases)
    {
        const std::string name = c.Name;
        for (const std::string &folder : {Root, Path("Quiet"), Path("Busy")})
            setBack(folder);
        EXPECT_FALSE(NYXIsExistentStorage(W("busy/probe-" + name)));
        EXPECT_FALSE(NYXIsExistentStorage(W("quiet/probe-" + name)));
        scancount::Scans = 0;
        EXPECT_FALSE(NYXIsExistentStorage(W("quiet/again-" + name)));
        EXPECT_EQ(scancount::Scans, 0) << name << ": a scan kept before the change";
        c.Change();
        setBack(Path("Busy"));
        EXPECT_FALSE(NYXIsExistentStorage(W("quiet/after-" + name)));
        EXPECT_TRUE(NYXIsExistentStorage(u"quiet/keep.txt"));
        EXPECT_EQ(scancount::Scans, 0) << name << ": the folder nobody changed was read again";
        EXPECT_EQ(NYXIsExistentStorage(c.Looked), c.Exists) << name;
    }
}

TEST_F(StorageFileTest, WritesLandInTheExistingFolderAndCreateMissingOnesLowerCase)
{
    Make("Data/keep.txt");
    WriteStorage(u"data/new.txt", "n");
    EXPECT_EQ(ReadFile(Path("Data/new.txt")), "n");
    WriteStorage(u"NEW/Dir/F.txt", "f");
    EXPECT_EQ(ReadFile(Path("new/dir/f.txt")), "f");
    EXPECT_EQ(Entries(""), (std::vector<std::string>{"Data", "new"}));
}

TEST_F(StorageFileTest, AMissingReadRaisesAndCreatesNothing)
{
    EXPECT_EQ(ErrorOf([] { delete NYXOpenStorageStream(u"gone/x.txt", NYX_BS_READ); }),
              Msg(M::NYXCannotOpenStorage, u"gone/x.txt"));
    EXPECT_TRUE(Entries("").empty());
    Make("folder/f");
    EXPECT_NE(ErrorOf([] { delete NYXOpenStorageStream(u"file://./", NYX_BS_READ); }), u"(nothing raised)");
}

TEST_F(StorageFileTest, ListingsGiveRegularFilesLowerCased)
{
    Make("L/One.TXT");
    Make("L/two.png");
    Make("L/Sub/inner.txt");
    std::filesystem::create_symlink(Path("L/two.png"), Path("L/Link.PNG"));
    std::filesystem::create_symlink(Path("L/Sub"), Path("L/dirlink"));
    std::vector<ttstr> names;
    NYXGetStorageListAt(NYXNormalizeStorageName(u"l/"), names);
    std::vector<std::u16string> got;
    for (auto &n : names)
        got.emplace_back(n.c_str());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::u16string>{u"link.png", u"one.txt", u"two.png"}));
    names.clear();
    NYXGetStorageListAt(NYXNormalizeStorageName(u"nothing/"), names);
    EXPECT_TRUE(names.empty());
}

TEST_F(StorageFileTest, AccessModes)
{
    Make("f.bin", "0123456789");
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"f.bin", NYX_BS_APPEND));
        EXPECT_EQ(s->Seek(0, 1), 10u);
        s->WriteExact("AB", 2);
    }
    EXPECT_EQ(ReadFile(Path("f.bin")), "0123456789AB");
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"f.bin", NYX_BS_UPDATE));
        EXPECT_EQ(s->Tell(), 0u);
        s->SeekTo(2);
        s->WriteExact("xy", 2);
        char c[2];
        s->ReadExact(c, 2);
        EXPECT_EQ(std::string(c, 2), "45");
        s->SetEndOfStorage();
        EXPECT_EQ(s->GetSize(), 6u);
    }
    EXPECT_EQ(ReadFile(Path("f.bin")), "01xy45");
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"f.bin", NYX_BS_READ));
        s->SeekTo(3);
        // a seek the file cannot make leaves the position as it was
        EXPECT_EQ(s->Seek(-10, 0), 3u);
        EXPECT_EQ(s->Seek(-10, 1), 3u);
        EXPECT_EQ(s->Seek(-1, 2), 5u);
        EXPECT_EQ(s->Write("z", 1), 0u);
        char c[8];
        EXPECT_EQ(s->Read(c, 8), 1u);
    }
    for (vex_uint32 access : {4u, 15u})
        EXPECT_EQ(ErrorOf([&] { delete NYXOpenStorageStream(u"f.bin", access); }),
                  Msg(M::NYXCannotOpenStorage, NYXNormalizeStorageName(u"f.bin")));
}

// Opens f.bin in a new folder in every mode with no descriptor left (as under a small RLIMIT_NOFILE): the
// file's own open, or a save's temporary file, is refused. Tells each error that is not the one with the
// system's reason, and ends with their count as its status. Run in a process of its own, where no other
// thread wants a descriptor meanwhile (the checked build's type checks take one).
[[noreturn]] void OpenWithoutDescriptors()
{
    char folder[] = "/tmp/wyfr-nofile-XXXXXX";
    if (!mkdtemp(folder))
        std::_Exit(100);
    const std::string path = std::string(folder) + "/f.bin";
    const ttstr storage = W("file://." + path);
    {
        tNYXLocalFileStream made(storage, path, NYX_BS_WRITE);
        made.Write("kept", 4);
    }
    const std::u16string want = Msg(M::NYXCannotOpenStorage, storage) + u" : Too many open files";
    int wrong = 0;
    for (vex_uint32 access : {NYX_BS_READ, NYX_BS_WRITE, NYX_BS_APPEND, NYX_BS_UPDATE})
    {
        rlimit old{};
        getrlimit(RLIMIT_NOFILE, &old);
        const int lowestFree = dup(0);
        close(lowestFree);
        rlimit none = old;
        none.rlim_cur = rlim_t(lowestFree); // every number below it is taken
        setrlimit(RLIMIT_NOFILE, &none);
        // the error is looked at once descriptors are back
        std::exception_ptr failure;
        try
        {
            tNYXLocalFileStream opened(storage, path, access);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        setrlimit(RLIMIT_NOFILE, &old);
        const std::u16string error = ErrorOf([&] { if (failure) std::rethrow_exception(failure); });
        if (error != want)
        {
            std::fprintf(stderr, "access %u: %s\n", unsigned(access), N(ttstr(error.c_str())).c_str());
            wrong++;
        }
    }
    std::string left;
    {
        std::ifstream in(path);
        std::getline(in, left);
    }
    if (left != "kept")
        wrong++;
    std::filesystem::remove_all(folder);
    std::_Exit(wrong);
}

// An open the system refuses says why, in every mode.
TEST(LocalFileStream, AnOpenTheSystemRefusesNamesTheReason)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenWithoutDescriptors(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// The temporary files a save leaves in a folder (none when it is done).
std::vector<std::string> Leftovers(const std::vector<std::string> &entries)
{
    std::vector<std::string> out;
    for (auto &e : entries)
        if (e.rfind(".wyfr-save-", 0) == 0)
            out.push_back(e);
    return out;
}

TEST_F(StorageFileTest, ASaveReplacesTheFileOnlyWhenItIsComplete)
{
    Make("s/a.dat", "old");
    chmod(Path("s/a.dat").c_str(), 0640);
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"s/a.dat", NYX_BS_WRITE));
        s->WriteExact("new!", 4);
        EXPECT_EQ(ReadFile(Path("s/a.dat")), "old"); // untouched until the end
        EXPECT_EQ(Leftovers(Entries("s")).size(), 1u);
    }
    EXPECT_EQ(ReadFile(Path("s/a.dat")), "new!");
    struct stat st;
    ASSERT_EQ(stat(Path("s/a.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(Leftovers(Entries("s")).empty());

    // left by an exception: the old file stays
    try {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"s/a.dat", NYX_BS_WRITE));
        s->WriteExact("partial", 7);
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(ReadFile(Path("s/a.dat")), "new!");
    EXPECT_TRUE(Leftovers(Entries("s")).empty());

    // a new file gets 0666 less the mask
    mode_t mask = umask(027);
    WriteStorage(u"s/b.dat", "b");
    umask(mask);
    ASSERT_EQ(stat(Path("s/b.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // a write through a link replaces the link's target, not the link
    std::filesystem::create_symlink(Path("s/b.dat"), Path("s/link.dat"));
    WriteStorage(u"s/link.dat", "via link");
    EXPECT_TRUE(std::filesystem::is_symlink(Path("s/link.dat")));
    EXPECT_EQ(ReadFile(Path("s/b.dat")), "via link");
}

TEST_F(StorageFileTest, ASaveOverAReadOnlyFileOrAFolderIsRefused)
{
    Make("ro/x.dat", "keep");
    Make("ro/dir/f");
    EXPECT_EQ(ErrorOf([] { delete NYXOpenStorageStream(u"ro/dir", NYX_BS_WRITE); }),
              Msg(M::NYXCannotOpenStorage, NYXNormalizeStorageName(u"ro/dir")));
    chmod(Path("ro/x.dat").c_str(), 0444);
    EXPECT_NE(ErrorOf([this] { WriteStorage(u"ro/x.dat", "lost"); }), u"(nothing raised)");
    EXPECT_EQ(ReadFile(Path("ro/x.dat")), "keep");
}

// A FIFO and a socket are not storages: every open refuses them at once (a read of a FIFO without a
// writer would wait for ever), a save leaves them in place, and they do not exist as storages.
TEST_F(StorageFileTest, SpecialFilesAreRefusedAndKeptByEveryOpen)
{
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = Path("sock");
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    Make("file.dat", "keep");
    ASSERT_EQ(symlink(Path("fifo").c_str(), Path("tofifo").c_str()), 0);
    for (const char *name : {"fifo", "sock", "tofifo"})
    {
        const ttstr storage = NYXNormalizeStorageName(W(name));
        for (vex_uint32 access : {NYX_BS_READ, NYX_BS_WRITE, NYX_BS_APPEND, NYX_BS_UPDATE})
            EXPECT_EQ(ErrorOf([&] { delete NYXOpenStorageStream(storage, access); }),
                      Msg(M::NYXCannotOpenStorage, storage))
                << name << " access " << access;
        EXPECT_FALSE(NYXIsExistentStorage(storage)) << name;
        EXPECT_FALSE(NYXCheckExistentLocalFile(W(Path(name)))) << name;
    }
    struct stat st;
    ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(Path("sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(lstat(Path("tofifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Entries(""), (std::vector<std::string>{"fifo", "file.dat", "sock", "tofifo"}));
    close(sock);
    // a regular file is still read, appended to and replaced
    WriteStorage(u"file.dat", "+", NYX_BS_APPEND);
    EXPECT_EQ(ReadStorage(u"file.dat"), "keep+");
    WriteStorage(u"file.dat", "new");
    EXPECT_EQ(ReadFile(Path("file.dat")), "new");
}

// A link that leads to no file (a loop, a missing target, a target in a missing folder, a link to
// such a link) is refused by every open like a special file: the link stays as it was and nothing is
// created where it points.
TEST_F(StorageFileTest, LinksToNothingAreRefusedAndKeptByEveryOpen)
{
    const struct
    {
        const char *name, *target;
    } links[] = {{"loop", "loop"}, {"dangling", "missing"}, {"deep", "no/such/file"}, {"chain", "dangling"}};
    for (const auto &link : links)
        ASSERT_EQ(symlink(link.target, Path(link.name).c_str()), 0);
    for (const auto &link : links)
    {
        const ttstr storage = NYXNormalizeStorageName(W(link.name));
        for (vex_uint32 access : {NYX_BS_READ, NYX_BS_WRITE, NYX_BS_APPEND, NYX_BS_UPDATE})
            EXPECT_EQ(ErrorOf([&] { delete NYXOpenStorageStream(storage, access); }),
                      Msg(M::NYXCannotOpenStorage, storage))
                << link.name << " access " << access;
        EXPECT_FALSE(NYXIsExistentStorage(storage)) << link.name;
        EXPECT_EQ(std::filesystem::read_symlink(Path(link.name)).string(), link.target) << link.name;
    }
    EXPECT_EQ(Entries(""), (std::vector<std::string>{"chain", "dangling", "deep", "loop"}));
}

} // namespace

namespace {

TEST_F(StorageFileTest, RememberedFolderSpellingsFollowRenamesAndNewExactSpellings)
{
    Make("Mix/One.txt", "1");
    usleep(150000); // folders older than the file system's clock tick are the ones remembered
    for (int i = 0; i < 2; i++) {
        NYXClearStorageCaches();
        EXPECT_EQ(ReadStorage(u"mix/one.txt"), "1");
    }
    std::filesystem::rename(Path("Mix"), Path("MIX"));
    NYXClearStorageCaches();
    EXPECT_EQ(ReadStorage(u"mix/one.txt"), "1");
    Make("mix/one.txt", "exact");
    NYXClearStorageCaches();
    EXPECT_EQ(ReadStorage(u"mix/one.txt"), "exact");
    std::filesystem::remove_all(Path("mix"));
    NYXClearStorageCaches();
    EXPECT_EQ(ReadStorage(u"Mix/ONE.txt"), "1");
}

TEST_F(StorageFileTest, LocalPathHelpers)
{
    Make("file.txt");
    ttstr root = W(Root);
    EXPECT_TRUE(NYXCheckExistentLocalFile(root + u"/file.txt"));
    EXPECT_FALSE(NYXCheckExistentLocalFolder(root + u"/file.txt"));
    EXPECT_TRUE(NYXCheckExistentLocalFolder(root));
    EXPECT_FALSE(NYXCheckExistentLocalFile(root));
    EXPECT_FALSE(NYXCheckExistentLocalFile(u""));

    EXPECT_TRUE(NYXCreateFolders(root + u"/a/b/c/"));
    EXPECT_TRUE(NYXCheckExistentLocalFolder(root + u"/a/b/c"));
    EXPECT_TRUE(NYXCreateFolders(root + u"/a/b/c")); // already there
    EXPECT_FALSE(NYXCreateFolders(root + u"/file.txt/sub")); // a file is in the way
    EXPECT_TRUE(NYXCreateFolders(u""));
    EXPECT_FALSE(NYXRemoveFolder(root + u"/a"));
    EXPECT_TRUE(NYXRemoveFolder(root + u"/a/b/c"));
    EXPECT_TRUE(NYXRemoveFile(root + u"/file.txt"));
    EXPECT_FALSE(NYXRemoveFile(root + u"/file.txt"));

    struct Row
    {
        const char16_t *Path, *Folder;
    } rows[] = {{u"/games/a.txt", u"/games/"}, {u"a.txt", u""}, {u"c:a.txt", u""}, {u"x/", u"x/"}};
    for (auto &r : rows)
        EXPECT_EQ(std::u16string(NYXExtractLocalFolder(r.Path).c_str()), r.Folder);

    // temporary names: in the temporary folder, the counter one apart, never created
    std::string a = N(NYXGetTemporaryName()), b = N(NYXGetTemporaryName());
    EXPECT_EQ(a.rfind(NYXGetTemporaryFolder() + "wyfr_", 0), 0u);
    auto counter = [](const std::string &n) {
        size_t end = n.rfind('_'), start = n.rfind('_', end - 1);
        return std::stoll(n.substr(start + 1, end - start - 1));
    };
    EXPECT_EQ(counter(b) - counter(a), 1);
    EXPECT_EQ(a.substr(a.rfind('_') + 1), std::to_string(getpid()));
    EXPECT_FALSE(std::filesystem::exists(a));

    ttstr app = NYXGetAppPath();
    EXPECT_TRUE(app.StartsWith(u"file://./"));
    EXPECT_EQ(app.GetLastChar(), u'/');
    EXPECT_TRUE(NYXCheckExistentLocalFile(NYXTryGetLocalName(app + u"core_tests")));
}

} // namespace

namespace {

TEST_F(StorageFileTest, FinishingASaveReportsAFileThatCannotBeReplaced)
{
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"f/done.dat", NYX_BS_WRITE));
        s->WriteExact("done", 4);
        NYXFinishStorageStream(s.get());
        EXPECT_EQ(ReadFile(Path("f/done.dat")), "done"); // in place before the stream goes
        NYXFinishStorageStream(s.get());                  // a second call does nothing
    }
    EXPECT_EQ(ReadFile(Path("f/done.dat")), "done");

    std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"f/blocked.dat", NYX_BS_WRITE));
    s->WriteExact("lost", 4);
    std::filesystem::create_directories(Path("f/blocked.dat/inside")); // the name is taken meanwhile
    // the error names the file
    EXPECT_EQ(ErrorOf([&] { NYXFinishStorageStream(s.get()); }),
              Msg(M::NYXWriteError) + u" : " + NYXNormalizeStorageName(u"f/blocked.dat").c_str());
    s.reset();
    EXPECT_EQ(Entries("f"), (std::vector<std::string>{"blocked.dat", "done.dat"}));
    EXPECT_TRUE(std::filesystem::is_directory(Path("f/blocked.dat")));
}

// A save collects its small writes: pieces of every size around the collecting buffer's, a seek back,
// a read and a cut in between, and the file holds exactly the bytes the stream was given, in order.
// Collected bytes that cannot be written when the save ends (beyond the file-size limit) raise as a
// short write does, and the old file stays.
TEST_F(StorageFileTest, ASaveInPiecesOfEverySizeHoldsItsBytesInOrder)
{
    Make("p/big.dat", "old");
    std::string model;
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"p/big.dat", NYX_BS_WRITE));
        for (vex_uint size : {1u, 7u, 4096u, 65535u, 1u, 65536u, 65537u, 3u, 200000u, 5u, 60000u, 6000u})
        {
            std::string piece(size, '\0');
            for (vex_uint i = 0; i < size; i++)
                piece[i] = static_cast<char>((model.size() + i) * 7 % 251);
            s->WriteExact(piece.data(), size);
            model += piece;
        }
        EXPECT_EQ(s->GetSize(), model.size());
        s->SeekTo(10);
        s->WriteExact("HEAD", 4);
        model.replace(10, 4, "HEAD");
        char back[6];
        s->ReadExact(back, sizeof back);
        EXPECT_EQ(std::string(back, sizeof back), model.substr(14, 6));
        s->SeekTo(static_cast<vex_int64>(model.size() - 3));
        s->SetEndOfStorage();
        model.resize(model.size() - 3);
        s->Seek(0, 2);
        s->WriteExact("tail", 4);
        model += "tail";
        EXPECT_EQ(s->Tell(), model.size());
        EXPECT_EQ(ReadFile(Path("p/big.dat")), "old");
    }
    EXPECT_TRUE(ReadFile(Path("p/big.dat")) == model);

    const std::u16string error = streamtest::ErrorOfUnderFileSizeLimit(1000, [&] {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(u"p/big.dat", NYX_BS_WRITE));
        for (int i = 0; i < 20; i++)
            s->WriteExact(std::string(100, 'x').data(), 100);
        NYXFinishStorageStream(s.get());
    });
    EXPECT_EQ(error, streamtest::Text(VEXWriteError) + u" : " + NYXNormalizeStorageName(u"p/big.dat").c_str());
    EXPECT_TRUE(ReadFile(Path("p/big.dat")) == model);
    EXPECT_EQ(Entries("p"), std::vector<std::string>{"big.dat"});
}

} // namespace

namespace {

// Holds an exclusive flock on a file from a child process, as a live run holds the file of its save,
// until Release (or the end of the test).
class tLockHolder
{
public:
    explicit tLockHolder(const std::string &path)
    {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        fflush(nullptr);
        Pid = fork();
        if (Pid == 0)
        {
            close(ready[0]);
            close(hold[1]);
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (write(ready[1], &byte, 1) == 1 && byte)
                while (read(hold[0], &byte, 1) < 0 && errno == EINTR) // until the parent lets go
                    ;
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        Hold = hold[1];
        char byte = 0;
        Locked = Pid > 0 && read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
    }
    ~tLockHolder() { Release(); }
    void Release()
    {
        if (Hold >= 0)
            close(Hold);
        Hold = -1;
        if (Pid > 0)
            waitpid(Pid, nullptr, 0);
        Pid = -1;
    }

    bool Locked = false;

private:
    pid_t Pid = -1;
    int Hold = -1;
};

// A save removes from its folder the temporary files of saves that no run is writing any more (a run
// killed in the middle of its save leaves one): only regular files of the exact temporary naming,
// only in that folder, and never one that a live run holds, in this process or another.
TEST_F(StorageFileTest, ASaveRemovesTheTemporaryFilesOfSavesThatNoRunHolds)
{
    Make("st/.wyfr-save-Stale1", std::string(4096, 's'));
    Make("st/.wyfr-save-Held01", "held");
    Make("st/target.dat", "link target");
    Make("st/sub/.wyfr-save-Below1", "below");
    const std::vector<std::string> kept = {
        ".wyfr-save-Held01", // locked by another process
        ".wyfr-save-Link01", // a link, even to a regular file
        ".wyfr-save-Dir001", // a folder
        ".wyfr-save-Fifo01", // a FIFO
        ".wyfr-save-abc12",  // names that merely look alike
        ".wyfr-save-abc1234",
        ".wyfr-save-ab_c12",
        ".wyfr-save-",
        "x.wyfr-save-abc123",
        ".WYFR-SAVE-abc123",
    };
    ASSERT_EQ(symlink("target.dat", Path("st/.wyfr-save-Link01").c_str()), 0);
    std::filesystem::create_directory(Path("st/.wyfr-save-Dir001"));
    ASSERT_EQ(mkfifo(Path("st/.wyfr-save-Fifo01").c_str(), 0644), 0);
    for (const std::string &name : kept)
        if (!Exists("st/" + name))
            Make("st/" + name, name);
    tLockHolder holder(Path("st/.wyfr-save-Held01"));
    ASSERT_TRUE(holder.Locked);

    // a save of this process in progress in the same folder is kept too
    std::unique_ptr<tVEXBinaryStream> inProgress(NYXOpenStorageStream(u"st/open.dat", NYX_BS_WRITE));
    inProgress->WriteExact("open", 4);
    WriteStorage(u"st/new.dat", "new");
    NYXFinishStorageStream(inProgress.get());
    inProgress.reset();

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"new.dat", "open.dat", "sub", "target.dat"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries("st"), expected);
    EXPECT_EQ(ReadFile(Path("st/open.dat")), "open");
    EXPECT_EQ(ReadFile(Path("st/target.dat")), "link target");
    EXPECT_EQ(Entries("st/sub"), std::vector<std::string>{".wyfr-save-Below1"});

    // once its run has let go, the next save into the folder removes it
    holder.Release();
    WriteStorage(u"st/new.dat", "newer");
    EXPECT_FALSE(Exists("st/.wyfr-save-Held01"));
    EXPECT_EQ(ReadFile(Path("st/new.dat")), "newer");
}

} // namespace

namespace {

// The folder of the race below, and how often a save was caught between making its file and locking it.
std::string GRaceFolder;
int GRaceCatches = 0;

// Another run saves into the same folder, its sweep of stale files included, while this process
// holds its own save between making the temporary file and locking it, as a busy machine may.
void SaveFromAnotherRun(const std::string &)
{
    GRaceCatches++;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(GRaceFolder.c_str()) == 0)
            execl(WYFR_VEXRUN, "vexrun", "other.vex", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other run's save failed: " << status;
}

// A save's temporary file is never taken for stale by another run's sweep, however long the moment
// between its making and its lock lasts: neither save fails, and none leaves a file behind. So on a
// file system that makes unnamed files, and on one that cannot.
TEST_F(StorageFileTest, AnotherRunsSweepNeverTakesTheFileOfASaveInProgress)
{
    Make("race/other.vex", "[\"other\"].saveStruct(\"other.dat\");\n");
    GRaceFolder = Path("race");
    for (bool unnamed : {true, false})
    {
        SCOPED_TRACE(unnamed ? "unnamed files" : "named files");
        GRaceCatches = 0;
        NYXSetUnnamedSaveFiles(unnamed);
        NYXSetSaveFileMadeHook(SaveFromAnotherRun);
        std::u16string error = ErrorOf([&] { WriteStorage(u"race/mine.dat", "mine"); });
        NYXSetSaveFileMadeHook(nullptr);
        NYXSetUnnamedSaveFiles(true);
        EXPECT_EQ(error, u"(nothing raised)");
        EXPECT_EQ(GRaceCatches, 1);
        EXPECT_EQ(ReadFile(Path("race/mine.dat")), "mine");
        EXPECT_EQ(Entries("race"), (std::vector<std::string>{"mine.dat", "other.dat", "other.vex"}));
    }
}

// Where the file system makes no unnamed files, a save's file is unlocked for a moment under a naming
// of its own: a file of that naming that no run holds is taken by a save into its folder only once it
// is a minute older than that save, so a run killed at any moment of its save leaves nothing for good.
TEST_F(StorageFileTest, AFileOfASaveWithoutUnnamedFilesIsTakenForStaleOnlyOnceOld)
{
    struct tCase
    {
        const char *Name;
        int Age; // seconds
        bool Held;
        bool Kept;
    };
    const tCase cases[] = {
        {".wyfr-made-Old001", 3600, false, false},
        {".wyfr-made-Old002", 61, false, false},
        {".wyfr-made-New001", 0, false, true},  // just made: its run may not have locked it yet
        {".wyfr-made-New002", 50, false, true}, // a stopped or very busy run
        {".wyfr-made-Held01", 3600, true, true},
        {".wyfr-made-ab_c12", 3600, false, true}, // a name that merely looks alike
    };
    std::vector<std::unique_ptr<tLockHolder>> holders;
    for (const tCase &c : cases)
    {
        std::string path = Path(std::string("old/") + c.Name);
        Make(std::string("old/") + c.Name, c.Name);
        struct timespec times[2];
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &times[0]), 0);
        times[0].tv_sec -= c.Age;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        if (c.Held)
        {
            holders.push_back(std::make_unique<tLockHolder>(path));
            ASSERT_TRUE(holders.back()->Locked);
        }
    }
    for (bool unnamed : {true, false})
    {
        NYXSetUnnamedSaveFiles(unnamed);
        WriteStorage(u"old/new.dat", unnamed ? "unnamed" : "named");
        NYXSetUnnamedSaveFiles(true);
        std::vector<std::string> expected = {"new.dat"};
        for (const tCase &c : cases)
            if (c.Kept)
                expected.push_back(c.Name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries("old"), expected) << (unnamed ? "unnamed files" : "named files");
        EXPECT_EQ(ReadFile(Path("old/new.dat")), unnamed ? "unnamed" : "named");
    }
}

} // namespace
