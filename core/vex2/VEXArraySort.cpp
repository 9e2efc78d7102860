// Array sorting. Values are only ever moved (never copied) inside the run, and every loop is bounded
// by the run's ends rather than by what the comparison answered.
#include "VEXArraySort.h"

#include "VEXError.h"
#define VEXVM_VALUE_HELPERS_ONLY // see VEXInterpreterPrivate.h
#include "VEXInterpreterPrivate.h"

#include <bit>
#include <utility>
#include <vector>

namespace {

// Runs this short are finished by insertion sort.
constexpr std::size_t InsertionRun = 16;

using VEXVM::Raw;

// Items change places as their records: a record moved or swapped whole takes its references along,
// with none counted (the value's own move and swap are calls, one for every step of a sort).
void SwapItems(tVEXVariant &a, tVEXVariant &b)
{
    std::swap(Raw(a), Raw(b));
}

// to := from, from := void, for a `to` that is void (an item moved out before).
void MoveItem(tVEXVariant &to, tVEXVariant &from)
{
    if (to.Type() != VEX_TYPE_VOID) {
        to = std::move(from);
        return;
    }
    Raw(to) = Raw(from);
    VEXVM::MakeVoid(from);
}

bool HoldsNoReference(const tVEXVariant &v)
{
    return VEXVM::IsScalarType(Raw(v).vt);
}

// A value of the comparison call (an argument's copy, the answer): made void, copied as its record when
// it holds no reference, and ended without a call when it holds none then.
class tCallValue
{
public:
    tCallValue() : Value() {}
    explicit tCallValue(const tVEXVariant &v) : Value()
    {
        if (HoldsNoReference(v))
            Raw(Value) = Raw(v);
        else
            Value = v;
    }
    ~tCallValue()
    {
        if (!HoldsNoReference(Value))
            Value.~tVEXVariant();
    }
    tCallValue(const tCallValue &) = delete;
    tCallValue &operator=(const tCallValue &) = delete;

    union {
        tVEXVariant Value;
    };
};

// Both strings: their numbers compared; otherwise the values themselves.
bool NumericLess(const tVEXVariant &x, const tVEXVariant &y)
{
    if (x.Type() == VEX_TYPE_STRING && y.Type() == VEX_TYPE_STRING) {
        tVEXVariant a(x), b(y);
        a.tonumber();
        b.tonumber();
        return a.GreaterThan(b);
    }
    return x.GreaterThan(y);
}

// Both strings: compared as strings; otherwise both string forms by code units (the empty text
// first).
bool TextLess(const tVEXVariant &x, const tVEXVariant &y)
{
    if (x.Type() == VEX_TYPE_STRING && y.Type() == VEX_TYPE_STRING) return x.GreaterThan(y);
    const ttstr a(x), b(y);
    return a < b;
}

bool FunctionLess(const tVEXVariantClosure &fn, const tVEXVariant &x, const tVEXVariant &y)
{
    if (!fn.Object) VEXThrowNullAccess();
    // The function gets copies, so whatever it does to its arguments never reaches the items.
    tCallValue a(x), b(y), result;
    tVEXVariant *params[2] = {&a.Value, &b.Value};
    iVEXDispatch2 *objthis = fn.ObjThis ? fn.ObjThis : fn.Object;
    // A script function is run as its CallMember would run it; the order's value keeps it and its
    // this for the length of the sort.
    if (tVEXInterCodeContext *unit = VEXVM::DirectUnit(fn.Object)) {
        VEXVM::RunForNative(unit, objthis, params, 2, &result.Value);
    } else {
        const vex_int32 status = fn.Object->CallMember(0, nullptr, nullptr, &result.Value, 2, params, objthis);
        if (status < 0) VEXThrowFromErrorCode(status);
    }
    if (result.Value.Type() == VEX_TYPE_INTEGER) return Raw(result.Value).Integer != 0;
    return static_cast<bool>(result.Value);
}

class tLess
{
public:
    explicit tLess(const tVEXArraySortOrder &order) : Order(order) {}
    bool operator()(const tVEXVariant &x, const tVEXVariant &y) const { return VEXArraySortLess(Order, x, y); }

private:
    const tVEXArraySortOrder &Order;
};

// Stable insertion sort of a[lo, hi).
void InsertionSort(tVEXVariant *a, std::size_t lo, std::size_t hi, const tLess &less)
{
    for (std::size_t i = lo + 1; i < hi; i++) {
        if (!less(a[i], a[i - 1])) continue;
        tVEXVariant item;
        MoveItem(item, a[i]);
        std::size_t j = i;
        // A raising comparison leaves a[j] void and item lost; the caller discards the run then.
        do {
            MoveItem(a[j], a[j - 1]);
            j--;
        } while (j > lo && less(item, a[j - 1]));
        MoveItem(a[j], item);
    }
}

void MergeSort(tVEXVariant *a, std::size_t n, const tLess &less)
{
    for (std::size_t lo = 0; lo < n; lo += InsertionRun) InsertionSort(a, lo, std::min(n, lo + InsertionRun), less);
    if (n <= InsertionRun) return;

    std::vector<tVEXVariant> buffer(n);
    tVEXVariant *src = a;
    tVEXVariant *dst = buffer.data();
    for (std::size_t width = InsertionRun; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(n, lo + width);
            const std::size_t hi = std::min(n, lo + 2 * width);
            std::size_t i = lo, j = mid, k = lo;
            // Equal items are taken from the left run first: that keeps the sort stable.
            while (i < mid && j < hi) MoveItem(dst[k++], less(src[j], src[i]) ? src[j++] : src[i++]);
            while (i < mid) MoveItem(dst[k++], src[i++]);
            while (j < hi) MoveItem(dst[k++], src[j++]);
        }
        std::swap(src, dst);
        if (width > n / 2) break; // the next width would exceed n
    }
    if (src != a)
        for (std::size_t i = 0; i < n; i++) MoveItem(a[i], src[i]);
}

void SiftDown(tVEXVariant *a, std::size_t root, std::size_t n, const tLess &less)
{
    for (;;) {
        std::size_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && less(a[child], a[child + 1])) child++;
        if (!less(a[root], a[child])) return;
        SwapItems(a[root], a[child]);
        root = child;
    }
}

void HeapSort(tVEXVariant *a, std::size_t n, const tLess &less)
{
    for (std::size_t i = n / 2; i-- > 0;) SiftDown(a, i, n, less);
    for (std::size_t end = n; end-- > 1;) {
        SwapItems(a[0], a[end]);
        SiftDown(a, 0, end, less);
    }
}

// Three-way quicksort of a[lo, hi); a range that keeps failing to split (many equal keys handled
// badly, or an inconsistent comparison) falls back to heap sort once depth runs out.
void QuickSort(tVEXVariant *a, std::size_t lo, std::size_t hi, unsigned depth, const tLess &less)
{
    while (hi - lo > InsertionRun) {
        if (depth-- == 0) {
            HeapSort(a + lo, hi - lo, less);
            return;
        }
        // Median of three as the pivot, held as a copy so that moving items never moves it.
        const std::size_t mid = lo + (hi - lo) / 2;
        std::size_t p = mid;
        const tVEXVariant &x = a[lo], &y = a[mid], &z = a[hi - 1];
        if (less(x, y)) p = less(y, z) ? mid : (less(x, z) ? hi - 1 : lo);
        else p = less(x, z) ? lo : (less(y, z) ? hi - 1 : mid);
        const tVEXVariant pivot(a[p]);

        std::size_t lt = lo, i = lo, gt = hi;
        while (i < gt) {
            if (less(a[i], pivot)) SwapItems(a[lt++], a[i++]);
            else if (less(pivot, a[i])) SwapItems(a[i], a[--gt]);
            else i++;
        }
        // Recurse into the smaller side, loop on the larger: the stack stays logarithmic.
        if (lt - lo < hi - gt) {
            QuickSort(a, lo, lt, depth, less);
            lo = gt;
        } else {
            QuickSort(a, gt, hi, depth, less);
            hi = lt;
        }
    }
    InsertionSort(a, lo, hi, less);
}

} // namespace

tVEXArraySortOrder VEXGetArraySortOrder(const tVEXVariant *order)
{
    tVEXArraySortOrder result;
    if (!order || order->Type() == VEX_TYPE_VOID) return result;
    if (order->Type() == VEX_TYPE_OBJECT) {
        result.Rule = 0;
        result.Function = order->AsObjectClosureNoAddRef();
        return result;
    }
    const ttstr text(*order);
    switch (const vex_char c = text[0]) {
    case u'+':
    case u'-':
    case u'0':
    case u'9':
    case u'a':
    case u'z': result.Rule = c; break;
    default: break;
    }
    return result;
}

bool VEXArraySortLess(const tVEXArraySortOrder &order, const tVEXVariant &x, const tVEXVariant &y)
{
    switch (order.Rule) {
    case u'-': return x.LittlerThan(y);
    case u'0': return NumericLess(x, y);
    case u'9': return NumericLess(y, x);
    case u'a': return TextLess(x, y);
    case u'z': return TextLess(y, x);
    case 0: return FunctionLess(order.Function, x, y);
    default: return x.GreaterThan(y);
    }
}

void VEXSortVariants(tVEXVariant *items, std::size_t n, const tVEXArraySortOrder &order, bool stable)
{
    if (n < 2) return;
    const tLess less(order);
    if (stable) MergeSort(items, n, less);
    else QuickSort(items, 0, n, 2 * static_cast<unsigned>(std::bit_width(n)), less);
}
