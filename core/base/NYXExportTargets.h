// Everything the export stubs call: the engine's headers, the public plug-in header whose entry types
// the stubs must match, and the functions that exist mainly for plug-ins.
#pragma once

#include "VEX.h"
#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXCustomObject.h"
#include "VEXDictionary.h"
#include "VEXFormat.h"
#include "VEXGlobalStringMap.h"
#include "VEXMessage.h"
#include "VEXNative.h"
#include "VEXObject.h"
#include "VEXOctet.h"
#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "VEXUtils.h"
#include "VEXValueDescription.h"
#include "VEXVariant.h"
#include "base/NYXClipboardClass.h"
#include "base/NYXContinuousTiming.h"
#include "base/NYXCPU.h"
#include "base/NYXEventHooks.h"
#include "base/NYXEventIntf.h"
#include "base/NYXIStream.h"
#include "base/NYXOptions.h"
#include "base/NYXQB8Archive.h"
#include "base/NYXScriptManager.h"
#include "base/NYXStorages.h"
#include "base/NYXSystemClass.h"
#include "base/NYXTextStream.h"
#include "base/platform/NYXSystemPlatform.h"
#include "msg/NYXMessages.h"
#include "sound/NYXWaveFormat.h"
#include "sound/platform/NYXDirectSoundDevice.h"
#include "utils/NYXHeap.h"
#include "utils/NYXLog.h"
#include "utils/NYXMD5.h"
#include "utils/NYXRandom.h"
#include "utils/NYXThread.h"
#include "utils/NYXTickCount.h"
#include "visual/NYXActualColor.h"
#include "visual/NYXGraphicsLoader.h"
#include "visual/NYXLayerClass.h"
#include "visual/NYXTransHandler.h"
#include "visual/pixelops/NYXPixelOps.h"
#include "visual/pixelops/NYXYQMKernels.h"
#include "visual/platform/NYXDirectDrawStandIn.h"
#include "wyfr/plugin.h"

// --- Helpers for plug-ins (NYXPluginHelpers.cpp, NYXFileVersion.cpp) ---------------------------------
// The description a catch function of NYXDoTryBlock receives.
struct tNYXExceptionDesc
{
    ttstr type;
    ttstr message;
};
// Calls tryfn(data); when it raises, runs finallyfn (when given), then catchfn with the exception's
// description, and raises the same exception again when catchfn answers true. After a normal return
// finallyfn runs as well.
void NYXDoTryBlock(tNYXTryBlockFunction tryfn, tNYXCatchBlockFunction catchfn, tNYXFinallyBlockFunction finallyfn,
                   void *data);
// Sets (creating it) or deletes a member of the script engine's global object; false without an engine
// or when the object refuses.
bool NYXRegisterGlobalObject(const vex_char *name, iVEXDispatch2 *object);
bool NYXRemoveGlobalObject(const vex_char *name);
// The application's message loop, for plug-ins: no window handle here (null); every waiting event
// dispatched; one event waited for and dispatched.
HWND NYXGetApplicationWindowHandle();
void NYXProcessApplicationMessages();
void NYXHandleApplicationMessage();
// The error a plug-in raises when an entry it needs is missing.
[[noreturn]] void NYXThrowPluginUnboundFunctionError(const char *name);
[[noreturn]] void NYXThrowPluginUnboundFunctionError(const vex_char *name);
// zlib under names of the engine's own.
int ZLIB_uncompress(unsigned char *dest, unsigned long *destlen, const unsigned char *source, unsigned long sourcelen);
int ZLIB_compress(unsigned char *dest, unsigned long *destlen, const unsigned char *source, unsigned long sourcelen);
int ZLIB_compress2(unsigned char *dest, unsigned long *destlen, const unsigned char *source, unsigned long sourcelen,
                   int level);
// The version a module's note of type WYFR_FILE_VERSION_NOTE_TYPE records; false and zeros when the
// file cannot be read, is not ELF or has no such note.
bool NYXGetFileVersionOf(const char *filename, vex_int &major, vex_int &minor, vex_int &release, vex_int &build);
// The same over the file's bytes (what the fuzz target drives).
bool NYXGetFileVersionFromImage(const vex_uint8 *image, size_t size, vex_int &major, vex_int &minor,
                                vex_int &release, vex_int &build);

// The byte forms of values reach the plug-in entries without their end: the plug-in vouches for its
// buffer. The readers take an end all the same; this one lies past the longest form there can be.
inline const vex_uint8 *NYXUnboundedByteFormEnd(const vex_uint8 *form)
{
    return form ? form + (vex_uint64(1) << 34) : nullptr;
}

// --- Entries whose subsystems declare them elsewhere ----------------------------------------------------
#include "base/NYXPlugins.h"
#include "forms/NYXWindowForm.h"
#include "sound/NYXMIDIOut.h"
