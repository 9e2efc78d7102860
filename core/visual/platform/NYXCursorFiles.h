// Mouse cursors: cursor files from storage (".cur": an icon directory with hot spots whose images are
// device-independent bitmaps with an AND mask, or PNG; ".ani": a RIFF "ACON" of such files with a frame
// sequence and rates) turned into cursor numbers, and the screen cursor list that maps every number to
// what the screen shows: numbers from cursor files (from 2 on), the built-in cursor constants (crArrow
// and so on) to the nearest system cursor of SDL, crNone to no cursor.
//
// Cursor files are outside data: every count, size and offset is checked against the file, and a file
// that is not a sound cursor is refused as a whole.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <cstddef>
#include <vector>

// One image of a cursor: straight-alpha 0xAARRGGBB words, top row first.
struct tNYXCursorImage
{
    vex_int Width = 0, Height = 0;
    vex_int HotX = 0, HotY = 0;
    std::vector<vex_uint32> Pixels;
};

// A parsed cursor file: one frame for ".cur", the frames of an animated cursor with the order they are
// shown in and how long each step lasts.
struct tNYXCursorData
{
    std::vector<tNYXCursorImage> Frames;
    std::vector<vex_uint32> Sequence;      // frame index of each step
    std::vector<vex_uint32> StepDurations; // milliseconds of each step
};

// The largest cursor image accepted, each way.
constexpr vex_int NYXCursorMaxSide = 1024;
// The largest cursor file read.
constexpr std::size_t NYXCursorMaxFileSize = 16 * 1024 * 1024;

// Reads a cursor or icon file (icon directory) or an animated cursor (RIFF "ACON"); false when the data
// is not a sound file of either kind (out is then unspecified).
bool NYXParseCursorFile(const vex_uint8 *data, std::size_t size, tNYXCursorData &out);

// The cursor number of a cursor file: the same storage always gives the same number (read once); the
// first file gets 2. A missing storage raises the storage's not-found error; a file that cannot be read
// as a cursor raises NYXCannotLoadCursor with the placed name.
vex_int NYXLoadCursorFromStorage(const ttstr &name);
// The parsed cursor of a number given out by NYXLoadCursorFromStorage, or null.
const tNYXCursorData *NYXGetCursorData(vex_int number);
// Forgets every cursor file (the shutdown step; the numbers start again from 2). The SDL cursors made
// for the screen belong to the video session: clear the table before SDL video is shut down.
void NYXClearCursorTable();

// Shows the cursor of a number on the screen: file cursors and built-in constants; crNone (-1) hides
// the cursor, unknown numbers give the arrow. Needs SDL video.
void NYXSetScreenCursor(vex_int number);
// Steps an animated screen cursor to the frame due at tick (milliseconds); others are left alone.
void NYXStepScreenCursor(vex_uint64 tick);
// The number shown last and, for a file cursor, the index of its frame on the screen (else -1).
vex_int NYXGetScreenCursor();
vex_int NYXGetScreenCursorFrame();
