// Main-thread sinks through the application's real SDL queue: messages posted from other threads reach
// their own sink's handler when the loop dispatches them, messages of a sink that is gone are dropped,
// and nothing is accepted while the queue is not running.
#include "NYXApplication.h"
#include "NYXMainThreadSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class MainThreadSinkTest : public ::testing::Test
{
protected:
    void SetUp() override { NYXInitApplication(); } // the test run's SDL drivers are the dummy ones
    void TearDown() override { NYXUninitApplication(); }

    // Dispatches until the condition holds (generous limit).
    template <typename F>
    static bool PumpUntil(F done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            NYXProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(MainThreadSinkTest, MessagesFromOtherThreadsReachTheirSink)
{
    std::vector<vex_uint32> a, b;
    tNYXMainThreadSink sinka([&](vex_uint32 m) { a.push_back(m); });
    tNYXMainThreadSink sinkb([&](vex_uint32 m) { b.push_back(m); });
    EXPECT_NE(sinka.GetId(), sinkb.GetId());
    bool posted = false;
    std::thread poster([&] { posted = sinka.Post(0x401) && sinkb.Post(0x8002) && sinka.Post(7); });
    poster.join();
    ASSERT_TRUE(posted);
    ASSERT_TRUE(PumpUntil([&] { return a.size() == 2 && b.size() == 1; }));
    EXPECT_EQ(a, (std::vector<vex_uint32>{0x401, 7}));
    EXPECT_EQ(b, (std::vector<vex_uint32>{0x8002}));
}

TEST_F(MainThreadSinkTest, AGoneSinkDropsItsMessages)
{
    int later = 0;
    tNYXMainThreadSink marker([&](vex_uint32) { later++; });
    {
        tNYXMainThreadSink gone([](vex_uint32) { ADD_FAILURE() << "a message reached a deleted sink"; });
        ASSERT_TRUE(gone.Post(1));
    }
    ASSERT_TRUE(marker.Post(2)); // queued after the other: once it arrives, the other was dispatched
    ASSERT_TRUE(PumpUntil([&] { return later == 1; }));
}

TEST_F(MainThreadSinkTest, NothingIsAcceptedWhileTheQueueIsDown)
{
    tNYXMainThreadSink sink([](vex_uint32) {});
    NYXUninitApplication();
    EXPECT_FALSE(sink.Post(1));
    NYXInitApplication();
    NYXInstallMainThreadSinkDispatch(); // the restarted application lost its hooks
    int got = 0;
    tNYXMainThreadSink again([&](vex_uint32) { got++; });
    ASSERT_TRUE(again.Post(1));
    ASSERT_TRUE(PumpUntil([&] { return got == 1; }));
}

} // namespace
