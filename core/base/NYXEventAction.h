// The callback side shared by the classes whose events call a script back (Timer, AsyncTrigger): the
// target object given to the constructor and the name of its member to call (by default "action").
#pragma once

#include "VEXInterface.h"
#include "VEXString.h"
#include "VEXVariant.h"

class tNYXEventAction
{
public:
    tNYXEventAction();
    ~tNYXEventAction() { Clear(); }
    tNYXEventAction(const tNYXEventAction &) = delete;
    tNYXEventAction &operator=(const tNYXEventAction &) = delete;

    // The constructor's arguments (target, [member name]): -1004 without a target; a second argument
    // that is not void names the member (the empty text: the target itself is called). The target
    // must be an object value (null accepted); another type raises the conversion error.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params);
    // Drops the target (both references).
    void Clear();

    // The delivery of one event: a new event object of the type, whose target is `source`, passed as
    // the one argument of the member (as this object the target's this object, else the target);
    // nothing without a target. Exceptions go on to the caller.
    vex_int32 Call(const vex_char *type, iVEXDispatch2 *source, tVEXVariant *result);

private:
    tVEXVariantClosure Target;
    ttstr MemberName;
};

// The priority class of an event for a script's mode value: 1 exclusive, 2 idle, anything else normal.
vex_uint32 NYXEventClassOfMode(vex_int mode);
