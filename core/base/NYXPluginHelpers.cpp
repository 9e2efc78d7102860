// Functions that exist mainly for plug-ins: a guarded call, the global object's members, the
// application's message loop, the unbound-function error and zlib under the engine's own names.
#include "NYXPluginHelpers.h"

#include "NYXMessages.h"
#include "NYXScriptManager.h"
#include "VEXError.h"
#include "VEXVariant.h"
#include "NYXApplication.h"

#include <zlib.h>

#include <exception>

// When tryfn raises, the order is finallyfn, then catchfn; otherwise only finallyfn follows.
// finallyfn may be null, but catchfn is called without a check, so callers must give one.
void NYXDoTryBlock(tNYXTryBlockFunction tryfn, tNYXCatchBlockFunction catchfn, tNYXFinallyBlockFunction finallyfn,
                   void *data)
{
    // The description is made inside the handler, the callbacks run there too: a true answer rethrows
    // the exception being handled, whatever its type.
    auto handle = [&](const ttstr &type, const ttstr &message) {
        if (finallyfn)
            finallyfn(data);
        tNYXExceptionDesc desc{type, message};
        // A bare throw with no exception being handled ends the program through std::terminate, so
        // handle may be called only from inside a catch clause.
        if (catchfn(data, &desc))
            throw;
    };
    try
    {
        tryfn(data);
    }
    catch (const eVEX &e)
    {
        // Caught by reference to the base, so classes derived from eVEX are reported under this
        // type name too.
        handle(ttstr(u"eVEX"), e.GetMessage());
        return;
    }
    catch (...)
    {
        handle(ttstr(u"unknown"), ttstr());
        return;
    }
    // Outside the try block: an exception raised here goes straight to the caller and does not run
    // finallyfn a second time.
    if (finallyfn)
        finallyfn(data);
}

bool NYXRegisterGlobalObject(const vex_char *name, iVEXDispatch2 *object)
{
    tVEXVariant value(object, nullptr);
    // This reference is given back on both the raising and the normal path below; an exception
    // becomes a plain false.
    iVEXDispatch2 *global = NYXGetScriptDispatch();
    if (!global)
        return false;
    vex_int32 status;
    try
    {
        status = global->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &value, global);
    }
    catch (...)
    {
        global->Release();
        return false;
    }
    global->Release();
    return status >= 0;
}

bool NYXRemoveGlobalObject(const vex_char *name)
{
    iVEXDispatch2 *global = NYXGetScriptDispatch();
    if (!global)
        return false;
    vex_int32 status;
    try
    {
        status = global->RemoveMember(0, name, nullptr, global);
    }
    catch (...)
    {
        global->Release();
        return false;
    }
    global->Release();
    return status >= 0;
}

HWND NYXGetApplicationWindowHandle()
{
    return nullptr;
}

void NYXProcessApplicationMessages()
{
    NYXProcessMessages();
}

void NYXHandleApplicationMessage()
{
    NYXHandleMessage();
}

void NYXThrowPluginUnboundFunctionError(const char *name)
{
    NYXThrowExceptionMessage(NYXPluginUnboundFunctionError, ttstr(name));
}

void NYXThrowPluginUnboundFunctionError(const vex_char *name)
{
    NYXThrowExceptionMessage(NYXPluginUnboundFunctionError, ttstr(name));
}

int ZLIB_uncompress(unsigned char *dest, unsigned long *destlen, const unsigned char *source, unsigned long sourcelen)
{
    // destlen holds the room in dest on entry and the number of bytes written on success; the
    // result is zlib's status, Z_OK (0) for success.
    return uncompress(dest, destlen, source, sourcelen);
}

int ZLIB_compress(unsigned char *dest, unsigned long *destlen, const unsigned char *source, unsigned long sourcelen)
{
    // Room of compressBound(sourcelen) bytes in dest is enough for any input.
    return compress(dest, destlen, source, sourcelen);
}

int ZLIB_compress2(unsigned char *dest, unsigned long *destlen, const unsigned char *source, unsigned long sourcelen,
                   int level)
{
    return compress2(dest, destlen, source, sourcelen, level);
}
