#include "NYXRandom.h"

#include "NYXMD5.h"

#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>

namespace {

constexpr vex_int POOL_MASK = NYX_ENTROPY_POOL_SIZE - 1;

// Pushes arrive from the main thread and from sound and watchdog threads.
std::mutex PoolLock;
tNYXEntropyPoolState Pool{};

// A thread that held the lock at a fork is gone in the child.
const bool ForkHandlerRegistered = pthread_atfork(nullptr, nullptr, [] { new (&PoolLock) std::mutex; }) == 0;

void PushLocked(const vex_uint8 *data, vex_int size)
{
    if (size <= 0)
        return;
    vex_int cursor = Pool.Cursor;
    vex_uint8 carry = Pool.Carry;
    for (vex_int i = 0; i < size; i++) {
        carry ^= data[i];
        Pool.Pool[cursor] ^= carry;
        cursor = (cursor + 1) & POOL_MASK;
    }
    // An odd first byte skips one more position.
    Pool.Cursor = (cursor + (data[0] & 1)) & POOL_MASK;
    Pool.Carry = carry;
}

} // namespace

void NYXPushEnvironNoise(const void *data, vex_int size)
{
    std::lock_guard lock(PoolLock);
    PushLocked(static_cast<const vex_uint8 *>(data), size);
}

void NYXGetRandomBits128(void *dest)
{
    vex_uint8 digest[16];
    {
        std::lock_guard lock(PoolLock);
        PushLocked(static_cast<const vex_uint8 *>(dest), 16);
        const vex_uint32 cursor = vex_uint32(Pool.Cursor);
        const vex_uint8 cursorbytes[4] = {vex_uint8(cursor), vex_uint8(cursor >> 8), vex_uint8(cursor >> 16),
                                          vex_uint8(cursor >> 24)};
        PushLocked(cursorbytes, 4);
        NYX_md5_state_t md5;
        NYX_md5_init(&md5);
        NYX_md5_append(&md5, Pool.Pool, NYX_ENTROPY_POOL_SIZE);
        NYX_md5_finish(&md5, digest);
        // The next call hashes a different pool even when no noise arrived in between.
        PushLocked(digest, 16);
    }
    std::memcpy(dest, digest, 16);
}

void NYXReadEntropyPool(tNYXEntropyPoolState &state)
{
    std::lock_guard lock(PoolLock);
    state = Pool;
}

void NYXResetEntropyPool()
{
    std::lock_guard lock(PoolLock);
    Pool = tNYXEntropyPoolState{};
}
