/*
 * Implements a script object that posts an onFire event to itself and, when that event arrives,
 * forwards it to the action given at construction. The object is both source and target of its
 * events, so cancelling by source removes those still waiting. Changes to caching or mode go
 * through the same cancel, and invalidation cancels before it forgets the owner.
 */
#include "NYXAsyncTrigger.h"

#include "NYXEventAction.h"
#include "NYXEventIntf.h"

namespace {

class tVEXNI_AsyncTrigger : public tVEXNativeInstance
{
public:
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override
    {
        vex_int32 status = Action.Construct(numparams, params);
        if (status < 0)
            return status;
        // Set only once the action has been built, without adding a reference. While Owner is
        // null, Trigger and Cancel do nothing.
        Owner = object;
        return VEX_STATUS_OK;
    }
    void Invalidate() override
    {
        // Must come before Owner is cleared, because Cancel finds the waiting events through it.
        Cancel();
        Owner = nullptr;
        Action.Clear();
        tVEXNativeInstance::Invalidate();
    }

    void Trigger()
    {
        if (!Owner)
            return;
        // Three triggers before a delivery leave one event when cached and three when not.
        if (Cached)
            NYXCancelSourceEvents(Owner); // the earlier "onFire" still waiting
        // not discardable: queued even while events are disabled
        NYXPostEvent(Owner, Owner, ttstr(u"onFire"), 0, NYX_EPT_POST | Mode.GetEventClass(), 0, nullptr);
    }
    void Cancel()
    {
        if (Owner)
            NYXCancelSourceEvents(Owner);
    }

    // The script object this instance belongs to; not counted, and null before construction and
    // after invalidation.
    iVEXDispatch2 *Owner = nullptr;
    tNYXEventAction Action;
    bool Cached = true;
    tNYXEventMode Mode;
};

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_AsyncTrigger::ClassID, numparams, params, objthis);
}

vex_int32 Trigger(tVEXNI_AsyncTrigger &ni, tVEXVariant *)
{
    ni.Trigger();
    return VEX_STATUS_OK;
}

vex_int32 Cancel(tVEXNI_AsyncTrigger &ni, tVEXVariant *)
{
    ni.Cancel();
    return VEX_STATUS_OK;
}

vex_int32 OnFire(tVEXNI_AsyncTrigger &ni, tVEXVariant *result)
{
    // Reached when the posted event is delivered, or when a script calls onFire directly; either
    // way the action runs at once.
    return ni.Action.Call(u"onFire", ni.Owner, result);
}

tVEXVariant GetCached(tVEXNI_AsyncTrigger &ni)
{
    return ni.Cached;
}

// A change of the caching or of the mode drops the waiting event.
void SetCached(tVEXNI_AsyncTrigger &ni, const tVEXVariant &value)
{
    bool cached = static_cast<bool>(value);
    // Assigning the value it already has leaves a waiting event alone.
    if (cached != ni.Cached)
    {
        ni.Cached = cached;
        ni.Cancel();
    }
}

tVEXVariant GetMode(tVEXNI_AsyncTrigger &ni)
{
    return ni.Mode.Get();
}

void SetMode(tVEXNI_AsyncTrigger &ni, const tVEXVariant &value)
{
    if (ni.Mode.Set(value))
        ni.Cancel();
}

// Wraps a function on the instance into the engine's method form. ClassID is not a constant, so it
// is bound as a variable and its value is read when the wrapper runs.
template <vex_int32 (*Operation)(tVEXNI_AsyncTrigger &, tVEXVariant *)>
constexpr auto Method = NYXInstanceMethod<tVEXNI_AsyncTrigger, tVEXNC_AsyncTrigger::ClassID, Operation>;

template <tVEXVariant (*Read)(tVEXNI_AsyncTrigger &), void (*Write)(tVEXNI_AsyncTrigger &, const tVEXVariant &)>
tVEXNativeClassProperty *Property()
{
    return VEXCreateNativeClassProperty(NYXInstancePropertyGet<tVEXNI_AsyncTrigger, tVEXNC_AsyncTrigger::ClassID, Read>,
                                        NYXInstancePropertySet<tVEXNI_AsyncTrigger, tVEXNC_AsyncTrigger::ClassID, Write>);
}

} // namespace

vex_int32 tVEXNC_AsyncTrigger::ClassID = -1;

tVEXNC_AsyncTrigger::tVEXNC_AsyncTrigger() : tVEXNativeClass(ttstr(u"AsyncTrigger"))
{
    const vex_char *cn = u"AsyncTrigger";
    VEXNativeClassSetUp(this, cn, ClassID, Constructor);
    const tVEXNativeMethodEntry methods[] = {
        {u"trigger", Method<Trigger>},
        {u"cancel", Method<Cancel>},
        {u"onFire", Method<OnFire>},
    };
    VEXNativeClassRegisterMethods(this, methods, cn);
    // The two properties are registered one by one, since each needs a getter and setter pair
    // instead of a plain method entry.
    VEXNativeClassRegisterNCM(this, u"cached", Property<GetCached, SetCached>(), cn, VEX_NIT_PROPERTY, 0);
    VEXNativeClassRegisterNCM(this, u"mode", Property<GetMode, SetMode>(), cn, VEX_NIT_PROPERTY, 0);
}

tVEXNativeInstance *tVEXNC_AsyncTrigger::CreateNativeInstance()
{
    return new tVEXNI_AsyncTrigger();
}

tVEXNativeClass *NYXCreateAsyncTriggerClassObject()
{
    return new tVEXNC_AsyncTrigger();
}
