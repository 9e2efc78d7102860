// The pull interface of the sound pipeline (sources and filters) and the segment queue that travels
// with every block: which stretches of the decoder's samples its frames came from and where labels lie.
#pragma once

#include "NYXWaveFormat.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <deque>

// A stretch of decoder samples and the frames it takes in a block after filtering.
struct tNYXWaveSegment
{
    tNYXWaveSegment(vex_int64 start, vex_int64 length) : Start(start), Length(length), FilteredLength(length) {}
    tNYXWaveSegment(vex_int64 start, vex_int64 length, vex_int64 filteredlength)
        : Start(start), Length(length), FilteredLength(filteredlength)
    {
    }
    vex_int64 Start;          // decoder sample position of the first source frame
    vex_int64 Length;         // source frames
    vex_int64 FilteredLength; // frames in the block after filtering
};

// A named sample position. Inside a queue, Offset counts filtered frames from the queue's first frame.
struct tNYXWaveLabel
{
    tNYXWaveLabel() = default;
    tNYXWaveLabel(vex_int64 position, const ttstr &name, vex_int offset)
        : Position(position), Name(name), Offset(offset)
    {
    }
    // The same label with a name record of its own. String records count their owners without atomics,
    // so a label handed to another thread shares no record with the labels it leaves behind.
    tNYXWaveLabel Detached() const { return tNYXWaveLabel(Position, ttstr(Name.c_str()), Offset); }

    vex_int64 Position = 0;
    ttstr Name;
    vex_int Offset = 0;
};

class tNYXWaveSegmentQueue
{
public:
    void Clear();
    // Appends, merging with the last segment when it continues it at the same filtering ratio.
    void Enqueue(const tNYXWaveSegment &segment);
    // Appends the label as it is.
    void Enqueue(const tNYXWaveLabel &label);
    void Enqueue(const std::deque<tNYXWaveSegment> &segments);
    // Appends each label with the queue's present length added to its offset: producers give offsets
    // relative to the frames they append next.
    void Enqueue(const std::deque<tNYXWaveLabel> &labels);
    // The other queue's labels, then its segments.
    void Enqueue(const tNYXWaveSegmentQueue &queue);
    // Becomes a copy of queue whose labels are detached (for a queue handed to another thread).
    void AssignDetached(const tNYXWaveSegmentQueue &queue);
    // Moves the first length frames (and the labels within them) into dest, which is emptied first.
    void Dequeue(tNYXWaveSegmentQueue &dest, vex_int64 length);
    vex_int64 GetFilteredLength() const;
    // Stretches the queue to length frames (segments and label offsets alike).
    void Scale(vex_int64 length);
    // The decoder sample position of a frame of the queue.
    vex_int64 FilteredPositionToDecodePosition(vex_int64 position) const;

    const std::deque<tNYXWaveSegment> &GetSegments() const { return Segments; }
    const std::deque<tNYXWaveLabel> &GetLabels() const { return Labels; }

private:
    std::deque<tNYXWaveSegment> Segments;
    std::deque<tNYXWaveLabel> Labels;
};

// A stage that frames are pulled from: the loop manager, then each filter.
class tNYXSampleAndLabelSource
{
public:
    // Up to samples frames into dest in GetFormat's layout; written below samples means the source has
    // ended. Appends (never clears) the segments and labels of the written frames to segments.
    virtual void Decode(void *dest, vex_uint samples, vex_uint &written, tNYXWaveSegmentQueue &segments) = 0;
    virtual const tNYXWaveFormat &GetFormat() = 0;
    virtual ~tNYXSampleAndLabelSource() = default;
};

// What a filter object offers the wave buffer (through its script property "interface").
class iNYXBasicWaveFilter
{
public:
    // Pulls from source from now on; returns the filter's own output.
    virtual tNYXSampleAndLabelSource *Link(tNYXSampleAndLabelSource *source) = 0;
    // Forgets the source and the buffered data (the chain is torn down).
    virtual void Clear() = 0;
    // Takes over parameters changed since the last decode step.
    virtual void Update() = 0;
    // Drops buffered data and running state, keeping the source (playback restarts).
    virtual void Reset() = 0;

protected:
    ~iNYXBasicWaveFilter() = default;
};
