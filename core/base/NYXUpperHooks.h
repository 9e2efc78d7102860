// What the folders below core/visual and core/forms need of them, as tables of calls: the pictures,
// windows and input of core/visual, and the forms of core/forms. Each folder fills its table when the
// program starts (NYXInstallVisualHooks, NYXInstallFormHooks). Until then, and in programs without
// them, every call does nothing and answers "nothing": no window, no form, no picture.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <string>
#include <vector>

class tNYXVerticalBlankSource;
class tVEXNI_BaseWindow;

struct tNYXVisualHooks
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
    // The layer enumerations of the start-up constants, as constant rows.
    void (*AppendLayerEnumerations)(std::u16string &text);
};
extern tNYXVisualHooks NYXVisualHooks;

struct tNYXFormHooks
{
    // The controller's life: made after the system's initialisation, gone at the end of the run.
    void (*CreateController)();
    void (*DestroyController)();
    // The start-up switches' forms: the option descriptions, the user configuration, the about box.
    ttstr (*GetOptionsDescription)();
    void (*ShowUserConfigDialog)(const std::string &exePath);
    void (*ShowVersionForm)();
    // The pads that show a script error's source; all of them go.
    void (*OpenScriptErrorPad)(const ttstr &text, vex_int line, const ttstr &status);
    void (*FreeScriptErrorPads)();
    // The one-line input box: false when cancelled.
    bool (*InputString)(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text);
};
extern tNYXFormHooks NYXFormHooks;

// Filled by the folders above (each one's own file); the base's own hooks for the folders below
// (the application loop, the counter reader) are installed by NYXInstallBaseHooks.
void NYXInstallBaseHooks();
void NYXInstallVisualHooks();
void NYXInstallFormHooks();
