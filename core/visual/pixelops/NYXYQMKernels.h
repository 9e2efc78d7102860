// The YQM decoding kernels' tables and the bounds their table members take.
//
// Every kernel member takes the arguments of its exported form followed by the size of each buffer it
// reads or writes, and answers yqmCorrupt, having touched nothing outside those buffers, for data that
// breaks the format:
//   NYXYQM5DecompressSlide(out, in, inlen, ring, pos, outcap, &slide)
//       ring is 4096 bytes; a match cut short, an output beyond outcap or a position outside 0..4095 is
//       corrupt; slide gets the ring position after the last token and the bytes written.
//   NYXYQM6DecodeGolombValuesForFirst / NYXYQM6DecodeGolombValues(res, count, stream, streambytes, words)
//       words is the number of residual words the buffer holds from res (count must not exceed it);
//       a run past the count, a gamma prefix above 24, an accumulator of 1024 or more, or a bit or an
//       escape byte past the stream is corrupt.
//   NYXYQM6DecodeLineGeneric(upper, cur, w, b0, b1, codes, s, res, p, o, d, codecount, reswords)
//   NYXYQM6DecodeLine(upper, cur, w, n, codes, s, res, p, o, d, codecount, reswords)
//       upper and cur hold w pixels; a block outside the line or the codes, or a residual index outside
//       0..reswords-1, is corrupt. A filter code above 31 ends the line (not corrupt).
// The compose members are bounded by their width alone.
#pragma once

#include "NYXPixelOps.h"

// 1 + the number of the lowest set bit of i, 0 for i = 0 (i < 4096).
extern vex_uint8 NYXYQM6LowestBitTable[4096];
// Per run-table row n and k = 0..8, how many accumulator values select k remainder bits.
extern const vex_int16 NYXYQM6GolombRunTable[4][9];
// Remainder bit counts, [accumulator 0..1023][countdown 0..3], stored row by row.
extern vex_int8 NYXYQM6GolombBitLengthTable[1024 * 4];

void NYXBuildYQM6LowestBitTable();
void NYXBuildYQM6GolombTable();

// The kernels with the argument lists of their exported forms: the input length they are given bounds
// the input, nothing else is bounded (the caller sizes its buffers, as the exported contract says).
vex_int NYXExportedYQM5DecompressSlide(vex_uint8 *out, const vex_uint8 *in, vex_int inlen, vex_uint8 *ring,
                                       vex_int pos);
void NYXExportedYQM5ComposeColors3To4(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes,
                                      vex_int width);
void NYXExportedYQM5ComposeColors4To4(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes,
                                      vex_int width);
void NYXExportedYQM6DecodeGolombValuesForFirst(vex_int8 *res, vex_int count, vex_uint8 *stream);
void NYXExportedYQM6DecodeGolombValues(vex_int8 *res, vex_int count, vex_uint8 *stream);
void NYXExportedYQM6DecodeLineGeneric(vex_uint32 *upper, vex_uint32 *cur, vex_int w, vex_int b0, vex_int b1,
                                      vex_uint8 *codes, vex_int s, vex_uint32 *res, vex_uint32 p, vex_int o,
                                      vex_int d);
void NYXExportedYQM6DecodeLine(vex_uint32 *upper, vex_uint32 *cur, vex_int w, vex_int n, vex_uint8 *codes,
                               vex_int s, vex_uint32 *res, vex_uint32 p, vex_int o, vex_int d);
