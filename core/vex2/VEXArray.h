// Array: the script class of ordered lists of values. Integer-like member names address the items
// (negative ones count from the end); the methods and the count/length properties are members of
// each instance, bound to it. The items live in the array's native instance.
//
// An item holding a closure bound to the array itself keeps no reference to the array (as members
// bound to their own object do), so an array holding its own methods is still freed.
#pragma once

#include "VEXArraySort.h"
#include "VEXNative.h"
#include "VEXStructSave.h"

#include <cstring>
#include <vector>

// The most items an array holds: growing beyond raises VEXRangeError instead of exhausting memory.
constexpr vex_size VEX_ARRAY_MAX_COUNT = 0x1000000;

// The storage of an array's items. It grows geometrically and through realloc, so that a large array
// grows in place where the allocator can (no copy, no fresh pages for what it already holds): a value
// holds no pointer into itself, so its bytes move with it. Only the owner's rules decide when values
// are released; the storage itself never runs code except through a value's destruction.
class tVEXArrayStorage
{
public:
    tVEXArrayStorage() = default;
    ~tVEXArrayStorage();
    tVEXArrayStorage(const tVEXArrayStorage &) = delete;
    tVEXArrayStorage &operator=(const tVEXArrayStorage &) = delete;

    vex_size size() const { return Count; }
    bool empty() const { return Count == 0; }
    tVEXVariant *begin() { return Data; }
    tVEXVariant *end() { return Data + Count; }
    const tVEXVariant *begin() const { return Data; }
    const tVEXVariant *end() const { return Data + Count; }
    tVEXVariant &operator[](vex_size i) { return Data[i]; }
    const tVEXVariant &operator[](vex_size i) const { return Data[i]; }

    void reserve(vex_size n);
    void push_back(const tVEXVariant &value)
    {
        if (Count < Capacity && HoldsNoReference(value)) {
            // A value that holds no reference: its record copied as it is.
            std::memcpy(static_cast<void *>(Data + Count), static_cast<const void *>(&value), sizeof(tVEXVariant));
            Count++;
            return;
        }
        if (Count == Capacity) {
            // value may be one of these items: copied before the storage moves.
            tVEXVariant copy(value);
            Grow(Count + 1);
            new (Data + Count) tVEXVariant(std::move(copy));
        } else {
            new (Data + Count) tVEXVariant(value);
        }
        Count++;
    }
    // Opens n void items at pos.
    void InsertVoid(vex_size pos, vex_size n);
    // Removes the items in [first, last) after destroying them.
    void Erase(vex_size first, vex_size last);
    // Grows with void items or shrinks, destroying the items cut off.
    void resize(vex_size n);
    void swap(tVEXArrayStorage &other) noexcept;

private:
    void Grow(vex_size needed);
    // Whether a value holds no reference (its destruction does nothing).
    static bool HoldsNoReference(const tVEXVariant &value)
    {
        const tVEXVariantType type = value.Type();
        return type == VEX_TYPE_INTEGER || type == VEX_TYPE_REAL || type == VEX_TYPE_VOID;
    }
    static void Destroy(tVEXVariant &value)
    {
        if (!HoldsNoReference(value)) value.~tVEXVariant();
    }

    tVEXVariant *Data = nullptr;
    vex_size Count = 0;
    vex_size Capacity = 0;
};

class tVEXArrayClass : public tVEXNativeClass
{
public:
    tVEXArrayClass();
    ~tVEXArrayClass() override;

    tVEXNativeInstance *CreateNativeInstance() override;
    iVEXDispatch2 *CreateBaseObject() override;

protected:
    // An array object this class made is prepared without asking it through its interface, and the
    // built-in constructor (while it is the class's constructor) is run without the member's call.
    vex_int32 PrepareNewInstance(iVEXDispatch2 *obj) override;
    vex_int32 ConstructNewInstance(iVEXDispatch2 *obj, vex_int numparams, tVEXVariant **params) override;
};

class tVEXArrayNI : public tVEXNativeInstance, public tVEXSaveStructuredDataCallback
{
public:
    tVEXArrayNI();
    ~tVEXArrayNI() override;

    // Takes no arguments; remembers the object whose items these are (for the self-bound rule).
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;

    vex_size GetCount() const { return Items.size(); }
    const tVEXVariant &GetItem(vex_size index) const { return Items[index]; }

    // Item operations. Indices below 0 count from the end; positions outside raise VEXRangeError.
    void AppendItem(const tVEXVariant &value);
    void InsertItem(const tVEXVariant &value, vex_int index);
    void InsertItems(tVEXVariant **values, vex_int index, vex_int count);
    void AppendItems(tVEXVariant **values, vex_int count);
    void EraseItem(vex_int index);
    // Removes the items strictly equal to value (only the first unless all); answers how many.
    vex_int RemoveItems(const tVEXVariant &value, bool all);
    void ClearItems();
    // Overwrites item index (inside the items).
    void SetItem(vex_size index, const tVEXVariant &value);
    // Grows with void items or shrinks to count; VEXRangeError for a negative or too large count.
    void SetCount(vex_int64 count);
    // Grows the items to hold index (VEXRangeError beyond the cap).
    void GrowToHold(vex_size index);
    void Reverse();
    // Sorts a private copy and writes it back; raises VEXRangeError when the comparison changed the
    // number of items meanwhile.
    void Sort(const tVEXArraySortOrder &order, bool stable);

    // The items become copies of an array's items, or name/value pairs of an object's members.
    void Assign(iVEXDispatch2 *source);
    // The items become a deep copy of the array source.
    void AssignStructure(iVEXDispatch2 *source, tVEXStructObjectStack &stack);

    void SaveStructuredText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream, const ttstr &indent) override;
    void SaveStructuredBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream) override;

    class tDictionaryEnumCallback;

private:
    bool IsSelfBound(const tVEXVariant &value) const;
    // Clears the items in [first, last) and removes them; the objects they held are released only
    // after the items are gone, so code run by those releases sees a consistent array.
    void RemoveRange(vex_size first, vex_size last);
    vex_size CheckedPosition(vex_int index, bool allowend) const;

    iVEXDispatch2 *Owner = nullptr;
    tVEXArrayStorage Items;
};

// The object of an array: integer-like member names reach the items.
class tVEXArrayObject : public tVEXCustomObject
{
public:
    tVEXArrayObject();
    ~tVEXArrayObject() override;

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                               iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                      iVEXDispatch2 *objthis) override;
    vex_int32 EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result, vex_int numparams,
                                    tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                  iVEXDispatch2 *objthis) override;
    vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            const tVEXVariant *operand, iVEXDispatch2 *objthis) override;
    vex_int32 OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, const tVEXVariant *operand,
                                   iVEXDispatch2 *objthis) override;

    // Empties the items before the members go.
    void Finalize() override;

    // The count that a read of the member named by `record` on this array, bound to itself, answers
    // where the read's remembered lookup holds as it stands and finds the class's own "count" or
    // "length" property: true with the count in `count`; false where only GetMember can answer.
    bool RememberedCount(const tVEXVariantString *record, const tVEXMemberCache &cache, tTVInteger &count);

    // The item that GetMemberByIndex(0, num, ..., this) reads, in place: null when that read answers
    // otherwise (an invalidated array, an index outside the items). Built into the loop's index read.
    [[gnu::always_inline]] const tVEXVariant *FindOwnItem(vex_int num)
    {
        if (IsInvalidated()) return nullptr;
        tVEXArrayNI *ni = OwnItems;
        if (!ni && !(ni = FindOwnItems())) [[unlikely]]
            return nullptr;
        vex_int64 pos = num;
        const vex_int64 count = static_cast<vex_int64>(ni->GetCount());
        if (pos < 0) pos += count;
        return static_cast<vex_uint64>(pos) < static_cast<vex_uint64>(count) ? &ni->GetItem(static_cast<vex_size>(pos))
                                                                             : nullptr;
    }

    // The call of member `name` of this array on itself (the array is its own this) when the member
    // holds the class's own push method and nothing the call does can run script code (no result, or
    // one that holds no object): the items are appended in place, as the method would. False, with
    // nothing done, leaves the call to CallMember. cache remembers the member found.
    bool PushInPlace(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache, tVEXVariant *result,
                     vex_int numparams, tVEXVariant **params);

    // The same for a call by a constant name (`record`, its interned record) whose remembered lookup
    // holds as it stands, with the entry bearing the record: nothing is looked up or remembered anew.
    // False, with nothing done, where it does not (PushInPlace may still serve the call).
    bool PushRemembered(const tVEXVariantString *record, const tVEXMemberCache &cache, tVEXVariant *result,
                        vex_int numparams, tVEXVariant **params);

    // A read of member `name` of this array on itself (the array is its own this, the read asks for
    // properties) when the member holds the class's own count property: the count is stored into
    // result, as the property's getter would store it. False, with nothing done, leaves the read to
    // GetMember. cache remembers the member found.
    bool CountInPlace(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache, tVEXVariant &result);

private:
    // The object that member `name` of this array holds, for the in-place forms of the class's own
    // members: null where the name is an item's, where the lookup (GetMember's when `read`, else
    // CallMember's) finds no object, where the object is bound to another object, or where the array
    // has no items. ni receives the items.
    iVEXDispatch2 *ClassMemberObject(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache, bool read,
                                     tVEXArrayNI *&ni);
    // The same, found through a remembered lookup that holds as it stands, in an entry that bears the
    // name's record (nothing is looked up anew; an invalidated array finds nothing).
    iVEXDispatch2 *RememberedClassMember(const tVEXVariantString *record, const tVEXMemberCache &cache, bool read,
                                         tVEXArrayNI *&ni);
    // Whether the member's object is the class's own push method, or its own count property.
    static bool IsPushMethod(iVEXDispatch2 *method);
    static bool IsCountProperty(iVEXDispatch2 *property);
    // The push method's work on the items, once the method is known to be it.
    static void PushItems(tVEXArrayNI *ni, tVEXVariant *result, vex_int numparams, tVEXVariant **params);
    // The items an index operation acts on: those of objthis's array instance.
    vex_int32 GetItems(iVEXDispatch2 *objthis, tVEXArrayNI *&ni);
    // This array's own instance, looked up and kept in OwnItems (null: none).
    tVEXArrayNI *FindOwnItems();
    // Reads item num (normalised) into value; -1001 with must-exist outside the items.
    vex_int32 ReadItem(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis, tVEXVariant &value);
    // Position of item num for a write, growing the items as needed.
    vex_int32 WritePosition(vex_uint32 flag, vex_int num, tVEXArrayNI *ni, vex_size &pos);

    // This array's own instance once found: an instance registered stays until the object is
    // destroyed, and every item access on the array itself would otherwise look it up again.
    tVEXArrayNI *OwnItems = nullptr;
};

// Whether a member name addresses an item: optional blanks, an optional sign, digits (and dots),
// optional blanks. index receives its decimal value, read as VEX_atoi reads it.
bool VEXParseItemIndex(const vex_char *name, vex_int &index);

// Native entry points.
vex_int32 VEXGetArrayClassID();
// A new empty array (one reference for the caller); classout, when given, receives the class object
// used to make it, with a reference.
iVEXDispatch2 *VEXCreateArrayObject(iVEXDispatch2 **classout = nullptr);
// VEXSpecifyArray for an object that is no array.
vex_int VEXGetArrayElementCount(iVEXDispatch2 *array);
// Copies at most count items (all from start on when count is negative) from start on to dest;
// answers how many.
vex_int VEXCopyArrayElementTo(iVEXDispatch2 *array, tVEXVariant *dest, vex_uint start, vex_int count);

// The native class ID of RegExp: -1 until the RegExp class exists. Array.split hands a RegExp
// pattern to VEXRegExpSplit, which that class installs.
extern vex_int32 VEXRegExpClassID;
using tVEXRegExpSplitProc = void (*)(iVEXNativeInstance *regexp, iVEXDispatch2 *array, const ttstr &target,
                                     bool purgeempty);
extern tVEXRegExpSplitProc VEXRegExpSplit;
