// The memory stream: growth steps, seeking, borrowed blocks, cutting.
#include "NYXMemoryStream.h"
#include "NYXMessages.h"
#include "VEXError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs the action and returns the raised message, so a test can compare it with a message holder's
// text. An action that raises nothing gives a placeholder, which makes such a comparison fail
// instead of passing silently. The parameter is a plain function pointer, so only lambdas without
// captures fit.
std::u16string MessageOf(void (*action)(tNYXMemoryStream &), tNYXMemoryStream &stream)
{
    try {
        action(stream);
    } catch (const eVEX &e) {
        return std::u16string(e.GetMessage().c_str());
    }
    return u"(nothing raised)";
}

std::u16string Text(const tVEXMessageHolder &holder)
{
    return holder.GetMessage();
}

// The count is narrowed to vex_uint for the call, so n must fit that type.
void WriteBytes(tNYXMemoryStream &stream, vex_uint64 n)
{
    std::vector<vex_uint8> bytes(static_cast<size_t>(n), 0x5A);
    EXPECT_EQ(stream.Write(bytes.data(), static_cast<vex_uint>(n)), n);
}

} // namespace

TEST(MemoryStream, GrowthSteps)
{
    struct tCase
    {
        // The rows fix a step that depends on the old capacity: 0x1000 below 0x10000, then 0x4000,
        // 0x40000 from 0x80000 and 0x1FA000 from 0x400000. An end beyond the step is taken as it
        // is, so 0x400000 with end 0x900000 gives 0x900000.
        vex_uint64 capacity, end, expected;
    } const cases[] = {
        {0, 1, 0x1000},           {0, 0x12000, 0x12000},    {0x1000, 0x1000, 0x2000},
        {0xF000, 0x10000, 0x10000}, {0x10000, 0x10000, 0x14000}, {0x7C000, 0x80000, 0x80000},
        {0x80000, 0x80000, 0xC0000}, {0x3C0000, 0x400000, 0x400000}, {0x400000, 0x400000, 0x5FA000},
        {0x400000, 0x900000, 0x900000},
        // A step past 64 bits is refused (0), not wrapped into a small block.
        {std::numeric_limits<vex_uint64>::max() - 0x1000, std::numeric_limits<vex_uint64>::max() - 1, 0},
    };
    for (const tCase &c : cases)
        EXPECT_EQ(tNYXMemoryStream::GrownCapacity(c.capacity, c.end), c.expected)
            << std::hex << c.capacity << " -> " << c.end;
}

TEST(MemoryStream, WritesGrowTheBlock)
{
    tNYXMemoryStream one;
    WriteBytes(one, 1);
    EXPECT_EQ(one.GetCapacity(), 0x1000u);
    EXPECT_EQ(one.GetSize(), 1u);

    tNYXMemoryStream big;
    WriteBytes(big, 0x12000);
    EXPECT_EQ(big.GetCapacity(), 0x12000u);

    tNYXMemoryStream large;
    WriteBytes(large, 0x400000);
    ASSERT_EQ(large.GetCapacity(), 0x400000u);
    // The block is exactly full here, so a single byte forces the next step.
    WriteBytes(large, 1);
    EXPECT_EQ(large.GetCapacity(), 0x400000u + 0x1FA000u);
    EXPECT_EQ(large.GetSize(), 0x400001u);
}

TEST(MemoryStream, ReadWriteAndSeek)
{
    tNYXMemoryStream s;
    const char text[] = "0123456789";
    s.Write(text, 10);
    EXPECT_EQ(s.Tell(), 10u);
    // The second argument is the origin: 0 the start, 1 the current position, 2 the end.
    EXPECT_EQ(s.Seek(0, 2), 10u);
    char buf[16] = {};
    EXPECT_EQ(s.Read(buf, 4), 0u) << "at the end";

    EXPECT_EQ(s.Seek(3, 0), 3u);
    EXPECT_EQ(s.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "3456");
    // The read of 4 bytes from 3 left the position at 7, so -2 gives 5, and the 16 bytes asked for
    // next are cut to the 5 that remain.
    EXPECT_EQ(s.Seek(-2, 1), 5u);
    EXPECT_EQ(s.Read(buf, 16), 5u);
    EXPECT_EQ(std::string(buf, 5), "56789");

    // Out of range: the position stays.
    s.Seek(4, 0);
    EXPECT_EQ(s.Seek(-1, 0), 4u);
    EXPECT_EQ(s.Seek(1, 2), 4u);
    EXPECT_EQ(s.Seek(-11, 2), 4u);
    // Adding this to position 4 would overflow a signed 64-bit value; it must be refused, not
    // wrapped into range.
    EXPECT_EQ(s.Seek(std::numeric_limits<vex_int64>::max(), 1), 4u);
    EXPECT_EQ(s.Seek(std::numeric_limits<vex_int64>::min(), 1), 4u);
    EXPECT_EQ(s.Seek(0, 7), 4u) << "unknown whence";
    EXPECT_EQ(s.Seek(-10, 2), 0u);

    // Overwriting inside keeps the size; writing past the end extends it.
    s.Seek(8, 0);
    // Two bytes overwrite 8 and 9 and two extend the 10 bytes to 12.
    s.Write("ABCD", 4);
    EXPECT_EQ(s.GetSize(), 12u);
    s.Seek(0, 0);
    EXPECT_EQ(s.Read(buf, 16), 12u);
    EXPECT_EQ(std::string(buf, 12), "01234567ABCD");
}

TEST(MemoryStream, SetEndOfStorage)
{
    tNYXMemoryStream s;
    WriteBytes(s, 100);
    s.Seek(40, 0);
    // The cut falls at the current position and shrinks the block too, not just the size.
    s.SetEndOfStorage();
    EXPECT_EQ(s.GetSize(), 40u);
    EXPECT_EQ(s.GetCapacity(), 40u);

    s.Seek(0, 0);
    // A cut at 0 gives the block up, so the next write starts again from capacity 0 with the
    // 0x1000 step.
    s.SetEndOfStorage();
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.GetInternalBuffer(), nullptr);
    WriteBytes(s, 3);
    EXPECT_EQ(s.GetSize(), 3u);
    EXPECT_EQ(s.GetCapacity(), 0x1000u);
}

TEST(MemoryStream, BorrowedBlockIsReadOnly)
{
    vex_uint8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tNYXMemoryStream s(block, sizeof block);
    EXPECT_EQ(s.GetSize(), 8u);
    EXPECT_EQ(s.ReadInt32LE(), 0x04030201u);
    // The read above left the position at 4, so a write that got through would change block[4],
    // which is checked below.
    EXPECT_EQ(MessageOf([](tNYXMemoryStream &m) { m.Write("x", 1); }, s), Text(NYXWriteError));
    EXPECT_EQ(MessageOf([](tNYXMemoryStream &m) { m.SetEndOfStorage(); }, s), Text(NYXWriteError));
    EXPECT_EQ(block[4], 5) << "untouched";
    EXPECT_EQ(s.GetSize(), 8u);
}

TEST(MemoryStream, OwnedBlockOfAGivenSize)
{
    // With a null block the stream allocates its own, and all 64 bytes count as content from the
    // start; writing 3 of them leaves the size alone.
    tNYXMemoryStream s(nullptr, 64);
    EXPECT_EQ(s.GetSize(), 64u);
    EXPECT_EQ(s.GetCapacity(), 64u);
    ASSERT_NE(s.GetInternalBuffer(), nullptr);
    s.Write("abc", 3);
    EXPECT_EQ(std::memcmp(s.GetInternalBuffer(), "abc", 3), 0);
    EXPECT_EQ(s.GetSize(), 64u);
}

namespace {

// A heap that gives nothing: every allocation and growth must report the shortage.
class tStarvedMemoryStream : public tNYXMemoryStream
{
protected:
    void *Allocate(vex_uint64) override { return nullptr; }
    void *Reallocate(void *, vex_uint64) override { return nullptr; }
};

} // namespace

TEST(MemoryStream, AllocationFailures)
{
    tStarvedMemoryStream s;
    // The first write needs a block; when none is given, size and capacity must stay as they were.
    EXPECT_EQ(MessageOf([](tNYXMemoryStream &m) { m.Write("x", 1); }, s), Text(NYXInsufficientMemory));
    EXPECT_EQ(s.GetSize(), 0u) << "nothing written";
    EXPECT_EQ(s.GetCapacity(), 0u);

    // A block larger than any heap can give.
    try {
        tNYXMemoryStream huge(nullptr, std::numeric_limits<vex_uint64>::max());
        ADD_FAILURE() << "no error";
    } catch (const eVEX &e) {
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), Text(NYXInsufficientMemory));
    }
}
