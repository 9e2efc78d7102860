// The MD5 message digest (RFC 1321) over a state record whose layout is fixed, since plug-ins allocate
// it themselves.
#pragma once

#include "VEXTypes.h"

#include <cstddef>

struct NYX_md5_state_t
{
    vex_uint32 count[2]; // message bits hashed so far, low word first
    vex_uint32 abcd[4];  // the state words A, B, C, D
    vex_uint8 buf[64];   // the bytes of the incomplete block
};
static_assert(sizeof(NYX_md5_state_t) == 88);
static_assert(offsetof(NYX_md5_state_t, count) == 0);
static_assert(offsetof(NYX_md5_state_t, abcd) == 8);
static_assert(offsetof(NYX_md5_state_t, buf) == 24);

void NYX_md5_init(NYX_md5_state_t *state);
// Hashes `size` more bytes; nothing when size <= 0.
void NYX_md5_append(NYX_md5_state_t *state, const vex_uint8 *data, int size);
// Pads, appends the bit count and writes the 16 digest bytes (A, B, C, D, each low byte first).
void NYX_md5_finish(NYX_md5_state_t *state, vex_uint8 *digest);
