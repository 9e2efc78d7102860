/*
 * Answers the DirectDraw calls with no DirectDraw behind them: loading logs and raises an error,
 * the getters give null, and the remaining calls change nothing.
 */
#include "platform/NYXDirectDrawStandIn.h"

#include "NYXAtExit.h"
#include "NYXLog.h"
#include "NYXMessages.h"

namespace {

// The constructor of the global object below registers the release step at two exit priorities
// during static initialisation.
struct tRegisterRelease
{
    tRegisterRelease()
    {
        NYXAddAtExitHandler(1000, NYXReleaseDirectDrawObjects);
        NYXAddAtExitHandler(10000, NYXReleaseDirectDrawObjects);
    }
} RegisterRelease;

} // namespace

void NYXLoadDirectDraw()
{
    NYXAddLog(u"(info) Loading DirectDraw ...");
    NYXThrowExceptionMessage(NYXCannotInitDirectDraw, ttstr(u"Cannot load ddraw.dll"));
}

void NYXEnsureDirectDrawObject()
{
    // The load error ends here, so callers carry on.
    try {
        NYXLoadDirectDraw();
    } catch (...) {
    }
}

tNYXVerticalBlankSource *NYXGetDirectDrawObjectNoAddRef()
{
    return nullptr;
}

void *NYXGetDirectDraw7ObjectNoAddRef()
{
    return nullptr;
}

void *NYXGetDDPrimarySurfaceNoAddRef()
{
    return nullptr;
}

void NYXSetDDPrimaryClipper(void *) {}

void NYXReleaseDDPrimarySurface() {}

void NYXReleaseDirectDrawObjects()
{
}

void NYXDumpDirectDrawDriverInformation() {}
