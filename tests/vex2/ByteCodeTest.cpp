// Byte-code images: constant pools, operand translation, records, the loader's checks and the
// verifier, and a mutation test of the loader.
#include "ByteCodeTestSupport.h"
#include "VEXObjectTracking.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using tBytes = std::vector<vex_uint8>;

// Reads four bytes in little-endian order. The top byte is made unsigned before its shift, because
// a byte of 0x80 or more moved up by 24 would not fit a signed int. Nothing checks the range: the
// caller must make sure that at + 3 lies inside the bytes.
vex_uint32 U32At(const tBytes &b, vex_size at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<vex_uint32>(b[at + 3]) << 24;
}

// The counterpart of U32At: it overwrites four bytes in place and never grows the vector, so
// 0x7FFFFFFF becomes FF FF FF 7F at the given offset.
void PutU32(tBytes &b, vex_size at, vex_uint32 v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<vex_uint8>(v >> (8 * i));
}

// A value as text, units of the block named by their position.
std::string Describe(const tVEXVariant &v, tVEXScriptBlock *block)
{
    // The block is needed just for objects that are not null, so tests whose values hold none of
    // those may pass a null block.
    switch (v.Type()) {
    case VEX_TYPE_VOID: return "void";
    case VEX_TYPE_OBJECT: {
        iVEXDispatch2 *obj = v.AsObjectNoAddRef();
        if (!obj)
            return v.AsObjectThisNoAddRef() ? "object(null, this)" : "null";
        // The unit is found by identity and named by its place in the block's list. That makes the
        // text the same for a written block and its loaded copy, though their objects have
        // different addresses.
        vex_int i = 0;
        for (tVEXInterCodeContext *unit : block->GetContexts()) {
            if (static_cast<iVEXDispatch2 *>(unit) == obj)
                return "unit " + std::to_string(i) + (v.AsObjectThisNoAddRef() ? " with this" : "");
            i++;
        }
        return "foreign object";
    }
    case VEX_TYPE_STRING: return "string " + Narrow(U16(ttstr(v.AsStringNoAddRef())));
    case VEX_TYPE_OCTET: {
        const tVEXVariantOctet *o = v.AsOctetNoAddRef();
        std::string s = "octet";
        // The octet pointer can be null for an empty octet; the text is then "octet" with no
        // numbers after it.
        for (vex_uint i = 0; o && i < o->GetLength(); i++)
            s += " " + std::to_string(o->GetData()[i]);
        return s;
    }
    case VEX_TYPE_INTEGER: return "integer " + std::to_string(v.AsInteger());
    case VEX_TYPE_REAL: {
        char buf[64];
        // The %a form is exact, so two reals that differ in their last bit give different texts.
        // For instance -2.5 is -1.25 times 2, printed as -0x1.4p+1.
        std::snprintf(buf, sizeof buf, "real %a", v.AsReal());
        return buf;
    }
    }
    return "?";
}

// Everything a unit carries, as text, with other units named by their position in its block.
std::string DescribeUnit(tVEXInterCodeContext *u, tVEXScriptBlock *block)
{
    // A link that is not set is written as -1, which cannot be mistaken for the position of a
    // unit.
    auto pos = [block](tVEXInterCodeContext *x) { return std::to_string(x ? block->FindContextIndex(x) : -1); };
    std::string s = "kind " + std::to_string(u->Kind) + " name " +
                    (u->ContextName ? Narrow(std::u16string(u->ContextName)) : "(none)") + " parent " +
                    pos(u->ParentContext) + " setter " + pos(u->SetterContext) + " getter " + pos(u->GetterContext) +
                    " super " + pos(u->SuperGetterContext) + " frame " + std::to_string(u->LocalCount) + "/" +
                    std::to_string(u->ReservedRegisters) + "/" + std::to_string(u->MaxTempRegister) + " args " +
                    std::to_string(u->ArgCount) + "/" + std::to_string(u->FirstUnnamedArg) + "/" +
                    std::to_string(u->RestArgIndex) + " code";
    // Operands are listed as they stand in memory. Two descriptions therefore agree only if the
    // import has turned the image's numbers back into exactly the words the unit had before.
    for (vex_int i = 0; i < u->CodeLength; i++)
        s += " " + std::to_string(u->Code[i]);
    s += " data";
    for (vex_int i = 0; i < u->DataCount; i++)
        s += " [" + Describe(u->Data[i], block) + "]";
    s += " positions";
    for (vex_int i = 0; i < u->PositionCount; i++)
        s += " " + std::to_string(u->Positions[i].CodePos) + ":" + std::to_string(u->Positions[i].SourcePos);
    s += " entries";
    for (vex_int e : u->SuperClassEntryPoints)
        s += " " + std::to_string(e);
    return s;
}

// One text for each unit, in the block's order. Comparing two such lists checks the order of the
// units as well as their contents, and a mismatch shows which unit differs.
std::vector<std::string> DescribeBlock(tVEXScriptBlock *block)
{
    std::vector<std::string> out;
    for (tVEXInterCodeContext *unit : block->GetContexts())
        out.push_back(DescribeUnit(unit, block));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Constant pools

TEST(ByteCodePool, EveryValueGoesToItsPoolAndComesBack)
{
    struct Case
    {
        tVEXVariant Value;
        vex_int Kind;
        std::string Loaded; // the value made from the pools
    };
    // Three characters with a zero in the middle. The length is given when the string is made, so
    // the zero gets as far as the pool; the value that comes back is "a", cut at the zero.
    const vex_char zeroInside[] = {u'a', 0, u'b'};
    tVEXVariant nan(std::numeric_limits<vex_real>::quiet_NaN());
    // The integers stand at the edges of the kinds: 127 and -128 still fit a byte, 128 needs a
    // short, -32769 an integer and 2147483648, one past the largest 32-bit value, a long. Void and
    // null objects have kinds of their own.
    const Case cases[] = {
        {tVEXVariant(), VEX_CONST_VOID, "void"},
        {tVEXVariant(static_cast<vex_int64>(127)), VEX_CONST_BYTE, "integer 127"},
        {tVEXVariant(static_cast<vex_int64>(-1)), VEX_CONST_BYTE, "integer -1"},
        {tVEXVariant(static_cast<vex_int64>(-128)), VEX_CONST_BYTE, "integer -128"},
        {tVEXVariant(static_cast<vex_int64>(128)), VEX_CONST_SHORT, "integer 128"},
        {tVEXVariant(static_cast<vex_int64>(-32768)), VEX_CONST_SHORT, "integer -32768"},
        {tVEXVariant(static_cast<vex_int64>(-32769)), VEX_CONST_INTEGER, "integer -32769"},
        {tVEXVariant(static_cast<vex_int64>(2147483647)), VEX_CONST_INTEGER, "integer 2147483647"},
        {tVEXVariant(static_cast<vex_int64>(1) << 31), VEX_CONST_LONG, "integer 2147483648"},
        {tVEXVariant(std::numeric_limits<vex_int64>::min()), VEX_CONST_LONG, "integer -9223372036854775808"},
        {tVEXVariant(-2.5), VEX_CONST_REAL, "real -0x1.4p+1"},
        {tVEXVariant(u"abc"), VEX_CONST_STRING, "string abc"},
        {tVEXVariant(ttstr(zeroInside, 3)), VEX_CONST_STRING, "string a"},
        {tVEXVariant(u""), VEX_CONST_STRING, "string "},
        {tVEXVariant(reinterpret_cast<const vex_uint8 *>("\x01\x02"), 2), VEX_CONST_OCTET, "octet 1 2"},
        {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr), nullptr), VEX_CONST_OBJECT, "null"},
    };

    // A stored constant is known by its kind together with its index, since the indexes of each
    // pool start at 0. Both are kept here to ask the loader for the same value later.
    vexConstArrayData pool;
    std::vector<std::pair<vex_int, vex_int>> stored;
    for (const Case &c : cases) {
        EXPECT_EQ(pool.GetValueKind(c.Value, nullptr), c.Kind) << c.Loaded;
        stored.emplace_back(c.Kind, pool.PutVariant(c.Value, nullptr));
    }
    const tBytes data = pool.ExportBuffer();
    tVEXByteCodeLoader loader;
    ASSERT_TRUE(loader.ReadDataArea(data.data(), 0, data.size()));
    for (vex_size i = 0; i < std::size(cases); i++) {
        tVEXVariant v;
        ASSERT_TRUE(loader.MakeConstant(stored[i].first, stored[i].second, v));
        EXPECT_EQ(Describe(v, nullptr), cases[i].Loaded);
    }
    // An object that is no unit of the block: kind 1, index -1, a null object when loaded.
    tVEXCustomObject *foreign = new tVEXCustomObject(1);
    // The variant holds a reference of its own, so the creating reference can be given up at once
    // and the object lives as long as the variant.
    const tVEXVariant object(static_cast<iVEXDispatch2 *>(foreign), nullptr);
    foreign->Release();
    EXPECT_EQ(pool.GetValueKind(object, nullptr), VEX_CONST_OBJECT);
    EXPECT_EQ(pool.PutVariant(object, nullptr), -1);
    tVEXVariant loadedObject;
    ASSERT_TRUE(loader.MakeConstant(VEX_CONST_OBJECT, -1, loadedObject));
    EXPECT_EQ(Describe(loadedObject, nullptr), "null");

    // The two strings cut at their zero and the empty one are distinct pool entries (the writer
    // compares whole strings); the reader never relies on entries being distinct.
    EXPECT_EQ(loader.GetStrings().size(), 3u);
}

TEST(ByteCodePool, EqualValuesShareOneEntry)
{
    vexConstArrayData pool;
    EXPECT_EQ(pool.PutString(u"x"), 0);
    EXPECT_EQ(pool.PutString(u"y"), 1);
    EXPECT_EQ(pool.PutString(ttstr(u"x")), 0);
    // A null string and an empty one count as equal and share entry 2.
    EXPECT_EQ(pool.PutString(nullptr), 2);
    EXPECT_EQ(pool.PutString(u""), 2);
    // Reals are not matched with a plain comparison: 0.0 == -0.0 is true, yet they get entries 0
    // and 1. A NaN finds no earlier entry, so two puts of it make entries 2 and 3. That gives the
    // four reals counted after loading.
    EXPECT_EQ(pool.PutDouble(0.0), 0);
    EXPECT_EQ(pool.PutDouble(-0.0), 1);
    EXPECT_EQ(pool.PutDouble(std::nan("")), 2);
    EXPECT_EQ(pool.PutDouble(std::nan("")), 3);
    EXPECT_EQ(pool.PutDouble(0.0), 0);
    EXPECT_EQ(pool.PutDouble(-0.0), 1);
    // Two separate objects with the same bytes, so sharing entry 0 shows that contents are
    // compared and not addresses.
    tVEXVariantOctet a(reinterpret_cast<const vex_uint8 *>("ab"), 2), b(reinterpret_cast<const vex_uint8 *>("ab"), 2);
    EXPECT_EQ(pool.PutOctet(&a), 0);
    EXPECT_EQ(pool.PutOctet(&b), 0);
    EXPECT_EQ(pool.PutOctet(nullptr), 1);
    EXPECT_EQ(pool.PutByte(-1), 0);
    EXPECT_EQ(pool.PutByte(5), 1);
    EXPECT_EQ(pool.PutByte(-1), 0);

    // -0.0 keeps an entry of its own, so it loads with its sign.
    const tBytes data = pool.ExportBuffer();
    tVEXByteCodeLoader loader;
    ASSERT_TRUE(loader.ReadDataArea(data.data(), 0, data.size()));
    ASSERT_EQ(loader.GetReals().size(), 4u);
    // The sign bit is asked for because an equality check could not tell the two zeros apart.
    EXPECT_FALSE(std::signbit(loader.GetReals()[0]));
    EXPECT_TRUE(std::signbit(loader.GetReals()[1]));
    EXPECT_EQ(loader.GetStrings()[2].GetLen(), 0);
}

TEST(ByteCodePool, SectionsArePaddedToFourBytes)
{
    // Bytes and Shorts go into their pools in this order; Expected is the complete exported area,
    // counts and padding included.
    struct Case
    {
        std::vector<vex_int8> Bytes;
        std::vector<vex_int16> Shorts;
        tBytes Expected;
    };
    // For the bytes 1, 2, -1 the area is a count of 3, the three bytes, one zero of padding and
    // six empty counts: 4 + 4 + 24 = 32 bytes. Four bytes need no padding. One short takes two
    // bytes and two of padding.
    const Case cases[] = {
        // Seven empty pools: seven zero counts.
        {{}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, -1}, {}, {3, 0, 0, 0, 1, 2, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4}, {}, {4, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{}, {-2}, {0, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        vexConstArrayData pool;
        for (vex_int8 v : c.Bytes)
            pool.PutByte(v);
        for (vex_int16 v : c.Shorts)
            pool.PutShort(v);
        EXPECT_EQ(pool.ExportBuffer(), c.Expected);
    }

    // Strings and octets are padded one by one.
    vexConstArrayData pool;
    pool.PutString(u"abc");
    pool.PutOctet(nullptr);
    const tBytes data = pool.ExportBuffer();
    // One string of length 3, counted in characters: six bytes of text and two of padding. Then
    // one octet of length 0, which is its length word alone. Together 4 + 4 + 8 + 4 + 4 = 24
    // bytes, the last two sections of the area.
    const tBytes tail = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_GE(data.size(), tail.size());
    EXPECT_EQ(tBytes(data.end() - tail.size(), data.end()), tail);
}

TEST(ByteCodePool, CountsAndIndexesOutsideThePoolsAreRefused)
{
    vexConstArrayData pool;
    pool.PutString(u"abc");
    pool.PutShort(300);
    tBytes data = pool.ExportBuffer();
    tVEXByteCodeLoader loader;
    // A negative count is an empty section and consumes nothing more.
    tBytes negative = data;
    // The short count stands at offset 4, after the empty byte section's count. The four bytes
    // erased after it were the short 300 and its padding, so the next section's count follows the
    // negative one directly, as it would after a zero count.
    ASSERT_GE(negative.size(), 12u);
    PutU32(negative, 4, 0xFFFFFFFF);
    negative.erase(negative.begin() + 8, negative.begin() + 12);
    ASSERT_TRUE(loader.ReadDataArea(negative.data(), 0, negative.size()));
    EXPECT_TRUE(loader.GetShorts().empty());
    EXPECT_EQ(loader.GetStrings().size(), 1u);

    // A count or a length that runs past the area.
    // Offsets: 4 the short count, 20 the real count, 24 the string count, 28 the string's length.
    for (auto [at, delta] : {std::pair<vex_size, vex_uint32>{4, 3}, {20, 1}, {24, 1}, {28, 2}}) {
        // A wrong count shifts what is read after it. With 4 shorts instead of 1 the reader goes
        // on at offset 16, takes the string count for a real count and the character 'c' for a
        // count of 99 strings, with four bytes left. A string length of 5 takes 12 bytes with
        // padding and ends at 44, where the octet count should be but the area is over.
        tBytes bad = data;
        PutU32(bad, at, U32At(bad, at) + delta);
        EXPECT_FALSE(loader.ReadDataArea(bad.data(), 0, bad.size())) << at;
        // The largest count that is still positive as a signed number, so it is not taken for an
        // empty section. Multiplied by the size of an element it no longer fits 32 bits, so the
        // limit must hold for such values too.
        PutU32(bad, at, 0x7FFFFFFF);
        EXPECT_FALSE(loader.ReadDataArea(bad.data(), 0, bad.size())) << at;
    }
    // The area ends with the four bytes of the octet count, so even a cut of one byte loses
    // something the reader needs.
    for (vex_size cut = 0; cut < data.size(); cut++)
        EXPECT_FALSE(loader.ReadDataArea(data.data(), 0, cut)) << cut;

    // The refused reads above went through the same loader, so the whole area is read again before
    // its constants are asked for.
    ASSERT_TRUE(loader.ReadDataArea(data.data(), 0, data.size()));
    tVEXVariant v;
    EXPECT_TRUE(loader.MakeConstant(VEX_CONST_SHORT, 0, v));
    // The pool holds one short, so index 1 is the first one outside it. The byte pool is empty,
    // and there even index 0 is refused.
    EXPECT_FALSE(loader.MakeConstant(VEX_CONST_SHORT, 1, v));
    EXPECT_FALSE(loader.MakeConstant(VEX_CONST_STRING, -1, v));
    EXPECT_FALSE(loader.MakeConstant(VEX_CONST_BYTE, 0, v));
    // Unknown kinds load as void, whatever their index.
    EXPECT_TRUE(loader.MakeConstant(77, 9999, v));
    EXPECT_EQ(v.Type(), VEX_TYPE_VOID);
    EXPECT_TRUE(loader.MakeConstant(VEX_CONST_UNKNOWN, -1, v));
}

// ---------------------------------------------------------------------------------------------------
// Operand translation

TEST(ByteCodeOperands, TranslationBothWays)
{
    // Memory is the code as the interpreter runs it, with operands in the form that R, K and J
    // give them; Image is the same code with plain numbers. Opcodes and counts are alike in both.
    struct Case
    {
        const char *Name;
        std::vector<vex_int32> Memory;
        std::vector<vex_int32> Image;
    };
    // The translation must know the layout of each instruction, because a count must stay as it is
    // while the registers around it change. After a call's -2 comes a number of pairs, here 3,
    // each a kind and a value: (1, R(3)), (2, 0), (0, R(4)). With a count of -1 no argument words
    // follow.
    const Case cases[] = {
        {"const", {VEX_VM_CONST, R(2), K(5)}, {1, 2, 5}},
        {"jmp back", {VEX_VM_JMP, J(-7)}, {17, -7}},
        {"ccl keeps its count", {VEX_VM_CCL, R(-3), 3}, {4, -3, 3}},
        {"calld", {VEX_VM_CALLD, R(1), R(2), K(3), 2, R(4), R(5)}, {100, 1, 2, 3, 2, 4, 5}},
        {"call, expanded", {VEX_VM_CALL, R(1), R(2), -2, 3, 1, R(3), 2, 0, 0, R(4)}, {99, 1, 2, -2, 3, 1, 3, 2, 0, 0, 4}},
        {"new with the caller's arguments", {VEX_VM_NEW, R(1), R(2), -1}, {102, 1, 2, -1}},
        {"entry", {VEX_VM_ENTRY, J(5), R(-4), VEX_VM_EXTRY}, {120, 5, -4, 121}},
        {"incpd", {VEX_VM_INCPD, R(1), R(-1), K(2)}, {19, 1, -1, 2}},
        {"mulpi", {VEX_VM_MULPI, R(1), R(2), R(3), R(4)}, {80, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        std::vector<vex_int32> words = c.Memory;
        // Both directions rewrite the words in place, so the import below starts from what the
        // export left and must arrive at the first form again.
        VEXExportCodeOperands(nullptr, words.data(), static_cast<vex_int>(words.size()));
        EXPECT_EQ(words, c.Image) << c.Name;
        tVEXByteCodeLoader::ImportCodeOperands(nullptr, words.data(), static_cast<vex_int>(words.size()));
        EXPECT_EQ(words, c.Memory) << c.Name;
    }
}

TEST(ByteCodeOperands, CutOffInstructionsFailInTheirDirection)
{
    // A const whose last word lies beyond the end, and a call whose argument list does.
    const std::vector<std::vector<vex_int32>> cut = {{VEX_VM_CONST, R(2)}, {VEX_VM_CALL, R(1), R(2), 2, R(3)}};
    // The loop takes a copy because both translations write into the words they are given. In the
    // second sequence the call announces two arguments but just one word follows.
    for (std::vector<vex_int32> words : cut) {
        // The same cut is an internal error when writing, where the code comes from a unit in
        // memory, and broken byte code when reading, where it comes from an image.
        EXPECT_EQ(ScriptErrorOf([&] { VEXExportCodeOperands(nullptr, words.data(), static_cast<vex_int>(words.size())); }),
                  VEXInternalError.GetMessage());
        EXPECT_EQ(ScriptErrorOf([&] {
                      tVEXByteCodeLoader::ImportCodeOperands(nullptr, words.data(), static_cast<vex_int>(words.size()));
                  }),
                  VEXByteCodeBroken.GetMessage());
    }
}

// ---------------------------------------------------------------------------------------------------
// Images

TEST_F(ByteCodeTest, ImageHeaderAndLengths)
{
    tVEXScriptBlock *block = NewBlock();
    tVEXInterCodeContext *top = MakeSampleBlock(block);
    const tBytes image = Image(block, top);
    ASSERT_GT(image.size(), 40u);
    EXPECT_EQ(std::memcmp(image.data(), "VEX2100\0", 8), 0);
    EXPECT_TRUE(tVEXByteCodeLoader::IsByteCode(image.data()));
    EXPECT_EQ(U32At(image, 8), image.size());
    EXPECT_EQ(std::memcmp(image.data() + 12, "DATA", 4), 0);
    // The DATA length counts from the tag at 12 and includes the eight bytes of tag and length, so
    // OBJS stands at 12 + d. Its own length is at 16 + d, the top-level index at 20 + d, the
    // number of units at 24 + d and the first record at 28 + d. The other tests find their places
    // in the same way.
    const vex_uint32 d = U32At(image, 16);
    EXPECT_EQ(d % 4, 0u);
    EXPECT_EQ(std::memcmp(image.data() + 12 + d, "OBJS", 4), 0);
    EXPECT_EQ(12 + d + U32At(image, 16 + d), image.size());
    EXPECT_EQ(U32At(image, 20 + d), 0u);                      // the top-level unit is the first
    EXPECT_EQ(U32At(image, 24 + d), 9u);                      // nine units
    EXPECT_EQ(std::memcmp(image.data() + 28 + d, "VEX2", 4), 0);
}

TEST_F(ByteCodeTest, SmallestImage)
{
    // One top-level unit without constants: DATA is seven zero counts, the body 68 + 2 * 3 + 2 bytes.
    tVEXScriptBlock *block = NewBlock();
    tVEXInterCodeContext *top = MakeUnit(block, nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL,
                                         {{VEX_VM_SRV, R(0), VEX_VM_RET}});
    const tBytes image = Image(block, top, false);
    // Eight bytes of tag and length and seven counts of four bytes: 8 + 28 = 36.
    EXPECT_EQ(U32At(image, 16), 36u);
    // The parts are the signature and total length, DATA, the four words that open OBJS, the eight
    // bytes before the record's body and the body itself: 148 bytes.
    EXPECT_EQ(image.size(), 12u + 36 + 16 + 8 + 76);
    tVEXScriptBlock *loaded = Load(image);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetContextCount(), 1);
    EXPECT_EQ(loaded->GetTopLevelContext(), loaded->GetContexts().front());
    EXPECT_EQ(U16(ttstr(loaded->GetName())), u"loaded");
}

TEST_F(ByteCodeTest, RoundTripKeepsEveryUnit)
{
    tVEXScriptBlock *block = NewBlock();
    tVEXInterCodeContext *top = MakeSampleBlock(block);
    const tBytes image = Image(block, top);
    tVEXScriptBlock *loaded = Load(image);
    ASSERT_NE(loaded, nullptr);
    // The descriptions hold positions in place of addresses, so two separate blocks can be equal
    // as text. Links, constants, code, source positions and entry points are all covered by this
    // one comparison.
    EXPECT_EQ(DescribeBlock(loaded), DescribeBlock(block));
    EXPECT_EQ(loaded->FindContextIndex(loaded->GetTopLevelContext()), 0);

    // The method's registration is repeated on the loaded class.
    auto it = loaded->GetContexts().begin();
    // Units keep their order through an image: the class is the third unit and its method the
    // fourth, as in the sample block.
    tVEXInterCodeContext *c = *std::next(it, 2), *m = *std::next(it, 3);
    tVEXVariant member;
    ASSERT_EQ(c->GetMember(VEX_FLAG_NO_PROPERTY | VEX_FLAG_MUST_EXIST, u"m", nullptr, &member, c), VEX_STATUS_OK);
    // Compared by address: the member must be the loaded block's own unit, not merely something
    // that behaves like it.
    EXPECT_EQ(member.AsObjectNoAddRef(), static_cast<iVEXDispatch2 *>(m));

    // Without debug output no positions go with the units.
    tVEXScriptBlock *bare = Load(Image(block, top, false));
    ASSERT_NE(bare, nullptr);
    for (tVEXInterCodeContext *unit : bare->GetContexts())
        EXPECT_EQ(unit->PositionCount, 0);
}

TEST_F(ByteCodeTest, ALoadedBlockWritesTheSameImage)
{
    tVEXScriptBlock *block = NewBlock();
    tVEXInterCodeContext *top = MakeSampleBlock(block, false);
    const tBytes image = Image(block, top);
    tVEXScriptBlock *loaded = Load(image);
    ASSERT_NE(loaded, nullptr);
    // Equal byte for byte, so the order of the units and of the pool entries must also come out
    // the same the second time.
    EXPECT_EQ(Image(loaded, loaded->GetTopLevelContext()), image);
    // Writing leaves the units as they were: they still run.
    EXPECT_EQ(DescribeBlock(loaded), DescribeBlock(block));
}

// Faults in the header, the section tags or their lengths are answered with null and no exception:
// the bytes are then simply no image. Damage further in, in the records, is an error instead, as
// the next test shows.
TEST_F(ByteCodeTest, HeaderChecksAnswerNull)
{
    tVEXScriptBlock *block = NewBlock();
    const tBytes image = Image(block, MakeSampleBlock(block));
    const vex_uint32 d = U32At(image, 16);
    struct Case
    {
        const char *Name;
        vex_size At;
        vex_uint8 Byte;
    };
    // Each case changes one byte. Offset 6 turns the signature into VEX2101, 13 makes DATA read
    // DXTA, and 12 + d hits the first letter of OBJS, whose place depends on the DATA length of
    // this image.
    const Case cases[] = {{"signature", 0, 'W'}, {"version", 6, '1'}, {"DATA", 13, 'X'}, {"OBJS", 12 + d, 'X'}};
    for (const Case &c : cases) {
        tBytes bad = image;
        bad[c.At] = c.Byte;
        EXPECT_EQ(Load(bad), nullptr) << c.Name;
    }
    // One byte more than the length field says, or one less.
    tBytes longer = image;
    longer.push_back(0);
    EXPECT_EQ(Load(longer), nullptr);
    EXPECT_EQ(Load(tBytes(image.begin(), image.end() - 1)), nullptr);
    // A DATA length that runs past the image, or that is shorter than its own header.
    for (vex_uint32 bad : {static_cast<vex_uint32>(image.size()), 4u, 0xFFFFFFF0u}) {
        // The image's own size would put OBJS behind the end, and 4 is less than the 8 bytes of
        // tag and length. 0xFFFFFFF0 is -16 as a signed number, and adding 16 to it in 32 bits
        // wraps round to 0, so a check made after the addition could miss it.
        tBytes wrong = image;
        PutU32(wrong, 16, bad);
        EXPECT_EQ(Load(wrong), nullptr) << bad;
    }
    // The first bytes of binary structured data are not an image.
    EXPECT_FALSE(tVEXByteCodeLoader::IsByteCode(reinterpret_cast<const vex_uint8 *>("QDSA100")));
    // The data pointer of an empty vector may be null, so the length has to be looked at before
    // the eight bytes of the signature are.
    EXPECT_EQ(Load(tBytes()), nullptr);
}

TEST_F(ByteCodeTest, DamageInTheRecordsNamesTheNewBlock)
{
    tVEXScriptBlock *block = NewBlock();
    tBytes image = Image(block, MakeSampleBlock(block));
    const vex_uint32 d = U32At(image, 16);
    image[28 + d] = 'W'; // the first record's tag
    tVEXByteCodeLoader loader;
    try {
        loader.ReadByteCode(Engine, u"broken.vex", image.data(), image.size());
        FAIL() << "no error";
    } catch (const eVEXScriptError &e) {
        EXPECT_EQ(U16(e.GetMessage()), VEXByteCodeBroken.GetMessage());
        // The new block exists before its records are read. The error can therefore name the
        // script although nothing was loaded.
        ASSERT_NE(e.GetBlockNoAddRef(), nullptr);
        EXPECT_EQ(U16(ttstr(e.GetBlockNoAddRef()->GetName())), u"broken.vex");
        EXPECT_EQ(e.GetPosition(), 0);
    }
}

TEST_F(ByteCodeTest, WriterRefusesWhatSixteenBitsCannotHold)
{
    // Constants past 32768 (in a unit, or in one pool of the whole image) are named as such, at the
    // source position of the unit's instruction that reads the first of them (of the unit's start
    // when none does); registers and jumps that 16 bits cannot hold are an internal error.
    struct Case
    {
        const char *Name;
        // A shape lists, in this order, the code, the constants, the number of locals and the
        // highest temporary register. The number of parameters is the fifth value, the index of
        // the rest parameter the seventh, followed by the entry points and the source positions.
        tImageUnitShape Top;
        tImageUnitShape Function;
        const std::u16string Message;
        vex_int Position;
    };
    // Consecutive values, so that no two share a pool entry. They start far above 32767 and so all
    // go to the integer pool.
    auto integers = [](vex_int64 from, vex_int count) {
        std::vector<tVEXVariant> values;
        for (vex_int i = 0; i < count; i++)
            values.emplace_back(from + i);
        return values;
    };
    const std::vector<tVEXVariant> many = integers(1000000, 32770);
    // Neither list is too long for one unit, but together they need 40000 entries in one pool. The
    // ranges do not overlap, so no entry is shared between them.
    const std::vector<tVEXVariant> first = integers(2000000, 20000), second = integers(3000000, 20000);
    const tImageUnitShape plain{{VEX_VM_RET}};
    const std::vector<tVEXSourcePosPair> positions = {{0, 7}, {3, 9}, {6, 11}};
    const std::u16string tooMany = VEXByteCodeTooManyConstants.GetMessage(), internal = VEXInternalError.GetMessage();
    // In the second unit constant i gets pool entry 20000 + i. Constant 12767 becomes 32767, the
    // last that fits, and 12768 becomes 32768. The instruction reading it stands at code position
    // 3, which is source position 9. In the case where no instruction reads such a constant, the
    // unit's first position, 7, is reported.
    const Case cases[] = {
        {"register", {{VEX_VM_CL, R(40000), VEX_VM_RET}, {}, 0, 40000}, plain, internal, 0},
        {"jump", {{VEX_VM_JMP, J(40000), VEX_VM_RET}}, plain, internal, 0},
        {"constants of a unit",
         {{VEX_VM_CONST, R(1), K(5), VEX_VM_CONST, R(1), K(32768), VEX_VM_CONST, R(1), K(32769), VEX_VM_RET}, many, 0, 1,
          0, 0, -1, {}, positions},
         plain, tooMany, 9},
        {"constants of a pool",
         {{VEX_VM_CONST, R(1), K(0), VEX_VM_RET}, first, 0, 1},
         {{VEX_VM_CONST, R(1), K(12767), VEX_VM_CONST, R(1), K(12768), VEX_VM_RET}, second, 0, 1, 0, 0, -1, {}, positions},
         tooMany, 9},
        {"a pool constant that no instruction reads",
         {{VEX_VM_CONST, R(1), K(0), VEX_VM_RET}, first, 0, 1},
         {{VEX_VM_CONST, R(1), K(0), VEX_VM_RET}, second, 0, 1, 0, 0, -1, {}, positions},
         tooMany, 7},
    };
    for (const Case &c : cases) {
        tVEXScriptBlock *block = NewBlock();
        // The top-level unit is made first, so its constants fill the start of the pool and the
        // limit is passed inside the function. The expected positions depend on this order.
        tVEXInterCodeContext *top = MakeUnit(block, nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, c.Top);
        MakeUnit(block, top, u"f", VEX_CONTEXT_FUNCTION, c.Function);
        try {
            Image(block, top);
            ADD_FAILURE() << c.Name;
        } catch (const eVEXScriptError &e) {
            EXPECT_EQ(U16(e.GetMessage()), c.Message) << c.Name;
            EXPECT_EQ(e.GetBlockNoAddRef(), block) << c.Name;
            EXPECT_EQ(e.GetPosition(), c.Position) << c.Name;
        }
    }
}

TEST_F(ByteCodeTest, WriterRefusesConstantsTheImageCannotCarry)
{
    // An object that is no unit of the block would load as a null object: the image is refused with a
    // compile error at the first source position whose code reads such a constant, in any unit. A
    // null object is carried as it is.
    tVEXCustomObject *foreign = new tVEXCustomObject(1);
    const tVEXVariant object(static_cast<iVEXDispatch2 *>(foreign), nullptr);
    foreign->Release();
    const tVEXVariant null(static_cast<iVEXDispatch2 *>(nullptr), nullptr);
    const tVEXVariant one(static_cast<vex_int64>(1));
    // Two loads, at code positions 0 and 3; a member read by constant 1 at code position 0.
    const std::vector<vex_int32> loads = {VEX_VM_CONST, R(1), K(0), VEX_VM_CONST, R(1), K(1), VEX_VM_RET};
    // Here the constant is the name in a member access, not a loaded value, so the search for the
    // reading instruction must know which operands of any instruction are constants.
    const std::vector<vex_int32> member = {VEX_VM_GPD, R(1), R(-1), K(1), VEX_VM_RET};
    struct Case
    {
        const char *Name;
        std::vector<vex_int32> TopCode;
        std::vector<tVEXVariant> TopData, FunctionData;
        vex_int Position; // -1: the image is made
    };
    // In the third case both units hold the object: the top-level unit reads it at source position
    // 40, the function at 12. The earlier place in the text wins, though the function is the later
    // unit. In the last case constant 2 is read nowhere, so position 30, where the unit starts, is
    // reported.
    const Case cases[] = {
        {"null objects", loads, {one, null}, {null, one}, -1},
        {"in the top-level unit", loads, {one, object}, {one, one}, 40},
        {"in a function, earlier in the text", loads, {one, object}, {object, one}, 12},
        {"as a member name", member, {one, object}, {one, one}, 30},
        {"read by no instruction: the unit's start", loads, {one, one, object}, {one, one}, 30},
    };
    for (const Case &c : cases) {
        tVEXScriptBlock *block = NewBlock();
        // Code positions 0 and 3 stand at source positions 30 and 40 in the top-level unit, at 12
        // and 20 in the function.
        tVEXInterCodeContext *top = MakeUnit(block, nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL,
                                             {c.TopCode, c.TopData, 0, 1, 0, 0, -1, {}, {{0, 30}, {3, 40}}});
        MakeUnit(block, top, u"f", VEX_CONTEXT_FUNCTION,
                 {loads, c.FunctionData, 0, 1, 0, 0, -1, {}, {{0, 12}, {3, 20}}});
        try {
            const std::vector<vex_uint8> image = Image(block, top);
            // Reached only if the writer did not throw, which is right just for the case marked
            // -1.
            EXPECT_EQ(c.Position, -1) << c.Name;
        } catch (const eVEXCompileError &e) {
            EXPECT_EQ(e.GetPosition(), c.Position) << c.Name;
            EXPECT_EQ(e.GetBlockNoAddRef(), block) << c.Name;
            // A search backwards from position 0 can match only at the start: the message must
            // begin with this text and may go on with details.
            EXPECT_EQ(U16(e.GetMessage()).rfind(VEXNotImplemented.GetMessage(), 0), 0u) << c.Name;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The verifier

TEST_F(ByteCodeTest, VerifierChecksWhatTheInterpreterRelieson)
{
    struct Case
    {
        const char *Name;
        // The kind matters to the checks: a property may have no code where a function may not,
        // and entry points are tried on super-class getters.
        tVEXContextType Kind;
        tImageUnitShape Shape;
        bool Good;
    };
    const std::vector<tVEXVariant> one = {tVEXVariant(1)};
    // With one local the lowest register is R(-3), as two reserved registers lie between it and
    // R(0). So R(-3) with a count of 5 covers -3 to 1 and just fits with one temporary. Jumps
    // count words from their own instruction: J(3) from 0 lands on the operand of CL in one case
    // and on the end of the code in another. Code that cannot be reached may run off the end, but
    // an entry point makes its target reachable.
    const Case cases[] = {
        {"plain", VEX_CONTEXT_FUNCTION, {{VEX_VM_CONST, R(1), K(0), VEX_VM_SRV, R(1), VEX_VM_RET}, one, 0, 1}, true},
        {"no code", VEX_CONTEXT_FUNCTION, {}, false},
        {"property without code", VEX_CONTEXT_PROPERTY, {}, true},
        {"unknown opcode", VEX_CONTEXT_FUNCTION, {{128, VEX_VM_RET}}, false},
        {"negative opcode", VEX_CONTEXT_FUNCTION, {{-1, VEX_VM_RET}}, false},
        {"cut off", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET, VEX_VM_CONST, R(1)}, one, 0, 1}, false},
        {"temporary beyond the frame", VEX_CONTEXT_FUNCTION, {{VEX_VM_CL, R(2), VEX_VM_RET}, {}, 0, 1}, false},
        {"local beyond the frame", VEX_CONTEXT_FUNCTION, {{VEX_VM_CL, R(-4), VEX_VM_RET}, {}, 1}, false},
        {"lowest local", VEX_CONTEXT_FUNCTION, {{VEX_VM_CL, R(-3), VEX_VM_RET}, {}, 1}, true},
        {"register between slots", VEX_CONTEXT_FUNCTION, {{VEX_VM_CL, R(1) + 1, VEX_VM_RET}, {}, 0, 1}, false},
        {"constant beyond the pool", VEX_CONTEXT_FUNCTION, {{VEX_VM_CONST, R(0), K(1), VEX_VM_RET}, one}, false},
        {"negative constant", VEX_CONTEXT_FUNCTION, {{VEX_VM_CONST, R(0), K(-1), VEX_VM_RET}, one}, false},
        {"jump into an instruction", VEX_CONTEXT_FUNCTION, {{VEX_VM_JMP, J(3), VEX_VM_CL, R(0), VEX_VM_RET}}, false},
        {"jump before the code", VEX_CONTEXT_FUNCTION, {{VEX_VM_JMP, J(-1), VEX_VM_RET}}, false},
        {"jump to the end", VEX_CONTEXT_FUNCTION, {{VEX_VM_JMP, J(3), VEX_VM_RET}}, false},
        {"jump not in words", VEX_CONTEXT_FUNCTION, {{VEX_VM_JMP, 6, VEX_VM_RET}}, false},
        {"loop on itself", VEX_CONTEXT_FUNCTION, {{VEX_VM_JMP, J(0)}}, true},
        {"catch into an instruction", VEX_CONTEXT_FUNCTION,
         {{VEX_VM_ENTRY, J(5), R(0), VEX_VM_EXTRY, VEX_VM_SRV, R(0), VEX_VM_RET}}, false},
        {"runs off the end", VEX_CONTEXT_FUNCTION, {{VEX_VM_SRV, R(0)}}, false},
        {"conditional jump off the end", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET, VEX_VM_JF, J(-1)}}, true},
        {"reachable conditional jump off the end", VEX_CONTEXT_FUNCTION, {{VEX_VM_JF, J(0)}}, false},
        {"unreachable tail", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET, VEX_VM_NOP}}, true},
        {"try body off the end", VEX_CONTEXT_FUNCTION, {{VEX_VM_JMP, J(2), VEX_VM_ENTRY, J(-2), R(0)}}, false},
        {"argument count below -2", VEX_CONTEXT_FUNCTION, {{VEX_VM_CALL, R(0), R(0), -3, VEX_VM_RET}}, false},
        {"argument beyond the frame", VEX_CONTEXT_FUNCTION, {{VEX_VM_CALL, R(0), R(0), 1, R(1), VEX_VM_RET}}, false},
        {"argument kind 3", VEX_CONTEXT_FUNCTION, {{VEX_VM_CALL, R(0), R(0), -2, 1, 3, R(0), VEX_VM_RET}}, false},
        {"expanded arguments", VEX_CONTEXT_FUNCTION,
         {{VEX_VM_CALL, R(0), R(0), -2, 2, 2, 12345, 1, R(0), VEX_VM_RET}}, true},
        {"negative pair count", VEX_CONTEXT_FUNCTION, {{VEX_VM_CALL, R(0), R(0), -2, -1, VEX_VM_RET}}, false},
        {"register range beyond the frame", VEX_CONTEXT_FUNCTION, {{VEX_VM_CCL, R(1), 2, VEX_VM_RET}, {}, 0, 1}, false},
        {"register range", VEX_CONTEXT_FUNCTION, {{VEX_VM_CCL, R(-3), 5, VEX_VM_RET}, {}, 1, 1}, true},
        {"negative register count", VEX_CONTEXT_FUNCTION, {{VEX_VM_CCL, R(0), -1, VEX_VM_RET}}, false},
        {"parameters beyond the locals", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}, {}, 1, 0, 2}, false},
        {"rest parameter beyond the locals", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}, {}, 1, 0, 0, 0, 1}, false},
        {"negative locals", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}, {}, -1}, false},
        {"frame too large", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}, {}, 0, 40000}, false},
        {"huge local count", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}, {}, 0x7FFFFFFF}, false},
        {"entry points", VEX_CONTEXT_SUPER_CLASS_GETTER,
         {{VEX_VM_SRV, R(0), VEX_VM_RET, VEX_VM_SRV, R(0), VEX_VM_RET}, {}, 2, 0, 0, 0, -1, {0, 3}}, true},
        {"entry point inside an instruction", VEX_CONTEXT_SUPER_CLASS_GETTER,
         {{VEX_VM_SRV, R(0), VEX_VM_RET}, {}, 2, 0, 0, 0, -1, {1}}, false},
        {"entry point beyond the code", VEX_CONTEXT_SUPER_CLASS_GETTER,
         {{VEX_VM_SRV, R(0), VEX_VM_RET}, {}, 2, 0, 0, 0, -1, {3}}, false},
        {"entry point running off", VEX_CONTEXT_SUPER_CLASS_GETTER,
         {{VEX_VM_RET, VEX_VM_NOP}, {}, 2, 0, 0, 0, -1, {1}}, false},
    };
    tVEXScriptBlock *block = NewBlock();
    for (const Case &c : cases) {
        tVEXInterCodeContext *unit = MakeUnit(block, nullptr, u"u", c.Kind, c.Shape);
        // The verifier answers null for a good unit and otherwise a text naming the fault. The
        // text is only shown when a case fails; which fault was found is not compared.
        const char *fault = VEXVerifyCodeUnit(*unit);
        EXPECT_EQ(fault == nullptr, c.Good) << c.Name << ": " << (fault ? fault : "accepted");
    }
    // The reserved registers must be those of the kind.
    tVEXInterCodeContext *unit = MakeUnit(block, nullptr, u"u", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}});
    // The code is a single return that touches no register, so what is refused here is the number
    // itself and not an access outside the frame.
    unit->ReservedRegisters = 0;
    EXPECT_NE(VEXVerifyCodeUnit(*unit), nullptr);
}

TEST_F(ByteCodeTest, LinksMustHaveTheirCompiledShape)
{
    // Each case changes one link of the sample block; the image then fails to load.
    struct Case
    {
        const char *Name;
        // The lambdas capture nothing and so convert to this plain function pointer. A change has
        // just the list of units to work on, indexed by position in the block.
        void (*Change)(std::vector<tVEXInterCodeContext *> &units);
    };
    const Case cases[] = {
        // Units: 0 top, 1 f, 2 C, 3 m, 4 p, 5 setter, 6 getter, 7 super-class getter proxy, 8 function expression.
        {"setter held by a constant", [](auto &u) { u[0]->Data[3] = tVEXVariant(static_cast<iVEXDispatch2 *>(u[5]), nullptr); }},
        {"getter as a super-class proxy", [](auto &u) { VEXSetContextLink(u[2]->SuperGetterContext, u[6]); }},
        {"setter of another property", [](auto &u) { u[5]->ParentContext = u[2]; }},
        {"getter as a setter", [](auto &u) { VEXSetContextLink(u[4]->SetterContext, u[6]); }},
        {"setter on a class", [](auto &u) { VEXSetContextLink(u[2]->SetterContext, u[5]); }},
        {"registration without a parent", [](auto &u) { u[3]->ParentContext = nullptr; }},
        {"registration of a getter", [](auto &u) { (*u[3]->LoadTimeMembers)[0].Context = u[6]; }},
        {"registration of the top-level unit", [](auto &u) { (*u[3]->LoadTimeMembers)[0].Context = u[0]; }},
        {"class registered in itself", [](auto &u) { (*u[3]->LoadTimeMembers)[0].Context = u[2]; }},
        {"proxy holding its class", [](auto &u) { u[7]->Data[0] = tVEXVariant(static_cast<iVEXDispatch2 *>(u[2]), nullptr); }},
        {"function holding itself", [](auto &u) { u[8]->Data[0] = tVEXVariant(static_cast<iVEXDispatch2 *>(u[8]), nullptr); }},
        {"second top-level unit held by a constant", [](auto &u) { u[1]->Kind = VEX_CONTEXT_TOP_LEVEL; }},
        {"top-level unit of another kind", [](auto &u) { u[0]->Kind = VEX_CONTEXT_FUNCTION; }},
    };
    for (const Case &c : cases) {
        tVEXScriptBlock *block = NewBlock();
        tVEXInterCodeContext *top = MakeSampleBlock(block);
        std::vector<tVEXInterCodeContext *> units(block->GetContexts().begin(), block->GetContexts().end());
        // Kinds and constants go back after writing: a unit's kind decides whether it holds its block,
        // and the test's own units must not hold each other in a ring.
        std::vector<tVEXContextType> kinds;
        // The saved copies also hold references. A unit that was held by an overwritten constant
        // stays alive until the constant is put back.
        std::vector<std::vector<tVEXVariant>> data;
        for (tVEXInterCodeContext *unit : units) {
            kinds.push_back(unit->Kind);
            data.emplace_back(unit->Data, unit->Data + unit->DataCount);
        }
        c.Change(units);
        // Writing succeeds with the changed link; it is the loader that has to notice it. The
        // image is complete at this point, so restoring the units afterwards does not alter what
        // is loaded.
        const tBytes image = Image(block, top);
        for (vex_size i = 0; i < units.size(); i++) {
            units[i]->Kind = kinds[i];
            std::copy(data[i].begin(), data[i].end(), units[i]->Data);
        }
        EXPECT_EQ(ScriptErrorOf([&] { Load(image); }), VEXByteCodeBroken.GetMessage()) << c.Name;
    }
}

// ---------------------------------------------------------------------------------------------------
// Damaged images

TEST_F(ByteCodeTest, MutatedImagesLoadOrFailCleanly)
{
    tVEXScriptBlock *block = NewBlock();
    const tBytes image = Image(block, MakeSampleBlock(block));
    vex_size loaded = 0, refused = 0;
    // An attempt may end in three ways: the broken byte code error, null for a bad header, or a
    // block. An exception of another type, or the same type with another message, fails the test.
    auto attempt = [&](const tBytes &bytes) {
        tVEXByteCodeLoader loader;
        tVEXScriptBlock *b = nullptr;
        try {
            b = loader.ReadByteCode(Engine, nullptr, bytes.data(), bytes.size());
        } catch (const eVEXScriptError &e) {
            EXPECT_EQ(U16(e.GetMessage()), VEXByteCodeBroken.GetMessage());
            refused++;
            return;
        }
        if (!b) {
            refused++;
            return;
        }
        loaded++;
        // What loads is sound: every unit passes the verifier and writes again.
        for (tVEXInterCodeContext *unit : b->GetContexts())
            EXPECT_EQ(VEXVerifyCodeUnit(*unit), nullptr);
        // The bytes are not looked at. The call is here because the writer throws for a unit it
        // cannot express.
        Image(b, b->GetTopLevelContext());
        Unload(b);
        b->Release();
    };

    for (vex_size at = 0; at < image.size(); at++) {
        // The lowest bit makes a number slightly wrong, the highest one changes the sign of a word
        // when it hits the word's top byte, and 0xFF inverts the whole byte.
        for (vex_uint8 flip : {0x01, 0x80, 0xFF}) {
            tBytes bad = image;
            bad[at] ^= flip;
            attempt(bad);
        }
    }
    // Truncated, with the length field following the cut so that the header holds.
    for (vex_size cut = 20; cut < image.size(); cut++) {
        tBytes bad(image.begin(), image.begin() + cut);
        // Without this each cut image would already be refused for its total length, and the
        // checks of the pools and records would never see one that ends early.
        PutU32(bad, 8, static_cast<vex_uint32>(cut));
        attempt(bad);
    }
    // Every aligned word enlarged, made huge, and made negative.
    for (vex_size at = 12; at + 4 <= image.size(); at += 4) {
        // 0xFFFFFFFE is -2 as a signed number. Adding 0x10000 leaves the lower half of the word
        // alone, so where two 16-bit values share a word it changes the second one by 1.
        for (vex_uint32 value : {U32At(image, at) + 1, 0x7FFFFFFFu, 0xFFFFFFFEu, U32At(image, at) + 0x10000}) {
            tBytes bad = image;
            PutU32(bad, at, value);
            attempt(bad);
        }
    }
    // Both counts must be above zero. If no damaged image loaded, the checks on loaded units would
    // not have run, and if none were refused, neither would those on errors.
    EXPECT_GT(loaded, 0u);
    EXPECT_GT(refused, 0u);
}

TEST_F(ByteCodeTest, ARunNeverLeavesTheCode)
{
    // A return inside a try body ends only the body: the code goes on after it, which here is the end
    // of the code. The compiler leaves a try body with extry first; a damaged image need not.
    tVEXScriptBlock *block = NewBlock();
    // The entry takes words 0 to 2, and its jump of 3 leads to the return at word 3, which is also
    // the try body. Going on after that return would mean word 4, one past the end of the code.
    tVEXInterCodeContext *top =
        MakeUnit(block, nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, {{VEX_VM_ENTRY, J(3), R(0), VEX_VM_RET}});
    const tBytes image = Image(block, top);
    EXPECT_THROW(Engine->ExecuteByteCode(image.data(), image.size()), eVEXScriptError);
}

TEST_F(ByteCodeTest, LoadedUnitsAreNamedInObjectReports)
{
    tVEXScriptBlock *block = NewBlock();
    const tBytes image = Image(block, MakeSampleBlock(block));
    // Tracking is turned on before the load and given back after the unload, so the loaded units
    // are made and dropped while it is on. The units of the block written above were made earlier
    // and are not asked about.
    VEXAddRefObjectHashMap();
    tVEXScriptBlock *loaded = Load(image);
    ASSERT_NE(loaded, nullptr);
    for (tVEXInterCodeContext *unit : loaded->GetContexts())
        EXPECT_EQ(U16(VEXGetTrackedObjectType(static_cast<tVEXCustomObject *>(unit))), U16(unit->DescribeQualified()));
    Unload(loaded);
    VEXReleaseObjectHashMap();
}
