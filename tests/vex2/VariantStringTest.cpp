/*
 * Checks the reference-counted string record and the separate character buffers it uses for longer
 * texts. A maker returns a record with one reference, or null for empty text; the tests then
 * change it through Append, SetString or direct writes followed by FixLength, and give the
 * reference back with Release. Buffer sizes are checked both through records and by calling the
 * buffer functions directly. Lengths too large to represent must raise an error and leave the
 * existing text and buffers usable.
 */
#include "VEXError.h"
#include "VEXVariantString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null record stands for empty text in this interface, so it is read as an empty string instead
// of being dereferenced.
std::u16string TextOf(const tVEXVariantString *rec) { return rec ? std::u16string(*rec) : std::u16string(); }

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

} // namespace

// Short texts stay inside the record; from 22 characters on they get a buffer of length + 1 + 16.
TEST(VariantString, InlineAndLongStorage)
{
    struct Case
    {
        size_t length;
        bool inlineText;
        vex_uint capacity;
    } cases[] = {{1, true, 0}, {21, true, 0}, {22, false, 39}, {100, false, 117}};
    // Both sides of the inline limit are covered: 21 characters leave LongString null, which
    // reports capacity 0, while 22 characters need 22 + 1 + 16 = 39.
    for (const Case &c : cases)
    {
        std::u16string text = Repeat(u'x', c.length);
        tVEXVariantString *rec = VEXAllocVariantString(text.c_str());
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->GetLength(), static_cast<vex_int>(c.length));
        EXPECT_EQ(rec->LongString == nullptr, c.inlineText) << c.length;
        EXPECT_EQ(VEXVS_GetCapacity(rec->LongString), c.capacity) << c.length;
        EXPECT_EQ(TextOf(rec), text);
        EXPECT_EQ(rec->HeapFlag, 1u);
        EXPECT_EQ(rec->Hint, 0u);
        rec->Release();
    }
}

// A request within the capacity returns the buffer unchanged; a larger one reallocates the block, which
// may grow where it stands or move (as the allocator finds room): only the capacity and the contents are
// promised then.
TEST(VariantString, ReallocGrowth)
{
    // The expected spare room follows the request up to a point: 40 grows to 80, but 5000000 grows
    // by 4000000 to 9000000 and not to twice its size.
    struct Case
    {
        vex_uint request;
        vex_uint capacity;
        bool same;
    } cases[] = {{39, 39, true}, {10, 39, true}, {40, 80, false}, {5000000, 9000000, false}};
    for (const Case &c : cases)
    {
        // The request of 23 gets 16 spare characters, hence the 39 checked next.
        vex_char *buf = VEXVS_malloc(23);
        ASSERT_EQ(VEXVS_GetCapacity(buf), 39u);
        buf[0] = u'q';
        // After this call buf may no longer be valid, so it is compared only in the rows where the
        // block must not have been replaced.
        vex_char *grown = VEXVS_realloc(buf, c.request);
        if (c.same)
            EXPECT_EQ(grown, buf) << c.request;
        EXPECT_EQ(VEXVS_GetCapacity(grown), c.capacity) << c.request;
        EXPECT_EQ(grown[0], u'q');
        VEXVS_free(grown);
    }
    // A null buffer is treated as a new allocation, with the plain margin of 16 and no doubling: 4
    // + 16 = 20.
    vex_char *fresh = VEXVS_realloc(nullptr, 4);
    EXPECT_EQ(VEXVS_GetCapacity(fresh), 20u);
    VEXVS_free(fresh);
}

// Capacities that do not fit the 32-bit capacity word raise instead of wrapping.
TEST(VariantString, OversizedBuffersRaise)
{
    // 0xFFFFFFF0 + 16 is exactly 2^32, the first sum that would wrap to 0 in the capacity word.
    EXPECT_THROW(VEXVS_malloc(0xFFFFFFF0u), eVEXVariantError);
    vex_char *buf = VEXVS_malloc(1);
    // A failed reallocation leaves the old buffer with the caller, which is why it is still freed
    // below.
    EXPECT_THROW(VEXVS_realloc(buf, 0xFFFFFFFFu), eVEXVariantError);
    VEXVS_free(buf);
}

TEST(VariantString, MakersGiveNullForEmptyTexts)
{
    const vex_char *empty = u"";
    EXPECT_EQ(VEXAllocVariantString(static_cast<const vex_char *>(nullptr)), nullptr);
    EXPECT_EQ(VEXAllocVariantString(empty), nullptr);
    // A length of 0 counts as empty even though the source text is not.
    EXPECT_EQ(VEXAllocVariantString(u"abc", 0), nullptr);
    EXPECT_EQ(VEXAllocVariantString(empty, empty), nullptr);
    EXPECT_EQ(VEXAllocVariantString(static_cast<const vex_char *>(nullptr), static_cast<const vex_char *>(nullptr)),
              nullptr);
    EXPECT_EQ(VEXAllocVariantString(static_cast<const vex_char *>(nullptr), empty), nullptr);
    EXPECT_EQ(VEXAllocVariantString(static_cast<const vex_nchar *>(nullptr)), nullptr);
    EXPECT_EQ(VEXAllocVariantString(""), nullptr);
}

TEST(VariantString, Makers)
{
    // The records are created while the table is built, and the loop releases them one by one. A
    // length beyond the terminator stops at it, and -1 takes the whole text. The two long rows
    // join 10 + 11 = 21 and 10 + 12 = 22 characters, one on either side of the inline limit.
    struct Case
    {
        tVEXVariantString *rec;
        std::u16string expected;
    } cases[] = {
        {VEXAllocVariantString(u"ab", static_cast<const vex_char *>(nullptr)), u"ab"},
        {VEXAllocVariantString(static_cast<const vex_char *>(nullptr), u"cd"), u"cd"},
        {VEXAllocVariantString(u"abcdef", 3), u"abc"},
        {VEXAllocVariantString(u"ab", 5), u"ab"},
        {VEXAllocVariantString(u"abc", -1), u"abc"},
        {VEXAllocVariantString(u"0123456789", u"01234567890"), u"012345678901234567890"},
        {VEXAllocVariantString(u"0123456789", u"012345678901"), u"0123456789012345678901"},
        {VEXAllocVariantString("narrow"), u"narrow"},
    };
    for (const Case &c : cases)
    {
        ASSERT_NE(c.rec, nullptr);
        EXPECT_EQ(TextOf(c.rec), c.expected);
        EXPECT_EQ(c.rec->GetLength(), static_cast<vex_int>(c.expected.size()));
        EXPECT_EQ(c.rec->LongString != nullptr, c.expected.size() > 21);
        c.rec->Release();
    }
}

TEST(VariantString, AppendMovesInlineTextToLongBuffer)
{
    tVEXVariantString *rec = VEXAllocVariantString(u"hello");
    // The returned pointer replaces rec, as the function hands back the record to go on with. The
    // joined text has 5 + 20 = 25 characters and no longer fits inline.
    rec = VEXAppendVariantString(rec, u"01234567890123456789");
    EXPECT_NE(rec->LongString, nullptr);
    EXPECT_EQ(TextOf(rec), u"hello01234567890123456789");
    EXPECT_EQ(rec->GetLength(), 25);
    rec->Release();
}

// Appending a record's own text (or part of it) must work as if a copy had been appended, also when
// the buffer moves while growing.
TEST(VariantString, AppendOwnText)
{
    // Doubling these lengths covers the different storage paths: 3 stays inline at 6, 15 and 21
    // move from inline to a buffer, and 30 and 200 outgrow the buffer they already have.
    for (size_t length : {3u, 15u, 21u, 30u, 200u})
    {
        std::u16string text;
        for (size_t i = 0; i < length; i++)
            text += static_cast<char16_t>(u'a' + i % 26);
        tVEXVariantString *rec = VEXAllocVariantString(text.c_str());
        rec->Append(*rec);
        EXPECT_EQ(TextOf(rec), text + text) << length;
        // Fetched after the first append, because that call may have moved the text and left an
        // earlier pointer dangling.
        const vex_char *own = *rec;
        rec->Append(own + 1, 2);
        EXPECT_EQ(TextOf(rec), text + text + text.substr(1, 2)) << length;
        // Source and destination overlap here: the text is replaced by its own tail, one character
        // further on.
        rec->SetString(static_cast<const vex_char *>(*rec) + 1, -1);
        EXPECT_EQ(TextOf(rec), (text + text + text.substr(1, 2)).substr(1)) << length;
        rec->Release();
    }
}

TEST(VariantString, FixLength)
{
    tVEXVariantString *rec = VEXAllocVariantStringBuffer(30);
    vex_char *buf = rec->GetBuffer();
    buf[0] = u'a';
    buf[1] = u'b';
    // FixLength takes the length from this terminator, not from the 30 characters that were
    // reserved.
    buf[2] = 0;
    EXPECT_EQ(rec->FixLength(), rec);
    EXPECT_EQ(TextOf(rec), u"ab");

    // A second reference makes the record shared, and FixLength refuses to change a shared record.
    rec->AddRef();
    EXPECT_THROW(rec->FixLength(), eVEXVariantError);
    rec->Release();

    // Counted before the call, since FixLength frees a record whose text turned out empty and
    // returns null. There is no Release afterwards because rec is already gone.
    size_t live = VEXGetStringHeapInfo().LiveCount;
    rec->GetBuffer()[0] = 0;
    EXPECT_EQ(rec->FixLength(), nullptr);
    EXPECT_EQ(VEXGetStringHeapInfo().LiveCount, live - 1);
}

// New lengths are computed in 64 bits; past the 32-bit limit nothing is allocated.
TEST(VariantString, LengthLimit)
{
    tVEXVariantString *rec = VEXAllocVariantString(u"abc");
    EXPECT_THROW(rec->AppendBuffer(0x7FFFFFFFu), eVEXVariantError);
    EXPECT_EQ(TextOf(rec), u"abc");
    // In 32 bits 3 + 0xFFFFFFFF would wrap to 2 and look like a tiny request, so this fails to
    // raise if the sum is ever narrowed.
    EXPECT_THROW(rec->AppendBuffer(0xFFFFFFFFu), eVEXVariantError);
    rec->Release();
    EXPECT_THROW(VEXAllocVariantStringBuffer(0x80000000u), eVEXVariantError);
}
