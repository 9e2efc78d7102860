// The segment queue: each case builds a queue, runs one operation and compares what is left (and
// what was moved out) with the expected segments and label offsets.
#include "sound/NYXWaveSegmentQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tSegs = std::vector<std::vector<vex_int64>>; // {start, length, filtered length}
using tOffsets = std::vector<vex_int>;

// Segments go through Enqueue, so adjacent ones of equal ratio would merge here already; rows that
// need separate segments leave a gap or change the ratio. A label enqueued singly keeps its offset
// as given, even when the queue already has length.
tNYXWaveSegmentQueue Make(const tSegs &segs, const tOffsets &labels = {})
{
    tNYXWaveSegmentQueue q;
    for (const auto &s : segs)
        q.Enqueue(tNYXWaveSegment(s[0], s[1], s[2]));
    for (vex_int o : labels)
        q.Enqueue(tNYXWaveLabel(0, ttstr(u"l"), o));
    return q;
}

// Flattens the segments into number triples, so that a mismatch is printed as plain values.
tSegs SegsOf(const tNYXWaveSegmentQueue &q)
{
    tSegs out;
    for (const tNYXWaveSegment &s : q.GetSegments())
        out.push_back({s.Start, s.Length, s.FilteredLength});
    return out;
}

tOffsets OffsetsOf(const tNYXWaveSegmentQueue &q)
{
    tOffsets out;
    for (const tNYXWaveLabel &l : q.GetLabels())
        out.push_back(l.Offset);
    return out;
}

struct tCase
{
    const char *What;
    tSegs Segments;
    tOffsets Labels;
    // Gets the queue under test first and the destination queue second; rows that move nothing out
    // ignore the second, and their moved lists stay empty.
    std::function<void(tNYXWaveSegmentQueue &, tNYXWaveSegmentQueue &)> Operation;
    tSegs LeftSegments;
    tOffsets LeftLabels;
    tSegs MovedSegments;
    tOffsets MovedLabels;
};

void EnqueueSeg(tNYXWaveSegmentQueue &q, vex_int64 s, vex_int64 l, vex_int64 f) { q.Enqueue(tNYXWaveSegment(s, l, f)); }

// Lengths count decoded frames, filtered lengths the frames after stretching. A merge needs both
// contiguity and an equal ratio: 150 to 5 differs from 150 to 150, so it starts a new segment.
// Dequeue counts filtered frames: taking 25 of the 50 in {1000, 100, 50} uses half of its 100
// decoded frames, so the rest starts at 1050. Labels left behind are rebased, 120 becoming 20
// after 100 frames are taken.
const tCase Cases[] = {
    {"contiguous segments of one ratio merge", {{0, 100, 100}}, {},
     [](auto &q, auto &) { EnqueueSeg(q, 100, 50, 50); }, {{0, 150, 150}}, {}, {}, {}},
    {"another ratio is a new segment", {{0, 150, 150}}, {}, [](auto &q, auto &) { EnqueueSeg(q, 150, 10, 5); },
     {{0, 150, 150}, {150, 10, 5}}, {}, {}, {}},
    {"a gap is a new segment", {{0, 150, 150}}, {}, [](auto &q, auto &) { EnqueueSeg(q, 300, 10, 10); },
     {{0, 150, 150}, {300, 10, 10}}, {}, {}, {}},
    {"two empty segments count as the same ratio", {{5, 0, 0}}, {}, [](auto &q, auto &) { EnqueueSeg(q, 5, 0, 0); },
     {{5, 0, 0}}, {}, {}, {}},
    {"label list offsets count from the queue's length", {{0, 30, 30}}, {7},
     [](auto &q, auto &) {
         // A list is placed after what the queue holds: offset 5 behind 30 filtered frames becomes
         // 35, while the label at 7 stays where it was.
         std::deque<tNYXWaveLabel> l{tNYXWaveLabel(0, ttstr(u"x"), 5)};
         q.Enqueue(l);
     },
     {{0, 30, 30}}, {7, 35}, {}, {}},
    {"another queue: its labels shifted, then its segments", {{0, 30, 30}}, {},
     [](auto &q, auto &) { q.Enqueue(Make({{30, 10, 10}}, {4})); }, {{0, 40, 40}}, {34}, {}, {}},
    {"dequeue part of a segment", {{0, 150, 150}}, {}, [](auto &q, auto &d) { q.Dequeue(d, 120); },
     {{120, 30, 30}}, {}, {{0, 120, 120}}, {}},
    {"dequeue part of a stretched segment", {{1000, 100, 50}}, {}, [](auto &q, auto &d) { q.Dequeue(d, 25); },
     {{1050, 50, 25}}, {}, {{1000, 50, 25}}, {}},
    {"dequeue more than there is", {{0, 100, 100}, {500, 100, 100}}, {10, 150},
     [](auto &q, auto &d) { q.Dequeue(d, 300); }, {}, {}, {{0, 100, 100}, {500, 100, 100}}, {10, 150}},
    {"dequeue splits the labels", {{0, 200, 200}}, {50, 120}, [](auto &q, auto &d) { q.Dequeue(d, 100); },
     {{100, 100, 100}}, {20}, {{0, 100, 100}}, {50}},
    {"dequeue empties the destination first", {{0, 10, 10}}, {}, [](auto &q, auto &d) {
         // The destination starts with a segment and a label of its own; neither may show up among
         // the moved ones.
         d = Make({{77, 1, 1}}, {3});
         q.Dequeue(d, 5);
     },
     {{5, 5, 5}}, {}, {{0, 5, 5}}, {}},
    {"scale moves the boundaries", {{0, 100, 100}, {1000, 100, 100}, {2000, 100, 100}}, {101},
     [](auto &q, auto &) { q.Scale(200); }, {{0, 100, 66}, {1000, 100, 67}, {2000, 100, 67}}, {67}, {}, {}},
    {"scale drops segments left with no frames", {{0, 1, 1}, {1, 100, 50}}, {},
     [](auto &q, auto &) { q.Scale(20); }, {{1, 100, 20}}, {}, {}, {}},
    {"scale of an empty queue", {}, {3}, [](auto &q, auto &) { q.Scale(50); }, {}, {3}, {}, {}},
    {"a detached copy replaces what the destination held", {{0, 100, 100}, {500, 30, 60}}, {10, 150},
     [](auto &q, auto &d) {
         d = Make({{77, 1, 1}}, {3});
         d.AssignDetached(q);
     },
     {{0, 100, 100}, {500, 30, 60}}, {10, 150}, {{0, 100, 100}, {500, 30, 60}}, {10, 150}},
};

TEST(SegmentQueueTest, Operations)
{
    for (const tCase &c : Cases)
    {
        // Names the row in failure messages, since all rows share the same assertions.
        SCOPED_TRACE(c.What);
        tNYXWaveSegmentQueue q = Make(c.Segments, c.Labels);
        tNYXWaveSegmentQueue moved;
        c.Operation(q, moved);
        EXPECT_EQ(SegsOf(q), c.LeftSegments);
        EXPECT_EQ(OffsetsOf(q), c.LeftLabels);
        EXPECT_EQ(SegsOf(moved), c.MovedSegments);
        EXPECT_EQ(OffsetsOf(moved), c.MovedLabels);
    }
}

// A queue handed to another thread: its labels keep their names and positions, each name in a string
// record of its own (records count their owners without atomics).
TEST(SegmentQueueTest, DetachedCopySharesNoNameRecord)
{
    tNYXWaveSegmentQueue q;
    // One short and one long name, so that both ways a string record can hold its text are
    // covered.
    q.Enqueue(tNYXWaveLabel(40, ttstr(u"short"), 1));
    q.Enqueue(tNYXWaveLabel(90, ttstr(u"a name longer than the short buffer of a string record"), 2));
    tNYXWaveSegmentQueue d;
    d.AssignDetached(q);
    // A fatal check, because the loop below indexes both labels.
    ASSERT_EQ(d.GetLabels().size(), 2u);
    for (size_t i = 0; i < 2; i++)
    {
        const tNYXWaveLabel &from = q.GetLabels()[i], &to = d.GetLabels()[i];
        EXPECT_EQ(to.Name, from.Name);
        EXPECT_EQ(to.Position, from.Position);
        // Equal text at different addresses shows that the record was duplicated; an ordinary
        // shared copy would give the same pointer.
        EXPECT_NE(to.Name.c_str(), from.Name.c_str()) << i;
    }
}

TEST(SegmentQueueTest, FilteredPositionToDecodePosition)
{
    // Position 50 of 100 filtered frames lies halfway through 200 decoded ones, so 1000 + 100 =
    // 1100. Position 100, the very end, gives the end of the segment, 1200. A negative position or
    // an empty queue gives 0. In the last row, 14 is 4 frames into the second segment, and 4 * 3 /
    // 9 rounds down to 1, hence 501.
    const struct
    {
        tSegs Segments;
        vex_int64 Position, Want;
    } cases[] = {
        {{{1000, 200, 100}}, 50, 1100},  {{{1000, 200, 100}}, 99, 1198},  {{{1000, 200, 100}}, 100, 1200},
        {{{1000, 200, 100}}, -1, 0},     {{}, 5, 0},                      {{{0, 10, 10}, {500, 30, 30}}, 15, 505},
        {{{0, 10, 10}, {500, 3, 9}}, 14, 501},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Make(c.Segments).FilteredPositionToDecodePosition(c.Position), c.Want) << c.Position;
}

TEST(SegmentQueueTest, ScaleKeepsTheExactTotal)
{
    for (vex_int64 length : {1, 7, 299, 300, 301, 1000003})
    {
        // The filtered lengths add up to 300. Scaling each alone to 7 and rounding down would give
        // 2 + 0 + 3 = 5. Scaling the running ends 100, 137 and 300 gives 2, 3 and 7, so the
        // segments become 2, 1 and 4 and the total is exact.
        tNYXWaveSegmentQueue q = Make({{0, 100, 100}, {500, 37, 37}, {900, 163, 163}});
        q.Scale(length);
        EXPECT_EQ(q.GetFilteredLength(), length);
    }
}

} // namespace
