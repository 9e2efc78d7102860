// Status, events and fades of sound buffers, and the list the 60 ms timer serves.
#include "NYXSoundBuffer.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr vex_int TimerInterval = 60; // ms of one timer step
constexpr vex_int MaxVolume = 100000;

vex_int Saturate(vex_int64 v)
{
    return static_cast<vex_int>(std::clamp<vex_int64>(v, INT32_MIN, INT32_MAX));
}

const ttstr &StatusChangedName()
{
    static const ttstr name(u"onStatusChanged");
    return name;
}
const ttstr &FadeCompletedName()
{
    static const ttstr name(u"onFadeCompleted");
    return name;
}

// Never destroyed: a buffer that nothing invalidates (one in a cycle of script objects, which outlive
// the engine) stays listed, and reachable, until the process ends.
std::vector<tVEXNI_SoundBuffer *> &BufferList()
{
    static auto *list = new std::vector<tVEXNI_SoundBuffer *>;
    return *list;
}

void (*AfterStep)() = nullptr;
bool TimerExists = false;

} // namespace

const ttstr &NYXGetSoundStatusString(tNYXSoundStatus status)
{
    static const ttstr texts[] = {ttstr(u"unload"), ttstr(u"stop"), ttstr(u"play"), ttstr(u"unknown")};
    // The enum's underlying type is unsigned, so the minimum alone keeps the index inside the
    // table; 3 and above give "unknown".
    return texts[std::min<unsigned>(status, 3)];
}

// --- Base --------------------------------------------------------------------------------------------

vex_int32 tVEXNI_BaseSoundBuffer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object)
{
    // only the first argument counts: the events always call the member "action"
    vex_int32 status = ActionOwner.Construct(std::min<vex_int>(numparams, 1), params);
    if (status < 0)
        return status;
    Owner = object;
    return VEX_STATUS_OK;
}

void tVEXNI_BaseSoundBuffer::Invalidate()
{
    CanDeliverEvents = false;
    // Cancelling needs Owner as its key, so it comes before the pointer is cleared.
    if (Owner)
        NYXCancelSourceEvents(Owner);
    Owner = nullptr;
    ActionOwner.Clear();
    tVEXNativeInstance::Invalidate();
}

void tVEXNI_BaseSoundBuffer::PostStatusChanged(vex_uint32 flags)
{
    tVEXVariant arg(GetStatusString());
    NYXPostEvent(Owner, Owner, StatusChangedName(), 0, flags, 1, &arg);
}

void tVEXNI_BaseSoundBuffer::SetStatus(tNYXSoundStatus status)
{
    if (status == Status)
        return;
    Status = status;
    if (!Owner)
        return;
    // An older status still queued by SetStatusAsync would otherwise arrive after this newer one.
    // If "play" is queued and the status becomes ssStop, only "stop" is delivered.
    NYXCancelSourceEvents(Owner);
    if (CanDeliverEvents)
        PostStatusChanged(NYX_EPT_IMMEDIATE);
}

void tVEXNI_BaseSoundBuffer::SetStatusAsync(tNYXSoundStatus status)
{
    if (status == Status)
        return;
    Status = status;
    if (CanDeliverEvents && Owner)
        PostStatusChanged(NYX_EPT_POST);
}

void tVEXNI_BaseSoundBuffer::Fade(vex_int to, vex_int time, vex_int delay)
{
    if (!Owner)
        return;
    // Tested before the running fade is touched, so a bad call leaves that fade going.
    if (time <= 0 || delay < 0)
        NYXThrowExceptionMessage(NYXInvalidParam);
    if (InFading)
    {
        // The volume stays where the old fade left it and is the starting point for the step
        // computed below.
        StopFade(false, false);
        if (!Owner) // the completion handler invalidated this buffer
            return;
    }
    // in 64 bits: a wide target and a short time must not wrap the step
    DeltaVolume = Saturate((static_cast<vex_int64>(to) - GetVolume()) * TimerInterval / time);
    TargetVolume = to;
    // Whole steps only. From 100000 to 0 over 1000 ms, DeltaVolume is -6000 and FadeCount 16:
    // fifteen steps reach 10000 and the sixteenth sets 0.
    FadeCount = time / TimerInterval;
    BlankLeft = delay;
    InFading = true;
    // A time under 60 ms gives no whole step. Without a delay the fade ends here with an immediate
    // event; with one, TimerBeatHandler ends it once the delay is over.
    if (FadeCount == 0 && BlankLeft == 0)
        StopFade(false, true);
}

void tVEXNI_BaseSoundBuffer::StopFade(bool async, bool settargetvol)
{
    if (!Owner || !InFading)
        return;
    // Cleared before the setter and the event, both of which may run script code: a nested
    // StopFade then returns at once, and a fade started by the completion handler is not cancelled
    // here.
    InFading = false;
    if (settargetvol)
        SetVolume(TargetVolume);
    // the volume setter may have run script code that invalidated this buffer
    if (CanDeliverEvents && Owner)
        NYXPostEvent(Owner, Owner, FadeCompletedName(), 0, async ? NYX_EPT_POST : NYX_EPT_IMMEDIATE, 0, nullptr);
}

void tVEXNI_BaseSoundBuffer::TimerBeatHandler()
{
    if (!Owner || !InFading)
        return;
    // The delay is used up in whole ticks, and the tick that brings it to 0 does not move the
    // volume: 100 ms goes to 40, then to 0, and the third tick makes the first step.
    if (BlankLeft > 0)
    {
        BlankLeft = std::max(BlankLeft - TimerInterval, 0);
        return;
    }
    if (FadeCount <= 1)
    {
        // The last step sets the target itself, which absorbs the rounding of DeltaVolume. The
        // event is queued, so its handler does not run inside the timer walk.
        StopFade(true, true);
        return;
    }
    FadeCount--;
    const vex_int64 v = static_cast<vex_int64>(GetVolume()) + DeltaVolume;
    SetVolume(static_cast<vex_int>(std::clamp<vex_int64>(v, 0, MaxVolume)));
}

// --- The list and its timer --------------------------------------------------------------------------

vex_int32 tVEXNI_SoundBuffer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object)
{
    vex_int32 status = tVEXNI_BaseSoundBuffer::Construct(numparams, params, object);
    if (status >= 0)
        NYXAddSoundBuffer(this);
    return status;
}

void tVEXNI_SoundBuffer::Invalidate()
{
    NYXRemoveSoundBuffer(this);
    tVEXNI_BaseSoundBuffer::Invalidate();
}

void NYXAddSoundBuffer(tVEXNI_SoundBuffer *buffer)
{
    if (BufferList().empty() && !TimerExists)
    {
        NYXStartSoundBufferTimer();
        TimerExists = true;
    }
    BufferList().push_back(buffer);
}

void NYXRemoveSoundBuffer(tVEXNI_SoundBuffer *buffer)
{
    auto &list = BufferList();
    auto it = std::find(list.begin(), list.end(), buffer);
    // A buffer that is not listed is accepted, as when Invalidate follows a failed Construct or is
    // called twice.
    if (it != list.end())
        list.erase(it);
    if (list.empty() && TimerExists)
    {
        NYXStopSoundBufferTimer();
        TimerExists = false;
    }
}

const std::vector<tVEXNI_SoundBuffer *> &NYXGetSoundBufferList()
{
    // This is the live list, not a copy; a caller that runs script code while walking it must copy
    // it first, as NYXSoundBufferTimerTick does.
    return BufferList();
}

bool NYXHasSoundBufferTimer()
{
    return TimerExists;
}

void NYXSetSoundBufferTimerAfterStep(void (*hook)())
{
    AfterStep = hook;
}

void NYXSoundBufferTimerTick()
{
    // a step may run script code that makes or invalidates buffers: walk a copy, skipping those gone since
    const std::vector<tVEXNI_SoundBuffer *> buffers = BufferList();
    for (tVEXNI_SoundBuffer *buffer : buffers)
    {
        const auto &list = BufferList();
        // Until it is found here, the copied pointer is only compared, not followed, since its
        // object may be gone. Buffers added during the walk wait for the next tick.
        if (std::find(list.begin(), list.end(), buffer) != list.end())
            buffer->TimerBeatHandler();
    }
    if (AfterStep)
        AfterStep();
}

// --- Default event methods ---------------------------------------------------------------------------

vex_int32 NYXCallSoundBufferEvent(tVEXNI_BaseSoundBuffer *buffer, tNYXSoundBufferEvent kind, tVEXVariant *result,
                                  vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (!objthis || !buffer)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    tNYXEventAction &action = buffer->GetActionOwner();
    if (!action.HasTarget())
        return VEX_STATUS_OK;
    switch (kind)
    {
    case tNYXSoundBufferEvent::StatusChanged:
    case tNYXSoundBufferEvent::Label:
        if (numparams < 1)
            return VEX_STATUS_BAD_PARAM_COUNT;
        // the status code of the call (no member "action", say) is not the caller's concern
        action.Call(kind == tNYXSoundBufferEvent::Label ? u"onLabel" : u"onStatusChanged", objthis, result,
                    kind == tNYXSoundBufferEvent::Label ? u"name" : u"status", *params[0]);
        break;
    case tNYXSoundBufferEvent::FadeCompleted:
        action.Call(u"onFadeCompleted", objthis, result);
        break;
    }
    return VEX_STATUS_OK;
}

void NYXSoundBufferFadeMember(tVEXNI_BaseSoundBuffer &buffer, tVEXVariant **params, vex_int numparams)
{
    // The first two parameters are read unchecked: the caller must ensure that they exist, as the
    // registration of fade does with its minimum of 2.
    const vex_int delay = numparams >= 3 && params[2]->Type() != VEX_TYPE_VOID ? static_cast<vex_int>(*params[2]) : 0;
    buffer.Fade(static_cast<vex_int>(*params[0]), static_cast<vex_int>(*params[1]), delay);
}

void tVEXNI_VolumePairSoundBuffer::SetVolume(vex_int v) { SetPart(Volume, v); }
void tVEXNI_VolumePairSoundBuffer::SetVolume2(vex_int v) { SetPart(Volume2, v); }

void tVEXNI_VolumePairSoundBuffer::SetPart(vex_int &part, vex_int v)
{
    v = std::clamp(v, 0, 100000);
    // Compared after clamping, so 120000 on a part already at 100000 does not reach ApplyVolume.
    if (v == part)
        return;
    // Stored before ApplyVolume, so that GetCombinedVolume called there gives the new value.
    part = v;
    ApplyVolume();
}
