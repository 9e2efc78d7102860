// What every script-visible sound buffer shares: the owning script object, the action owner that receives
// its events, the playing status with "onStatusChanged", and the volume fade with "onFadeCompleted".
// Every constructed buffer is listed; one 60 ms timer, existing exactly while the list is not empty,
// steps the fades of all listed buffers on the main thread. A concrete buffer supplies the volume (scale
// 0..100000) and may extend the timer step, calling the base step as part of its own.
#pragma once

#include "NYXEventAction.h"
#include "VEXNative.h"
#include "VEXString.h"

#include <span>
#include <vector>

enum tNYXSoundStatus : vex_uint8 {
    ssUnload = 0,
    ssStop = 1,
    ssPlay = 2,
};

// "unload", "stop", "play"; "unknown" for any other value.
const ttstr &NYXGetSoundStatusString(tNYXSoundStatus status);

class tVEXNI_BaseSoundBuffer : public tVEXNativeInstance
{
public:
    // (action owner object): -1004 without it; a value that is not an object raises the conversion error.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    // No events from here on: those still queued for the owner are dropped, the action owner is released.
    void Invalidate() override;

    virtual void SetVolume(vex_int volume) = 0;
    virtual vex_int GetVolume() const = 0;
    // One step of the 60 ms timer.
    virtual void TimerBeatHandler();

    iVEXDispatch2 *GetOwnerNoAddRef() const { return Owner; }
    tNYXEventAction &GetActionOwner() { return ActionOwner; }

    tNYXSoundStatus GetStatus() const { return Status; }
    const ttstr &GetStatusString() const { return NYXGetSoundStatusString(Status); }
    // A change drops the buffer's queued events and delivers "onStatusChanged" at once.
    void SetStatus(tNYXSoundStatus status);
    // A change noticed outside a script call: "onStatusChanged" is queued, nothing is dropped.
    void SetStatusAsync(tNYXSoundStatus status);

    // Moves the volume to `to` over `time` ms after `delay` ms. A time below 1 or a negative delay raises
    // "invalid parameter"; a running fade first ends where it stands.
    void Fade(vex_int to, vex_int time, vex_int delay);
    // Ends a running fade, at the target volume when settargetvol, and posts "onFadeCompleted" (queued
    // when async, else at once).
    void StopFade(bool async, bool settargetvol);
    bool GetInFading() const { return InFading; }

    // Whether status, fade and label events reach the owner (cleared by Invalidate; callers that stop
    // buffers without events clear it for a while and put it back).
    bool GetCanDeliverEvents() const { return CanDeliverEvents; }
    void SetCanDeliverEvents(bool on) { CanDeliverEvents = on; }

private:
    void PostStatusChanged(vex_uint32 flags);

    iVEXDispatch2 *Owner = nullptr; // no reference held
    tNYXEventAction ActionOwner;
    tNYXSoundStatus Status = ssUnload;
    bool CanDeliverEvents = true;
    bool InFading = false;
    // the fade: volume it ends on, change per step, steps left, delay left in ms
    vex_int TargetVolume = 0, DeltaVolume = 0, FadeCount = 0, BlankLeft = 0;
};

// The platform layer: a constructed buffer is listed until it is invalidated.
class tVEXNI_SoundBuffer : public tVEXNI_BaseSoundBuffer
{
public:
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;
};

// The buffers with a volume pair and a looping flag (MIDI, CD-DA): the volume heard is
// (volume / 10) x (volume2 / 10) / 1000; a change of either reaches the buffer's ApplyVolume.
class tVEXNI_VolumePairSoundBuffer : public tVEXNI_SoundBuffer
{
public:
    // Clamped to 0..100000.
    void SetVolume(vex_int v) override;
    vex_int GetVolume() const override { return Volume; }
    void SetVolume2(vex_int v);
    vex_int GetVolume2() const { return Volume2; }
    bool GetLooping() const { return Looping; }
    void SetLooping(bool on) { Looping = on; }
    // 0..100000
    vex_int GetCombinedVolume() const { return (Volume / 10) * (Volume2 / 10) / 1000; }

protected:
    virtual void ApplyVolume() = 0;
    bool Looping = false;

private:
    void SetPart(vex_int &part, vex_int v);
    vex_int Volume = 100000, Volume2 = 100000;
};

// The list of constructed, not yet invalidated buffers in order of construction (main thread).
void NYXAddSoundBuffer(tVEXNI_SoundBuffer *buffer);
void NYXRemoveSoundBuffer(tVEXNI_SoundBuffer *buffer);
const std::vector<tVEXNI_SoundBuffer *> &NYXGetSoundBufferList();

// One tick: the timer step of every listed buffer in list order, then the after-step hook.
void NYXSoundBufferTimerTick();
// What runs after the buffers' steps in every tick (the device commits deferred 3D settings); null for
// nothing.
void NYXSetSoundBufferTimerAfterStep(void (*hook)());

// Whether the 60 ms timer exists.
bool NYXHasSoundBufferTimer();

// The platform half: starts and stops the periodic 60 ms callback that leads to NYXSoundBufferTimerTick on
// the main thread.
void NYXStartSoundBufferTimer();
void NYXStopSoundBufferTimer();

// The default event methods every sound buffer class registers: each calls "action" of the buffer's action
// owner with an event object of the method's name (target and source: the this-object), returning what
// "action" returns. onStatusChanged and onLabel put their first parameter into the member "status" or
// "name". -1008 without an instance; nothing at all without an action owner.
enum class tNYXSoundBufferEvent
{
    StatusChanged,
    FadeCompleted,
    Label,
};
vex_int32 NYXCallSoundBufferEvent(tVEXNI_BaseSoundBuffer *buffer, tNYXSoundBufferEvent kind, tVEXVariant *result,
                                  vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);

template <vex_int32 &ClassID, tNYXSoundBufferEvent Kind>
vex_int32 NYXSoundBufferEventMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                    iVEXDispatch2 *objthis)
{
    return NYXCallSoundBufferEvent(VEXGetNativeInstanceOf<tVEXNI_BaseSoundBuffer>(objthis, ClassID), Kind, result,
                                   numparams, params, objthis);
}

// Registers onStatusChanged and onFadeCompleted, and onLabel when withlabel, on a sound buffer class.
template <vex_int32 &ClassID>
void NYXRegisterSoundBufferEventMethods(tVEXNativeClass *cls, const vex_char *classname, bool withlabel)
{
    const tVEXNativeMethodEntry methods[] = {
        {u"onStatusChanged", NYXSoundBufferEventMethod<ClassID, tNYXSoundBufferEvent::StatusChanged>},
        {u"onFadeCompleted", NYXSoundBufferEventMethod<ClassID, tNYXSoundBufferEvent::FadeCompleted>},
        {u"onLabel", NYXSoundBufferEventMethod<ClassID, tNYXSoundBufferEvent::Label>},
    };
    VEXNativeClassRegisterMethods(cls, std::span(methods, withlabel ? 3 : 2), classname);
}

// Script members every sound buffer class shares, over its instance type NI registered under ClassID.
// The constructor makes the native instance; a method needs MinParams parameters (-1004) and answers
// -1008 for an object without such an instance.
template <vex_int32 &ClassID>
vex_int32 NYXSoundBufferConstructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(ClassID, numparams, params, objthis);
}
template <typename NI, vex_int32 &ClassID, vex_int MinParams, void (*Operation)(NI &, tVEXVariant **, vex_int)>
vex_int32 NYXSoundBufferMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    NI *ni = VEXGetNativeInstanceOf<NI>(objthis, ClassID);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < MinParams)
        return VEX_STATUS_BAD_PARAM_COUNT;
    Operation(*ni, params, numparams);
    return VEX_STATUS_OK;
}
// fade(volume, time, delay): the delay is 0 when absent or void.
void NYXSoundBufferFadeMember(tVEXNI_BaseSoundBuffer &buffer, tVEXVariant **params, vex_int numparams);

// The members of a class over a tVEXNI_VolumePairSoundBuffer type NI with Open, Play and Stop: finalize,
// open, play, stop, fade, stopFade, the status and fade events, and the properties position, paused and
// totalTime (void; writing ignored), looping, volume, volume2 and status (read only).
template <typename NI, vex_int32 &ClassID>
struct tNYXVolumePairMembers
{
    template <vex_int MinParams, void (*Operation)(NI &, tVEXVariant **params, vex_int numparams)>
    static constexpr auto Method = NYXSoundBufferMethod<NI, ClassID, MinParams, Operation>;
    static void NoOp(NI &, tVEXVariant **, vex_int) {}
    static void OpenOp(NI &ni, tVEXVariant **params, vex_int) { ni.Open(ttstr(*params[0])); }
    static void PlayOp(NI &ni, tVEXVariant **, vex_int) { ni.Play(); }
    static void StopOp(NI &ni, tVEXVariant **, vex_int) { ni.Stop(); }
    static void FadeOp(NI &ni, tVEXVariant **params, vex_int numparams) { NYXSoundBufferFadeMember(ni, params, numparams); }
    static void StopFadeOp(NI &ni, tVEXVariant **, vex_int) { ni.StopFade(false, true); }

    template <tVEXVariant (*Read)(NI &), void (*Write)(NI &, const tVEXVariant &)>
    static constexpr tVEXNativePropertyEntry Property(const vex_char *name)
    {
        return {name, NYXInstancePropertyGet<NI, ClassID, Read>, NYXInstancePropertySet<NI, ClassID, Write>};
    }
    static tVEXVariant ReadVoid(NI &) { return tVEXVariant(); }
    static void IgnoreWrite(NI &, const tVEXVariant &) {}
    static tVEXVariant ReadLooping(NI &ni) { return ni.GetLooping(); }
    static void WriteLooping(NI &ni, const tVEXVariant &v) { ni.SetLooping(static_cast<bool>(v)); }
    static tVEXVariant ReadVolume(NI &ni) { return static_cast<tTVInteger>(ni.GetVolume()); }
    static void WriteVolume(NI &ni, const tVEXVariant &v) { ni.SetVolume(static_cast<vex_int>(v.AsInteger())); }
    static tVEXVariant ReadVolume2(NI &ni) { return static_cast<tTVInteger>(ni.GetVolume2()); }
    static void WriteVolume2(NI &ni, const tVEXVariant &v) { ni.SetVolume2(static_cast<vex_int>(v.AsInteger())); }
    static tVEXVariant ReadStatus(NI &ni) { return ni.GetStatusString(); }
    static vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *objthis)
    {
        return VEXGetNativeInstanceOf<NI>(objthis, ClassID) ? VEX_STATUS_ACCESS_DENIED : VEX_STATUS_NATIVE_CLASS_CRASH;
    }

    static void Register(tVEXNativeClass *cls, const vex_char *name)
    {
        VEXNativeClassSetUp(cls, name, ClassID, NYXSoundBufferConstructor<ClassID>);
        const tVEXNativeMethodEntry methods[] = {
            {u"finalize", Method<0, NoOp>},   {u"open", Method<1, OpenOp>}, {u"play", Method<0, PlayOp>},
            {u"stop", Method<0, StopOp>},     {u"fade", Method<2, FadeOp>}, {u"stopFade", Method<0, StopFadeOp>},
        };
        VEXNativeClassRegisterMethods(cls, methods, name);
        NYXRegisterSoundBufferEventMethods<ClassID>(cls, name, false);
        const tVEXNativePropertyEntry properties[] = {
            Property<ReadVoid, IgnoreWrite>(u"position"),
            Property<ReadVoid, IgnoreWrite>(u"paused"),
            Property<ReadVoid, IgnoreWrite>(u"totalTime"),
            Property<ReadLooping, WriteLooping>(u"looping"),
            Property<ReadVolume, WriteVolume>(u"volume"),
            Property<ReadVolume2, WriteVolume2>(u"volume2"),
            {u"status", NYXInstancePropertyGet<NI, ClassID, ReadStatus>, DenyWrite},
        };
        VEXNativeClassRegisterProperties(cls, properties, name);
    }
};
