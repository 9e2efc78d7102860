#include "VEXFrameStack.h"

#include "VEXVariant.h"

tVEXVariantArrayStack *VEXVariantArrayStack = nullptr;
vex_int VEXVariantArrayStackRefCount = 0;

tVEXVariantArrayStack::~tVEXVariantArrayStack()
{
    tBusy busy(*this);
    // Released values may run finalizers, which may run script code: its frames come from the heap
    // while Busy is raised, and the arrays are taken out of the list before they go.
    UsedSegments = 0;
    SetCurrent();
    while (!Segments.empty())
    {
        tVEXVariant *array = Segments.back().Array;
        Segments.pop_back();
        delete[] array;
    }
}

bool tVEXVariantArrayStack::IsInCurrentSegment(const tVEXVariant *frame) const
{
    if (!UsedSegments)
        return false;
    const tVEXVariant *array = Segments[UsedSegments - 1].Array;
    return frame >= array && frame < array + SegmentSize;
}

tVEXVariant *tVEXVariantArrayStack::AllocateSlow(vex_int n)
{
    if (Busy || n >= SegmentSize)
        return new tVEXVariant[static_cast<vex_size>(n)];
    WriteBackCurrent();
    if (!UsedSegments || Segments[UsedSegments - 1].InUse + n > Segments[UsedSegments - 1].Capacity)
        PushSegment(SegmentSize);
    tSegment &current = Segments[UsedSegments - 1];
    tVEXVariant *frame = current.Array + current.InUse;
    current.InUse += n;
    SetCurrent();
    return frame;
}

void tVEXVariantArrayStack::DeallocateSlow(tVEXVariant *frame, vex_int n)
{
    // Where the frame came from is read off the frame itself rather than decided again from the
    // size and the busy counter, which may have changed since the frame was made.
    if (!IsInCurrentSegment(frame))
    {
        delete[] frame;
        return;
    }
    WriteBackCurrent();
    tSegment &current = Segments[UsedSegments - 1];
    current.InUse -= n;
    bool empty = current.InUse <= 0;
    if (empty)
        current.InUse = 0;
    SetCurrent();
    if (empty)
        PopSegment();
}

void tVEXVariantArrayStack::PushSegment(vex_int capacity)
{
    WriteBackCurrent();
    if (UsedSegments >= static_cast<vex_int>(Segments.size()))
    {
        // The list entry is made first, so that a failing array allocation leaves the list as it was.
        Segments.reserve(Segments.size() + 1);
        tVEXVariant *array = new tVEXVariant[SegmentSize];
        Segments.push_back({array, 0, 0});
    }
    tSegment &segment = Segments[UsedSegments++];
    segment.Capacity = capacity < SegmentSize ? capacity : SegmentSize;
    segment.InUse = 0;
    SetCurrent();
}

void tVEXVariantArrayStack::PopSegment()
{
    WriteBackCurrent();
    if (UsedSegments > 0)
        UsedSegments--;
    SetCurrent();
}

void tVEXVariantArrayStack::Compact()
{
    tBusy busy(*this);
    while (static_cast<vex_int>(Segments.size()) > UsedSegments)
    {
        tVEXVariant *array = Segments.back().Array;
        Segments.pop_back();
        delete[] array;
    }
    if (UsedSegments)
    {
        // By index: a finalizer run by a cleared value cannot move the list (it gets heap frames),
        // but the reference is taken again for every slot all the same.
        for (vex_int i = Segments[UsedSegments - 1].InUse; i < SegmentSize; i++)
            Segments[UsedSegments - 1].Array[i].Clear();
    }
    Segments.shrink_to_fit();
    SetCurrent();
}

void VEXCreateVariantArrayStack()
{
    VEXVariantArrayStack = new tVEXVariantArrayStack();
    VEXVariantArrayStackRefCount = 1;
}

void VEXDestroyVariantArrayStack()
{
    // Unhooked first: code run by the values the destruction releases makes a stack of its own.
    tVEXVariantArrayStack *stack = VEXVariantArrayStack;
    VEXVariantArrayStack = nullptr;
    VEXVariantArrayStackRefCount = 0;
    delete stack;
}

void VEXCompactVariantArrayStack()
{
    if (VEXVariantArrayStack)
        VEXVariantArrayStack->Compact();
}
