// Functions that exist mainly for plug-ins (NYXPluginHelpers.cpp, NYXFileVersion.cpp); the export stubs
// reach them through NYXExportTargets.h.
#pragma once

#include "VEXInterface.h"
#include "VEXString.h"
#include "VEXTypes.h"
#include "wyfr/plugin.h"

#include <cstddef>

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
