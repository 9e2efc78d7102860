// The switches that end start-up, run through the real executable: "-@cmddesc" writes the option
// description and posts the named semaphore its caller waits on.
#include "StartupTestSupport.h"

#include "NYXOptionsDescription.h"
#include "VEXGccWarnings.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int RunWyfr(const std::string &arguments, const std::string &errFile)
{
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + std::string(WYFR_EXECUTABLE) + "' " +
                          arguments + " > /dev/null 2> '" + errFile + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(StartupSwitches, CommandDescriptionWritesTheFileAndPostsTheSemaphore)
{
    tStartupTempFolder folder;
    std::string name = "/wyfr-cmddesc-" + std::to_string(getpid());
    sem_t *event = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(event, SEM_FAILED);
    WriteFile(folder / "out", "old contents");
    int status = RunWyfr("-datapath='" + (folder / "data") + "' -@cmddesc 0 '" + (folder / "out") + "' " + name,
                         folder / "err");
    EXPECT_EQ(status, 0) << ReadAll(folder / "err");
    // the description replaces the file's contents, as UTF-16LE without byte-order mark or terminator
    ttstr text = NYXGetOptionsDescription();
    std::string expected;
    for (const vex_char *p = text.c_str(); *p; p++)
    {
        expected += static_cast<char>(*p & 0xff);
        expected += static_cast<char>(*p >> 8);
    }
    EXPECT_GT(expected.size(), 10000u);
    EXPECT_EQ(ReadAll(folder / "out"), expected);
    EXPECT_EQ(sem_trywait(event), 0);
    sem_close(event);
    sem_unlink(name.c_str());
}

TEST(StartupSwitches, CommandDescriptionWithoutItsArgumentsFails)
{
    tStartupTempFolder folder;
    int status = RunWyfr("-datapath='" + (folder / "data") + "' -@cmddesc", folder / "err");
    EXPECT_EQ(status, 1);
    EXPECT_NE(ReadAll(folder / "err").find("Cannot create file"), std::string::npos) << ReadAll(folder / "err");
}

TEST(StartupSwitches, PrintDataPathWinsOverTheOthers)
{
    tStartupTempFolder folder;
    // gcc 12 takes the joining of these strings for a copy past the first one's end (at some lengths of
    // the build folder's path); there is none
    VEX_GCC_IGNORE_BOUNDS
    std::string command = "SDL_VIDEODRIVER=dummy '" + std::string(WYFR_EXECUTABLE) + "' -datapath='" +
                          (folder / "d") + "' -userconf -printdatapath > '" + (folder / "out") + "' 2>&1";
    VEX_GCC_IGNORE_END
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadAll(folder / "out"), folder / "d/\n");
}
