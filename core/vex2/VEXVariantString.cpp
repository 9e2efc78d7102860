/*
 * Pools reference-counted text records and hands them out, edits them and takes them back. A maker
 * takes a free record from the heap and fills it for a single owner; the last Release sends it
 * back through VEXPutStringRecord, which tears the whole heap down once no record is live. Text of
 * up to 21 units stays inside the record, longer text goes to a buffer with its capacity stored in
 * front. One lock guards the heap's lists and counters, but editing a record's text takes no lock.
 */
#include "VEXVariantString.h"

#include "VEXCharset.h"
#include "VEXError.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// Lengths

// Counts the units before the terminator, stopping after `limit` units.
vex_size CountText(const vex_char *text, vex_size limit)
{
    // Null counts as an empty text, so the makers and Append need no null check of their own.
    if (!text)
        return 0;
    vex_size n = 0;
    // The limit is tested first, so text[limit] is never read and a bounded text needs no
    // terminator.
    while (n < limit && text[n])
        n++;
    return n;
}

// A negative n means "up to the terminator".
vex_size LimitOf(vex_int n) { return n < 0 ? SIZE_MAX : static_cast<vex_size>(n); }

// Every new length is computed in 64 bits and checked here before anything is allocated.
vex_int CheckedLength(vex_uint64 len)
{
    // 2147483647 + 1 is still exact in 64 bits and raises an error here, where a 32-bit sum would
    // have turned negative.
    if (len > static_cast<vex_uint64>(VEX_VS_MAX_LEN))
        VEXThrowStringAllocError();
    return static_cast<vex_int>(len);
}

void CopyUnits(vex_char *dst, const vex_char *src, vex_size n)
{
    // memmove, because StoreText may be given text that lies in the very ShortString it writes to.
    // The test keeps a null source with n = 0 away from it.
    if (n)
        std::memmove(dst, src, n * sizeof(vex_char));
}

// Whether p points into [begin, begin + n].
bool PointsInto(const vex_char *p, const vex_char *begin, vex_size n)
{
    // The function objects give a total order even for pointers into unrelated arrays, where the
    // built-in operators promise none.
    return std::greater_equal<const vex_char *>()(p, begin) && std::less_equal<const vex_char *>()(p, begin + n);
}

// ---------------------------------------------------------------------------------------------------
// The heap

struct tVEXStringHeap
{
    // Blocks stay where they were allocated, since owners hold raw pointers into them.
    std::vector<tVEXVariantString *> Blocks;
    // Has room for the records of all blocks: FreeTop + LiveCount equals Blocks.size() * 4096
    // between calls, so giving a record back needs no allocation and cannot overflow the stack.
    std::unique_ptr<tVEXVariantString *[]> FreeStack;
    vex_size FreeTop = 0;
    vex_size LiveCount = 0;
    // Index of the block at which the next compaction resumes.
    vex_size Cursor = 0;
    vex_size LastExamined = 0;
};

// The lock is constant-initialised and never destroyed, so records may come and go during static
// construction and destruction in any order; the heap itself exists only while records are live.
constinit tVEXCriticalSection GStringHeapLock;
tVEXStringHeap *GStringHeap = nullptr;

// Adds 4096 zeroed records. The caller holds the lock and has used up the free stack.
void VEXAddStringHeapBlock()
{
    tVEXStringHeap &heap = *GStringHeap;
    auto *block = static_cast<tVEXVariantString *>(std::calloc(VEX_VS_BLOCK_RECORDS, sizeof(tVEXVariantString)));
    if (!block)
        throw std::bad_alloc();
    try
    {
        std::unique_ptr<tVEXVariantString *[]> stack(
            new tVEXVariantString *[(heap.Blocks.size() + 1) * VEX_VS_BLOCK_RECORDS]);
        // The last step that can throw: once the block is listed, the catch below can no longer
        // run and free it.
        heap.Blocks.push_back(block);
        // Only called with an empty free stack: nothing of the old one is kept.
        for (vex_size i = 0; i < VEX_VS_BLOCK_RECORDS; i++)
            stack[i] = block + i;
        // The stack is popped from its end, so a fresh block gives out record 4095 first and
        // record 0 last.
        heap.FreeStack = std::move(stack);
        heap.FreeTop = VEX_VS_BLOCK_RECORDS;
    }
    catch (...)
    {
        std::free(block);
        throw;
    }
}

void VEXCreateStringHeap() { GStringHeap = new tVEXStringHeap; }

// Must run under the lock. Clearing GStringHeap at the end makes the next VEXGetStringRecord build
// a new heap.
void VEXDestroyStringHeap()
{
    tVEXStringHeap *heap = GStringHeap;
    for (auto it = heap->Blocks.rbegin(); it != heap->Blocks.rend(); ++it)
    {
        tVEXVariantString *block = *it;
        for (vex_size i = 0; i < VEX_VS_BLOCK_RECORDS; i++)
            if ((block[i].HeapFlag & 1) && block[i].LongString)
                VEXVS_free(block[i].LongString);
        std::free(block);
    }
    delete heap;
    GStringHeap = nullptr;
}

// Only bit 0 counts, and one record in use keeps its whole block of 4096 in place.
bool BlockIsEmpty(const tVEXVariantString *block)
{
    for (vex_size i = 0; i < VEX_VS_BLOCK_RECORDS; i++)
        if (block[i].HeapFlag & 1)
            return false;
    return true;
}

// The record held for the whole run (see VEXGetStringHeapKeepAlive).
struct tVEXStringHeapKeepAlive
{
    tVEXVariantString *Record;
    tVEXStringHeapKeepAlive() : Record(VEXAllocVariantString(VEX_W("This is a dummy."))) {}
    ~tVEXStringHeapKeepAlive()
    {
        if (Record)
            Record->Release();
    }
};
// Keeps LiveCount above zero until this object is destroyed; without it the heap would be torn
// down and rebuilt whenever the last text went away.
tVEXStringHeapKeepAlive GStringHeapKeepAlive;

} // namespace

void tVEXCriticalSection::WaitUntilFree()
{
    // Waits by reading only and does not take the lock. Relaxed order is enough, since Enter then
    // tries again with an acquiring exchange.
    while (Held.test(std::memory_order_relaxed))
        std::this_thread::yield();
}

// ---------------------------------------------------------------------------------------------------
// Long-text buffers

static vex_uint32 *CapacityWord(vex_char *text) { return reinterpret_cast<vex_uint32 *>(text) - 1; }

// Creates a buffer (old is null) or resizes one; old is the address of the capacity word, not of
// the text. A failing realloc leaves the old block valid, so the caller's text survives the error.
static vex_char *AllocLongText(vex_uint64 capacity, void *old)
{
    if (capacity > UINT32_MAX)
        VEXThrowStringAllocError();
    void *p = std::realloc(old, sizeof(vex_uint32) + static_cast<vex_size>(capacity) * sizeof(vex_char));
    if (!p)
        VEXThrowStringAllocError();
    *static_cast<vex_uint32 *>(p) = static_cast<vex_uint32>(capacity);
    return reinterpret_cast<vex_char *>(static_cast<vex_uint32 *>(p) + 1);
}

// The 16 spare units let a text grow a little in place: n = 30 gives a capacity of 46.
vex_char *VEXVS_malloc(vex_uint n) { return AllocLongText(static_cast<vex_uint64>(n) + 16, nullptr); }

// Keeps the contents but may move them, so the caller must go on with the returned pointer.
vex_char *VEXVS_realloc(vex_char *text, vex_uint n)
{
    if (!text)
        return VEXVS_malloc(n);
    if (n <= *CapacityWord(text))
        return text;
    // Doubling keeps repeated appends cheap; from 4000000 units on the reserve is a fixed 4000000.
    // n = 100 gives 200, n = 5000000 gives 9000000.
    vex_uint64 capacity = n < 4000000 ? 2 * static_cast<vex_uint64>(n) : static_cast<vex_uint64>(n) + 4000000;
    return AllocLongText(capacity, CapacityWord(text));
}

void VEXVS_free(vex_char *text)
{
    if (text)
        std::free(CapacityWord(text));
}

vex_uint VEXVS_GetCapacity(const vex_char *text)
{
    return text ? *CapacityWord(const_cast<vex_char *>(text)) : 0;
}

vex_int VEX_strnlen(const vex_char *text, vex_int n)
{
    // Capped because a negative n sets no limit, while the result is a signed 32-bit number.
    return static_cast<vex_int>(std::min<vex_size>(CountText(text, LimitOf(n)), INT32_MAX));
}

// ---------------------------------------------------------------------------------------------------
// The heap

tVEXVariantString *VEXGetStringRecord()
{
    tVEXCriticalSectionHolder holder(GStringHeapLock);
    if (!GStringHeap)
        VEXCreateStringHeap();
    tVEXStringHeap &heap = *GStringHeap;
    if (heap.FreeTop == 0)
    {
        try
        {
            VEXAddStringHeapBlock();
        }
        catch (...)
        {
            // A heap just created for this request must not stay behind without records, since
            // normal teardown happens only when a record is given back.
            if (heap.LiveCount == 0)
                VEXDestroyStringHeap();
            throw;
        }
    }
    tVEXVariantString *rec = heap.FreeStack[--heap.FreeTop];
    // A count of 0 means one owner. ShortString keeps what an earlier use left in it, so whoever
    // fills the record must also write a terminator.
    rec->RefCount = 0;
    rec->Length = 0;
    rec->LongString = nullptr;
    rec->HeapFlag = 1;
    rec->Hint = 0;
    heap.LiveCount++;
    return rec;
}

void VEXPutStringRecord(tVEXVariantString *rec)
{
    // Deciding to tear down and tearing down happen under the lock, so a request from another
    // thread either finds the heap intact or makes a new one.
    tVEXCriticalSectionHolder holder(GStringHeapLock);
    tVEXStringHeap &heap = *GStringHeap;
    if (rec->LongString)
    {
        VEXVS_free(rec->LongString);
        rec->LongString = nullptr;
    }
    rec->HeapFlag = 0;
    heap.FreeStack[heap.FreeTop++] = rec;
    // After the teardown both heap and rec refer to freed memory, so nothing may touch them past
    // this line.
    if (--heap.LiveCount == 0)
        VEXDestroyStringHeap();
}

void VEXCompactStringHeap()
{
    tVEXCriticalSectionHolder holder(GStringHeapLock);
    if (!GStringHeap)
        return;
    tVEXStringHeap &heap = *GStringHeap;

    // The newest free records are handed out lowest address first, so that live records gather at
    // the low end and high blocks have a chance to empty.
    vex_size sortCount = std::min<vex_size>(heap.FreeTop, 1000);
    // Descending order puts the lowest address on top of the stack. Sorting at most 1000 entries
    // bounds the time spent here under the lock.
    std::sort(heap.FreeStack.get() + heap.FreeTop - sortCount, heap.FreeStack.get() + heap.FreeTop,
              std::greater<tVEXVariantString *>());

    vex_size blockCount = heap.Blocks.size();
    // Blocks erased by the last call may have left the cursor past the end.
    if (heap.Cursor >= blockCount)
        heap.Cursor = 0;
    vex_size marked = 0, examined = 0, index = heap.Cursor;
    // With 120 blocks and the cursor at 100, blocks 100 to 119 and 0 to 29 are examined and the
    // cursor ends at 30. The second test keeps a short list from being walked twice.
    while (examined < 50 && examined < blockCount)
    {
        tVEXVariantString *block = heap.Blocks[index];
        if (BlockIsEmpty(block))
        {
            for (vex_size i = 0; i < VEX_VS_BLOCK_RECORDS; i++)
                block[i].HeapFlag = 2;
            marked++;
        }
        examined++;
        index = (index + 1) % blockCount;
    }
    heap.Cursor = index;
    heap.LastExamined = examined;
    if (!marked)
        return;

    std::unique_ptr<tVEXVariantString *[]> stack(
        new tVEXVariantString *[(blockCount - marked) * VEX_VS_BLOCK_RECORDS]);
    vex_size top = 0;
    // Keeps the order of the remaining records, so the sort above still holds. The flags are read
    // inside the marked blocks, which is why those are freed only afterwards.
    for (vex_size i = 0; i < heap.FreeTop; i++)
        if (heap.FreeStack[i]->HeapFlag != 2)
            stack[top++] = heap.FreeStack[i];
    heap.FreeStack = std::move(stack);
    heap.FreeTop = top;
    std::erase_if(heap.Blocks, [](tVEXVariantString *block) {
        if (block[0].HeapFlag != 2)
            return false;
        std::free(block);
        return true;
    });
}

// Writes one line per live record, newest block first. With no heap it reports success without
// creating the file.
bool VEXDumpStringHeapTo(const char *path)
{
    // The texts are copied under the lock (so no block can go away meanwhile) and written after it.
    std::vector<std::u16string> texts;
    {
        tVEXCriticalSectionHolder holder(GStringHeapLock);
        if (!GStringHeap || GStringHeap->Blocks.empty())
            return true;
        texts.reserve(GStringHeap->LiveCount);
        for (auto it = GStringHeap->Blocks.rbegin(); it != GStringHeap->Blocks.rend(); ++it)
            for (vex_size i = 0; i < VEX_VS_BLOCK_RECORDS; i++)
            {
                const tVEXVariantString &rec = (*it)[i];
                if (rec.HeapFlag & 1)
                {
                    const vex_char *text = rec;
                    texts.emplace_back(text, CountText(text, static_cast<vex_size>(std::max(rec.Length, 0))));
                }
            }
    }
    std::FILE *file = std::fopen(path, "we");
    if (!file)
        return false;
    bool ok = true;
    for (const std::u16string &text : texts)
    {
        tVEXNarrowStringHolder narrow(text.c_str());
        // ok comes last in the chain, so a failed line does not stop the later ones from being
        // written.
        ok = std::fputs(narrow, file) >= 0 && std::fputc('\n', file) != EOF && ok;
    }
    // fclose runs whatever ok is, and its result counts because buffered output may fail only now.
    return std::fclose(file) == 0 && ok;
}

void VEXDumpStringHeap() { VEXDumpStringHeapTo("string.txt"); }

tVEXStringHeapInfo VEXGetStringHeapInfo()
{
    tVEXCriticalSectionHolder holder(GStringHeapLock);
    tVEXStringHeapInfo info;
    if (GStringHeap)
    {
        info.Exists = true;
        info.BlockCount = GStringHeap->Blocks.size();
        info.FreeCount = GStringHeap->FreeTop;
        info.LiveCount = GStringHeap->LiveCount;
        info.Cursor = GStringHeap->Cursor;
        info.LastCompactionExamined = GStringHeap->LastExamined;
    }
    return info;
}

const tVEXVariantString *VEXGetStringHeapBlock(vex_size index)
{
    tVEXCriticalSectionHolder holder(GStringHeapLock);
    if (!GStringHeap || index >= GStringHeap->Blocks.size())
        return nullptr;
    // The lock is left on return, so the pointer holds only until the block is compacted away or
    // the heap torn down.
    return GStringHeap->Blocks[index];
}

const tVEXVariantString *VEXGetStringHeapKeepAlive() { return GStringHeapKeepAlive.Record; }

// ---------------------------------------------------------------------------------------------------
// Record members

void tVEXVariantString::ReleaseLast()
{
    VEXPutStringRecord(this);
}

// Replaces the text by len units of `text`, which may lie inside this record's own text: the new
// storage is filled before the old long text is freed.
void tVEXVariantString::StoreText(const vex_char *text, vex_int len)
{
    vex_char *old = LongString;
    if (len <= VEX_VS_SHORT_LEN)
    {
        CopyUnits(ShortString, text, len);
        ShortString[len] = 0;
        LongString = nullptr;
    }
    else
    {
        // Allocated before any field changes, so a failure leaves the record with its old text.
        vex_char *buf = VEXVS_malloc(static_cast<vex_uint>(len) + 1);
        CopyUnits(buf, text, len);
        buf[len] = 0;
        LongString = buf;
    }
    Length = len;
    Hint = 0;
    VEXVS_free(old);
}

void tVEXVariantString::SetString(const vex_char *text, vex_int n)
{
    StoreText(text, CheckedLength(CountText(text, LimitOf(n))));
}

void tVEXVariantString::SetString(const vex_nchar *text)
{
    // The call without a destination only measures; the second one below writes the units.
    vex_int count = VEXConvertNarrowToWide(nullptr, text, 0);
    if (count < 0)
        VEXThrowNarrowToWideConversionError();
    vex_char *old = LongString;
    vex_char *dst = ShortString;
    if (count > VEX_VS_SHORT_LEN)
        dst = VEXVS_malloc(static_cast<vex_uint>(count) + 1);
    vex_int written = count ? VEXConvertNarrowToWide(dst, text, count) : 0;
    if (written < 0)
    {
        if (dst != ShortString)
            VEXVS_free(dst);
        VEXThrowNarrowToWideConversionError();
    }
    dst[written] = 0;
    LongString = dst == ShortString ? nullptr : dst;
    Length = written;
    Hint = 0;
    if (old != LongString)
        VEXVS_free(old);
}

// Sets the length and the terminator only; the units before it are whatever the memory held, and
// the caller must write them.
void tVEXVariantString::AllocBuffer(vex_uint n)
{
    vex_int len = CheckedLength(n);
    vex_char *old = LongString;
    LongString = len > VEX_VS_SHORT_LEN ? VEXVS_malloc(static_cast<vex_uint>(len) + 1) : nullptr;
    VEXVS_free(old);
    Length = len;
    Hint = 0;
    GetBuffer()[len] = 0;
}

// Makes room for newLength characters and a terminator, keeping the current text.
void tVEXVariantString::Grow(vex_int newLength)
{
    // A record that already uses a buffer goes on using it; a short one moves out only when the
    // new length passes 21, as with 20 + 5.
    if (LongString)
        LongString = VEXVS_realloc(LongString, static_cast<vex_uint>(newLength) + 1);
    else if (newLength > VEX_VS_SHORT_LEN)
    {
        vex_char *buf = VEXVS_malloc(static_cast<vex_uint>(newLength) + 1);
        CopyUnits(buf, ShortString, Length);
        LongString = buf;
    }
}

void tVEXVariantString::AppendBuffer(vex_uint n)
{
    vex_int newLength = CheckedLength(static_cast<vex_uint64>(Length) + n);
    Grow(newLength);
    Length = newLength;
    Hint = 0;
    GetBuffer()[newLength] = 0;
}

void tVEXVariantString::Append(const vex_char *text) { Append(text, -1); }

void tVEXVariantString::Append(const vex_char *text, vex_int n)
{
    vex_size count = CountText(text, LimitOf(n));
    if (!count)
        return;
    vex_int newLength = CheckedLength(static_cast<vex_uint64>(Length) + count);
    // Appending (part of) our own text: remember where it starts, the buffer may move while growing.
    const vex_char *own = *this;
    bool inside = PointsInto(text, own, static_cast<vex_size>(Length));
    vex_size offset = inside ? static_cast<vex_size>(text - own) : 0;
    Grow(newLength);
    vex_char *buf = GetBuffer();
    // Appending "abc" to itself copies 3 units from offset 0 to index 3. Length must still be the
    // old value here, so it is updated after the copy.
    CopyUnits(buf + Length, inside ? buf + offset : text, count);
    Length = newLength;
    Hint = 0;
    buf[newLength] = 0;
}

// Cuts Length back to the first terminator: a buffer of 10 units filled with "abc" and a
// terminator gets Length 3. The caller must use the result, as an empty text gives the record back
// and returns null.
tVEXVariantString *tVEXVariantString::FixLength()
{
    if (RefCount != 0)
        VEXThrowStringDeallocError();
    Length = static_cast<vex_int>(CountText(*this, static_cast<vex_size>(Length)));
    Hint = 0;
    if (Length == 0)
    {
        VEXPutStringRecord(this);
        return nullptr;
    }
    return this;
}

// ---------------------------------------------------------------------------------------------------
// Makers

namespace {

// A fresh record filled by `fill`; the record goes back to the heap if filling fails.
template <class tFill> tVEXVariantString *NewRecord(tFill fill)
{
    tVEXVariantString *rec = VEXGetStringRecord();
    try
    {
        fill(rec);
    }
    catch (...)
    {
        // Also frees a long buffer that fill had already attached.
        VEXPutStringRecord(rec);
        throw;
    }
    return rec;
}

// A record holding a followed by b (together not empty).
tVEXVariantString *MakeRecord(const vex_char *a, vex_size lenA, const vex_char *b = nullptr, vex_size lenB = 0)
{
    vex_int len = CheckedLength(static_cast<vex_uint64>(lenA) + lenB);
    tVEXVariantString *rec = VEXAllocVariantStringBuffer(static_cast<vex_uint>(len));
    vex_char *buf = rec->GetBuffer();
    CopyUnits(buf, a, lenA);
    CopyUnits(buf + lenA, b, lenB);
    return rec;
}

} // namespace

tVEXVariantString *VEXAllocVariantString(const vex_char *text) { return VEXAllocVariantString(text, -1); }

tVEXVariantString *VEXAllocVariantString(const vex_char *text, vex_int n)
{
    vex_size len = CountText(text, LimitOf(n));
    return len ? MakeRecord(text, len) : nullptr;
}

tVEXVariantString *VEXAllocVariantString(const vex_char *a, const vex_char *b)
{
    vex_size lenA = CountText(a, SIZE_MAX), lenB = CountText(b, SIZE_MAX);
    return lenA + lenB ? MakeRecord(a, lenA, b, lenB) : nullptr;
}

tVEXVariantString *VEXAllocVariantString(const vex_nchar *text)
{
    if (!text || !*text)
        return nullptr;
    tVEXVariantString *rec = NewRecord([text](tVEXVariantString *r) { r->SetString(text); });
    // The test above looked at the narrow text; this one looks at the converted units.
    if (rec->Length == 0)
    {
        VEXPutStringRecord(rec);
        return nullptr;
    }
    return rec;
}

tVEXVariantString *VEXAllocVariantString(const vex_uint8 **cursor, const vex_uint8 *end)
{
    // Works on a copy, so a read error leaves the caller's cursor where it was.
    const vex_uint8 *p = *cursor;
    auto left = [&] { return static_cast<vex_size>(end - p); };
    if (end < p || left() < 4)
        VEXThrowReadError();
    vex_uint32 count = static_cast<vex_uint32>(p[0]) | (static_cast<vex_uint32>(p[1]) << 8) |
                       (static_cast<vex_uint32>(p[2]) << 16) | (static_cast<vex_uint32>(p[3]) << 24);
    p += 4;
    if (count == 0)
    {
        *cursor = p;
        return nullptr;
    }
    // Halving what is left avoids doubling count, which could overflow 32 bits. A count larger
    // than the data is refused before memory is requested for it.
    if (left() < 4 || (left() - 4) / 2 < count)
        VEXThrowReadError();
    p += 4;
    tVEXVariantString *rec = VEXAllocVariantStringBuffer(count);
    vex_char *buf = rec->GetBuffer();
    for (vex_uint32 i = 0; i < count; i++)
        buf[i] = static_cast<vex_char>(p[2 * i] | (p[2 * i + 1] << 8));
    *cursor = p + 2 * static_cast<vex_size>(count);
    // Units after an embedded terminator are dropped, though the cursor has passed them.
    return rec->FixLength();
}

tVEXVariantString *VEXAllocVariantStringBuffer(vex_uint n)
{
    return NewRecord([n](tVEXVariantString *r) { r->AllocBuffer(n); });
}

// A null rec stands for the empty text, so the result may be a new record and the caller must
// store it.
tVEXVariantString *VEXAppendVariantString(tVEXVariantString *rec, const vex_char *text)
{
    if (!text)
        return rec;
    if (!rec)
        return VEXAllocVariantString(text);
    rec->Append(text);
    return rec;
}

tVEXVariantString *VEXAppendVariantString(tVEXVariantString *rec, const tVEXVariantString *other)
{
    if (!other)
        return rec;
    return VEXAppendVariantString(rec, static_cast<const vex_char *>(*other));
}
