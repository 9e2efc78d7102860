// The half of a wave sound buffer's native instance that does not depend on the output device: the
// `filters` array and the chain of sample sources built from it, the cached `flags` and `labels` objects,
// and the "onLabel" event. The device half (platform/NYXWaveSoundBuffer.h) derives from it, creates and
// deletes the loop manager, and decodes from the chain's output.
#pragma once

#include "NYXSoundBuffer.h"
#include "NYXWaveSegmentQueue.h"

#include <vector>

class tNYXWaveLoopManager;

class tVEXNI_BaseWaveSoundBuffer : public tVEXNI_SoundBuffer
{
public:
    tVEXNI_BaseWaveSoundBuffer();
    ~tVEXNI_BaseWaveSoundBuffer() override;

    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    // Drops the labels object, lets go of the flags object (which then reads 0) and of the filters array.
    void Invalidate() override;

    // Queues "onLabel" (name) for the owner, when it may receive events. Main thread.
    void InvokeLabelEvent(const ttstr &name);
    // Invalidates the labels object handed out so far; the next read builds a new one.
    void ClearLabelsObject();
    // Builds the chain loop manager -> filters of the array in order; FilterOutput is its end. An element
    // that is not an object raises the conversion error; objects that are no wave filter are left out.
    void RebuildFilterChain();
    void ClearFilterChain();
    void ResetFilters();
    void UpdateFilters();

    // The flags object (made on first use; the buffer keeps its reference). Raises without an owner.
    iVEXDispatch2 *GetWaveFlagsObject();
    // A dictionary of the open file's labels by name, each {name, samplePosition, position (ms)}.
    iVEXDispatch2 *GetLabelsObject();
    iVEXDispatch2 *GetFiltersObject() const { return Filters; }

    tNYXWaveLoopManager *GetLoopManager() const { return LoopManager; }

protected:
    struct tFilterObjectAndInterface
    {
        tVEXVariant Filter; // keeps the filter object alive while it is linked
        iNYXBasicWaveFilter *Interface;
    };

    tNYXWaveLoopManager *LoopManager = nullptr;   // created and deleted by the device half
    tNYXSampleAndLabelSource *FilterOutput = nullptr;

private:
    iVEXDispatch2 *FlagsObject = nullptr;
    iVEXDispatch2 *LabelsObject = nullptr;
    iVEXDispatch2 *Filters = nullptr;
    std::vector<tFilterObjectAndInterface> FilterInterfaces;
};

// The class id of WaveSoundBuffer (-1 before the class object exists).
extern vex_int32 NYXWaveSoundBufferClassID;
// The wave buffer instance behind a WaveSoundBuffer object, or null.
tVEXNI_BaseWaveSoundBuffer *NYXGetBaseWaveSoundBuffer(iVEXDispatch2 *obj);

// Native classes whose instances are wave filters: `getter` answers the filter interface of an instance
// of the class (null: not usable). An element of `filters` counts only when its object holds an instance
// of a registered class. For the PhaseVocoder class and for plug-ins.
using tNYXWaveFilterInterfaceGetter = iNYXBasicWaveFilter *(*)(iVEXNativeInstance *instance);
void NYXRegisterWaveFilterClass(vex_int32 classid, tNYXWaveFilterInterfaceGetter getter);
// The filter interface of a script object, or null when it is no registered wave filter.
iNYXBasicWaveFilter *NYXGetWaveFilterInterface(iVEXDispatch2 *obj);
