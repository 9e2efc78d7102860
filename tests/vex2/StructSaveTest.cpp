// Structured save of dictionaries and arrays: the text form, the binary form and the scalar encoder.
#include "CollectionTestSupport.h"

#include <sstream>

namespace {

using tBytes = std::vector<vex_uint8>;

// Bytes as "51 44 53 ...".
std::string Hex(const tBytes &bytes)
{
    // Every byte gives two digits, high half first, with a space before all but the first, so n
    // bytes take 3n - 1 characters. The substr lengths in the tests below rely on this.
    std::ostringstream out;
    for (vex_size i = 0; i < bytes.size(); i++) {
        static const char digits[] = "0123456789ABCDEF";
        if (i) out << ' ';
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
    }
    return out.str();
}

// A binary stream collecting what is written, one entry per Write call.
class tCollector : public tVEXBinaryStream
{
public:
    // Positions are ignored, as the encoder under test is only expected to append; the end of the
    // data is reported for any request.
    vex_uint64 Seek(vex_int64, vex_int) override { return Bytes.size(); }
    vex_uint Read(void *, vex_uint) override { return 0; }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        auto *p = static_cast<const vex_uint8 *>(buffer);
        Bytes.insert(Bytes.end(), p, p + size);
        Writes++;
        return size;
    }
    vex_uint64 GetSize() override { return Bytes.size(); }
    tBytes Bytes;
    // Bytes runs all writes together, so the number of calls is counted separately.
    int Writes = 0;
};

std::string Scalar(const tVEXVariant &v)
{
    tCollector out;
    tVEXBinarySerializer::WriteScalarValue(&out, v);
    return Hex(out.Bytes);
}

// The eight bytes that open every binary save, 23 characters in this notation. What follows them
// starts with a space.
const std::string Header = "51 44 53 41 31 30 30 00";


// Each test gets fresh in-memory storages. Save writes to the storage "out", and Text and Binary
// read it back from separate collections, depending on the mode of the last save.
class StructSaveTest : public ::testing::Test
{
protected:
    // saveStruct on the container, into the storage "out"; answers the result.
    tVEXVariant Save(iVEXDispatch2 *container, const tVEXVariant &mode = tVEXVariant())
    {
        tVEXVariant result;
        tArgs args{u"out", mode};
        iVEXDispatch2 *method = nullptr;
        tRef<iVEXDispatch2> dictclass(nullptr);
        // A dictionary's members are its data, so the method is not looked up on the container
        // itself. It is called on the class object, with the container passed as the object to
        // work on.
        if (VEXGetNativeInstance(container, VEXGetDictionaryClassID())) {
            // Called only to obtain the class object through the argument; the new dictionary that
            // comes with it is dropped at once.
            VEXCreateDictionaryObject(&method)->Release();
            VEXThrowFromErrorCode(method->CallMember(0, u"saveStruct", nullptr, &result, 2, args.Params(), container));
            method->Release();
        } else {
            VEXThrowFromErrorCode(container->CallMember(0, u"saveStruct", nullptr, &result, 2, args.Params(), container));
        }
        return result;
    }
    std::u16string Text() { return Storages.Texts[u"out"]; }
    std::string Binary() { return Hex(Storages.Binaries[u"out"]); }

    tMemoryStorages Storages;
};

// A dictionary with n members named m0, m1, ... holding their index.
iVEXDispatch2 *DictionaryOf(int n)
{
    // The caller owns the returned reference and has to release it, which the tests leave to a
    // tRef.
    iVEXDispatch2 *d = VEXCreateDictionaryObject();
    for (int i = 0; i < n; i++) SetMemberOf(d, (u"m" + ttstr(i)).c_str(), i);
    return d;
}

} // namespace

TEST(StructSaveScalars, SmallestEncodings)
{
    // Values sit on both sides of each point where the encoding grows. 0 to 127 and -32 to -1 fit
    // in the tag byte itself; beyond that a tag is followed by the smallest sufficient number, low
    // byte first, so 256 is CD 00 01. A null object writes nothing here, because this function
    // deals with scalars only; within a container it is saved as C0.
    const struct
    {
        tVEXVariant Value;
        std::string Bytes;
    } cases[] = {
        {tVEXVariant(), "C1"},
        {0, "00"},
        {127, "7F"},
        {128, "CC 80"},
        {255, "CC FF"},
        {256, "CD 00 01"},
        {65535, "CD FF FF"},
        {65536, "CE 00 00 01 00"},
        {vex_int64(4294967295), "CE FF FF FF FF"},
        {vex_int64(4294967296), "CF 00 00 00 00 01 00 00 00"},
        {-1, "FF"},
        {-32, "E0"},
        {-33, "D0 DF"},
        {-128, "D0 80"},
        {-129, "D1 7F FF"},
        {-32768, "D1 00 80"},
        {-32769, "D2 FF 7F FF FF"},
        {vex_int64(-2147483648LL), "D2 00 00 00 80"},
        {vex_int64(-2147483649LL), "D3 FF FF FF 7F FF FF FF FF"},
        {1.5, "CB 00 00 00 00 00 00 F8 3F"},
        {u"", "A0"},
        {u"ab", "A2 61 00 62 00"},
        {tVEXVariant(static_cast<const vex_uint8 *>(nullptr), 0), "D4"},
        {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)), ""},
    };
    for (const auto &c : cases) EXPECT_EQ(Scalar(c.Value), c.Bytes) << Describe(c.Value);

    const vex_uint8 six[] = {1, 2, 3, 4, 5, 6};
    // Up to five bytes, the length is part of the tag: D4 + 5 = D9. From six on, DA is followed by
    // a two-byte length.
    EXPECT_EQ(Scalar(tVEXVariant(six, 5)), "D9 01 02 03 04 05");
    EXPECT_EQ(Scalar(tVEXVariant(six, 6)), "DA 06 00 01 02 03 04 05 06");
    const std::string s32 = Scalar(tVEXVariant(ttstr(std::u16string(32, u'x').c_str())));
    // The length counts characters, not bytes: 32 is 20 in hex, and 64 bytes follow. Each of them
    // adds three characters to the five of "C4 20".
    EXPECT_EQ(s32.substr(0, 5), "C4 20");
    EXPECT_EQ(s32.size(), 5 + 64 * 3u);
    // 31 is the longest text whose length fits in the tag: A0 + 1F = BF. The next two checks reach
    // the two-byte and four-byte lengths.
    EXPECT_EQ(Scalar(tVEXVariant(ttstr(std::u16string(31, u'x').c_str()))).substr(0, 2), "BF");
    EXPECT_EQ(Scalar(tVEXVariant(ttstr(std::u16string(256, u'x').c_str()))).substr(0, 8), "C5 00 01");
    EXPECT_EQ(Scalar(tVEXVariant(ttstr(std::u16string(65536, u'\u3042').c_str()))).substr(0, 20),
              "C6 00 00 01 00 42 30");

    // The tag with its number in one write, the payload in a second.
    tCollector out;
    tVEXBinarySerializer::WriteScalarValue(&out, tVEXVariant(u"ab"));
    EXPECT_EQ(out.Writes, 2);
    EXPECT_TRUE(tVEXBinarySerializer::CheckSignature(tVEXBinarySerializer::Signature));
}

TEST_F(StructSaveTest, TextFormExample)
{
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    tRef<iVEXDispatch2> list(MakeArray({1, u"x"}));
    SetMemberOf(d, u"list", Bound(list));
    SetMemberOf(d, u"v", tVEXVariant());
    const tVEXVariant result = Save(d);
    // The result refers to the saved container both as the object and as its context, so calls can
    // be chained on it.
    EXPECT_EQ(result.AsObjectNoAddRef(), d.Get());
    EXPECT_EQ(result.AsObjectThisNoAddRef(), d.Get());

    // The members come in the order of the dictionary's table.
    std::u16string list_text = u" \"list\" => (const) [\r\n  1,\r\n  \"x\"\r\n ]";
    std::u16string v_text = u" \"v\" => void";
    // The table order is not fixed by the order of insertion, so the expected text is put together
    // from the order actually found.
    const std::vector<std::u16string> names = NamesInOrder(d);
    ASSERT_EQ(names.size(), 2u);
    const bool listfirst = names[0] == u"list";
    EXPECT_EQ(Text(), u"(const) %[\r\n" + (listfirst ? list_text : v_text) + u",\r\n" +
                          (listfirst ? v_text : list_text) + u"\r\n]");
    EXPECT_EQ(Storages.OpenStreams, 0);
}

TEST_F(StructSaveTest, TextFormValues)
{
    tRef<iVEXDispatch2> empty(VEXCreateDictionaryObject());
    Save(empty);
    EXPECT_EQ(Text(), u"(const) %[\r\n]");
    tRef<iVEXDispatch2> none(MakeArray({}));
    Save(none);
    EXPECT_EQ(Text(), u"(const) [\r\n]");

    tRef<tVEXCustomObject> obj(new tVEXCustomObject());
    tVEXVariantString *rec = VEXObjectToString(tVEXVariantClosure(obj.Get(), obj.Get()));
    // The object's text is not known in advance, so it is taken from the same conversion. The
    // string keeps its own reference, which allows the record to be released right after.
    const ttstr objtext(rec);
    rec->Release();
    const vex_uint8 bytes[] = {0xAB, 1};
    tRef<iVEXDispatch2> inner(VEXCreateDictionaryObject());
    // The quotes in the key and the value must both come out escaped, and the hidden member must
    // not appear at all.
    SetMemberOf(inner, u"q\"", u"a\"b");
    SetMemberOf(inner, u"hidden", 1, VEX_FLAG_HIDDEN);
    tRef<tTestFunction> method(new tTestFunction());
    // The last item pairs a function with inner as its context. The context is what gets saved, so
    // the same dictionary appears twice. That is no recursion: only a container met again inside
    // itself is replaced by null.
    tRef<iVEXDispatch2> a(MakeArray({tVEXVariant(obj.Get(), nullptr), tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)),
                                     tVEXVariant(bytes, 2), -5, 0.5, Bound(inner), tVEXVariant(method.Get(), inner.Get())}));
    Invoke(a, u"add", {tVEXVariant(a.Get(), nullptr)});
    Save(a);
    const std::u16string dict = u"(const) %[\r\n  \"q\\\"\" => \"a\\\"b\"\r\n ]";
    EXPECT_EQ(Text(), u"(const) [\r\n"
                      u" null /* (object) \"" + std::u16string(objtext.EscapeC().c_str()) + u"\" */,\r\n"
                      u" null,\r\n"
                      u" <% AB 01 %>,\r\n"
                      u" -5,\r\n"
                      u" " + std::u16string(VEXVariantToExpressionString(tVEXVariant(0.5)).c_str()) + u",\r\n"
                      u" " + dict + u",\r\n"
                      u" " + dict + u",\r\n"
                      u" null /* object recursion detected */\r\n"
                      u"]");
    // Removes the array from itself, since a cycle of references would keep it alive after the
    // test. The dictionary below is treated the same way.
    Invoke(a, u"pop");

    // A dictionary that contains itself.
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    SetMemberOf(d, u"me", tVEXVariant(d.Get(), nullptr));
    Save(d);
    EXPECT_EQ(Text(), u"(const) %[\r\n \"me\" => null /* object recursion detected */\r\n]");
    SetMemberOf(d, u"me", 0);

    // An invalidated dictionary inside is no container any more: nothing is read through it.
    tRef<iVEXDispatch2> gone(VEXCreateDictionaryObject());
    tRef<iVEXDispatch2> holder(MakeArray({Bound(gone)}));
    // The holder still refers to the dictionary, but its contents are gone, so it must be written
    // like any object that is no container: null with a comment in text, C0 in binary.
    gone->InvalidateMember(0, nullptr, nullptr, gone);
    Save(holder);
    EXPECT_EQ(Text().substr(0, 20), u"(const) [\r\n null /* ");
    Save(holder, u"b");
    EXPECT_EQ(Binary(), Header + " 91 C0");
}

TEST_F(StructSaveTest, ModesAndStreams)
{
    tRef<iVEXDispatch2> a(MakeArray({1}));
    // A 'b' selects the binary form whether it opens the mode or follows another letter; without
    // it, as with "z" or an empty mode below, the text form is written.
    for (const vex_char *mode : {u"b", u"zb", u"bo10"}) {
        Save(a, mode);
        EXPECT_EQ(Binary(), Header + " 91 01") << Narrow(mode);
        EXPECT_EQ(Storages.Modes.back(), mode) << "the whole mode goes to the hook";
    }
    // Drops earlier texts so that the next check cannot pass on an old result.
    Storages.Texts.clear();
    Save(a, u"z");
    EXPECT_EQ(Text(), u"(const) [\r\n 1\r\n]");
    Save(a, u"");
    EXPECT_EQ(Text(), u"(const) [\r\n 1\r\n]");
    EXPECT_EQ(Storages.OpenStreams, 0);

    // A storage that cannot be opened: the error reaches the caller, nothing is written.
    tArgs args{u"missing"};
    EXPECT_EQ(ErrorOf([&] { VEXThrowFromErrorCode(a->CallMember(0, u"saveStruct", nullptr, nullptr, 1, args.Params(), a)); }),
              u"cannot open");
    // The missing argument is reported through the returned status, so CallOn is used here and not
    // a helper that raises.
    EXPECT_EQ(CallOn(a, u"saveStruct", {}), VEX_STATUS_BAD_PARAM_COUNT);

    // Without any hook installed a save raises instead of going nowhere.
    tStreamHooksOff off;
    EXPECT_EQ(ErrorOf([&] { Save(a); }), MessageText(VEXWriteError));
    EXPECT_EQ(ErrorOf([&] { Save(a, u"b"); }), MessageText(VEXWriteError));
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"load", {u"in"}); }), MessageText(VEXReadError));
}

TEST_F(StructSaveTest, BinaryForm)
{
    tRef<iVEXDispatch2> d16(DictionaryOf(16));
    Save(d16, u"b");
    // 16 is the first count that no longer fits in the tag, so DE is followed by the count in two
    // bytes. With 15 the tag alone is enough: 80 + 0F = 8F.
    EXPECT_EQ(Binary().substr(0, Header.size() + 9), Header + " DE 10 00");
    tRef<iVEXDispatch2> d15(DictionaryOf(15));
    SetMemberOf(d15, u"hidden", 1, VEX_FLAG_HIDDEN);
    Save(d15, u"b");
    EXPECT_EQ(Binary().substr(0, Header.size() + 3), Header + " 8F") << "hidden members are not counted";

    tRef<iVEXDispatch2> a16(VEXCreateArrayObject());
    for (int i = 0; i < 16; i++) Invoke(a16, u"add", {i});
    Save(a16, u"b");
    // Arrays follow the same rule with their own tags: DC and a two-byte count from 16 items on,
    // 90 plus the count below that.
    EXPECT_EQ(Binary(), Header + " DC 10 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");

    // A key of 32 units.
    tRef<iVEXDispatch2> longkey(VEXCreateDictionaryObject());
    SetMemberOf(longkey, ttstr(std::u16string(32, u'k').c_str()).c_str(), 1);
    Save(longkey, u"b");
    // 81 stands for one member. The key is encoded like any string, here with the one-byte length,
    // and its value comes right after it.
    std::string expected = Header + " 81 C4 20";
    for (int i = 0; i < 32; i++) expected += " 6B 00";
    EXPECT_EQ(Binary(), expected + " 01");

    // Golden bytes: every kind of item, nested containers, a cycle, objects that are no containers.
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    SetMemberOf(d, u"k", 7);
    SetMemberOf(d, u"secret", 8, VEX_FLAG_HIDDEN);
    tRef<tVEXCustomObject> obj(new tVEXCustomObject());
    tRef<tTestFunction> method(new tTestFunction());
    tRef<iVEXDispatch2> a(MakeArray({1, -1, u"ab", tVEXVariant(), 1.5, tVEXVariant(method.Get(), d.Get()), Bound(obj),
                                     tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr))}));
    tRef<iVEXDispatch2> empty(MakeArray({}));
    Invoke(a, u"add", {Bound(empty)});
    Invoke(a, u"add", {Bound(a)});
    Save(a, u"b");
    // 9A announces ten items. The function is saved as its context d, giving 81 A1 6B 00 07
    // without the hidden member. The custom object and the null object are C0, the empty array is
    // 90, and the array met again inside itself is C0 as well.
    EXPECT_EQ(Binary(), Header + " 9A 01 FF A2 61 00 62 00 C1 CB 00 00 00 00 00 00 F8 3F 81 A1 6B 00 07 C0 C0 90 C0");
    Invoke(a, u"pop");

    tRef<iVEXDispatch2> selfdict(VEXCreateDictionaryObject());
    SetMemberOf(selfdict, u"s", Bound(selfdict));
    Save(selfdict, u"b");
    EXPECT_EQ(Binary(), Header + " 81 A1 73 00 C0");
    SetMemberOf(selfdict, u"s", 0);
}

TEST_F(StructSaveTest, DeepNestingRaisesInsteadOfOverflowing)
{
    // Starts with one array and wraps it once per pass, so the result is nested
    // VEX_STRUCT_MAX_DEPTH + 1 levels deep, one more than allowed.
    iVEXDispatch2 *chain = VEXCreateArrayObject();
    for (vex_size i = 0; i < VEX_STRUCT_MAX_DEPTH; i++) {
        iVEXDispatch2 *outer = VEXCreateArrayObject();
        Invoke(outer, u"add", {Bound(chain)});
        // The outer array holds its own reference by now, so the one from the creation is given
        // back.
        chain->Release();
        chain = outer;
    }
    tRef<iVEXDispatch2> root(chain);
    for (const vex_char *mode : {u"", u"b"}) {
        EXPECT_EQ(ErrorOf([&] { Save(root, mode); }), MessageText(VEXRangeError)) << Narrow(mode);
        // The error comes up in the middle of writing, and the stream must still be closed on the
        // way out.
        EXPECT_EQ(Storages.OpenStreams, 0);
    }
    // One level less fits.
    tVEXVariant next = ItemsOf(root)[0];
    Save(next.AsObjectNoAddRef(), u"b");
    EXPECT_EQ(Binary().substr(Header.size(), 9), " 91 91 91");
    tRef<iVEXDispatch2> copy(VEXCreateArrayObject());
    // Copying a structure is bound by the same depth limit as saving it. The copy of the shorter
    // chain then succeeds into the same target.
    EXPECT_EQ(ErrorOf([&] { Invoke(copy, u"assignStruct", {Bound(root)}); }), MessageText(VEXRangeError));
    Invoke(copy, u"assignStruct", {next});
    EXPECT_EQ(VEXGetArrayElementCount(copy), 1);
}
