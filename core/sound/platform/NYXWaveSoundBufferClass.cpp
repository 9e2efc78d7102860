// The WaveSoundBuffer script class: its methods and properties over the wave buffer's native instance.
#include "NYXEventAction.h"
#include "NYXMessages.h"
#include "NYXWaveSoundBuffer.h"
#include "NYXPhaseVocoderClass.h"

#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace {

using NI = tVEXNI_WaveSoundBuffer;

// The class object behind the script name: its constructor fills in the members, and every script
// object it creates gets its own new native instance, on which the callbacks below operate.
class tVEXNC_WaveSoundBuffer : public tVEXNativeClass
{
public:
    tVEXNC_WaveSoundBuffer();
    tVEXNativeInstance *CreateNativeInstance() override { return new tVEXNI_WaveSoundBuffer(); }
};

// Finds the native instance behind a script object. The two callbacks here that use it test for
// null and answer VEX_STATUS_NATIVE_CLASS_CRASH, which keeps a member called on a foreign object
// from dereferencing nothing.
NI *Instance(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<NI>(objthis, NYXWaveSoundBufferClassID);
}

// --- Methods ---

template <vex_int MinParams, void (*Operation)(NI &, tVEXVariant **params, vex_int numparams)>
constexpr auto Method = NYXSoundBufferMethod<NI, NYXWaveSoundBufferClassID, MinParams, Operation>;

// Reads params[0] without looking at the count, so it relies on the minimum of 1 given beside it
// in the methods table. An operation that starts using a further argument needs its minimum raised
// there too.
void OpenOp(NI &ni, tVEXVariant **params, vex_int)
{
    ni.Open(ttstr(*params[0]));
}
void PlayOp(NI &ni, tVEXVariant **, vex_int)
{
    ni.Play();
}
void StopOp(NI &ni, tVEXVariant **, vex_int)
{
    ni.Stop();
}
// Passes the argument count on along with the arguments, since the table only fixes a minimum of 2
// and the shared fade code has to know how many really came.
void FadeOp(NI &ni, tVEXVariant **params, vex_int numparams)
{
    NYXSoundBufferFadeMember(ni, params, numparams);
}
void StopFadeOp(NI &ni, tVEXVariant **, vex_int)
{
    ni.StopFade(false, true);
}
void SetPosOp(NI &ni, tVEXVariant **params, vex_int)
{
    ni.SetPos(static_cast<float>(params[0]->AsReal()), static_cast<float>(params[1]->AsReal()),
              static_cast<float>(params[2]->AsReal()));
}

// Works on no instance: the object is ignored and the release concerns the whole process, so a
// call through one buffer affects the others as well. The result is left untouched.
vex_int32 FreeDirectSound(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXReleaseDirectSound();
    return VEX_STATUS_OK;
}

// (buffer address, frames, channels, [ahead]): the samples go to the caller's memory through the
// kernel's copy, so a bad address raises instead of ending the process.
vex_int32 GetVisBuffer(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    NI *ni = Instance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 3)
        return VEX_STATUS_BAD_PARAM_COUNT;
    const vex_uint64 address = static_cast<vex_uint64>(params[0]->AsInteger());
    const vex_int64 frames = params[1]->AsInteger();
    const vex_int64 channels = params[2]->AsInteger();
    // The fourth argument is optional and counts as 0 when left out.
    const vex_int ahead = numparams >= 4 ? static_cast<vex_int>(*params[3]) : 0;
    vex_int copied = 0;
    // The range checks come before the narrowing casts and the allocation: frames must fit a
    // 32-bit integer, and with at most 64 channels the product cannot overflow a 64-bit size_t.
    // Values outside the ranges are no error; nothing is copied and the script receives 0.
    if (frames > 0 && frames <= INT32_MAX && channels > 0 && channels <= 64)
    {
        std::vector<vex_int16> samples;
        samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
        copied = ni->GetVisBuffer(samples.data(), static_cast<vex_int>(frames), ahead, static_cast<vex_int>(channels));
        if (copied > 0)
        {
            // The instance's answer counts frames, not samples, so it is scaled by the channels
            // and the sample size: 512 frames of 2 channels give 512 * 2 * 2 = 2048 bytes. Only
            // this part of the temporary buffer is sent on, even when more frames were asked for.
            const size_t bytes = static_cast<size_t>(copied) * static_cast<size_t>(channels) * sizeof(vex_int16);
            iovec local{samples.data(), bytes};
            iovec remote{reinterpret_cast<void *>(static_cast<uintptr_t>(address)), bytes};
            // The call returns the number of bytes written, or -1 on failure. Comparing with the
            // full size catches a partly writable range as well as a wholly bad address; in both
            // cases the exception leaves before the result is set.
            if (process_vm_writev(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(bytes))
                NYXThrowExceptionMessage(NYXInvalidParam);
        }
    }
    if (result)
        *result = static_cast<vex_int32>(copied);
    return VEX_STATUS_OK;
}

// --- Properties ---

template <tVEXVariant (*Read)(NI &), void (*Write)(NI &, const tVEXVariant &)>
constexpr tVEXNativePropertyEntry Property(const vex_char *name)
{
    return {name, NYXInstancePropertyGet<NI, NYXWaveSoundBufferClassID, Read>,
            NYXInstancePropertySet<NI, NYXWaveSoundBufferClassID, Write>};
}

// Looks for the instance first, so that writing through a wrong object reports that mistake, and
// only a real buffer answers that the property is read-only.
vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    return Instance(objthis) ? VEX_STATUS_ACCESS_DENIED : VEX_STATUS_NATIVE_CLASS_CRASH;
}

// A write to such a property fails with a status. This differs from pairing a reader with
// IgnoreWrite, as totalTime does, where the assignment is accepted and has no effect.
template <tVEXVariant (*Read)(NI &)>
constexpr tVEXNativePropertyEntry ReadOnly(const vex_char *name)
{
    return {name, NYXInstancePropertyGet<NI, NYXWaveSoundBufferClassID, Read>, DenyWrite};
}

// Readers and writers over the instance's own getters and setters, by the value's script type.
template <auto Get>
tVEXVariant ReadInt(NI &ni)
{
    return static_cast<tTVInteger>((ni.*Get)());
}
template <auto Get>
tVEXVariant ReadBool(NI &ni)
{
    return static_cast<bool>((ni.*Get)());
}
template <auto Get>
tVEXVariant ReadReal(NI &ni)
{
    return static_cast<vex_real>((ni.*Get)());
}
// T has to be the exact parameter type of the setter, or the member pointer does not match the
// template: vex_int64 for the positions, vex_int for volume, pan and frequency. The script's
// integer is cast to T without a range check.
template <typename T, void (NI::*Set)(T)>
void WriteInt(NI &ni, const tVEXVariant &v)
{
    (ni.*Set)(static_cast<T>(v.AsInteger()));
}
template <void (NI::*Set)(bool)>
void WriteBool(NI &ni, const tVEXVariant &v)
{
    (ni.*Set)(static_cast<bool>(v));
}
template <void (NI::*Set)(float)>
void WriteReal(NI &ni, const tVEXVariant &v)
{
    (ni.*Set)(static_cast<float>(v.AsReal()));
}
void IgnoreWrite(NI &, const tVEXVariant &) {}
tVEXVariant GetStatus(NI &ni)
{
    return ni.GetStatusString();
}
// The object is given twice, as the value and as its own "this", so that members reached through
// the property run on the flags object and not on the sound buffer.
tVEXVariant GetFlags(NI &ni)
{
    iVEXDispatch2 *obj = ni.GetWaveFlagsObject();
    return tVEXVariant(obj, obj);
}
tVEXVariant GetLabels(NI &ni)
{
    iVEXDispatch2 *obj = ni.GetLabelsObject();
    return tVEXVariant(obj, obj);
}
// Unlike the flags and labels, the filters object is tested for null. The cast gives the null
// pointer its object type, so the script still receives an object value, only an empty one.
tVEXVariant GetFilters(NI &ni)
{
    iVEXDispatch2 *obj = ni.GetFiltersObject();
    return obj ? tVEXVariant(obj, obj) : tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
}
void SetUseVisBuffer(NI &ni, const tVEXVariant &v)
{
    ni.SetUseVisBuffer(v.AsInteger() != 0);
}

// The global properties ignore the object they are called on and go straight to the process-wide
// setting. The result pointer may be null when the caller does not want the value.
vex_int32 GetGlobalVolume(tVEXVariant *result, iVEXDispatch2 *)
{
    if (result)
        *result = static_cast<vex_int32>(NYXGetGlobalVolume());
    return VEX_STATUS_OK;
}
vex_int32 SetGlobalVolume(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetGlobalVolume(static_cast<vex_int32>(value->AsInteger()));
    return VEX_STATUS_OK;
}
vex_int32 GetGlobalFocusMode(tVEXVariant *result, iVEXDispatch2 *)
{
    if (result)
        *result = static_cast<vex_int32>(NYXGetGlobalFocusMode());
    return VEX_STATUS_OK;
}
vex_int32 SetGlobalFocusMode(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetGlobalFocusMode(static_cast<vex_int>(value->AsInteger()));
    return VEX_STATUS_OK;
}

tVEXNC_WaveSoundBuffer::tVEXNC_WaveSoundBuffer() : tVEXNativeClass(ttstr(u"WaveSoundBuffer"))
{
    VEXNativeClassSetUp(this, u"WaveSoundBuffer", NYXWaveSoundBufferClassID,
                        NYXSoundBufferConstructor<NYXWaveSoundBufferClassID>);
    const vex_char *name = u"WaveSoundBuffer";
    // Each minimum covers the highest index its operation reads: setPos reads params[0] to
    // params[2] and so asks for 3.
    const tVEXNativeMethodEntry methods[] = {
        {u"open", Method<1, OpenOp>},
        {u"play", Method<0, PlayOp>},
        {u"stop", Method<0, StopOp>},
        {u"fade", Method<2, FadeOp>},
        {u"stopFade", Method<0, StopFadeOp>},
        {u"setPos", Method<3, SetPosOp>},
    };
    VEXNativeClassRegisterMethods(this, methods, name);
    NYXRegisterSoundBufferEventMethods<NYXWaveSoundBufferClassID>(this, name, true);
    const tVEXNativePropertyEntry properties[] = {
        Property<ReadInt<&NI::GetPosition>, WriteInt<vex_int64, &NI::SetPosition>>(u"position"),
        Property<ReadInt<&NI::GetSamplePosition>, WriteInt<vex_int64, &NI::SetSamplePosition>>(u"samplePosition"),
        Property<ReadBool<&NI::GetPaused>, WriteBool<&NI::SetPaused>>(u"paused"),
        Property<ReadInt<&NI::GetTotalTime>, IgnoreWrite>(u"totalTime"),
        Property<ReadBool<&NI::GetLooping>, WriteBool<&NI::SetLooping>>(u"looping"),
        Property<ReadInt<&NI::GetVolume>, WriteInt<vex_int, &NI::SetVolume>>(u"volume"),
        Property<ReadInt<&NI::GetVolume2>, WriteInt<vex_int, &NI::SetVolume2>>(u"volume2"),
        Property<ReadInt<&NI::GetPan>, WriteInt<vex_int, &NI::SetPan>>(u"pan"),
        Property<ReadReal<&NI::GetPosX>, WriteReal<&NI::SetPosX>>(u"posX"),
        Property<ReadReal<&NI::GetPosY>, WriteReal<&NI::SetPosY>>(u"posY"),
        Property<ReadReal<&NI::GetPosZ>, WriteReal<&NI::SetPosZ>>(u"posZ"),
        ReadOnly<GetStatus>(u"status"),
        Property<ReadInt<&NI::GetFrequency>, WriteInt<vex_int, &NI::SetFrequency>>(u"frequency"),
        ReadOnly<ReadInt<&NI::GetBitsPerSample>>(u"bits"),
        ReadOnly<ReadInt<&NI::GetChannels>>(u"channels"),
        ReadOnly<GetFlags>(u"flags"),
        ReadOnly<GetLabels>(u"labels"),
        ReadOnly<GetFilters>(u"filters"),
    };
    VEXNativeClassRegisterProperties(this, properties, name);
    // Registered as static because the callbacks need no instance; scripts can use them on the
    // class itself.
    const tVEXNativePropertyEntry statics[] = {
        {u"globalVolume", GetGlobalVolume, SetGlobalVolume},
        {u"globalFocusMode", GetGlobalFocusMode, SetGlobalFocusMode},
    };
    VEXNativeClassRegisterProperties(this, statics, name, VEX_FLAG_STATIC);
    // These two are plain callbacks that bypass the Method wrapper: one needs no instance, and the
    // other returns a value and does its own checks of instance and argument count.
    const tVEXNativeMethodEntry devicemethods[] = {
        {u"freeDirectSound", FreeDirectSound},
        {u"getVisBuffer", GetVisBuffer},
    };
    VEXNativeClassRegisterMethods(this, devicemethods, name);
    const tVEXNativePropertyEntry deviceproperties[] = {
        Property<ReadBool<&NI::GetUseVisBuffer>, SetUseVisBuffer>(u"useVisBuffer"),
    };
    VEXNativeClassRegisterProperties(this, deviceproperties, name);
}

} // namespace

tVEXNativeClass *NYXCreateWaveSoundBufferClassObject()
{
    tVEXNativeClass *cls = new tVEXNC_WaveSoundBuffer();
    // the filter class lives on this class object, not in the global object
    tVEXNativeClass *vocoder = NYXCreatePhaseVocoderClassObject();
    // The variant takes its own reference, so the one from creation can be released right after
    // it. Releasing first could destroy the class before it is stored as a member.
    tVEXVariant value(vocoder, nullptr);
    vocoder->Release();
    cls->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY | VEX_FLAG_STATIC, u"PhaseVocoder", nullptr, &value,
                   cls);
    return cls;
}
