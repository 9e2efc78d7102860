// The VideoOverlay script class: the overlay's binding to its window, its script events and the member
// table (thin adapters over the player half).
#include "NYXVideoOverlay.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "NYXWaveSoundOptions.h"
#include "NYXLayerClass.h"
#include "NYXLayerIntf.h"
#include "NYXWindowIntf.h"
#include "platform/NYXVideoOverlayPlayer.h"

#include <algorithm>
#include <array>

// --- the window's list of overlays ---------------------------------------------------------------------

void tVEXNI_BaseWindow::RegisterVideoOverlay(tVEXNI_BaseVideoOverlay *overlay)
{
    if (std::find(VideoOverlays.begin(), VideoOverlays.end(), overlay) == VideoOverlays.end())
        VideoOverlays.push_back(overlay);
}

void tVEXNI_BaseWindow::UnregisterVideoOverlay(tVEXNI_BaseVideoOverlay *overlay)
{
    VideoOverlays.erase(std::remove(VideoOverlays.begin(), VideoOverlays.end(), overlay), VideoOverlays.end());
}

void tVEXNI_BaseWindow::ReleaseVideoOverlays()
{
    // each overlay leaves the list itself
    while (!VideoOverlays.empty()) {
        tVEXNI_BaseVideoOverlay *overlay = VideoOverlays.front();
        overlay->WindowReleased();
        UnregisterVideoOverlay(overlay);
    }
}

void tVEXNI_BaseWindow::ResetVideoOverlayRectangles()
{
    for (tVEXNI_BaseVideoOverlay *overlay : VideoOverlays)
        if (auto *ov = dynamic_cast<tVEXNI_VideoOverlay *>(overlay)) ov->SetRectangleToVideoOverlay();
}

// --- the platform-independent half ----------------------------------------------------------------------

vex_int32 tVEXNI_BaseVideoOverlay::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner)
{
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    const tVEXVariantClosure &clo = params[0]->AsObjectClosureNoAddRef();
    auto *window = VEXGetNativeInstanceOf<tVEXNI_BaseWindow>(VEXClosureTarget(clo), VEXRegisterNativeClass(u"Window"));
    if (!window) NYXThrowExceptionMessage(NYXSpecifyWindow);
    Window = window;
    window->RegisterVideoOverlay(this);
    WindowObject = clo;
    WindowObject.AddRef();
    Owner = owner;
    return VEX_STATUS_OK;
}

void tVEXNI_BaseVideoOverlay::Invalidate()
{
    if (Owner) NYXCancelSourceEvents(Owner);
    Owner = nullptr;
    ForgetWindow();
}

void tVEXNI_BaseVideoOverlay::ForgetWindow()
{
    if (Window) Window->UnregisterVideoOverlay(this);
    Window = nullptr;
    tVEXVariantClosure old = WindowObject;
    WindowObject = tVEXVariantClosure(nullptr, nullptr);
    old.Release();
}

const ttstr &tVEXNI_BaseVideoOverlay::GetStatusString(vex_uint8 status)
{
    static const std::array<ttstr, 5> texts{ttstr(u"unload"), ttstr(u"stop"), ttstr(u"play"), ttstr(u"pause"),
                                            ttstr(u"unknown")};
    return texts[std::min<size_t>(status, 4)];
}

void tVEXNI_BaseVideoOverlay::ChangeStatus(vex_uint8 status, bool async)
{
    if (status == Status) return;
    Status = status;
    if (!Owner) return;
    NYXCancelSourceEvents(Owner);
    tVEXVariant arg(GetStatusString(status));
    NYXPostEvent(Owner, Owner, ttstr(u"onStatusChanged"), 0, async ? NYX_EPT_POST : NYX_EPT_IMMEDIATE, 1, &arg);
}

void tVEXNI_BaseVideoOverlay::SetStatus(vex_uint8 status)
{
    ChangeStatus(status, false);
}

void tVEXNI_BaseVideoOverlay::SetStatusAsync(vex_uint8 status)
{
    ChangeStatus(status, true);
}

void tVEXNI_BaseVideoOverlay::Fire(const vex_char *name, vex_uint numargs, tVEXVariant *args)
{
    if (Owner) NYXPostEvent(Owner, Owner, ttstr(name), 0, NYX_EPT_IMMEDIATE, numargs, args);
}

void tVEXNI_BaseVideoOverlay::FireCallbackCommandEvent(const ttstr &command, const ttstr &arg)
{
    tVEXVariant args[2] = {tVEXVariant(command), tVEXVariant(arg)};
    Fire(u"onCallbackCommand", 2, args);
}

void tVEXNI_BaseVideoOverlay::FirePeriodEvent(vex_int reason)
{
    tVEXVariant arg(static_cast<vex_int64>(reason));
    Fire(u"onPeriod", 1, &arg);
}

void tVEXNI_BaseVideoOverlay::FireFrameUpdateEvent(vex_int frame)
{
    tVEXVariant arg(static_cast<vex_int64>(frame));
    Fire(u"onFrameUpdate", 1, &arg);
}

// --- the members --------------------------------------------------------------------------------------------

namespace {

vex_int32 VideoOverlayClassID = -1;

tVEXNI_VideoOverlay *OverlayOf(iVEXDispatch2 *objthis)
{
    return objthis ? VEXGetNativeInstanceOf<tVEXNI_VideoOverlay>(objthis, NYXGetVideoOverlayClassID()) : nullptr;
}

#define OVERLAY_PROLOGUE(min)                                                                                \
    tVEXNI_VideoOverlay *ov = OverlayOf(objthis);                                                           \
    if (!ov) return VEX_STATUS_NATIVE_CLASS_CRASH;                                                          \
    if (numparams < (min)) return VEX_STATUS_BAD_PARAM_COUNT;                                               \
    iNYXMoviePlayer *player = ov->GetPlayer();                                                              \
    (void)player

#define OVERLAY_GETTER                                                                                       \
    tVEXNI_VideoOverlay *ov = OverlayOf(objthis);                                                           \
    if (!ov) return VEX_STATUS_NATIVE_CLASS_CRASH;                                                          \
    iNYXMoviePlayer *player = ov->GetPlayer();                                                              \
    (void)player

using tMethod = vex_int32 (*)(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *);

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(NYXGetVideoOverlayClassID(), numparams, params, objthis);
}

template <void (tVEXNI_VideoOverlay::*Op)()>
vex_int32 PlainMethod(tVEXVariant *, vex_int numparams, tVEXVariant **, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(0);
    (ov->*Op)();
    return VEX_STATUS_OK;
}

template <void (tVEXNI_VideoOverlay::*Op)(vex_int, vex_int)>
vex_int32 PairMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(2);
    (ov->*Op)(NYXArgInt(*params[0]), NYXArgInt(*params[1]));
    return VEX_STATUS_OK;
}

vex_int32 open(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(1);
    ov->Open(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 setBounds(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(4);
    ov->SetBounds(NYXRectFromArguments(params, 0));
    return VEX_STATUS_OK;
}

vex_int32 cancelSegmentLoop(tVEXVariant *, vex_int numparams, tVEXVariant **, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(0);
    ov->SetSegmentLoop(-1, -1);
    return VEX_STATUS_OK;
}

vex_int32 setPeriodEvent(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(0);
    if (numparams == 0)
        ov->SetPeriodEvent(-1);
    else if (numparams == 1)
        ov->SetPeriodEvent(NYXArgInt(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 cancelPeriodEvent(tVEXVariant *, vex_int numparams, tVEXVariant **, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(0);
    ov->SetPeriodEvent(-1);
    return VEX_STATUS_OK;
}

vex_int32 selectAudioStream(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(1);
    NYX_MOVIE_CALL(player, SelectAudioStream, NYXArgInt(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 setMixingLayer(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    OVERLAY_PROLOGUE(1);
    ov->SetMixingLayer(NYXLayerFromArgument(*params[0], true));
    return VEX_STATUS_OK;
}

// The default event handlers: an event object with the arguments as members, to the window's "action".
template <const vex_char *Name, vex_int Min, const vex_char *M1, const vex_char *M2>
vex_int32 DefaultHandler(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_VideoOverlay *ov = OverlayOf(objthis);
    if (!ov) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < Min) return VEX_STATUS_BAD_PARAM_COUNT;
    const tVEXVariantClosure &win = ov->GetWindowObject();
    if (!win.Object) return VEX_STATUS_OK;
    iVEXDispatch2 *event = NYXCreateEventObject(Name, objthis, objthis);
    struct tRelease
    {
        iVEXDispatch2 *Object;
        ~tRelease() { Object->Release(); }
    } hold{event};
    const vex_char *members[2] = {M1, M2};
    for (vex_int i = 0; i < 2 && members[i]; i++)
        event->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, members[i], nullptr, params[i], event);
    tVEXVariant arg(event, event);
    tVEXVariant *args[] = {&arg};
    win.Object->CallMember(0, u"action", nullptr, result, 1, args, VEXClosureTarget(win));
    return VEX_STATUS_OK;
}

constexpr vex_char nStatusChanged[] = u"onStatusChanged", nCallbackCommand[] = u"onCallbackCommand",
                   nPeriod[] = u"onPeriod", nFrameUpdate[] = u"onFrameUpdate", mStatus[] = u"status",
                   mCommand[] = u"command", mArg[] = u"arg", mReason[] = u"reason", mFrame[] = u"frame";

// --- properties
vex_int32 ReadOnly(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    return OverlayOf(objthis) ? VEX_STATUS_ACCESS_DENIED : VEX_STATUS_NATIVE_CLASS_CRASH;
}

// A getter of one player slot with an out value of type T; Closed without a player.
template <typename T, auto Slot, long long Closed>
vex_int32 SlotGet(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    T v = static_cast<T>(Closed);
    if (player && player->Table->*Slot) (player->Table->*Slot)(player, &v);
    else v = static_cast<T>(Closed);
    if (result) {
        if constexpr (std::is_floating_point_v<T>) *result = static_cast<double>(v);
        else *result = static_cast<vex_int64>(v);
    }
    return VEX_STATUS_OK;
}

template <typename T, auto Slot>
vex_int32 SlotSet(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    T v;
    if constexpr (std::is_floating_point_v<T>) v = static_cast<T>(value->AsReal());
    else v = static_cast<T>(static_cast<vex_uint32>(value->AsInteger()));
    if (player && player->Table->*Slot) (player->Table->*Slot)(player, v);
    return VEX_STATUS_OK;
}

using tTable = tNYXMoviePlayerTable;

vex_int32 get_position(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    uint64_t v = 0;
    NYX_MOVIE_CALL(player, GetPosition, &v);
    if (result) *result = static_cast<vex_int64>(v);
    return VEX_STATUS_OK;
}
vex_int32 set_position(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    NYX_MOVIE_CALL(player, SetPosition, static_cast<uint64_t>(value->AsInteger()));
    return VEX_STATUS_OK;
}

// A property over the overlay's own state: the getter's value as an integer; the setter gets the value
// converted.
vex_int ToInt(const tVEXVariant &v)
{
    return NYXArgInt(v);
}
bool ToBool(const tVEXVariant &v)
{
    return static_cast<bool>(v);
}
vex_uint8 ToByte(const tVEXVariant &v)
{
    return static_cast<vex_uint8>(v.AsInteger());
}
template <auto Get, auto Set, auto Convert>
struct tOwnProperty
{
    static vex_int32 get(tVEXVariant *result, iVEXDispatch2 *objthis)
    {
        OVERLAY_GETTER;
        if (result) *result = static_cast<vex_int64>((ov->*Get)());
        return VEX_STATUS_OK;
    }
    static vex_int32 set(const tVEXVariant *value, iVEXDispatch2 *objthis)
    {
        OVERLAY_GETTER;
        (ov->*Set)(Convert(*value));
        return VEX_STATUS_OK;
    }
};
using tOV = tVEXNI_VideoOverlay;

template <bool Width>
vex_int32 get_original(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    int32_t w = 0, h = 0;
    NYX_MOVIE_CALL(player, GetVideoSize, &w, &h);
    if (!player) w = h = 0;
    if (result) *result = static_cast<vex_int64>(Width ? w : h);
    return VEX_STATUS_OK;
}

vex_int32 set_frame(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    ov->SetFrame(NYXArgInt(*value));
    return VEX_STATUS_OK;
}

template <int Index>
vex_int32 get_layer(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    if (result) *result = NYXLayerToVariant(ov->GetLayer(Index));
    return VEX_STATUS_OK;
}
template <int Index>
vex_int32 set_layer(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    OVERLAY_GETTER;
    ov->SetLayer(Index, NYXLayerFromArgument(*value, true));
    return VEX_STATUS_OK;
}

// Audio balance and volume: the player keeps DirectSound units, scripts see the engine's ranges.
template <auto GetSlot, auto SetSlot, vex_int32 (*FromDevice)(vex_int32), vex_int32 (*ToDevice)(vex_int32)>
struct tConvertedProperty
{
    static vex_int32 get(tVEXVariant *result, iVEXDispatch2 *objthis)
    {
        OVERLAY_GETTER;
        int32_t v = 0;
        if (player && player->Table->*GetSlot) (player->Table->*GetSlot)(player, &v);
        if (result) *result = static_cast<vex_int64>(FromDevice(v));
        return VEX_STATUS_OK;
    }
    static vex_int32 set(const tVEXVariant *value, iVEXDispatch2 *objthis)
    {
        OVERLAY_GETTER;
        if (player && player->Table->*SetSlot) (player->Table->*SetSlot)(player, ToDevice(NYXArgInt(*value)));
        return VEX_STATUS_OK;
    }
};
using tBalance = tConvertedProperty<&tTable::GetAudioBalance, &tTable::SetAudioBalance, NYXDirectSoundPanToPan,
                                    NYXPanToDirectSoundPan>;
using tVolume = tConvertedProperty<&tTable::GetAudioVolume, &tTable::SetAudioVolume, NYXDirectSoundLevelToVolume,
                                   NYXVolumeToDirectSoundLevel>;

#define METHOD_ROW(name, fn) {u"" name, cmkMethod, fn, nullptr, nullptr}
#define PROPERTY_ROW(name, get, set) {u"" name, cmkProperty, nullptr, get, set}
#define OWN_ROW(name, getter, setter, convert)                                                               \
    PROPERTY_ROW(name, (tOwnProperty<&tOV::getter, &tOV::setter, convert>::get),                              \
                 (tOwnProperty<&tOV::getter, &tOV::setter, convert>::set))
#define SLOT_RO(name, T, slot, closed) PROPERTY_ROW(name, (SlotGet<T, &tTable::slot, closed>), ReadOnly)
#define SLOT_RW(name, T, get, set, closed)                                                                  \
    PROPERTY_ROW(name, (SlotGet<T, &tTable::get, closed>), (SlotSet<T, &tTable::set>))
#define PICTURE_ROWS(name, Name)                                                                            \
    SLOT_RO(name "RangeMin", float, Get##Name##RangeMin, -1),                                               \
    SLOT_RO(name "RangeMax", float, Get##Name##RangeMax, -1),                                               \
    SLOT_RO(name "DefaultValue", float, Get##Name##DefaultValue, -1),                                       \
    SLOT_RO(name "StepSize", float, Get##Name##StepSize, -1),                                               \
    SLOT_RW(name, float, Get##Name, Set##Name, -1)

const tNYXClassMemberRow VideoOverlayMembers[] = {
    METHOD_ROW("finalize", VEXNativeNoOperation),
    {u"VideoOverlay", cmkConstructor, Constructor, nullptr, nullptr},
    METHOD_ROW("open", open),
    METHOD_ROW("play", PlainMethod<&tVEXNI_VideoOverlay::Play>),
    METHOD_ROW("stop", PlainMethod<&tVEXNI_VideoOverlay::Stop>),
    METHOD_ROW("close", PlainMethod<&tVEXNI_VideoOverlay::Close>),
    METHOD_ROW("setPos", PairMethod<&tVEXNI_VideoOverlay::SetPosition>),
    METHOD_ROW("setSize", PairMethod<&tVEXNI_VideoOverlay::SetSize>),
    METHOD_ROW("setBounds", setBounds),
    METHOD_ROW("pause", PlainMethod<&tVEXNI_VideoOverlay::Pause>),
    METHOD_ROW("rewind", PlainMethod<&tVEXNI_VideoOverlay::Rewind>),
    METHOD_ROW("prepare", PlainMethod<&tVEXNI_VideoOverlay::Prepare>),
    METHOD_ROW("setSegmentLoop", PairMethod<&tVEXNI_VideoOverlay::SetSegmentLoop>),
    METHOD_ROW("cancelSegmentLoop", cancelSegmentLoop),
    METHOD_ROW("setPeriodEvent", setPeriodEvent),
    METHOD_ROW("cancelPeriodEvent", cancelPeriodEvent),
    METHOD_ROW("selectAudioStream", selectAudioStream),
    METHOD_ROW("setMixingLayer", setMixingLayer),
    METHOD_ROW("resetMixingLayer", PlainMethod<&tVEXNI_VideoOverlay::ResetMixingLayer>),
    METHOD_ROW("onStatusChanged", (DefaultHandler<nStatusChanged, 1, mStatus, nullptr>)),
    METHOD_ROW("onCallbackCommand", (DefaultHandler<nCallbackCommand, 2, mCommand, mArg>)),
    METHOD_ROW("onPeriod", (DefaultHandler<nPeriod, 1, mReason, nullptr>)),
    METHOD_ROW("onFrameUpdate", (DefaultHandler<nFrameUpdate, 1, mFrame, nullptr>)),
    PROPERTY_ROW("position", get_position, set_position),
    OWN_ROW("left", GetLeft, SetLeft, ToInt),
    OWN_ROW("top", GetTop, SetTop, ToInt),
    OWN_ROW("width", GetWidth, SetWidth, ToInt),
    OWN_ROW("height", GetHeight, SetHeight, ToInt),
    PROPERTY_ROW("originalWidth", get_original<true>, ReadOnly),
    PROPERTY_ROW("originalHeight", get_original<false>, ReadOnly),
    OWN_ROW("visible", GetVisible, SetVisible, ToBool),
    OWN_ROW("loop", GetLoop, SetLoop, ToBool),
    PROPERTY_ROW("frame", (SlotGet<int32_t, &tTable::GetFrame, 0>), set_frame),
    SLOT_RO("fps", double, GetFPS, 0),
    SLOT_RO("numberOfFrame", int32_t, GetNumberOfFrame, 0),
    SLOT_RO("totalTime", int64_t, GetTotalTime, 0),
    PROPERTY_ROW("layer1", get_layer<0>, set_layer<0>),
    PROPERTY_ROW("layer2", get_layer<1>, set_layer<1>),
    OWN_ROW("mode", GetMode, SetMode, ToByte),
    SLOT_RW("playRate", double, GetPlayRate, SetPlayRate, 0),
    PROPERTY_ROW("segmentLoopStartFrame", (tOwnProperty<&tOV::GetSegLoopStartFrame, nullptr, ToInt>::get), ReadOnly),
    PROPERTY_ROW("segmentLoopEndFrame", (tOwnProperty<&tOV::GetSegLoopEndFrame, nullptr, ToInt>::get), ReadOnly),
    OWN_ROW("periodEventFrame", GetPeriodEventFrame, SetPeriodEvent, ToInt),
    PROPERTY_ROW("audioBalance", tBalance::get, tBalance::set),
    PROPERTY_ROW("audioVolume", tVolume::get, tVolume::set),
    SLOT_RO("numberOfAudioStream", int32_t, GetNumberOfAudioStream, 0),
    SLOT_RW("enabledAudioStream", int32_t, GetEnabledAudioStream, SelectAudioStream, -1),
    SLOT_RO("numberOfVideoStream", int32_t, GetNumberOfVideoStream, 0),
    SLOT_RW("enabledVideoStream", int32_t, GetEnabledVideoStream, SelectVideoStream, -1),
    SLOT_RW("mixingMovieAlpha", float, GetMixingMovieAlpha, SetMixingMovieAlpha, 0),
    SLOT_RW("mixingMovieBGColor", uint32_t, GetMixingMovieBGColor, SetMixingMovieBGColor, 0),
    PICTURE_ROWS("contrast", Contrast),
    PICTURE_ROWS("brightness", Brightness),
    PICTURE_ROWS("hue", Hue),
    PICTURE_ROWS("saturation", Saturation),
};

#undef METHOD_ROW
#undef PROPERTY_ROW
#undef OWN_ROW
#undef SLOT_RO
#undef SLOT_RW
#undef PICTURE_ROWS

class tVEXNC_VideoOverlay : public tVEXNativeClass
{
public:
    tVEXNC_VideoOverlay() : tVEXNativeClass(ttstr(u"VideoOverlay"))
    {
        SetClassID(NYXGetVideoOverlayClassID());
        NYXRegisterClassMembers(this, VideoOverlayMembers, u"VideoOverlay");
    }
    tVEXNativeInstance *CreateNativeInstance() override { return new tVEXNI_VideoOverlay(); }
};

} // namespace

vex_int32 NYXGetVideoOverlayClassID()
{
    if (VideoOverlayClassID < 0) VideoOverlayClassID = VEXRegisterNativeClass(u"VideoOverlay");
    return VideoOverlayClassID;
}

tVEXNativeClass *NYXCreateVideoOverlayClassObject()
{
    return new tVEXNC_VideoOverlay();
}
