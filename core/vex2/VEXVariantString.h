// String records and the process-wide string heap.
//
// Every text value of the engine lives in a reference-counted tVEXVariantString record. Records come
// from a pool of fixed-size records kept in blocks of 4096; short texts sit inside the record, longer
// ones in a separately allocated long-text buffer. The null record stands for the empty string: no
// maker hands out a record whose text is empty.
#pragma once

#include "VEXTypes.h"

#include <atomic>
#include <cstdint>

class tVEXVariant;

// Longest text kept inside a record (the inline array also holds the terminator).
constexpr vex_int VEX_VS_SHORT_LEN = 21;
// Longest text a record may hold: the length field is a signed 32-bit number.
constexpr vex_int64 VEX_VS_MAX_LEN = INT32_MAX;
// Records per heap block.
constexpr vex_size VEX_VS_BLOCK_RECORDS = 4096;

// A mutual-exclusion lock; constant-initialisable so that a process-wide lock exists before any static
// constructor runs and after every static destructor. It guards the string heap, which holds it for a
// few steps at a time (a record taken or given back, once per text the scripts make): taking it free
// is one atomic exchange and leaving it one store, and a thread that finds it held yields until it is
// free.
class tVEXCriticalSection
{
public:
    constexpr tVEXCriticalSection() = default;
    tVEXCriticalSection(const tVEXCriticalSection &) = delete;
    tVEXCriticalSection &operator=(const tVEXCriticalSection &) = delete;
    void Enter()
    {
        while (Held.test_and_set(std::memory_order_acquire)) [[unlikely]]
            WaitUntilFree();
    }
    void Leave() { Held.clear(std::memory_order_release); }

private:
    void WaitUntilFree();
    std::atomic_flag Held;
};

// Holds a critical section for its own lifetime, so the lock is left also when an error is raised.
class tVEXCriticalSectionHolder
{
public:
    explicit tVEXCriticalSectionHolder(tVEXCriticalSection &cs) : Section(cs) { Section.Enter(); }
    ~tVEXCriticalSectionHolder() { Section.Leave(); }
    tVEXCriticalSectionHolder(const tVEXCriticalSectionHolder &) = delete;
    tVEXCriticalSectionHolder &operator=(const tVEXCriticalSectionHolder &) = delete;

private:
    tVEXCriticalSection &Section;
};

// A string record. Plain data (records are made zero-filled in whole blocks by the heap); the
// reference count is a plain integer, so a record belongs to one thread at a time.
class tVEXVariantString
{
public:
    vex_int RefCount;                        // owners minus one
    vex_char *LongString;                    // the text when held in a long-text buffer, else null
    vex_char ShortString[VEX_VS_SHORT_LEN + 1];
    vex_int Length;                          // characters, terminator excluded
    vex_uint32 HeapFlag;                     // bit 0: handed out; 2: block being released
    vex_uint32 Hint;                         // cached member-lookup hash; 0 when handed out
                                             // and whenever the text changes

    void AddRef() { RefCount++; }
    // Inline for the usual case, a record with other owners: no call.
    void Release()
    {
        if (RefCount != 0) [[likely]]
            RefCount--;
        else
            ReleaseLast();
    }
    vex_int GetRefCount() const { return RefCount; }
    vex_int GetLength() const { return Length; }
    operator const vex_char *() const { return LongString ? LongString : ShortString; }
    // Writable text, for the record's single owner.
    vex_char *GetBuffer() { return LongString ? LongString : ShortString; }
    vex_uint32 *GetHint() { return &Hint; }

    void SetString(const vex_char *text, vex_int n);
    void SetString(const vex_nchar *text);
    void ResetString(const vex_char *text) { SetString(text, -1); }
    void AllocBuffer(vex_uint n);
    void AppendBuffer(vex_uint n);
    void Append(const vex_char *text);
    void Append(const vex_char *text, vex_int n);
    tVEXVariantString *FixLength();

    // Numbers from text, read with the script's number reader.
    vex_int64 ToInteger() const;
    vex_real ToReal() const;
    void ToNumber(tVEXVariant &dest) const;

private:
    // The last owner's release: the record goes back to the heap.
    [[gnu::noinline]] void ReleaseLast();
    void StoreText(const vex_char *text, vex_int len);
    void Grow(vex_int newLength);
};

// Makers. None of them returns a record with an empty text; they return null instead.
tVEXVariantString *VEXAllocVariantString(const vex_char *text);
tVEXVariantString *VEXAllocVariantString(const vex_char *text, vex_int n);
tVEXVariantString *VEXAllocVariantString(const vex_char *a, const vex_char *b);
tVEXVariantString *VEXAllocVariantString(const vex_nchar *text);
// Reads a record from a byte stream: a 32-bit little-endian count, a reserved 32-bit word, then
// count UTF-16LE units. Reading never passes `end`; a stream that ends early raises a read error.
tVEXVariantString *VEXAllocVariantString(const vex_uint8 **cursor, const vex_uint8 *end);
tVEXVariantString *VEXAllocVariantStringBuffer(vex_uint n);
tVEXVariantString *VEXAppendVariantString(tVEXVariantString *rec, const vex_char *text);
tVEXVariantString *VEXAppendVariantString(tVEXVariantString *rec, const tVEXVariantString *other);

// Long-text buffers: a 32-bit capacity word (in units, terminator included) precedes the text.
// Also the general allocator for wide-text buffers elsewhere in the system.
vex_char *VEXVS_malloc(vex_uint n);
vex_char *VEXVS_realloc(vex_char *text, vex_uint n);
void VEXVS_free(vex_char *text);
vex_uint VEXVS_GetCapacity(const vex_char *text);

vex_int VEX_strnlen(const vex_char *text, vex_int n);

// The heap.
tVEXVariantString *VEXGetStringRecord();
void VEXPutStringRecord(tVEXVariantString *rec);
void VEXCompactStringHeap();
void VEXDumpStringHeap();
// Writes the dump to the given file instead of "string.txt"; false when the file cannot be written.
bool VEXDumpStringHeapTo(const char *path);

// A snapshot of the heap's bookkeeping, for diagnostics and tests.
struct tVEXStringHeapInfo
{
    bool Exists = false;
    vex_size BlockCount = 0;
    vex_size FreeCount = 0;
    vex_size LiveCount = 0;
    vex_size Cursor = 0;
    vex_size LastCompactionExamined = 0;
};
tVEXStringHeapInfo VEXGetStringHeapInfo();
// Address of the first record of a block; null past the last block.
const tVEXVariantString *VEXGetStringHeapBlock(vex_size index);
// The record held from start-up to exit so that the heap is not torn down while the system runs.
const tVEXVariantString *VEXGetStringHeapKeepAlive();
