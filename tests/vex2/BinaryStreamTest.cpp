// The checking helpers of binary streams over a small in-memory stream that behaves as the platform's
// streams do (a seek it cannot make leaves the position as it was), and the platform's neutral calls.
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXPlatformHooks.h"
#include "VEXStreamHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class tMemoryStream : public tVEXBinaryStream
{
public:
    explicit tMemoryStream(std::vector<vex_uint8> data = {}, bool readOnly = false)
        : Data(std::move(data)), ReadOnly(readOnly)
    {
    }

    vex_uint64 Seek(vex_int64 offset, vex_int whence) override
    {
        vex_int64 base = whence == 0 ? 0 : whence == 1 ? static_cast<vex_int64>(Position) : static_cast<vex_int64>(Data.size());
        vex_int64 target = base + offset;
        // Read-only streams cannot go beyond their end; none can go before the start.
        if (target >= 0 && (!ReadOnly || target <= static_cast<vex_int64>(Data.size())))
            Position = static_cast<vex_uint64>(target);
        return Position;
    }
    vex_uint Read(void *buffer, vex_uint size) override
    {
        if (Position >= Data.size()) return 0;
        vex_uint n = static_cast<vex_uint>(std::min<vex_uint64>(size, Data.size() - Position));
        std::memcpy(buffer, Data.data() + Position, n);
        Position += n;
        return n;
    }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        if (ReadOnly) return 0;
        vex_uint n = std::min(size, WriteLimit);
        if (Data.size() < Position + n) Data.resize(Position + n);
        std::memcpy(Data.data() + Position, buffer, n);
        Position += n;
        return n;
    }
    vex_uint64 GetSize() override { return Data.size(); }

    std::vector<vex_uint8> Data;
    bool ReadOnly;
    vex_uint64 Position = 0;
    vex_uint WriteLimit = 0xFFFFFFFFu; // a full device writes no more than this
};

std::u16string Text(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

template <typename F>
std::u16string ErrorOf(F f)
{
    try {
        f();
    } catch (const eVEXError &e) {
        return Text(e.GetMessage());
    }
    return u"(none)";
}

TEST(BinaryStream, ExactReadsAndLittleEndianNumbers)
{
    tMemoryStream s({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0xFF});
    EXPECT_EQ(s.ReadInt16LE(), 0x1234u);
    EXPECT_EQ(s.ReadInt32LE(), 0x12345678u);
    EXPECT_EQ(s.ReadInt64LE(), 0x123456789ABCDEF0ull);
    EXPECT_EQ(s.Tell(), 14u);
    // One byte left: the read takes it, then reports the shortfall.
    EXPECT_EQ(ErrorOf([&] { s.ReadInt16LE(); }), Text(VEXReadError.GetMessage()));
    EXPECT_EQ(s.Tell(), 15u);
}

TEST(BinaryStream, ShortReadOfEightBytesTakesWhatThereIs)
{
    tMemoryStream s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    s.SeekTo(5);
    vex_uint8 buf[8] = {};
    EXPECT_EQ(ErrorOf([&] { s.ReadExact(buf, 8); }), Text(VEXReadError.GetMessage()));
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(buf[4], 10);
    EXPECT_EQ(s.Tell(), 10u);
    s.ReadExact(buf, 0); // nothing asked, nothing missing
}

TEST(BinaryStream, SeekToChecksTheWholePosition)
{
    tMemoryStream s({1, 2, 3}, true);
    EXPECT_EQ(s.SeekTo(2), 2u);
    EXPECT_EQ(ErrorOf([&] { s.SeekTo(4); }), Text(VEXSeekError.GetMessage()));
    EXPECT_EQ(s.Tell(), 2u); // the stream stayed where it was
    EXPECT_EQ(ErrorOf([&] { s.SeekTo(-1); }), Text(VEXSeekError.GetMessage()));
    // A position that differs from the one reached only above 32 bits is still refused.
    EXPECT_EQ(ErrorOf([&] { s.SeekTo((vex_int64(1) << 32) + 2); }), Text(VEXSeekError.GetMessage()));
}

TEST(BinaryStream, SizeBySeekingKeepsThePosition)
{
    tMemoryStream s({1, 2, 3, 4, 5});
    s.SeekTo(3);
    EXPECT_EQ(s.GetSizeBySeeking(), 5u);
    EXPECT_EQ(s.Tell(), 3u);
}

TEST(BinaryStream, ExactWritesAndTruncation)
{
    tMemoryStream s;
    const vex_uint8 bytes[] = {9, 8, 7};
    s.WriteExact(bytes, 3);
    EXPECT_EQ(s.Data, (std::vector<vex_uint8>{9, 8, 7}));
    s.WriteLimit = 1;
    EXPECT_EQ(ErrorOf([&] { s.WriteExact(bytes, 3); }), Text(VEXWriteError.GetMessage()));
    tMemoryStream ro({1}, true);
    EXPECT_EQ(ErrorOf([&] { ro.WriteExact(bytes, 1); }), Text(VEXWriteError.GetMessage()));
    // The base class cannot truncate.
    EXPECT_EQ(ErrorOf([&] { s.SetEndOfStorage(); }), Text(VEXWriteError.GetMessage()));
}

TEST(BinaryStream, CreatorHooksAnswerNullByDefault)
{
    // Nothing is installed in the test program: every default can be called and opens nothing.
    const ttstr name(u"file://./x.txt"), mode(u"b");
    const tVEXPlatformHooks &hooks = VEXGetPlatformHooks();
    EXPECT_EQ(hooks.CreateTextReadStream(name, mode), nullptr);
    EXPECT_EQ(hooks.CreateTextWriteStream(name, mode), nullptr);
    EXPECT_EQ(hooks.CreateBinaryReadStream(name, mode), nullptr);
    EXPECT_EQ(hooks.CreateBinaryWriteStream(name, mode), nullptr);
    // The holders refuse to go on without a stream.
    EXPECT_EQ(ErrorOf([&] { tVEXTextReadStreamHolder h(name, mode); }), Text(VEXReadError.GetMessage()));
    EXPECT_EQ(ErrorOf([&] { tVEXBinaryWriteStreamHolder h(name, mode); }), Text(VEXWriteError.GetMessage()));
}

// Stand-ins for a platform's calls: each records that it ran.
std::vector<std::string> Calls;
iVEXTextReadStream *RecordTextRead(const ttstr &, const ttstr &)
{
    Calls.push_back("text read");
    return nullptr;
}
iVEXTextWriteStream *RecordTextWrite(const ttstr &, const ttstr &)
{
    Calls.push_back("text write");
    return nullptr;
}
tVEXBinaryStream *RecordBinaryRead(const ttstr &, const ttstr &)
{
    Calls.push_back("binary read");
    return nullptr;
}
tVEXBinaryStream *RecordBinaryWrite(const ttstr &, const ttstr &)
{
    Calls.push_back("binary write");
    return new tMemoryStream;
}
void RecordFinish(tVEXBinaryStream *)
{
    Calls.push_back("finish");
}
bool RecordSeed(void *)
{
    Calls.push_back("seed");
    return true;
}

TEST(PlatformHooks, NullMembersGetTheNeutralCallsBack)
{
    VEXSetPlatformHooks({.CreateTextReadStream = RecordTextRead,
                         .CreateTextWriteStream = RecordTextWrite,
                         .CreateBinaryReadStream = RecordBinaryRead,
                         .CreateBinaryWriteStream = RecordBinaryWrite,
                         .FinishBinaryWriteStream = RecordFinish,
                         .GetRandomBits128 = RecordSeed});
    // A later table replaces every member: the ones it leaves null neither keep the old calls nor stay null.
    VEXSetPlatformHooks({.CreateBinaryWriteStream = RecordBinaryWrite});
    Calls.clear();
    const ttstr name(u"x"), mode(u"b");
    const tVEXPlatformHooks &hooks = VEXGetPlatformHooks();
    {
        tVEXBinaryWriteStreamHolder out(name, mode);
        out.Finish();
    }
    EXPECT_EQ(hooks.CreateTextReadStream(name, mode), nullptr);
    EXPECT_EQ(hooks.CreateTextWriteStream(name, mode), nullptr);
    EXPECT_EQ(hooks.CreateBinaryReadStream(name, mode), nullptr);
    vex_uint8 bytes[16] = {7};
    EXPECT_FALSE(hooks.GetRandomBits128(bytes));
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(Calls, std::vector<std::string>{"binary write"});
    VEXSetPlatformHooks({});
}

} // namespace
