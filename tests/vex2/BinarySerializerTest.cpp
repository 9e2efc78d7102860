// Binary structured data: the bytes of every value, the reader, trees saved and read back, and
// malformed input.
#include "ByteStreamTestSupport.h"
#include "CollectionTestSupport.h"
#include "VEXBinarySerializer.h"

#include <cmath>
#include <memory>
#include <sstream>

namespace {

using tBytes = std::vector<vex_uint8>;

// Two uppercase digits per byte, parted by single spaces. This is the same form the test tables
// use and FromHex accepts, so a failed comparison prints bytes that can be pasted back into a
// case.
std::string Hex(const tBytes &bytes)
{
    std::ostringstream out;
    static const char digits[] = "0123456789ABCDEF";
    for (vex_size i = 0; i < bytes.size(); i++)
        out << (i ? " " : "") << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
    return out.str();
}

tBytes FromHex(const std::string &hex)
{
    // Splits on whitespace and reads each token in base 16. A token must be a hex number no
    // greater than FF: the cast keeps only the low eight bits, and std::stoul throws when a token
    // has no digits. Empty text gives no bytes.
    tBytes out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<vex_uint8>(std::stoul(byte, nullptr, 16)));
    return out;
}

// The encoded form of a value: scalars through the scalar writer, containers as saveStruct writes them.
tBytes Encode(const tVEXVariant &value)
{
    tByteStream out;
    // A fresh stack for each call, so no container from an earlier encoding counts as still being
    // written.
    tVEXStructObjectStack stack;
    VEXSaveStructuredValueBinary(stack, out, value);
    return out.Bytes;
}

// Reads the value at the start of the bytes; null when there is none.
std::unique_ptr<tVEXVariant> Decode(const tBytes &bytes)
{
    // The reader hands back a value the caller must delete, hence the unique_ptr. A read error is
    // thrown through this function, which the malformed-input tests rely on.
    tByteStream in(bytes);
    tVEXBinarySerializer reader;
    return std::unique_ptr<tVEXVariant>(reader.ReadFromStream(&in));
}

std::string Repeat(const std::string &item, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += (i ? " " : "") + item;
    return out;
}

// A value as text, containers item by item and member by member (sorted by name).
std::string Show(const tVEXVariant &v)
{
    // Nested values recurse without any cycle check, so a container that reaches itself must not
    // be passed in. Every item leaves a trailing comma: an array of 1 and 2 ends in ",]", and the
    // expected texts have to include it.
    if (v.Type() != VEX_TYPE_OBJECT)
        return Describe(v);
    iVEXDispatch2 *obj = v.AsObjectNoAddRef();
    // A null object that still carries a this-object gets its own text, so it can't pass for the
    // plain null expected of tag C0.
    if (!obj)
        return v.AsObjectThisNoAddRef() ? "(object)" : "null";
    std::string s;
    // Whatever isn't an array is listed as a dictionary, so arrays have to be recognised first.
    if (VEXGetNativeInstance(obj, VEXGetArrayClassID())) {
        s = "[";
        for (const tVEXVariant &item : ItemsOf(obj))
            s += Show(item) + ",";
        return s + "]";
    }
    s = "%[";
    for (const auto &[name, member] : MembersOf(obj))
        s += Narrow(name) + "=>" + Show(member.Value) + ",";
    return s + "]";
}

} // namespace

class BinarySerializerTest : public ::testing::Test
{
};

TEST_F(BinarySerializerTest, ScalarsInTheirSmallestForm)
{
    struct Case
    {
        tVEXVariant Value;
        std::string Bytes;
    };
    // 32 units no longer fit in the tag: A0 + 32 would be C0, which is the null object. The count
    // therefore moves to a byte of its own after C4.
    const std::u16string units32(32, u'x');
    // One buffer serves octets of length 0, 5 and 6. Up to five bytes the length is part of the
    // tag, D4 + 5 = D9; the next value, DA, already means that a two-byte count follows.
    const vex_uint8 six[] = {1, 2, 3, 4, 5, 6};
    // The integers sit on both sides of each change of width. Payloads are little-endian two's
    // complement: 256 is CD 00 01, and -129 is FF7F, stored as D1 7F FF. String counts are in
    // UTF-16 units, not bytes, so A2 is followed by four bytes.
    const Case cases[] = {
        {tVEXVariant(), "C1"},
        {tVEXVariant(static_cast<vex_int64>(0)), "00"},
        {tVEXVariant(static_cast<vex_int64>(127)), "7F"},
        {tVEXVariant(static_cast<vex_int64>(128)), "CC 80"},
        {tVEXVariant(static_cast<vex_int64>(255)), "CC FF"},
        {tVEXVariant(static_cast<vex_int64>(256)), "CD 00 01"},
        {tVEXVariant(static_cast<vex_int64>(65535)), "CD FF FF"},
        {tVEXVariant(static_cast<vex_int64>(65536)), "CE 00 00 01 00"},
        {tVEXVariant(static_cast<vex_int64>(4294967295LL)), "CE FF FF FF FF"},
        {tVEXVariant(static_cast<vex_int64>(4294967296LL)), "CF 00 00 00 00 01 00 00 00"},
        {tVEXVariant(static_cast<vex_int64>(-1)), "FF"},
        {tVEXVariant(static_cast<vex_int64>(-32)), "E0"},
        {tVEXVariant(static_cast<vex_int64>(-33)), "D0 DF"},
        {tVEXVariant(static_cast<vex_int64>(-128)), "D0 80"},
        {tVEXVariant(static_cast<vex_int64>(-129)), "D1 7F FF"},
        {tVEXVariant(static_cast<vex_int64>(-32768)), "D1 00 80"},
        {tVEXVariant(static_cast<vex_int64>(-32769)), "D2 FF 7F FF FF"},
        {tVEXVariant(static_cast<vex_int64>(-2147483648LL)), "D2 00 00 00 80"},
        {tVEXVariant(static_cast<vex_int64>(-2147483649LL)), "D3 FF FF FF 7F FF FF FF FF"},
        {tVEXVariant(1.5), "CB 00 00 00 00 00 00 F8 3F"},
        {tVEXVariant(u""), "A0"},
        {tVEXVariant(u"a\u3042"), "A2 61 00 42 30"},
        {tVEXVariant(ttstr(units32.c_str())), "C4 20 " + Repeat("78 00", 32)},
        {tVEXVariant(static_cast<tVEXVariantOctet *>(nullptr)), "D4"},
        {tVEXVariant(six, 5), "D9 01 02 03 04 05"},
        {tVEXVariant(six, 6), "DA 06 00 01 02 03 04 05 06"},
    };
    // The reader is given the listed bytes, not the writer's output, so an error made alike on
    // both sides can't cancel out.
    for (const Case &c : cases) {
        EXPECT_EQ(Hex(Encode(c.Value)), c.Bytes) << Describe(c.Value);
        std::unique_ptr<tVEXVariant> back = Decode(FromHex(c.Bytes));
        ASSERT_TRUE(back) << c.Bytes;
        EXPECT_EQ(Describe(*back), Describe(c.Value)) << c.Bytes;
    }
    // An empty octet is written and read as the null octet.
    EXPECT_EQ(Hex(Encode(tVEXVariant(six, 0))), "D4");
    // Tags and payload: one write each.
    tByteStream out;
    // Calls the scalar writer directly, with no object stack: A0 + 3 units, then the three units.
    tVEXBinarySerializer::WriteScalarValue(&out, tVEXVariant(u"abc"));
    EXPECT_EQ(Hex(out.Bytes), "A3 61 00 62 00 63 00");
}

TEST_F(BinarySerializerTest, LongStringsAndOctetsUseWiderCounts)
{
    // 65536 is the first count that 16 bits can't hold. The size is one tag byte, four count bytes
    // and two bytes per unit.
    const std::u16string text(65536, u'z');
    const tBytes bytes = Encode(tVEXVariant(ttstr(text.c_str())));
    ASSERT_EQ(bytes.size(), 5u + 2 * 65536);
    EXPECT_EQ(Hex(tBytes(bytes.begin(), bytes.begin() + 5)), "C6 00 00 01 00");
    // 300 is 0x012C, so the two-byte count reads 2C 01. Eight characters of hex text cover the
    // first three bytes.
    EXPECT_EQ(Hex(Encode(tVEXVariant(ttstr(text.c_str(), 300)))).substr(0, 8), "C5 2C 01");
    const tBytes data(65536, 7);
    const tBytes octet = Encode(tVEXVariant(data.data(), static_cast<vex_uint>(data.size())));
    EXPECT_EQ(Hex(tBytes(octet.begin(), octet.begin() + 5)), "DB 00 00 01 00");
    // Encoding the value again and comparing all the bytes checks the whole payload, not just its
    // header.
    for (const tBytes *b : {&bytes, &octet}) {
        std::unique_ptr<tVEXVariant> back = Decode(*b);
        ASSERT_TRUE(back);
        EXPECT_EQ(Encode(*back), *b);
    }
}

TEST_F(BinarySerializerTest, TagsOnlyTheReaderKnows)
{
    struct Case
    {
        std::string Bytes;
        std::string Value;
    };
    // The integers 1 and 0 come from C2 and C3, in that order. A count or number may be wider than
    // needed: CC 05 is 5, though the writer would emit 05. CF with all bits set is signed, hence
    // -1.
    const Case cases[] = {
        {"C2", Describe(tVEXVariant(static_cast<vex_int64>(1)))},
        {"C3", Describe(tVEXVariant(static_cast<vex_int64>(0)))},
        {"CA 00 00 C0 3F", Describe(tVEXVariant(1.5))},
        {"CC 05", Describe(tVEXVariant(static_cast<vex_int64>(5)))},
        {"CF FF FF FF FF FF FF FF FF", Describe(tVEXVariant(static_cast<vex_int64>(-1)))},
        {"C5 01 00 41 00", Describe(tVEXVariant(u"A"))},
        {"DA 00 00", Describe(tVEXVariant(static_cast<tVEXVariantOctet *>(nullptr)))},
        {"C0", "null"},
        // Bytes after the value are ignored.
        {"01 02 03", Describe(tVEXVariant(static_cast<vex_int64>(1)))},
    };
    for (const Case &c : cases) {
        std::unique_ptr<tVEXVariant> v = Decode(FromHex(c.Bytes));
        ASSERT_TRUE(v) << c.Bytes;
        // Show is needed here because C0 yields an object value, which it prints as "null".
        EXPECT_EQ(Show(*v), c.Value) << c.Bytes;
    }
    // Empty input is not an error: the reader returns a null pointer and throws nothing.
    EXPECT_FALSE(Decode(tBytes()));
}

TEST_F(BinarySerializerTest, Containers)
{
    tRef<iVEXDispatch2> empty(VEXCreateArrayObject());
    EXPECT_EQ(Hex(Encode(Bound(empty.Get()))), "90");

    tRef<iVEXDispatch2> sixteen(MakeArray({}));
    for (int i = 0; i < 16; i++)
        Invoke(sixteen.Get(), u"add", {tVEXVariant(static_cast<vex_int64>(i))});
    // Sixteen items are too many for the tag, as 90 + 16 would be A0, the empty string. DC takes a
    // two-byte count instead, and each item is a single byte.
    EXPECT_EQ(Hex(Encode(Bound(sixteen.Get()))), "DC 10 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");

    // A dictionary holding itself writes that member as a null object and reads it back as one.
    tRef<iVEXDispatch2> self(VEXCreateDictionaryObject());
    tVEXVariant bound = Bound(self.Get());
    self->SetMember(VEX_FLAG_CREATE_MEMBER, u"me", nullptr, &bound, self.Get());
    const tBytes bytes = Encode(bound);
    // 81 is a map of one member, A2 6D 00 65 00 its key "me", and C0 the null written in place of
    // the dictionary already being saved.
    EXPECT_EQ(Hex(bytes), "81 A2 6D 00 65 00 C0");
    std::unique_ptr<tVEXVariant> back = Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Show(*back), "%[me=>null,]");
    // Containers come back bound to themselves.
    EXPECT_EQ(back->AsObjectNoAddRef(), back->AsObjectThisNoAddRef());
    // Members break their cycle before the test ends.
    const tVEXVariant none;
    // Storing a void value over the member drops the reference the dictionary holds on itself,
    // which would otherwise keep it alive after the last outside reference is gone.
    self->SetMember(VEX_FLAG_CREATE_MEMBER, u"me", nullptr, &none, self.Get());
}

TEST_F(BinarySerializerTest, NestedTreeComesBackEqual)
{
    // Seven bytes need the counted octet form, and the zero at the front shows that the length,
    // not a terminator, ends an octet. The large integer beside it is -(2^53 + 1), which a double
    // can't hold exactly, so a detour through a real would change it.
    const vex_uint8 raw[] = {0, 1, 2, 0xFE, 0xFF, 9, 9};
    tRef<iVEXDispatch2> inner(MakeArray({tVEXVariant(u"\u65e5\u672c\u8a9e"), tVEXVariant(-0.25),
                                         tVEXVariant(static_cast<vex_int64>(-9007199254740993LL)),
                                         tVEXVariant(raw, sizeof raw), tVEXVariant()}));
    tRef<iVEXDispatch2> leaf(VEXCreateDictionaryObject());
    tRef<iVEXDispatch2> root(VEXCreateDictionaryObject());
    auto set = [](iVEXDispatch2 *obj, const vex_char *name, const tVEXVariant &v) {
        obj->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &v, obj);
    };
    set(leaf.Get(), u"n", tVEXVariant(static_cast<vex_int64>(70000)));
    set(leaf.Get(), u"\u540d\u524d", tVEXVariant(u"x"));
    set(root.Get(), u"list", Bound(inner.Get()));
    set(root.Get(), u"leaf", Bound(leaf.Get()));
    set(root.Get(), u"big", tVEXVariant(static_cast<vex_int64>(1) << 40));
    // The leaf is now reachable both from the root and through the list. That is sharing, not a
    // cycle, so both places must hold its full contents. The list is already in the root, which
    // sees the addition because it refers to the same object.
    Invoke(inner.Get(), u"add", {Bound(leaf.Get())});

    const tBytes bytes = Encode(Bound(root.Get()));
    std::unique_ptr<tVEXVariant> back = Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Show(*back), Show(Bound(root.Get())));
    // Only the sizes are compared, so the members may be written in another order the second time.
    // Show sorts by name and has already checked the contents.
    EXPECT_EQ(Encode(*back).size(), bytes.size());
}

TEST_F(BinarySerializerTest, ReadsFromTheStreamPosition)
{
    tByteStream in(FromHex("51 44 53 41 31 30 30 00 92 01 A1 62 00"));
    // Skips the eight signature bytes. The reader starts at the current position and doesn't look
    // for a signature itself: 92 is an array of two, 01 and "b".
    in.Seek(8, 0);
    tVEXBinarySerializer reader;
    std::unique_ptr<tVEXVariant> v(reader.ReadFromStream(&in));
    ASSERT_TRUE(v);
    EXPECT_EQ(Show(*v), "[" + Describe(tVEXVariant(static_cast<vex_int64>(1))) + "," + Describe(tVEXVariant(u"b")) + ",]");
    // Only the signature: nothing to read.
    in.Seek(0, 2);
    EXPECT_EQ(reader.ReadFromStream(&in), nullptr);
    EXPECT_TRUE(tVEXBinarySerializer::CheckSignature(in.Bytes.data()));
    EXPECT_EQ(tVEXBinarySerializer::HEADER_LENGTH, 8u);
}

TEST_F(BinarySerializerTest, MalformedDataIsAReadError)
{
    struct Case
    {
        const char *Name;
        tBytes Bytes;
    };
    // Counts are checked against the data left. 00 00 10 00 claims 1048576 entries, but an entry
    // takes at least four bytes, three for a one-unit key and one for its value, and only four
    // remain.
    std::vector<Case> cases = {
        {"truncated count", FromHex("DC 05")},
        {"truncated number", FromHex("CE 01 02")},
        {"truncated real", FromHex("CB 00 00")},
        {"string past the end", FromHex("A3 41 00 42 00")},
        {"long string past the end", FromHex("C6 FF FF FF 7F 41 00")},
        {"octet past the end", FromHex("DB 10 00 00 00 01 02")},
        {"reserved tag C7", FromHex("C7")},
        {"reserved tag C8", FromHex("C8 00")},
        {"reserved tag C9", FromHex("91 C9")},
        {"array missing its item", FromHex("92 01")},
        {"huge array", FromHex("DD FF FF FF FF 01 02 03")},
        {"map missing its last value", FromHex("82 A1 61 00 01 A1 62 00")},
        {"map missing its key", FromHex("81")},
        {"map key that is no string", FromHex("81 01 02")},
        {"map key of an octet", FromHex("81 D5 00 02")},
        {"map key past the end", FromHex("81 C4 05 61 00")},
        {"empty map key", FromHex("81 A0 01")},
        // the engine's strings end at a NUL unit: one inside a string would cut it short
        {"string holding a NUL unit", FromHex("A3 61 00 00 00 62 00")},
        {"string ending in a NUL unit", FromHex("A1 00 00")},
        {"long string holding a NUL unit", FromHex("C4 02 00 00 61 00")},
        {"map key holding a NUL unit", FromHex("81 A2 61 00 00 00 01")},
        {"huge map", FromHex("DF FF FF FF FF A0 01")},
        // The count is the size hint of the member table: no table of 2^32 entries for nine bytes.
        {"map count the data cannot hold", FromHex("DF FF FF FF 7F A1 61 00 01")},
        {"map of a million entries in nine bytes", FromHex("DF 00 00 10 00 A1 61 00 01")},
    };
    // Each 91 opens an array whose only item is the next one. The nesting has to end in a read
    // error before recursion uses up the call stack.
    cases.push_back({"a million nested arrays", tBytes(1000000, 0x91)});
    // Each group of four bytes is a map of one member with the key "k", whose value is the next
    // group. This takes the nesting through the map path as well as the array path.
    tBytes deepMaps;
    for (int i = 0; i < 5000; i++)
        for (vex_uint8 b : {0x81, 0xA1, 0x6B, 0x00})
            deepMaps.push_back(b);
    cases.push_back({"deeply nested maps", deepMaps});
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf([&] { Decode(c.Bytes); }), MessageText(VEXReadError)) << c.Name;

    // Nesting as deep as the writer goes is read.
    tBytes deep(tVEXBinarySerializer::MaxDepth, 0x91);
    // The innermost array gets its item, so the data is complete. Without it the read would fail
    // as truncated and say nothing about depth.
    deep.push_back(0x05);
    EXPECT_EQ(ErrorOf([&] { Decode(deep); }), u"");
    // One more array around the same complete data makes MaxDepth + 1 levels, so depth alone can
    // cause this error.
    deep.insert(deep.begin(), 0x91);
    EXPECT_EQ(ErrorOf([&] { Decode(deep); }), MessageText(VEXReadError));
}

TEST_F(BinarySerializerTest, AShortReadIsAReadError)
{
    // A stream that says it holds more than it gives.
    class tLying : public tByteStream
    {
    public:
        using tByteStream::tByteStream;
        // One real byte is reported as eleven. The value 01 is whole in itself, so the error can
        // only come from the bytes that were promised and not delivered.
        vex_uint64 GetSize() override { return Bytes.size() + 10; }
    };
    tLying in(FromHex("01"));
    tVEXBinarySerializer reader;
    // Decode would build an ordinary stream, so the reader is called directly. The delete frees
    // the value if, against expectation, one is returned.
    EXPECT_EQ(ErrorOf([&] { delete reader.ReadFromStream(&in); }), MessageText(VEXReadError));
}
