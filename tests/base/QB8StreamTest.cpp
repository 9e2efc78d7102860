// QB8 member streams: seeking, reading across segments, the extraction filter, the segment cache
// and the pool of archive file streams.
#include "QB8TestSupport.h"

#include "NYXMessages.h"
#include "VEXGccWarnings.h"

#include <thread>
#include <zlib.h>

using namespace qb8test;

namespace {

// Since 7 and 26 share no factor, each run of 26 characters holds all letters once, and i / 26
// shifts the next run by one: position 0 is 'a', 1 is 'h', 26 is 'b'. A read from a wrong offset
// therefore gives visibly different text.
std::string Alphabet(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: a plain char of 0x80 or more can be negative, and its
    // shifted value would then index in front of the digit table. The byte 0x61 gives "61".
    for (unsigned char c : bytes)
        out += {digits[c >> 4], digits[c & 15]};
    return out;
}

class QB8StreamFixture : public QB8Fixture
{
protected:
    void SetUp() override
    {
        QB8Fixture::SetUp();
        Hundred = Alphabet(100);
        std::string members = "\"members\": [";
        members += R"({"name": "hundred", "hex": ")" + Hex(Hundred) + R"("}, )";
        // The segments cover 30 + 30 + 40 = 100 bytes, with boundaries at 30 and 60. The content
        // equals that of "hundred", so the same expectations can be run against a member with and
        // without inner boundaries.
        members += R"({"name": "three", "hex": ")" + Hex(Hundred) + R"(", "segments": [[30, "zlib"], [30, "raw"], [40, "zlib"]]}, )";
        members += R"({"name": "small", "repeat": ["61626364", 1024], "segments": [[4096, "zlib"]]}, )";
        // Four bytes repeated 262144 times make 1048576 bytes in one segment, against 4096 for
        // "small". The cache test relies on these two falling on different sides of the size up to
        // which inflated segments are kept.
        members += R"({"name": "large", "repeat": ["61626364", 262144], "segments": [[1048576, "zlib"]]}, )";
        members += R"({"name": "broken", "text": "goodbad!", "segments": [[4, "zlib"], [4, "zlib", "corrupt"]]}])";
        Build("s.qb8", members);
    }
    std::unique_ptr<tVEXBinaryStream> Open(const std::string &member)
    {
        return std::unique_ptr<tVEXBinaryStream>(NYXOpenStorageStream(W("s.qb8>" + member), NYX_BS_READ));
    }
    // Reads from the current position, not from the start, until Read answers 0. The default of 7
    // does not divide 30, so the fifth piece of a full read covers 28 to 34 and crosses the first
    // segment boundary of "three".
    std::string ReadAll(tVEXBinaryStream *s, vex_uint chunk = 7)
    {
        std::string out;
        std::string buffer(chunk, '\0');
        while (vex_uint n = s->Read(buffer.data(), chunk))
            out.append(buffer, 0, n);
        return out;
    }
    std::string Hundred;
};

TEST_F(QB8StreamFixture, SeekRows)
{
    for (const char *member : {"hundred", "three"})
    {
        auto s = Open(member);
        EXPECT_EQ(s->GetSize(), 100u);
        // The rows depend on their order, since each seek starts where the last one ended. A
        // target outside 0 to 100 or an unknown whence leaves the position alone: 10 past the end
        // stays at 90, and -36 from 35 would be -1, so it stays at 35.
        struct { vex_int64 offset; vex_int whence; vex_uint64 expected; } rows[] = {
            {-10, 2, 90}, {10, 2, 90}, {-1, 0, 90}, {0, 1, 90}, {5, 1, 95}, {-95, 1, 0}, {100, 0, 100},
            {101, 0, 100}, {35, 0, 35}, {0, 3, 35}, {-36, 1, 35}, {0, 2, 100}};
        for (auto &r : rows)
            EXPECT_EQ(s->Seek(r.offset, r.whence), r.expected) << member << " " << r.offset << "," << r.whence;
        char c = 0;
        EXPECT_EQ(s->Read(&c, 1), 0u); // at the end
        s->Seek(28, 0);
        std::string piece(10, '\0');
        EXPECT_EQ(s->Read(piece.data(), 10), 10u); // across a segment boundary
        EXPECT_EQ(piece, Hundred.substr(28, 10)) << member;
        // Nothing seeks in between: the read of 10 bytes from 28 must have moved the position to
        // exactly 38 for the rest to match.
        EXPECT_EQ(ReadAll(s.get()), Hundred.substr(38)) << member;
        s->Seek(0, 0);
        EXPECT_EQ(ReadAll(s.get(), 1000), Hundred) << member;
        EXPECT_EQ(s->Write("x", 1), 0u);
    }
}

std::vector<tNYXQB8ExtractionFilterInfo> Pieces;
// Keeps a copy of each description for the test to check later and changes the bytes where they
// lie. A plain function has no state of its own, so the list is a global that the test empties
// first.
void Invert(tNYXQB8ExtractionFilterInfo *info)
{
    Pieces.push_back(*info);
    auto *p = static_cast<std::uint8_t *>(info->Buffer);
    for (std::uint64_t i = 0; i < info->BufferSize; i++)
        p[i] = static_cast<std::uint8_t>(~p[i]);
}

TEST_F(QB8StreamFixture, TheFilterSeesEveryPieceInPlace)
{
    Pieces.clear();
    NYXSetQB8ArchiveExtractionFilter(Invert);
    auto s = Open("three");
    std::string all(100, '\0');
    EXPECT_EQ(s->Read(all.data(), 100), 100u);
    NYXSetQB8ArchiveExtractionFilter(nullptr);
    for (size_t i = 0; i < 100; i++)
        ASSERT_EQ(static_cast<char>(~all[i]), Hundred[i]) << i;
    ASSERT_EQ(Pieces.size(), 3u); // one per segment, tiling the member
    std::uint64_t at = 0;
    for (auto &p : Pieces)
    {
        EXPECT_EQ(p.SizeOfSelf, 40u);
        EXPECT_EQ(p.Version, 1u);
        EXPECT_EQ(p.Reserved, 0u);
        EXPECT_EQ(p.Offset, at);
        // The pieces start at 0, 30 and 60, and each one must point into the caller's own buffer
        // at that offset. This holds only because the whole member is read with a single call into
        // one buffer.
        EXPECT_EQ(p.Buffer, all.data() + at);
        // Each piece carries the checksum of the whole unfiltered member, not of its own bytes, so
        // the value is the same for all three.
        EXPECT_EQ(p.FileHash, adler32(1, reinterpret_cast<const Bytef *>(Hundred.data()), 100));
        at += p.BufferSize;
    }
    EXPECT_EQ(at, 100u);
}

TEST_F(QB8StreamFixture, SmallSegmentsAreInflatedOnceLargeOnesEveryTime)
{
    // The counter is shared by all tests of the process, so only differences are compared, and it
    // is read again before each new part of the test.
    vex_uint64 before = NYXGetSegmentInflationCount();
    auto a = Open("small");
    auto b = Open("small");
    EXPECT_EQ(ReadAll(a.get(), 4096), ReadAll(b.get(), 4096));
    // Two streams over the same member cause one inflation, as the second finds the segment in the
    // cache. Below, each stream over "large" inflates for itself, which makes two.
    EXPECT_EQ(NYXGetSegmentInflationCount() - before, 1u);
    a->Seek(10, 0); // back into the segment prepared last
    EXPECT_EQ(ReadAll(a.get(), 100).size(), 4086u);
    EXPECT_EQ(NYXGetSegmentInflationCount() - before, 1u);

    before = NYXGetSegmentInflationCount();
    auto c = Open("large");
    auto d = Open("large");
    EXPECT_EQ(ReadAll(c.get(), 65536).size(), 0x100000u);
    EXPECT_EQ(ReadAll(d.get(), 65536).size(), 0x100000u);
    EXPECT_EQ(NYXGetSegmentInflationCount() - before, 2u);
    std::string whole(0x100000, '\0');
    c->Seek(0, 0);
    EXPECT_EQ(c->Read(whole.data(), 0x100000), 0x100000u); // inflated straight into the caller's buffer
    EXPECT_EQ(whole.substr(0x1000, 8), "abcdabcd");
    c->Seek(-4, 2); // back into it
    EXPECT_EQ(ReadAll(c.get()), "abcd");
    NYXQB8OnCompactEvent(9); // below deactivation: kept
    before = NYXGetSegmentInflationCount();
    ReadAll(Open("small").get());
    EXPECT_EQ(NYXGetSegmentInflationCount() - before, 0u);
    // Level 10 drops the cached segments and the pooled file streams alike. The next read of
    // "small" therefore inflates again, while after level 9 it did not.
    NYXQB8OnCompactEvent(10);
    EXPECT_EQ(NYXCountPooledArchiveFileStreams(nullptr), 0);
    ReadAll(Open("small").get());
    EXPECT_EQ(NYXGetSegmentInflationCount() - before, 1u);
    NYXClearStorageCaches(); // empties the segment cache
    before = NYXGetSegmentInflationCount();
    auto e = Open("small");
    ReadAll(e.get());
    EXPECT_EQ(NYXGetSegmentInflationCount() - before, 1u);
}

TEST_F(QB8StreamFixture, AFailedInflationLeavesTheStreamUsable)
{
    auto s = Open("broken");
    char buffer[8];
    EXPECT_EQ(ErrorOf([&] { s->Read(buffer, 8); }), std::u16string(NYXUncompressionFailed.GetMessage()));
    for (int round = 0; round < 2; round++)
    {
        // Reading 3 bytes from offset 1 ends at 4, exactly where the intact segment "good" ends.
        // The next single byte lies in the corrupt segment and must fail again; the second round
        // shows that failing repeatedly does no lasting harm.
        s->Seek(1, 0); // back into the first segment, whose data the failure released
        EXPECT_EQ(s->Read(buffer, 3), 3u);
        EXPECT_EQ(std::string(buffer, 3), "ood");
        EXPECT_EQ(ErrorOf([&] { s->Read(buffer, 1); }), std::u16string(NYXUncompressionFailed.GetMessage()));
    }
}

TEST_F(QB8Fixture, ThePoolKeepsTheEightFileStreamsReleasedLast)
{
    std::vector<std::pair<std::string, std::string>> archives;
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (int i = 0; i < 9; i++)
        archives.emplace_back("p" + std::to_string(i) + ".qb8", R"("members": [{"name": "m", "text": "x"}])");
    VEX_GCC_IGNORE_END
    BuildMany(archives);
    // Streams left in the pool by building or by earlier work would take some of the eight places
    // and upset the counts below.
    NYXClearArchiveFileStreamPool();
    std::vector<tNYXArchive *> held;
    for (auto &a : archives)
    {
        // The reference keeps each archive alive, so its pointer can still be used to ask for the
        // count after all nine reads. The first archive's stream was released longest ago and is
        // the one pushed out by the ninth.
        held.push_back(NYXGetCachedArchive(W(a.first)));
        EXPECT_EQ(Read(a.first + ">m"), "x");
    }
    EXPECT_EQ(NYXCountPooledArchiveFileStreams(nullptr), 8);
    EXPECT_EQ(NYXCountPooledArchiveFileStreams(held[0]), 0);
    for (int i = 1; i < 9; i++)
        EXPECT_EQ(NYXCountPooledArchiveFileStreams(held[i]), 1) << i;
    // The references must go before the cache is cleared. An archive still held here would survive
    // the clearing and keep its streams in the pool.
    for (tNYXArchive *a : held)
        a->Release();
    NYXClearArchiveCache(); // destroying an archive discards its pooled streams
    EXPECT_EQ(NYXCountPooledArchiveFileStreams(nullptr), 0);
}

TEST_F(QB8StreamFixture, MemberStreamsLiveOnAnyThreadAndOutliveTheCache)
{
    std::vector<std::thread> threads;
    // The four threads alternate between a member whose small segment is shared through the cache
    // and one with several segments, so they meet in the archive cache, the segment cache and the
    // stream pool at once.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; i++)
            {
                auto s = Open(i % 2 ? "three" : "small");
                ReadAll(s.get(), 64);
            }
        });
    for (auto &t : threads)
        t.join();
    auto s = Open("three");
    NYXClearArchiveCache(); // the stream keeps its archive alive
    EXPECT_EQ(ReadAll(s.get()), Hundred);
}

} // namespace
