#include "NYXVisualFormHooks.h"

namespace {

iNYXWindowForm *NoForm(tVEXNI_BaseWindow *) { return nullptr; }
void NoFree(iNYXWindowForm *) {}
void Nothing() {}
tNYXPlatformMenuItem *NoRoot(tVEXNI_BaseWindow *) { return nullptr; }
bool NoBar(tVEXNI_BaseWindow *) { return false; }
void NoSetBar(tVEXNI_BaseWindow *, bool) {}
vex_int NoPopup(tVEXNI_BaseWindow *, tNYXPlatformMenuItem *, vex_uint32, vex_int, vex_int) { return 0; }
bool NoDialog(tNYXNativeBaseBitmap &, vex_uint32, const ttstr &, const ttstr &, const ttstr &, ttstr &) { return false; }

} // namespace

constinit tNYXVisualFormHooks NYXVisualFormHooks{
    .MakeWindowForm = NoForm,
    .DetachAndFreeWindowForm = NoFree,
    .SelectFontByDialog = NoDialog,
    .InstallMenuOverlay = Nothing,
    .GetWindowMenuRootItem = NoRoot,
    .GetWindowMenuBarVisible = NoBar,
    .SetWindowMenuBarVisible = NoSetBar,
    .TrackPopupMenu = NoPopup,
};
