// The pixel-operation table: one record of routine pointers through which all bulk pixel work is
// called, filled with portable routines at start-up and partly replaced by CPU-specific forms; the
// lookup tables the routines share.
#pragma once

#include "NYXPixelOpList.h"
#include "VEXTypes.h"

#include <cstddef>

// Parameters of a gamma, floor and ceiling adjustment of the three colour channels.
struct tNYXGLGammaAdjustData {
    float RGamma;
    vex_int RFloor;
    vex_int RCeil;
    float GGamma;
    vex_int GFloor;
    vex_int GCeil;
    float BGamma;
    vex_int BFloor;
    vex_int BCeil;
};

// The three lookup tables prepared from a tNYXGLGammaAdjustData, indexed by the straight channel value.
struct tNYXGLGammaAdjustTempData {
    vex_uint8 B[256];
    vex_uint8 G[256];
    vex_uint8 R[256];
};

// What a YQM decoding kernel found: the data decoded, or data that breaks the format. Either way the
// kernel has read and written nothing outside the buffers and sizes it was given.
enum tNYXYQMResult : vex_int { yqmOk = 0, yqmCorrupt = 1 };
// Where an LZSS expansion left the ring and how many output bytes it wrote.
struct tNYXYQMSlide {
    vex_int Position;
    size_t Written;
};

// One member per operation, named as the operation and typed by its argument list.
struct tNYXPixelOpTable {
#define NYX_PIXEL_OP_MEMBER(name, ret, params, rule, built) ret(*name) params = nullptr;
    NYX_PIXEL_OP_LIST(NYX_PIXEL_OP_MEMBER)
#undef NYX_PIXEL_OP_MEMBER
};

// The process-wide record every caller goes through; written only during system initialisation.
extern tNYXPixelOpTable NYXPixelOpTable;

#define NYX_PIXEL_OP_COUNT_ONE(...) +1
constexpr int NYXPixelOpCount = 0 NYX_PIXEL_OP_LIST(NYX_PIXEL_OP_COUNT_ONE);
#undef NYX_PIXEL_OP_COUNT_ONE

// Bits of the CPU flag word that the replacement reads (the word of the application core's detection).
constexpr vex_uint32 NYXCPUFlagFPU = 0x10000;
constexpr vex_uint32 NYXCPUFlagMMX = 0x20000;
constexpr vex_uint32 NYXCPUFlagSSE = 0x80000;
constexpr vex_uint32 NYXCPUFlagCMOV = 0x100000;
constexpr vex_uint32 NYXCPUFlagEMMX = 0x400000;
constexpr vex_uint32 NYXCPUFlagSSE2 = 0x800000;
constexpr vex_uint32 NYXCPUFlagTSC = 0x1000000;
// What every x86-64 processor has: the word used until the application core's detection exists.
constexpr vex_uint32 NYXCPUWordX86_64 = NYXCPUFlagFPU | NYXCPUFlagMMX | NYXCPUFlagSSE | NYXCPUFlagCMOV |
                                        NYXCPUFlagEMMX | NYXCPUFlagSSE2 | NYXCPUFlagTSC;

// A form is a result set: each member computes what its selected form specifies.
enum tNYXPixelOpForm { pofPortable, pofIA32, pofMMX, pofEMMX, pofSSE, pofCMOV };
// How a member's form is chosen from the flag word.
enum tNYXPixelOpRule {
    NYXPixelOpRule_none,    // always portable
    NYXPixelOpRule_mmx,     // MMX: mmx
    NYXPixelOpRule_emmx,    // MMX: mmx; MMX with MMX extensions: emmx
    NYXPixelOpRule_blur16,  // as emmx; MMX with MMX extensions and SSE: sse
    NYXPixelOpRule_golomb,  // without MMX: ia32; else as emmx
    NYXPixelOpRule_ia32,    // always ia32
    NYXPixelOpRule_yqmline, // MMX: mmx; MMX with MMX extensions and SSE: sse
    NYXPixelOpRule_fill,    // SSE: sse; else MMX: mmx
    NYXPixelOpRule_fillnc,  // SSE: sse
    NYXPixelOpRule_cmov,    // CMOV: cmov
};

struct tNYXPixelOpInfo {
    const char *Name;
    tNYXPixelOpRule Rule;
};
// Name and rule of every member, in the record's order.
extern const tNYXPixelOpInfo NYXPixelOpInfo[NYXPixelOpCount];

tNYXPixelOpForm NYXPixelOpFormFor(tNYXPixelOpRule rule, vex_uint32 cpuword);
const char *NYXPixelOpFormName(tNYXPixelOpForm form); // "portable", "ia32", "mmx", "emmx", "sse", "cmov"
// The index of a member by name, or -1.
int NYXFindPixelOp(const char *name);

// Implementations of the SIMD forms: SSE2 everywhere, AVX2 variants of some routines (the same
// results) where the processor has AVX2.
enum tNYXSimdLevel { slSSE2, slAVX2 };
tNYXSimdLevel NYXBestSimdLevel();

// A record holding, for every member, the routine of the form that the flag word selects (with
// portableonly, the portable routine of every member), implemented up to the given level.
tNYXPixelOpTable NYXMakePixelOpTable(vex_uint32 cpuword, bool portableonly = false,
                                     tNYXSimdLevel level = NYXBestSimdLevel());
// Puts into NYXPixelOpTable the forms that the flag word selects (the portable routines for word 0).
void NYXFillPixelOpsForCPU(vex_uint32 cpuword);

// Start-up: every member gets its portable routine and the shared tables are built.
void NYXInitPixelOps();
// After CPU detection: members are replaced by the forms the processor's flag word selects.
void NYXInitPixelOpsForCPU();
// Shutdown: the record and the tables are static and stay valid until the process ends.
void NYXUninitPixelOps();
void NYXBuildBlendTables();

// The shared tables, 256 bytes a row. Each combined-alpha table lies directly behind its share table,
// so one index reaches both (the combined alpha 65536 or 65 * 256 bytes further on).
extern vex_uint8 NYXBlendTablePair[2][256 * 256];
extern vex_uint8 NYXBlendTablePair65[2][65 * 256];
extern vex_uint8 (&NYXSourceShareTable)[256 * 256];   // [opacity][destination alpha]
extern vex_uint8 (&NYXCombinedAlphaTable)[256 * 256]; // [opacity][destination alpha]
extern vex_uint8 (&NYXSourceShareTable65)[65 * 256];  // [level 0..64][destination alpha]
extern vex_uint8 (&NYXCombinedAlphaTable65)[65 * 256];
extern vex_uint8 NYXUnmultiplyTable[256 * 256]; // [alpha][value]
