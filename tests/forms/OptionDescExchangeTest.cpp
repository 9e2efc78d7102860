// The description hand-shake with a copy of the executable, and plug-in module descriptions.
#include "NYXConfigDialog.h"
#include "NYXLayeredOption.h"

#include "ToolsTestSupport.h"
#include "../support/ScopedEnvironment.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

TEST(OptionDescPlugins, MarkerWithinTheFirst2048Bytes)
{
    const std::string marker = NYXGetOptionDescMarker();
    EXPECT_EQ(marker.size(), 16u);
    struct
    {
        size_t At;
        bool Found;
    } rows[] = {{0, true}, {2032, true}, {2033, false}, {2040, false}};
    for (const auto &row : rows)
    {
        std::string head(2100, 'z');
        head.replace(row.At, marker.size(), marker);
        EXPECT_EQ(NYXHasOptionDescMarker(head), row.Found) << row.At;
    }
    EXPECT_FALSE(NYXHasOptionDescMarker(std::string(2048, '(')));
}

namespace {

// A game folder: an "executable" with modules beside it and in "plugin/"; loading a module leaves a
// probe file named after it in "probe/".
struct PluginFolder
{
    tStartupTempFolder Dir;
    PluginFolder()
    {
        fs::create_directories(Dir / "plugin");
        fs::create_directories(Dir / "probe");
        fs::create_directories(Dir / "tmp");
        const std::string built = WYFR_TEST_PLUGINS;
        fs::copy_file(built + "/optdesc_marked_b.so", Dir / "B.So");
        fs::copy_file(built + "/optdesc_marked_a.so", Dir / "plugin/a.so");
        fs::copy_file(built + "/optdesc_nomarker.so", Dir / "plugin/nomarker.so");
        fs::copy_file(built + "/optdesc_noexport.so", Dir / "plugin/noexport.qpm");
        Environment.Set("WYFR_PLUGIN_PROBE", Dir / "probe");
    }
    tScopedEnvironment Environment;
    bool Loaded(const std::string &name) { return fs::exists(Dir / ("probe/" + name)); }
};

// The folder with a copy of the executable beside the modules, exchanging through its tmp folder.
struct ExecutableFolder : PluginFolder
{
    const std::string Exe = Dir / "wyfr";
    ExecutableFolder()
    {
        fs::copy_file(WYFR_EXECUTABLE, Exe);
        Environment.Set("TMPDIR", Dir / "tmp");
        Environment.Set("SDL_AUDIODRIVER", "dummy");
    }
};

std::string Contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether an event of an exchange of this process's is left.
bool EventsLeft()
{
    const std::string mine = "sem.wyfrot" + std::to_string(getpid());
    for (const auto &entry : fs::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind(mine, 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(OptionDescPlugins, CollectedFromTheFolders)
{
    PluginFolder f;
    const std::string exe = f.Dir / "run";
    EXPECT_EQ(TConfMainFrame::CollectPluginOptionDescs(exe, "", "so"), "c:cap;d|plugjoin|select,*a");
    std::string a = TConfMainFrame::CollectPluginOptionDescs(exe, "plugin/", "so");
    EXPECT_EQ(a, "サウンド:ミュート時の音量;置き換えた説明|wsmutevol|select,*0;無音,50;半分\n"
                 "サウンド:追加の項目;追加の説明|plugextra|select,*x;X\n");
    EXPECT_EQ(TConfMainFrame::CollectPluginOptionDescs(exe, "plugin/", "qpm"), ""); // no export
    EXPECT_TRUE(f.Loaded("marked_a"));
    EXPECT_TRUE(f.Loaded("noexport"));
    EXPECT_FALSE(f.Loaded("nomarker")); // never loaded
    EXPECT_EQ(TConfMainFrame::GetPluginOptionDesc(f.Dir / "plugin/missing.so"), "");
}

TEST(OptionDescExchange, CopyOfTheExecutableAnswers)
{
    ExecutableFolder f;
    const std::string &exe = f.Exe;
    std::vector<std::string> lines = TConfMainFrame::ReadOptionsDescription(exe, 7);
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find(';')), "システム全般:データ保存場所");
    // the module beside the executable comes first; its text without a final LF joins the next one's
    EXPECT_EQ(lines[64], "c:cap;d|plugjoin|select,*aサウンド:ミュート時の音量;置き換えた説明|wsmutevol|select,*0;無音,50;半分");
    EXPECT_EQ(lines[65], "サウンド:追加の項目;追加の説明|plugextra|select,*x;X");
    EXPECT_TRUE(fs::is_empty(f.Dir / "tmp"));
    EXPECT_FALSE(EventsLeft());

    // an executable that never answers: the no-reply error after the timeout, nothing left behind
    const std::string mute = f.Dir / "mute";
    WriteFile(mute, "#!/bin/sh\n# " + NYXGetOptionDescMarker() + "\nsleep 12\n");
    chmod(mute.c_str(), 0755);
    EXPECT_EQ(ErrorOf([&] { TConfMainFrame::ReadOptionsDescription(mute, 0); }),
              "The program \"" + mute + "\" did not reply!");
    EXPECT_TRUE(fs::is_empty(f.Dir / "tmp"));
    EXPECT_FALSE(EventsLeft());
}

TEST(OptionDescExchange, NothingAnotherUserDoesToTheTemporaryFolderRedirectsAWrite)
{
    // Where others may change the temporary folder, one of them moves the exchange's fresh folder aside
    // and puts a folder of their own in its place, holding the file's name as a link or a second name
    // of a file of this user's. That file is never written, and the folder made here is not left
    // behind. The program started stands in for the other user first, then answers as the executable.
    ExecutableFolder f;
    const std::string &exe = f.Exe;
    const std::string victim = f.Dir / "victim";
    for (const char *link : {"ln -s", "ln"})
    {
        WriteFile(victim, "kept");
        const std::string swap = f.Dir / "swap", done = f.Dir / "done";
        fs::remove(done);
        WriteFile(swap, "#!/bin/sh\nfile=$3 folder=${3%/*}\nmv \"$folder\" \"$folder.aside\" && mkdir \"$folder\" && " +
                            std::string(link) + " '" + victim + "' \"$file\"\n'" + exe + "' \"$@\"\necho $? > '" + done +
                            "'\n");
        chmod(swap.c_str(), 0755);
        EXPECT_EQ(ErrorOf([&] { TConfMainFrame::ReadOptionsDescription(swap, 0, 3000); }),
                  "The program \"" + swap + "\" did not reply!")
            << link;
        for (int i = 0; i < 600 && !fs::exists(done); i++)
            usleep(100000);
        EXPECT_EQ(Contents(victim), "kept") << link;
        std::vector<std::string> left;
        for (const auto &entry : fs::directory_iterator(f.Dir / "tmp"))
            left.push_back(entry.path().filename());
        ASSERT_EQ(left.size(), 1u) << link << ": the other user's folder alone is left";
        EXPECT_EQ(left[0].find(".aside"), std::string::npos) << link;
        fs::remove_all(f.Dir / ("tmp/" + left[0]));
    }
    EXPECT_FALSE(EventsLeft());

    // another user who made an event of the name a guess would give: the exchange goes on
    const std::string taken = "/dev/shm/sem.wyfrot" + std::to_string(getpid());
    fs::create_directories(taken + "/kept"); // not even root removes it as an event
    const std::string copy = f.Dir / "copy";
    fs::copy_file(WYFR_EXECUTABLE, copy);
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(TConfMainFrame::ReadOptionsDescription(copy, 7).size(), 66u); }), "(no error)");
    fs::remove_all(taken);
    EXPECT_TRUE(fs::is_empty(f.Dir / "tmp"));
    EXPECT_FALSE(EventsLeft());
}

TEST(OptionDescExchange, APathAnotherUserMayChangeIsWrittenThroughOnNeitherSide)
{
    // The temporary folder lies in a folder everyone may write (without the sticky bit): another user
    // may put a folder of their own in its place, whose exchange folder's name links to a private
    // folder of this user's holding a file of the exchange file's name. The dialog refuses such a
    // temporary folder before it starts anything, saying so; the answering executable, given a path
    // through such a folder or through a link, refuses it before it writes.
    ExecutableFolder f;
    const std::string &exe = f.Exe;
    const std::string open = f.Dir / "open", own = f.Dir / "own", hidden = f.Dir / "private";
    fs::create_directories(open + "/tmp");
    fs::create_directories(own);
    fs::create_directories(hidden);
    chmod(open.c_str(), 0777);
    chmod(hidden.c_str(), 0700);
    const std::string victim = hidden + "/wyfrot" + std::to_string(getpid());
    WriteFile(victim, "kept");
    f.Environment.Set("TMPDIR", open + "/tmp");

    // the program started stands in for the other user, then answers as the executable (which posts
    // the event only after it wrote)
    const std::string swap = f.Dir / "swap";
    WriteFile(swap, "#!/bin/sh\nfolder=${3%/*} tmp='" + open + "/tmp'\nmv \"$tmp\" \"$tmp.aside\" && mkdir \"$tmp\" && " +
                        "ln -s '" + hidden + "' \"$folder\"\nexec '" + exe + "' \"$@\"\n");
    chmod(swap.c_str(), 0755);
    EXPECT_EQ(ErrorOf([&] { TConfMainFrame::ReadOptionsDescription(swap, 0, 3000); }),
              "Cannot use the temporary folder " + open + "/tmp/: other users may change the folder " + open +
                  " on its way; name a folder of your own with TMPDIR");
    EXPECT_EQ(Contents(victim), "kept");
    EXPECT_TRUE(fs::is_empty(open + "/tmp"));
    EXPECT_FALSE(EventsLeft());

    symlink(hidden.c_str(), (open + "/link").c_str());
    symlink(hidden.c_str(), (own + "/link").c_str());
    const struct
    {
        std::string Path, Says;
    } answers[] = {
        {open + "/link/wyfrot" + std::to_string(getpid()), "other users may change the folder " + open + " on its way"},
        {open + "/tmp/wyfrot" + std::to_string(getpid()), "other users may change the folder " + open + " on its way"},
        {own + "/link/wyfrot" + std::to_string(getpid()), std::strerror(ENOTDIR)}, // a link is no folder here
    };
    for (const auto &a : answers)
    {
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + exe + "' -@cmddesc 0 '" +
                                    a.Path + "' /wyfr-unused-event 2> '" + (f.Dir / "err") + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << a.Path;
        EXPECT_EQ(Contents(f.Dir / "err"), "Cannot create file \"" + a.Path + "\": " + a.Says + "\n") << a.Path;
        EXPECT_EQ(Contents(victim), "kept") << a.Path;
    }
    EXPECT_FALSE(fs::exists(open + "/tmp/wyfrot" + std::to_string(getpid())));
}
