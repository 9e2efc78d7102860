/*
 * Computes MD5 digests incrementally. Init seeds the state, each append hashes the 64-byte blocks
 * it completes and holds the remainder in buf, and finish pads the message and writes 16 digest
 * bytes. The bit total in count also tells how full buf is, so the two must stay in step. Finish
 * pads through append and so changes the state: init must run again before another message.
 */
#include "NYXMD5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// floor(|sin(i + 1)| * 2^32) for the 64 steps.
constexpr vex_uint32 SINE_TABLE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotations of the four rounds, four per round.
constexpr int ROTATIONS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Built byte by byte, so neither the block's alignment nor the host's byte order matters.
vex_uint32 LoadLE32(const vex_uint8 *p)
{
    return vex_uint32(p[0]) | vex_uint32(p[1]) << 8 | vex_uint32(p[2]) << 16 | vex_uint32(p[3]) << 24;
}

void StoreLE32(vex_uint8 *p, vex_uint32 v)
{
    p[0] = vex_uint8(v);
    p[1] = vex_uint8(v >> 8);
    p[2] = vex_uint8(v >> 16);
    p[3] = vex_uint8(v >> 24);
}

void ProcessBlock(vex_uint32 abcd[4], const vex_uint8 *block)
{
    vex_uint32 x[16];
    for (int i = 0; i < 16; i++)
        x[i] = LoadLE32(block + i * 4);
    vex_uint32 a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
    for (int i = 0; i < 64; i++) {
        const int round = i / 16;
        vex_uint32 f;
        int k;
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        // Step 16, the first here, reads word (1 + 80) % 16 = 1.
        case 1: f = (b & d) | (c & ~d); k = (1 + 5 * i) % 16; break;
        case 2: f = b ^ c ^ d; k = (5 + 3 * i) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        const vex_uint32 sum = a + f + x[k] + SINE_TABLE[i];
        a = d;
        d = c;
        c = b;
        b = b + std::rotl(sum, ROTATIONS[round][i % 4]);
    }
    // Adding to the old values chains this block to those before it.
    abcd[0] += a;
    abcd[1] += b;
    abcd[2] += c;
    abcd[3] += d;
}

} // namespace

void NYX_md5_init(NYX_md5_state_t *state)
{
    state->count[0] = state->count[1] = 0;
    state->abcd[0] = 0x67452301;
    state->abcd[1] = 0xefcdab89;
    state->abcd[2] = 0x98badcfe;
    state->abcd[3] = 0x10325476;
}

void NYX_md5_append(NYX_md5_state_t *state, const vex_uint8 *data, int size)
{
    if (size <= 0)
        return;
    // Read before count moves on: after 70 bytes count[0] is 560, giving offset 6.
    size_t offset = (state->count[0] >> 3) & 63;
    const vex_uint32 bits = vex_uint32(size) << 3;
    // These are the high bits that the shift by 3 drops from the low word.
    state->count[1] += vex_uint32(size) >> 29;
    state->count[0] += bits;
    // A sum smaller than its addend has wrapped, so carry one.
    if (state->count[0] < bits)
        state->count[1]++;

    size_t left = size_t(size);
    if (offset) {
        const size_t take = std::min(left, 64 - offset);
        std::memcpy(state->buf + offset, data, take);
        data += take;
        left -= take;
        // A block still short of 64 bytes waits in buf for the next append.
        if (offset + take < 64)
            return;
        ProcessBlock(state->abcd, state->buf);
    }
    for (; left >= 64; data += 64, left -= 64)
        ProcessBlock(state->abcd, data);
    if (left)
        std::memcpy(state->buf, data, left);
}

void NYX_md5_finish(NYX_md5_state_t *state, vex_uint8 *digest)
{
    vex_uint8 length[8];
    // Saved first, because the padding appends advance count too.
    StoreLE32(length, state->count[0]);
    StoreLE32(length + 4, state->count[1]);
    static constexpr vex_uint8 PADDING[64] = {0x80};
    const int used = int((state->count[0] >> 3) & 63);
    // Pads to 56 modulo 64, leaving eight bytes for the length: 3 used bytes take 53, 56 take 64,
    // so PADDING is long enough.
    NYX_md5_append(state, PADDING, (used < 56 ? 56 : 120) - used);
    NYX_md5_append(state, length, 8);
    for (int i = 0; i < 4; i++)
        StoreLE32(digest + i * 4, state->abcd[i]);
}
