// Rectangles, regions and the region node pool.
#include "NYXComplexRect.h"

#include <algorithm>

namespace {
// The callers below pass a temporary that is complete before dest is written, which is what lets
// dest be one of their inputs.
bool StoreUnlessEmpty(tNYXRect *dest, const tNYXRect &r) {
    if (NYXIsRectEmpty(r)) return false;
    if (dest) *dest = r;
    return true;
}
}  // namespace

bool NYXIntersectRect(tNYXRect *dest, const tNYXRect &a, const tNYXRect &b) {
    return StoreUnlessEmpty(dest, tNYXRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                                           std::min(a.bottom, b.bottom)});
}

bool NYXUnionRect(tNYXRect *dest, const tNYXRect &a, const tNYXRect &b) {
    // Empty inputs are not ignored: the zero rectangle joined with {10, 10, 20, 20} gives {0, 0,
    // 20, 20}. That is why code that builds up a bound starts from its first rectangle and not
    // from zero.
    return StoreUnlessEmpty(dest, tNYXRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                                           std::max(a.bottom, b.bottom)});
}

// ---------------------------------------------------------------------------------------------------------
// The node pool. Plain data without a destructor, so that regions destroyed at
// exit in any order can still hand their nodes back.
namespace {
constexpr std::size_t PoolBlock = 256;

struct tNodePool {
    // A stack of free node pointers with room for Allocated entries, so ReturnNode can push
    // without a size check.
    tNYXRegionRect **Free;
    std::size_t FreeCount;
    // Counts the nodes in use as well as the free ones.
    std::size_t Allocated;
};
// Initialised at compile time, so regions built by static constructors can already draw nodes.
constinit tNodePool Pool{nullptr, 0, 0};

// hsBusy stops the nested TakeNode from trying to fill the holder again. hsReleased keeps the
// holder from being refilled during exit, when nobody would hand the node back.
enum tHolderState { hsNone, hsBusy, hsHolding, hsReleased };
constinit tHolderState HolderState = hsNone;

void ReturnNode(tNYXRegionRect *node);

// Keeps the first node ever taken for the whole run, so that the pool is not
// freed and rebuilt every time the last region empties; it hands the node back
// at exit.
struct tNYXRegionRectInitialHolder {
    tNYXRegionRect *Node = nullptr;
    constexpr tNYXRegionRectInitialHolder() = default;
    ~tNYXRegionRectInitialHolder() {
        // If regions are still alive at this point, the pool stays and the last node they return
        // frees it.
        if (Node) ReturnNode(Node);
        Node = nullptr;
        HolderState = hsReleased;
    }
};
constinit tNYXRegionRectInitialHolder InitialHolder;

tNYXRegionRect *TakeNode() {
    if (Pool.FreeCount == 0) {
        // The free list never holds more than every node allocated.
        auto **list = new tNYXRegionRect *[Pool.Allocated + PoolBlock];
        // The new nodes are made before Pool is touched, so a failed allocation leaves the pool as
        // it was.
        std::size_t made = 0;
        try {
            for (; made < PoolBlock; made++) list[made] = new tNYXRegionRect{};
        } catch (...) {
            while (made) delete list[--made];
            delete[] list;
            throw;
        }
        // The old array holds no pointers at this point, because the free count is zero, so there
        // is nothing to copy. Growing from 256 to 512 nodes puts 256 pointers in the new array and
        // leaves room for the 256 still in use.
        delete[] Pool.Free;
        Pool.Free = list;
        Pool.FreeCount = PoolBlock;
        Pool.Allocated += PoolBlock;
    }
    tNYXRegionRect *node = Pool.Free[--Pool.FreeCount];
    // Runs once, on the first node taken. The caller's node is already off the stack, so the
    // nested call gets a different one.
    if (HolderState == hsNone) {
        HolderState = hsBusy;
        InitialHolder.Node = TakeNode();
        HolderState = hsHolding;
    }
    *node = tNYXRegionRect{};
    return node;
}

// The node may be deleted here together with the whole pool, so a caller has to read its links
// first.
void ReturnNode(tNYXRegionRect *node) {
    Pool.Free[Pool.FreeCount++] = node;
    // While the holder keeps its node the counts cannot meet, so this happens only during exit.
    if (Pool.FreeCount == Pool.Allocated) {
        for (std::size_t i = 0; i < Pool.FreeCount; i++) delete Pool.Free[i];
        delete[] Pool.Free;
        Pool = tNodePool{nullptr, 0, 0};
    }
}

// The list order: by top, then by left.
bool Precedes(const tNYXRect &a, const tNYXRect &b) { return a.top < b.top || (a.top == b.top && a.left < b.left); }
bool SameBand(const tNYXRect &a, const tNYXRect &b) { return a.top == b.top && a.bottom == b.bottom; }
bool Contains(const tNYXRect &outer, const tNYXRect &inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}
// Both ends count. Right and bottom edges are exclusive, so an edge equal to the limit is still
// covered.
bool InClosed(vex_int lo, vex_int hi, vex_int v) { return lo <= v && v <= hi; }

// The tight bound of a list of nodes (all zero when there are none).
tNYXRect BoundOf(const tNYXComplexRect &region) {
    tNYXRect bound{0, 0, 0, 0};
    bool first = true;
    region.ForEach([&](const tNYXRect &r) {
        if (first) {
            bound = r;
            first = false;
        } else if (!NYXIsRectEmpty(r)) {
            NYXUnionRect(&bound, bound, r);
        }
    });
    return bound;
}
}  // namespace

std::size_t NYXGetRegionNodesAllocated() { return Pool.Allocated; }
std::size_t NYXGetRegionNodesFree() { return Pool.FreeCount; }

// ---------------------------------------------------------------------------------------------------------
tNYXComplexRect::tNYXComplexRect(const tNYXComplexRect &other) { *this = other; }

// Nodes are copied in list order, so no search or joining is needed. Clearing first would destroy
// the source in a self-assignment, hence the early return.
tNYXComplexRect &tNYXComplexRect::operator=(const tNYXComplexRect &other) {
    if (this == &other) return *this;
    Clear();
    SetNodeCount(other.NodeCount);
    tNYXRegionRect *d = FirstNode;
    other.ForEach([&](const tNYXRect &r) {
        static_cast<tNYXRect &>(*d) = r;
        d = d->Next;
    });
    ExtentValid = false;
    return *this;
}

tNYXComplexRect::~tNYXComplexRect() { Clear(); }

void tNYXComplexRect::Clear() {
    if (FirstNode) {
        tNYXRegionRect *n = FirstNode;
        do {
            // Read before the node goes back, since ReturnNode may delete it.
            tNYXRegionRect *next = n->Next;
            ReturnNode(n);
            n = next;
        } while (n != FirstNode);
    }
    FirstNode = Cursor = WalkNext = nullptr;
    NodeCount = 0;
    Extent = tNYXRect{0, 0, 0, 0};
    ExtentValid = false;
}

// The new nodes are empty and neither the order nor the bound is looked after; the caller has to
// fill them at once, as the assignment operator does.
void tNYXComplexRect::SetNodeCount(std::size_t n) {
    while (NodeCount < n) {
        if (!FirstNode) {
            tNYXRegionRect *node = TakeNode();
            node->Prev = node->Next = node;
            FirstNode = Cursor = node;
            NodeCount = 1;
        } else {
            // The list is circular, so linking after the last node gives a new last node and
            // FirstNode stays.
            LinkAfter(FirstNode->Prev, tNYXRect{0, 0, 0, 0});
        }
    }
    while (NodeCount > n) Remove(FirstNode->Prev);
}

// FirstNode is left alone: a node linked before the first one becomes the last, unless the caller
// moves FirstNode to it as Insert does.
tNYXRegionRect *tNYXComplexRect::LinkBefore(tNYXRegionRect *at, const tNYXRect &rect) {
    tNYXRegionRect *node = TakeNode();
    static_cast<tNYXRect &>(*node) = rect;
    node->Next = at;
    node->Prev = at->Prev;
    at->Prev->Next = node;
    at->Prev = node;
    NodeCount++;
    return node;
}

tNYXRegionRect *tNYXComplexRect::LinkAfter(tNYXRegionRect *at, const tNYXRect &rect) {
    return LinkBefore(at->Next, rect);
}

// Searches from Cursor in whichever direction the rectangle lies, so a run of nearby insertions
// stays cheap. Where it touches a neighbour of the same top and bottom it may widen that node
// instead of adding one. The cached bound is not updated; that is up to the caller.
bool tNYXComplexRect::Insert(const tNYXRect &rect) {
    if (NYXIsRectEmpty(rect)) return false;
    if (!FirstNode) {
        tNYXRegionRect *node = TakeNode();
        static_cast<tNYXRect &>(*node) = rect;
        node->Prev = node->Next = node;
        FirstNode = Cursor = node;
        NodeCount = 1;
        return true;
    }
    tNYXRegionRect *c = Cursor;
    if (Precedes(rect, *c)) {
        for (;;) {
            if (c == FirstNode) {
                // Joins side by side: node {10, 0, 20, 5} and rect {0, 0, 10, 5} become {0, 0, 20,
                // 5}.
                if (SameBand(*c, rect) && c->left == rect.right)
                    c->left = rect.left;
                else
                    FirstNode = LinkBefore(c, rect);
                break;
            }
            if (Precedes(*c->Prev, rect)) {
                if (SameBand(*c, rect) && c->left == rect.right)
                    c->left = rect.left;
                else
                    LinkBefore(c, rect);
                break;
            }
            c = c->Prev;
        }
        Cursor = c;
    } else {
        for (;;) {
            tNYXRegionRect *n = c->Next;
            // The walk has come round to the first node, so c is the last one and the rectangle
            // goes at the end.
            if (n == FirstNode) {
                if (SameBand(*c, rect) && c->right == rect.left)
                    c->right = rect.right;
                else
                    LinkAfter(c, rect);
                Cursor = c;
                break;
            }
            if (Precedes(rect, *n)) {
                Cursor = c;
                if (SameBand(*n, rect) && n->left == rect.right) {
                    n->left = rect.left;
                    // The rectangle fills the gap between two nodes, so three become one: {0, 0,
                    // 10, 5}, {10, 0, 20, 5} and {20, 0, 30, 5} end as {0, 0, 30, 5} in n. Remove
                    // then moves Cursor, and FirstNode if need be, off c.
                    if (SameBand(*c, rect) && c->right == rect.left) {
                        n->left = c->left;
                        Remove(c);
                    }
                } else {
                    LinkAfter(c, rect);
                }
                break;
            }
            c = n;
        }
    }
    return true;
}

void tNYXComplexRect::Remove(tNYXRegionRect *node) {
    // A walk in CutAll may be about to continue at this node, so it is sent to the one after it,
    // or ended if that is the first.
    if (node == WalkNext) WalkNext = node->Next == FirstNode ? nullptr : node->Next;
    if (node->Next == node) {
        FirstNode = Cursor = nullptr;
    } else {
        node->Prev->Next = node->Next;
        node->Next->Prev = node->Prev;
        if (node == FirstNode) FirstNode = node->Next;
        if (node == Cursor) Cursor = node->Prev;
    }
    NodeCount--;
    ReturnNode(node);
}

// Splits the node into up to four pieces. Cutting {10, 10, 20, 20} out of {0, 0, 30, 30} leaves
// top {0, 0, 30, 10}, left {0, 10, 10, 20}, right {20, 10, 30, 20} and bottom {0, 20, 30, 30}.
void tNYXComplexRect::Cut(tNYXRegionRect *node, const tNYXRect &rect) {
    // A copy, because the node is changed or returned further down.
    const tNYXRect n = *node;
    if (!NYXRectsOverlap(n, rect)) return;
    const vex_int mt = std::max(n.top, rect.top), mb = std::min(n.bottom, rect.bottom);
    const bool hastop = n.top < rect.top, hasleft = n.left < rect.left;
    const bool hasright = n.right > rect.right, hasbottom = n.bottom > rect.bottom;
    const tNYXRect top{n.left, n.top, n.right, rect.top};
    const tNYXRect left{n.left, mt, rect.left, mb};
    const tNYXRect right{rect.right, mt, n.right, mb};
    const tNYXRect bottom{n.left, rect.bottom, n.right, n.bottom};
    // The node keeps the top band, or else the left piece; both start where the
    // node starts.
    if (hasleft && hastop) Insert(left);
    if (hasright) Insert(right);
    if (hasbottom) Insert(bottom);
    // The piece kept in the node has the node's old left and top, so its place in the ordered list
    // stays right.
    if (hastop) {
        node->right = top.right;
        node->bottom = top.bottom;
    } else if (hasleft) {
        node->right = left.right;
        node->bottom = left.bottom;
    } else {
        Remove(node);
    }
}

bool tNYXComplexRect::CutAll(const tNYXRect &rect, bool stopifinside, bool checkextent) {
    tNYXRegionRect *n = FirstNode;
    // Nodes are ordered by top, so from the first one that starts at or below rect's bottom none
    // can overlap.
    while (n && n->top < rect.bottom) {
        // Nodes do not overlap each other, so if one holds rect, no earlier node was cut and the
        // region is still whole.
        if (stopifinside && Contains(*n, rect)) return false;
        if (NYXRectsOverlap(*n, rect)) {
            // The cut node touched an edge of the bound, which may have to shrink now.
            if (checkextent && (n->left == Extent.left || n->top == Extent.top || n->right == Extent.right ||
                                n->bottom == Extent.bottom))
                ExtentValid = false;
            // Set before the cut, which can remove this node or join the next one into a new
            // piece. Pieces added by the cut lie outside rect and need no visit.
            WalkNext = n->Next == FirstNode ? nullptr : n->Next;
            Cursor = n;
            Cut(n, rect);
            // The cut may have removed the last node.
            n = FirstNode ? WalkNext : nullptr;
            WalkNext = nullptr;
        } else {
            n = n->Next;
            if (n == FirstNode) break;
        }
    }
    return true;
}

void tNYXComplexRect::MakeExtentCurrent() {
    // An empty region is never marked valid; its bound is recomputed as all zero.
    if (ExtentValid && FirstNode) return;
    Extent = BoundOf(*this);
    ExtentValid = FirstNode != nullptr;
}

const tNYXRect &tNYXComplexRect::GetExtent() {
    MakeExtentCurrent();
    return Extent;
}

void tNYXComplexRect::Or(const tNYXRect &rect) {
    if (NYXIsRectEmpty(rect)) return;
    if (!FirstNode) {
        Insert(rect);
        Extent = rect;
        ExtentValid = true;
        return;
    }
    MakeExtentCurrent();
    // Decided against the old bound, before the next line grows it to include rect.
    const bool apart = !NYXRectsOverlap(rect, Extent);
    NYXUnionRect(&Extent, Extent, rect);
    // What rect covers is cut away and rect is then inserted whole, which keeps the nodes apart.
    // If a node already holds rect nothing is left to do, and the bound has not changed either.
    if (!apart && !CutAll(rect, true, false)) return;
    Insert(rect);
}

void tNYXComplexRect::Or(const tNYXComplexRect &region) {
    if (region.IsEmpty() || &region == this) return;
    MakeExtentCurrent();
    // Only when the bounds overlap can nodes collide, so only then is each rectangle added with
    // the costly cutting Or.
    if (FirstNode && NYXRectsOverlap(Extent, BoundOf(region))) {
        region.ForEach([&](const tNYXRect &r) { Or(r); });
        return;
    }
    Merge(region);
}

void tNYXComplexRect::Merge(const tNYXComplexRect &region) {
    if (region.IsEmpty() || &region == this) return;
    const tNYXRect other = BoundOf(region);
    MakeExtentCurrent();
    if (FirstNode && NYXRectsOverlap(Extent, other)) {
        // Not apart after all: placing the nodes as they are would make them
        // overlap.
        region.ForEach([&](const tNYXRect &r) { Or(r); });
        return;
    }
    if (FirstNode)
        NYXUnionRect(&Extent, Extent, other);
    else
        Extent = other;
    ExtentValid = true;
    // The bounds are apart, so no node can overlap another and plain insertion is enough.
    region.ForEach([&](const tNYXRect &r) { Insert(r); });
}

void tNYXComplexRect::Sub(const tNYXRect &rect) {
    if (NYXIsRectEmpty(rect) || !FirstNode) return;
    MakeExtentCurrent();
    if (!NYXRectsOverlap(rect, Extent)) return;
    // rect spans the full height of the bound, so the bound can be trimmed without looking at the
    // nodes. With Extent {0, 0, 100, 50} and rect {80, -5, 120, 60} the right edge becomes 80. If
    // both sides are covered, nothing remains.
    if (rect.top <= Extent.top && Extent.bottom <= rect.bottom) {
        const bool l = InClosed(rect.left, rect.right, Extent.left);
        const bool r = InClosed(rect.left, rect.right, Extent.right);
        if (l && r) {
            Clear();
            return;
        }
        if (r)
            Extent.right = rect.left;
        else if (l)
            Extent.left = rect.right;
    }
    // The same for a rect that spans the full width, trimming the bottom or the top.
    if (rect.left <= Extent.left && Extent.right <= rect.right) {
        const bool t = InClosed(rect.top, rect.bottom, Extent.top);
        const bool b = InClosed(rect.top, rect.bottom, Extent.bottom);
        if (b && !t)
            Extent.bottom = rect.top;
        else if (t && !b)
            Extent.top = rect.bottom;
    }
    CutAll(rect, false, true);
}

void tNYXComplexRect::Sub(const tNYXComplexRect &region) {
    if (region.IsEmpty() || !FirstNode) return;
    // Walking the list while cutting the same list would not work, and the result is known to be
    // empty.
    if (&region == this) {
        Clear();
        return;
    }
    MakeExtentCurrent();
    if (!NYXRectsOverlap(Extent, BoundOf(region))) return;
    bool valid = true;
    region.ForEach([&](const tNYXRect &r) {
        if (!FirstNode) return;
        // Spares a recomputation of the bound for each rectangle. A bound that is too large still
        // holds all nodes, so the overlap tests stay right; valid remembers whether it must be
        // recomputed at the end.
        ExtentValid = true;
        Sub(r);
        if (!ExtentValid) valid = false;
    });
    ExtentValid = valid && FirstNode;
}

void tNYXComplexRect::And(const tNYXRect &rect) {
    if (!FirstNode) return;
    MakeExtentCurrent();
    if (NYXIsRectEmpty(rect) || !NYXRectsOverlap(rect, Extent)) {
        Clear();
        return;
    }
    // The whole bound lies within rect, so no node would change.
    if (InClosed(rect.left, rect.right, Extent.left) && InClosed(rect.left, rect.right, Extent.right) &&
        InClosed(rect.top, rect.bottom, Extent.top) && InClosed(rect.top, rect.bottom, Extent.bottom))
        return;
    tNYXRegionRect *n = FirstNode;
    // Counts the original nodes instead of watching for FirstNode, which Remove may change on the
    // way.
    for (std::size_t i = NodeCount; i > 0; i--) {
        tNYXRegionRect *next = n->Next;
        // Clips the node in place. Raising tops to rect.top keeps the order by top, but nodes that
        // end up with equal tops may no longer be ordered by left.
        if (!NYXIntersectRect(n, *n, rect)) Remove(n);
        n = next;
    }
    ExtentValid = false;
    MakeExtentCurrent();
}

void tNYXComplexRect::CopyWithOffsets(const tNYXComplexRect &src, const tNYXRect &clip, vex_int dx, vex_int dy) {
    // Adding to the list while walking it would not work, so the source is copied first.
    if (&src == this) {
        const tNYXComplexRect copy(src);
        CopyWithOffsets(copy, clip, dx, dy);
        return;
    }
    // Into a region that already holds rectangles the moved ones may overlap
    // them: add them one by one.
    const bool place = FirstNode == nullptr;
    bool placed = false;
    src.ForEach([&](const tNYXRect &r) {
        tNYXRect moved{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        if (!NYXIntersectRect(&moved, moved, clip)) return;
        if (!place) {
            Or(moved);
            return;
        }
        Insert(moved);
        // The first placed rectangle starts the bound and later ones widen it, since Insert does
        // not maintain it.
        if (placed)
            NYXUnionRect(&Extent, Extent, moved);
        else
            Extent = moved;
        placed = true;
    });
    // If everything was clipped away the region is still empty and has no valid bound. On the
    // other path Or has kept the bound itself.
    if (place) ExtentValid = placed;
}

void tNYXComplexRect::Offset(vex_int dx, vex_int dy) {
    if (!FirstNode) return;
    tNYXRegionRect *n = FirstNode;
    do {
        n->left += dx;
        n->right += dx;
        n->top += dy;
        n->bottom += dy;
        n = n->Next;
    } while (n != FirstNode);
    // The bound moves along with the nodes, so ExtentValid keeps its value.
    Extent.left += dx;
    Extent.right += dx;
    Extent.top += dy;
    Extent.bottom += dy;
}
