// CPU detection: one word of processor features that the pixel, image and sound code choose their
// paths by. Every processor the process may run on is probed on a thread pinned to it; only the
// features all of them have are kept, then the "-cpu*" options may clear or force each one.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <vector>

class tNYXOptionList;

// The CPU flag word.
constexpr vex_uint32 NYX_CPU_FAMILY_MASK = 0x0000000F;
constexpr vex_uint32 NYX_CPU_VENDOR_MASK = 0x00000FF0;
constexpr vex_uint32 NYX_CPU_FEATURE_MASK = 0xFFFF0000;

// Each feature: its flag, its label in the log and the option that clears ("no") or forces ("force")
// it (none for FPU and TSC).
#define NYX_CPU_FEATURES(X)                                   \
    X(FPU, 0x00010000, "  FPU", nullptr)                      \
    X(MMX, 0x00020000, "  MMX", u"-cpummx")                   \
    X(3DN, 0x00040000, "  3DN", u"-cpu3dn")                   \
    X(SSE, 0x00080000, "  SSE", u"-cpusse")                   \
    X(CMOV, 0x00100000, "  CMOVcc", u"-cpucmov")              \
    X(E3DN, 0x00200000, "  E3DN", u"-cpue3dn")                \
    X(EMMX, 0x00400000, "  EMMX", u"-cpuemmx")                \
    X(SSE2, 0x00800000, "  SSE2", u"-cpusse2")                \
    X(TSC, 0x01000000, "  TSC", nullptr)

#define NYX_CPU_FEATURE_FLAG(name, flag, label, option) constexpr vex_uint32 NYX_CPU_HAS_##name = flag;
NYX_CPU_FEATURES(NYX_CPU_FEATURE_FLAG)
#undef NYX_CPU_FEATURE_FLAG

// What the probe found on one processor.
struct tNYXCPUProbeRecord
{
    vex_uint32 Flags = 0;
    vex_uint32 Leaf1EAX = 0; // the signature
    vex_uint32 Leaf1EBX = 0;
    char Vendor[16] = {};    // 12 characters of leaf 0 (EBX, EDX, ECX)
    char Brand[52] = {};     // 48 characters of the leaves 0x80000002-0x80000004
    // Set by the pinned check after the probe: the system's reason the check thread could not be pinned
    // to the processor asked for (0: it was), and the processor the probe ran on instead (-1: unknown).
    int PinError = 0;
    int RanOn = -1;
};

// One CPUID query: regs receive EAX, EBX, ECX, EDX of the leaf (sub-leaf 0).
using tNYXCPUIDFunction = void (*)(vex_uint32 leaf, vex_uint32 regs[4]);
// The processor's own CPUID instruction.
void NYXCPUID(vex_uint32 leaf, vex_uint32 regs[4]);

// Probes the processor the calling thread runs on (the FPU, CPUID and the operating system's SSE support
// are part of the x86-64 architecture). cpuid replaces the instruction in tests.
void NYXProbeCPUFeatures(tNYXCPUProbeRecord &record, tNYXCPUIDFunction cpuid = NYXCPUID);

// "  FPU:yes  MMX:no ..." for the nine features in their order.
ttstr NYXDescribeCPUFeatures(vex_uint32 flags);
// Makes and logs the line of processor `cpu`; raises "CPU check failure: CPU family 4 or lesser is not
// supported" + CR LF + the line when its family is 4 or less.
ttstr NYXDescribeProcessor(int cpu, const tNYXCPUProbeRecord &record);

// The processors the process may run on, ascending (all of them, however many).
std::vector<int> NYXGetAffinityProcessors();
// Probes processor `cpu` on a short-lived thread pinned to it; false when the check failed (the
// processor cannot take the thread, or the probe faulted). Where the system refuses to pin threads at
// all (a filter of system calls, a sandbox), the processor the thread runs on is probed instead, and
// the record's PinError and RanOn say so. Raises the start's thread shortage
// (NYXThrowStartupThreadShortage) when the thread cannot be made.
bool NYXCheckCPUOnProcessor(int cpu, tNYXCPUProbeRecord &record);

// Detection over the given processors with the given check, then the overrides of the options; logs
// as it goes and returns the word. Raises "CPU check failure" ... as the process's detection does. A
// check that could not pin itself (PinError set) stands for every processor: detection goes on with
// what it found.
using tNYXProcessorCheck = std::function<bool(int cpu, tNYXCPUProbeRecord &record)>;
vex_uint32 NYXDetectCPUFeatures(const std::vector<int> &cpus, const tNYXProcessorCheck &check,
                                tNYXOptionList &options);

// The process's detection, once (later calls return at once).
void NYXDetectProcessorFeatures();
// The process's CPU flag word, detecting first when needed.
vex_uint32 NYXGetCPUType();

// Whether the PNG and JPEG decoders may use their MMX paths (the detected word has MMX).
extern bool NYXImageLibraryMMXEnabled;
void NYXUpdateImageLibraryMMXFlag();

// The time-stamp counter when the detected word has it; otherwise 0 (also before detection). Any thread.
vex_uint64 NYXReadTimeStampCounter();
