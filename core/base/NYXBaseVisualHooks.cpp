/*
 * Supplies the visual hook table's initial entries, so that core code can call them before
 * anything is installed. Functions with a result give a neutral one, such as a null source, a zero
 * count or an unpressed key.
 */
#include "NYXBaseVisualHooks.h"

namespace {

void Nothing() {}
void NoCPUWord(vex_uint32) {}
void NoGclim(const ttstr &) {}
tNYXVerticalBlankSource *NoBlankSource() { return nullptr; }
void NoPictureModule(void *, bool) {}
void NoModule(void *) {}
// Returns the colour unchanged, so a caller still gets a usable value.
vex_uint32 SameColor(vex_uint32 color) { return color; }
void NoTouch(const std::vector<ttstr> &, vex_int, vex_int64) {}
vex_uint32 NoLimit() { return 0; }
void NoSetLimit(vex_uint32) {}
void NoWindow(tVEXNI_BaseWindow *) {}
vex_int NoWindows() { return 0; }
bool NoPadKey(vex_int, bool) { return false; }
void NoRows(std::u16string &) {}

} // namespace

// constinit makes the compiler reject an initialiser that would need run-time code, so the table
// is complete before dynamic initialisation begins.
constinit tNYXBaseVisualHooks NYXBaseVisualHooks{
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
    .GetPadAsyncKeyState = NoPadKey,
    .AppendLayerEnumerations = NoRows,
};
