// What core/base needs of core/visual, which stands above it, as a table of calls: the pictures, windows and
// input of core/visual. The composition fills it from visual when the program starts (NYXInstallVisualHooks,
// app/NYXVisualHooks.h). Until then, and in programs without it, every call does nothing and answers
// "nothing": no window, no picture.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <string>
#include <vector>

class tNYXVerticalBlankSource;
class tVEXNI_BaseWindow;

struct tNYXBaseVisualHooks
{
    // The system's start and end: the pixel routines (before the after-init step, then chosen for the
    // CPU), image loading with its cache limit (the "-gclim" text), and the end of all three with the
    // fonts.
    void (*InitPixelOps)();
    void (*FillPixelOpsForCPU)(vex_uint32 cpuword);
    void (*InitGraphics)(const ttstr &gclim);
    void (*UninitGraphics)();
    // The vertical blank's source (NYXContinuousTiming.h), made on first need; null without one.
    void (*EnsureDirectDrawObject)();
    tNYXVerticalBlankSource *(*GetDirectDrawObjectNoAddRef)();
    // Susie picture modules, as the plug-in loader finds them (visual/NYXSusiePicture.h).
    void (*LoadPictureSPI)(void *module, bool alpha);
    void (*UnloadPictureSPI)(void *module);
    // The low-memory start-up setting's glyph-cache limit (NYXStartupSettings.h).
    void (*SetFontCacheForLowMem)();
    // The System class's colour and image-cache members.
    vex_uint32 (*ToActualColor)(vex_uint32 color);
    void (*ClearGraphicCache)();
    void (*TouchImages)(const std::vector<ttstr> &names, vex_int limit, vex_int64 timeout);
    vex_uint32 (*GetGraphicCacheLimit)();
    void (*SetGraphicCacheLimit)(vex_uint32 limit);
    // The script windows: a queued update is delivered; at the vertical blank every draw device shows.
    void (*DeliverUpdate)(tVEXNI_BaseWindow *window);
    void (*ShowAllWindowDrawDevices)();
    vex_int (*GetWindowCount)();
    // The pads' keys.
    bool (*GetPadAsyncKeyState)(vex_int key, bool current);
    // The layer enumerations of the start-up constants and the image files' mode tags, as constant rows.
    void (*AppendLayerEnumerations)(std::u16string &text);
};
extern tNYXBaseVisualHooks NYXBaseVisualHooks;
