// What the QB8 index reader needs of the member-stream unit.
#pragma once

#include "NYXQB8Archive.h"

// Takes ownership of file (handed back to the pool when the stream is destroyed).
tVEXBinaryStream *NYXCreateQB8MemberStream(tNYXQB8Archive *owner, vex_int64 index, tVEXBinaryStream *file);
