// The system's own source of unpredictable bits: any code stirs the bytes it has at hand into a
// 4096-byte pool, and 128 random bits are the MD5 digest of the whole pool.
#pragma once

#include "VEXTypes.h"

// Mixes `size` bytes into the pool (nothing when size <= 0). Callable from any thread.
void NYXPushEnvironNoise(const void *data, vex_int size);
// Writes 16 random bytes to `dest`, whose 16 bytes must be initialised (they are stirred in first).
// Also the script engine's seed source (VEXPlatformHooks.h).
void NYXGetRandomBits128(void *dest);

// The pool's bytes, the position the next byte is mixed into, and the running XOR of every byte pushed:
// for diagnostics and tests.
constexpr vex_int NYX_ENTROPY_POOL_SIZE = 4096;
struct tNYXEntropyPoolState
{
    vex_uint8 Pool[NYX_ENTROPY_POOL_SIZE];
    vex_int Cursor;
    vex_uint8 Carry;
};
void NYXReadEntropyPool(tNYXEntropyPoolState &state);
// Empties the pool, as at process start: for tests.
void NYXResetEntropyPool();
