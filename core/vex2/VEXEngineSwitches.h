// Process-wide switches of the script engine. They keep their defaults until the application core
// sets them from its options at start-up, before the first script is compiled.
#pragma once

#include "VEXTypes.h"

// "-debug" = "yes": every script or compile error raised with a position is first echoed on the
// console of the engine that owns the script; with object tracking also on, the virtual machine warns
// when code runs on an object whose destruction has begun.
extern bool NYXEngineDebugMode;
// "-debug" = "yes": the engine sets up object tracking and the stack tracer when it is created.
extern bool NYXEngineObjectTracking;
// "-evalcontext" = "global": the postfix eval operator runs its text on the global object ...
extern bool NYXEngineEvalOnGlobal;
// ... and the compiler warns where that operator is used outside top-level code.
extern bool NYXEngineWarnNonGlobalEval;
// "-unaryaster" = "compat": the unary "*" and "&" operators swap their meanings.
extern bool NYXEngineUnaryAsteriskCompat;

// The largest hash-bit count of a new script object's member table (32 at start). Start-up lowers it
// on machines with little memory (0: one slot per table); it is never raised.
extern vex_int VEXObjectHashBitsLimit;

// Sets the switches above from the values of the options "-debug", "-evalcontext" and "-unaryaster"
// (null or any other value: the default). Called once by start-up, before the first script is compiled.
void VEXApplyEngineOptions(const vex_char *debug, const vex_char *evalcontext, const vex_char *unaryaster);

// Lowers VEXObjectHashBitsLimit for a machine with little memory: to 0 below 48 MiB of physical memory
// or when the option "-memusage" is "low", else to 4 below 64 MiB. Never raises it.
void VEXLimitObjectHashBits(vex_uint64 physicalMemory, bool lowMemoryUsage);
