// Array: class object, native instance with the item operations, instance object and script methods.
//
// Releasing a value may run script code (an object's finalizer) that changes the very array being
// worked on. So items are never released while a reference into the item list is still in use:
// removals first take over the objects the items hold, clear and remove the items, and release the
// objects last; overwrites store the new value before the old one is released and touch nothing
// afterwards; and anything that runs script code works on copies and looks the items up again.
#include "VEXArray.h"

#include "VEXCharset.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#define VEXVM_VALUE_HELPERS_ONLY // see VEXInterpreterPrivate.h
#include "VEXInterpreterPrivate.h"
#include "VEXMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Split takes its pattern path only when this id differs from -1 and the procedure below is set.
// Otherwise it reads its first argument as a set of delimiter characters.
vex_int32 VEXRegExpClassID = -1;
tVEXRegExpSplitProc VEXRegExpSplit = nullptr;

namespace {

// Marked noreturn, so a caller can use it as a plain guard and carry on below with the range known
// to be good.
[[noreturn]] void ThrowRangeError()
{
    VEXThrowError(VEXRangeError.GetMessage());
}

// Callers pass the count the list would have after the change, before they change anything. A
// count equal to the maximum still passes.
void CheckCount(vex_size count)
{
    if (count > VEX_ARRAY_MAX_COUNT) ThrowRangeError();
}

// Objects taken over from removed items, released when the holder goes (after the removal).
class tHeldObjects
{
public:
    // Room for one closure per removed item is reserved up front. The push_back in Take therefore
    // does not reallocate, and cannot throw between the AddRef and the moment the closure is on
    // record.
    explicit tHeldObjects(vex_size expected) { Closures.reserve(expected); }
    // Releases in the order the items were taken. This may run finalizers, so the holder must be
    // declared before the code that closes the gap in the list, and destroyed after it.
    ~tHeldObjects()
    {
        for (const tVEXVariantClosure &c : Closures) c.Release();
    }
    // A copy would release the same closures a second time.
    tHeldObjects(const tHeldObjects &) = delete;
    tHeldObjects &operator=(const tHeldObjects &) = delete;

    // Takes over what the item holds (its self-bound reference balanced by the caller) and clears it.
    void Take(tVEXVariant &item)
    {
        const tVEXVariantType type = item.Type();
        // A value that holds no reference has nothing to give back.
        if (type == VEX_TYPE_INTEGER || type == VEX_TYPE_REAL || type == VEX_TYPE_VOID) return;
        // The closure's own reference is added before the item is cleared, so the Clear below is
        // not the last release of either object and runs no finalizer. Other types, such as
        // strings, are simply cleared.
        if (type == VEX_TYPE_OBJECT) {
            const tVEXVariantClosure c = item.AsObjectClosureNoAddRef();
            c.AddRef();
            Closures.push_back(c);
        }
        item.Clear();
    }

private:
    std::vector<tVEXVariantClosure> Closures;
};

} // namespace

// The name is registered once, on the first call. Later calls return the same id, which is what
// every lookup of an array's native instance here depends on.
vex_int32 VEXGetArrayClassID()
{
    static const vex_int32 id = VEXRegisterNativeClass(u"Array");
    return id;
}

iVEXDispatch2 *VEXCreateArrayObject(iVEXDispatch2 **classout)
{
    return VEXCreateInstanceOfClass(VEXGetSharedClassObject<tVEXArrayClass>(), classout);
}

namespace {

// Gives null for an object without an Array instance. Script methods turn that into a status,
// while the C++ helpers go through GetArrayNIOrThrow.
tVEXArrayNI *GetArrayNI(iVEXDispatch2 *obj)
{
    return VEXGetNativeInstanceOf<tVEXArrayNI>(obj, VEXGetArrayClassID());
}

tVEXArrayNI *GetArrayNIOrThrow(iVEXDispatch2 *obj)
{
    tVEXArrayNI *ni = GetArrayNI(obj);
    if (!ni) VEXThrowError(VEXSpecifyArray.GetMessage());
    return ni;
}

} // namespace

vex_int VEXGetArrayElementCount(iVEXDispatch2 *array)
{
    return static_cast<vex_int>(GetArrayNIOrThrow(array)->GetCount());
}

// Copies up to count items from start on and returns how many were stored; a negative count means
// all the rest. With 5 items, start 3 and count 10, 2 are available, so 2 are copied. A start at
// or past the end copies nothing. The destination needs room for the full number, and its slots
// must be live values because they are assigned to.
vex_int VEXCopyArrayElementTo(iVEXDispatch2 *array, tVEXVariant *dest, vex_uint start, vex_int count)
{
    tVEXArrayNI *ni = GetArrayNIOrThrow(array);
    if (start >= ni->GetCount()) return 0;
    const vex_size available = ni->GetCount() - start;
    const vex_size n = count < 0 ? available : std::min<vex_size>(available, static_cast<vex_size>(count));
    vex_size copied = 0;
    // Storing may release a destination's old value, whose finalizer may shrink the array.
    for (; copied < n && start + copied < ni->GetCount(); copied++) dest[copied] = ni->GetItem(start + copied);
    return static_cast<vex_int>(copied);
}

// ---------------------------------------------------------------------------------------------------
// Member names

bool VEXParseItemIndex(const vex_char *name, vex_int &index)
{
    if (!name || !name[0]) return false;
    // Codes 9 to 13 are the tab, line feed, vertical tab, form feed and carriage return.
    auto blank = [](vex_char c) { return c == u' ' || (c >= 9 && c <= 13); };
    auto digit = [](vex_char c) { return c >= u'0' && c <= u'9'; };
    const vex_char *p = name;
    while (blank(*p)) p++;
    if (!*p) return false;
    // The conversion starts at the beginning of the name, so that it sees a minus sign. After a
    // plus sign it starts behind the sign instead: for " +12" it is given "12".
    const vex_char *start = name;
    if (*p == u'-') p++;
    else if (*p == u'+') start = ++p;
    while (blank(*p)) p++;
    // At least one digit must follow the sign and blanks, so "-" and ".5" remain ordinary member
    // names. Dots are accepted after the first digit, so "1.5" counts as an index as well.
    if (!digit(*p)) return false;
    while (digit(*p) || *p == u'.') p++;
    while (blank(*p)) p++;
    // The whole name must be used up. "3 " is an index, but "3a" is not and goes to the normal
    // member lookup.
    if (*p) return false;
    index = VEX_atoi(start);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Item storage

tVEXArrayStorage::~tVEXArrayStorage()
{
    // The items are destroyed first, then the raw block is given back with free, because it came
    // from realloc and not from new.
    resize(0);
    std::free(Data);
}

// Doubles the capacity, starting at 4, so that repeated appends rarely reallocate. With capacity
// 4, needing 5 gives 8; with capacity 0, needing 10 gives 10. Doubling stops at the array limit as
// long as the request itself fits under it. A larger request is not cut here; refusing it is the
// job of the callers' count checks.
void tVEXArrayStorage::Grow(vex_size needed)
{
    vex_size capacity = Capacity < 4 ? 4 : Capacity * 2;
    if (capacity < needed) capacity = needed;
    if (capacity > VEX_ARRAY_MAX_COUNT && needed <= VEX_ARRAY_MAX_COUNT) capacity = VEX_ARRAY_MAX_COUNT;
    reserve(capacity);
}

// Enlarges the block and leaves Count alone; it never shrinks. realloc may move the items as plain
// bytes without running constructors, so a tVEXVariant must not hold a pointer into itself.
// References and pointers to items are invalid afterwards.
void tVEXArrayStorage::reserve(vex_size n)
{
    if (n <= Capacity) return;
    // Keeps the byte size in the next line from wrapping round to a small number.
    if (n > SIZE_MAX / sizeof(tVEXVariant)) throw std::bad_alloc();
    void *data = std::realloc(static_cast<void *>(Data), n * sizeof(tVEXVariant));
    // When realloc fails the old block is still valid. Data and Capacity are changed only after
    // this test, so the list survives the exception intact.
    if (!data) throw std::bad_alloc();
    Data = static_cast<tVEXVariant *>(data);
    Capacity = n;
}

// Opens a gap of n void items at pos, which must not be greater than Count. With 5 items, pos 2
// and n 3, items 2 to 4 move to 5 to 7, slots 2 to 4 become void and Count is 8.
void tVEXArrayStorage::InsertVoid(vex_size pos, vex_size n)
{
    if (n == 0) return;
    if (Count + n > Capacity) Grow(Count + n);
    std::memmove(static_cast<void *>(Data + pos + n), static_cast<const void *>(Data + pos),
                 (Count - pos) * sizeof(tVEXVariant));
    // The slots hold stale bytes of moved items or raw memory, so new values are constructed in
    // them. An assignment would treat those bytes as a live value and release what the moved item
    // still holds.
    for (vex_size i = 0; i < n; i++) new (Data + pos + i) tVEXVariant();
    Count += n;
}

// Destroys items first to last-1 and closes the gap. With 6 items, Erase(1, 3) moves items 3 to 5
// down to 1 to 3 and leaves 4. RemoveRange empties the items beforehand, so destroying them here
// releases no object.
void tVEXArrayStorage::Erase(vex_size first, vex_size last)
{
    if (first >= last) return;
    for (vex_size i = first; i < last; i++) Destroy(Data[i]);
    std::memmove(static_cast<void *>(Data + first), static_cast<const void *>(Data + last),
                 (Count - last) * sizeof(tVEXVariant));
    Count -= last - first;
}

// Growing adds void items, and shrinking keeps the capacity. Shrinking destroys items directly
// without balancing self-bound references, so the array uses it only on items already emptied or
// moved from.
void tVEXArrayStorage::resize(vex_size n)
{
    if (n > Count) {
        if (n > Capacity) Grow(n);
        for (vex_size i = Count; i < n; i++) new (Data + i) tVEXVariant();
        Count = n;
        return;
    }
    // First to last, as the items are released everywhere else.
    for (vex_size i = n; i < Count; i++) Destroy(Data[i]);
    Count = n;
}

// Exchanges only the pointer and the two counts. No item is copied or released, so no script code
// can run; ClearItems depends on that.
void tVEXArrayStorage::swap(tVEXArrayStorage &other) noexcept
{
    std::swap(Data, other.Data);
    std::swap(Count, other.Count);
    std::swap(Capacity, other.Capacity);
}

// ---------------------------------------------------------------------------------------------------
// Native instance

tVEXArrayNI::tVEXArrayNI() = default;

tVEXArrayNI::~tVEXArrayNI()
{
    // Items added after finalization still go here.
    ClearItems();
}

// Owner is the script object this instance belongs to, and it is set only by the first
// construction. Until then no value counts as self-bound.
vex_int32 tVEXArrayNI::Construct(vex_int numparams, tVEXVariant **, iVEXDispatch2 *object)
{
    if (numparams > 0) return VEX_STATUS_BAD_PARAM_COUNT;
    if (!Owner) Owner = object;
    return VEX_STATUS_OK;
}

// A value is self-bound when its ObjThis is this array's own object. Counting that reference would
// make the array keep itself alive, so a stored self-bound item does not count it: Owner is
// released after such a value is stored, and gets an AddRef before such an item is cleared or
// overwritten. Every path that adds or drops items has to keep this balance.
bool tVEXArrayNI::IsSelfBound(const tVEXVariant &value) const
{
    const tVEXVariant_S &raw = VEXVM::Raw(value);
    return Owner && raw.vt == VEX_TYPE_OBJECT && raw.Object.ObjThis == Owner;
}

// Turns a script index into a position, counting negative ones from the end. With 5 items, -1
// gives 4, -5 gives 0 and -6 throws. An index of 5 is accepted only with allowend, which insertion
// uses to mean the place after the last item.
vex_size tVEXArrayNI::CheckedPosition(vex_int index, bool allowend) const
{
    vex_int64 pos = index;
    const vex_int64 count = static_cast<vex_int64>(Items.size());
    if (pos < 0) pos += count;
    if (pos < 0 || pos > count || (pos == count && !allowend)) ThrowRangeError();
    return static_cast<vex_size>(pos);
}

// Overwrites an existing item; the index is not checked here. The new value is tested before the
// store, because value may refer to something the store changes.
void tVEXArrayNI::SetItem(vex_size index, const tVEXVariant &value)
{
    const bool adopt = IsSelfBound(value);
    // The assignment will release a reference the old item never counted, so it is added first. If
    // the old and new values are both self-bound, the count goes +1 here, +1 and -1 in the
    // assignment and -1 at the end, which leaves it unchanged.
    if (IsSelfBound(Items[index])) Owner->AddRef();
    Items[index] = value;
    if (adopt) Owner->Release();
}

void tVEXArrayNI::AppendItem(const tVEXVariant &value)
{
    // Checked before the list or a reference count is touched, so an array at its limit is left as
    // it was.
    CheckCount(Items.size() + 1);
    const bool adopt = IsSelfBound(value);
    Items.push_back(value);
    if (adopt) Owner->Release();
}

void tVEXArrayNI::InsertItem(const tVEXVariant &value, vex_int index)
{
    const vex_size pos = CheckedPosition(index, true);
    CheckCount(Items.size() + 1);
    const bool adopt = IsSelfBound(value);
    // value may refer to an item of this very list, which InsertVoid shifts or moves to another
    // block. The copy stays valid and counts its own reference, which goes when the method
    // returns.
    const tVEXVariant copy(value);
    Items.InsertVoid(pos, 1);
    Items[pos] = copy;
    if (adopt) Owner->Release();
}

// Adds the values in order at the end. The limit is checked for the whole batch first, so a batch
// that is too large adds nothing rather than a part.
void tVEXArrayNI::AppendItems(tVEXVariant **values, vex_int count)
{
    if (count <= 0) return;
    CheckCount(Items.size() + static_cast<vex_size>(count));
    // Appended one by one: each store is what SetItem does on a new void item.
    for (vex_int k = 0; k < count; k++) {
        const bool adopt = IsSelfBound(*values[k]);
        Items.push_back(*values[k]);
        if (adopt) Owner->Release();
    }
}

void tVEXArrayNI::InsertItems(tVEXVariant **values, vex_int index, vex_int count)
{
    // The position is checked even when there are no values, so a bad index throws in that case
    // too.
    const vex_size pos = CheckedPosition(index, true);
    if (count <= 0) return;
    CheckCount(Items.size() + static_cast<vex_size>(count));
    // Adding at the end needs no gap and no void items first, so the append loop does the work.
    if (pos == Items.size()) {
        AppendItems(values, count);
        return;
    }
    Items.InsertVoid(pos, static_cast<vex_size>(count));
    // The new items are void, so these stores release nothing and no code runs in between.
    for (vex_int k = 0; k < count; k++) SetItem(pos + static_cast<vex_size>(k), *values[k]);
}

// Removes the items from first up to, but not including, last. The held objects are released when
// this method returns, after Erase, so finalizers see the shortened list and may change it freely.
void tVEXArrayNI::RemoveRange(vex_size first, vex_size last)
{
    tHeldObjects held(last - first);
    for (vex_size i = first; i < last; i++) {
        // For a self-bound item the count goes +1 here, +1 and -1 inside Take, and -1 when the
        // holder is destroyed. The net change is zero, as the item never counted it.
        if (IsSelfBound(Items[i])) Owner->AddRef();
        held.Take(Items[i]);
    }
    Items.Erase(first, last);
}

void tVEXArrayNI::EraseItem(vex_int index)
{
    const vex_size pos = CheckedPosition(index, false);
    RemoveRange(pos, pos + 1);
}

void tVEXArrayNI::ClearItems()
{
    // The items are moved out first, so that finalizers run by their release see an empty array, and
    // their self-bound references are balanced; they go first to last with the moved-out storage.
    tVEXArrayStorage items;
    items.swap(Items);
    // Every self-bound reference is balanced before the first item is released, since the local
    // storage is destroyed only on return. Owner therefore cannot lose a reference it still needs
    // halfway through.
    for (const tVEXVariant &item : items)
        if (IsSelfBound(item)) Owner->AddRef();
}

vex_int tVEXArrayNI::RemoveItems(const tVEXVariant &value, bool all)
{
    // All matches are found before anything changes, so value is compared with an untouched list
    // even if it refers to one of its items. Without all, the search stops at the first match. The
    // result is the number removed.
    std::vector<vex_size> hits;
    for (vex_size i = 0; i < Items.size(); i++) {
        if (!Items[i].DiscernCompare(value)) continue;
        hits.push_back(i);
        if (!all) break;
    }
    if (hits.empty()) return 0;
    tHeldObjects held(hits.size());
    for (vex_size i : hits) {
        if (IsSelfBound(Items[i])) Owner->AddRef();
        held.Take(Items[i]);
    }
    // Close the gaps in one pass; moving values runs no code.
    vex_size write = 0, next = 0;
    // For A B A C with A removed, hits is 0 and 2: B moves from 1 to 0, C moves from 3 to 1 and
    // write ends at 2. The hits are in ascending order, so one cursor into them is enough. Moved
    // items stay in this array, so their self-bound references need no balancing.
    for (vex_size read = 0; read < Items.size(); read++) {
        if (next < hits.size() && hits[next] == read) {
            next++;
            continue;
        }
        if (write != read) Items[write] = std::move(Items[read]);
        write++;
    }
    // Slots from write on were either taken over or moved from, so cutting them off releases no
    // object.
    Items.resize(write);
    return static_cast<vex_int>(hits.size());
}

// Makes index a valid position, filling any gap with void items: with 3 items, index 6 gives 7
// items. It never shrinks the list. Writers call it again after running script code, which may
// have shortened the array below a position already worked out.
void tVEXArrayNI::GrowToHold(vex_size index)
{
    if (index < Items.size()) return;
    if (index >= VEX_ARRAY_MAX_COUNT) ThrowRangeError();
    Items.resize(index + 1);
}

// The signed 64-bit parameter lets a negative count be seen and refused. Shrinking goes through
// RemoveRange and not a plain resize, so that self-bound references are balanced and objects are
// released last.
void tVEXArrayNI::SetCount(vex_int64 count)
{
    if (count < 0 || static_cast<vex_uint64>(count) > VEX_ARRAY_MAX_COUNT) ThrowRangeError();
    const vex_size n = static_cast<vex_size>(count);
    if (n > Items.size()) Items.resize(n);
    else if (n < Items.size()) RemoveRange(n, Items.size());
}

// The same items stay in the same array, so only their places change and no self-bound reference
// needs balancing.
void tVEXArrayNI::Reverse()
{
    std::reverse(Items.begin(), Items.end());
}

void tVEXArrayNI::Sort(const tVEXArraySortOrder &order, bool stable)
{
    if (Items.size() < 2) return;
    // A comparison function is script code that may change this array: sort a copy, so that the
    // sort never touches the items, and write the order back only if the array kept its size.
    std::vector<tVEXVariant> sorted(Items.begin(), Items.end());
    VEXSortVariants(sorted.data(), sorted.size(), order, stable);
    // A changed size is caught before the first write, so whatever the comparison function made of
    // the array is left as it is.
    if (sorted.size() != Items.size()) ThrowRangeError();
    for (vex_size i = 0; i < sorted.size(); i++) {
        // Overwriting may release a value that the comparison put in meanwhile.
        if (i >= Items.size()) ThrowRangeError();
        // The sorted copy still holds a counted reference to each original value, so overwriting
        // one of those is not its last release.
        SetItem(i, sorted[i]);
    }
}

// Flattens the members of an object into alternating names and values: members a = 1 and b = 2
// become the four items "a", 1, "b", 2, in the order the enumeration delivers them. Hidden members
// are left out.
class tVEXArrayNI::tDictionaryEnumCallback : public tVEXMemberEnumCallback
{
public:
    explicit tDictionaryEnumCallback(tVEXArrayNI *array) : Array(array) {}

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        if (flags & VEX_FLAG_HIDDEN) return true;
        Array->AppendItem(name);
        Array->AppendItem(value);
        return true;
    }

private:
    tVEXArrayNI *Array;
};

void tVEXArrayNI::Assign(iVEXDispatch2 *source)
{
    // An array source is copied item by item; any other object goes through the member enumeration
    // below.
    if (tVEXArrayNI *src = GetArrayNI(source)) {
        // Taken as a copy first: the source may be this very array.
        const std::vector<tVEXVariant> items(src->Items.begin(), src->Items.end());
        ClearItems();
        Items.reserve(items.size());
        // AppendItem decides anew for each value whether it is self-bound to this array. An item
        // bound to the source array is an ordinary counted reference here.
        for (const tVEXVariant &item : items) AppendItem(item);
        return;
    }
    ClearItems();
    tDictionaryEnumCallback appender(this);
    appender.Enumerate(source, VEX_FLAG_NO_PROPERTY);
}

// Makes a deep copy of another array, replacing the present items. Only arrays are accepted as the
// source. The same stack is passed to each nested copy, which lets inner levels know the objects
// being copied further out.
void tVEXArrayNI::AssignStructure(iVEXDispatch2 *source, tVEXStructObjectStack &stack)
{
    tVEXArrayNI *src = GetArrayNI(source);
    if (!src) VEXThrowError(VEXSpecifyDicOrArray.GetMessage());
    tVEXStructObjectStackEntry entry(stack, source);
    ClearItems();
    // Looked up by index each time: copying may release values whose finalizers change the source.
    for (vex_size i = 0; i < src->GetCount(); i++) {
        // The local copy keeps the value alive while it is being copied in depth, even if the
        // source drops the item meanwhile.
        const tVEXVariant item(src->GetItem(i));
        AppendItem(VEXStructuredCopyValue(item, stack));
    }
}

// Writes one item per line, one blank deeper than the array itself, with a comma after each but
// the last. No break follows the closing bracket, so an enclosing container can add its own comma.
// An empty array gives the opening line and then the bracket.
void tVEXArrayNI::SaveStructuredText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream, const ttstr &indent)
{
    stream.Write(ttstr(u"(const) [\r\n"));
    const ttstr inner = indent + u" ";
    for (vex_size i = 0; i < Items.size(); i++) {
        stream.Write(inner);
        VEXSaveStructuredValueText(stack, stream, Items[i], inner);
        stream.Write(ttstr(i + 1 < Items.size() ? u",\r\n" : VEX_CRLF));
    }
    stream.Write(indent + u"]");
}

void tVEXArrayNI::SaveStructuredBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream)
{
    // The header carries the item count, so it has to come before the items and match the number
    // written after it.
    tVEXBinarySerializer::WriteContainerHeader(&stream, 0x90, 0xDC, 0xDD, Items.size());
    for (const tVEXVariant &item : Items) VEXSaveStructuredValueBinary(stack, stream, item);
}

// ---------------------------------------------------------------------------------------------------
// Instance object

tVEXArrayObject::tVEXArrayObject() : tVEXCustomObject(3)
{
    CallFinalize = false;
}

tVEXArrayObject::~tVEXArrayObject() = default;

// The items are released before the base class finalizes the object, while the native instance has
// just been looked up and is still in use.
void tVEXArrayObject::Finalize()
{
    tVEXArrayNI *ni = GetArrayNI(this);
    if (!ni) VEXThrowError(VEXNativeClassCrash.GetMessage());
    ni->ClearItems();
    tVEXCustomObject::Finalize();
}

// Finds the items an operation works on and reports failure as a negative status. They belong to
// objthis, which may be a different object from the one called. Only the object's own instance is
// remembered in OwnItems; another object's is looked up each time.
vex_int32 tVEXArrayObject::GetItems(iVEXDispatch2 *objthis, tVEXArrayNI *&ni)
{
    if (IsInvalidated()) return VEX_STATUS_INVALID_OBJECT;
    if (objthis == this)
    {
        ni = OwnItems ? OwnItems : FindOwnItems();
    }
    else
    {
        ni = GetArrayNI(objthis);
    }
    return ni ? VEX_STATUS_OK : VEX_STATUS_NATIVE_CLASS_CRASH;
}

// Copies one item out, so that the caller can run the item's code without depending on the list.
// With 3 items, -1 reads item 2. Index 7 succeeds and leaves value untouched, which is void for
// the callers here, unless the flag demands that the member exists.
vex_int32 tVEXArrayObject::ReadItem(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis, tVEXVariant &value)
{
    tVEXArrayNI *ni;
    if (vex_int32 status = GetItems(objthis, ni); status < 0) return status;
    vex_int64 pos = num;
    const vex_int64 count = static_cast<vex_int64>(ni->GetCount());
    if (pos < 0) pos += count;
    if (pos >= 0 && pos < count) value = ni->GetItem(static_cast<vex_size>(pos));
    else if (flag & VEX_FLAG_MUST_EXIST) return VEX_STATUS_MEMBER_NOT_FOUND;
    return VEX_STATUS_OK;
}

// Only a successful lookup is remembered in effect: a null OwnItems makes the next call search
// again.
tVEXArrayNI *tVEXArrayObject::FindOwnItems()
{
    OwnItems = GetArrayNI(this);
    return OwnItems;
}

// Finds the position for a write and extends the array when it lies past the end. With 3 items, -1
// gives 2, 5 grows the array to 6, and -4 is not found, because an array does not grow at the
// front. The growth stays even if the write later fails.
vex_int32 tVEXArrayObject::WritePosition(vex_uint32 flag, vex_int num, tVEXArrayNI *ni, vex_size &pos)
{
    vex_int64 index = num;
    const vex_int64 count = static_cast<vex_int64>(ni->GetCount());
    if (index < 0) index += count;
    if (index < 0) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (index >= count) {
        if (flag & VEX_FLAG_MUST_EXIST) return VEX_STATUS_MEMBER_NOT_FOUND;
        ni->GrowToHold(static_cast<vex_size>(index));
    }
    pos = static_cast<vex_size>(index);
    return VEX_STATUS_OK;
}

namespace {

// These statuses mean that the object did not act as a property, so the caller treats the item as
// a plain value. Other failures come from a real property and are passed on.
bool NotAProperty(vex_int32 status)
{
    return status == VEX_STATUS_NOT_IMPLEMENTED || status == VEX_STATUS_INVALID_TYPE ||
           status == VEX_STATUS_INVALID_OBJECT;
}

} // namespace

// This and the following operations by index share one pattern: ReadItem copies the item into a
// local, then the base class helper applies the operation to it. The local keeps the called object
// alive even if its own code removes the item from the array.
vex_int32 tVEXArrayObject::CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                             tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXVariant item;
    if (vex_int32 status = ReadItem(flag, num, objthis, item); status < 0) return status;
    return CallValue(flag, item, result, numparams, params, objthis);
}

vex_int32 tVEXArrayObject::GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, iVEXDispatch2 *objthis)
{
    tVEXVariant item;
    if (vex_int32 status = ReadItem(flag, num, objthis, item); status < 0) return status;
    return GetValue(flag, item, result, objthis);
}

// The operation is passed on to the value the item holds; the item itself is not removed from the
// list.
vex_int32 tVEXArrayObject::InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    tVEXVariant item;
    if (vex_int32 status = ReadItem(flag, num, objthis, item); status < 0) return status;
    return InvalidateValue(flag, item, objthis);
}

vex_int32 tVEXArrayObject::IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    tVEXVariant item;
    if (vex_int32 status = ReadItem(flag, num, objthis, item); status < 0) return status;
    return IsValueValid(flag, item, objthis);
}

vex_int32 tVEXArrayObject::CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result,
                                                 vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXVariant item;
    if (vex_int32 status = ReadItem(flag, num, objthis, item); status < 0) return status;
    return CreateInstanceOfValue(flag, item, result, numparams, params, objthis);
}

vex_int32 tVEXArrayObject::IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                               iVEXDispatch2 *objthis)
{
    tVEXVariant item;
    if (vex_int32 status = ReadItem(flag, num, objthis, item); status < 0) return status;
    return IsValueInstanceOf(flag, item, classname, objthis);
}

vex_int32 tVEXArrayObject::SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                                            iVEXDispatch2 *objthis)
{
    tVEXArrayNI *ni;
    if (vex_int32 status = GetItems(objthis, ni); status < 0) return status;
    vex_size pos;
    if (vex_int32 status = WritePosition(flag, num, ni, pos); status < 0) return status;

    if (!(flag & VEX_FLAG_NO_PROPERTY)) {
        // A property held by the item takes the value through its setter. The item is held by a
        // copy meanwhile: the setter may change the array.
        const tVEXVariant current(ni->GetItem(pos));
        if (current.Type() == VEX_TYPE_OBJECT) {
            const tVEXVariantClosure &c = current.AsObjectClosureNoAddRef();
            if (c.Object) {
                // A null member name addresses the object itself, which is how a property is
                // written. The setter runs on the object bound in the closure, or on objthis if
                // none is bound.
                const vex_int32 status = c.Object->SetMember(0, nullptr, nullptr, value, c.ObjThis ? c.ObjThis : objthis);
                if (status >= 0 || !NotAProperty(status)) return status;
            }
        }
    }
    if (!value) return VEX_STATUS_INVALID_PARAM;
    // Even an attempt that found no property may have run code that shortened the array, so the
    // position is made valid again before the store.
    ni->GrowToHold(pos);
    ni->SetItem(pos, *value);
    return VEX_STATUS_OK;
}

vex_int32 tVEXArrayObject::OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result,
                                                const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    tVEXArrayNI *ni;
    if (vex_int32 status = GetItems(objthis, ni); status < 0) return status;
    const vex_int op = static_cast<vex_int>(flag & VEX_OPERATION_MASK);
    // Checked before WritePosition, so a bad operation does not extend the array.
    if (!VEXIsValidOperation(op, operand)) return VEX_STATUS_INVALID_PARAM;
    vex_size pos;
    if (vex_int32 status = WritePosition(flag, num, ni, pos); status < 0) return status;

    // Worked on a copy: a property held by the item runs script code that may change the array.
    tVEXVariant value(ni->GetItem(pos));
    if (value.Type() == VEX_TYPE_OBJECT) {
        const tVEXVariantClosure c = value.AsObjectClosureNoAddRef();
        if (c.Object) {
            iVEXDispatch2 *propthis = c.ObjThis ? c.ObjThis : objthis;
            tVEXVariant local;
            // For a property, the value is read through its getter, changed in a local and written
            // back through its setter, and the item in the list stays the same property. Once the
            // getter has succeeded, a failing setter ends the operation and does not fall back to
            // overwriting the item.
            vex_int32 status = c.Object->GetMember(0, nullptr, nullptr, &local, propthis);
            if (status >= 0) {
                VEXDoVariantOperation(op, local, operand);
                status = c.Object->SetMember(0, nullptr, nullptr, &local, propthis);
                if (status < 0) return status;
                if (result) *result = local;
                return VEX_STATUS_OK;
            }
            if (!NotAProperty(status)) return status;
        }
    }
    VEXDoVariantOperation(op, value, operand);
    ni->GrowToHold(pos);
    ni->SetItem(pos, value);
    // The result is filled from the local and only after the store, since overwriting its old
    // value may run code that changes the array.
    if (result) *result = value;
    return VEX_STATUS_OK;
}

vex_int32 tVEXArrayObject::RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    tVEXArrayNI *ni;
    if (vex_int32 status = GetItems(objthis, ni); status < 0) return status;
    vex_int64 pos = num;
    const vex_int64 count = static_cast<vex_int64>(ni->GetCount());
    if (pos < 0) pos += count;
    // The range is tested here so that a missing item gives a status. EraseItem would throw for
    // the same index.
    if (pos < 0 || pos >= count) return VEX_STATUS_MEMBER_NOT_FOUND;
    ni->EraseItem(static_cast<vex_int>(pos));
    return VEX_STATUS_OK;
}

vex_int32 tVEXArrayObject::EnumerateMembers(vex_uint32, tVEXVariantClosure *, iVEXDispatch2 *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

// Named operations: an integer-like name goes to the operation by index.
vex_int32 tVEXArrayObject::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                      vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return CallMemberByIndex(flag, index, result, numparams, params, objthis);
    return tVEXCustomObject::CallMember(flag, name, hint, result, numparams, params, objthis);
}

vex_int32 tVEXArrayObject::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                     iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return GetMemberByIndex(flag, index, result, objthis);
    return tVEXCustomObject::GetMember(flag, name, hint, result, objthis);
}

vex_int32 tVEXArrayObject::SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                     const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return SetMemberByIndex(flag, index, value, objthis);
    return tVEXCustomObject::SetMember(flag, name, hint, value, objthis);
}

// A null record cannot be an index and goes straight to the base class.
vex_int32 tVEXArrayObject::SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name,
                                                   const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    vex_int index;
    if (name && VEXParseItemIndex(*name, index)) return SetMemberByIndex(flag, index, value, objthis);
    return tVEXCustomObject::SetMemberByStringRecord(flag, name, value, objthis);
}

vex_int32 tVEXArrayObject::RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                        iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return RemoveMemberByIndex(flag, index, objthis);
    return tVEXCustomObject::RemoveMember(flag, name, hint, objthis);
}

vex_int32 tVEXArrayObject::InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                            iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return InvalidateMemberByIndex(flag, index, objthis);
    return tVEXCustomObject::InvalidateMember(flag, name, hint, objthis);
}

vex_int32 tVEXArrayObject::IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return IsMemberValidByIndex(flag, index, objthis);
    return tVEXCustomObject::IsMemberValid(flag, name, hint, objthis);
}

vex_int32 tVEXArrayObject::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                          iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index))
        return CreateInstanceByIndex(flag, index, result, numparams, params, objthis);
    return tVEXCustomObject::CreateInstance(flag, name, hint, result, numparams, params, objthis);
}

vex_int32 tVEXArrayObject::IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                        const vex_char *classname, iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return IsInstanceOfByIndex(flag, index, classname, objthis);
    return tVEXCustomObject::IsInstanceOf(flag, name, hint, classname, objthis);
}

vex_int32 tVEXArrayObject::OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         tVEXVariant *result, const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    vex_int index;
    if (VEXParseItemIndex(name, index)) return OperateMemberByIndex(flag, index, result, operand, objthis);
    return tVEXCustomObject::OperateMember(flag, name, hint, result, operand, objthis);
}

// ---------------------------------------------------------------------------------------------------
// Script methods

namespace {

// The common check of every method: the this object's array instance.
#define VEX_ARRAY_THIS                                                                                         \
    tVEXArrayNI *ni = GetArrayNI(objthis);                                                                     \
    if (!ni) return VEX_STATUS_NATIVE_CLASS_CRASH

ttstr ModeArgument(vex_int numparams, tVEXVariant **params)
{
    return numparams >= 2 && params[1]->Type() != VEX_TYPE_VOID ? ttstr(*params[1]) : ttstr();
}

// The truth of an optional argument; false when it is absent or void.
bool FlagArgument(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return numparams > index && params[index]->Type() != VEX_TYPE_VOID && static_cast<bool>(*params[index]);
}

// Returns the array bound to itself, so that script calls can be chained. The result pointer is
// null when the caller does not want the value.
void ReturnSelf(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    if (result) result->SetObject(objthis, objthis);
}

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(VEXGetArrayClassID(), numparams, params, objthis);
}

// The lines of a text: a line ends at CR LF, a lone CR or a lone LF; no line after a final break.
std::vector<tVEXVariant> SplitLines(const ttstr &text)
{
    std::vector<tVEXVariant> lines;
    const vex_char *p = text.c_str();
    const vex_char *end = p + text.GetLen();
    const vex_char *start = p;
    // "a\r\nb\n\nc" gives "a", "b", an empty line and "c": CR LF is skipped as one break, while
    // two breaks in a row leave an empty line between them.
    while (p < end) {
        if (*p != u'\r' && *p != u'\n') {
            p++;
            continue;
        }
        CheckCount(lines.size() + 1);
        lines.emplace_back(ttstr(start, static_cast<int>(p - start)));
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n') p++;
        start = ++p;
    }
    // Only text left after the last break makes another line, so "a\n" is one line and an empty
    // text none.
    if (start < end) {
        CheckCount(lines.size() + 1);
        lines.emplace_back(ttstr(start, static_cast<int>(end - start)));
    }
    return lines;
}

vex_int32 Load(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    // The stream is opened before the array is cleared, so an exception while opening leaves the
    // old items in place.
    tVEXTextReadStreamHolder stream(ttstr(*params[0]), ModeArgument(numparams, params));
    ni->ClearItems();
    ttstr text;
    stream->Read(text, 0);
    for (const tVEXVariant &line : SplitLines(text)) ni->AppendItem(line);
    ReturnSelf(result, objthis);
    return VEX_STATUS_OK;
}

vex_int32 Save(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    tVEXTextWriteStreamHolder stream(ttstr(*params[0]), ModeArgument(numparams, params));
    for (vex_size i = 0; i < ni->GetCount(); i++) {
        const tVEXVariant &item = ni->GetItem(i);
        const tVEXVariantType type = item.Type();
        ttstr line;
        // Items of other types still write an empty line, so the line numbers in the file keep
        // matching the item positions.
        if (type == VEX_TYPE_STRING || type == VEX_TYPE_INTEGER || type == VEX_TYPE_REAL) line = ttstr(item);
        line += VEX_CRLF;
        stream->Write(line);
    }
    ReturnSelf(result, objthis);
    return VEX_STATUS_OK;
}

vex_int32 SaveStruct(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    return VEXSaveStructuredData(objthis, ni, result, numparams, params);
}

// Takes the delimiters or pattern, the text, and as fourth argument whether to drop empty pieces;
// the third argument is not read. The array's former items are replaced.
vex_int32 Split(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 2) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->SetCount(0);
    const ttstr text(*params[1]);
    const bool purge = FlagArgument(numparams, params, 3);

    if (params[0]->Type() == VEX_TYPE_OBJECT && VEXRegExpClassID != -1) {
        iVEXNativeInstance *regexp = VEXGetNativeInstance(params[0]->AsObjectClosureNoAddRef().Object, VEXRegExpClassID);
        if (regexp && VEXRegExpSplit) {
            VEXRegExpSplit(regexp, objthis, text, purge);
            ReturnSelf(result, objthis);
            return VEX_STATUS_OK;
        }
    }

    // Each character of this string is a delimiter by itself; the string is not matched as a
    // whole.
    const ttstr delimiters(*params[0]);
    const std::u16string_view delims(delimiters.c_str(), static_cast<vex_size>(delimiters.GetLen()));
    // One delimiter (the usual case) is compared, not searched for.
    const bool single = delims.size() == 1;
    const vex_char delim = single ? delims[0] : 0;
    const vex_char *p = text.c_str();
    const vex_char *end = p + text.GetLen();
    const vex_char *start = p;
    // The loop also visits the end of the text, so the last piece is stored by the same line as
    // the others. "a,,b" split at "," gives "a", an empty string and "b", or just "a" and "b" with
    // purge. The test for the end comes first, so no character there is compared.
    for (;; p++) {
        if (p < end && (single ? *p != delim : delims.find(*p) == std::u16string_view::npos)) continue;
        if (p > start || !purge) ni->AppendItem(tVEXVariant(ttstr(start, static_cast<int>(p - start))));
        if (p >= end) break;
        start = p + 1;
    }
    ReturnSelf(result, objthis);
    return VEX_STATUS_OK;
}

vex_int32 Join(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    const ttstr delimiter(*params[0]);
    const bool dropvoid = FlagArgument(numparams, params, 2);
    std::u16string out;
    // A flag and not the index decides about the delimiter, because dropped void items may come
    // first. With them dropped, void, 1, void, 2 joined by "-" gives "1-2".
    bool first = true;
    for (vex_size i = 0; i < ni->GetCount(); i++) {
        const tVEXVariant &item = ni->GetItem(i);
        if (dropvoid && item.Type() == VEX_TYPE_VOID) continue;
        if (!first) out.append(delimiter.c_str(), static_cast<vex_size>(delimiter.GetLen()));
        first = false;
        const ttstr text(item);
        out.append(text.c_str(), static_cast<vex_size>(text.GetLen()));
    }
    // The length has to be checked before it is narrowed to int for the string below.
    if (out.size() > static_cast<vex_size>(VEX_VS_MAX_LEN)) VEXThrowStringAllocError();
    if (result) *result = ttstr(out.c_str(), static_cast<int>(out.size()));
    return VEX_STATUS_OK;
}

// The first argument chooses the order, and a null pointer stands for an absent one. The second
// asks for a stable sort, which keeps equal items in their former order.
vex_int32 SortMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    const tVEXArraySortOrder order = VEXGetArraySortOrder(numparams >= 1 ? params[0] : nullptr);
    ni->Sort(order, FlagArgument(numparams, params, 1));
    return VEX_STATUS_OK;
}

vex_int32 ReverseMethod(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    ni->Reverse();
    return VEX_STATUS_OK;
}

vex_int32 AssignMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->ClearItems();
    ni->Assign(VEXGetAssignSource(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 AssignStructMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->ClearItems();
    iVEXDispatch2 *source = VEXGetAssignSource(*params[0]);
    tVEXStructObjectStack stack;
    ni->AssignStructure(source, stack);
    return VEX_STATUS_OK;
}

vex_int32 ClearMethod(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    ni->ClearItems();
    return VEX_STATUS_OK;
}

// A negative index counts from the end, so -1 erases the last item. An index out of range throws
// instead of returning a status.
vex_int32 EraseMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->EraseItem(static_cast<vex_int>(params[0]->AsInteger()));
    return VEX_STATUS_OK;
}

vex_int32 RemoveMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    // Without a second argument every match is removed. A given argument is converted directly,
    // without the test for void that FlagArgument makes.
    const bool all = numparams < 2 || static_cast<bool>(*params[1]);
    const vex_int removed = ni->RemoveItems(*params[0], all);
    if (result) *result = removed;
    return VEX_STATUS_OK;
}

// The index comes first and the value second. An index equal to the count appends, and -1 inserts
// before the last item.
vex_int32 InsertMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 2) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->InsertItem(*params[1], static_cast<vex_int>(params[0]->AsInteger()));
    return VEX_STATUS_OK;
}

vex_int32 AddMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    ni->AppendItem(*params[0]);
    // This is the index of the new item, whereas push and unshift return the new count.
    if (result) *result = static_cast<vex_int64>(ni->GetCount()) - 1;
    return VEX_STATUS_OK;
}

vex_int32 PushMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    // The present count as index means the end, so InsertItems hands the values to AppendItems.
    // Without arguments the array stays as it is.
    ni->InsertItems(params, static_cast<vex_int>(ni->GetCount()), numparams);
    if (result) *result = static_cast<vex_int64>(ni->GetCount());
    return VEX_STATUS_OK;
}

vex_int32 UnshiftMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    // The values keep their order: putting a and b in front of c gives a, b, c.
    ni->InsertItems(params, 0, numparams);
    if (result) *result = static_cast<vex_int64>(ni->GetCount());
    return VEX_STATUS_OK;
}

// pop and shift: the item at pos goes to the result and is removed.
vex_int32 TakeItem(tVEXVariant *result, iVEXDispatch2 *objthis, bool last)
{
    VEX_ARRAY_THIS;
    // An empty array is not an error here; the result is void.
    if (!ni->GetCount()) {
        if (result) result->Clear();
        return VEX_STATUS_OK;
    }
    // Taken out before the result is stored: storing may release the result's old value, whose
    // finalizer may change the array.
    tVEXVariant item(ni->GetItem(last ? ni->GetCount() - 1 : 0));
    // The local copy holds its own reference, so erasing the item is not the last release of its
    // object.
    ni->EraseItem(last ? -1 : 0);
    if (result) *result = std::move(item);
    return VEX_STATUS_OK;
}

vex_int32 PopMethod(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    return TakeItem(result, objthis, true);
}

vex_int32 ShiftMethod(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    return TakeItem(result, objthis, false);
}

// Returns the position of the first item that DiscernCompare accepts, or -1. A negative start
// counts from the end and is then limited to 0: with 5 items, -2 starts at 3 and -9 starts at 0. A
// start past the end finds nothing.
vex_int32 FindMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    // The search has no effect besides its result, so it is skipped when nobody wants one.
    if (!result) return VEX_STATUS_OK;
    const vex_int64 count = static_cast<vex_int64>(ni->GetCount());
    vex_int64 start = numparams >= 2 ? static_cast<vex_int>(params[1]->AsInteger()) : 0;
    if (start < 0) start += count;
    if (start < 0) start = 0;
    for (vex_int64 i = start; i < count; i++) {
        if (ni->GetItem(static_cast<vex_size>(i)).DiscernCompare(*params[0])) {
            *result = i;
            return VEX_STATUS_OK;
        }
    }
    *result = static_cast<vex_int64>(-1);
    return VEX_STATUS_OK;
}

// IsCountProperty recognises the built-in property by the address of this function. Registering
// another getter in its place would send count reads through the general path.
vex_int32 GetCount(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    *result = static_cast<vex_int64>(ni->GetCount());
    return VEX_STATUS_OK;
}

vex_int32 SetCount(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    VEX_ARRAY_THIS;
    // The new length is the value's integer taken as 32 bits, as every integer argument of Array.
    ni->SetCount(static_cast<vex_int>(value->AsInteger()));
    return VEX_STATUS_OK;
}

#undef VEX_ARRAY_THIS

} // namespace

// ---------------------------------------------------------------------------------------------------
// In-place calls

namespace {

// Whether a name may address an item: only one that starts with a blank, a sign or a digit can.
bool MayBeItemIndex(const vex_char *name)
{
    // A quick test of the first character that spares most names the full parse. It must accept
    // every character VEXParseItemIndex allows at the start, or an index would be taken for a
    // member name. The name must not be null; an empty one gives false.
    const vex_char c = name[0];
    return c == u' ' || (c >= 9 && c <= 13) || c == u'-' || c == u'+' || (c >= u'0' && c <= u'9');
}

} // namespace

// Finds the object behind a member name, but only where the general path would use it with this
// array as the this object. Null means that the caller must take the general path. ni may be
// relied on only when the return value is not null. No reference is added to the returned object,
// so it is for immediate use.
iVEXDispatch2 *tVEXArrayObject::ClassMemberObject(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache,
                                                  bool read, tVEXArrayNI *&ni)
{
    if (!name) return nullptr;
    vex_int index;
    if (MayBeItemIndex(name) && VEXParseItemIndex(name, index)) return nullptr;
    // (An array never looked into is served from its class's members, and is not copied for it.)
    const tVEXVariant *value = SharedLookup(name, hint, cache);
    if (!value)
    {
        const tCallLookup found =
            read ? LookupForRead(name, hint, cache, value) : LookupForCall(name, hint, cache, value);
        if (found != tCallLookup::Found) return nullptr;
    }
    if (value->Type() != VEX_TYPE_OBJECT) return nullptr;
    const tVEXVariantClosure &closure = value->AsObjectClosureNoAddRef();
    // A member bound to another object would work on that object, so it must not be served from
    // this array's items.
    if (closure.ObjThis && closure.ObjThis != this) return nullptr;
    return closure.Object && GetItems(this, ni) >= 0 ? closure.Object : nullptr;
}

bool tVEXArrayObject::PushInPlace(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache, tVEXVariant *result,
                                  vex_int numparams, tVEXVariant **params)
{
    // Clearing a result that holds an object may run a finalizer, which the general call runs while it
    // holds the method and the array.
    if (result && result->Type() == VEX_TYPE_OBJECT) return false;
    // The method the class set up, called on this array: what CallValue would run.
    tVEXArrayNI *ni;
    // When this is false nothing has been changed, neither the result nor the array, so the caller
    // can still make the general call.
    if (!IsPushMethod(ClassMemberObject(name, hint, cache, false, ni))) return false;
    PushItems(ni, result, numparams, params);
    return true;
}

// Works like PushInPlace, but relies on what the cache already remembers for this name record and
// does no full lookup. A miss returns false and is not an error.
bool tVEXArrayObject::PushRemembered(const tVEXVariantString *record, const tVEXMemberCache &cache, tVEXVariant *result,
                                     vex_int numparams, tVEXVariant **params)
{
    if (result && result->Type() == VEX_TYPE_OBJECT) return false;
    tVEXArrayNI *ni;
    if (!IsPushMethod(RememberedClassMember(record, cache, false, ni))) return false;
    PushItems(ni, result, numparams, params);
    return true;
}

[[gnu::hot]]
iVEXDispatch2 *tVEXArrayObject::RememberedClassMember(const tVEXVariantString *record, const tVEXMemberCache &cache,
                                                      bool read, tVEXArrayNI *&ni)
{
    // What ClassMemberObject finds (a read's lookup needs a table that is not stale): an array that
    // shares its class's members is served from them.
    const tVEXVariant *value = SharedRemembered(record, cache);
    if (!value) value = read ? RememberedReadValue(record, cache) : RememberedValue(record, cache);
    if (!value) return nullptr;
    const tVEXVariant_S &raw = VEXVM::Raw(*value);
    // The raw fields are tested in one go: an object that is present and bound to this array or to
    // nothing. The name is checked as well, because one that may be an item index must not be
    // answered from the class's members.
    if (raw.vt != VEX_TYPE_OBJECT || (raw.Object.ObjThis && raw.Object.ObjThis != this) || !raw.Object.Object ||
        MayBeItemIndex(*record))
        return nullptr;
    ni = OwnItems ? OwnItems : FindOwnItems();
    return ni ? raw.Object.Object : nullptr;
}

// The exact type makes the cast valid, and the function address proves that it is the built-in
// push. A script's replacement under the same name fails one of the two tests and is called
// normally.
bool tVEXArrayObject::IsPushMethod(iVEXDispatch2 *method)
{
    return method && VEXIsExactly<tVEXNativeClassMethod>(method) &&
           static_cast<tVEXNativeClassMethod *>(method)->GetProcess() == PushMethod;
}

void tVEXArrayObject::PushItems(tVEXArrayNI *ni, tVEXVariant *result, vex_int numparams, tVEXVariant **params)
{
    // Storing into void items releases nothing, so no script code runs from here on.
    if (result) result->Clear();
    // Callers have already turned away a result that holds an object, so the Clear above runs no
    // finalizer and ni stays usable. The count is read after the append, as push returns the new
    // length.
    ni->AppendItems(params, numparams);
    if (result) *result = static_cast<vex_int64>(ni->GetCount());
}

// Both count and length are registered with this getter, so either name is recognised.
bool tVEXArrayObject::IsCountProperty(iVEXDispatch2 *property)
{
    return property && VEXIsExactly<tVEXNativeClassProperty>(property) &&
           static_cast<tVEXNativeClassProperty *>(property)->GetGetter() == GetCount;
}

bool tVEXArrayObject::CountInPlace(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache,
                                   tVEXVariant &result)
{
    // The property the class set up, read on this array: what GetValue would run.
    tVEXArrayNI *ni;
    if (!IsCountProperty(ClassMemberObject(name, hint, cache, true, ni))) return false;
    result = static_cast<vex_int64>(ni->GetCount());
    return true;
}

// Hands the count back as a plain integer without building a variant. The count argument is
// written only when true is returned.
[[gnu::hot]]
bool tVEXArrayObject::RememberedCount(const tVEXVariantString *record, const tVEXMemberCache &cache,
                                      tTVInteger &count)
{
    tVEXArrayNI *ni;
    if (!IsCountProperty(RememberedClassMember(record, cache, true, ni))) return false;
    count = static_cast<tTVInteger>(ni->GetCount());
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Class object

tVEXArrayClass::tVEXArrayClass() : tVEXNativeClass(ttstr(u"Array"))
{
    // Uses the same id the lookups use, so that instances made by this class are found by
    // GetArrayNI.
    SetClassID(VEXGetArrayClassID());
    const vex_char *cn = u"Array";
    VEXNativeClassRegisterNCM(this, cn, VEXCreateNativeClassConstructor(Constructor), cn, VEX_NIT_METHOD, 0);
    // The functions are registered as they are; IsPushMethod relies on push leading directly to
    // PushMethod.
    const tVEXNativeMethodEntry methods[] = {
        {u"load", Load},          {u"save", Save},                 {u"saveStruct", SaveStruct},
        {u"split", Split},        {u"join", Join},                 {u"sort", SortMethod},
        {u"reverse", ReverseMethod}, {u"assign", AssignMethod},    {u"assignStruct", AssignStructMethod},
        {u"clear", ClearMethod},  {u"erase", EraseMethod},         {u"remove", RemoveMethod},
        {u"insert", InsertMethod}, {u"add", AddMethod},            {u"push", PushMethod},
        {u"pop", PopMethod},      {u"shift", ShiftMethod},         {u"unshift", UnshiftMethod},
        {u"find", FindMethod},
    };
    VEXNativeClassRegisterMethods(this, methods, cn);
    // Two names for the same pair of functions, each with its own property object. Assigning to
    // either one resizes the array.
    for (const vex_char *property : {u"count", u"length"})
        VEXNativeClassRegisterNCM(this, property, VEXCreateNativeClassProperty(GetCount, SetCount), cn,
                                  VEX_NIT_PROPERTY, 0);
}

tVEXArrayClass::~tVEXArrayClass() = default;

// An object of exactly the type CreateBaseObject makes can take the short preparation with a new
// native instance. Any other object, such as one of a derived type, goes through the general one.
vex_int32 tVEXArrayClass::PrepareNewInstance(iVEXDispatch2 *obj)
{
    if (!VEXIsExactly<tVEXArrayObject>(obj)) return tVEXNativeClass::PrepareNewInstance(obj);
    // (Checked before the instance is made: the preparation refuses it without taking it.)
    if (IsInvalidated()) return VEX_STATUS_INVALID_OBJECT;
    return PrepareFreshInstance(static_cast<tVEXArrayObject *>(obj), MakeNativeInstance());
}

vex_int32 tVEXArrayClass::ConstructNewInstance(iVEXDispatch2 *obj, vex_int numparams, tVEXVariant **params)
{
    // While the class still has its built-in constructor, it is called directly without a member
    // lookup. A replaced constructor is honoured through the base class.
    if (ConstructorIsBuiltIn(Constructor)) return Constructor(nullptr, numparams, params, obj);
    return tVEXNativeClass::ConstructNewInstance(obj, numparams, params);
}

tVEXNativeInstance *tVEXArrayClass::CreateNativeInstance()
{
    return new tVEXArrayNI();
}

// PrepareNewInstance tests for exactly this type, so returning a derived object here would bypass
// its short path.
iVEXDispatch2 *tVEXArrayClass::CreateBaseObject()
{
    return new tVEXArrayObject();
}
