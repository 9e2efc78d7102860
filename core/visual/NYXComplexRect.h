// Rectangles and regions. A region is a set of non-overlapping, non-empty
// rectangles kept in a circular doubly-linked list ordered by top (and by left
// among equal tops where Insert placed them), with a cached bounding rectangle.
// Nodes come from a process-wide pool. Main thread only: no locks.
#pragma once

#include "VEXTypes.h"
#include "Resampler.h"  // tNYXRect

#include <cstddef>

inline bool NYXIsRectEmpty(const tNYXRect &r) { return r.left >= r.right || r.top >= r.bottom; }
// Each one's left below the other's right and each one's top below the other's
// bottom.
inline bool NYXRectsOverlap(const tNYXRect &a, const tNYXRect &b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Writes the intersection of a and b to dest (when dest is not null) and
// returns true; returns false and leaves dest untouched when the intersection
// is empty. dest may be a or b.
bool NYXIntersectRect(tNYXRect *dest, const tNYXRect &a, const tNYXRect &b);
// The same for the smallest rectangle holding a and b (false, no write, when
// that is empty).
bool NYXUnionRect(tNYXRect *dest, const tNYXRect &a, const tNYXRect &b);

// A region node.
struct tNYXRegionRect : tNYXRect {
    tNYXRegionRect *Prev;
    tNYXRegionRect *Next;
};

// The node pool: nodes allocated so far and nodes on the free list (for
// diagnostics and tests).
std::size_t NYXGetRegionNodesAllocated();
std::size_t NYXGetRegionNodesFree();

class tNYXComplexRect {
public:
    tNYXComplexRect() = default;
    tNYXComplexRect(const tNYXComplexRect &other);
    tNYXComplexRect &operator=(const tNYXComplexRect &other);
    ~tNYXComplexRect();

    void Clear();
    // Grows the list with fresh (zero) nodes at the tail or shrinks it from the
    // tail.
    void SetNodeCount(std::size_t n);
    // Places a rectangle that overlaps no node (the caller makes sure of that);
    // false when it is empty.
    bool Insert(const tNYXRect &rect);
    void Remove(tNYXRegionRect *node);
    // Removes from `node` the part that `rect` covers (they overlap).
    void Cut(tNYXRegionRect *node, const tNYXRect &rect);

    void Or(const tNYXRect &rect);
    void Or(const tNYXComplexRect &region);
    // Adds the rectangles of a region lying apart from this one (when the bounds
    // do overlap it is an Or).
    void Merge(const tNYXComplexRect &region);
    void Sub(const tNYXRect &rect);
    void Sub(const tNYXComplexRect &region);
    void And(const tNYXRect &rect);
    // Adds src's rectangles moved by (dx, dy) and clipped to `clip`.
    void CopyWithOffsets(const tNYXComplexRect &src, const tNYXRect &clip, vex_int dx, vex_int dy);
    void Offset(vex_int dx, vex_int dy);
    const tNYXRect &GetExtent();

    // Iteration: from GetFirstNode() along Next until Next is the first node
    // again (null when empty).
    tNYXRegionRect *GetFirstNode() const { return FirstNode; }
    std::size_t GetCount() const { return NodeCount; }
    bool IsEmpty() const { return FirstNode == nullptr; }
    template <typename F> void ForEach(F &&f) const {
        tNYXRegionRect *n = FirstNode;
        if (!n) return;
        do {
            tNYXRegionRect *next = n->Next;
            f(static_cast<const tNYXRect &>(*n));
            n = next;
        } while (n != FirstNode);
    }
    // The cached bound and whether it is current (for tests).
    bool IsExtentValid() const { return ExtentValid; }

private:
    tNYXRegionRect *FirstNode = nullptr;
    tNYXRegionRect *Cursor = nullptr;
    std::size_t NodeCount = 0;
    tNYXRect Extent{0, 0, 0, 0};
    bool ExtentValid = false;
    // Where a walk over the nodes goes on after a cut (null: the walk ends);
    // Remove moves it past a node that a merge inside the cut takes away.
    tNYXRegionRect *WalkNext = nullptr;

    tNYXRegionRect *LinkBefore(tNYXRegionRect *at, const tNYXRect &rect);
    tNYXRegionRect *LinkAfter(tNYXRegionRect *at, const tNYXRect &rect);
    void MakeExtentCurrent();
    // Cuts every node overlapping rect; with `stopifinside`, a node holding rect
    // stops it (returns false).
    bool CutAll(const tNYXRect &rect, bool stopifinside, bool checkextent);
};
