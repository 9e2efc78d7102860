/*
 * Checks the process-wide heap that variant string records come from, and the ways text gets in
 * and out of those records. The tests allocate and release records directly, then watch the effect
 * through the heap's counters and its list of blocks. Because the heap is shared by the whole
 * process, live counts are compared with a figure taken at the start of a test, and the one test
 * that empties the heap runs in a child process. A test that allocates records has to release them
 * again, or the counts and block totals it compares at its end no longer fit.
 */
#include "VEXError.h"
#include "VEXString.h"
#include "VEXVariantString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Appends the decimal digits one by one; they are ASCII, so a plain cast widens them correctly.
// Numbered(u"s", 12) gives u"s12".
std::u16string Numbered(const char16_t *prefix, size_t i)
{
    std::u16string s = prefix;
    for (char c : std::to_string(i))
        s += static_cast<char16_t>(c);
    return s;
}

bool HeapHasBlockOf(const tVEXVariantString *rec)
{
    // Each block is taken as the half-open range from its first record to VEX_VS_BLOCK_RECORDS
    // past it, and a null block ends the list. std::less is used because the built-in comparison
    // of pointers into different arrays has no specified result.
    for (size_t i = 0; const tVEXVariantString *block = VEXGetStringHeapBlock(i); i++)
        if (std::less_equal<const tVEXVariantString *>()(block, rec) &&
            std::less<const tVEXVariantString *>()(rec, block + VEX_VS_BLOCK_RECORDS))
            return true;
    return false;
}

// Compacts until a whole round of calls (covering every block) releases nothing more.
void CompactFully()
{
    for (;;)
    {
        size_t before = VEXGetStringHeapInfo().BlockCount;
        // One call looks at no more than 50 blocks, so a full round takes several: with 120
        // blocks, 120 / 50 + 1 = 3 calls.
        for (size_t i = 0; i < before / 50 + 1; i++)
            VEXCompactStringHeap();
        if (VEXGetStringHeapInfo().BlockCount == before)
            return;
    }
}

} // namespace

TEST(StringHeap, KeepAliveRecordIsHeld)
{
    const tVEXVariantString *keep = VEXGetStringHeapKeepAlive();
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(std::u16string(*keep), u"This is a dummy.");
    tVEXStringHeapInfo info = VEXGetStringHeapInfo();
    EXPECT_TRUE(info.Exists);
    // A lower bound only, since static strings elsewhere in the program may hold records too.
    EXPECT_GE(info.LiveCount, 1u);
}

// Without the keep-alive record the heap goes away with its last record, and a new heap hands out
// a fresh block from its last record backward. Run in a child process, which leaves without running
// the static destructors that would release those records again.
TEST(StringHeap, HeapIsTornDownWithItsLastRecord)
{
    EXPECT_EXIT(
        {
            // Return every live record (the keep-alive record and any static string) to the heap.
            std::vector<tVEXVariantString *> live;
            for (size_t b = 0; const tVEXVariantString *block = VEXGetStringHeapBlock(b); b++)
                for (size_t i = 0; i < VEX_VS_BLOCK_RECORDS; i++)
                    if (block[i].HeapFlag & 1)
                        live.push_back(const_cast<tVEXVariantString *>(block + i));
            for (tVEXVariantString *rec : live)
            {
                // The count holds the references beyond the first, so zero makes the next Release
                // the final one however many holders there were. The records are gathered before
                // any is released, because the heap and its blocks go away with the last of them.
                rec->RefCount = 0;
                rec->Release();
            }
            bool gone = !VEXGetStringHeapInfo().Exists;
            tVEXVariantString *first = VEXAllocVariantString(u"first");
            tVEXVariantString *second = VEXAllocVariantString(u"second");
            const tVEXVariantString *block = VEXGetStringHeapBlock(0);
            bool ok = gone && first == block + VEX_VS_BLOCK_RECORDS - 1 && second == first - 1 &&
                      VEXGetStringHeapInfo().BlockCount == 1;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StringHeap, CompactionReleasesEmptyBlocks)
{
    // Starting from a compacted heap gives a block count that the result at the end can be
    // measured against.
    CompactFully();
    tVEXStringHeapInfo base = VEXGetStringHeapInfo();

    // Enough records for more than 50 blocks, so that one compaction cannot look at all of them.
    const size_t count = 300000;
    std::vector<tVEXVariantString *> recs(count);
    // Every third text is long, so records with and without a buffer of their own are mixed in the
    // blocks.
    for (size_t i = 0; i < count; i++)
        recs[i] = VEXAllocVariantString(Numbered(i % 3 ? u"s" : u"a long text that needs a buffer ", i).c_str());
    // Index 150000 is divisible by 3, so the survivor is a long text, and its buffer has to
    // outlive the compactions as well as its record.
    tVEXVariantString *kept = recs[count / 2];
    for (size_t i = 0; i < count; i++)
        if (recs[i] != kept)
            recs[i]->Release();
    // Releasing records leaves their blocks in place; only compaction gives blocks back, so the
    // count is still high here.
    size_t blocks = VEXGetStringHeapInfo().BlockCount;
    ASSERT_GT(blocks, 60u);
    EXPECT_EQ(VEXGetStringHeapInfo().LiveCount, base.LiveCount + 1);

    for (int call = 0; call < 4; call++)
    {
        VEXCompactStringHeap();
        tVEXStringHeapInfo info = VEXGetStringHeapInfo();
        // The limit is 50 or the number of blocks present, whichever is less. If 70 blocks shrink
        // to 20, the first call reports 50 and the next one 20. A call cannot release more blocks
        // than it examined.
        EXPECT_EQ(info.LastCompactionExamined, std::min<size_t>(blocks, 50)) << call;
        EXPECT_LE(blocks - info.BlockCount, 50u) << call;
        blocks = info.BlockCount;
    }
    CompactFully();
    tVEXStringHeapInfo after = VEXGetStringHeapInfo();
    // The one extra block allowed for is the one pinned by the kept record.
    EXPECT_LE(after.BlockCount, base.BlockCount + 1);
    // Each record in a block is either free or live, so the two counts must add up to the full
    // capacity.
    EXPECT_EQ(after.FreeCount + after.LiveCount, after.BlockCount * VEX_VS_BLOCK_RECORDS);
    EXPECT_TRUE(HeapHasBlockOf(kept));
    EXPECT_TRUE(HeapHasBlockOf(VEXGetStringHeapKeepAlive()));
    EXPECT_EQ(std::u16string(*kept), Numbered(u"a long text that needs a buffer ", count / 2));
    EXPECT_EQ(std::u16string(*VEXGetStringHeapKeepAlive()), u"This is a dummy.");

    // After a compaction the newest free records are handed out lowest address first.
    VEXCompactStringHeap();
    std::vector<tVEXVariantString *> fresh;
    for (int i = 0; i < 100; i++)
        fresh.push_back(VEXAllocVariantString(u"fresh"));
    EXPECT_TRUE(std::is_sorted(fresh.begin(), fresh.end(), std::less<tVEXVariantString *>()));
    for (tVEXVariantString *rec : fresh)
        rec->Release();
    kept->Release();
    EXPECT_EQ(VEXGetStringHeapInfo().LiveCount, base.LiveCount);
}

TEST(StringHeap, DumpWritesEveryLiveText)
{
    ttstr shortText(u"dump-short"), longText(u"dump: a text long enough for its own buffer");
    char path[] = "/tmp/wyfr-string-dump-XXXXXX";
    int fd = mkstemp(path);
    // mkstemp creates the file and fills in its unique name. Only the name is needed, as the dump
    // takes a path, so the descriptor is closed at once.
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(VEXDumpStringHeapTo(path));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::remove(path);
    // Each live record gives one line, which holds as long as no live text contains a line break.
    EXPECT_EQ(lines.size(), VEXGetStringHeapInfo().LiveCount);
    for (const char *text : {"This is a dummy.", "dump-short", "dump: a text long enough for its own buffer"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end()) << text;
    EXPECT_FALSE(VEXDumpStringHeapTo("/nonexistent-dir/string.txt"));
}

TEST(StringHeap, ReadFromByteStream)
{
    // The layout is a four-byte little-endian count of characters, then, unless the count is zero,
    // four bytes that are skipped, then two bytes per character. A count of 2 consumes 4 + 4 + 2 *
    // 2 = 12 bytes. A NUL inside ends the text but not the reading: the third case yields u"x" and
    // still consumes all 14 bytes.
    struct Case
    {
        std::vector<vex_uint8> bytes;
        bool fails;
        std::u16string text;
        size_t consumed;
    } cases[] = {
        {{0, 0, 0, 0, 9, 9}, false, u"", 4},
        {{2, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 'a', 0, 0x42, 0x30, 7}, false, u"a\u3042", 12},
        {{3, 0, 0, 0, 0, 0, 0, 0, 'x', 0, 0, 0, 'y', 0}, false, u"x", 14},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, u"", 10},
        {{3, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 0}, true, u"", 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'a', 0}, true, u"", 0},
        {{1, 0, 0, 0, 0, 0}, true, u"", 0},
        {{1, 0, 0}, true, u"", 0},
        {{}, true, u"", 0},
    };
    for (const Case &c : cases)
    {
        const vex_uint8 *cursor = c.bytes.data();
        if (c.fails)
        {
            EXPECT_THROW(VEXAllocVariantString(&cursor, c.bytes.data() + c.bytes.size()), eVEXVariantError);
            // A failed read must leave the cursor where it was; it moves only on success.
            EXPECT_EQ(cursor, c.bytes.data());
            continue;
        }
        ttstr s(VEXAllocVariantString(&cursor, c.bytes.data() + c.bytes.size()));
        // The string holds its own reference by now, so the one from the allocation is given up
        // here; doing it earlier would destroy the record. An empty text has no record, hence the
        // test for null.
        s.AsVariantStringNoAddRef() ? s.AsVariantStringNoAddRef()->Release() : void();
        EXPECT_EQ(std::u16string(s.c_str()), c.text);
        EXPECT_EQ(static_cast<size_t>(cursor - c.bytes.data()), c.consumed);
    }
}

TEST(StringHeap, NarrowText)
{
    tVEXVariantString *rec = VEXAllocVariantString("plain narrow text, longer than 21");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::u16string(*rec), u"plain narrow text, longer than 21");
    rec->SetString("short");
    EXPECT_EQ(std::u16string(*rec), u"short");
    // Narrow text that cannot be converted raises before the record is touched, so the earlier
    // text is still there afterwards.
    EXPECT_THROW(rec->SetString("bad \x80 byte"), eVEXVariantError);
    EXPECT_EQ(std::u16string(*rec), u"short");
    rec->Release();
    EXPECT_THROW(VEXAllocVariantString("\xff\xfe"), eVEXVariantError);

    ttstr s(u"narrow");
    EXPECT_EQ(s.GetNarrowStrLen(), 6);
    char buf[8];
    // The limit does not include the terminator: four characters are copied and a NUL follows, so
    // the buffer needs at least five.
    EXPECT_EQ(s.ToNarrowStr(buf, 4), 4);
    EXPECT_STREQ(buf, "narr");
    EXPECT_EQ(s.AsAnsiString(), "narrow");
    EXPECT_EQ(ttstr().AsAnsiString(), "");
    EXPECT_EQ(ttstr().GetNarrowStrLen(), 0);
}

// Records are made and returned on several threads while another compacts: the heap's bookkeeping
// is guarded by its lock; each record belongs to one thread.
TEST(StringHeap, ThreadsAllocateWhileMainCompacts)
{
    const size_t base = VEXGetStringHeapInfo().LiveCount;
    std::atomic<int> running{4};
    std::atomic<bool> corrupted{false};
    auto worker = [&](int id) {
        const size_t ring = 5000;
        std::vector<tVEXVariantString *> held(ring, nullptr);
        std::vector<std::u16string> expected(ring);
        for (size_t i = 0; i < 1000000; i++)
        {
            // 7919 shares no factor with 5000, so every 5000 steps visit each slot exactly once,
            // in scattered order. A record therefore lives for 5000 steps before it is checked and
            // released.
            size_t slot = (i * 7919) % ring;
            if (held[slot])
            {
                // A live record that was handed out twice or lost its block would show up as
                // changed text.
                if (std::u16string(*held[slot]) != expected[slot])
                    corrupted = true;
                held[slot]->Release();
            }
            // i * 4 + id is unique across the four workers, for example 11 for i = 2 and id = 3,
            // so a record mixed up between threads cannot match by chance.
            expected[slot] = Numbered(i % 5 ? u"t" : u"a text that needs its own long buffer #", i * 4 + id);
            held[slot] = VEXAllocVariantString(expected[slot].c_str());
        }
        for (tVEXVariantString *rec : held)
            if (rec)
                rec->Release();
        // Counted down only after the held records are returned, so compaction also runs alongside
        // the final releases.
        running--;
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; id++)
        threads.emplace_back(worker, id);
    while (running > 0)
    {
        VEXCompactStringHeap();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_FALSE(corrupted);
    EXPECT_EQ(VEXGetStringHeapInfo().LiveCount, base);
    CompactFully();
}
