/*
 * Keeps the device-independent state of a wave buffer: the script's filter array is turned into a
 * linked chain of sample sources starting at the loop manager, and the flags and labels objects
 * are built on first request and cached. RebuildFilterChain collects the filter interfaces through
 * a process-wide registry of native classes, then links them in array order; FilterOutput is the
 * end of that chain and also supplies the sample rate for label times. ClearFilterChain unlinks
 * the filters and leaves FilterOutput null until the next rebuild. The cached labels are a
 * snapshot, so they must be cleared when the loop manager's labels change.
 */
#include "NYXWaveSoundBufferBase.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "NYXWaveFlags.h"
#include "NYXWaveLoopManager.h"
#include "VEXArray.h"
#include "VEXDictionary.h"

#include <mutex>
#include <utility>

vex_int32 NYXWaveSoundBufferClassID = -1;

namespace {

// Guards the list returned by FilterClasses; callers take it before touching the list.
std::mutex FilterClassesLock;
std::vector<std::pair<vex_int32, tNYXWaveFilterInterfaceGetter>> &FilterClasses()
{
    // Being local to the function, the list is constructed on first use, so a registration made
    // during another source file's static initialisation finds it ready.
    static std::vector<std::pair<vex_int32, tNYXWaveFilterInterfaceGetter>> classes;
    return classes;
}

void SetMember(iVEXDispatch2 *obj, const vex_char *name, const tVEXVariant &value)
{
    obj->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &value, obj);
}

} // namespace

tVEXNI_BaseWaveSoundBuffer *NYXGetBaseWaveSoundBuffer(iVEXDispatch2 *obj)
{
    return VEXGetNativeInstanceOf<tVEXNI_BaseWaveSoundBuffer>(obj, NYXWaveSoundBufferClassID);
}

void NYXRegisterWaveFilterClass(vex_int32 classid, tNYXWaveFilterInterfaceGetter getter)
{
    std::lock_guard lock(FilterClassesLock);
    for (auto &entry : FilterClasses())
        if (entry.first == classid)
        {
            // Registering a class id again replaces its getter, so an id has one entry at most.
            entry.second = getter;
            return;
        }
    FilterClasses().emplace_back(classid, getter);
}

iNYXBasicWaveFilter *NYXGetWaveFilterInterface(iVEXDispatch2 *obj)
{
    std::vector<std::pair<vex_int32, tNYXWaveFilterInterfaceGetter>> classes;
    {
        std::lock_guard lock(FilterClassesLock);
        // The getters run on a copy, after the lock is released. The mutex is not recursive, so a
        // getter that registered a class while it was held would deadlock.
        classes = FilterClasses();
    }
    for (const auto &[classid, getter] : classes)
        if (iVEXNativeInstance *ni = VEXGetNativeInstance(obj, classid))
            if (iNYXBasicWaveFilter *filter = getter(ni))
                return filter;
    return nullptr;
}

tVEXNI_BaseWaveSoundBuffer::tVEXNI_BaseWaveSoundBuffer() : Filters(VEXCreateArrayObject()) {}

tVEXNI_BaseWaveSoundBuffer::~tVEXNI_BaseWaveSoundBuffer()
{
    FilterInterfaces.clear();
    if (Filters)
        Filters->Release();
    if (FlagsObject)
        FlagsObject->Release();
    if (LabelsObject)
        LabelsObject->Release();
}

vex_int32 tVEXNI_BaseWaveSoundBuffer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object)
{
    vex_int32 status = tVEXNI_SoundBuffer::Construct(numparams, params, object);
    // Negative statuses are failures and pass through; other results are reported as plain
    // success.
    return status < 0 ? status : VEX_STATUS_OK;
}

void tVEXNI_BaseWaveSoundBuffer::Invalidate()
{
    ClearLabelsObject();
    if (FlagsObject)
    {
        // A script may still hold the flags object, so it is detached from this buffer before the
        // buffer gives up its own reference.
        if (tVEXNI_WaveFlags *flags = NYXGetWaveFlagsInstance(FlagsObject))
            flags->Detach();
        FlagsObject->Release();
        FlagsObject = nullptr;
    }
    if (Filters)
    {
        Filters->Release();
        // With the pointer null the destructor does not release the array a second time, and a
        // later RebuildFilterChain yields the bare loop manager.
        Filters = nullptr;
    }
    tVEXNI_SoundBuffer::Invalidate();
}

void tVEXNI_BaseWaveSoundBuffer::InvokeLabelEvent(const ttstr &name)
{
    iVEXDispatch2 *owner = GetOwnerNoAddRef();
    if (!owner || !GetCanDeliverEvents())
        return;
    static const ttstr eventname(u"onLabel");
    tVEXVariant arg(name);
    NYXPostEvent(owner, owner, eventname, 0, NYX_EPT_POST, 1, &arg);
}

void tVEXNI_BaseWaveSoundBuffer::ClearLabelsObject()
{
    if (!LabelsObject)
        return;
    // Releasing alone would leave a script's reference showing old labels, so the dictionary is
    // invalidated first.
    LabelsObject->InvalidateMember(0, nullptr, nullptr, LabelsObject);
    LabelsObject->Release();
    LabelsObject = nullptr;
}

void tVEXNI_BaseWaveSoundBuffer::RebuildFilterChain()
{
    // This forgets the previous entries without calling Clear on their interfaces;
    // ClearFilterChain is the method that unlinks them.
    FilterInterfaces.clear();
    FilterOutput = LoopManager;
    if (!Filters)
        return;
    tVEXVariant countvalue;
    Filters->GetMember(0, u"count", nullptr, &countvalue, Filters);
    const vex_int64 count = countvalue.AsInteger();
    // Collecting comes before linking, so a non-object element raises while no filter of the new
    // array has been linked yet.
    std::vector<tFilterObjectAndInterface> found;
    for (vex_int64 i = 0; i < count; i++)
    {
        tVEXVariant element;
        Filters->GetMemberByIndex(0, static_cast<vex_int>(i), &element, Filters);
        tVEXVariantClosure &closure = element.AsObjectClosureNoAddRef(); // raises for a non-object
        iVEXDispatch2 *obj = VEXClosureTarget(closure);
        if (!obj)
            VEXThrowNullAccess();
        // only the native instance of a registered filter class is taken: a number an object offers is
        // never used as an address
        if (iNYXBasicWaveFilter *filter = NYXGetWaveFilterInterface(obj))
            found.push_back({element, filter});
    }
    // a filter joins the chain once linked: one that refuses (it serves another buffer) is not
    // cleared later, which would unlink it from that buffer
    for (tFilterObjectAndInterface &entry : found)
    {
        // With filters A and B, A links to the loop manager and B to what A returned, and B's
        // result becomes FilterOutput. If B throws, FilterOutput is still A's result and the list
        // holds A alone.
        FilterOutput = entry.Interface->Link(FilterOutput);
        FilterInterfaces.push_back(std::move(entry));
    }
}

void tVEXNI_BaseWaveSoundBuffer::ClearFilterChain()
{
    FilterOutput = nullptr;
    for (const tFilterObjectAndInterface &entry : FilterInterfaces)
        entry.Interface->Clear();
    FilterInterfaces.clear();
}

void tVEXNI_BaseWaveSoundBuffer::ResetFilters()
{
    for (const tFilterObjectAndInterface &entry : FilterInterfaces)
        entry.Interface->Reset();
}

void tVEXNI_BaseWaveSoundBuffer::UpdateFilters()
{
    for (const tFilterObjectAndInterface &entry : FilterInterfaces)
        entry.Interface->Update();
}

iVEXDispatch2 *tVEXNI_BaseWaveSoundBuffer::GetWaveFlagsObject()
{
    if (FlagsObject)
        return FlagsObject;
    if (!GetOwnerNoAddRef())
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core\\sound\\WaveIntf"), vex_int(__LINE__));
    FlagsObject = NYXCreateWaveFlagsObject(GetOwnerNoAddRef());
    return FlagsObject;
}

iVEXDispatch2 *tVEXNI_BaseWaveSoundBuffer::GetLabelsObject()
{
    if (LabelsObject)
        return LabelsObject;
    LabelsObject = VEXCreateDictionaryObject();
    // With no loop manager or chain the dictionary stays empty, and that empty one is cached too
    // until ClearLabelsObject.
    if (LoopManager && FilterOutput)
    {
        const vex_int64 rate = FilterOutput->GetFormat().SamplesPerSec;
        for (const tNYXWaveLabel &label : LoopManager->GetLabels())
        {
            iVEXDispatch2 *d = VEXCreateDictionaryObject();
            SetMember(d, u"name", tVEXVariant(label.Name));
            SetMember(d, u"samplePosition", tVEXVariant(static_cast<tTVInteger>(label.Position)));
            // Multiplying before dividing keeps fractions of a second: sample 22050 at 44100 Hz
            // gives 500 ms, where dividing first would give 0. A rate of 0 gives position 0
            // instead of a division by zero.
            SetMember(d, u"position", tVEXVariant(static_cast<tTVInteger>(rate ? label.Position * 1000 / rate : 0)));
            // A label without a name has no key to be stored under and is left out.
            if (!label.Name.IsEmpty())
                SetMember(LabelsObject, label.Name.c_str(), tVEXVariant(d, d));
            d->Release();
        }
    }
    return LabelsObject;
}
