// The segment queue. Ratios and mapped positions are computed in extended precision from the exact
// integers, truncating toward zero.
#include "NYXWaveSegmentQueue.h"

#include <cmath>

namespace {

using tExtended = long double;

// Filtered frames per source frame; two undefined ratios (0/0) count as equal.
bool SameRatio(const tNYXWaveSegment &a, const tNYXWaveSegment &b)
{
    // Halving 100 source frames to 50 gives 0.5.
    tExtended ra = tExtended(a.FilteredLength) / tExtended(a.Length);
    tExtended rb = tExtended(b.FilteredLength) / tExtended(b.Length);
    // NaN never compares equal, even to itself, so two empty segments need this test to match.
    if (std::isnan(ra) && std::isnan(rb))
        return true;
    return ra == rb;
}

} // namespace

void tNYXWaveSegmentQueue::Clear()
{
    Segments.clear();
    Labels.clear();
}

void tNYXWaveSegmentQueue::Enqueue(const tNYXWaveSegment &segment)
{
    if (!Segments.empty())
    {
        tNYXWaveSegment &last = Segments.back();
        // Merging needs unbroken source positions as well: 0..99 followed by 100..149 becomes one
        // segment of 150, while a loop jump starts a new one.
        if (last.Start + last.Length == segment.Start && SameRatio(last, segment))
        {
            last.FilteredLength += segment.FilteredLength;
            last.Length += segment.Length;
            return;
        }
    }
    Segments.push_back(segment);
}

void tNYXWaveSegmentQueue::Enqueue(const tNYXWaveLabel &label) { Labels.push_back(label); }

void tNYXWaveSegmentQueue::Enqueue(const std::deque<tNYXWaveSegment> &segments)
{
    for (const tNYXWaveSegment &s : segments)
        Enqueue(s);
}

void tNYXWaveSegmentQueue::Enqueue(const std::deque<tNYXWaveLabel> &labels)
{
    // Taken once, as adding labels does not change the queue's length.
    const vex_int64 base = GetFilteredLength();
    for (const tNYXWaveLabel &l : labels)
    {
        tNYXWaveLabel copy = l;
        copy.Offset = vex_int(vex_uint32(vex_int64(l.Offset) + base)); // 32-bit, as offsets are
        Labels.push_back(copy);
    }
}

void tNYXWaveSegmentQueue::Enqueue(const tNYXWaveSegmentQueue &queue)
{
    // Labels first, while the length is still that of the old contents: behind 1000 frames, an
    // offset of 10 becomes 1010. Appending the segments first would count them in as well.
    Enqueue(queue.Labels);
    Enqueue(queue.Segments);
}

void tNYXWaveSegmentQueue::AssignDetached(const tNYXWaveSegmentQueue &queue)
{
    Segments = queue.Segments;
    Labels.clear();
    for (const tNYXWaveLabel &label : queue.Labels)
        Labels.push_back(label.Detached());
}

// dest must be a different queue, since it is emptied before anything is read.
void tNYXWaveSegmentQueue::Dequeue(tNYXWaveSegmentQueue &dest, vex_int64 length)
{
    dest.Clear();
    vex_int64 remain = length;
    while (!Segments.empty() && remain > 0)
    {
        tNYXWaveSegment &f = Segments.front();
        if (f.FilteredLength <= remain)
        {
            remain -= f.FilteredLength;
            dest.Enqueue(f);
            Segments.pop_front();
            continue;
        }
        // Splits a segment in proportion: 100 source frames filtered to 50, with 20 wanted, yield
        // 40 source frames for dest and leave 60 filtered to 30. Fractions are cut off, so the
        // remainder keeps them.
        vex_int64 n = vex_int64(tExtended(f.Length) / tExtended(f.FilteredLength) * tExtended(remain));
        if (n > 0)
            dest.Enqueue(tNYXWaveSegment(f.Start, n, remain));
        f.Start += n;
        f.Length -= n;
        f.FilteredLength -= remain;
        if (f.Length == 0 || f.FilteredLength == 0)
            Segments.pop_front();
        remain = 0;
    }
    vex_size moved = 0;
    for (tNYXWaveLabel &l : Labels)
    {
        // With length 100, a label at 99 moves with its offset unchanged, and one at 100 stays and
        // becomes 0.
        vex_int64 d = vex_int64(l.Offset) - length;
        if (d < 0)
        {
            dest.Enqueue(l);
            moved++;
        }
        else
            l.Offset = vex_int(d);
    }
    // Erases from the front, which relies on Labels being in offset order.
    Labels.erase(Labels.begin(), Labels.begin() + vex_int64(moved));
}

vex_int64 tNYXWaveSegmentQueue::GetFilteredLength() const
{
    vex_int64 total = 0;
    for (const tNYXWaveSegment &s : Segments)
        total += s.FilteredLength;
    return total;
}

void tNYXWaveSegmentQueue::Scale(vex_int64 length)
{
    // An empty queue has no ratio to scale by, so it is left as it is.
    const vex_int64 total = GetFilteredLength();
    if (total == 0)
        return;
    // Rounds running boundaries instead of single lengths, so errors do not add up: three segments
    // of 1 frame scaled to 10 get boundaries 3, 6 and 10, hence lengths 3, 3 and 4.
    vex_int64 acc = 0, assigned = 0;
    for (tNYXWaveSegment &s : Segments)
    {
        acc += s.FilteredLength;
        double q = double(tExtended(acc) / tExtended(total));
        vex_int64 boundary = vex_int64(tExtended(length) * q);
        s.FilteredLength = boundary - assigned;
        assigned += s.FilteredLength;
    }
    std::deque<tNYXWaveSegment> kept;
    // Shrinking can leave a segment without frames; such segments are dropped.
    for (const tNYXWaveSegment &s : Segments)
        if (s.FilteredLength != 0 && s.Length != 0)
            kept.push_back(s);
    Segments.swap(kept);
    // Uses the total from before scaling, as the label offsets still refer to it.
    double r = double(tExtended(length) / tExtended(total));
    for (tNYXWaveLabel &l : Labels)
        l.Offset = vex_int(vex_int64(tExtended(l.Offset) * r));
}

vex_int64 tNYXWaveSegmentQueue::FilteredPositionToDecodePosition(vex_int64 position) const
{
    vex_int64 acc = 0;
    for (const tNYXWaveSegment &s : Segments)
    {
        // A segment with no filtered frames cannot match, so the division is never by zero. For
        // Start 1000, 200 source frames and 100 filtered, position 25 maps to 1050.
        if (acc <= position && position < acc + s.FilteredLength)
            return vex_int64(tExtended(position - acc) * tExtended(s.Length) / tExtended(s.FilteredLength) +
                             tExtended(s.Start));
        acc += s.FilteredLength;
    }
    // Positions past the end map to the source frame right after the last segment; negative ones
    // and an empty queue give 0.
    if (position < 0 || Segments.empty())
        return 0;
    return Segments.back().Start + Segments.back().Length;
}
