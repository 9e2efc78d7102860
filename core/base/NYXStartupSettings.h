// Start-up settings: the machine's memory lowers the caches' limits on small machines, and the options
// choose the caches, drawing and timing behaviour, once, while the system initialises. The settings
// belong to other subsystems; until those exist they are the variables below, which they take over.
#pragma once

#include "VEXTypes.h"

class tNYXOptionList;

// --- Settings of other subsystems ---------------------------------------------------------------------

// QB8 archives: the byte limit of the inflated-segment cache (0: every segment is dropped at once).
extern vex_uint64 NYXSegmentCacheLimit;
// Layers: release a layer's cache at once; the update-split mode (0 to 3); Layer.holdAlpha of new layers.
extern bool NYXLayerCacheReleaseAtOnce;
extern vex_int NYXUpdateSplitMode;
extern bool NYXDefaultHoldAlpha;
// Images: the graphic cache's limit in bytes (0: no caching) and its raw-memory mode; the glyph-cache
// limit in entries; the JPEG decoding precision (0 low, 1 normal, 2 high).
extern vex_int64 NYXGraphicCacheLimit;
extern bool NYXGraphicCacheRawMode;
extern vex_int NYXGlyphCacheLimit;
extern vex_int NYXJPEGLoadPrecision;
// The low-memory setting lowers the glyph-cache limit through the visual hooks (NYXBaseVisualHooks.h).

// --- Owned here ---------------------------------------------------------------------------------------

// The physical-memory figure the rules read: bytes, at most 0xFFFFFFFF; 0 when forced low.
extern vex_uint32 NYXPhysicalMemoryFigure;
// The font code asks this; every system here counts as the modern family.
extern bool NYXRunningOnNT;
// The timer period chosen at start-up (milliseconds), and whether one is in force.
extern vex_int NYXTimerPeriod;
extern bool NYXTimerPeriodSet;

// Every setting above (and the script objects' hash-bit limit) back to its value before start-up.
void NYXRestoreStartupDefaults();

// The machine's total physical memory in bytes (sysinfo).
vex_uint64 NYXGetTotalPhysicalMemory();

// Seeds the entropy pool with what start-up has at hand: clocks, the system's random bytes, ids, time.
void NYXPushStartupNoise();

// The memory rules: logs the measured figure (clamped to 0xFFFFFFFF), then "-memusage"="low" or 37748736
// bytes or less make it 0; below 48 MiB the script objects' hash bits, the segment cache and the layer
// cache are lowered, below 64 MiB the hash bits only.
void NYXApplyPhysicalMemoryRules(vex_uint64 measuredBytes, tNYXOptionList &options);

// The graphic cache's automatic size in megabytes for a figure.
vex_int NYXAutomaticGraphicCacheMegabytes(vex_uint32 figure);
// A timer period fitted into what the timer device offers.
vex_int NYXFitTimerPeriod(vex_int period, vex_int minimum, vex_int maximum);
// The option settings of after-init (caches, drawing, JPEG, timer period, draw threads) from a list and
// the memory figure.
void NYXApplyOptionSettings(tNYXOptionList &options);

// The engine switches "-debug", "-evalcontext" and "-unaryaster"; before the first script is compiled.
void NYXApplyEngineSwitchOptions(tNYXOptionList &options);

// Before-init of the process: the multimedia redirection, the options, the fault handlers, entropy, the memory rules on the
// real memory, then the project choice.
void NYXBeforeSystemInit();
// After-init of the process: data folder, CPU detection, option settings, the option list in the log.
void NYXAfterSystemInit();
// Ends the timer period set at start-up (shutdown).
void NYXEndTimerPeriod();
