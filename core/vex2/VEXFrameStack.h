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

#include <cstdint>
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
    tVEXVariant *Allocate(vex_int n) { return n < SegmentSize ? AllocateSmall(n) : AllocateSlow(n); }
    // The same for an n known to be below SegmentSize.
    tVEXVariant *AllocateSmall(vex_int n) { return AllocateSmall(n, static_cast<vex_size>(n) * sizeof(tVEXVariant)); }
    // The same, for a caller that has the size in bytes (n * sizeof(tVEXVariant)) at hand too.
    tVEXVariant *AllocateSmall(vex_int n, vex_size bytes)
    {
        // The frame of an ordinary call: a slice of the current segment (there is none while the stack
        // is busy, and Top and Limit are null).
        std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(Top);
        if (frame + bytes <= reinterpret_cast<std::uintptr_t>(Limit)) [[likely]]
        {
            Top = reinterpret_cast<tVEXVariant *>(frame + bytes);
            return reinterpret_cast<tVEXVariant *>(frame);
        }
        return AllocateSlow(n);
    }
    // Gives back the frame of n variants allocated last (frames are given back in reverse order).
    void Deallocate(tVEXVariant *frame, vex_int n) { Deallocate(frame, frame + n); }
    // The same, for a frame whose end the caller has at hand.
    void Deallocate(tVEXVariant *frame, tVEXVariant *end)
    {
        // The last frame of the current segment, not its first: the segment stays current.
        if (reinterpret_cast<std::uintptr_t>(frame) > reinterpret_cast<std::uintptr_t>(Bottom) && end == Top)
            [[likely]]
        {
            Top = frame;
            return;
        }
        DeallocateSlow(frame, static_cast<vex_int>(end - frame));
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
    vex_int GetCurrentSegmentUse() const
    {
        if (Current)
            return static_cast<vex_int>(Top - Current->Array);
        return UsedSegments ? Segments[static_cast<vex_size>(UsedSegments - 1)].InUse : 0;
    }
    // Whether frame lies in the current segment.
    bool IsInCurrentSegment(const tVEXVariant *frame) const;
    bool IsBusy() const { return Busy != 0; }

private:
    tVEXVariant *AllocateSlow(vex_int n);
    void DeallocateSlow(tVEXVariant *frame, vex_int n);

    struct tSegment
    {
        tVEXVariant *Array; // SegmentSize values, made with new[]
        vex_int InUse;      // of the current segment: as of the last WriteBackCurrent (Top is the fill)
        vex_int Capacity;
    };

    // Raised while the stack compacts itself or is being destroyed.
    struct tBusy
    {
        explicit tBusy(tVEXVariantArrayStack &stack) : Stack(stack)
        {
            Stack.WriteBackCurrent();
            Stack.Busy++;
            Stack.SetCurrent();
        }
        ~tBusy()
        {
            Stack.Busy--;
            Stack.SetCurrent();
        }
        tVEXVariantArrayStack &Stack;
    };

    // Points Current at the last segment in use (null when none, and while the stack is busy), and
    // Bottom, Top and Limit at its array, its fill and its capacity (all null with it); after every
    // change of UsedSegments, of the list's storage, of Busy and of the current segment's entry.
    void SetCurrent()
    {
        Current = UsedSegments && !Busy ? &Segments[static_cast<vex_size>(UsedSegments - 1)] : nullptr;
        Bottom = Current ? Current->Array : nullptr;
        Top = Current ? Current->Array + Current->InUse : nullptr;
        Limit = Current ? Current->Array + Current->Capacity : nullptr;
    }
    // Stores the fill (Top) in the current segment's entry, which the slow ways work on.
    void WriteBackCurrent()
    {
        if (Current)
            Current->InUse = static_cast<vex_int>(Top - Current->Array);
    }

    std::vector<tSegment> Segments; // allocated segments; the first UsedSegments are in use
    vex_int UsedSegments = 0;
    tSegment *Current = nullptr;
    // The current segment's array, its first free variant and the end of its capacity.
    tVEXVariant *Bottom = nullptr;
    tVEXVariant *Top = nullptr;
    tVEXVariant *Limit = nullptr;
    // The tBusy in force; Current is null while there is one.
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
