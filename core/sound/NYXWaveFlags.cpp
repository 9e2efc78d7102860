/*
 * Exposes the flags of a wave buffer's loop manager to scripts as the properties "0" to "15", with
 * `count` and `reset` beside them. A flags object stores no values, only an unreferenced pointer
 * to its buffer, set in Construct. The script callbacks go through LoopManagerOf, which looks up
 * the instance, its buffer and that buffer's loop manager anew on each call, so they act on
 * whatever loop manager the buffer has at that moment. NYXCreateWaveFlagsObject makes an instance
 * by passing the owner as the one constructor argument.
 */
#include "NYXWaveFlags.h"

#include "NYXMessages.h"
#include "NYXWaveLoopManager.h"
#include "NYXWaveSoundBufferBase.h"

#include <string>

namespace {

class tVEXNC_WaveFlags : public tVEXNativeClass
{
public:
    tVEXNC_WaveFlags();
    tVEXNativeInstance *CreateNativeInstance() override { return new tVEXNI_WaveFlags(); }
    static vex_int32 ClassID;
};
vex_int32 tVEXNC_WaveFlags::ClassID = -1;

// The callers pass __LINE__, so moving them changes the number in the message.
[[noreturn]] void InternalError(vex_int line)
{
    NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core\\sound\\WaveIntf"), line);
}

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_WaveFlags::ClassID, numparams, params, objthis);
}

// The loop manager the flags of `objthis` act on, or null (no buffer, nothing open); -1008 in status
// without a flags instance.
tNYXWaveLoopManager *LoopManagerOf(iVEXDispatch2 *objthis, vex_int32 &status)
{
    tVEXNI_WaveFlags *ni = VEXGetNativeInstanceOf<tVEXNI_WaveFlags>(objthis, tVEXNC_WaveFlags::ClassID);
    status = ni ? VEX_STATUS_OK : VEX_STATUS_NATIVE_CLASS_CRASH;
    return ni && ni->GetBuffer() ? ni->GetBuffer()->GetLoopManager() : nullptr;
}

// With no loop manager there is nothing to clear, and the call still succeeds.
vex_int32 Reset(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    vex_int32 status;
    if (tNYXWaveLoopManager *lm = LoopManagerOf(objthis, status))
        lm->ClearFlags();
    return status;
}

vex_int32 GetCount(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    vex_int32 status;
    // Called only for the status: the count is a constant and is answered even when nothing is
    // open.
    LoopManagerOf(objthis, status);
    if (status >= 0 && result)
        *result = static_cast<vex_int32>(NYX_LOOP_FLAG_COUNT);
    return status;
}

// The property is read-only, but an object without a flags instance reports that error first.
vex_int32 SetCount(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    vex_int32 status;
    LoopManagerOf(objthis, status);
    return status < 0 ? status : VEX_STATUS_ACCESS_DENIED;
}

// The callbacks have no parameter for a flag number, so each flag gets its own instantiation with
// the number built in.
template <vex_int Index>
vex_int32 GetFlag(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    vex_int32 status;
    tNYXWaveLoopManager *lm = LoopManagerOf(objthis, status);
    if (status >= 0 && result)
        *result = static_cast<vex_int32>(lm ? lm->GetFlag(Index) : 0);
    return status;
}

template <vex_int Index>
vex_int32 SetFlag(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    vex_int32 status;
    // The value is converted only when a loop manager exists; otherwise it is ignored unread.
    if (tNYXWaveLoopManager *lm = LoopManagerOf(objthis, status))
        lm->SetFlag(Index, static_cast<vex_int>(value->AsInteger()));
    return status;
}

template <vex_int... I>
void RegisterFlags(tVEXNativeClass *cls, std::integer_sequence<vex_int, I...>)
{
    // The pack expands to one getter and setter pair per index. Names stay null here because the
    // loop builds them: 12 gives '1' and '0' + 12 - 10 = '2'. That scheme holds up to 19.
    const tVEXNativePropertyEntry entries[] = {{nullptr, GetFlag<I>, SetFlag<I>}...};
    for (vex_int i = 0; i < vex_int(sizeof...(I)); i++)
    {
        // the member names "0" .. "15"
        std::u16string name = i < 10 ? std::u16string(1, char16_t(u'0' + i))
                                     : std::u16string{u'1', char16_t(u'0' + i - 10)};
        VEXNativeClassRegisterNCM(cls, name.c_str(), VEXCreateNativeClassProperty(entries[i].Get, entries[i].Set),
                                  u"WaveFlags", VEX_NIT_PROPERTY, 0);
    }
}

tVEXNC_WaveFlags::tVEXNC_WaveFlags() : tVEXNativeClass(ttstr(u"WaveFlags"))
{
    VEXNativeClassSetUp(this, u"WaveFlags", ClassID, Constructor);
    const tVEXNativeMethodEntry methods[] = {{u"reset", Reset}};
    VEXNativeClassRegisterMethods(this, methods, u"WaveFlags");
    const tVEXNativePropertyEntry properties[] = {{u"count", GetCount, SetCount}};
    VEXNativeClassRegisterProperties(this, properties, u"WaveFlags");
    RegisterFlags(this, std::make_integer_sequence<vex_int, NYX_LOOP_FLAG_COUNT>());
}

} // namespace

vex_int32 tVEXNI_WaveFlags::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *obj = VEXClosureTarget(params[0]->AsObjectClosureNoAddRef());
    Buffer = NYXGetBaseWaveSoundBuffer(obj);
    if (!Buffer)
        InternalError(__LINE__);
    return VEX_STATUS_OK;
}

void tVEXNI_WaveFlags::Invalidate()
{
    // Cleared before the base class runs, so a later call through this instance finds no buffer.
    Buffer = nullptr;
    tVEXNativeInstance::Invalidate();
}

tVEXNativeClass *NYXGetWaveFlagsClassObject()
{
    return VEXGetSharedClassObject<tVEXNC_WaveFlags>();
}

iVEXDispatch2 *NYXCreateWaveFlagsObject(iVEXDispatch2 *owner)
{
    tVEXNativeClass *cls = NYXGetWaveFlagsClassObject();
    tVEXVariant arg(owner, nullptr);
    tVEXVariant *params[] = {&arg};
    iVEXDispatch2 *obj = nullptr;
    // A failed status and a missing object both raise, so the caller never receives null.
    if (cls->CreateInstance(0, nullptr, nullptr, &obj, 1, params, cls) < 0 || !obj)
        InternalError(__LINE__);
    return obj;
}

tVEXNI_WaveFlags *NYXGetWaveFlagsInstance(iVEXDispatch2 *obj)
{
    return VEXGetNativeInstanceOf<tVEXNI_WaveFlags>(obj, tVEXNC_WaveFlags::ClassID);
}
