// Cursor files built byte by byte for tests: little-endian words, RIFF chunks, icon directories of one
// image and animated cursors ("ACON") around them.
#pragma once

#include "VEXTypes.h"

#include <vector>

namespace cursorfile {

using tBytes = std::vector<vex_uint8>;

inline void Put16(tBytes &b, vex_uint32 v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void Put32(tBytes &b, vex_uint32 v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutId(tBytes &b, const char *id)
{
    b.insert(b.end(), id, id + 4);
}
inline void PutChunk(tBytes &b, const char *id, const tBytes &data)
{
    PutId(b, id);
    Put32(b, static_cast<vex_uint32>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
}

// An icon directory of one image of side x side pixels: type 2 (cursor, with hot spot) or 1 (icon).
inline tBytes MakeDirectory(const tBytes &image, int type = 2, int hotx = 1, int hoty = 0, int side = 2)
{
    tBytes b;
    Put16(b, 0);
    Put16(b, type);
    Put16(b, 1);
    b.push_back(static_cast<vex_uint8>(side));
    b.push_back(static_cast<vex_uint8>(side));
    b.push_back(0);
    b.push_back(0);
    Put16(b, hotx);
    Put16(b, hoty);
    Put32(b, static_cast<vex_uint32>(image.size()));
    Put32(b, 22);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// The "anih" chunk's data: frames and steps, the default rate in jiffies and the flags (1: frames are
// icon files, 2: a "seq " chunk orders the steps).
inline tBytes AnimatedHeader(vex_uint32 frames, vex_uint32 steps, vex_uint32 rate, vex_uint32 flags)
{
    tBytes anih;
    Put32(anih, 36);
    Put32(anih, frames);
    Put32(anih, steps);
    for (int i = 0; i < 4; i++)
        Put32(anih, 0);
    Put32(anih, rate);
    Put32(anih, flags);
    return anih;
}

// An animated cursor of the chunks given ("seq " and "rate" left out when empty).
inline tBytes AssembleAnimated(const tBytes &anih, const tBytes &seq, const tBytes &rate,
                               const std::vector<tBytes> &frames)
{
    tBytes list;
    PutId(list, "fram");
    for (const tBytes &f : frames)
        PutChunk(list, "icon", f);
    tBytes body;
    PutId(body, "ACON");
    PutChunk(body, "anih", anih);
    PutChunk(body, "LIST", list);
    if (!seq.empty())
        PutChunk(body, "seq ", seq);
    if (!rate.empty())
        PutChunk(body, "rate", rate);
    tBytes riff;
    PutId(riff, "RIFF");
    Put32(riff, static_cast<vex_uint32>(body.size()));
    riff.insert(riff.end(), body.begin(), body.end());
    return riff;
}

} // namespace cursorfile
