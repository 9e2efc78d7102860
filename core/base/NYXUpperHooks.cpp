#include "NYXUpperHooks.h"

#include "NYXApplication.h"
#include "NYXCPU.h"

namespace {

void Nothing() {}
void NoCPUWord(vex_uint32) {}
void NoGclim(const ttstr &) {}
tNYXVerticalBlankSource *NoBlankSource() { return nullptr; }
void NoPictureModule(void *, bool) {}
void NoModule(void *) {}
// The colour comes back unchanged, 0x123456 as 0x123456; answering 0 would turn every colour into
// the same one.
vex_uint32 SameColor(vex_uint32 color) { return color; }
void NoTouch(const std::vector<ttstr> &, vex_int, vex_int64) {}
vex_uint32 NoLimit() { return 0; }
void NoSetLimit(vex_uint32) {}
void NoWindow(tVEXNI_BaseWindow *) {}
vex_int NoWindows() { return 0; }
vex_uint NoKey(int) { return 0; }
vex_uint NoGeneric(vex_uint) { return 0; }
bool NoPadKey(vex_int, bool) { return false; }
void NoRows(std::u16string &) {}

ttstr NoText() { return ttstr(); }
void NoDialog(const std::string &) {}
void NoPad(const ttstr &, vex_int, const ttstr &) {}
// False reads as a cancelled box, and the caller's text stays as it was.
bool NoInput(const ttstr &, const ttstr &, const ttstr &, ttstr &) { return false; }

} // namespace

// constinit fills the table before any dynamic initialiser runs, yet leaves it writable for later
// replacement. An entry left out would be null, and calling it would crash.
constinit tNYXVisualHooks NYXVisualHooks{
    .InitPixelOps = Nothing,
    .FillPixelOpsForCPU = NoCPUWord,
    .InitGraphics = NoGclim,
    .UninitGraphics = Nothing,
    .EnsureDirectDrawObject = Nothing,
    .GetDirectDrawObjectNoAddRef = NoBlankSource,
    .LoadPictureSPI = NoPictureModule,
    .UnloadPictureSPI = NoModule,
    .SetFontCacheForLowMem = Nothing,
    .ToActualColor = SameColor,
    .ClearGraphicCache = Nothing,
    .TouchImages = NoTouch,
    .GetGraphicCacheLimit = NoLimit,
    .SetGraphicCacheLimit = NoSetLimit,
    .DeliverUpdate = NoWindow,
    .ShowAllWindowDrawDevices = Nothing,
    .GetWindowCount = NoWindows,
    .ScancodeToVirtualKey = NoKey,
    .MouseButtonToVirtualKey = NoKey,
    .VirtualKeyGeneric = NoGeneric,
    .GetPadAsyncKeyState = NoPadKey,
    .AppendLayerEnumerations = NoRows,
};

constinit tNYXFormHooks NYXFormHooks{
    .CreateController = Nothing,
    .DestroyController = Nothing,
    .GetOptionsDescription = NoText,
    .ShowUserConfigDialog = NoDialog,
    .ShowVersionForm = Nothing,
    .OpenScriptErrorPad = NoPad,
    .FreeScriptErrorPads = Nothing,
    .InputString = NoInput,
};

void NYXInstallBaseHooks()
{
    // Posting is harmless before NYXInitApplication: without a registered wake-up type nothing is
    // pushed. NYXUninitApplication clears added event hooks.
    NYXSetApplicationHooks({.PostWakeUp = NYXPostWakeUpMessage,
                            .AddEventHook = NYXAddApplicationEventHook,
                            .RemoveEventHook = NYXRemoveApplicationEventHook});
    NYXSetTimeStampCounterReader(NYXReadTimeStampCounter);
}
