// Basic types of the script engine, used in every interface of the system.
//
// Engine text is UTF-16: vex_char is char16_t on every platform (wchar_t is 32-bit on Linux and is
// never used for engine text). vex_int/vex_uint are 32-bit; sizes of things in memory that may exceed
// that use size_t/vex_int64 internally and are checked where they meet a 32-bit field.
#pragma once

#include <cstddef>
#include <cstdint>

using vex_char = char16_t;
using vex_nchar = char;
using vex_int = std::int32_t;
using vex_uint = std::uint32_t;
using vex_int8 = std::int8_t;
using vex_uint8 = std::uint8_t;
using vex_int16 = std::int16_t;
using vex_uint16 = std::uint16_t;
using vex_int32 = std::int32_t;
using vex_uint32 = std::uint32_t;
using vex_int64 = std::int64_t;
using vex_uint64 = std::uint64_t;
using vex_real = double;
using vex_size = std::size_t;

// UTF-16 literal helper: VEX_W("abc") is a const vex_char *.
#define VEX_W(x) u##x

// Class-level allocation on the engine's heap (members of a class), so that objects of the class made
// by plug-ins are freed by the engine. The single and array forms share one allocator: a block from
// either may be released by either, on either side of the plug-in boundary.
#define VEX_ENGINE_HEAP_ALLOCATION                                                                         \
    static void *operator new(std::size_t size) { return ::operator new[](size); }                         \
    static void operator delete(void *p) { ::operator delete[](p); }                                       \
    static void *operator new[](std::size_t size) { return ::operator new[](size); }                       \
    static void operator delete[](void *p) { ::operator delete[](p); }                                     \
    static void *operator new(std::size_t, void *place) { return place; }                                  \
    static void operator delete(void *, void *) {}
