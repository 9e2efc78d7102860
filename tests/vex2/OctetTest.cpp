// Octets: makers, sharing, equality, the byte-stream reader and the hexadecimal listing.
#include "VEXError.h"
#include "VEXOctet.h"
#include "VEXVariantString.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using Bytes = std::vector<vex_uint8>;

namespace {

// Copies the bytes into a vector so that contents compare by value. A null octet gives an empty
// vector, because the makers answer null when there are no bytes; tests that care about the
// difference check the pointer itself.
Bytes BytesOf(const tVEXVariantOctet *o)
{
    return o ? Bytes(o->GetData(), o->GetData() + o->GetLength()) : Bytes();
}

// Owns one reference to an octet for a test's lifetime.
struct tOctetRef
{
    tVEXVariantOctet *Octet;
    explicit tOctetRef(tVEXVariantOctet *o) : Octet(o) {}
    // Cases that expect null still build this holder, so the destructor has to skip the Release
    // for them. It also runs when an ASSERT_ macro returns early, which keeps a failing test from
    // leaking.
    ~tOctetRef()
    {
        if (Octet)
            Octet->Release();
    }
    // A copy would hold the same pointer without an AddRef, and the two destructors would release
    // one reference twice.
    tOctetRef(const tOctetRef &) = delete;
    tOctetRef &operator=(const tOctetRef &) = delete;
};

std::u16string ListOf(const tVEXVariantOctet *o)
{
    tVEXVariantString *rec = VEXOctetToListString(o);
    if (!rec)
        return u"<null>";
    std::u16string text(*rec, static_cast<size_t>(rec->GetLength()));
    rec->Release();
    return text;
}

const vex_uint8 kA[] = {1, 2, 3};
const vex_uint8 kB[] = {0xFE, 0xFF};

} // namespace

TEST(Octet, MakersFromBytes)
{
    struct Case { const char *name; const vex_uint8 *a; vex_uint alen; const vex_uint8 *b; vex_uint blen; Bytes want; bool null; };
    // A null part counts as empty whatever its length says: (nullptr, 3) joined with kB gives just
    // FE FF, and (nullptr, 5) alone gives no octet at all.
    const Case cases[] = {
        {"no bytes", kA, 0, nullptr, 0, {}, true},
        {"null data", nullptr, 5, nullptr, 0, {}, true},
        {"one part", kA, 3, nullptr, 0, {1, 2, 3}, false},
        {"null first part", nullptr, 3, kB, 2, {0xFE, 0xFF}, false},
        {"empty second part", kA, 2, kB, 0, {1, 2}, false},
        {"both", kA, 3, kB, 2, {1, 2, 3, 0xFE, 0xFF}, false},
        {"both empty", kA, 0, kB, 0, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a second pointer or a second length goes to the two-part maker, the rest to
        // the one-part maker. "both empty" passes kB with length 0, so it still reaches the
        // two-part form.
        tOctetRef o(c.b || c.blen ? VEXAllocVariantOctet(c.a, c.alen, c.b, c.blen) : VEXAllocVariantOctet(c.a, c.alen));
        if (c.null) {
            EXPECT_EQ(o.Octet, nullptr);
            continue;
        }
        ASSERT_NE(o.Octet, nullptr);
        EXPECT_EQ(BytesOf(o.Octet), c.want);
        EXPECT_EQ(o.Octet->GetRefCount(), 1);
        EXPECT_NE(o.Octet->GetData(), c.a) << "the octet keeps a copy";
    }
}

TEST(Octet, JoinsOctets)
{
    tOctetRef a(VEXAllocVariantOctet(kA, 3)), b(VEXAllocVariantOctet(kB, 2));
    tOctetRef ab(VEXAllocVariantOctet(a.Octet, b.Octet));
    EXPECT_EQ(BytesOf(ab.Octet), (Bytes{1, 2, 3, 0xFE, 0xFF}));

    // Joining with the empty octet still gives a new octet, not the other operand.
    tOctetRef left(VEXAllocVariantOctet(nullptr, a.Octet)), right(VEXAllocVariantOctet(a.Octet, nullptr));
    for (const tOctetRef *r : {&left, &right}) {
        ASSERT_NE(r->Octet, nullptr);
        EXPECT_NE(r->Octet, a.Octet);
        EXPECT_EQ(BytesOf(r->Octet), (Bytes{1, 2, 3}));
        EXPECT_EQ(r->Octet->GetRefCount(), 1);
    }
    EXPECT_EQ(a.Octet->GetRefCount(), 1) << "joining takes no reference";
    // With both operands null there is nothing to join and the result is null. The cast picks the
    // octet overload, since two bare nullptr arguments would also fit the byte-stream reader.
    EXPECT_EQ(VEXAllocVariantOctet(static_cast<const tVEXVariantOctet *>(nullptr), nullptr), nullptr);
}

TEST(Octet, TotalLengthBeyond32BitsIsOutOfMemory)
{
    // The parts are never read: the total is checked first.
    EXPECT_THROW(VEXAllocVariantOctet(kA, 0xFFFFFFFFu, kB, 2), std::bad_alloc);
    // The sum is exactly 2^32, which is 0 in 32 bits, so a sum kept in 32 bits would look like an
    // empty octet. The constructor has to refuse it just as the maker does.
    EXPECT_THROW(tVEXVariantOctet(kA, 0x80000000u, kB, 0x80000000u), std::bad_alloc);
}

TEST(Octet, ReferenceCounting)
{
    // The sanitizers' leak check tells whether the last Release deleted the octet.
    tVEXVariantOctet *o = VEXAllocVariantOctet(kA, 3);
    EXPECT_EQ(o->GetRefCount(), 1);
    o->AddRef();
    EXPECT_EQ(o->GetRefCount(), 2);
    o->Release();
    EXPECT_EQ(o->GetRefCount(), 1);
    EXPECT_EQ(BytesOf(o), (Bytes{1, 2, 3}));
    o->Release();

    tVEXVariantOctet *shared = VEXAllocVariantOctet(kB, 2);
    shared->AddRef();
    shared->AddRef();
    VEXDeallocVariantOctet(shared);  // whatever the count
}

TEST(Octet, Equality)
{
    // a and a2 hold equal bytes in separate octets, so their match has to come from the contents
    // and not from the pointer.
    tOctetRef a(VEXAllocVariantOctet(kA, 3)), a2(VEXAllocVariantOctet(kA, 3)), shorter(VEXAllocVariantOctet(kA, 2));
    tOctetRef b(VEXAllocVariantOctet(kB, 2));
    EXPECT_TRUE(VEXOctetEquals(a.Octet, a.Octet));
    EXPECT_TRUE(VEXOctetEquals(a.Octet, a2.Octet));
    EXPECT_FALSE(VEXOctetEquals(a.Octet, shorter.Octet));
    EXPECT_FALSE(VEXOctetEquals(shorter.Octet, b.Octet)) << "same length, other bytes";
    EXPECT_FALSE(VEXOctetEquals(a.Octet, nullptr));
    EXPECT_FALSE(VEXOctetEquals(nullptr, a.Octet));
    EXPECT_TRUE(VEXOctetEquals(nullptr, nullptr));
}

TEST(Octet, ReadsFromByteStream)
{
    struct Case { const char *name; Bytes stream; bool fails; Bytes want; size_t consumed; };
    // The count is a 32-bit little-endian word before the bytes. {0, 0, 0, 1} means 2^24 and fails
    // with one byte left, while read the other way round it would be 1 and succeed. A count of 0
    // consumes its 4 bytes and gives null.
    const Case cases[] = {
        {"count 0", {0, 0, 0, 0, 9}, false, {}, 4},
        {"three bytes", {3, 0, 0, 0, 7, 8, 9, 42}, false, {7, 8, 9}, 7},
        {"exactly to the end", {1, 0, 0, 0, 0xAB}, false, {0xAB}, 5},
        {"count one past the end", {4, 0, 0, 0, 7, 8, 9}, true, {}, 0},
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, true, {}, 0},
        {"count 2^24 little-endian", {0, 0, 0, 1, 1}, true, {}, 0},
        {"short count word", {3, 0, 0}, true, {}, 0},
        {"nothing", {}, true, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A heap copy of exactly the stream, so that any read past its end is caught.
        std::vector<vex_uint8> copy(c.stream);
        const vex_uint8 *begin = copy.data(), *end = copy.data() + copy.size();
        const vex_uint8 *cursor = begin;
        if (c.fails) {
            EXPECT_THROW(VEXAllocVariantOctet(&cursor, end), eVEXVariantError);
            EXPECT_EQ(cursor, begin) << "a rejected stream leaves the cursor in place";
            continue;
        }
        tOctetRef o(VEXAllocVariantOctet(&cursor, end));
        EXPECT_EQ(o.Octet == nullptr, c.want.empty());
        EXPECT_EQ(BytesOf(o.Octet), c.want);
        EXPECT_EQ(static_cast<size_t>(cursor - begin), c.consumed);
    }

    // Two octets one after the other.
    const Bytes two = {2, 0, 0, 0, 0xA, 0xB, 1, 0, 0, 0, 0xC};
    const vex_uint8 *cursor = two.data();
    tOctetRef first(VEXAllocVariantOctet(&cursor, two.data() + two.size()));
    // The first read moved the cursor from 0 to 6, so this one starts at the second count word and
    // ends at 11.
    tOctetRef second(VEXAllocVariantOctet(&cursor, two.data() + two.size()));
    EXPECT_EQ(BytesOf(first.Octet), (Bytes{0xA, 0xB}));
    EXPECT_EQ(BytesOf(second.Octet), (Bytes{0xC}));
    EXPECT_EQ(cursor, two.data() + two.size());
}

TEST(Octet, HexListing)
{
    struct Case { Bytes bytes; std::u16string want; };
    const Case cases[] = {
        {{0x0A, 0x1B, 0xFF}, u"0A 1B FF"},
        {{0x00}, u"00"},
        {{0x9F, 0xA0, 0x5C}, u"9F A0 5C"},
    };
    for (const Case &c : cases) {
        tOctetRef o(VEXAllocVariantOctet(c.bytes.data(), static_cast<vex_uint>(c.bytes.size())));
        EXPECT_EQ(ListOf(o.Octet), c.want);
    }
    EXPECT_EQ(ListOf(nullptr), u"<null>");
    // Built directly, since the makers give null for zero bytes. This is a non-null octet of
    // length 0, and it lists like null.
    tVEXVariantOctet empty(kA, 0);
    EXPECT_EQ(ListOf(&empty), u"<null>");

    // Every byte value, long enough for a long-text buffer.
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<vex_uint8>(i);
    tOctetRef o(VEXAllocVariantOctet(all.data(), 256));
    std::u16string text = ListOf(o.Octet);
    // Two digits for each byte and a space between neighbours: 256 * 2 + 255 = 767, with no space
    // at the end.
    ASSERT_EQ(text.size(), 3u * 256 - 1);
    const char16_t *hex = u"0123456789ABCDEF";
    // Byte i starts at position 3 * i, so 0x1B, number 27, has its '1' at 81 and its 'B' at 82.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(text[3 * i], hex[i >> 4]);
        EXPECT_EQ(text[3 * i + 1], hex[i & 15]);
        if (i < 255) {
            EXPECT_EQ(text[3 * i + 2], u' ');
        }
    }
}
