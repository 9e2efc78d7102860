// tVEXCustomObject: the engine's general script object. A bag of named members in its own chained hash
// table, plus what turns a bag into an instance of classes: up to four native instances keyed by
// native class ID, the names of the classes the object is an instance of, a finalize hook called when
// the object is invalidated and a missing-member hook through which scripts answer for absent members.
//
// The member table is tuned for many small objects: it starts tiny and is resized only lazily, at the
// first read after the process-wide rehash counter moved (VEXDoRehash, from the housekeeping timer),
// never in the middle of a burst of insertions. Each name's hash is cached in the hint word of the
// name's string record, so a record that was looked up once is found without hashing. An object whose
// chains grow long before the next resize (a dictionary filled with thousands of keys in one go) gets
// an index of its members by hash beside the table, so that finding a member never walks a long chain;
// the table itself, and so the order of enumeration, stays as it is.
//
// Also here: the value-level operations that hand a member operation over to the object a member
// value holds (functions, classes, properties), shared with Array, and tVEXSimpleGetSetProperty.
#pragma once

#include "VEXObject.h"
#include "VEXString.h"
#include "VEXVariant.h"
#include "VEXVariantArith.h"

#include <atomic>
#include <utility>
#include <vector>

// Entry flags of a member.
constexpr vex_uint32 VEX_MEMBER_IN_USE = 0x01;
constexpr vex_uint32 VEX_MEMBER_INITIALISED = 0x02;
constexpr vex_uint32 VEX_MEMBER_HIDDEN = 0x08;
constexpr vex_uint32 VEX_MEMBER_STATIC = 0x10;
// A chained entry taken from the object's entry pool (see tVEXEntryPool), which it goes back to.
constexpr vex_uint32 VEX_MEMBER_POOLED = 0x20;
// A chained entry in the block of memory of its table, which it goes with (see tVEXMemberTemplate).
constexpr vex_uint32 VEX_MEMBER_IN_BLOCK = 0x40;
// An entry whose name and value hold no references of their own: they are those of the member image
// the object holds (see tVEXMemberImage). Leaving the table, such an entry releases nothing; anything
// that would release its name or value, or store references into it, first gives it references of
// its own (the value's bits stay, so a number changed in place keeps the mark).
constexpr vex_uint32 VEX_MEMBER_BORROWED = 0x80;

// One member: an element of the slot array (the head of the slot's chain) or a chained entry. A head
// that is not in use may still carry a chain; chained entries are always in use.
struct tVEXMemberEntry
{
    tVEXVariantString *Name = nullptr; // counted
    vex_uint32 Hash = 0;
    vex_uint32 Flags = 0;
    tVEXVariant Value;
    tVEXMemberEntry *Next = nullptr;
};

// The member-name hash (the one-at-a-time hash over the UTF-16 units, never 0); 0 for a null text.
vex_uint32 VEXCustomObjectHash(const vex_char *text);

// Moves the process-wide rehash counter: every object rebuilds its table for its current member count
// at its next GetMember. May be called from a housekeeping thread.
void VEXDoRehash();

// A new plain object (8 slots); the caller holds its one reference.
iVEXDispatch2 *VEXCreateCustomObject();

// No member table grows beyond 2^VEX_MEMBER_TABLE_BITS_CAP slots, whatever the hash-bit limit and the
// size hints say: beyond it chains just get longer, instead of the slot count overflowing or a size
// hint reserving gigabytes.
constexpr vex_int VEX_MEMBER_TABLE_BITS_CAP = 20;

// Where objects report what they cannot raise to anyone: one line for the engine's console. The engine
// installs its console here; without a sink such lines are dropped.
using tVEXObjectConsoleSink = void (*)(const ttstr &line);
void VEXSetObjectConsoleSink(tVEXObjectConsoleSink sink);
tVEXObjectConsoleSink VEXGetObjectConsoleSink();

// Drops the process-wide default hook names ("finalize", "missing") at shutdown; the next object made
// creates them again.
void VEXReleaseCustomObjectDefaultNames();

class tVEXMemberIndex;
class tVEXEntryPool;
class tVEXCustomObject;

// The generation of the member tables' hashing, moved by the housekeeping timer (which may run on a
// thread of its own): a table made in an older one is rebuilt before its next read.
extern std::atomic<vex_uint32> GVEXRehashCounter;

// A member lookup remembered for the next lookup of the same name: where the entry was found (its slot
// and its place in the slot's chain, 0 for the head) in a table of the layout recorded. Every change
// that can move or free an entry (a member added or deleted, the table rebuilt or emptied, an entry
// moved up its chain) gives the object a stamp of that layout: a new one, except that adding a member
// of the same hash to objects of the same layout gives them the same new layout again. So objects
// filled alike (the instances of a class) share their stamps, and a lookup remembered in one holds
// for the next; every table of a stamp has its entries in the same places, with in-use heads and
// chains alike, whatever names they bear (a remembered lookup checks the name).
// A lookup that found nothing may be remembered too: where no entry of the table bears the hash of
// the name, no table of its layout has a member of that name.
struct tVEXMemberCache
{
    vex_uint64 Layout = 0;
    vex_uint32 Slot = 0;
    vex_uint32 Depth = 0;
};

// The place of one object's entry, remembered by an instruction that calls a member by constant
// name: the object's serial and layout stamp when it was taken, and the entry. While the object keeps
// that layout the entry stays where it is (see tVEXMemberCache; an object never has a stamp twice), so
// a lookup that holds reads no table and walks no chain. Serial 0 is no object's.
struct tVEXEntryPlace
{
    vex_uint64 Serial = 0;
    tVEXMemberEntry *Entry = nullptr;
    vex_uint64 Layout = 0;
};

// A member a class body adds to a new instance after the member copy (a `var` declaration): its
// name and the value written, void when null.
struct tVEXAddedMember
{
    tVEXVariantString *Name;
    const tVEXVariant *Value;
};

// The table that the instances copied from a template start with, made once: Size heads, then Extra
// chained entries, in one block laid out as the template's places say. Each entry in use holds a
// reference to its name and value and is marked VEX_MEMBER_BORROWED, as its copies are: their entries
// borrow those references. A value that the copy binds to the new instance is held unbound (its this
// null, so that the image holds no instance alive). An instance without added members takes the
// block itself as its table until anything looks into it (see tVEXCustomObject::Materialize), and
// then a copy of it. Counted; freed when the last holder goes.
struct tVEXMemberImage
{
    tVEXMemberEntry *Block = nullptr;
    vex_uint32 Size = 0;
    vex_uint32 Extra = 0;
    vex_uint64 Layout = 0;
    // The entries in use (one per member), and those whose value the copy binds to the instance.
    std::vector<vex_uint32> Used;
    std::vector<vex_uint32> Bound;
    // The copied object's count of writes when the image was made (see tVEXCustomObject::Writes), and
    // the template's places whose value was one without references then, which a write may change in
    // place without counting.
    vex_uint64 SourceWrites = 0;
    std::vector<vex_uint32> Scalars;
    // The entries of the members the instances add to the class's (their variables), in the order of
    // the template's places: an instance that shares the block has entries of its own for these.
    std::vector<vex_uint32> Own;
    // The layout stamp of the objects that share the block with own entries (their tables are those
    // entries, in that order), which no other table bears; and the stamp under which a lookup in the
    // block itself is remembered (see tVEXCustomObject::SharedLookup), which no table ever bears.
    vex_uint64 OwnLayout = 0;
    vex_uint64 BlockLayout = 0;
    // The instances made with own entries so far, and what their lookups of them cost (see
    // tVEXCustomObject::OwnEntries): instances that are looked into more than a few times are copied.
    vex_uint64 OwnMade = 0;
    vex_uint64 OwnLookups = 0;
    vex_uint32 RefCount = 1;

    void AddRef() { RefCount++; }
    void Release();
};

// A counted hold on an image, given back when the hold ends.
class tVEXImageHold
{
public:
    tVEXImageHold() = default;
    explicit tVEXImageHold(tVEXMemberImage *image) : Image(image) {}
    tVEXImageHold(const tVEXImageHold &) = delete;
    tVEXImageHold &operator=(const tVEXImageHold &) = delete;
    ~tVEXImageHold() { Reset(); }
    tVEXMemberImage *Get() const { return Image; }
    // The image, no longer held here (the caller takes the hold over).
    tVEXMemberImage *Take() { return std::exchange(Image, nullptr); }
    void Reset(tVEXMemberImage *image = nullptr)
    {
        if (tVEXMemberImage *old = std::exchange(Image, image)) old->Release();
    }

private:
    tVEXMemberImage *Image = nullptr;
};

// What the first member copy with added members into a fresh table of a class layout made: the
// table every later copy of that layout into a fresh table of that size makes again, so that those
// copies lay the entries out directly and take the layout stamp it had (tables of one stamp have
// their entries in the same places). Members lists the copied object's entries in the order of the
// copy, each with whether it was static (and so not copied); Fits is false where an added name is
// one of the copied members. Places lists the new table's entries: where each one's name and value
// come from (a copied entry, else the added member of that number), its hash and marks, its place
// in the table and the place of the entry its chain goes on to (-1: none), so that a later copy lays
// them out without looking anything up. The places are the slots, then the entries chained behind
// them (Chained of them), which a later copy takes with its table in one block of memory.
struct tVEXMemberTemplate
{
    struct tMember
    {
        const tVEXMemberEntry *Entry;
        bool Static;
    };
    struct tPlace
    {
        const tVEXMemberEntry *Source;
        vex_int Added;
        vex_uint32 Hash;
        vex_uint32 Flags;
        vex_uint32 At;
        vex_int32 Next;
    };
    vex_uint64 Source = 0;
    vex_uint64 Start = 0;
    vex_uint64 Result = 0;
    bool Fits = false;
    vex_int AddedCount = 0;
    vex_uint32 Chained = 0;
    std::vector<tMember> Members;
    std::vector<tPlace> Places;
    // What the places held when the template was last made or found changed, which the later copies
    // borrow while the copied object's members hold it (see tVEXMemberImage).
    tVEXImageHold Image;
};

class tVEXCustomObject : public tVEXDispatch
{
public:
    // A table of 2^hashbits slots (limited by the hash-bit limit); a plain object uses 3 bits.
    explicit tVEXCustomObject(vex_int hashbits = 3);
    ~tVEXCustomObject() override;
    // Objects of up to KeptObjectSize bytes (plain objects, dictionaries: they come and go by the
    // thousand) take blocks of their size rounded up to ObjectSizeStep, which are kept per thread and
    // size for the next ones, as member tables are; larger ones come from the heap.
    static constexpr vex_size KeptObjectSize = 256;
    static constexpr vex_size ObjectSizeStep = 8;
    static void *operator new(vex_size size);
    static void operator delete(void *memory, vex_size size);

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                      iVEXDispatch2 *objthis) override;
    // Calls callback(name, flags, value) per member (name and flags only with
    // VEX_FLAG_ENUM_NAMES_ONLY) while it returns true. Members removed by the callback before their
    // turn are skipped.
    vex_int32 EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;
    vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            const tVEXVariant *operand, iVEXDispatch2 *objthis) override;
    vex_int32 AccessNativeInstance(vex_int action, vex_int32 classid, iVEXNativeInstance **instance) override;
    vex_int32 AccessClassInfo(vex_int kind, vex_int num, tVEXVariant *value) override;
    // Records the name of a class the object is an instance of: AccessClassInfo's
    // VEX_CLASSINFO_ADD_NAME, for the preparation of new instances.
    void AddClassName(const ttstr &name);

    // Invalidates the object. A finalize hook that raises here cannot be passed to anyone (Release is
    // reached from destructors): the error goes to the console sink and the release completes.
    void PrepareDestruction() override;
    // Calls the finalize hook, invalidates the native instances and removes every member.
    virtual void Finalize();

    // Rebuilds the table for `count` members: 2^(floor(log2 count) + 2) slots, within the limits.
    void ResizeMemberTable(vex_int count);
    void RemoveAllMembers();
    // The low 32 bits of the member's integer value; -1 when there is no such member (or it holds no
    // integer).
    vex_int LookupIntegerMember(const vex_char *name, vex_uint32 *hint);

    // What CallMember's own lookup of a member by name finds, without running anything: the member
    // (its value in `value`, valid until the table changes), no member and no missing-member hook to
    // ask, or anything else (an invalidated object, a hook to ask), which only CallMember itself
    // serves. For the virtual machine's direct call of script functions; `cache` remembers the entry
    // found for the next lookup of the same name.
    enum class tCallLookup { Found, Absent, Other };
    tCallLookup LookupForCall(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache,
                              const tVEXVariant *&value)
    {
        if (Invalidated)
            return tCallLookup::Other;
        return LookupAnswer(FindRemembered(name, hint, cache), value);
    }
    // The member value LookupForCall finds where its remembered lookup holds and the entry there bears
    // the name's own record (the interned record of a constant name): null where it does not, and
    // then LookupForCall may still find the member. Nothing is looked up or remembered anew: the
    // virtual machine's call by constant name tries this first, on every run of the call.
    [[gnu::always_inline]] const tVEXVariant *RememberedValue(const tVEXVariantString *record,
                                                             const tVEXMemberCache &cache) const
    {
        const tVEXMemberEntry *e = Invalidated ? nullptr : RememberedNamed(record, cache);
        return e ? &e->Value : nullptr;
    }
    // The member that a write by constant name reaches through a remembered lookup as it stands, the
    // entry bearing the name's own record (what a creating write asks too), where marking it as written
    // changes no layout (it is not static): null where that does not hold, and then StoreRemembered
    // serves the write. Nothing is looked up or remembered anew.
    [[gnu::always_inline]] tVEXMemberEntry *RememberedWriteEntry(const tVEXVariantString *record,
                                                                 const tVEXMemberCache &cache) const
    {
        tVEXMemberEntry *e = Invalidated ? nullptr : RememberedNamed(record, cache);
        return e && !(e->Flags & VEX_MEMBER_STATIC) ? e : nullptr;
    }
    // The same for LookupForRead, whose table must not be stale (the read would rebuild it first).
    [[gnu::always_inline]] const tVEXVariant *RememberedReadValue(const tVEXVariantString *record,
                                                                 const tVEXMemberCache &cache) const
    {
        if (RehashStamp != GVEXRehashCounter.load(std::memory_order_relaxed))
            return nullptr;
        return RememberedValue(record, cache);
    }
    // The entry whose value RememberedValue finds, reached through the place where that holds (taken in
    // this object at its present layout, for the same name: two instructions may share a place), else
    // through the remembered lookup, whose entry's place is then remembered; null where neither finds
    // an entry bearing the name's own record. A call by constant name tries this first. (`cacheOf()`
    // gives the remembered lookup, asked for only where the place does not hold.)
    template <typename tCacheOf>
    [[gnu::always_inline]] tVEXMemberEntry *PlacedEntry(const tVEXVariantString *record, tVEXEntryPlace &place,
                                                       tCacheOf cacheOf) const
    {
        if (Invalidated)
            return nullptr;
        if (place.Serial == Serial && place.Layout == Layout && place.Entry->Name == record)
            return place.Entry;
        tVEXMemberEntry *e = RememberedNamed(record, cacheOf());
        if (e)
            place = {Serial, e, Layout};
        return e;
    }
    // Whether LookupForCall answers Absent through a remembered lookup that found nothing, as it stands
    // (again nothing is looked up anew): false where it may answer anything else.
    [[gnu::always_inline]] bool RememberedAbsent(const vex_uint32 *hint, const tVEXMemberCache &cache) const
    {
        return !Invalidated && !CallMissing && RemembersAbsence(hint, cache);
    }
    // The same for GetMember's lookup, which first rebuilds a stale table.
    tCallLookup LookupForRead(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache,
                              const tVEXVariant *&value)
    {
        RebuildIfStale();
        return LookupForCall(name, hint, cache, value);
    }
    // The same with nothing remembered, for names that change from one read to the next (keys in a
    // loop), whose remembered lookups would never be used.
    tCallLookup LookupForReadOnce(const vex_char *name, vex_uint32 *hint, const tVEXVariant *&value)
    {
        RebuildIfStale();
        if (Invalidated)
            return tCallLookup::Other;
        return LookupAnswer(Find(name, hint), value);
    }
    // The same for a name given by its record.
    tCallLookup LookupRecordForReadOnce(tVEXVariantString *record, const tVEXVariant *&value)
    {
        RebuildIfStale();
        if (Invalidated)
            return tCallLookup::Other;
        return LookupAnswer(FindRecord(record), value);
    }

    // A write by name that SetMemberByStringRecord would make to a member this object has (a creating
    // write gives the entry the record, as there), or a creating write of a member it lacks (no
    // missing-member hook to ask), done through a remembered lookup: true when done, with SetMemberByStringRecord's answer in
    // `status`; false when only SetMemberByStringRecord can serve it, which then runs as if this had
    // not been called. A member that holds a property is written through it only where `setters` is
    // true (the caller asks nobody else when the property's object answers that it has no member).
    bool StoreRemembered(vex_uint32 flag, tVEXVariantString *record, tVEXMemberCache &cache, const tVEXVariant &value,
                         iVEXDispatch2 *objthis, bool setters, vex_int32 &status);
    // The same through a plain lookup, for names that change from one write to the next.
    bool StoreByRecord(vex_uint32 flag, tVEXVariantString *record, const tVEXVariant &value, iVEXDispatch2 *objthis,
                       bool setters, vex_int32 &status);
    // The member that StoreRemembered would hand a write to as to a property (an object with a target
    // held by a member the object has), where takes(value) answers that the caller makes that
    // hand-over itself: the entry is marked as that write marks it and its value answered. Null, with
    // nothing done, for anything else, which StoreRemembered then serves as before.
    template <typename Takes>
    [[gnu::always_inline]] const tVEXVariant *TakeRememberedWrite(vex_uint32 flag, tVEXVariantString *record,
                                                                  tVEXMemberCache &cache, Takes takes)
    {
        if (Invalidated || (flag & VEX_FLAG_NO_PROPERTY)) return nullptr;
        tVEXMemberEntry *e = FindRemembered(*record, record->GetHint(), cache);
        if (!e || ((flag & VEX_FLAG_CREATE_MEMBER) && e->Name != record) || !IsObjectWithTarget(e->Value) ||
            !takes(e->Value))
            return nullptr;
        MarkAsWritten(e, flag);
        return &e->Value;
    }
    // OperateMember on a member this object has as a plain value, through a remembered lookup; false
    // (nothing done) where only OperateMember can serve it. Built into its caller, the operator by
    // constant name, which runs it on every counter a script bumps.
    [[gnu::always_inline]] bool OperateRemembered(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                                  tVEXMemberCache &cache, tVEXVariant *result,
                                                  const tVEXVariant *operand)
    {
        if (Invalidated || !name) return false;
        vex_int op = static_cast<vex_int>(flag & VEX_OPERATION_MASK);
        if (!VEXIsValidOperation(op, operand)) return false;
        tVEXMemberEntry *e = FindRemembered(name, hint, cache);
        // A member holding an object with a target (a property perhaps) is OperateMember's.
        if (!e || IsObjectWithTarget(e->Value)) return false;
        if (!OperateNumberInPlace(e->Value, op, result, operand)) OperatePlain(e, op, result, operand);
        return true;
    }

    // Arithmetic on a member that holds a number (the counters and coordinates of scripts) changes it in
    // place, as the value's operator would: +, -, ++, -- and * of integers wrap; where a real takes part,
    // and for / always, it is the real operation on the numbers as reals. It neither raises nor leaves
    // anything to release. False (nothing done) for any other operator, member or operand. The caller
    // has the floating-point exceptions masked (the loop has; OperatePlain masks them).
    [[gnu::always_inline]] static bool OperateNumberInPlace(tVEXVariant &member, vex_int op, tVEXVariant *result,
                                                            const tVEXVariant *operand)
    {
        auto &own = reinterpret_cast<tVEXVariant_S &>(member);
        if (own.vt != VEX_TYPE_INTEGER && own.vt != VEX_TYPE_REAL) return false;
        tVEXVariant_S by;
        if (op == VEX_OP_INCREMENT || op == VEX_OP_DECREMENT)
        {
            by.vt = VEX_TYPE_INTEGER;
            by.Integer = 1;
            op = op == VEX_OP_INCREMENT ? VEX_OP_ADD : VEX_OP_SUBTRACT;
        }
        else
        {
            const auto *given = reinterpret_cast<const tVEXVariant_S *>(operand);
            if ((op != VEX_OP_ADD && op != VEX_OP_SUBTRACT && op != VEX_OP_MULTIPLY && op != VEX_OP_DIVIDE) ||
                !given || (given->vt != VEX_TYPE_INTEGER && given->vt != VEX_TYPE_REAL))
                return false;
            by = *given;
        }
        if (own.vt == VEX_TYPE_INTEGER && by.vt == VEX_TYPE_INTEGER && op != VEX_OP_DIVIDE)
        {
            own.Integer = op == VEX_OP_ADD        ? VEXWrapAdd(own.Integer, by.Integer)
                          : op == VEX_OP_SUBTRACT ? VEXWrapSubtract(own.Integer, by.Integer)
                                                  : VEXWrapMultiply(own.Integer, by.Integer);
        }
        else
        {
            const tTVReal x = own.vt == VEX_TYPE_REAL ? own.Real : static_cast<tTVReal>(own.Integer);
            const tTVReal y = by.vt == VEX_TYPE_REAL ? by.Real : static_cast<tTVReal>(by.Integer);
            own.Real = op == VEX_OP_ADD ? x + y : op == VEX_OP_SUBTRACT ? x - y : op == VEX_OP_MULTIPLY ? x * y : x / y;
            own.vt = VEX_TYPE_REAL;
        }
        if (result) AssignNumberResult(*result, member);
        return true;
    }
    // Copies this object's members that are not static into `target`, each with the flags it has plus
    // VEX_FLAG_CREATE_MEMBER and VEX_FLAG_NO_PROPERTY and a function bound to the target, in the order
    // of enumeration: what a class body's member copy does through EnumerateMembers and a callback, in
    // one pass. Only done (true) where no code can run meanwhile: this object valid, the target a plain
    // object without members and without a missing-member hook; otherwise false and nothing changed.
    bool CopyMembersInto(iVEXDispatch2 *target);
    // Which object values a member copy binds to the target: every one (a script class's members), or
    // only those not bound to an object yet (a native class's).
    enum class tBinding { All, Unbound };
    // The one-pass copy for a target whose member writes are a plain object's own (the caller vouches
    // for its type): the same conditions and result as CopyMembersInto, with the binding given.
    bool CopyMembersIntoFresh(tVEXCustomObject *to, tBinding binding);
    // The one-pass copy of a class's members into a fresh table (no member ever added), bound as
    // given, followed by creating writes of the added members, none of them a copied member: what the
    // copy and those writes would leave, made from `tmpl` once it holds this layout (the table and its
    // chained entries then come in one block of memory). Nothing (None) where the copy does not apply;
    // only the copy (Copied) where an added name is a copied member, and then the writes are the
    // caller's.
    enum class tAdding { None, Copied, Added };
    tAdding CopyMembersAdding(tVEXCustomObject *to, const tVEXAddedMember *added, vex_int count,
                              tVEXMemberTemplate &tmpl, tBinding binding = tBinding::All);

    // Whether some member lacks the static mark: what a member copy into an instance would copy. With
    // a test, only such a member whose name passes it counts.
    bool HasNonStaticMembers(bool (*test)(const vex_char *name) = nullptr) const;
    // The stamp of the table's layout (see tVEXMemberCache). An object never has a stamp twice, and
    // its stamp changes whenever a member is added or removed, the table is rebuilt or emptied, or a
    // member gains or loses the static mark.
    vex_uint64 GetLayoutStamp() const { return Layout; }

    vex_int GetMemberCount() const { return Count; }
    vex_uint32 GetMemberTableSize() const { return HashSize; }
    bool IsInvalidated() const { return Invalidated; }

    // --- Value-level operations: a member value that holds an object hands the operation over to it,
    // with no member name; the this object passed is the closure's own, else objthis. Objects that are
    // no properties answer property reads and writes with -1002, -1005 or -1006; the value itself is
    // used then. ------------------------------------------------------------------------------------
    static vex_int32 CallValue(vex_uint32 flag, const tVEXVariant &value, tVEXVariant *result, vex_int numparams,
                               tVEXVariant **params, iVEXDispatch2 *objthis);
    // Calls the function that a property holds.
    static vex_int32 CallThroughProperty(vex_uint32 flag, tVEXVariant *result, vex_int numparams,
                                         tVEXVariant **params, iVEXDispatch2 *objthis, iVEXDispatch2 *property,
                                         iVEXDispatch2 *propthis);
    static vex_int32 GetValue(vex_uint32 flag, const tVEXVariant &value, tVEXVariant *result,
                              iVEXDispatch2 *objthis);
    static vex_int32 SetValue(vex_uint32 flag, tVEXVariant &value, const tVEXVariant *newvalue,
                              iVEXDispatch2 *objthis);
    static vex_int32 InvalidateValue(vex_uint32 flag, const tVEXVariant &value, iVEXDispatch2 *objthis);
    static vex_int32 IsValueValid(vex_uint32 flag, const tVEXVariant &value, iVEXDispatch2 *objthis);
    static vex_int32 CreateInstanceOfValue(vex_uint32 flag, const tVEXVariant &value, iVEXDispatch2 **result,
                                           vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);
    static vex_int32 IsValueInstanceOf(vex_uint32 flag, const tVEXVariant &value, const vex_char *classname,
                                       iVEXDispatch2 *objthis);
    static vex_int32 OperateValue(vex_uint32 flag, tVEXVariant &value, tVEXVariant *result,
                                  const tVEXVariant *operand, iVEXDispatch2 *objthis);

protected:
    // Runs the finalization once (guarded against re-entry); the object stays valid when it raises.
    void Invalidate();
    // Destroys the native instances, the last slot first: the destructor's first step, which a class
    // whose own part holds one of them takes in its own destructor, while that part is still whole.
    void DestroyNativeInstances();

    // For an object that shares its image's block without entries of its own (an array never looked
    // into): the value a call or read of the name finds among its class's members, as the image holds
    // it (a method unbound), without the copy a lookup would take; the lookup is remembered in `cache`
    // under the image's block stamp, and SharedRemembered follows it. Null where either does not hold.
    // Callers use the value as they would the copy's: bound to this object.
    const tVEXVariant *SharedLookup(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache);
    [[gnu::always_inline]] const tVEXVariant *SharedRemembered(const tVEXVariantString *record,
                                                               const tVEXMemberCache &cache) const
    {
        if (Layout != SharedLayout || Invalidated || CallMissing) return nullptr;
        const tVEXMemberImage &image = *Image.Get();
        if (cache.Layout != image.BlockLayout) return nullptr;
        const tVEXMemberEntry &e = image.Block[cache.Slot];
        return e.Name == record ? &e.Value : nullptr;
    }

    // Hook settings, for classes that switch the finalize hook off.
    bool CallFinalize = true;
    // New member names share the interned record of their text: code that names them by a constant
    // (interned as well) then finds them by the record's address, without comparing the texts.
    bool InternNames = false;

private:
    // A lookup's answer for the entry it found (null: none).
    tCallLookup LookupAnswer(tVEXMemberEntry *e, const tVEXVariant *&value) const
    {
        if (e)
        {
            value = &e->Value;
            return tCallLookup::Found;
        }
        return CallMissing ? tCallLookup::Other : tCallLookup::Absent;
    }
    // Find through a remembered lookup: the remembered entry when the layout is the one recorded and
    // the entry bears the name, else Find (whose find is remembered). Skipping Find moves nothing: only
    // entries that Find does not move up their chain are remembered.
    tVEXMemberEntry *FindRemembered(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache)
    {
        if (cache.Layout == Layout) [[likely]]
        {
            tVEXMemberEntry *e = RememberedEntry(cache);
            const vex_char *own = *e->Name;
            if (own == name || EqualNames(own, name))
                return e;
        }
        else if (RemembersAbsence(hint, cache))
        {
            return nullptr;
        }
        tVEXMemberEntry *e = Find(name, hint);
        if (e)
            Remember(e, cache);
        else
            RememberAbsent(hint, cache);
        return e;
    }
    // Whether the remembered lookup found nothing of the name whose hint word is given, in a table of
    // this layout.
    bool RemembersAbsence(const vex_uint32 *hint, const tVEXMemberCache &cache) const
    {
        return cache.Layout == (Layout | AbsentMark) && hint && *hint == cache.Slot;
    }
    // The entry at the place a lookup remembered, where the table has the layout it recorded and the
    // entry bears the name's own record; null otherwise.
    [[gnu::always_inline]] tVEXMemberEntry *RememberedNamed(const tVEXVariantString *record,
                                                           const tVEXMemberCache &cache) const
    {
        if (cache.Layout != Layout)
            return nullptr;
        tVEXMemberEntry *e = RememberedEntry(cache);
        return e->Name == record ? e : nullptr;
    }
    // The entry at the place a lookup remembered, for a table of the layout it recorded.
    tVEXMemberEntry *RememberedEntry(const tVEXMemberCache &cache) const
    {
        tVEXMemberEntry *e = &Symbols[cache.Slot];
        for (vex_uint32 n = cache.Depth; n; n--) e = e->Next;
        return e;
    }
    void Remember(const tVEXMemberEntry *entry, tVEXMemberCache &cache) const;
    // The rest of StoreRemembered once the entry is looked up (null: absent).
    bool StoreFound(tVEXMemberEntry *entry, vex_uint32 flag, tVEXVariantString *record, const tVEXVariant &value,
                    iVEXDispatch2 *objthis, bool setters, vex_int32 &status);
    // A lookup that found nothing is remembered (as the name's hash, with the layout marked by
    // AbsentMark, which no stamp reaches) where no entry of the table bears the name's hash at all:
    // then no table of the same layout has the name.
    static constexpr vex_uint64 AbsentMark = vex_uint64(1) << 63;
    void RememberAbsent(const vex_uint32 *hint, tVEXMemberCache &cache) const;
    static bool EqualNames(const vex_char *a, const vex_char *b);
    // A new layout stamp (see tVEXMemberCache).
    void Relayout();

    // A member found at chain position 3 or deeper moves up behind the slot's head (unless `promote`
    // is false), so that frequently used members are found quickly.
    tVEXMemberEntry *Find(const vex_char *name, vex_uint32 *hint, bool promote = true);
    tVEXMemberEntry *SearchSlot(vex_uint32 hash, const vex_char *name, bool promote);
    // SearchSlot of an object that shares its image's block, once it has taken a copy of it.
    tVEXMemberEntry *SearchOwnCopy(vex_uint32 hash, const vex_char *name, bool promote);
    // Find for a name given by its (non-null) record. A record's hint word is 0 or the hash of its
    // text (it is cleared whenever the text changes), so one search with it settles the lookup.
    tVEXMemberEntry *FindRecord(tVEXVariantString *record, bool promote = true);
    tVEXMemberEntry *Add(const vex_char *name, vex_uint32 *hint);
    tVEXMemberEntry *AddByStringRecord(tVEXVariantString *record);
    // Makes a new entry the member of that name (the entry takes the record's reference).
    tVEXMemberEntry *Enter(tVEXMemberEntry *entry, tVEXVariantString *record, vex_uint32 hash);
    // Adds a member this object does not have, named by the record itself.
    tVEXMemberEntry *AddAbsent(tVEXVariantString *record);
    // The entry a new member of that hash takes in `table`: the slot's head where it is free, else a
    // new chained entry (from `pool` once the object is large; the pool is made when needed).
    tVEXMemberEntry *NewEntryIn(tVEXMemberEntry *table, vex_uint32 mask, vex_uint32 hash, tVEXEntryPool *&pool);
    // Frees a chained entry that left its chain (into `pool` when it came from there); its value is
    // released last.
    static void FreeEntry(tVEXMemberEntry *entry, tVEXEntryPool *pool);
    // AddAbsent's entry without the count, the layout stamp or the index, which the caller settles.
    tVEXMemberEntry *PlaceAbsent(tVEXVariantString *record);
    // PlaceAbsent with the hash known.
    tVEXMemberEntry *PlaceHashed(tVEXVariantString *record, vex_uint32 hash);
    // Replaces a fresh table (no member ever added) by one of its size with `extra` bare chained
    // entries in its block (see AllocateTable).
    void ReserveChained(vex_uint32 extra);
    // Whether the table is as made: no member was ever added.
    bool HasFreshTable() const;
    // Calls visit(entry) for each member, in the order of enumeration.
    template <typename Visit> void ForEachMember(Visit visit) const;
    // A member's copy into the new entry `added` of `to` (its hidden mark and value, bound as given).
    static void CopyEntry(const tVEXMemberEntry &e, tVEXMemberEntry *added, tVEXCustomObject *to, tBinding binding);
    // Whether this object's members are as they were when `tmpl` was made of them.
    bool HoldsTemplateSource(const tVEXMemberTemplate &tmpl) const;
    // The image of a fresh instance just laid out as `tmpl`'s places say from this object's members
    // (null where it cannot be made): its table, each value bound to it held unbound, with what
    // ImageHolds checks of this object.
    tVEXMemberImage *ImageOf(const tVEXCustomObject *to, const tVEXMemberTemplate &tmpl) const;
    // Whether the copy of `value` (null: void) into an instance, bound as given, is what `held` (an
    // image's value) holds.
    static bool HoldsCopyOf(const tVEXVariant &held, const tVEXVariant *value, tBinding binding);
    // Whether every place of `tmpl` copied from this object still has the name, value and marks its
    // image holds.
    bool ImageHolds(const tVEXMemberTemplate &tmpl, tBinding binding) const;
    // The layout stamp of a table that is its image's block (no stamp a lookup ever remembers).
    static constexpr vex_uint64 SharedLayout = AbsentMark - 1;
    bool SharesImage() const { return Index == SharedIndex(); }
    // What such an object has for an index: a mark that the lookups' test for an index meets, never
    // an index.
    static tVEXMemberIndex *SharedIndex()
    {
        static char mark;
        return reinterpret_cast<tVEXMemberIndex *>(&mark);
    }
    // An object whose table is its image's block takes a copy of it (which borrows every name and
    // value) before anything looks into it or changes it.
    void OwnTable()
    {
        if (SharesImage()) [[unlikely]]
            Materialize();
    }
    void Materialize();
    // The entry of the image's block that a lookup of the name finds, for an object that shares it:
    // read only, and its value as the image holds it (see OwnEntries).
    const tVEXMemberEntry *FindShared(const vex_char *name, vex_uint32 *hint) const;
    const tVEXMemberEntry *FindSharedHashed(vex_uint32 hash, const vex_char *name) const;
    // A name's hash: its hint word where that is set (0 or the hash of its text), which it then is.
    static vex_uint32 HashOf(const vex_char *name, vex_uint32 *hint);
    // An object that shares its image's block with members of its own besides the class's (the
    // variables its class declares) keeps those in entries of its own, one for each of the image's Own
    // places, until it takes a copy of the block, which they move into. Its table is then those
    // entries (the block is reached through the image) and its layout stamp the image's OwnLayout, so
    // that remembered lookups reach them as any table's. Lookups that find one of them the long way
    // take no copy, up to OwnLookupsMax of them: then the object takes its copy. An instance with more
    // of them is copied at once.
    static constexpr vex_uint32 OwnEntriesMax = 8;
    static constexpr vex_uint8 OwnLookupsMax = 8;
    // After the first OwnTrial instances of an image, instances are made with own entries only while
    // those were looked up no more than OwnLookupsEach times an instance on the whole (a copy counts
    // as OwnLookupsMax of them): lookups that take the long way cost more than the copy saves.
    static constexpr vex_uint64 OwnTrial = 64;
    static constexpr vex_uint64 OwnLookupsEach = 4;
    static bool MakesOwnEntries(const tVEXMemberImage &image)
    {
        return image.OwnMade < OwnTrial || image.OwnLookups <= OwnLookupsEach * image.OwnMade;
    }
    // The own entries (null for an object without them), their number, and the one of a name.
    tVEXMemberEntry *OwnEntries() const { return SharesImage() && Layout != SharedLayout ? Symbols : nullptr; }
    vex_uint32 OwnCount() const { return static_cast<vex_uint32>(Image.Get()->Own.size()); }
    tVEXMemberEntry *FindOwn(vex_uint32 hash, const vex_char *name) const;
    // Gives the memory of `count` own entries back, each emptied already or released here (without
    // running code where the emptying left nothing to release). The object no longer has them.
    void FreeOwnEntries(tVEXMemberEntry *own, vex_uint32 count);
    // Lays out a copy of the image's block as this object's table (which has the block's size).
    void CopyImageInto(tVEXMemberEntry *table, const tVEXMemberImage &image);
    bool Delete(const vex_char *name);
    void RebuildIfStale()
    {
        if (RehashStamp != GVEXRehashCounter.load(std::memory_order_relaxed)) [[unlikely]]
            ResizeMemberTable(Count);
    }
    // The member's value, or the value the missing-member hook produced into `asked`; null when neither.
    const tVEXVariant *FindOrAskMissing(const vex_char *name, vex_uint32 *hint, tVEXVariant &asked);
    // The write of SetMemberCommon once the entry is found: the marks, then the property's setter or
    // the value itself.
    vex_int32 WriteEntry(tVEXMemberEntry *entry, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                         const tVEXVariant *value, iVEXDispatch2 *objthis);
    // Sets the hidden and static marks of an entry as a write with `flag` leaves them.
    void MarkAsWritten(tVEXMemberEntry *entry, vex_uint32 flag);
    // The entry takes the record as its name (a reference added), giving up the one it had.
    void NameByRecord(tVEXMemberEntry *entry, tVEXVariantString *record)
    {
        if (entry->Flags & VEX_MEMBER_BORROWED) [[unlikely]]
            OwnEntry(entry);
        Writes++;
        // The entry keeps the record itself, so later lookups with it compare one pointer.
        record->AddRef();
        tVEXVariantString *old = std::exchange(entry->Name, record);
        if (old) old->Release();
    }
    // A borrowed entry takes references of its own to its name and value (see VEX_MEMBER_BORROWED).
    void OwnEntry(tVEXMemberEntry *entry);
    // A borrowed entry that leaves the table gives up its name and value without releasing them.
    static void DropBorrowed(tVEXMemberEntry &entry);
    // The operator of a plain value, worked on a copy and stored like a new value.
    void OperatePlain(tVEXMemberEntry *entry, vex_int op, tVEXVariant *result, const tVEXVariant *operand);
    // result := the number an operator left in a member (out of line: most operators on members leave
    // none).
    static void AssignNumberResult(tVEXVariant &result, const tVEXVariant &value);
    vex_int32 SetMemberCommon(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariantString *record,
                              const tVEXVariant *value, iVEXDispatch2 *objthis);
    // Replaces a member's value under the self-reference rule: a closure bound to this object holds no
    // reference to it, so that methods stored on their own object do not keep it alive.
    void StoreValue(tVEXMemberEntry *entry, const tVEXVariant &value);
    // StoreValue of a value that holds references, or over one.
    void StoreCountedValue(tVEXMemberEntry *entry, const tVEXVariant &value);
    // An object value with a target: a property perhaps, which reads and writes go through.
    static bool IsObjectWithTarget(const tVEXVariant &value)
    {
        // Read from the record itself: the checked accessor is out of line, and the tag is known here.
        const auto &raw = reinterpret_cast<const tVEXVariant_S &>(value);
        return raw.vt == VEX_TYPE_OBJECT && raw.Object.Object;
    }
    // Calls the missing-member hook (isWrite, name, property over `value`); true when it handled the
    // access. Never nested.
    bool AskMissing(bool write, const vex_char *name, tVEXVariant &value);
    // The hook asked for the value of an absent member, which it stores through the property into out.
    bool AskMissingForRead(const vex_char *name, tVEXVariant &out) { return AskMissing(false, name, out); }
    // The hook offered a value for an absent member, which it reads through the property.
    bool AskMissingForWrite(const vex_char *name, const tVEXVariant *value);
    void Enumerate(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis);
    void InvalidateNativeInstances();
    // A hook's name: the one set, else the default record.
    static ttstr HookName(const ttstr &set, tVEXVariantString *&fallback);
    // Whether calling the finalize hook would find nothing to call and ask nobody: then it need not
    // be called.
    bool LacksFinalizeHook();
    // Completes an invalidation whose finalizer raised during the final release.
    void FinishReleaseAfterError();

    bool IsSelfClosure(const tVEXVariant &value) const;
    // Empties a table (this object's or one being replaced); objects held by members are released
    // only after the table is empty.
    // `pool` holds the table's pooled entries; it is freed (and set to null) once it holds none.
    void RemoveAllMembersOf(tVEXMemberEntry *table, vex_uint32 size, tVEXEntryPool *&pool);
    // Frees a table (with `extra` chained entries in its block) with whatever it still holds, and its
    // entry pool.
    void FreeTable(tVEXMemberEntry *table, vex_uint32 size, vex_uint32 extra, tVEXEntryPool *&pool);
    // The member index: built once the chains are long on average, dropped when the table is rebuilt
    // or emptied; a failure to extend it drops it (the chains alone are always complete).
    void IndexIfLong();
    void IndexAdded(tVEXMemberEntry *entry);
    void IndexRemoved(tVEXMemberEntry *entry);
    void DropIndex();

    vex_int Count = 0;
    vex_uint32 HashMask = 0;
    vex_uint32 HashSize = 0;
    tVEXMemberEntry *Symbols = nullptr;
    tVEXMemberIndex *Index = nullptr;
    // The chained entries of a large table (null until the table has that many members).
    tVEXEntryPool *Pool = nullptr;
    vex_uint32 RehashStamp = 0;
    // The chained entries in the block of the member table's memory, after its slots (see
    // tVEXMemberTemplate): 0 for a table of slots alone.
    vex_uint32 TableExtra = 0;
    vex_uint64 Layout = 0;
    // The image whose names and values the table's borrowed entries share, held while it may have any.
    tVEXImageHold Image;
    // Moves whenever a member's name or hidden mark changes or a value with references comes or goes
    // without a change of layout: an image made of this object's members holds while this has not moved.
    vex_uint64 Writes = 0;
    // A number no other object of the process bears (see tVEXEntryPlace).
    vex_uint64 Serial;
    bool Invalidated = false;
    bool Invalidating = false;
    // Set while PrepareDestruction runs (the last reference is held by the release until it returns).
    bool Dying = false;
    bool NativeInstancesInvalidated = false;
    bool CallMissing = false;
    bool InMissingCall = false;
    bool HasClassName = false;
    // The lookups an object that shares its image's block made of its own entries (see OwnEntries).
    vex_uint8 OwnLookups = 0;
    iVEXNativeInstance *ClassInstances[4] = {};
    vex_int32 ClassIDs[4] = {-1, -1, -1, -1};
    // The hooks' names as set; empty for the default ones ("finalize", "missing"), shared by every object.
    ttstr FinalizeName;
    ttstr MissingName;
    // The names of the classes the object is an instance of, in the order recorded: the first one
    // apart, since most objects have one at most.
    vex_uint32 ClassNameCount() const { return HasClassName ? 1 + static_cast<vex_uint32>(MoreClassNames.size()) : 0; }
    ttstr FirstClassName;
    std::vector<ttstr> MoreClassNames;
};

// The smallest property object: reads and writes a value that someone else owns. The missing-member
// hook hands one to scripts over a value local to the hook call and detaches it when the call returns;
// a detached property answers -1006, so a script that kept it never reaches the released value.
class tVEXSimpleGetSetProperty : public tVEXDispatch
{
public:
    explicit tVEXSimpleGetSetProperty(tVEXVariant *value) : Value(value) {}
    ~tVEXSimpleGetSetProperty() override = default;

    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                      iVEXDispatch2 *objthis) override;

    void Detach() { Value = nullptr; }

private:
    tVEXVariant *Value;
};
