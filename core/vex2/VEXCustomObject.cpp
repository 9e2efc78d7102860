#include "VEXCustomObject.h"

#include "VEXCharset.h"
#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXGlobalStringMap.h"
#include "VEXHash.h"
#define VEXVM_VALUE_HELPERS_ONLY // see VEXInterpreterPrivate.h
#include "VEXInterpreterPrivate.h"
#include "VEXMessage.h"
#include "VEXNative.h"
#include "VEXObjectTracking.h"
#include "VEXVariantArith.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <typeinfo>
#include <new>
#include <utility>
#include <vector>

// The address checker's build (gcc says so by a macro, clang by a feature): kept memory is marked
// unusable for it, and a kept table is checked to hold nothing.
#if defined(__SANITIZE_ADDRESS__)
#define VEX_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEX_ADDRESS_CHECKS 1
#endif
#endif
#if defined(VEX_ADDRESS_CHECKS)
#include <cstdio>
#include <cstdlib>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(VEX_ADDRESS_CHECKS)
// Kept memory is poisoned, and the lists of kept pieces are linked through it: the leak checker must
// follow pointers it finds there, or every kept piece past the first of a list would count as leaked.
extern "C" const char *__lsan_default_options()
{
    return "use_poisoned=1";
}
#endif

std::atomic<vex_uint32> GVEXRehashCounter{0};

namespace {

// The last layout stamp given to an object (objects are used by the script thread only).
// Layout stamps: 1 + bits for the empty table of 2^bits slots (every empty table of a size is laid
// out alike), then one per layout met.
vex_uint64 GLayoutCounter = VEX_MEMBER_TABLE_BITS_CAP + 1;

// The last serial given to an object.
vex_uint64 GObjectSerial = 0;

// The layouts that adding a member of a hash to a layout gave, remembered in a small table where a
// later step may take an earlier one's place: the same step from the same layout gives the same
// layout again, so that objects filled alike (the instances of a class) share their stamps. A step
// has a set of four places, filled in turn: two steps of one object's filling that met in one place
// would otherwise take it from each other at every object, and every object would get stamps of its
// own (and every remembered lookup of its members would miss).
struct tLayoutStep
{
    vex_uint64 From = 0;
    vex_uint32 Hash = 0;
    vex_uint64 To = 0;
};
constexpr vex_uint32 LayoutSetBits = 10;
constexpr vex_uint32 LayoutSetWays = 4;
struct tLayoutSet
{
    tLayoutStep Steps[LayoutSetWays];
    vex_uint32 Next = 0; // the place the next new step takes
};
tLayoutSet GLayoutSets[vex_uint32(1) << LayoutSetBits];

vex_uint64 LayoutAfterAdding(vex_uint64 from, vex_uint32 hash)
{
    vex_uint64 key = (from ^ (vex_uint64(hash) << 20)) * 0x9E3779B97F4A7C15ull;
    tLayoutSet &set = GLayoutSets[key >> (64 - LayoutSetBits)];
    for (tLayoutStep &step : set.Steps)
        if (step.From == from && step.Hash == hash) return step.To;
    tLayoutStep &step = set.Steps[set.Next];
    set.Next = (set.Next + 1) % LayoutSetWays;
    step = {from, hash, ++GLayoutCounter};
    return step.To;
}

// The layout that resizing a table of a layout to 2^bits slots gave: the entries move in an order
// their layout settles, so objects filled alike keep sharing their stamps across the rebuild that
// follows a rehash. (Such steps are told from added members by a mark no layout stamp carries.)
vex_uint64 LayoutAfterResizing(vex_uint64 from, vex_uint32 bits)
{
    return LayoutAfterAdding(from | (vex_uint64(1) << 63), bits);
}

// Freed chain entries and freed member tables of a plain object's size, kept per thread for the next
// objects: the instances of a class come and go by the thousand, each with a table and a few chain
// entries. A kept table is an array of entries not in use, linked through its first entry; a kept
// entry is bare memory. Kept memory is marked unusable for the address checker, so that a use
// after release is still caught. Tables with chained entries in their block (an instance's, see
// tVEXMemberTemplate) are kept by the number of those, up to KeptExtraMax, fewer of each.
constexpr vex_uint32 KeptTableSize = 8;
constexpr vex_uint32 KeptTablesMax = 64;
constexpr vex_uint32 KeptExtraMax = 31;
constexpr vex_uint32 KeptBlockTablesMax = 8;
constexpr vex_uint32 KeptEntriesMax = 256;
constexpr vex_uint32 KeptObjectsMax = 64;
// Blocks of entry pools (see tVEXEntryPool) of the largest size: a dictionary of thousands of keys that
// comes and goes would otherwise have its memory returned to the system and touched afresh each time.
constexpr vex_uint32 KeptBlocksMax = 128;

void MarkKept(void *memory, vex_size size)
{
#if defined(VEX_ADDRESS_CHECKS)
    __asan_poison_memory_region(memory, size);
#else
    (void)memory;
    (void)size;
#endif
}

void MarkTaken(void *memory, vex_size size)
{
#if defined(VEX_ADDRESS_CHECKS)
    __asan_unpoison_memory_region(memory, size);
#else
    (void)memory;
    (void)size;
#endif
}

struct tKeptEntry
{
    tKeptEntry *Next;
};

// A list of kept pieces of memory of `bytes` each: the memory comes off the list (null when it is
// empty) or goes onto it, counted.
void *TakeKept(tKeptEntry *&list, vex_uint32 &count, vex_size bytes)
{
    tKeptEntry *kept = list;
    if (!kept) return nullptr;
    MarkTaken(kept, bytes);
    list = kept->Next;
    count--;
    return kept;
}
void Keep(tKeptEntry *&list, vex_uint32 &count, void *memory, vex_size bytes)
{
    auto *kept = static_cast<tKeptEntry *>(memory);
    kept->Next = list;
    list = kept;
    count++;
    MarkKept(kept, bytes);
}
// Frees every piece of such a list.
void FreeKept(tKeptEntry *&list, vex_uint32 &count, vex_size bytes)
{
    while (void *memory = TakeKept(list, count, bytes)) ::operator delete(memory);
}

// A member table: `size` heads, then `extra` chained entries in the same block of memory (the entries
// of a new instance, laid out at once, see tVEXMemberTemplate). Heads are constructed; the extra
// entries stay bare, and unusable for the address checker, until they are placed.
tVEXMemberEntry *AllocateTable(vex_uint32 size, vex_uint32 extra)
{
    auto *table = static_cast<tVEXMemberEntry *>(::operator new(sizeof(tVEXMemberEntry) * (size + extra)));
    for (vex_uint32 i = 0; i < size; i++) new (table + i) tVEXMemberEntry;
    if (extra) MarkKept(table + size, sizeof(tVEXMemberEntry) * extra);
    return table;
}

// Frees a table's memory: its heads, whose values hold nothing by now, and the chained entries of its
// block, every one of which has left the table (see FreeBlockEntry).
void ReleaseTableMemory(tVEXMemberEntry *table, vex_uint32 size, vex_uint32 extra)
{
    for (vex_uint32 i = size; i-- > 0;) table[i].~tVEXMemberEntry();
    if (extra) MarkTaken(table + size, sizeof(tVEXMemberEntry) * extra);
    ::operator delete(static_cast<void *>(table));
}

// Plain data, usable until its thread ends; the closer below empties it when the thread's objects
// with destructors go, and from then on everything freed goes straight back to the heap.
struct tKeptMemory
{
    tKeptEntry *Entries = nullptr;
    vex_uint32 EntryCount = 0;
    tVEXMemberEntry *Tables[KeptExtraMax + 1] = {};
    vex_uint32 TableCounts[KeptExtraMax + 1] = {};
    // By size: blocks of (n + 1) * ObjectSizeStep bytes in list n.
    tKeptEntry *Objects[tVEXCustomObject::KeptObjectSize / tVEXCustomObject::ObjectSizeStep] = {};
    vex_uint32 ObjectCounts[tVEXCustomObject::KeptObjectSize / tVEXCustomObject::ObjectSizeStep] = {};
    tKeptEntry *Blocks = nullptr;
    vex_uint32 BlockCount = 0;
    vex_size BlockBytes = 0; // the size of each kept block
    bool Open = false;
    bool Closed = false;
};
thread_local tKeptMemory GKept;

struct tKeptMemoryCloser
{
    ~tKeptMemoryCloser()
    {
        GKept.Closed = true;
        GKept.Open = false;
        FreeKept(GKept.Entries, GKept.EntryCount, sizeof(tVEXMemberEntry));
        for (vex_uint32 extra = 0; extra <= KeptExtraMax; extra++)
        {
            while (tVEXMemberEntry *table = GKept.Tables[extra])
            {
                MarkTaken(table, sizeof(tVEXMemberEntry) * KeptTableSize);
                GKept.Tables[extra] = table->Next;
                table->Next = nullptr;
                ReleaseTableMemory(table, KeptTableSize, extra);
            }
            GKept.TableCounts[extra] = 0;
        }
        for (vex_size n = 0; n < std::size(GKept.Objects); n++)
            FreeKept(GKept.Objects[n], GKept.ObjectCounts[n], (n + 1) * tVEXCustomObject::ObjectSizeStep);
        FreeKept(GKept.Blocks, GKept.BlockCount, GKept.BlockBytes);
    }
};
thread_local tKeptMemoryCloser GKeptCloser;

// Whether freed memory may be kept on this thread (the first time, the closer is set up).
bool MayKeep()
{
    if (GKept.Open) [[likely]]
        return true;
    if (GKept.Closed) return false;
    (void)&GKeptCloser;
    GKept.Open = true;
    return true;
}

tVEXMemberEntry *NewChainEntry()
{
    if (void *kept = TakeKept(GKept.Entries, GKept.EntryCount, sizeof(tVEXMemberEntry)))
        return new (kept) tVEXMemberEntry;
    return new tVEXMemberEntry;
}

// Destroys the entry (its value is released as delete would) and frees or keeps its memory.
void FreeChainEntry(tVEXMemberEntry *entry)
{
    if (GKept.EntryCount >= KeptEntriesMax || !MayKeep())
    {
        delete entry;
        return;
    }
    entry->~tVEXMemberEntry();
    Keep(GKept.Entries, GKept.EntryCount, entry, sizeof(tVEXMemberEntry));
}

// Destroys a chained entry of its table's block (its value is released last); the memory goes with the
// table, and is unusable for the address checker until then.
void FreeBlockEntry(tVEXMemberEntry *entry)
{
    // An emptied entry (the usual one here) has nothing for its destructor to release.
    if (entry->Value.Type() == VEX_TYPE_VOID)
    {
        MarkKept(entry, sizeof(tVEXMemberEntry));
        return;
    }
    tVEXVariant old(std::move(entry->Value));
    entry->~tVEXMemberEntry();
    MarkKept(entry, sizeof(tVEXMemberEntry));
}

// A table of `size` slots with `extra` chained entries in its block (see AllocateTable).
tVEXMemberEntry *NewTable(vex_uint32 size, vex_uint32 extra = 0)
{
    if (size == KeptTableSize && extra <= KeptExtraMax)
    {
        if (tVEXMemberEntry *table = GKept.Tables[extra])
        {
            MarkTaken(table, sizeof(tVEXMemberEntry) * KeptTableSize);
            GKept.Tables[extra] = table->Next;
            GKept.TableCounts[extra]--;
            table->Next = nullptr;
            return table;
        }
    }
    return AllocateTable(size, extra);
}

bool MayKeepTable(vex_uint32 size, vex_uint32 extra)
{
    return size == KeptTableSize && extra <= KeptExtraMax &&
           GKept.TableCounts[extra] < (extra ? KeptBlockTablesMax : KeptTablesMax) && MayKeep();
}

// Keeps a table with `extra` chained entries in its block, every one of which has left it.
void KeepTable(tVEXMemberEntry *table, vex_uint32 extra)
{
#if defined(VEX_ADDRESS_CHECKS)
    // The next object takes the table as it is: a member left in it would be one that object never
    // had, with a value nobody counts.
    for (vex_uint32 i = 0; i < KeptTableSize; i++)
    {
        const tVEXMemberEntry &e = table[i];
        if (e.Name || e.Next || (e.Flags & VEX_MEMBER_IN_USE) || e.Value.Type() != VEX_TYPE_VOID)
        {
            std::fprintf(stderr, "member table kept with its entry %u still in use\n", i);
            __sanitizer_print_stack_trace();
            std::abort();
        }
    }
#endif
    table->Next = GKept.Tables[extra];
    GKept.Tables[extra] = table;
    GKept.TableCounts[extra]++;
    MarkKept(table, sizeof(tVEXMemberEntry) * KeptTableSize);
}

// Frees a table whose entries hold no names and no chains any more; their values are released last
// to first, as delete[] would. A kept table must be one without members: its heads leave the marks of
// the members they held, or the next object would find members it never had (and count none of them).
void FreeBareTable(tVEXMemberEntry *table, vex_uint32 size, vex_uint32 extra)
{
    if (!MayKeepTable(size, extra))
    {
        ReleaseTableMemory(table, size, extra);
        return;
    }
    for (vex_uint32 i = size; i-- > 0;)
    {
        table[i].Flags &= ~VEX_MEMBER_IN_USE;
        VEXVM::ClearValue(table[i].Value);
    }
    KeepTable(table, extra);
}

// Frees a table without members: each entry is one not in use, as the removal of a member leaves it
// (no name, no chain, a void value; its hash and marks are read only once it is taken again), and so
// the table is kept as it is.
[[gnu::always_inline]] inline void FreeEmptyTable(tVEXMemberEntry *table, vex_uint32 size, vex_uint32 extra)
{
    if (MayKeepTable(size, extra))
        KeepTable(table, extra);
    else
        ReleaseTableMemory(table, size, extra);
}

// The slots of a table of at most 64 that have entries, for the layout the table has.
vex_uint64 OccupiedSlots(const tVEXMemberEntry *table, vex_uint32 size, vex_uint64 layout)
{
    // The last layout asked about, remembered (objects are used by the script thread only).
    static thread_local vex_uint64 knownLayout = 0, knownSlots = 0;
    if (knownLayout == layout) [[likely]]
        return knownSlots;
    vex_uint64 slots = 0;
    for (vex_uint32 i = 0; i < size; i++)
        if (table[i].Next || (table[i].Flags & VEX_MEMBER_IN_USE)) slots |= vex_uint64(1) << i;
    knownLayout = layout;
    knownSlots = slots;
    return slots;
}

// A member found at this place of its slot's chain or deeper (the first chained entry is place 0)
// moves up behind the slot's head.
constexpr vex_uint32 PromotedPosition = 3;

tVEXObjectConsoleSink GConsoleSink = nullptr;
// Shared by every object: "finalize" and "missing", interned on first use.
tVEXVariantString *GDefaultFinalizeName = nullptr;
tVEXVariantString *GDefaultMissingName = nullptr;
// The member-name hash of "finalize", made once: a lookup of a name that is absent would otherwise
// hash it again to be sure of its hint.
vex_uint32 GDefaultFinalizeHash = 0;

tVEXVariantString *MakeDefaultName(const vex_char *text)
{
    ttstr name = VEXMapGlobalStringMap(ttstr(text));
    tVEXVariantString *rec = name.AsVariantStringNoAddRef();
    rec->AddRef();
    return rec;
}

void EnsureDefaultNames()
{
    if (!GDefaultFinalizeName)
    {
        GDefaultFinalizeName = MakeDefaultName(VEX_W("finalize"));
        GDefaultFinalizeHash = VEXCustomObjectHash(*GDefaultFinalizeName);
    }
    if (!GDefaultMissingName) GDefaultMissingName = MakeDefaultName(VEX_W("missing"));
}

vex_int LimitTableBits(vex_int bits)
{
    if (bits > VEXObjectHashBitsLimit) bits = VEXObjectHashBitsLimit;
    if (bits > VEX_MEMBER_TABLE_BITS_CAP) bits = VEX_MEMBER_TABLE_BITS_CAP;
    return bits < 0 ? 0 : bits;
}

// Equal texts; a null text equals only another null text.
bool TextEquals(const vex_char *a, const vex_char *b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    for (;; ++a, ++b)
    {
        if (*a != *b) return false;
        if (!*a) return true;
    }
}

bool NameEquals(const tVEXVariantString *rec, const vex_char *name)
{
    return rec && TextEquals(*rec, name);
}

bool IsNotAProperty(vex_int32 status)
{
    return status == VEX_STATUS_NOT_IMPLEMENTED || status == VEX_STATUS_INVALID_TYPE ||
           status == VEX_STATUS_INVALID_OBJECT;
}

// Reads through the property a value holds, applies the operation and writes back. `handled` is false
// when the object is no property (the caller then works on the value itself).
vex_int32 OperateThroughProperty(vex_int op, const tVEXVariantClosure &closure, tVEXVariant *result,
                                 const tVEXVariant *operand, iVEXDispatch2 *objthis, bool &handled)
{
    tVEXClosureHold hold(closure);
    iVEXDispatch2 *self = hold.This(objthis);
    tVEXVariant local;
    vex_int32 status = hold.Object()->GetMember(0, nullptr, nullptr, &local, self);
    handled = VEXStatusSucceeded(status) || !IsNotAProperty(status);
    if (VEXStatusFailed(status)) return status;

    VEXDoVariantOperation(op, local, operand);
    status = hold.Object()->SetMember(0, nullptr, nullptr, &local, self);
    if (VEXStatusFailed(status)) return status;
    if (result) *result = local;
    return VEX_STATUS_OK;
}

// Pointers collected while a table is emptied, released only once the table is consistent again.
// The first 32 live on the stack: most objects have at most 10 members, and an array has 22 methods.
class tReleaseList
{
public:
    tReleaseList() = default;
    tReleaseList(const tReleaseList &) = delete;
    tReleaseList &operator=(const tReleaseList &) = delete;
    // Reached with pointers left only while an error passes: nothing more may be raised then.
    ~tReleaseList()
    {
        if (Fixed || !More.empty()) [[unlikely]]
            ReleaseAll(false);
    }

    // Takes a reference; stored first, so a failure to store leaves nothing unbalanced.
    void Hold(iVEXDispatch2 *object)
    {
        if (!object) return;
        if (Fixed < FixedSize) Small[Fixed++] = object;
        else More.push_back(object);
        object->AddRef();
    }
    // Takes over a reference the caller held.
    void Take(iVEXDispatch2 *object)
    {
        if (!object) return;
        if (Fixed < FixedSize) Small[Fixed++] = object;
        else More.push_back(object);
    }

    // Releases in collection order. Every pointer is released even when a release raises; the first
    // error is passed on afterwards.
    void ReleaseAll(bool passerror = true)
    {
        std::exception_ptr error;
        auto drop = [&error](iVEXDispatch2 *object) {
            try
            {
                object->Release();
            }
            catch (...)
            {
                if (!error) error = std::current_exception();
            }
        };
        // Nothing a release runs can reach this list: the overflow is taken over after the first ones.
        vex_size fixed = Fixed;
        Fixed = 0;
        for (vex_size i = 0; i < fixed; i++) drop(Small[i]);
        if (!More.empty()) [[unlikely]]
        {
            std::vector<iVEXDispatch2 *> more;
            more.swap(More);
            for (iVEXDispatch2 *object : more) drop(object);
        }
        if (error && passerror) [[unlikely]] std::rethrow_exception(error);
    }

    // What a list holds without taking memory: two objects for each member emptied.
    static constexpr vex_size FixedSize = 32;

private:
    iVEXDispatch2 *Small[FixedSize];
    vex_size Fixed = 0;
    std::vector<iVEXDispatch2 *> More;
};

// A description of an error that cannot be raised to anyone; empty for the silent exception.
ttstr DescribeError(std::exception_ptr error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const eVEX &e)
    {
        return e.GetMessage();
    }
    catch (const eVEXSilent &)
    {
        return ttstr();
    }
    catch (const std::exception &e)
    {
        return ttstr(e.what());
    }
    catch (...)
    {
        return ttstr(VEX_W("unknown exception"));
    }
}

void ReportReleaseError(const void *object, std::exception_ptr error)
{
    ttstr message = DescribeError(error);
    if (message.IsEmpty() || !GConsoleSink) return;
    vex_char address[VEX_NUMBER_TEXT_MAX];
    VEXPointerToText(object, address);
    ttstr line = ttstr(VEXWarning.GetMessage()) + VEX_W("finalize of the object ") + ttstr(address) +
                 VEX_W(" raised an error while the object was released: ") + message;
    GConsoleSink(line);
}

} // namespace

// --- The member index --------------------------------------------------------------------------------

// Entries of the member table by hash: open addressing with linear probing over entry pointers. Names
// are unique within an object, so the entry with a hash and a name is the one the chains would find.
class tVEXMemberIndex
{
public:
    // Objects whose chains hold more than this many entries per slot on average, and at least
    // MinimumCount members, are indexed.
    static constexpr vex_int ChainLength = 8;
    static constexpr vex_int MinimumCount = 64;

    tVEXMemberEntry *Find(vex_uint32 hash, const vex_char *name) const
    {
        // The hash kept beside each pointer spares a visit to the entries that cannot match.
        for (size_t i = hash & Mask;; i = (i + 1) & Mask)
        {
            const tSlot &slot = Slots[i];
            if (!slot.Entry) return nullptr;
            if (slot.Hash == hash && slot.Entry != &Removed && NameEquals(slot.Entry->Name, name)) return slot.Entry;
        }
    }

    void Insert(tVEXMemberEntry *entry)
    {
        if ((Used + Tombstones + 1) * 2 > Slots.size()) Grow();
        for (size_t i = entry->Hash & Mask;; i = (i + 1) & Mask)
        {
            tSlot &slot = Slots[i];
            if (slot.Entry && slot.Entry != &Removed) continue;
            if (slot.Entry) Tombstones--;
            slot = {entry->Hash, entry};
            Used++;
            return;
        }
    }

    void Remove(tVEXMemberEntry *entry)
    {
        for (size_t i = entry->Hash & Mask; Slots[i].Entry; i = (i + 1) & Mask)
        {
            if (Slots[i].Entry != entry) continue;
            Slots[i].Entry = &Removed;
            Used--;
            Tombstones++;
            return;
        }
    }

private:
    struct tSlot
    {
        vex_uint32 Hash;
        tVEXMemberEntry *Entry; // null: free; &Removed: a removed entry's place
    };
    static tVEXMemberEntry Removed;

    void Grow()
    {
        size_t size = 64;
        while (size < (Used + 1) * 4) size *= 2;
        std::vector<tSlot> old(size, tSlot{0, nullptr});
        old.swap(Slots);
        Mask = size - 1;
        Used = 0;
        Tombstones = 0;
        for (const tSlot &slot : old)
            if (slot.Entry && slot.Entry != &Removed) Insert(slot.Entry);
    }

    std::vector<tSlot> Slots;
    size_t Mask = 0;
    size_t Used = 0;
    size_t Tombstones = 0;
};

tVEXMemberEntry tVEXMemberIndex::Removed;

void tVEXCustomObject::IndexIfLong()
{
    if (Index || Count < tVEXMemberIndex::MinimumCount ||
        static_cast<vex_uint32>(Count) <= HashSize * static_cast<vex_uint32>(tVEXMemberIndex::ChainLength))
        return;
    try
    {
        Index = new tVEXMemberIndex;
        for (vex_uint32 i = 0; i < HashSize; i++)
        {
            for (tVEXMemberEntry *e = Symbols[i].Next; e; e = e->Next) Index->Insert(e);
            if (Symbols[i].Flags & VEX_MEMBER_IN_USE) Index->Insert(&Symbols[i]);
        }
    }
    catch (const std::bad_alloc &)
    {
        DropIndex();
    }
}

void tVEXCustomObject::IndexAdded(tVEXMemberEntry *entry)
{
    if (!Index)
    {
        // The usual small object: no call at all.
        if (Count >= tVEXMemberIndex::MinimumCount) IndexIfLong();
        return;
    }
    try
    {
        Index->Insert(entry);
    }
    catch (const std::bad_alloc &)
    {
        DropIndex();
    }
}

void tVEXCustomObject::IndexRemoved(tVEXMemberEntry *entry)
{
    if (Index) Index->Remove(entry);
}

void tVEXCustomObject::DropIndex()
{
    delete Index;
    Index = nullptr;
}

// --- The entry pool ----------------------------------------------------------------------------------

// The chained entries of a large table, taken from blocks of its own instead of one allocation each: a
// dictionary filled with thousands of keys allocates a few dozen blocks, and its entries lie in memory
// in the order they were added. An entry freed goes to the pool's free list; the blocks are freed with
// the pool, once every entry has come back (the table was emptied, rebuilt or freed).
class tVEXEntryPool
{
public:
    // Objects with this many members take their new chained entries from a pool.
    static constexpr vex_int PooledFrom = 16;

    tVEXEntryPool() = default;
    tVEXEntryPool(const tVEXEntryPool &) = delete;
    tVEXEntryPool &operator=(const tVEXEntryPool &) = delete;
    ~tVEXEntryPool()
    {
        while (tBlock *block = Blocks)
        {
            Blocks = block->Next;
            const vex_size bytes = BlockBytes(block->Size);
            if (block->Size == LargestBlockSize && GKept.BlockCount < KeptBlocksMax && MayKeep())
            {
                GKept.BlockBytes = bytes;
                Keep(GKept.Blocks, GKept.BlockCount, block, bytes);
                continue;
            }
            MarkTaken(block, bytes);
            ::operator delete(static_cast<void *>(block));
        }
    }

    bool HoldsNone() const { return Live == 0; }

    tVEXMemberEntry *Take()
    {
        void *memory;
        if (tKeptEntry *kept = Free)
        {
            MarkTaken(kept, sizeof(tVEXMemberEntry));
            Free = kept->Next;
            memory = kept;
        }
        else
        {
            if (Used == Size) [[unlikely]]
                AddBlock();
            memory = EntriesOf(Blocks) + Used++;
            MarkTaken(memory, sizeof(tVEXMemberEntry));
        }
        Live++;
        auto *e = new (memory) tVEXMemberEntry;
        e->Flags = VEX_MEMBER_INITIALISED | VEX_MEMBER_POOLED;
        return e;
    }

    void Give(tVEXMemberEntry *entry)
    {
        // The value is released last, when the pool is whole again: its release may run code.
        tVEXVariant old(std::move(entry->Value));
        entry->~tVEXMemberEntry();
        auto *kept = reinterpret_cast<tKeptEntry *>(entry);
        kept->Next = Free;
        Free = kept;
        Live--;
        MarkKept(kept, sizeof(tVEXMemberEntry));
    }

private:
    struct alignas(tVEXMemberEntry) tBlock
    {
        tBlock *Next;
        vex_uint32 Size;
    };
    static constexpr vex_uint32 FirstBlockSize = 16;
    static constexpr vex_uint32 LargestBlockSize = 1024;
    static vex_size BlockBytes(vex_uint32 size) { return sizeof(tBlock) + sizeof(tVEXMemberEntry) * size; }
    static tVEXMemberEntry *EntriesOf(tBlock *block) { return reinterpret_cast<tVEXMemberEntry *>(block + 1); }

    void AddBlock()
    {
        vex_uint32 size = Blocks ? std::min(Size * 4, LargestBlockSize) : FirstBlockSize;
        void *kept = size == LargestBlockSize ? TakeKept(GKept.Blocks, GKept.BlockCount, BlockBytes(size)) : nullptr;
        auto *block = static_cast<tBlock *>(kept ? kept : ::operator new(BlockBytes(size)));
        block->Next = Blocks;
        block->Size = size;
        MarkKept(EntriesOf(block), sizeof(tVEXMemberEntry) * size);
        Blocks = block;
        Size = size;
        Used = 0;
    }

    tBlock *Blocks = nullptr; // the newest first, the one entries are taken from
    vex_uint32 Size = 0;      // its entries
    vex_uint32 Used = 0;      // of which taken
    tKeptEntry *Free = nullptr;
    vex_size Live = 0;
};

void tVEXCustomObject::FreeEntry(tVEXMemberEntry *entry, tVEXEntryPool *pool)
{
    if (entry->Flags & VEX_MEMBER_POOLED)
        pool->Give(entry);
    else if (entry->Flags & VEX_MEMBER_IN_BLOCK)
        FreeBlockEntry(entry);
    else
        FreeChainEntry(entry);
}

// --- Process-wide ------------------------------------------------------------------------------------

vex_uint32 VEXCustomObjectHash(const vex_char *text)
{
    if (!text) return 0;
    return VEXHashOneAtATimeTerminated(text);
}

void VEXDoRehash()
{
    GVEXRehashCounter.fetch_add(1, std::memory_order_relaxed);
}

iVEXDispatch2 *VEXCreateCustomObject()
{
    return new tVEXCustomObject(3);
}

void VEXSetObjectConsoleSink(tVEXObjectConsoleSink sink)
{
    GConsoleSink = sink;
}

tVEXObjectConsoleSink VEXGetObjectConsoleSink()
{
    return GConsoleSink;
}

void VEXReleaseCustomObjectDefaultNames()
{
    for (tVEXVariantString **name : {&GDefaultFinalizeName, &GDefaultMissingName})
    {
        tVEXVariantString *rec = *name;
        *name = nullptr;
        if (rec) rec->Release();
    }
}

void tVEXCustomObject::Relayout()
{
    Layout = ++GLayoutCounter;
}

[[gnu::hot]]
bool tVEXCustomObject::EqualNames(const vex_char *a, const vex_char *b)
{
    return TextEquals(a, b);
}

// --- Construction and destruction --------------------------------------------------------------------

void *tVEXCustomObject::operator new(vex_size size)
{
    if (size > KeptObjectSize) return ::operator new(size);
    const vex_size n = (size - 1) / ObjectSizeStep, bytes = (n + 1) * ObjectSizeStep;
    if (void *kept = TakeKept(GKept.Objects[n], GKept.ObjectCounts[n], bytes)) return kept;
    return ::operator new(bytes);
}

void tVEXCustomObject::operator delete(void *memory, vex_size size)
{
    if (!memory) return;
    const vex_size n = (size - 1) / ObjectSizeStep;
    if (size > KeptObjectSize || GKept.ObjectCounts[n] >= KeptObjectsMax || !MayKeep())
    {
        ::operator delete(memory);
        return;
    }
    Keep(GKept.Objects[n], GKept.ObjectCounts[n], memory, (n + 1) * ObjectSizeStep);
}

void tVEXMemberImage::Release()
{
    if (--RefCount) return;
    // The values go last to first, as delete[] would; a release may run code, which finds the image
    // gone from every holder.
    const vex_uint32 n = Size + Extra;
    for (vex_uint32 i = 0; i < n; i++)
        if (tVEXVariantString *name = std::exchange(Block[i].Name, nullptr)) name->Release();
    for (vex_uint32 i = n; i-- > 0;) Block[i].~tVEXMemberEntry();
    ::operator delete(static_cast<void *>(Block));
    delete this;
}

tVEXCustomObject::tVEXCustomObject(vex_int hashbits) : Serial(++GObjectSerial)
{
    RehashStamp = GVEXRehashCounter.load(std::memory_order_relaxed);
    HashSize = vex_uint32(1) << LimitTableBits(hashbits);
    HashMask = HashSize - 1;
    Symbols = NewTable(HashSize);
    Layout = 1 + static_cast<vex_uint64>(LimitTableBits(hashbits));
    if (VEXIsObjectTrackingOn()) VEXTrackObjectCreation(this);
}

[[gnu::hot]]
tVEXCustomObject::~tVEXCustomObject()
{
    DestroyNativeInstances();
    // Members added again after the finalization (by finalizers run from it) go with the table. A
    // table without members (as the finalization leaves it) has no names, chains or values left.
    if (SharesImage())
    {
        // The table is the image's block or the own entries, and the index only its mark.
        if (tVEXMemberEntry *own = OwnEntries()) FreeOwnEntries(own, OwnCount());
        Index = nullptr;
    }
    else
    {
        DropIndex();
        if (Count == 0 && Symbols)
            FreeEmptyTable(Symbols, HashSize, TableExtra);
        else
            FreeTable(Symbols, HashSize, TableExtra, Pool);
    }
    Symbols = nullptr;
    delete Pool;
    Pool = nullptr;
    Image.Reset();
    if (VEXIsObjectTrackingOn()) VEXTrackObjectDeletion(this);
}

void tVEXCustomObject::DestroyNativeInstances()
{
    // Most objects have none (or had theirs destroyed already): every slot free.
    if ((ClassIDs[0] & ClassIDs[1] & ClassIDs[2] & ClassIDs[3]) == -1) return;
    for (vex_int i = 3; i >= 0; i--)
    {
        iVEXNativeInstance *instance = ClassInstances[i];
        if (ClassIDs[i] == -1 || !instance) continue;
        ClassInstances[i] = nullptr;
        ClassIDs[i] = -1;
        VEXInstanceDestroy(instance);
    }
}

// --- The member table --------------------------------------------------------------------------------

bool tVEXCustomObject::IsSelfClosure(const tVEXVariant &value) const
{
    return value.Type() == VEX_TYPE_OBJECT &&
           value.AsObjectClosureNoAddRef().ObjThis == static_cast<const iVEXDispatch2 *>(this);
}

[[gnu::hot]]
tVEXMemberEntry *tVEXCustomObject::SearchSlot(vex_uint32 hash, const vex_char *name, bool promote)
{
    // Found through the index, a member is not moved up its chain: no chain is walked any more. (An
    // object that shares its image's block bears the shared mark for an index: it takes a copy first.)
    if (Index) [[unlikely]]
        return Index != SharedIndex() ? Index->Find(hash, name) : SearchOwnCopy(hash, name, promote);
    tVEXMemberEntry *head = &Symbols[hash & HashMask];
    if (!(head->Flags & VEX_MEMBER_IN_USE) && !head->Next) return nullptr;

    // Chained entries first; one found deep in the chain moves up behind the head.
    tVEXMemberEntry *prev = head;
    vex_int position = 0;
    for (tVEXMemberEntry *e = head->Next; e; prev = e, e = e->Next, position++)
    {
        if (!(e->Flags & VEX_MEMBER_IN_USE) || e->Hash != hash || !NameEquals(e->Name, name)) continue;
        if (promote && static_cast<vex_uint32>(position) >= PromotedPosition)
        {
            Relayout();
            prev->Next = e->Next;
            e->Next = head->Next;
            head->Next = e;
        }
        return e;
    }
    if ((head->Flags & VEX_MEMBER_IN_USE) && head->Hash == hash && NameEquals(head->Name, name)) return head;
    return nullptr;
}

[[gnu::noinline, gnu::cold]]
tVEXMemberEntry *tVEXCustomObject::SearchOwnCopy(vex_uint32 hash, const vex_char *name, bool promote)
{
    if (OwnLookups < OwnLookupsMax)
    {
        if (tVEXMemberEntry *own = FindOwn(hash, name))
        {
            OwnLookups++;
            Image.Get()->OwnLookups++;
            return own;
        }
    }
    Materialize();
    return SearchSlot(hash, name, promote);
}

void tVEXCustomObject::Remember(const tVEXMemberEntry *entry, tVEXMemberCache &cache) const
{
    // An object that shares its image's block: an own entry is remembered by its place among them.
    if (SharesImage())
    {
        const tVEXMemberEntry *own = OwnEntries();
        if (own && entry >= own && entry < own + OwnCount())
            cache = {Layout, static_cast<vex_uint32>(entry - own), 0};
        return;
    }
    // The head is place 0, the first chained entry place 1: entries Find moves up are not remembered.
    vex_uint32 slot = entry->Hash & HashMask;
    const tVEXMemberEntry *e = &Symbols[slot];
    for (vex_uint32 depth = 0; e && depth <= PromotedPosition; depth++, e = e->Next)
    {
        if (e == entry)
        {
            cache = {Layout, slot, depth};
            return;
        }
    }
}

void tVEXCustomObject::RememberAbsent(const vex_uint32 *hint, tVEXMemberCache &cache) const
{
    // Only a hint that a lookup has made (the hash itself) names the hash; Find has just set it. A
    // table with an index has long chains: walking one costs more than the lookup saved.
    if (!hint || !*hint || Index) return;
    vex_uint32 hash = *hint;
    const tVEXMemberEntry &head = Symbols[hash & HashMask];
    if ((head.Flags & VEX_MEMBER_IN_USE) && head.Hash == hash) return;
    for (const tVEXMemberEntry *e = head.Next; e; e = e->Next)
        if (e->Hash == hash) return;
    cache = {Layout | AbsentMark, hash, 0};
}

[[gnu::hot]]
tVEXMemberEntry *tVEXCustomObject::Find(const vex_char *name, vex_uint32 *hint, bool promote)
{
    if (!name) return nullptr;
    if (hint && *hint)
    {
        if (tVEXMemberEntry *e = SearchSlot(*hint, name, promote)) return e;
    }
    vex_uint32 hash = VEXCustomObjectHash(name);
    if (hint)
    {
        // A right hint has already been searched.
        if (*hint == hash) return nullptr;
        *hint = hash;
    }
    return SearchSlot(hash, name, promote);
}

[[gnu::hot]]
tVEXMemberEntry *tVEXCustomObject::FindRecord(tVEXVariantString *record, bool promote)
{
    vex_uint32 *hint = record->GetHint();
    if (!*hint) *hint = VEXCustomObjectHash(*record);
    return SearchSlot(*hint, *record, promote);
}

[[gnu::always_inline]] inline tVEXMemberEntry *tVEXCustomObject::NewEntryIn(tVEXMemberEntry *table, vex_uint32 mask,
                                                                            vex_uint32 hash, tVEXEntryPool *&pool)
{
    tVEXMemberEntry *head = &table[hash & mask];
    if (head->Flags & VEX_MEMBER_IN_USE)
    {
        tVEXMemberEntry *e;
        if (pool || Count >= tVEXEntryPool::PooledFrom)
        {
            if (!pool) pool = new tVEXEntryPool;
            e = pool->Take();
        }
        else
        {
            e = NewChainEntry();
            e->Flags = VEX_MEMBER_INITIALISED;
        }
        e->Next = head->Next;
        head->Next = e;
        return e;
    }
    if (tVEXVariantString *stale = head->Name)
    {
        head->Name = nullptr;
        stale->Release();
    }
    head->Flags = VEX_MEMBER_INITIALISED;
    return head;
}

tVEXMemberEntry *tVEXCustomObject::Add(const vex_char *name, vex_uint32 *hint)
{
    if (!name) return nullptr;
    if (tVEXMemberEntry *e = Find(name, hint)) return e;
    if (!name[0]) VEXThrowError(VEXIDExpected);

    vex_uint32 hash = hint && *hint ? *hint : VEXCustomObjectHash(name);
    tVEXVariantString *rec;
    if (InternNames)
    {
        ttstr interned = VEXMapGlobalStringMap(ttstr(name));
        rec = interned.AsVariantStringNoAddRef();
        rec->AddRef();
    }
    else
    {
        rec = VEXAllocVariantString(name);
    }
    tVEXMemberEntry *e;
    try
    {
        e = NewEntryIn(Symbols, HashMask, hash, Pool);
    }
    catch (...)
    {
        rec->Release();
        throw;
    }
    return Enter(e, rec, hash);
}

tVEXMemberEntry *tVEXCustomObject::Enter(tVEXMemberEntry *entry, tVEXVariantString *record, vex_uint32 hash)
{
    entry->Name = record;
    entry->Hash = hash;
    entry->Flags |= VEX_MEMBER_IN_USE;
    Count++;
    Layout = LayoutAfterAdding(Layout, hash);
    IndexAdded(entry);
    return entry;
}

tVEXMemberEntry *tVEXCustomObject::AddByStringRecord(tVEXVariantString *record)
{
    if (!record) return nullptr;
    tVEXMemberEntry *e = FindRecord(record);
    if (!e) return AddAbsent(record);
    NameByRecord(e, record);
    return e;
}

void tVEXCustomObject::OwnEntry(tVEXMemberEntry *entry)
{
    entry->Flags &= ~VEX_MEMBER_BORROWED;
    entry->Name->AddRef();
    tVEXVariant_S &raw = VEXVM::Raw(entry->Value);
    switch (raw.vt)
    {
    case VEX_TYPE_OBJECT:
        // A closure on this object holds no reference to it (see StoreValue).
        if (raw.Object.Object) raw.Object.Object->AddRef();
        if (raw.Object.ObjThis && raw.Object.ObjThis != static_cast<iVEXDispatch2 *>(this)) raw.Object.ObjThis->AddRef();
        break;
    case VEX_TYPE_STRING:
        if (raw.String) raw.String->AddRef();
        break;
    case VEX_TYPE_OCTET:
        if (raw.Octet) raw.Octet->AddRef();
        break;
    default:
        break;
    }
}

void tVEXCustomObject::DropBorrowed(tVEXMemberEntry &entry)
{
    entry.Flags &= ~VEX_MEMBER_BORROWED;
    entry.Name = nullptr;
    VEXVM::MakeVoid(entry.Value);
}

[[gnu::hot]]
tVEXMemberEntry *tVEXCustomObject::AddAbsent(tVEXVariantString *record)
{
    tVEXMemberEntry *e = PlaceAbsent(record);
    Count++;
    Layout = LayoutAfterAdding(Layout, e->Hash);
    IndexAdded(e);
    return e;
}

[[gnu::always_inline]] inline tVEXMemberEntry *tVEXCustomObject::PlaceHashed(tVEXVariantString *record,
                                                                             vex_uint32 hash)
{
    OwnTable();
    tVEXMemberEntry *e = NewEntryIn(Symbols, HashMask, hash, Pool);
    record->AddRef();
    e->Name = record;
    e->Hash = hash;
    e->Flags |= VEX_MEMBER_IN_USE;
    return e;
}

tVEXMemberEntry *tVEXCustomObject::PlaceAbsent(tVEXVariantString *record)
{
    vex_uint32 *hint = record->GetHint();
    return PlaceHashed(record, *hint ? *hint : VEXCustomObjectHash(*record));
}

void tVEXCustomObject::ReserveChained(vex_uint32 extra)
{
    tVEXMemberEntry *table = NewTable(HashSize, extra);
    FreeEmptyTable(Symbols, HashSize, TableExtra);
    Symbols = table;
    TableExtra = extra;
}

bool tVEXCustomObject::HasFreshTable() const
{
    // Only the constructor gives a table a stamp this low (see Relayout).
    return Layout == 1 + static_cast<vex_uint64>(std::countr_zero(HashSize));
}

bool tVEXCustomObject::Delete(const vex_char *name)
{
    if (!name) return false;
    OwnTable();
    Relayout();
    vex_uint32 hash = VEXCustomObjectHash(name);
    tVEXMemberEntry *head = &Symbols[hash & HashMask];
    if (!(head->Flags & VEX_MEMBER_IN_USE) && !head->Next) return false;

    if ((head->Flags & VEX_MEMBER_IN_USE) && NameEquals(head->Name, name))
    {
        if (head->Flags & VEX_MEMBER_BORROWED)
        {
            // Nothing of it is released: the image holds its name and value.
            IndexRemoved(head);
            DropBorrowed(*head);
            head->Flags &= ~VEX_MEMBER_IN_USE;
            Count--;
            return true;
        }
        // The old value is released last, when the table is consistent: its release may run code.
        if (IsSelfClosure(head->Value)) AddRef();
        tVEXVariant old(std::move(head->Value));
        IndexRemoved(head);
        tVEXVariantString *rec = head->Name;
        head->Name = nullptr;
        head->Flags &= ~VEX_MEMBER_IN_USE;
        Count--;
        rec->Release();
        return true;
    }

    for (tVEXMemberEntry *prev = head, *e = head->Next; e; prev = e, e = e->Next)
    {
        if (!(e->Flags & VEX_MEMBER_IN_USE) || e->Hash != hash || !NameEquals(e->Name, name)) continue;
        IndexRemoved(e);
        prev->Next = e->Next;
        Count--;
        if (e->Flags & VEX_MEMBER_BORROWED) DropBorrowed(*e);
        if (IsSelfClosure(e->Value)) AddRef();
        if (e->Name) e->Name->Release();
        e->Name = nullptr;
        FreeEntry(e, Pool);
        return true;
    }
    return false;
}

void tVEXCustomObject::ResizeMemberTable(vex_int count)
{
    OwnTable();
    RehashStamp = GVEXRehashCounter.load(std::memory_order_relaxed);
    const vex_uint64 from = Layout;

    vex_int bits = 2;
    for (vex_uint32 n = count > 0 ? static_cast<vex_uint32>(count) : 0; n > 1; n >>= 1) bits++;
    vex_uint32 size = vex_uint32(1) << LimitTableBits(bits);
    if (size == HashSize) return;

    vex_uint32 mask = size - 1;
    tVEXMemberEntry *table = NewTable(size);
    tVEXEntryPool *pool = nullptr; // the new table's
    // The new table's entries own their references; the image the old one borrowed from goes once the
    // new table is in place (its release may run code, which then finds the table whole).
    tVEXImageHold image;
    vex_int saved = Count;
    auto move = [&](const tVEXMemberEntry &from) {
        // Every entry keeps the hash of its name (the name's record never changes).
        vex_uint32 hash = from.Hash;
        tVEXMemberEntry *to = NewEntryIn(table, mask, hash, pool);
        from.Name->AddRef();
        to->Name = from.Name;
        to->Hash = hash;
        to->Flags |= VEX_MEMBER_IN_USE | (from.Flags & (VEX_MEMBER_HIDDEN | VEX_MEMBER_STATIC));
        to->Value = from.Value;
        if (IsSelfClosure(to->Value)) Release();
    };
    try
    {
        for (vex_uint32 i = 0; i < HashSize; i++)
        {
            const tVEXMemberEntry &head = Symbols[i];
            for (const tVEXMemberEntry *e = head.Next; e; e = e->Next)
                if (e->Flags & VEX_MEMBER_IN_USE) move(*e);
            if (head.Flags & VEX_MEMBER_IN_USE) move(head);
        }
    }
    catch (...)
    {
        FreeTable(table, size, 0, pool);
        Count = saved;
        throw;
    }

    // Every value now has a copy in the new table, so emptying the old one releases nothing for good
    // (and gives every pooled entry back: the old pool goes with it).
    // (The emptying lets the object's hold go, which this one outlives.)
    if (tVEXMemberImage *held = Image.Get())
    {
        held->AddRef();
        image.Reset(held);
    }
    RemoveAllMembersOf(Symbols, HashSize, Pool);
    ReleaseTableMemory(Symbols, HashSize, TableExtra);
    Symbols = table;
    TableExtra = 0;
    delete Pool;
    Pool = pool;
    HashSize = size;
    HashMask = mask;
    Count = saved;
    Layout = LayoutAfterResizing(from, static_cast<vex_uint32>(std::countr_zero(size)));
    // A table capped by the hash-bit limit may still have long chains.
    IndexIfLong();
}

void tVEXCustomObject::RemoveAllMembers()
{
    RemoveAllMembersOf(Symbols, HashSize, Pool);
}

[[gnu::hot]]
void tVEXCustomObject::RemoveAllMembersOf(tVEXMemberEntry *table, vex_uint32 size, tVEXEntryPool *&pool)
{
    const bool shared = table == Symbols && SharesImage();
    // The layout of a small table without an index, whose occupied slots are known by it.
    const vex_uint64 layout = table == Symbols && !Index && size <= 64 ? Layout : 0;
    // Objects held by members are collected (taking over the members' references) and only released
    // once the table is empty: their finalizers may use this object, and see it empty. Nothing else
    // the emptying releases can run code, so each entry goes as soon as its objects are collected; an
    // entry leaves its chain before it is freed, so the table stays whole if collecting fails.
    tReleaseList collected;
    auto empty = [&](tVEXMemberEntry &e) {
        if (e.Flags & VEX_MEMBER_BORROWED)
        {
            DropBorrowed(e);
            return;
        }
        if (e.Value.Type() == VEX_TYPE_OBJECT)
        {
            tVEXVariantClosure &closure = VEXVM::Raw(e.Value).Object;
            collected.Take(closure.Object);
            closure.Object = nullptr;
            // A self-bound closure holds no reference to this object: the list takes one of its own,
            // unless the object is being destroyed (the destruction holds it to the end).
            if (closure.ObjThis != static_cast<iVEXDispatch2 *>(this)) collected.Take(closure.ObjThis);
            else if (!Dying) collected.Hold(closure.ObjThis);
            VEXVM::MakeVoid(e.Value);
        }
        else
        {
            VEXVM::ClearValue(e.Value);
        }
        if (tVEXVariantString *name = e.Name)
        {
            e.Name = nullptr;
            name->Release();
        }
    };
    if (shared)
    {
        // Nothing of the image's is released: the object takes an empty table of its own, its own
        // entries are emptied (their objects collected, see above; they are too few to fail) and the
        // image goes last (its release may run code too, which finds the object empty and whole).
        static_assert(2 * OwnEntriesMax <= tReleaseList::FixedSize);
        tVEXMemberEntry *fresh = NewTable(HashSize);
        tVEXMemberEntry *own = OwnEntries();
        const vex_uint32 owned = own ? OwnCount() : 0;
        Symbols = fresh;
        TableExtra = 0;
        Count = 0;
        Relayout();
        Index = nullptr;
        if (!own)
        {
            tVEXImageHold image(Image.Take());
            return;
        }
        for (vex_uint32 i = 0; i < owned; i++) empty(own[i]);
        FreeOwnEntries(own, owned);
        tVEXImageHold image(Image.Take());
        collected.ReleaseAll();
        return;
    }
    Relayout();
    if (table == Symbols) DropIndex();
    vex_int left = table == Symbols ? Count : std::numeric_limits<vex_int>::max();
    auto emptySlot = [&](tVEXMemberEntry &head) {
        while (tVEXMemberEntry *e = head.Next)
        {
            empty(*e);
            head.Next = e->Next;
            FreeEntry(e, pool);
            left--;
        }
        if (head.Flags & VEX_MEMBER_IN_USE)
        {
            empty(head);
            head.Flags &= ~VEX_MEMBER_IN_USE;
            left--;
        }
    };
    // The slots this object's own small table has entries in are those of every table of its layout
    // (see tVEXMemberCache): the instances of a class, dying one after the other, go to those slots
    // only. Should they not hold every member, the walk below finds the rest.
    if (table == Symbols && layout != 0)
    {
        vex_uint64 slots = OccupiedSlots(table, size, layout);
        while (slots && left > 0)
        {
            emptySlot(table[std::countr_zero(slots)]);
            slots &= slots - 1;
        }
    }
    // Past the last member of this object's own table the rest of it holds none.
    for (vex_uint32 i = 0; i < size && left > 0; i++)
        emptySlot(table[i]);
    Count = 0;
    if (pool && pool->HoldsNone())
    {
        delete pool;
        pool = nullptr;
    }
    // No entry borrows from the image any more; it goes after the objects (its release may run code
    // too, which finds the table empty and whole).
    tVEXImageHold image(table == Symbols ? Image.Take() : nullptr);
    collected.ReleaseAll();
}

void tVEXCustomObject::FreeTable(tVEXMemberEntry *table, vex_uint32 size, vex_uint32 extra, tVEXEntryPool *&pool)
{
    if (!table) return;
    Relayout();
    // A self-bound closure holds no reference to this object: take one for it before it goes. A
    // borrowed entry holds none of its own and releases nothing.
    auto settle = [this](tVEXMemberEntry &e) {
        if (e.Flags & VEX_MEMBER_BORROWED)
            DropBorrowed(e);
        else if (IsSelfClosure(e.Value))
            AddRef();
    };
    for (vex_uint32 i = 0; i < size; i++)
    {
        for (tVEXMemberEntry *e = table[i].Next; e; e = e->Next) settle(*e);
        settle(table[i]);
    }
    for (vex_uint32 i = 0; i < size; i++)
    {
        for (tVEXMemberEntry *e = table[i].Next; e;)
        {
            tVEXMemberEntry *next = e->Next;
            if (e->Name) e->Name->Release();
            FreeEntry(e, pool);
            e = next;
        }
        table[i].Next = nullptr;
        if (table[i].Name) table[i].Name->Release();
        table[i].Name = nullptr;
    }
    FreeBareTable(table, size, extra);
    delete pool;
    pool = nullptr;
}

void tVEXCustomObject::StoreValue(tVEXMemberEntry *entry, const tVEXVariant &value)
{
    // Between values that hold no references nothing is counted or released, and no code runs.
    if (VEXVM::IsScalarType(entry->Value.Type()) && VEXVM::IsScalarType(value.Type())) [[likely]]
        VEXVM::Assign(entry->Value, value);
    else
        StoreCountedValue(entry, value);
}

void tVEXCustomObject::StoreCountedValue(tVEXMemberEntry *entry, const tVEXVariant &value)
{
    Writes++;
    if (entry->Flags & VEX_MEMBER_BORROWED) OwnEntry(entry);
    // The old value is released last, after the entry is settled: its release may run code that
    // changes this table.
    tVEXVariant incoming(value);
    bool self = IsSelfClosure(incoming);
    if (IsSelfClosure(entry->Value)) AddRef();
    tVEXVariant old(std::move(entry->Value));
    entry->Value = std::move(incoming);
    if (self) Release();
}

vex_int tVEXCustomObject::LookupIntegerMember(const vex_char *name, vex_uint32 *hint)
{
    tVEXMemberEntry *e = Find(name, hint);
    if (!e || e->Value.Type() != VEX_TYPE_INTEGER) return -1;
    return static_cast<vex_int>(e->Value.AsInteger());
}

// --- The missing-member hook -------------------------------------------------------------------------

bool tVEXCustomObject::AskMissing(bool write, const vex_char *name, tVEXVariant &value)
{
    if (!CallMissing || InMissingCall) return false;
    struct tGuard
    {
        bool &Flag;
        explicit tGuard(bool &flag) : Flag(flag) { Flag = true; }
        ~tGuard() { Flag = false; }
    } guard(InMissingCall);

    // The hook may rename itself while it runs.
    ttstr hook = HookName(MissingName, GDefaultMissingName);
    tVEXSimpleGetSetProperty *property = new tVEXSimpleGetSetProperty(&value);
    struct tPropertyHold
    {
        tVEXSimpleGetSetProperty *Property;
        ~tPropertyHold()
        {
            Property->Detach();
            Property->Release();
        }
    } hold{property};

    tVEXVariant kind(static_cast<vex_int32>(write ? 1 : 0));
    tVEXVariant member(name);
    tVEXVariant prop(static_cast<iVEXDispatch2 *>(property));
    tVEXVariant *params[] = {&kind, &member, &prop};
    tVEXVariant result;
    vex_int32 status = CallMember(0, hook.c_str(), hook.GetHint(), &result, 3, params, this);
    if (VEXStatusFailed(status)) return false;
    return result.AsInteger() != 0;
}

bool tVEXCustomObject::AskMissingForWrite(const vex_char *name, const tVEXVariant *value)
{
    tVEXVariant local;
    if (value) local = *value;
    return AskMissing(true, name, local);
}

const tVEXVariant *tVEXCustomObject::FindOrAskMissing(const vex_char *name, vex_uint32 *hint, tVEXVariant &asked)
{
    if (tVEXMemberEntry *e = Find(name, hint)) return &e->Value;
    if (name && AskMissingForRead(name, asked)) return &asked;
    return nullptr;
}

// --- Operations --------------------------------------------------------------------------------------

[[gnu::hot]]
vex_int32 tVEXCustomObject::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                       vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!name) return VEX_STATUS_INVALID_TYPE;
    if (SharesImage())
    {
        // A member of the image is called as the copy would hold it, without taking the copy (an
        // array's finalizer is called on every array that goes). The image is held through the call,
        // which may let this object's hold go.
        // (The call holds the value's closure: an own entry may move meanwhile.)
        const vex_uint32 hash = HashOf(name, hint);
        if (const tVEXMemberEntry *own = FindOwn(hash, name))
            return CallValue(flag, own->Value, result, numparams, params, objthis);
        if (const tVEXMemberEntry *e = FindSharedHashed(hash, name))
        {
            tVEXVariant_S bound = VEXVM::Raw(e->Value);
            if (bound.vt == VEX_TYPE_OBJECT && !bound.Object.ObjThis) bound.Object.ObjThis = this;
            tVEXMemberImage *image = Image.Get();
            image->AddRef();
            tVEXImageHold hold(image);
            return CallValue(flag, reinterpret_cast<const tVEXVariant &>(bound), result, numparams, params, objthis);
        }
    }
    tVEXVariant asked;
    const tVEXVariant *value = FindOrAskMissing(name, hint, asked);
    if (!value) return VEX_STATUS_MEMBER_NOT_FOUND;
    return CallValue(flag, *value, result, numparams, params, objthis);
}

const tVEXMemberEntry *tVEXCustomObject::FindShared(const vex_char *name, vex_uint32 *hint) const
{
    return FindSharedHashed(HashOf(name, hint), name);
}

vex_uint32 tVEXCustomObject::HashOf(const vex_char *name, vex_uint32 *hint)
{
    vex_uint32 hash = hint && *hint ? *hint : VEXCustomObjectHash(name);
    if (hint) *hint = hash;
    return hash;
}

const tVEXMemberEntry *tVEXCustomObject::FindSharedHashed(vex_uint32 hash, const vex_char *name) const
{
    const tVEXMemberEntry &head = Image.Get()->Block[hash & HashMask];
    for (const tVEXMemberEntry *e = head.Next; e; e = e->Next)
        if (e->Hash == hash && NameEquals(e->Name, name)) return e;
    if ((head.Flags & VEX_MEMBER_IN_USE) && head.Hash == hash && NameEquals(head.Name, name)) return &head;
    return nullptr;
}

const tVEXVariant *tVEXCustomObject::SharedLookup(const vex_char *name, vex_uint32 *hint, tVEXMemberCache &cache)
{
    if (Layout != SharedLayout || Invalidated || CallMissing) return nullptr;
    const tVEXMemberEntry *found = FindShared(name, hint);
    if (!found) return nullptr;
    // The block never changes while an object shares it, so the entry is remembered by its place in
    // the block itself (no chain to walk); no table bears the block's stamp, and no lookup in a table
    // reads this place.
    const tVEXMemberImage &image = *Image.Get();
    cache = {image.BlockLayout, static_cast<vex_uint32>(found - image.Block), 0};
    return &found->Value;
}

tVEXMemberEntry *tVEXCustomObject::FindOwn(vex_uint32 hash, const vex_char *name) const
{
    // (The own entries bear the names of the image's entries at their places, which are no others'.)
    tVEXMemberEntry *own = OwnEntries();
    if (!own) return nullptr;
    for (tVEXMemberEntry *end = own + OwnCount(); own != end; own++)
        if (own->Hash == hash && NameEquals(own->Name, name)) return own;
    return nullptr;
}

void tVEXCustomObject::FreeOwnEntries(tVEXMemberEntry *own, vex_uint32 count)
{
    for (vex_uint32 i = 0; i < count; i++)
    {
        tVEXMemberEntry &e = own[i];
        if (e.Flags & VEX_MEMBER_BORROWED)
        {
            DropBorrowed(e);
            continue;
        }
        // As FreeTable: a closure on this object holds no reference to it.
        if (IsSelfClosure(e.Value)) AddRef();
        if (tVEXVariantString *name = std::exchange(e.Name, nullptr)) name->Release();
    }
    for (vex_uint32 i = count; i-- > 0;) own[i].~tVEXMemberEntry();
    ::operator delete(static_cast<void *>(own));
}

[[gnu::hot]]
vex_int32 tVEXCustomObject::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                      iVEXDispatch2 *objthis)
{
    RebuildIfStale();
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!name) return VEX_STATUS_INVALID_TYPE;
    tVEXMemberEntry *e = Find(name, hint);
    if (!e)
    {
        tVEXVariant asked;
        if (AskMissingForRead(name, asked)) return GetValue(flag, asked, result, objthis);
        if (flag & VEX_FLAG_CREATE_MEMBER) e = Add(name, hint);
        if (!e) return VEX_STATUS_MEMBER_NOT_FOUND;
    }
    return GetValue(flag, e->Value, result, objthis);
}

vex_int32 tVEXCustomObject::SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                      const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!name) return VEX_STATUS_INVALID_TYPE;
    return SetMemberCommon(flag, name, hint, nullptr, value, objthis);
}

[[gnu::hot]]
vex_int32 tVEXCustomObject::SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *record,
                                                    const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!record) return VEX_STATUS_INVALID_TYPE;
    return SetMemberCommon(flag, *record, record->GetHint(), record, value, objthis);
}

vex_int32 tVEXCustomObject::SetMemberCommon(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                            tVEXVariantString *record, const tVEXVariant *value,
                                            iVEXDispatch2 *objthis)
{
    if (CallMissing && !Find(name, hint) && AskMissingForWrite(name, value)) return VEX_STATUS_OK;

    tVEXMemberEntry *e;
    if (flag & VEX_FLAG_CREATE_MEMBER) e = record ? AddByStringRecord(record) : Add(name, hint);
    else e = Find(name, hint);
    if (!e) return VEX_STATUS_MEMBER_NOT_FOUND;
    return WriteEntry(e, flag, name, hint, value, objthis);
}

[[gnu::hot]]
vex_int32 tVEXCustomObject::WriteEntry(tVEXMemberEntry *e, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                       const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    MarkAsWritten(e, flag);
    if (!(flag & VEX_FLAG_NO_PROPERTY) && IsObjectWithTarget(e->Value))
    {
        vex_int32 status;
        {
            tVEXClosureHold hold(e->Value.AsObjectClosureNoAddRef());
            status = hold.Object()->SetMember(0, nullptr, nullptr, value, hold.This(objthis));
        }
        if (VEXStatusSucceeded(status) || !IsNotAProperty(status)) return status;
        // The object may have changed this table meanwhile.
        e = Find(name, hint);
        if (!e) return VEX_STATUS_MEMBER_NOT_FOUND;
    }
    if (!value) return VEX_STATUS_INVALID_PARAM;
    StoreValue(e, *value);
    return VEX_STATUS_OK;
}

void tVEXCustomObject::MarkAsWritten(tVEXMemberEntry *entry, vex_uint32 flag)
{
    vex_uint32 marks = ((flag & VEX_FLAG_HIDDEN) ? VEX_MEMBER_HIDDEN : 0) | ((flag & VEX_FLAG_STATIC) ? VEX_MEMBER_STATIC : 0);
    // What a class's instances copy depends on the static marks: a change of one is a new layout.
    // (An object that shares its image's block keeps its shared stamp: its copy takes the new one.)
    if (((entry->Flags ^ marks) & VEX_MEMBER_STATIC) && !SharesImage()) [[unlikely]]
        Relayout();
    if ((entry->Flags ^ marks) & VEX_MEMBER_HIDDEN) [[unlikely]]
        Writes++;
    entry->Flags = (entry->Flags & ~(VEX_MEMBER_HIDDEN | VEX_MEMBER_STATIC)) | marks;
}

// Built into both lookups' callers: the member writes of scripts run through it.
[[gnu::always_inline]] inline bool tVEXCustomObject::StoreFound(tVEXMemberEntry *e, vex_uint32 flag,
                                                                 tVEXVariantString *record, const tVEXVariant &value,
                                                                 iVEXDispatch2 *objthis, bool setters,
                                                                 vex_int32 &status)
{
    if (!e)
    {
        // Absent: only a creating write without a missing-member hook to ask adds it here.
        if (!(flag & VEX_FLAG_CREATE_MEMBER) || CallMissing) return false;
        e = AddAbsent(record);
    }
    else
    {
        // A creating write gives the entry the record it names the member by (the keys of a
        // dictionary come as new records of the same texts again and again).
        if ((flag & VEX_FLAG_CREATE_MEMBER) && e->Name != record)
            NameByRecord(e, record);
        if (!(flag & VEX_FLAG_NO_PROPERTY) && IsObjectWithTarget(e->Value))
        {
            if (!setters) return false;
            status = WriteEntry(e, flag, *record, record->GetHint(), &value, objthis);
            return true;
        }
    }
    MarkAsWritten(e, flag);
    StoreValue(e, value);
    status = VEX_STATUS_OK;
    return true;
}

[[gnu::hot]]
bool tVEXCustomObject::StoreRemembered(vex_uint32 flag, tVEXVariantString *record, tVEXMemberCache &cache,
                                       const tVEXVariant &value, iVEXDispatch2 *objthis, bool setters,
                                       vex_int32 &status)
{
    if (Invalidated) return false;
    return StoreFound(FindRemembered(*record, record->GetHint(), cache), flag, record, value, objthis, setters,
                      status);
}

bool tVEXCustomObject::StoreByRecord(vex_uint32 flag, tVEXVariantString *record, const tVEXVariant &value,
                                     iVEXDispatch2 *objthis, bool setters, vex_int32 &status)
{
    if (Invalidated) return false;
    return StoreFound(FindRecord(record), flag, record, value, objthis, setters, status);
}

vex_int32 tVEXCustomObject::CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint,
                                         iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!result) return VEX_STATUS_INVALID_PARAM;
    *result = Count;
    return VEX_STATUS_OK;
}

vex_int32 tVEXCustomObject::EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (callback) Enumerate(flag, callback, objthis);
    return VEX_STATUS_OK;
}

void tVEXCustomObject::Enumerate(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis)
{
    // The callback runs script code that may add, remove or rehash members: walk a list of the names
    // taken beforehand, in table order, and look each up again when its turn comes.
    OwnTable();
    std::vector<ttstr> names;
    names.reserve(static_cast<vex_size>(Count));
    for (vex_uint32 i = 0; i < HashSize; i++)
    {
        const tVEXMemberEntry &head = Symbols[i];
        for (const tVEXMemberEntry *e = head.Next; e; e = e->Next)
            if (e->Flags & VEX_MEMBER_IN_USE) names.emplace_back(e->Name);
        if (head.Flags & VEX_MEMBER_IN_USE) names.emplace_back(head.Name);
    }

    bool namesonly = (flag & VEX_FLAG_ENUM_NAMES_ONLY) != 0;
    tVEXVariant name, flags, value;
    tVEXVariant *params[] = {&name, &flags, &value};
    for (const ttstr &member : names)
    {
        // Looked up without reordering the chains that are being walked.
        tVEXMemberEntry *e = Find(member.c_str(), member.GetHint(), false);
        if (!e) continue;
        name = member;
        vex_int32 memberflags = 0;
        if (e->Flags & VEX_MEMBER_HIDDEN) memberflags |= static_cast<vex_int32>(VEX_FLAG_HIDDEN);
        if (e->Flags & VEX_MEMBER_STATIC) memberflags |= static_cast<vex_int32>(VEX_FLAG_STATIC);
        flags = memberflags;
        if (!namesonly && VEXStatusFailed(GetValue(flag, e->Value, &value, objthis))) return;

        if (!callback->Object) VEXThrowNullAccess();
        tVEXVariant result;
        vex_int32 status = callback->Object->CallMember(0, nullptr, nullptr, &result, namesonly ? 2 : 3, params,
                                                        callback->ObjThis ? callback->ObjThis : callback->Object);
        if (VEXStatusFailed(status) || !result.AsInteger()) return;
    }
}

bool tVEXCustomObject::HasNonStaticMembers(bool (*test)(const vex_char *name)) const
{
    bool found = false;
    ForEachMember([&](const tVEXMemberEntry &e) {
        if (!(e.Flags & VEX_MEMBER_STATIC) && (!test || test(*e.Name))) found = true;
    });
    return found;
}

bool tVEXCustomObject::CopyMembersInto(iVEXDispatch2 *target)
{
    if (!target || !VEXIsEngineMadeObject(target) || &typeid(*target) != &typeid(tVEXCustomObject)) return false;
    return CopyMembersIntoFresh(static_cast<tVEXCustomObject *>(target), tBinding::All);
}

[[gnu::hot]]
bool tVEXCustomObject::CopyMembersIntoFresh(tVEXCustomObject *to, tBinding binding)
{
    if (Invalidated || !to || to == this || to->Count != 0 || to->CallMissing || to->Invalidated) return false;
    ForEachMember([&](const tVEXMemberEntry &e) {
        if (!(e.Flags & VEX_MEMBER_STATIC)) CopyEntry(e, to->AddAbsent(e.Name), to, binding);
    });
    return true;
}

template <typename Visit> void tVEXCustomObject::ForEachMember(Visit visit) const
{
    // (Taking a copy of the image changes nothing a caller can see.)
    const_cast<tVEXCustomObject *>(this)->OwnTable();
    for (vex_uint32 i = 0; i < HashSize; i++)
    {
        const tVEXMemberEntry &head = Symbols[i];
        for (const tVEXMemberEntry *e = head.Next; e; e = e->Next)
            if (e->Flags & VEX_MEMBER_IN_USE) visit(*e);
        if (head.Flags & VEX_MEMBER_IN_USE) visit(head);
    }
}

[[gnu::always_inline]] inline void tVEXCustomObject::CopyEntry(const tVEXMemberEntry &e, tVEXMemberEntry *added,
                                                               tVEXCustomObject *to, tBinding binding)
{
    // Nothing here runs code: the new entry replaces nothing (the names of one table are distinct),
    // and copying a value only counts.
    if (e.Flags & VEX_MEMBER_HIDDEN) added->Flags |= VEX_MEMBER_HIDDEN;
    const tVEXVariantClosure *closure = e.Value.Type() == VEX_TYPE_OBJECT ? &VEXVM::Raw(e.Value).Object : nullptr;
    if (closure && (binding == tBinding::All || !closure->ObjThis))
    {
        // Bound to the target, which a closure on its own object does not hold; the new entry's
        // value is void, so it is written in place.
        if (closure->Object) closure->Object->AddRef();
        tVEXVariant_S &raw = VEXVM::Raw(added->Value);
        raw.Object.Object = closure->Object;
        raw.Object.ObjThis = to;
        raw.vt = VEX_TYPE_OBJECT;
    }
    else
    {
        VEXVM::Assign(added->Value, e.Value);
    }
}

bool tVEXCustomObject::HoldsTemplateSource(const tVEXMemberTemplate &tmpl) const
{
    // The same layout has the same entries with the same static marks (a change of one is a new
    // layout, see MarkAsWritten).
    return tmpl.Source == Layout;
}

tVEXMemberImage *tVEXCustomObject::ImageOf(const tVEXCustomObject *to, const tVEXMemberTemplate &tmpl) const
{
    const vex_uint32 size = to->HashSize;
    const vex_uint32 n = size + tmpl.Chained;
    auto *image = new tVEXMemberImage;
    try
    {
        image->Block = static_cast<tVEXMemberEntry *>(::operator new(sizeof(tVEXMemberEntry) * n));
    }
    catch (...)
    {
        delete image;
        return nullptr;
    }
    for (vex_uint32 i = 0; i < n; i++) new (image->Block + i) tVEXMemberEntry;
    image->Size = size;
    image->Extra = tmpl.Chained;
    image->Layout = to->Layout;
    image->OwnLayout = ++GLayoutCounter;
    image->BlockLayout = ++GLayoutCounter;
    image->SourceWrites = Writes;
    // The places are the heads in use, each followed by its chain, in the order of the walk that made
    // them (see CopyMembersAdding).
    vex_size placed = 0;
    bool whole = true;
    auto add = [&](const tVEXMemberEntry &e) {
        if (placed >= tmpl.Places.size())
        {
            whole = false;
            return;
        }
        const tVEXMemberTemplate::tPlace &p = tmpl.Places[placed];
        tVEXMemberEntry &to_ = image->Block[p.At];
        const tVEXVariant_S &raw = VEXVM::Raw(e.Value);
        image->Used.push_back(p.At);
        if (p.Source && VEXVM::IsScalarType(raw.vt)) image->Scalars.push_back(static_cast<vex_uint32>(placed));
        if (!p.Source) image->Own.push_back(p.At);
        placed++;
        if (raw.vt == VEX_TYPE_OBJECT && raw.Object.ObjThis == static_cast<const iVEXDispatch2 *>(to))
        {
            image->Bound.push_back(p.At);
            to_.Value = tVEXVariant(raw.Object.Object, nullptr);
        }
        else
        {
            to_.Value = e.Value;
        }
        e.Name->AddRef();
        to_.Name = e.Name;
        to_.Hash = p.Hash;
        to_.Flags = p.Flags | VEX_MEMBER_BORROWED | (e.Flags & VEX_MEMBER_HIDDEN);
        to_.Next = p.Next < 0 ? nullptr : image->Block + p.Next;
    };
    try
    {
        for (vex_uint32 i = 0; i < size; i++)
        {
            const tVEXMemberEntry &head = to->Symbols[i];
            if (head.Flags & VEX_MEMBER_IN_USE) add(head);
            for (const tVEXMemberEntry *e = head.Next; e; e = e->Next) add(*e);
        }
    }
    catch (...)
    {
        whole = false;
    }
    if (!whole || placed != tmpl.Places.size())
    {
        image->Release();
        return nullptr;
    }
    return image;
}

bool tVEXCustomObject::HoldsCopyOf(const tVEXVariant &held, const tVEXVariant *value, tBinding binding)
{
    const tVEXVariant_S &h = VEXVM::Raw(held);
    if (!value) return h.vt == VEX_TYPE_VOID;
    const tVEXVariant_S &v = VEXVM::Raw(*value);
    if (v.vt != h.vt) return false;
    switch (v.vt)
    {
    case VEX_TYPE_OBJECT:
        // A value bound to the instance is held unbound.
        if (binding == tBinding::All || !v.Object.ObjThis)
            return h.Object.Object == v.Object.Object && !h.Object.ObjThis;
        return h.Object.Object == v.Object.Object && h.Object.ObjThis == v.Object.ObjThis;
    case VEX_TYPE_STRING:
        return h.String == v.String;
    case VEX_TYPE_OCTET:
        return h.Octet == v.Octet;
    case VEX_TYPE_VOID:
        return true;
    default:
        // An integer or a real: the same bits (a real's NaN payload and sign of zero included).
        return std::memcmp(&h.Integer, &v.Integer, sizeof v.Integer) == 0;
    }
}

bool tVEXCustomObject::ImageHolds(const tVEXMemberTemplate &tmpl, tBinding binding) const
{
    const tVEXMemberImage *image = tmpl.Image.Get();
    if (!image || image->SourceWrites != Writes) return false;
    // Values without references may change in place, and their hidden marks with them.
    for (vex_uint32 i : image->Scalars)
    {
        const tVEXMemberTemplate::tPlace &p = tmpl.Places[i];
        const tVEXMemberEntry &held = image->Block[p.At];
        if (((held.Flags ^ p.Source->Flags) & VEX_MEMBER_HIDDEN) || !HoldsCopyOf(held.Value, &p.Source->Value, binding))
            return false;
    }
    return true;
}

void tVEXCustomObject::CopyImageInto(tVEXMemberEntry *table, const tVEXMemberImage &image)
{
    // Every name and value stays the image's (the entries are marked borrowed); only the chains'
    // links and the values bound to this object are this table's own. The heads out of use are as a
    // new table has them.
    if (image.Extra) MarkTaken(table + image.Size, sizeof(tVEXMemberEntry) * image.Extra);
    const vex_uint32 n = image.Size + image.Extra;
    auto relink = [&](tVEXMemberEntry &e) {
        if (e.Next) e.Next = table + (e.Next - image.Block);
    };
    if (image.Used.size() * 2 >= n)
    {
        // Mostly entries in use: the block at once.
        std::memcpy(static_cast<void *>(table), static_cast<const void *>(image.Block), sizeof(tVEXMemberEntry) * n);
        for (vex_uint32 i = 0; i < n; i++) relink(table[i]);
    }
    else
    {
        for (vex_uint32 at : image.Used)
        {
            std::memcpy(static_cast<void *>(table + at), static_cast<const void *>(image.Block + at),
                        sizeof(tVEXMemberEntry));
            relink(table[at]);
        }
    }
    for (vex_uint32 at : image.Bound) VEXVM::Raw(table[at].Value).Object.ObjThis = this;
}

void tVEXCustomObject::Materialize()
{
    const tVEXMemberImage &image = *Image.Get();
    // Should the memory fail, the object goes on with the image's block.
    tVEXMemberEntry *table = NewTable(HashSize, image.Extra);
    CopyImageInto(table, image);
    // The own entries move into their places (their values as they are: no reference changes hands).
    bool restamp = false;
    if (tVEXMemberEntry *own = OwnEntries())
    {
        Image.Get()->OwnLookups += OwnLookupsMax;
        const vex_size count = image.Own.size();
        for (vex_size i = 0; i < count; i++)
        {
            tVEXMemberEntry &to = table[image.Own[i]], &from = own[i];
            restamp |= ((to.Flags ^ from.Flags) & VEX_MEMBER_STATIC) != 0;
            to.Name = std::exchange(from.Name, nullptr);
            to.Flags = (to.Flags & VEX_MEMBER_IN_BLOCK) | (from.Flags & ~VEX_MEMBER_IN_BLOCK);
            std::memcpy(static_cast<void *>(&to.Value), static_cast<const void *>(&from.Value), sizeof to.Value);
            VEXVM::MakeVoid(from.Value);
        }
        FreeOwnEntries(own, static_cast<vex_uint32>(count));
    }
    Symbols = table;
    TableExtra = image.Extra;
    Layout = image.Layout;
    Index = nullptr;
    // A static mark changed while shared makes another layout than its image's (see MarkAsWritten).
    if (restamp) Relayout();
}

tVEXCustomObject::tAdding tVEXCustomObject::CopyMembersAdding(tVEXCustomObject *to, const tVEXAddedMember *added,
                                                               vex_int count, tVEXMemberTemplate &tmpl,
                                                               tBinding binding)
{
    if (Invalidated || !to || to == this || to->Count != 0 || to->CallMissing || to->Invalidated ||
        !to->HasFreshTable())
        return tAdding::None;
    const vex_uint64 start = to->Layout;
    if (tmpl.Start == start && tmpl.AddedCount == count && HoldsTemplateSource(tmpl)) [[likely]]
    {
        if (!tmpl.Fits)
        {
            CopyMembersIntoFresh(to, binding);
            return tAdding::Copied;
        }
        // The entries go where the first copy put them (into the same chains in the same places), the
        // chained ones in the block that comes with the table, and the table takes that copy's
        // stamp; as that copy did not reach the index's size, none is made. Nothing here can fail
        // once the table is there.
        tVEXMemberImage *image = tmpl.Image.Get();
        if (image && ImageHolds(tmpl, binding)) [[likely]]
        {
            // An added member's entry, laid out as the image's, takes a reference to its own value
            // where that differs from the image's.
            auto settleAdded = [](tVEXMemberEntry *e, const tVEXAddedMember &m) {
                if (e->Name == m.Name && HoldsCopyOf(e->Value, m.Value, tBinding::Unbound)) return;
                e->Flags &= ~VEX_MEMBER_BORROWED;
                m.Name->AddRef();
                e->Name = m.Name;
                VEXVM::MakeVoid(e->Value);
                if (m.Value) VEXVM::Assign(e->Value, *m.Value);
            };
            // The members are the image's. Without added members, or with a few in entries of its own
            // (see OwnEntries), the instance takes the image's block itself, until anything looks into it;
            // otherwise a copy of it.
            tVEXMemberEntry *own = nullptr;
            if (count > 0 && count <= static_cast<vex_int>(OwnEntriesMax) &&
                image->Own.size() == static_cast<vex_size>(count) && MakesOwnEntries(*image))
            {
                own = static_cast<tVEXMemberEntry *>(::operator new(sizeof(tVEXMemberEntry) * count));
                image->OwnMade++;
            }
            image->AddRef();
            to->Image.Reset(image);
            to->Count = static_cast<vex_int>(image->Used.size());
            if (count == 0 || own)
            {
                FreeEmptyTable(to->Symbols, to->HashSize, to->TableExtra);
                to->Symbols = own ? own : image->Block;
                to->TableExtra = image->Extra;
                to->Layout = own ? image->OwnLayout : SharedLayout;
                to->Index = SharedIndex();
                if (!own) return tAdding::Added;
                // Each borrows the image's name and value (laid out as the image's entry, in no chain)
                // unless the instance's value differs.
                vex_uint32 next = 0;
                for (const tVEXMemberTemplate::tPlace &p : tmpl.Places)
                {
                    if (p.Source) continue;
                    tVEXMemberEntry *e = own + next++;
                    std::memcpy(static_cast<void *>(e), static_cast<const void *>(image->Block + p.At),
                                sizeof(tVEXMemberEntry));
                    e->Flags &= ~VEX_MEMBER_IN_BLOCK;
                    e->Next = nullptr;
                    settleAdded(e, added[p.Added]);
                }
                return tAdding::Added;
            }
            if (tmpl.Chained) to->ReserveChained(tmpl.Chained);
            tVEXMemberEntry *table = to->Symbols;
            to->CopyImageInto(table, *image);
            to->Layout = image->Layout;
            for (const tVEXMemberTemplate::tPlace &p : tmpl.Places)
                if (!p.Source) settleAdded(table + p.At, added[p.Added]);
            return tAdding::Added;
        }
        if (tmpl.Chained) to->ReserveChained(tmpl.Chained);
        tVEXMemberEntry *table = to->Symbols;
        for (const tVEXMemberTemplate::tPlace &p : tmpl.Places)
        {
            tVEXMemberEntry *e = table + p.At;
            if (p.At >= to->HashSize)
            {
                MarkTaken(e, sizeof(tVEXMemberEntry));
                e = new (e) tVEXMemberEntry;
            }
            tVEXVariantString *name = p.Source ? p.Source->Name : added[p.Added].Name;
            name->AddRef();
            e->Name = name;
            e->Hash = p.Hash;
            e->Flags = p.Flags;
            e->Next = p.Next < 0 ? nullptr : table + p.Next;
            if (p.Source)
                CopyEntry(*p.Source, e, to, binding);
            else if (const tVEXVariant *value = added[p.Added].Value)
                VEXVM::Assign(e->Value, *value);
        }
        to->Count = static_cast<vex_int>(tmpl.Places.size());
        to->Layout = tmpl.Result;
        // The class changed a member since the image was made: the next copies take this one's.
        tmpl.Image.Reset(ImageOf(to, tmpl));
        return tAdding::Added;
    }

    CopyMembersIntoFresh(to, binding);
    tmpl.Image.Reset();
    tmpl.Source = Layout;
    tmpl.Start = start;
    tmpl.Fits = false;
    tmpl.Chained = 0;
    tmpl.AddedCount = count;
    tmpl.Members.clear();
    tmpl.Places.clear();
    ForEachMember([&](const tVEXMemberEntry &e) { tmpl.Members.push_back({&e, (e.Flags & VEX_MEMBER_STATIC) != 0}); });
    // The writes add each member only where it is new and its value holds no object to bind.
    for (vex_int i = 0; i < count; i++)
    {
        const tVEXAddedMember &m = added[i];
        if (m.Value && m.Value->Type() == VEX_TYPE_OBJECT) return tAdding::Copied;
        if (to->Find(*m.Name, m.Name->GetHint(), false)) return tAdding::Copied;
        for (vex_int j = 0; j < i; j++)
            if (EqualNames(*added[j].Name, *m.Name)) return tAdding::Copied;
    }
    for (vex_int i = 0; i < count; i++)
    {
        tVEXMemberEntry *e = to->AddAbsent(added[i].Name);
        if (added[i].Value) VEXVM::Assign(e->Value, *added[i].Value);
    }
    // The places of the new table's entries, each known by its name's record (the one it was copied
    // or added with): the slots' heads, then the chained entries in the order of the walk.
    const vex_uint32 size = to->HashSize;
    auto place = [&](const tVEXMemberEntry &e, vex_uint32 at, vex_int32 next) {
        vex_uint32 flags = VEX_MEMBER_INITIALISED | VEX_MEMBER_IN_USE | (at >= size ? VEX_MEMBER_IN_BLOCK : 0);
        tVEXMemberTemplate::tPlace p{nullptr, -1, e.Hash, flags, at, next};
        for (const tVEXMemberTemplate::tMember &m : tmpl.Members)
            if (!m.Static && m.Entry->Name == e.Name) p.Source = m.Entry;
        for (vex_int i = 0; i < count; i++)
            if (added[i].Name == e.Name) p.Added = i;
        tmpl.Places.push_back(p);
        return p.Source || p.Added >= 0;
    };
    vex_uint32 chained = size;
    for (vex_uint32 i = 0; i < size; i++)
    {
        const tVEXMemberEntry &head = to->Symbols[i];
        // (A fresh table has no chain behind a head out of use.)
        if (head.Next && !(head.Flags & VEX_MEMBER_IN_USE)) return tAdding::Added;
        if ((head.Flags & VEX_MEMBER_IN_USE) && !place(head, i, head.Next ? static_cast<vex_int32>(chained) : -1))
            return tAdding::Added;
        for (const tVEXMemberEntry *e = head.Next; e; e = e->Next, chained++)
            if (!place(*e, chained, e->Next ? static_cast<vex_int32>(chained + 1) : -1)) return tAdding::Added;
    }
    tmpl.Chained = chained - size;
    tmpl.Result = to->Layout;
    tmpl.Fits = to->Count < tVEXMemberIndex::MinimumCount && tmpl.Places.size() == static_cast<vex_size>(to->Count);
    if (tmpl.Fits) tmpl.Image.Reset(ImageOf(to, tmpl));
    return tAdding::Added;
}

vex_int32 tVEXCustomObject::RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    return Delete(name) ? VEX_STATUS_OK : VEX_STATUS_MEMBER_NOT_FOUND;
}

vex_int32 tVEXCustomObject::InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                             iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!name)
    {
        Invalidate();
        return VEX_STATUS_TRUE;
    }
    tVEXVariant asked;
    const tVEXVariant *value = FindOrAskMissing(name, hint, asked);
    if (!value) return VEX_STATUS_MEMBER_NOT_FOUND;
    return InvalidateValue(flag, *value, objthis);
}

vex_int32 tVEXCustomObject::IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          iVEXDispatch2 *objthis)
{
    if (!name) return Invalidated ? VEX_STATUS_FALSE : VEX_STATUS_TRUE;
    tVEXVariant asked;
    const tVEXVariant *value = FindOrAskMissing(name, hint, asked);
    if (!value) return VEX_STATUS_MEMBER_NOT_FOUND;
    return IsValueValid(flag, *value, objthis);
}

vex_int32 tVEXCustomObject::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                           iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                           iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!name) return VEX_STATUS_INVALID_TYPE;
    tVEXVariant asked;
    const tVEXVariant *value = FindOrAskMissing(name, hint, asked);
    if (!value) return VEX_STATUS_MEMBER_NOT_FOUND;
    return CreateInstanceOfValue(flag, *value, result, numparams, params, objthis);
}

vex_int32 tVEXCustomObject::IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         const vex_char *classname, iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (name)
    {
        tVEXVariant asked;
        const tVEXVariant *value = FindOrAskMissing(name, hint, asked);
        if (!value) return VEX_STATUS_MEMBER_NOT_FOUND;
        return IsValueInstanceOf(flag, *value, classname, objthis);
    }
    if (!classname) return VEX_STATUS_FALSE;
    if (TextEquals(classname, VEX_W("Object"))) return VEX_STATUS_TRUE;
    if (!HasClassName) return VEX_STATUS_FALSE;
    if (FirstClassName == classname) return VEX_STATUS_TRUE;
    for (const ttstr &recorded : MoreClassNames)
        if (recorded == classname) return VEX_STATUS_TRUE;
    return VEX_STATUS_FALSE;
}

vex_int32 tVEXCustomObject::OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          tVEXVariant *result, const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    if (Invalidated) return VEX_STATUS_INVALID_OBJECT;
    if (!name) return VEX_STATUS_INVALID_TYPE;
    vex_int op = static_cast<vex_int>(flag & VEX_OPERATION_MASK);
    if (!VEXIsValidOperation(op, operand)) return VEX_STATUS_INVALID_PARAM;

    tVEXMemberEntry *e = Find(name, hint);
    if (!e)
    {
        // Through GetMember and SetMember, which ask the missing-member hook.
        if (CallMissing) return tVEXDispatch::OperateMember(flag, name, hint, result, operand, objthis);
        return VEX_STATUS_MEMBER_NOT_FOUND;
    }
    if (IsObjectWithTarget(e->Value))
    {
        bool handled;
        vex_int32 status =
            OperateThroughProperty(op, e->Value.AsObjectClosureNoAddRef(), result, operand, objthis, handled);
        if (handled) return status;
        e = Find(name, hint);
        if (!e) return VEX_STATUS_MEMBER_NOT_FOUND;
    }
    OperatePlain(e, op, result, operand);
    return VEX_STATUS_OK;
}

void tVEXCustomObject::AssignNumberResult(tVEXVariant &result, const tVEXVariant &value)
{
    VEXVM::Assign(result, value);
}

[[gnu::hot]]
void tVEXCustomObject::OperatePlain(tVEXMemberEntry *entry, vex_int op, tVEXVariant *result,
                                    const tVEXVariant *operand)
{
    VEXMaskFPUExceptions();
    if (OperateNumberInPlace(entry->Value, op, result, operand)) return;
    // Worked on a copy and stored like a new value, so that the self-reference rule holds whatever
    // the operator leaves (or raises).
    tVEXVariant value;
    VEXVM::Assign(value, entry->Value);
    VEXDoVariantOperation(op, value, operand);
    StoreValue(entry, value);
    if (result) VEXVM::Assign(*result, value);
}

vex_int32 tVEXCustomObject::AccessNativeInstance(vex_int action, vex_int32 classid, iVEXNativeInstance **instance)
{
    if (action != VEX_NI_REGISTER && action != VEX_NI_GET) return VEX_STATUS_NOT_IMPLEMENTED;
    if (!instance) return VEX_STATUS_INVALID_PARAM;
    // -1 marks a free slot; it is no class to register or fetch.
    if (classid == -1) return VEX_STATUS_FAIL;
    vex_int32 wanted = action == VEX_NI_GET ? classid : -1;
    for (vex_int i = 0; i < 4; i++)
    {
        if (ClassIDs[i] != wanted) continue;
        if (action == VEX_NI_GET)
        {
            *instance = ClassInstances[i];
        }
        else
        {
            ClassIDs[i] = classid;
            ClassInstances[i] = *instance;
        }
        return VEX_STATUS_OK;
    }
    return VEX_STATUS_FAIL;
}

[[gnu::hot]]
vex_int32 tVEXCustomObject::AccessClassInfo(vex_int kind, vex_int num, tVEXVariant *value)
{
    switch (kind)
    {
    case VEX_CLASSINFO_GET_NAME:
        if (static_cast<vex_uint32>(num) >= ClassNameCount()) return VEX_STATUS_FAIL;
        if (!value) return VEX_STATUS_INVALID_PARAM;
        *value = num == 0 ? FirstClassName : MoreClassNames[static_cast<vex_uint32>(num) - 1];
        return VEX_STATUS_OK;
    case VEX_CLASSINFO_ADD_NAME:
        if (!value) return VEX_STATUS_INVALID_PARAM;
        AddClassName(ttstr(value->AsStringNoAddRef()));
        return VEX_STATUS_OK;
    case VEX_CLASSINFO_FINALIZE_NAME:
    case VEX_CLASSINFO_MISSING_NAME:
    {
        if (!value) return VEX_STATUS_INVALID_PARAM;
        tVEXVariantString *rec = value->AsString();
        ttstr text(rec);
        if (rec) rec->Release();
        bool on = !text.IsEmpty();
        if (kind == VEX_CLASSINFO_FINALIZE_NAME)
        {
            FinalizeName = text;
            CallFinalize = on;
        }
        else
        {
            MissingName = text;
            CallMissing = on;
        }
        return VEX_STATUS_OK;
    }
    default:
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
}

void tVEXCustomObject::AddClassName(const ttstr &name)
{
    if (!HasClassName)
    {
        FirstClassName = name;
        HasClassName = true;
        if (VEXIsObjectTrackingOn())
            VEXSetTrackedObjectType(this, ttstr(VEX_W("instance of class ")) + FirstClassName);
    }
    else
    {
        MoreClassNames.push_back(name);
    }
}

// --- Invalidation and destruction --------------------------------------------------------------------

void tVEXCustomObject::Invalidate()
{
    if (Invalidating) return;
    Invalidating = true;
    try
    {
        if (!Invalidated)
        {
            Finalize();
            Invalidated = true;
        }
    }
    catch (...)
    {
        Invalidating = false;
        throw;
    }
    Invalidating = false;
}

[[gnu::hot]]
void tVEXCustomObject::Finalize()
{
    if (CallFinalize && !LacksFinalizeHook())
    {
        // The hook may rename itself while it runs.
        ttstr hook = HookName(FinalizeName, GDefaultFinalizeName);
        CallMember(0, hook.c_str(), hook.GetHint(), nullptr, 0, nullptr, this);
    }
    InvalidateNativeInstances();
    RemoveAllMembers();
}

ttstr tVEXCustomObject::HookName(const ttstr &set, tVEXVariantString *&fallback)
{
    if (!set.IsEmpty()) return set;
    EnsureDefaultNames();
    return ttstr(fallback);
}

bool tVEXCustomObject::LacksFinalizeHook()
{
    // What CallMember of the hook would find, for a plain object whose CallMember is this class's own:
    // no member of that name and no missing-member hook to ask.
    if (CallMissing || !VEXIsExactly<tVEXCustomObject>(this)) return false;
    if (!GDefaultFinalizeName) [[unlikely]]
        EnsureDefaultNames();
    if (SharesImage())
        return FinalizeName.IsEmpty() ? !FindShared(*GDefaultFinalizeName, &GDefaultFinalizeHash)
                                      : !FindShared(FinalizeName.c_str(), FinalizeName.GetHint());
    if (!FinalizeName.IsEmpty()) return !Find(FinalizeName.c_str(), FinalizeName.GetHint());
    // Tables of one layout (the instances of a class) lack the hook alike: an absence is remembered
    // for its layout, and the next object of that layout is not searched by name.
    static thread_local tVEXMemberCache remembered;
    if (RemembersAbsence(&GDefaultFinalizeHash, remembered)) return true;
    if (SearchSlot(GDefaultFinalizeHash, *GDefaultFinalizeName, true)) return false;
    RememberAbsent(&GDefaultFinalizeHash, remembered);
    return true;
}

void tVEXCustomObject::InvalidateNativeInstances()
{
    NativeInstancesInvalidated = true;
    if ((ClassIDs[0] & ClassIDs[1] & ClassIDs[2] & ClassIDs[3]) == -1) return;
    for (vex_int i = 3; i >= 0; i--)
        if (ClassIDs[i] != -1 && ClassInstances[i]) VEXInstanceInvalidate(ClassInstances[i]);
}

[[gnu::hot]]
void tVEXCustomObject::PrepareDestruction()
{
    if (VEXIsObjectTrackingOn()) VEXSetTrackedObjectFlags(this, VEX_TRACKED_DESTRUCTING, ~vex_uint32(0));
    // The last reference is held until this returns: the emptying takes none for self-bound closures.
    // An object kept alive by a finalizer is whole again afterwards, and takes them as before.
    Dying = true;
    try
    {
        Invalidate();
    }
    catch (...)
    {
        // Release is reached from destructors, where an error cannot pass: report it and complete
        // the release as if the finalizer had returned.
        ReportReleaseError(this, std::current_exception());
        FinishReleaseAfterError();
    }
    Dying = false;
}

void tVEXCustomObject::FinishReleaseAfterError()
{
    Invalidating = true;
    if (!NativeInstancesInvalidated)
    {
        try
        {
            InvalidateNativeInstances();
        }
        catch (...)
        {
            ReportReleaseError(this, std::current_exception());
        }
    }
    try
    {
        RemoveAllMembers();
    }
    catch (...)
    {
        ReportReleaseError(this, std::current_exception());
    }
    Invalidated = true;
    Invalidating = false;
}

// --- Value-level operations --------------------------------------------------------------------------

[[gnu::hot]]
vex_int32 tVEXCustomObject::CallValue(vex_uint32 flag, const tVEXVariant &value, tVEXVariant *result,
                                      vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (value.Type() != VEX_TYPE_OBJECT) return VEX_STATUS_INVALID_TYPE;
    const tVEXVariantClosure &closure = value.AsObjectClosureNoAddRef();
    tVEXClosureHold hold(closure);
    if (!hold.Object()) return VEX_STATUS_INVALID_TYPE;
    vex_int32 status = hold.Object()->CallMember(flag, nullptr, nullptr, result, numparams, params,
                                                 hold.This(objthis));
    if (status == VEX_STATUS_INVALID_TYPE)
        status = CallThroughProperty(flag, result, numparams, params, objthis, hold.Object(),
                                     hold.This(nullptr));
    return status;
}

vex_int32 tVEXCustomObject::CallThroughProperty(vex_uint32 flag, tVEXVariant *result, vex_int numparams,
                                                tVEXVariant **params, iVEXDispatch2 *objthis,
                                                iVEXDispatch2 *property, iVEXDispatch2 *propthis)
{
    if (!property) return VEX_STATUS_INVALID_TYPE;
    tVEXVariant local;
    {
        tVEXClosureHold hold(property, propthis);
        vex_int32 status = property->GetMember(0, nullptr, nullptr, &local, hold.This(objthis));
        if (VEXStatusFailed(status)) return status;
    }
    if (local.Type() != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(local, VEX_TYPE_OBJECT);
    tVEXClosureHold hold(local.AsObjectClosureNoAddRef());
    if (!hold.Object()) return VEX_STATUS_INVALID_TYPE;
    return hold.Object()->CallMember(flag, nullptr, nullptr, result, numparams, params, hold.This(objthis));
}

[[gnu::hot]]
vex_int32 tVEXCustomObject::GetValue(vex_uint32 flag, const tVEXVariant &value, tVEXVariant *result,
                                     iVEXDispatch2 *objthis)
{
    if (!(flag & VEX_FLAG_NO_PROPERTY) && value.Type() == VEX_TYPE_OBJECT)
    {
        tVEXVariantClosure closure = value.AsObjectClosureNoAddRef();
        tVEXClosureHold hold(closure);
        vex_int32 status = hold.Object()
                               ? hold.Object()->GetMember(0, nullptr, nullptr, result, hold.This(objthis))
                               : VEX_STATUS_NOT_IMPLEMENTED;
        if (VEXStatusSucceeded(status) || !IsNotAProperty(status)) return status;
        // No property: the value itself, as it was when the read began.
        if (!result) return VEX_STATUS_INVALID_PARAM;
        result->SetObject(closure.Object, closure.ObjThis);
        return VEX_STATUS_OK;
    }
    if (!result) return VEX_STATUS_INVALID_PARAM;
    *result = value;
    return VEX_STATUS_OK;
}

vex_int32 tVEXCustomObject::SetValue(vex_uint32 flag, tVEXVariant &value, const tVEXVariant *newvalue,
                                     iVEXDispatch2 *objthis)
{
    if (!(flag & VEX_FLAG_NO_PROPERTY) && value.Type() == VEX_TYPE_OBJECT)
    {
        tVEXClosureHold hold(value.AsObjectClosureNoAddRef());
        vex_int32 status = hold.Object()
                               ? hold.Object()->SetMember(0, nullptr, nullptr, newvalue, hold.This(objthis))
                               : VEX_STATUS_NOT_IMPLEMENTED;
        if (VEXStatusSucceeded(status) || !IsNotAProperty(status)) return status;
    }
    if (!newvalue) return VEX_STATUS_INVALID_PARAM;
    value = *newvalue;
    return VEX_STATUS_OK;
}

vex_int32 tVEXCustomObject::InvalidateValue(vex_uint32 flag, const tVEXVariant &value, iVEXDispatch2 *objthis)
{
    if (!IsObjectWithTarget(value)) return VEX_STATUS_FALSE;
    tVEXClosureHold hold(value.AsObjectClosureNoAddRef());
    return hold.Object()->InvalidateMember(flag, nullptr, nullptr, hold.This(objthis));
}

vex_int32 tVEXCustomObject::IsValueValid(vex_uint32 flag, const tVEXVariant &value, iVEXDispatch2 *objthis)
{
    if (!IsObjectWithTarget(value)) return VEX_STATUS_TRUE;
    tVEXClosureHold hold(value.AsObjectClosureNoAddRef());
    return hold.Object()->IsMemberValid(flag, nullptr, nullptr, hold.This(objthis));
}

vex_int32 tVEXCustomObject::CreateInstanceOfValue(vex_uint32 flag, const tVEXVariant &value, iVEXDispatch2 **result,
                                                  vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (!IsObjectWithTarget(value)) return VEX_STATUS_INVALID_TYPE;
    tVEXClosureHold hold(value.AsObjectClosureNoAddRef());
    return hold.Object()->CreateInstance(flag, nullptr, nullptr, result, numparams, params, hold.This(objthis));
}

vex_int32 tVEXCustomObject::IsValueInstanceOf(vex_uint32 flag, const tVEXVariant &value, const vex_char *classname,
                                              iVEXDispatch2 *objthis)
{
    if (value.Type() == VEX_TYPE_VOID) return VEX_STATUS_FALSE;
    if (TextEquals(classname, VEX_W("Object"))) return VEX_STATUS_TRUE;
    const vex_char *own = nullptr;
    switch (value.Type())
    {
    case VEX_TYPE_INTEGER:
    case VEX_TYPE_REAL: own = VEX_W("Number"); break;
    case VEX_TYPE_STRING: own = VEX_W("String"); break;
    case VEX_TYPE_OCTET: own = VEX_W("Octet"); break;
    default: break;
    }
    if (own) return TextEquals(classname, own) ? VEX_STATUS_TRUE : VEX_STATUS_FALSE;
    if (!IsObjectWithTarget(value)) return VEX_STATUS_FALSE;
    tVEXClosureHold hold(value.AsObjectClosureNoAddRef());
    return hold.Object()->IsInstanceOf(flag, nullptr, nullptr, classname, hold.This(objthis));
}

vex_int32 tVEXCustomObject::OperateValue(vex_uint32 flag, tVEXVariant &value, tVEXVariant *result,
                                         const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    vex_int op = static_cast<vex_int>(flag & VEX_OPERATION_MASK);
    if (!VEXIsValidOperation(op, operand)) return VEX_STATUS_INVALID_PARAM;
    if (IsObjectWithTarget(value))
    {
        bool handled;
        vex_int32 status =
            OperateThroughProperty(op, value.AsObjectClosureNoAddRef(), result, operand, objthis, handled);
        if (handled) return status;
    }
    VEXDoVariantOperation(op, value, operand);
    if (result) *result = value;
    return VEX_STATUS_OK;
}

// --- tVEXSimpleGetSetProperty ------------------------------------------------------------------------

vex_int32 tVEXSimpleGetSetProperty::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              tVEXVariant *result, iVEXDispatch2 *objthis)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (!Value) return VEX_STATUS_INVALID_OBJECT;
    if (result) *result = *Value;
    return VEX_STATUS_OK;
}

vex_int32 tVEXSimpleGetSetProperty::SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (!value) return VEX_STATUS_INVALID_PARAM;
    if (!Value) return VEX_STATUS_INVALID_OBJECT;
    *Value = *value;
    return VEX_STATUS_OK;
}

vex_int32 tVEXSimpleGetSetProperty::SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name,
                                                            const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    return SetMember(flag, nullptr, nullptr, value, objthis);
}
