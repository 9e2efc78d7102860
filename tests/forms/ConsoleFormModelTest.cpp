// The console's window-free half: evaluation lines in the log, the expression history, the log font
// record of the profile and the queue that brings lines of any thread to the main thread in order.
#include "NYXConsoleFormModel.h"
#include "NYXLog.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXGccWarnings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

// The text of the last log line without its time stamp.
std::string LastLogLine()
{
    std::string lines = U8(NYXGetLastLogLines(1));
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r'))
        lines.pop_back();
    return lines.size() > 9 ? lines.substr(9) : lines;
}

class ConsoleEvaluateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
    }
    void TearDown() override
    {
        NYXUninitScriptEngine();
        NYXResetScriptErrorState();
    }
};

TEST_F(ConsoleEvaluateTest, LogsTheValueOrTheError)
{
    std::string nosuch;
    try
    {
        tVEXVariant v;
        NYXExecuteExpression(ttstr(u"nosuch"), &v);
    }
    catch (const eVEX &e)
    {
        nosuch = U8(e.GetMessage());
    }
    ASSERT_FALSE(nosuch.empty());
    struct tCase
    {
        const char16_t *Expression;
        std::string Line;
    } cases[] = {
        {u"1+2", "コンソール : 1+2 = (int)3"},
        {u"'日本' + '語'", "コンソール : '日本' + '語' = (string)\"日本語\""},
        {u"void", "コンソール : void = (void)"},
        {u"nosuch", "コンソール : nosuch = (例外発生)" + nosuch},
    };
    for (const tCase &c : cases)
    {
        NYXConsoleEvaluate(ttstr(c.Expression));
        EXPECT_EQ(LastLogLine(), c.Line);
    }
    // a long value is cut to 512 characters
    NYXConsoleEvaluate(ttstr(u"'x'.repeat(1000)"));
    std::string line = LastLogLine();
    EXPECT_EQ(line.size(), std::strlen("コンソール : 'x'.repeat(1000) = ") + 512);
    EXPECT_EQ(line.substr(line.size() - 3), "...");
    // a syntax error is a script error too
    NYXConsoleEvaluate(ttstr(u"1+"));
    EXPECT_NE(LastLogLine().find("コンソール : 1+ = (例外発生)"), std::string::npos);
}

std::string Items(const tNYXConsoleHistory &h)
{
    std::string out;
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (size_t i = 0; i < h.GetItems().size(); i++)
        out += (i ? "|" : "") + U8(h.GetItems()[i]);
    VEX_GCC_IGNORE_END
    return out + " @" + std::to_string(h.GetItemIndex());
}

TEST(ConsoleHistoryTest, RecordsMovesAndDrops)
{
    tNYXConsoleHistory h;
    EXPECT_EQ(Items(h), " @-1");
    struct tStep
    {
        const char16_t *Text;
        const char *Items;
    } steps[] = {
        {u"a", "a| @1"},
        {u"", "a| @1"}, // nothing to do
        {u"b", "a|b| @2"},
        {u"c", "a|b|c| @3"},
        {u"a", "b|c|a| @3"}, // a repeated entry moves to L - 1
        {u"a", "b|c|a| @3"},
        {u"B", "b|c|a|B| @4"}, // compared exactly
    };
    for (const tStep &s : steps)
    {
        h.Record(ttstr(s.Text));
        EXPECT_EQ(Items(h), s.Items) << U8(ttstr(s.Text));
    }

    ttstr text;
    EXPECT_TRUE(h.Move(-1, text));
    EXPECT_EQ(U8(text), "B");
    EXPECT_TRUE(h.Move(-1, text));
    EXPECT_EQ(U8(text), "a");
    EXPECT_TRUE(h.Move(+1, text));
    EXPECT_EQ(U8(text), "B");
    EXPECT_TRUE(h.Move(+1, text));
    EXPECT_EQ(U8(text), "");
    EXPECT_FALSE(h.Move(+1, text));
    h.Edited();
    EXPECT_TRUE(h.Move(-1, text)); // typed text: up gives the newest expression
    EXPECT_EQ(U8(text), "B");

    tNYXConsoleHistory full;
    for (int i = 0; i < 63; i++)
        full.Record(ttstr(std::to_string(i).c_str()));
    EXPECT_EQ(full.GetItems().size(), 64u);
    EXPECT_EQ(U8(full.GetItems()[0]), "0");
    full.Record(ttstr(u"63")); // the 64th distinct drops the oldest
    EXPECT_EQ(full.GetItems().size(), 64u);
    EXPECT_EQ(U8(full.GetItems()[0]), "1");
    EXPECT_EQ(U8(full.GetItems()[62]), "63");
    EXPECT_TRUE(full.GetItems()[63].IsEmpty());
}

TEST(ConsoleHistoryTest, SavesAndLoadsNarrowLines)
{
    tNYXConsoleHistory h;
    h.Record(ttstr(u"System.title"));
    h.Record(ttstr(u"'日本語'"));
    std::vector<std::string> saved = h.Save();
    ASSERT_EQ(saved.size(), 3u);
    tNYXConsoleHistory loaded;
    loaded.Load(saved);
    EXPECT_EQ(Items(loaded), Items(h));
    tNYXConsoleHistory none;
    none.Load({});
    EXPECT_EQ(Items(none), " @-1");
}

TEST(ConsoleLogFontTest, RecordRoundTripsAsLetters)
{
    LOGFONTA lf = NYXGetDefaultConsoleLogFont();
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfCharSet, 128);
    EXPECT_EQ(std::string(lf.lfFaceName), ttstr(u"ＭＳ 明朝").AsAnsiString());
    std::string text = NYXEncodeLogFontRecord(lf);
    ASSERT_EQ(text.size(), 120u);
    // height -12 = F4 FF FF FF
    EXPECT_EQ(text.substr(0, 8), "pEpPpPpP");
    LOGFONTA back{};
    ASSERT_TRUE(NYXDecodeLogFontRecord(text, back));
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
}

// n zero bytes
std::string Zeros(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += "aA";
    return s;
}

TEST(ConsoleLogFontTest, DecodingStopsAndEndsTheFace)
{
    struct tCase
    {
        const char *Name;
        std::string Text;
        bool Usable;
        vex_int32 Height;
        std::string Face;
    } cases[] = {
        {"empty", "", false, 0, ""},
        {"no face", Zeros(28), false, 0, ""},
        // a lone letter at the end is dropped; the rest of the record stays zero
        {"short", Zeros(28) + "eBeCe", true, 0, "AB"},
        // letters beyond "p"/"P" wrap modulo 256: ("z" - "a") * 16 + ("z" - "A") = 457 -> 201
        {"out of range", "zz" + Zeros(27) + "eB", true, 201, "A"},
        // 32 face bytes without a NUL: the face ends before the record's last byte
        {"unterminated face", Zeros(28) + [] {
             std::string s;
             for (int i = 0; i < 32; i++)
                 s += "hB";
             return s;
         }(), true, 0, std::string(31, 'q')},
        // letters beyond the 60 bytes are ignored
        {"too long", Zeros(28) + "eB" + Zeros(31) + "eBeB", true, 0, "A"},
    };
    for (const tCase &c : cases)
    {
        LOGFONTA lf = NYXGetDefaultConsoleLogFont();
        EXPECT_EQ(NYXDecodeLogFontRecord(c.Text, lf), c.Usable) << c.Name;
        if (!c.Usable)
            continue;
        EXPECT_EQ(lf.lfHeight, c.Height) << c.Name;
        EXPECT_EQ(std::string(lf.lfFaceName), c.Face) << c.Name;
    }
}

TEST(ConsoleLineQueueTest, LinesOfFourThreadsArriveWholeAndInOrder)
{
    std::vector<std::string> received;
    std::atomic<int> wakes{0};
    tNYXConsoleLineQueue queue([&received](const ttstr &line) { received.push_back(U8(line)); },
                               [&wakes] { wakes++; });
    queue.Push(ttstr(u"main first")); // the main thread's lines are handed over at once
    ASSERT_EQ(received.size(), 1u);

    constexpr int Threads = 4, PerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++)
        threads.emplace_back([&queue, t] {
            // gcc 12 takes the string library's insertion at the front for an overflow; there is none
            VEX_GCC_IGNORE_BOUNDS
            for (int i = 0; i < PerThread; i++)
                queue.Push(ttstr(("t" + std::to_string(t) + " line " + std::to_string(i) + " 日本語").c_str()));
            VEX_GCC_IGNORE_END
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.size() < 1 + Threads * PerThread && std::chrono::steady_clock::now() < deadline)
    {
        if (wakes.exchange(0))
            queue.Take();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread &t : threads)
        t.join();
    queue.Take();
    ASSERT_EQ(received.size(), 1u + Threads * PerThread);
    std::map<int, int> next;
    for (size_t i = 1; i < received.size(); i++)
    {
        int t = -1, n = -1;
        char tail[64] = {};
        ASSERT_EQ(std::sscanf(received[i].c_str(), "t%d line %d %63s", &t, &n, tail), 3) << received[i];
        EXPECT_EQ(n, next[t]++) << "thread " << t;
        EXPECT_STREQ(tail, "日本語");
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(Threads));

    // a line pushed on the main thread comes after everything queued before it
    std::thread([&queue] { queue.Push(ttstr(u"from a thread")); }).join();
    queue.Push(ttstr(u"main last"));
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[received.size() - 2], "from a thread");
    EXPECT_EQ(received.back(), "main last");
}

} // namespace
