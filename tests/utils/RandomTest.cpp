// The entropy pool, its random bits, and the MD5 digest it is built on.
#include "MD5Suite.h"
#include "NYXMD5.h"
#include "NYXRandom.h"
#include "VEXPlatformHooks.h"
#include "VEXRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tDigest = std::array<vex_uint8, 16>;

// Each byte becomes two lowercase digits with the leading zero kept, so 0x0a gives "0a" and a
// 16-byte digest gives the 32 characters that md5sum prints. The buffer's third char holds the
// terminator.
std::string Hex(const vex_uint8 *bytes, size_t size)
{
    std::string text;
    char two[3];
    for (size_t i = 0; i < size; i++) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

// The digest of `data` appended in pieces that end at the given cut positions.
std::string Md5InPieces(const std::vector<vex_uint8> &data, std::vector<size_t> cuts)
{
    NYX_md5_state_t state;
    NYX_md5_init(&state);
    size_t from = 0;
    // The total size serves as the last cut, so the tail is hashed too and an empty list means one
    // append of everything. Cuts must be ascending and no larger than the data, because each
    // length is a difference: 10 bytes with cuts 3 and 3 are appended as 3, 0 and 7.
    cuts.push_back(data.size());
    for (size_t cut : cuts) {
        NYX_md5_append(&state, data.data() + from, int(cut - from));
        from = cut;
    }
    tDigest digest;
    NYX_md5_finish(&state, digest.data());
    return Hex(digest.data(), digest.size());
}

std::string Md5(const std::string &text)
{
    return Md5InPieces(std::vector<vex_uint8>(text.begin(), text.end()), {});
}

// md5sum's digests of the data sets, in one run of it.
std::vector<std::string> Md5sum(const std::vector<std::vector<vex_uint8>> &sets)
{
    std::vector<std::string> paths, digests;
    std::string command = "md5sum";
    for (const auto &data : sets) {
        char path[] = "/tmp/wyfr-md5-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            break;
        // The extra entry makes the result longer than the caller's list, so a short write shows
        // up as a mismatch. Empty data skips the write, leaving the empty file that is wanted.
        if (!data.empty() && write(fd, data.data(), data.size()) != ssize_t(data.size()))
            digests.push_back("write failed");
        close(fd);
        paths.push_back(path);
        command += std::string(" ") + path;
    }
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[256];
        // md5sum prints a line per file in argument order, starting with the 32 digits, so the
        // digests line up with the sets.
        while (std::fgets(line, sizeof line, pipe))
            digests.emplace_back(line, 32);
        pclose(pipe);
    }
    // The files must outlive pclose, which waits for md5sum to finish reading them.
    for (const std::string &path : paths)
        unlink(path.c_str());
    return digests;
}

// The pool as it is meant to behave, written apart from the system's.
struct tPoolModel
{
    vex_uint8 Pool[4096] = {};
    int Cursor = 0;
    vex_uint8 Carry = 0;

    void Push(const vex_uint8 *data, int size)
    {
        for (int i = 0; i < size; i++) {
            // The carry chains the bytes and survives from one push to the next. On a zeroed pool,
            // 02 03 stores 02 and then 02 ^ 03 = 01.
            Carry = vex_uint8(Carry ^ data[i]);
            Pool[Cursor] = vex_uint8(Pool[Cursor] ^ Carry);
            Cursor = (Cursor + 1) % 4096;
        }
        // The size is tested first so that an empty push reads no data. The skipped position keeps
        // its old byte.
        if (size > 0 && data[0] % 2 == 1)
            Cursor = (Cursor + 1) % 4096;
    }

    tDigest Draw(const tDigest &given)
    {
        Push(given.data(), 16);
        // The cursor is taken after the caller's bytes went in, low byte first. On a fresh pool
        // with a zero input it is 16, which gives 10 00 00 00 in hex; that first byte is even, so
        // this push ends at 20.
        const vex_uint8 cursor[4] = {vex_uint8(Cursor & 0xFF), vex_uint8(Cursor >> 8), 0, 0};
        Push(cursor, 4);
        NYX_md5_state_t state;
        NYX_md5_init(&state);
        NYX_md5_append(&state, Pool, 4096);
        tDigest digest;
        NYX_md5_finish(&state, digest.data());
        // Mixing the digest back in changes the pool, so the next draw differs even for the same
        // input.
        Push(digest.data(), 16);
        return digest;
    }
};

class EntropyPool : public testing::Test
{
protected:
    // The pool is shared by the whole process. Clearing it on both sides gives each test zeroed
    // bytes and cursor 0, which the models start from, and leaves nothing behind for later tests.
    void SetUp() override { NYXResetEntropyPool(); }
    void TearDown() override { NYXResetEntropyPool(); }

    static tNYXEntropyPoolState Read()
    {
        tNYXEntropyPoolState state;
        NYXReadEntropyPool(state);
        return state;
    }
};

} // namespace

TEST(MD5, RecordLayoutIsFixed)
{
    // The 88 bytes are two 32-bit count words, 16 bytes of digest state at offset 8 and a 64-byte
    // block buffer at offset 24.
    EXPECT_EQ(sizeof(NYX_md5_state_t), 88u);
    EXPECT_EQ(offsetof(NYX_md5_state_t, abcd), 8u);
    EXPECT_EQ(offsetof(NYX_md5_state_t, buf), 24u);
}

TEST(MD5, TestSuiteOfTheStandard)
{
    for (const auto &row : MD5Suite)
        EXPECT_EQ(Md5(row.Text), row.Digest) << '"' << row.Text << '"';
}

TEST(MD5, RandomSplitsMatchMd5sum)
{
    std::mt19937 random(20261214);
    std::vector<std::vector<vex_uint8>> sets;
    std::vector<std::string> ours;
    // The sizes crowd around MD5's block edges. Padding takes at least one byte plus an 8-byte
    // length, so 55 bytes still fit one 64-byte block while 56 need a second; 119 and 120 do the
    // same one block later.
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096, 10007}) {
        std::vector<vex_uint8> data(size);
        for (vex_uint8 &b : data)
            b = vex_uint8(random());
        std::vector<size_t> cuts;
        // Up to five cuts are drawn, and they may be 0, the full size or repeated, which also
        // exercises empty appends.
        for (size_t i = 0, n = random() % 6; i < n && size; i++)
            cuts.push_back(random() % (size + 1));
        std::sort(cuts.begin(), cuts.end());
        ours.push_back(Md5InPieces(data, cuts));
        sets.push_back(std::move(data));
    }
    EXPECT_EQ(ours, Md5sum(sets));
}

TEST(MD5, NonPositiveSizesHashNothing)
{
    NYX_md5_state_t state;
    NYX_md5_init(&state);
    const vex_uint8 byte = 'a';
    NYX_md5_append(&state, &byte, 0);
    NYX_md5_append(&state, &byte, -5);
    EXPECT_EQ(state.count[0], 0u);
    tDigest digest;
    NYX_md5_finish(&state, digest.data());
    // This is the digest of the empty message; had either call taken in the 'a', it would differ.
    EXPECT_EQ(Hex(digest.data(), 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, BitCountCarriesIntoTheHighWord)
{
    NYX_md5_state_t state;
    NYX_md5_init(&state);
    state.count[0] = 0xFFFFFFF8u; // one byte short of 2^32 bits
    const vex_uint8 byte = 0;
    // The count is in bits, so one byte adds 8: 0xFFFFFFF8 + 8 wraps the low word to 0 and carries
    // 1 into the high word.
    NYX_md5_append(&state, &byte, 1);
    EXPECT_EQ(state.count[0], 0u);
    EXPECT_EQ(state.count[1], 1u);
}

TEST_F(EntropyPool, PushesMixIntoThePool)
{
    struct
    {
        std::vector<vex_uint8> Data;
        std::vector<vex_uint8> Pool; // the first bytes afterwards
        vex_int Cursor;
        vex_uint8 Carry;
    } const cases[] = {
        {{0x01}, {0x01, 0x00}, 2, 0x01},             // an odd first byte skips one more position
        {{0x02, 0x03}, {0x02, 0x01, 0x00}, 2, 0x01}, // an even one does not
        {{}, {0x00}, 0, 0x00},                       // nothing pushed, nothing changed
    };
    for (const auto &c : cases) {
        // The expected values assume a zeroed pool, so each case needs its own reset.
        NYXResetEntropyPool();
        NYXPushEnvironNoise(c.Data.data(), vex_int(c.Data.size()));
        const tNYXEntropyPoolState state = Read();
        EXPECT_EQ(std::vector<vex_uint8>(state.Pool, state.Pool + c.Pool.size()), c.Pool);
        EXPECT_EQ(state.Cursor, c.Cursor);
        EXPECT_EQ(state.Carry, c.Carry);
    }
    NYXPushEnvironNoise(nullptr, -1);
    EXPECT_EQ(Read().Cursor, 0);
}

TEST_F(EntropyPool, CursorWrapsAroundThePool)
{
    // One byte more than the pool holds: the last one lands on position 0 again and leaves the
    // cursor at 1, then the odd first byte moves it to 2.
    std::vector<vex_uint8> data(4097, 0x01);
    NYXPushEnvironNoise(data.data(), vex_int(data.size()));
    tPoolModel model;
    model.Push(data.data(), int(data.size()));
    const tNYXEntropyPoolState state = Read();
    EXPECT_EQ(state.Cursor, 2);
    EXPECT_EQ(std::memcmp(state.Pool, model.Pool, 4096), 0);
}

TEST_F(EntropyPool, DrawsMatchAnIndependentModel)
{
    std::mt19937 random(42);
    // One model lives through the five rounds, so each draw also depends on the earlier ones.
    tPoolModel model;
    for (int round = 0; round < 5; round++) {
        std::vector<vex_uint8> noise(random() % 3000);
        for (vex_uint8 &b : noise)
            b = vex_uint8(random());
        NYXPushEnvironNoise(noise.data(), vex_int(noise.size()));
        model.Push(noise.data(), int(noise.size()));
        tDigest given;
        for (vex_uint8 &b : given)
            b = vex_uint8(random());
        // The buffer is both input and output, so the original is kept for the model.
        tDigest drawn = given;
        NYXGetRandomBits128(drawn.data());
        EXPECT_EQ(drawn, model.Draw(given)) << "round " << round;
        // The state is read after both sides have drawn, since a draw moves the cursor and
        // rewrites pool bytes.
        const tNYXEntropyPoolState state = Read();
        EXPECT_EQ(state.Cursor, model.Cursor);
        EXPECT_EQ(std::memcmp(state.Pool, model.Pool, 4096), 0);
    }
}

TEST_F(EntropyPool, ConsecutiveDrawsDiffer)
{
    // Both inputs are zero, so a difference can come only from what the first draw left in the
    // pool.
    tDigest first{}, second{};
    NYXGetRandomBits128(first.data());
    NYXGetRandomBits128(second.data());
    EXPECT_NE(first, second);
}

TEST_F(EntropyPool, SeedsTheScriptEnginesGenerators)
{
    // The engine hands the pool zeroed buffers: its first generator is the model's.
    tPoolModel model;
    vex_uint8 bytes[32];
    const tDigest zero{};
    tDigest half = model.Draw(zero);
    std::memcpy(bytes, half.data(), 16);
    half = model.Draw(zero);
    std::memcpy(bytes + 16, half.data(), 16);
    // Two 16-byte draws supply 32 bytes, and each is repeated across a whole key word: 0xAB
    // becomes 0xABABABAB.
    vex_uint32 key[32];
    for (int i = 0; i < 32; i++)
        key[i] = bytes[i] * 0x01010101u;
    tVEXMersenneTwister expected(key, 32);

    VEXSetPlatformHooks({.GetRandomBits128 = [](void *dest) {
        NYXGetRandomBits128(dest);
        return true;
    }});
    tVEXMersenneTwister *generator = VEXCreateUnseededMersenneTwister();
    VEXSetPlatformHooks({});
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(generator->Draw32(), expected.Draw32());
    delete generator;
}

TEST_F(EntropyPool, ConcurrentPushesAndDrawsKeepThePoolWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; i++) {
                // Threads 1 and 3 push an odd first byte and so take the extra cursor step, while
                // 0 and 2 do not.
                const vex_uint8 noise[8] = {vex_uint8(t), vex_uint8(i), 1, 2, 3, 4, 5, 6};
                NYXPushEnvironNoise(noise, 8);
                if (i % 50 == 0) {
                    tDigest bits{};
                    NYXGetRandomBits128(bits.data());
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    // The order in which the threads interleave is not fixed, so the contents cannot be compared
    // with a model; only the cursor's range is checked, once the threads have been joined.
    const tNYXEntropyPoolState state = Read();
    EXPECT_GE(state.Cursor, 0);
    EXPECT_LT(state.Cursor, 4096);
}
