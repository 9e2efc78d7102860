/*
 * Queues an input event when the application becomes active or inactive, and at delivery calls the
 * matching handler on the script's System object. Both post functions queue the same event class,
 * differing only in the state it carries, and delivery compares that state with the controller's
 * current one before running script code. A focus change is passed to the controller only when it
 * differs from the state the controller already holds.
 */
#include "NYXApplicationActivation.h"

#include "NYXController.h"
#include "NYXEventHooks.h"
#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXScriptManager.h"
#include "VEXError.h"
#include "VEXInterface.h"
#include "VEXVariant.h"

namespace {

// The owner of every activation event (the application).
char ApplicationOwner;

vex_uint32 ActivationTag()
{
    // Drawn once on first use, so activation and deactivation events carry the same tag and owner.
    static const vex_uint32 tag = NYXNewInputEventTag();
    return tag;
}

void CallHandler(bool activated)
{
    tVEX *engine = NYXGetScriptEngine();
    if (!engine)
        return;
    try
    {
        iVEXDispatch2 *global = engine->GetGlobalNoAddRef();
        tVEXVariant system;
        if (!global || VEXStatusFailed(global->GetMember(0, u"System", nullptr, &system, global)) ||
            system.Type() != VEX_TYPE_OBJECT)
            return;
        // The closure is borrowed from the variant, so system and handler must stay in scope until
        // the call is over.
        tVEXVariantClosure &cls = system.AsObjectClosureNoAddRef();
        if (!cls.Object)
            return;
        tVEXVariant handler;
        const vex_char *name = activated ? u"onActivate" : u"onDeactivate";
        // A null ObjThis means the closure is bound to nothing, so the object itself serves as
        // this. A missing handler, or one that is no object, ends the call silently.
        if (VEXStatusFailed(cls.Object->GetMember(0, name, nullptr, &handler, cls.ObjThis ? cls.ObjThis : cls.Object)) ||
            handler.Type() != VEX_TYPE_OBJECT)
            return;
        tVEXVariantClosure &func = handler.AsObjectClosureNoAddRef();
        if (!func.Object)
            return;
        vex_int32 status = func.Object->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr,
                                                   func.ObjThis ? func.ObjThis : func.Object);
        // Turned into an exception so that a failing handler ends in the log line below.
        if (VEXStatusFailed(status))
            VEXThrowFromErrorCode(status);
    }
    catch (const eVEX &e)
    {
        NYXAddLog(ttstr(u"Error in retrieving System.onActivate/onDeactivate : ") + e.GetMessage());
    }
}

class tNYXOnApplicationActivateEvent : public tNYXBaseInputEvent
{
public:
    explicit tNYXOnApplicationActivateEvent(bool activated)
        : tNYXBaseInputEvent(&ApplicationOwner, ActivationTag()), Activated(activated)
    {
    }
    void Deliver() override
    {
        // a later change of the state, or the controller's end, has made this one stale
        if (NYXControllerExists() && NYXGetController().GetAppActive() == Activated)
            CallHandler(Activated);
    }

private:
    bool Activated;
};

} // namespace

void NYXPostApplicationActivateEvent()
{
    NYXPostInputEvent(new tNYXOnApplicationActivateEvent(true), NYX_IEPT_REPLACE);
}

void NYXPostApplicationDeactivateEvent()
{
    NYXPostInputEvent(new tNYXOnApplicationActivateEvent(false), NYX_IEPT_REPLACE);
}

void NYXOnApplicationFocusChange(bool active)
{
    iNYXController &controller = NYXGetController();
    if (controller.GetAppActive() == active)
        return;
    if (active)
        controller.ApplicationActivate();
    else
        controller.ApplicationDeactivate();
}
