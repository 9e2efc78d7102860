// An owner for parsers driven from native code: it answers onScenarioLoad with one fixed text, so
// every scenario the parser loads is that text, and it has no other event method.
#pragma once

#include "VEXObject.h"
#include "VEXString.h"
#include "VEXVariant.h"

class tScenarioTextOwner : public tVEXDispatch
{
public:
    explicit tScenarioTextOwner(const ttstr &text) : Text(text) {}
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (!name || ttstr(name) != ttstr(u"onScenarioLoad"))
            return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
        if (result)
            *result = Text;
        return VEX_STATUS_OK;
    }

private:
    ttstr Text;
};
