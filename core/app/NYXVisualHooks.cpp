// The calls the folders below core/visual make into it (base/NYXBaseVisualHooks.h).
#include "NYXVisualHooks.h"

#include "NYXBaseVisualHooks.h"
#include "NYXStartupSettings.h"
#include "NYXActualColor.h"
#include "NYXFont.h"
#include "NYXGlyphCache.h"
#include "NYXGraphicsLoader.h"
#include "NYXLayerConstants.h"
#include "NYXSusiePicture.h"
#include "NYXWindowIntf.h"
#include "NYXPixelOps.h"
#include "platform/NYXDirectDrawStandIn.h"
#include "platform/NYXPadInput.h"

namespace {

void InitGraphics(const ttstr &gclim)
{
    NYXInitGraphicsLoader();
    // The default limit is computed from the gclim text and the physical memory figure, and is set
    // before the limit itself.
    NYXSetGraphicCacheDefaultLimit(NYXComputeGraphicCacheDefaultLimit(
        gclim, static_cast<vex_uint64>(NYXPhysicalMemoryFigure)));
    NYXSetGraphicCacheLimit(0xFFFFFFFF);
}

void UninitGraphics()
{
    // This ends more than InitGraphics starts: pixel operations are set up through the separate
    // InitPixelOps hook, yet they are taken down here, after the loader and the fonts.
    NYXUninitGraphicsLoader();
    NYXUninitFonts();
    NYXUninitPixelOps();
}

void DeliverUpdate(tVEXNI_BaseWindow *window)
{
    // Wraps the member call in a free function for the table; window must not be null, since the
    // call goes straight through it.
    window->DeliverUpdate();
}

} // namespace

void NYXInstallVisualHooks()
{
    // Fills the global table through a reference, before main and ahead of the form hooks, so
    // nothing here may start graphics: the entries are only addresses to call later.
    tNYXBaseVisualHooks &h = NYXBaseVisualHooks;
    h.InitPixelOps = NYXInitPixelOps;
    h.EnsureDirectDrawObject = NYXEnsureDirectDrawObject;
    h.GetDirectDrawObjectNoAddRef = NYXGetDirectDrawObjectNoAddRef;
    h.LoadPictureSPI = NYXLoadPictureSPI;
    h.UnloadPictureSPI = NYXUnloadPictureSPI;
    h.SetFontCacheForLowMem = NYXSetFontCacheForLowMem;
    h.FillPixelOpsForCPU = NYXFillPixelOpsForCPU;
    // These two are the local functions above, which group several calls; most other entries point
    // straight at visual's own functions.
    h.InitGraphics = InitGraphics;
    h.UninitGraphics = UninitGraphics;
    h.ToActualColor = NYXToActualColor;
    h.ClearGraphicCache = NYXClearGraphicCache;
    h.TouchImages = NYXTouchImages;
    h.GetGraphicCacheLimit = NYXGetGraphicCacheLimit;
    h.SetGraphicCacheLimit = NYXSetGraphicCacheLimit;
    h.DeliverUpdate = DeliverUpdate;
    h.ShowAllWindowDrawDevices = NYXShowAllWindowDrawDevices;
    h.GetWindowCount = NYXGetWindowCount;
    h.GetPadAsyncKeyState = NYXGetPadAsyncKeyState;
    h.AppendLayerEnumerations = NYXAppendLayerConstants;
}
