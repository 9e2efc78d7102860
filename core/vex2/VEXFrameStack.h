// The shared frame stack: where every script function run takes its registers.
//
// Frames are slices of 1024-variant segments, so that an ordinary call allocates nothing: it moves a
// fill mark forward and back. Segments stay allocated after use (deep call chains that come and go do
// not allocate again) until the stack is compacted. Frames too large for a segment, and frames asked
// for while the stack compacts itself or is being destroyed (a finalizer run from a released value may
// call script code), come from the heap.
//
// The stack is reference-counted: the engine holds a reference while it lives and every running
// function holds one for the length of its run, so the stack outlives the engine while script code is
// still on the machine stack. Main thread only.
#pragma once

#include "VEXTypes.h"
#include "VEXVariant.h"

#include <vector>

class tVEXVariantArrayStack
{
public:
    // Variants per segment; a frame of this size or more is a heap frame.
    static constexpr vex_int SegmentSize = 1024;

    tVEXVariantArrayStack() = default;
    tVEXVariantArrayStack(const tVEXVariantArrayStack &) = delete;
    tVEXVariantArrayStack &operator=(const tVEXVariantArrayStack &) = delete;
    ~tVEXVariantArrayStack();

    // n consecutive variants (n >= 1). Values left in a reused slice by earlier frames are still
    // there: the caller overwrites what it reads.
    tVEXVariant *Allocate(vex_int n)
    {
        // The frame of an ordinary call: a slice of the current segment.
        tSegment *current = Current;
        if (current && !Busy && n < SegmentSize && current->InUse + n <= current->Capacity) [[likely]]
        {
            tVEXVariant *frame = current->Array + current->InUse;
            current->InUse += n;
            return frame;
        }
        return AllocateSlow(n);
    }
    // Gives back the frame of n variants allocated last (frames are given back in reverse order).
    void Deallocate(tVEXVariant *frame, vex_int n)
    {
        tSegment *current = Current;
        if (current && frame >= current->Array && frame < current->Array + SegmentSize && current->InUse > n)
            [[likely]]
        {
            current->InUse -= n;
            return;
        }
        DeallocateSlow(frame, n);
    }

    // Makes the next segment current (reusing its array when it was allocated before), or the
    // previous one.
    void PushSegment(vex_int capacity);
    void PopSegment();

    // Frees the segments not in use and clears the slots above the live frames of the current one.
    void Compact();

    // For diagnostics and tests.
    vex_int GetAllocatedSegmentCount() const { return static_cast<vex_int>(Segments.size()); }
    vex_int GetUsedSegmentCount() const { return UsedSegments; }
    // Variants in use in the current segment (0 when none is in use).
    vex_int GetCurrentSegmentUse() const { return UsedSegments ? Segments[UsedSegments - 1].InUse : 0; }
    // Whether frame lies in the current segment.
    bool IsInCurrentSegment(const tVEXVariant *frame) const;
    bool IsBusy() const { return Busy != 0; }

private:
    tVEXVariant *AllocateSlow(vex_int n);
    void DeallocateSlow(tVEXVariant *frame, vex_int n);

    struct tSegment
    {
        tVEXVariant *Array; // SegmentSize values, made with new[]
        vex_int InUse;
        vex_int Capacity;
    };

    // Raised while the stack compacts itself or is being destroyed.
    struct tBusy
    {
        explicit tBusy(tVEXVariantArrayStack &stack) : Stack(stack) { Stack.Busy++; }
        ~tBusy() { Stack.Busy--; }
        tVEXVariantArrayStack &Stack;
    };

    // Points Current at the last segment in use (null when none); after every change of UsedSegments
    // and of the list's storage.
    void SetCurrent() { Current = UsedSegments ? &Segments[static_cast<vex_size>(UsedSegments - 1)] : nullptr; }

    std::vector<tSegment> Segments; // allocated segments; the first UsedSegments are in use
    vex_int UsedSegments = 0;
    tSegment *Current = nullptr;
    vex_int Busy = 0;
};

// The process-wide stack and its reference count (kept here so that a function run reaches them without
// a call).
extern tVEXVariantArrayStack *VEXVariantArrayStack;
extern vex_int VEXVariantArrayStackRefCount;

// Made by the first reference, destroyed by the release of the last one.
void VEXCreateVariantArrayStack();
void VEXDestroyVariantArrayStack();
inline void VEXAddRefVariantArrayStack()
{
    if (VEXVariantArrayStack) [[likely]]
        VEXVariantArrayStackRefCount++;
    else
        VEXCreateVariantArrayStack();
}
inline void VEXReleaseVariantArrayStack()
{
    if (VEXVariantArrayStack && --VEXVariantArrayStackRefCount <= 0)
        VEXDestroyVariantArrayStack();
}
// Compacts the stack when it exists (the engine's memory compaction and shutdown).
void VEXCompactVariantArrayStack();
// The stack, or null when there is none.
inline tVEXVariantArrayStack *VEXGetVariantArrayStack()
{
    return VEXVariantArrayStack;
}
