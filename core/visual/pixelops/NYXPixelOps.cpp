// The record, its fill from the one list, the form each flag word selects, and the shared tables.
#include "NYXDitherTables.h"
#include "NYXPixelOpForms.h"
#include "NYXPsBlendTables.h"
#include "NYXYQMKernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

tNYXPixelOpTable NYXPixelOpTable;

alignas(64) vex_uint8 NYXBlendTablePair[2][256 * 256];
alignas(64) vex_uint8 NYXBlendTablePair65[2][65 * 256];
vex_uint8 (&NYXSourceShareTable)[256 * 256] = NYXBlendTablePair[0];
vex_uint8 (&NYXCombinedAlphaTable)[256 * 256] = NYXBlendTablePair[1];
vex_uint8 (&NYXSourceShareTable65)[65 * 256] = NYXBlendTablePair65[0];
vex_uint8 (&NYXCombinedAlphaTable65)[65 * 256] = NYXBlendTablePair65[1];
alignas(64) vex_uint8 NYXUnmultiplyTable[256 * 256];
alignas(64) vex_uint32 NYXShareAlphaWords65[65 * 256];

const tNYXPixelOpInfo NYXPixelOpInfo[NYXPixelOpCount] = {
#define NYX_PIXEL_OP_INFO(name, ret, params, rule, built) {#name, NYXPixelOpRule_##rule},
    NYX_PIXEL_OP_LIST(NYX_PIXEL_OP_INFO)
#undef NYX_PIXEL_OP_INFO
};

tNYXPixelOpForm NYXPixelOpFormFor(tNYXPixelOpRule rule, vex_uint32 cpuword) {
    const bool mmx = cpuword & NYXCPUFlagMMX, emmx = cpuword & NYXCPUFlagEMMX, sse = cpuword & NYXCPUFlagSSE;
    switch (rule) {
    case NYXPixelOpRule_none: return pofPortable;
    case NYXPixelOpRule_mmx: return mmx ? pofMMX : pofPortable;
    case NYXPixelOpRule_emmx: return !mmx ? pofPortable : emmx ? pofEMMX : pofMMX;
    case NYXPixelOpRule_blur16: return !mmx ? pofPortable : !emmx ? pofMMX : sse ? pofSSE : pofEMMX;
    case NYXPixelOpRule_golomb: return !mmx ? pofIA32 : emmx ? pofEMMX : pofMMX;
    case NYXPixelOpRule_ia32: return pofIA32;
    case NYXPixelOpRule_yqmline: return !mmx ? pofPortable : (emmx && sse) ? pofSSE : pofMMX;
    case NYXPixelOpRule_fill: return sse ? pofSSE : mmx ? pofMMX : pofPortable;
    case NYXPixelOpRule_fillnc: return sse ? pofSSE : pofPortable;
    case NYXPixelOpRule_cmov: return (cpuword & NYXCPUFlagCMOV) ? pofCMOV : pofPortable;
    }
    return pofPortable;
}

const char *NYXPixelOpFormName(tNYXPixelOpForm form) {
    static const char *const names[] = {"portable", "ia32", "mmx", "emmx", "sse", "cmov"};
    return (unsigned)form < sizeof(names) / sizeof(names[0]) ? names[form] : "?";
}

int NYXFindPixelOp(const char *name) {
    for (int i = 0; i < NYXPixelOpCount; i++)
        if (!std::strcmp(NYXPixelOpInfo[i].Name, name)) return i;
    return -1;
}

namespace {
[[noreturn]] void NotBuilt(const char *name) {
    std::fprintf(stderr, "pixel routine %s is not built yet\n", name);
    std::abort();
}

// Members whose routines belong to later work hold these until their forms are added to the list.
#define NYX_PIXEL_OP_STUB(name, ret, params, rule, built)                                                  \
    [[maybe_unused]] ret name##_stub params { NotBuilt(#name); }
NYX_PIXEL_OP_LIST(NYX_PIXEL_OP_STUB)
#undef NYX_PIXEL_OP_STUB

// The routine of a form, or null when the list says it is not built; an unbuilt routine is never named.
#define NYX_FORM_ROUTINE(name, built, bit, suffix)                                                         \
    []() -> Fn {                                                                                           \
        using namespace nNYXPixelOpBuilt;                                                                  \
        if constexpr (((built) & (bit)) != 0) return &name##suffix;                                        \
        else return nullptr;                                                                               \
    }()

template <typename Fn> Fn Pick(tNYXPixelOpForm form, Fn c, Fn ia32, Fn mmx, Fn emmx, Fn sse, Fn cmov, Fn stub) {
    // A form not built yet falls back to the nearest less capable one.
    Fn chosen = nullptr;
    switch (form) {
    case pofSSE: chosen = sse; [[fallthrough]];
    case pofEMMX: if (!chosen) chosen = emmx; [[fallthrough]];
    case pofMMX: if (!chosen) chosen = mmx; break;
    case pofIA32: chosen = ia32; break;
    case pofCMOV: chosen = cmov; break;
    case pofPortable: break;
    }
    if (!chosen) chosen = c;
    return chosen ? chosen : stub;
}
} // namespace

tNYXSimdLevel NYXBestSimdLevel() {
    static const tNYXSimdLevel level = __builtin_cpu_supports("avx2") ? slAVX2 : slSSE2;
    return level;
}

namespace {
// Replaces a member's SSE2 routine by a variant with the same results.
template <typename Fn> void Upgrade(Fn &member, Fn sse2, Fn variant) {
    if (member == sse2) member = variant;
}
} // namespace

tNYXPixelOpTable NYXMakePixelOpTable(vex_uint32 cpuword, bool portableonly, tNYXSimdLevel level) {
    tNYXPixelOpTable table;
#define NYX_PIXEL_OP_FILL(name, ret, params, rule, built)                                                  \
    {                                                                                                      \
        using Fn = ret(*) params;                                                                          \
        using namespace nNYXPixelOpBuilt;                                                                  \
        table.name = Pick<Fn>(portableonly ? pofPortable : NYXPixelOpFormFor(NYXPixelOpRule_##rule, cpuword), \
                              NYX_FORM_ROUTINE(name, built, C, _c), NYX_FORM_ROUTINE(name, built, IA32, _ia32), \
                              NYX_FORM_ROUTINE(name, built, MMX, _mmx), NYX_FORM_ROUTINE(name, built, EMMX, _emmx), \
                              NYX_FORM_ROUTINE(name, built, SSE, _sse), NYX_FORM_ROUTINE(name, built, CMOV, _cmov), \
                              &name##_stub);                                                               \
    }
    NYX_PIXEL_OP_LIST(NYX_PIXEL_OP_FILL)
#undef NYX_PIXEL_OP_FILL
    if (level >= slAVX2) {
        Upgrade(table.NYXAlphaBlend, &NYXAlphaBlend_mmx, &NYXAlphaBlend_mmx_avx2);
        Upgrade(table.NYXAdditiveAlphaBlend, &NYXAdditiveAlphaBlend_mmx, &NYXAdditiveAlphaBlend_mmx_avx2);
        Upgrade(table.NYXAdditiveAlphaBlend_a, &NYXAdditiveAlphaBlend_a_mmx, &NYXAdditiveAlphaBlend_mmx_avx2);
        Upgrade(table.NYXConstAlphaBlend, &NYXConstAlphaBlend_mmx, &NYXConstAlphaBlend_mmx_avx2);
        Upgrade(table.NYXConstAlphaBlend_SD, &NYXConstAlphaBlend_SD_mmx, &NYXConstAlphaBlend_SD_mmx_avx2);
        // The opaque copy has no SIMD form of its own: its variant runs where the word lets the others
        // run theirs, and a word without MMX keeps every member portable.
        if (!portableonly && (cpuword & NYXCPUFlagMMX))
            Upgrade(table.NYXCopyOpaqueImage, &NYXCopyOpaqueImage_c, &NYXCopyOpaqueImage_c_avx2);
        Upgrade(table.NYXInterpStretchCopy, &NYXInterpStretchCopy_mmx, &NYXInterpStretchCopy_mmx_avx2);
        Upgrade(table.NYXApplyColorMap65_d, &NYXApplyColorMap65_d_mmx, &NYXApplyColorMap65_d_mmx_avx2);
        Upgrade(table.NYXStretchCopy, &NYXStretchCopy_mmx, &NYXStretchCopy_mmx_avx2);
    }
    return table;
}

void NYXFillPixelOpsForCPU(vex_uint32 cpuword) { NYXPixelOpTable = NYXMakePixelOpTable(cpuword); }

void NYXInitPixelOps() {
    // Portable routines everywhere, the three YQM members too, until the flag word is known.
    NYXPixelOpTable = NYXMakePixelOpTable(0, true);
    NYXBuildBlendTables();
}

void NYXInitPixelOpsForCPU() {
    // The application core's detection (with the "-cpu..." overrides) supplies this word once it exists;
    // every x86-64 processor has these features.
    NYXFillPixelOpsForCPU(NYXCPUWordX86_64);
}

void NYXUninitPixelOps() {}

namespace {
// The share of the source colour when opacity b (0..1) is laid over alpha a: steps in 32-bit floats as
// specified, the sum and quotient in double and the quotient rounded to a float.
vex_uint8 ShareEntry(float a, float b) {
    float t = b / a;
    float r = (float)((double)t / ((1.0 - (double)b) + (double)t));
    vex_int v = (vex_int)((double)r * 255.0);
    return (vex_uint8)(v > 255 ? 255 : v);
}
} // namespace

void NYXBuildBlendTables() {
    for (vex_int s = 0; s < 256; s++) {
        for (vex_int d = 0; d < 256; d++) {
            vex_int k = s * 256 + d;
            NYXSourceShareTable[k] = d == 0 ? 255 : ShareEntry((float)d / 255.0f, (float)s / 255.0f);
            NYXCombinedAlphaTable[k] = (vex_uint8)(255 - ((255 - d) * (255 - s)) / 255);
        }
    }
    for (vex_int l = 0; l <= 64; l++) {
        vex_int m = l * 4 > 255 ? 255 : l * 4;
        for (vex_int d = 0; d < 256; d++) {
            vex_int k = l * 256 + d;
            NYXSourceShareTable65[k] = d == 0 ? 255 : ShareEntry((float)d / 255.0f, (float)l / 64.0f);
            NYXCombinedAlphaTable65[k] = (vex_uint8)(255 - ((255 - d) * (255 - m)) / 255);
            NYXShareAlphaWords65[k] = NYXSourceShareTable65[k] * 0x010101u | (vex_uint32)NYXCombinedAlphaTable65[k] << 24;
        }
    }
    for (vex_int d = 0; d < 256; d++) {
        for (vex_int c = 0; c < 256; c++) {
            vex_int v = d == 0 ? 0 : (c * 255) / d;
            NYXUnmultiplyTable[d * 256 + c] = (vex_uint8)(v > 255 ? 255 : v);
        }
    }
    NYXBuildDitherTables();
    NYXBuildYQM6LowestBitTable();
    NYXBuildYQM6GolombTable();
    NYXBuildPsBlendTables();
}
