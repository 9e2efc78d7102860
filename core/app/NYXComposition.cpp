// The composition of the platform: the classes every subsystem offers scripts, registered on the global
// object of each engine, and the tables of calls the folders above fill for the folders below them. Only
// the files of this folder see every subsystem.
#include "NYXScriptManager.h"

#include "NYXAsyncTrigger.h"
#include "NYXBaseHooks.h"
#include "NYXClipboardClass.h"
#include "NYXDebugClass.h"
#include "NYXPlugins.h"
#include "NYXPadClass.h"
#include "NYXROQParserClass.h"
#include "NYXScriptsClass.h"
#include "NYXStoragesClass.h"
#include "NYXSystemClass.h"
#include "NYXTimer.h"
#include "VEXNative.h"
#include "NYXFormHooks.h"
#include "NYXCDDASoundBuffer.h"
#include "NYXMIDISoundBuffer.h"
#include "platform/NYXWaveSoundBuffer.h"
#include "NYXLayerClass.h"
#include "NYXMenuItem.h"
#include "NYXVideoOverlay.h"
#include "NYXVisualHooks.h"
#include "NYXWindow.h"

namespace {

// The platform's classes on the global object, in registration order.
struct tClassRow
{
    const vex_char *Name;
    tVEXNativeClass *(*Create)();
};
const tClassRow ClassRows[] = {
    {u"Debug", NYXCreateDebugClassObject},
    {u"Layer", NYXCreateLayerClassObject},
    {u"CDDASoundBuffer", NYXCreateCDDASoundBufferClassObject},
    {u"MIDISoundBuffer", NYXCreateMIDISoundBufferClassObject},
    {u"Timer", NYXCreateTimerClassObject},
    {u"AsyncTrigger", NYXCreateAsyncTriggerClassObject},
    {u"System", NYXCreateSystemClassObject},
    {u"Storages", NYXCreateStoragesClassObject},
    {u"Plugins", NYXCreatePluginsClassObject},
    {u"MenuItem", NYXCreateMenuItemClassObject},
    {u"VideoOverlay", NYXCreateVideoOverlayClassObject},
    {u"Pad", NYXCreatePadClassObject},
    {u"Clipboard", NYXCreateClipboardClassObject},
    {u"Scripts", NYXCreateScriptsClassObject},
    {u"ROQParser", NYXCreateROQParserClassObject},
    {u"WaveSoundBuffer", NYXCreateWaveSoundBufferClassObject},
    {u"Window", NYXCreateWindowClassObject},
};

void RegisterClasses(iVEXDispatch2 *global)
{
    for (const tClassRow &row : ClassRows)
    {
        tVEXNativeClass *cls = row.Create();
        tVEXVariant value(cls, nullptr);
        cls->Release();
        global->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, row.Name, nullptr, &value, global);
    }
}

// One row per folder that serves the folders below it, from the ground up: each fills the tables of
// calls those folders declared for it, before main.
using tFillHooks = void (*)();
const tFillHooks FolderRows[] = {
    NYXInstallBaseHooks,   // utils' application loop, counter and log names; the script engine's streams and seed
    NYXInstallVisualHooks, // base's pictures, windows and input
    NYXInstallFormHooks,   // base's and visual's forms
};

const bool Composed = [] {
    NYXSetScriptClassRegistrar(RegisterClasses);
    for (tFillHooks fill : FolderRows)
        fill();
    return true;
}();

} // namespace
