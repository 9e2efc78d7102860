// Turns gcc's warnings off over a few lines where gcc reports a fault that cannot happen (each use says
// why), and back on after them:
//
//     // why the report is false
//     VEX_GCC_IGNORE_BOUNDS
//     text += "." + std::to_string(n);
//     VEX_GCC_IGNORE_END
//
// Other compilers see nothing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define VEX_GCC_PRAGMA(text) _Pragma(#text)
// One warning, by its option.
#define VEX_GCC_IGNORE(warning) VEX_GCC_PRAGMA(GCC diagnostic push) VEX_GCC_PRAGMA(GCC diagnostic ignored warning)
// The checks of a copy's bounds: gcc 12 gives one impossible size of a copy in the standard library as any
// of the four, the next as soon as one is off.
#define VEX_GCC_IGNORE_BOUNDS                                                                              \
    VEX_GCC_IGNORE("-Wstringop-overflow")                                                                  \
    VEX_GCC_PRAGMA(GCC diagnostic ignored "-Wstringop-overread")                                           \
    VEX_GCC_PRAGMA(GCC diagnostic ignored "-Wrestrict")                                                    \
    VEX_GCC_PRAGMA(GCC diagnostic ignored "-Warray-bounds")
#define VEX_GCC_IGNORE_END VEX_GCC_PRAGMA(GCC diagnostic pop)
#else
#define VEX_GCC_IGNORE(warning)
#define VEX_GCC_IGNORE_BOUNDS
#define VEX_GCC_IGNORE_END
#endif
