// Text streams: scripts, scenarios and saved text are read and written through these, whatever form
// the text has on the storage.
//
// Forms (from the start offset on; numbers little-endian):
//   FF FE                      UTF-16LE text
//   FE FE 00 FF FE             UTF-16LE units, each scrambled by transform 0 (read only)
//   FE FE 01 FF FE             UTF-16LE units, each scrambled by transform 1 (its own inverse)
//   FE FE 02 FF FE c u         c = compressed size, u = uncompressed size in bytes (64 bits each),
//                              then one zlib stream of the UTF-16LE text (no byte-order mark)
//   anything else              narrow text in the locale's charset
// Mode strings: "o<digits>" a start offset (the writer then updates the storage in place), "c<digit>"
// the writer's form (1 when no digit), "z<digit>" the compressed form with that zlib level.
#pragma once

#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "VEXTypes.h"

// What a mode string asks for. Each letter counts at its first occurrence; other characters are ignored.
struct tNYXTextStreamMode
{
    bool HasOffset = false;
    vex_uint64 Offset = 0; // the digits after "o", saturated at the largest 64-bit number
    vex_int Mode = -1;     // -1 plain, else the number after "c" (1 without a digit), 2 with "z"
    vex_int Level = -1;    // the digit after "z"; -1 for zlib's default level
};
tNYXTextStreamMode NYXParseTextStreamMode(const ttstr &mode);

// The start offset of a mode string ("o" followed by up to 255 decimal digits; none gives 0), shared
// with the binary-stream hooks. False when the mode holds no "o".
bool NYXParseModeOffset(const ttstr &mode, vex_uint64 &offset);

// The engine's text-stream creators: open storage `name` and decode or encode it as described above.
// Reading raises NYXUnsupportedCipherMode for an unknown or damaged form, VEXReadError for a body
// shorter than its header says and VEXNarrowToWideConversionError for narrow text the charset cannot
// convert; writing raises NYXUnsupportedModeString for a form it cannot make and NYXCompressionFailed
// when zlib fails.
iVEXTextReadStream *NYXCreateTextStreamForRead(const ttstr &name, const ttstr &mode);
iVEXTextWriteStream *NYXCreateTextStreamForWrite(const ttstr &name, const ttstr &mode);
// The whole text of storage `name` read as above; the stream is closed also when reading fails.
ttstr NYXReadWholeText(const ttstr &name, const ttstr &mode);
// Everything left in a text stream; the stream is destroyed, also when reading fails.
ttstr NYXReadAllAndClose(iVEXTextReadStream *stream);

// The same over a stream that is already open (it is taken over: deleted with the text stream, also
// when creation raises). `name` only fills the messages. A writer over an opened stream writes its
// header at the stream's position.
iVEXTextReadStream *NYXCreateTextStreamForRead(tVEXBinaryStream *stream, const ttstr &name, const ttstr &mode);
iVEXTextWriteStream *NYXCreateTextStreamForWrite(tVEXBinaryStream *stream, const ttstr &mode);

// The per-unit scrambling of the forms 0 and 1.
vex_char NYXTextScrambleMode0(vex_char c);
vex_char NYXTextScrambleMode1(vex_char c);
