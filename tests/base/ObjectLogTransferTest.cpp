// The leak hand-over's pieces in this process: the pipe stream and the reporter's switch. (Whole runs:
// tests/base/object_log_game.sh.)
#include "NYXObjectLogTransfer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(ObjectLogTransfer, OnlyTheExactSwitchMakesTheReporter)
{
    struct tCase
    {
        std::vector<const char *> Args;
    };
    const tCase cases[] = {
        {{"wyfr"}},
        {{"wyfr", "-@processohmlog=1"}},
        {{"wyfr", "-@PROCESSOHMLOG"}},
        {{"wyfr", "game", "-@processohmlogx"}},
        {{"-@processohmlog"}}, // the program path itself is not an argument
    };
    for (const tCase &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.Args) argv.push_back(const_cast<char *>(a));
        EXPECT_FALSE(NYXProcessObjectLog(static_cast<int>(argv.size()), argv.data())) << c.Args.back();
    }
}

TEST(ObjectLogTransfer, PipeStreamCarriesBytesAndHasNoPositionOrSize)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    tNYXPipeStream in(fds[0]);
    {
        tNYXPipeStream out(fds[1]);
        EXPECT_EQ(out.Write("abcdef", 6), 6u);
        EXPECT_EQ(out.Seek(3, 0), 0u);
        EXPECT_EQ(out.GetSize(), 0u);
    } // closes the write end: the reader sees the end after the bytes
    char buf[16] = {};
    vex_uint got = 0, n;
    while ((n = in.Read(buf + got, sizeof buf - got)) > 0) got += n;
    EXPECT_EQ(std::string(buf, got), "abcdef");
    EXPECT_EQ(in.Read(buf, 4), 0u);
}
