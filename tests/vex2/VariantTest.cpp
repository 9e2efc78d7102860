// The variant: representation, references, conversions, text forms and the byte form.
#include "VariantTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The script number reader at the start of a text (the expression form carries a trailing comment).
bool ReadNumber(const vex_char *text, tVEXVariant &out)
{
    const vex_char *p = text;
    // The end position left in p is dropped, so success means that a number was read at the start
    // and says nothing about the text behind it.
    return VEXParseNumber(out, &p);
}

} // namespace

// --- References --------------------------------------------------------------------------------------

TEST(Variant, ObjectReferencesFollowCopiesAndAssignments)
{
    // A counting object starts with one reference of its own, so the expected numbers are one
    // higher than the references held by values: 2 with a alone, 3 with b, 4 once c shares the
    // closure as well.
    tCountingObject obj, objthis;
    {
        tVEXVariant a(&obj, &objthis);
        EXPECT_EQ(obj.Count, 2);
        EXPECT_EQ(objthis.Count, 2);
        tVEXVariant b(a);
        EXPECT_EQ(obj.Count, 3);
        tVEXVariant c;
        c = b;
        EXPECT_EQ(obj.Count, 4);
        EXPECT_EQ(objthis.Count, 4);
        c = a; // self-assignment of the same closure changes nothing
        EXPECT_EQ(obj.Count, 4);
        // Overwriting the closure with an integer must give up the references that c held.
        c = tVEXVariant(static_cast<tTVInteger>(5));
        EXPECT_EQ(obj.Count, 3);
        // Moving hands the references over without touching the counts and leaves the source void,
        // so its destructor has nothing to release.
        tVEXVariant moved(std::move(b));
        EXPECT_EQ(obj.Count, 3);
        EXPECT_EQ(b.Type(), VEX_TYPE_VOID);

        // AsObject adds a reference that the caller must give back, while the two NoAddRef
        // accessors below leave the counts alone.
        iVEXDispatch2 *o = a.AsObject();
        EXPECT_EQ(o, &obj);
        EXPECT_EQ(obj.Count, 4);
        o->Release();
        EXPECT_EQ(a.AsObjectNoAddRef(), &obj);
        EXPECT_EQ(a.AsObjectThisNoAddRef(), &objthis);
        EXPECT_EQ(obj.Count, 3);
        // The call adds a reference to both the object and its this object, and cl.Release() takes
        // back that pair. The references that the value itself holds stay in place.
        tVEXVariantClosure &cl = a.AsObjectClosure();
        EXPECT_EQ(obj.Count, 4);
        EXPECT_EQ(objthis.Count, 4);
        cl.Release();

        // The conversion to an object pointer adds a reference, also on a constant value.
        const tVEXVariant &constant = a;
        iVEXDispatch2 *converted = constant;
        EXPECT_EQ(converted, &obj);
        EXPECT_EQ(obj.Count, 4);
        converted->Release();
        const tVEXVariant integer(static_cast<tTVInteger>(1));
        ExpectConvertError([&] { iVEXDispatch2 *p = integer; (void)p; }, integer, VEX_TYPE_OBJECT);
    }
    // With the scope closed the values are destroyed, and just the objects' own references may
    // remain. A higher count here means a leak, a lower one a double release.
    EXPECT_EQ(obj.Count, 1);
    EXPECT_EQ(objthis.Count, 1);
}

TEST(Variant, SelfAssignmentKeepsContentAlive)
{
    tCountingObject obj;
    tVEXVariant o(&obj);
    tVEXVariant &oref = o;
    // Releasing the old content before taking the new would drop the value's own reference first.
    // The count has to stay at 2: the object's own reference and the one held by o.
    o = oref;
    EXPECT_EQ(obj.Count, 2);
    EXPECT_EQ(o.AsObjectNoAddRef(), &obj);

    // This text is longer than the 21 characters a record holds inline, so an early release would
    // free a separate buffer as well.
    tVEXVariant s(u"a text long enough to leave the inline storage");
    tVEXVariant &sref = s;
    s = sref;
    EXPECT_EQ(Text(s), u"a text long enough to leave the inline storage");

    const vex_uint8 bytes[] = {1, 2, 3};
    tVEXVariant oct(bytes, 3);
    tVEXVariant &octref = oct;
    oct = octref;
    ASSERT_NE(oct.AsOctetNoAddRef(), nullptr);
    EXPECT_EQ(oct.AsOctetNoAddRef()->GetData()[2], 3);
}

// Code run by the release of the old content (a finalizer) must never see it half-released.
TEST(Variant, ReleaseRunsAfterTheNewContentIsInPlace)
{
    tVEXVariant holder;
    // Starts at a type that the callback must not see, so reading void afterwards proves that the
    // callback ran and that the value had already been cleared.
    tVEXVariantType seen = VEX_TYPE_OBJECT;
    auto *obj = new tCountingObject;
    obj->Heap = true;
    obj->OnLastRelease = [&] { seen = holder.Type(); };
    holder = obj;
    obj->Release(); // the value holds the only reference now
    holder.Clear();
    EXPECT_EQ(seen, VEX_TYPE_VOID);

    obj = new tCountingObject;
    obj->Heap = true;
    tTVInteger seenvalue = 0;
    // The callback reads the holder in the middle of the assignment. It gets 42 only if the new
    // integer was stored before the old object was released, since reading an object as an integer
    // would raise.
    obj->OnLastRelease = [&] { seenvalue = holder.AsInteger(); };
    holder = obj;
    obj->Release();
    holder = static_cast<tTVInteger>(42);
    EXPECT_EQ(seenvalue, 42);
}

TEST(Variant, ChangeClosureObjThis)
{
    tCountingObject obj, t1, t2;
    tVEXVariant v(&obj, &t1);
    // The this object alone is exchanged: t1 loses the value's reference and t2 gains one, while
    // the object itself stays in the closure.
    v.ChangeClosureObjThis(&t2);
    EXPECT_EQ(t1.Count, 1);
    EXPECT_EQ(t2.Count, 2);
    EXPECT_EQ(v.AsObjectThisNoAddRef(), &t2);
    v.ChangeClosureObjThis(nullptr);
    EXPECT_EQ(t2.Count, 1);
    tVEXVariant i(static_cast<tTVInteger>(1));
    // An integer has no closure to change. The count checked afterwards shows that the failed call
    // did not keep a reference to t1.
    ExpectConvertError([&] { i.ChangeClosureObjThis(&t1); }, i, VEX_TYPE_OBJECT);
    EXPECT_EQ(t1.Count, 1);
}

// --- Conversions -------------------------------------------------------------------------------------

TEST(Variant, AsInteger)
{
    tCountingObject obj;
    // Reals truncate toward zero, and those without a 64-bit integer value, such as 1e30, NaN and
    // infinity, give VEX_INTEGER_MIN. Text is read as far as it forms a number, so "-12abc" gives
    // -12 and "abc" gives 0, while "1e3" passes through a real to 1000.
    const struct { tVEXVariant v; tTVInteger expected; } cases[] = {
        {tVEXVariant(-2.7), -2},
        {tVEXVariant(2.7), 2},
        {tVEXVariant(1e30), VEX_INTEGER_MIN},
        {tVEXVariant(kNaN), VEX_INTEGER_MIN},
        {tVEXVariant(-kInf), VEX_INTEGER_MIN},
        {tVEXVariant(u"0x10"), 16},
        {tVEXVariant(u"-12abc"), -12},
        {tVEXVariant(u"1e3"), 1000},
        {tVEXVariant(u"abc"), 0},
        {tVEXVariant(u""), 0},
        {tVEXVariant(), 0},
        {tVEXVariant(true), 1},
        {tVEXVariant(static_cast<vex_int32>(-7)), -7},
    };
    for (const auto &c : cases) EXPECT_EQ(c.v.AsInteger(), c.expected) << Describe(c.v);
    // The conversion to vex_int keeps the low 32 bits: 0x1234567890 loses its leading 0x12.
    EXPECT_EQ(static_cast<vex_int>(tVEXVariant(0x1234567890LL)), 0x34567890);

    tVEXVariant o(&obj);
    ExpectConvertError([&] { (void)o.AsInteger(); }, o, VEX_TYPE_INTEGER);
    tVEXVariant oct(reinterpret_cast<const vex_uint8 *>("ab"), 2);
    ExpectConvertError([&] { (void)oct.AsInteger(); }, oct, VEX_TYPE_INTEGER);
}

TEST(Variant, AsRealAndAsNumber)
{
    EXPECT_EQ(tVEXVariant(u"1.5").AsReal(), 1.5);
    // A hexadecimal real: 0x1.8 is 1.5, and p1 multiplies it by 2 to the power of 1, giving 3.0.
    EXPECT_EQ(tVEXVariant(u"0x1.8p1").AsReal(), 3.0);
    EXPECT_EQ(tVEXVariant().AsReal(), 0.0);
    EXPECT_EQ(tVEXVariant(static_cast<tTVInteger>(3)).AsReal(), 3.0);

    // AsNumber picks the type from the content: text without a fraction becomes an integer, "1.5"
    // a real, and both void and unreadable text the integer 0.
    const struct { tVEXVariant v; tVEXVariant expected; } numbers[] = {
        {tVEXVariant(), tVEXVariant(static_cast<tTVInteger>(0))},
        {tVEXVariant(u"12"), tVEXVariant(static_cast<tTVInteger>(12))},
        {tVEXVariant(u"1.5"), tVEXVariant(1.5)},
        {tVEXVariant(u"zz"), tVEXVariant(static_cast<tTVInteger>(0))},
        {tVEXVariant(2.5), tVEXVariant(2.5)},
    };
    for (const auto &c : numbers) {
        // The destination starts out with a string so that the test also covers replacing content
        // that has to be released.
        tVEXVariant out(u"previous");
        c.v.AsNumber(out);
        ExpectSame(out, c.expected, Describe(c.v));
        tVEXVariant self(c.v); // a value may be converted into itself
        self.AsNumber(self);
        ExpectSame(self, c.expected, Describe(c.v));
    }

    tCountingObject obj;
    tVEXVariant o(&obj), out;
    // AsNumber would accept either kind of number, so its error names two wanted types, whereas
    // AsReal names just the real.
    ExpectConvertError([&] { o.AsNumber(out); }, o, VEX_TYPE_INTEGER, VEX_TYPE_REAL);
    ExpectConvertError([&] { (void)o.AsReal(); }, o, VEX_TYPE_REAL);
}

TEST(Variant, AsString)
{
    // Whole reals are written without a fraction, so 1.0 gives "1", but negative zero is written
    // as "-0.0" to keep its sign. Infinity and NaN come out as words.
    const struct { tVEXVariant v; const char16_t *text; } cases[] = {
        {tVEXVariant(static_cast<tTVInteger>(-5)), u"-5"},
        {tVEXVariant(VEX_INTEGER_MIN), u"-9223372036854775808"},
        {tVEXVariant(1.0), u"1"},
        {tVEXVariant(0.1), u"0.1"},
        {tVEXVariant(1e20), u"1e+20"},
        {tVEXVariant(-0.0), u"-0.0"},
        {tVEXVariant(kNaN), u"NaN"},
        {tVEXVariant(-kInf), u"-Infinity"},
        {tVEXVariant(), u""},
        {tVEXVariant(u"text"), u"text"},
    };
    for (const auto &c : cases) {
        tVEXVariantString *rec = c.v.AsString();
        EXPECT_EQ(RecordText(rec), c.text);
        // A void value gives a null record, for which there is nothing to release. Where a record
        // is returned, the caller owns one reference.
        if (rec) rec->Release();
    }
    EXPECT_EQ(tVEXVariant().AsString(), nullptr);

    tCountingObject obj, objthis;
    tVEXVariant o(&obj, &objthis);
    tVEXVariantString *rec = o.AsString();
    std::u16string expected = u"(object " + PointerText(&obj) + u":" + PointerText(&objthis) + u")";
    EXPECT_EQ(RecordText(rec), expected);
    rec->Release();

    tVEXVariant oct(reinterpret_cast<const vex_uint8 *>("ab"), 2);
    ExpectConvertError([&] { (void)oct.AsString(); }, oct, VEX_TYPE_STRING);
}

// While object tracking is on, the object text names each object's recorded type.
TEST(Variant, ObjectTextWithTrackedTypes)
{
    // The lookup is a lambda without captures, and such a lambda can name these objects only
    // because they are static.
    static tCountingObject obj, objthis;
    VEXSetTrackedTypeLookup([](iVEXDispatch2 *o) { return o == &obj ? ttstr(u"Layer") : ttstr(); });
    std::u16string text = AdoptText(VEXObjectToString(tVEXVariantClosure(&obj, &objthis)));
    // The lookup is global state, so it is reset before the checks. A leftover one would change
    // the object texts in later tests.
    VEXSetTrackedTypeLookup(nullptr);
    EXPECT_EQ(text, u"(object " + PointerText(&obj) + u"[Layer]:" + PointerText(&objthis) + u")");
    EXPECT_EQ(AdoptText(VEXObjectToString(tVEXVariantClosure(&obj, &objthis))),
              u"(object " + PointerText(&obj) + u":" + PointerText(&objthis) + u")");
}

TEST(Variant, StringAccessorsAndOctets)
{
    tVEXVariant s(u"hello");
    EXPECT_EQ(std::u16string(s.GetString()), u"hello");
    // The hint is reached through a pointer into the string record, so the constant and the plain
    // accessor must both give the address that the record itself reports.
    ASSERT_NE(s.GetHint(), nullptr);
    EXPECT_EQ(s.GetHint(), s.AsStringNoAddRef()->GetHint());
    const tVEXVariant &constant = s;
    EXPECT_EQ(constant.GetHint(), s.GetHint());
    tVEXVariant empty(u"");
    // An empty string value holds no record, and therefore both its text and its hint are null
    // pointers, although its type is still string.
    EXPECT_EQ(empty.GetString(), nullptr);
    EXPECT_EQ(empty.GetHint(), nullptr);
    EXPECT_EQ(tVEXVariant().AsStringNoAddRef(), nullptr);

    tVEXVariant i(static_cast<tTVInteger>(3));
    ExpectConvertError([&] { (void)i.GetString(); }, i, VEX_TYPE_STRING);
    ExpectConvertError([&] { (void)i.AsStringNoAddRef(); }, i, VEX_TYPE_STRING);
    ExpectConvertError([&] { (void)i.AsOctet(); }, i, VEX_TYPE_OCTET);
    // Void converts to an absent octet, given as null, while the integer above raises an error.
    EXPECT_EQ(tVEXVariant().AsOctet(), nullptr);

    const vex_uint8 bytes[] = {9, 8};
    tVEXVariant oct(bytes, 2);
    tVEXVariantOctet *o = oct.AsOctet();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetLength(), 2u);
    // AsOctet added a reference for the caller, which is given back here; oct keeps its own.
    o->Release();
    EXPECT_EQ(tVEXVariant(bytes, 0).AsOctetNoAddRef(), nullptr);
}

TEST(Variant, InPlaceConversions)
{
    tCountingObject obj;
    {
        tVEXVariant v;
        // Void does not become an object. A value that already has the object type passes, even
        // when its pointer is null.
        ExpectConvertError([&] { v.ToObject(); }, v, VEX_TYPE_OBJECT);
        tVEXVariant nullobj(static_cast<iVEXDispatch2 *>(nullptr));
        nullobj.ToObject();
        EXPECT_EQ(nullobj.Type(), VEX_TYPE_OBJECT);
        EXPECT_FALSE(static_cast<bool>(nullobj));

        // The failed ToObject above left v void, so this converts void to a string: the type
        // changes, but there is no record behind it.
        v.ToString();
        EXPECT_EQ(v.Type(), VEX_TYPE_STRING);
        EXPECT_EQ(v.GetString(), nullptr);

        tVEXVariant o(&obj);
        o.ToString();
        EXPECT_EQ(obj.Count, 1); // both references released
        EXPECT_EQ(Text(o), u"(object " + PointerText(&obj) + u":" + PointerText(nullptr) + u")");

        tVEXVariant r(2.5);
        r.ToString();
        EXPECT_EQ(Text(r), u"2.5");

        const vex_uint8 bytes[] = {1};
        tVEXVariant oct(bytes, 1);
        ExpectConvertError([&] { oct.ToString(); }, oct, VEX_TYPE_STRING);
        // The octet must keep its type after the failed conversion, so a caller that catches the
        // error still has the old value.
        EXPECT_EQ(oct.Type(), VEX_TYPE_OCTET);
        oct.ToOctet();
        EXPECT_EQ(oct.Type(), VEX_TYPE_OCTET);
        tVEXVariant v2;
        v2.ToOctet();
        EXPECT_EQ(v2.Type(), VEX_TYPE_OCTET);
        EXPECT_EQ(v2.AsOctetNoAddRef(), nullptr);
        tVEXVariant s(u"x");
        ExpectConvertError([&] { s.ToOctet(); }, s, VEX_TYPE_OCTET);

        tVEXVariant n(u"42");
        // The same value is taken from text to integer to real in two steps, each of which
        // replaces the content in place.
        n.ToInteger();
        ExpectSame(n, tVEXVariant(static_cast<tTVInteger>(42)), "ToInteger");
        n.ToReal();
        ExpectSame(n, tVEXVariant(42.0), "ToReal");
        tVEXVariant o2(&obj);
        ExpectConvertError([&] { o2.ToInteger(); }, o2, VEX_TYPE_INTEGER);
        EXPECT_EQ(o2.Type(), VEX_TYPE_OBJECT);
    }
    EXPECT_EQ(obj.Count, 1);
}

TEST(Variant, ConversionErrorMessages)
{
    // The general message names the wanted type (or two, joined with "/"); the to-object message has
    // no type. The value's own text may contain a placeholder and is inserted untouched.
    const vex_uint8 bytes[] = {0xAB};
    tVEXVariant oct(bytes, 1);
    try {
        (void)oct.AsString();
        FAIL();
    } catch (const eVEXVariantError &e) {
        // The expected message is put together with %2 filled in before %1. In the second block
        // the value's own text is "%2", and the other order would replace it with int/real.
        ttstr expected(VEXVariantConvertError.GetMessage());
        expected.Replace(ttstr(u"%2"), ttstr(u"string"), true);
        expected.Replace(ttstr(u"%1"), ttstr(u"(octet)<% AB %>"), true);
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), std::u16string(expected.c_str()));
    }
    tVEXVariant tricky(u"%2");
    try {
        VEXThrowVariantConvertError(tricky, VEX_TYPE_INTEGER, VEX_TYPE_REAL);
    } catch (const eVEXVariantError &e) {
        ttstr expected(VEXVariantConvertError.GetMessage());
        expected.Replace(ttstr(u"%2"), ttstr(u"int/real"), true);
        expected.Replace(ttstr(u"%1"), ttstr(u"(string)\"%2\""), true);
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), std::u16string(expected.c_str()));
    }
    try {
        VEXThrowNullAccess();
    } catch (const eVEXVariantError &) {
        // This handler stands ahead of the one for eVEXError, so a null access raised as a variant
        // error is reported here instead of being accepted below.
        ADD_FAILURE() << "null access is a plain engine error";
    } catch (const eVEXError &e) {
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), std::u16string(VEXNullAccess.GetMessage()));
    }
}

TEST(Variant, StringToNumberFunctions)
{
    EXPECT_EQ(VEXStringToInteger(u"0x10"), 16);
    // The text is read as a number first and then truncated, so "2.9" gives 2 and not a failure.
    EXPECT_EQ(VEXStringToInteger(u"2.9"), 2);
    EXPECT_EQ(VEXStringToInteger(u"nope"), 0);
    // A null pointer is accepted and reads as 0, like text that holds no number.
    EXPECT_EQ(VEXStringToInteger(nullptr), 0);
    EXPECT_EQ(VEXStringToReal(u"0.25"), 0.25);
    EXPECT_EQ(VEXStringToReal(u"7"), 7.0);
    EXPECT_EQ(VEXStringToReal(u""), 0.0);
}

// The string record and the string class read numbers and take value texts through the value layer.
TEST(Variant, StringMembersThroughValues)
{
    tVEXVariant text(u"0x10");
    const tVEXVariantString *rec = text.AsStringNoAddRef();
    EXPECT_EQ(rec->ToInteger(), 16);
    EXPECT_EQ(rec->ToReal(), 16.0);
    EXPECT_EQ(ttstr(u"2.5").AsInteger(), 2);
    EXPECT_EQ(ttstr().AsInteger(), 0);
    tVEXVariant n;
    rec->ToNumber(n);
    ExpectSame(n, tVEXVariant(static_cast<tTVInteger>(16)), "ToNumber");
    tVEXVariant self(u"1.5"); // the destination may own the record being read
    // Storing the number releases the string that self held, so the digits must have been read
    // before the destination is overwritten.
    self.AsStringNoAddRef()->ToNumber(self);
    ExpectSame(self, tVEXVariant(1.5), "ToNumber into its owner");
    tVEXVariant word(u"word");
    word.AsStringNoAddRef()->ToNumber(n);
    ExpectSame(n, tVEXVariant(static_cast<tTVInteger>(0)), "ToNumber of a word");

    EXPECT_EQ(std::u16string(ttstr(tVEXVariant(-2.5)).c_str()), u"-2.5");
    EXPECT_TRUE(ttstr(tVEXVariant()).IsEmpty());
    EXPECT_EQ(ttstr(text).AsVariantStringNoAddRef(), rec); // shares the record
}

TEST(Variant, RealTextForms)
{
    // The form is a sign, one leading digit, 13 hexadecimal digits of fraction and a binary
    // exponent. For example, -2.5 is -1.25 * 2^1, and 0.25 is 4/16, hence -0x1.4 and p1. The
    // smallest subnormal, bit pattern 1, is written with a leading 1 and the exponent -1074 rather
    // than with a leading 0.
    const struct { double v; const char16_t *hex; } cases[] = {
        {1.0, u"0x1.0000000000000p0"},
        {-2.5, u"-0x1.4000000000000p1"},
        {kInf, u"+Infinity"},
        {std::bit_cast<double>(vex_uint64{1}), u"0x1.0000000000000p-1074"},
    };
    for (const auto &c : cases) {
        tVEXVariantString *rec = VEXRealToHexString(c.v);
        EXPECT_EQ(RecordText(rec), c.hex);
        rec->Release();
    }
    tVEXVariantString *rec = VEXRealToString(123.456);
    EXPECT_EQ(RecordText(rec), u"123.456");
    rec->Release();
    rec = VEXIntegerToString(0);
    EXPECT_EQ(RecordText(rec), u"0");
    rec->Release();
}

// Script values never take the process locale's decimal separator.
TEST(Variant, RealTextIgnoresTheLocale)
{
    tNumericLocale comma;
    // Without a locale that uses a comma, the checks below would pass without showing anything, so
    // the test is skipped instead of succeeding.
    if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale could be set up: " << comma.Why();
    tVEXVariant r(2.5);
    EXPECT_EQ(AdoptText(r.AsString()), u"2.5");
    EXPECT_EQ(AdoptText(tVEXVariant(0.125).AsString()), u"0.125");
    // Covers the reading direction as well: a reader that expected a comma would stop after the 2
    // and return 2.0.
    EXPECT_EQ(tVEXVariant(u"2.5").AsReal(), 2.5);
}

// --- Byte form ---------------------------------------------------------------------------------------

TEST(Variant, ByteForm)
{
    // Appends a 32-bit word with the lowest byte first, so word(b, 4) adds the bytes 4, 0, 0, 0.
    auto word = [](std::vector<vex_uint8> &b, vex_uint32 w) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<vex_uint8>(w >> (8 * i)));
    };
    // The constructor moves the cursor past what it read, and here it must end exactly at the end
    // of the data. A form that reads too little would otherwise go unnoticed.
    auto read = [](const std::vector<vex_uint8> &b) {
        const vex_uint8 *cursor = b.data();
        tVEXVariant v(&cursor, b.data() + b.size());
        EXPECT_EQ(cursor, b.data() + b.size());
        return v;
    };

    std::vector<vex_uint8> b;
    word(b, 0xFFFFFF00); // only the low byte is the tag
    ExpectSame(read(b), tVEXVariant(), "void");

    b.clear();
    word(b, 4);
    // The value after tag 4 is a 64-bit two's complement integer, lowest byte first: 0xFE followed
    // by seven 0xFF bytes is -2.
    for (vex_uint8 x : {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) b.push_back(x);
    ExpectSame(read(b), tVEXVariant(static_cast<tTVInteger>(-2)), "integer");

    b.clear();
    word(b, 5);
    double d = -0.5;
    vex_uint8 raw[8];
    // The eight bytes after tag 5 are the double's own memory image, copied with memcpy so that no
    // digits are converted and the aliasing rules are kept.
    std::memcpy(raw, &d, 8);
    b.insert(b.end(), raw, raw + 8);
    ExpectSame(read(b), tVEXVariant(-0.5), "real");

    b.clear();
    // Tag 2 is followed by the length in 16-bit units, a further word that is 0 here, and then the
    // characters without a terminator.
    word(b, 2);
    word(b, 2);
    word(b, 0);
    for (char16_t ch : u"hi") {
        // The loop over the literal also visits its closing zero, which is not part of the stored
        // text.
        if (!ch) break;
        b.push_back(static_cast<vex_uint8>(ch));
        b.push_back(0);
    }
    EXPECT_EQ(Text(read(b)), u"hi");

    b.clear();
    word(b, 3);
    word(b, 2);
    b.push_back(0xCA);
    b.push_back(0xFE);
    tVEXVariant oct = read(b);
    ASSERT_EQ(oct.Type(), VEX_TYPE_OCTET);
    EXPECT_EQ(oct.AsOctetNoAddRef()->GetData()[1], 0xFE);

    tCountingObject obj;
    b.clear();
    word(b, 1);
    // Tag 1 carries two raw pointers, the object and its this object, in the size used by the
    // running process. Such data is therefore meaningful only inside that process.
    iVEXDispatch2 *ptrs[2] = {&obj, nullptr};
    const auto *pb = reinterpret_cast<const vex_uint8 *>(ptrs);
    b.insert(b.end(), pb, pb + sizeof(ptrs));
    {
        tVEXVariant o = read(b);
        EXPECT_EQ(o.AsObjectNoAddRef(), &obj);
        // The value read from the bytes takes a reference of its own and gives it back at the end
        // of the scope, although the bytes themselves hold none.
        EXPECT_EQ(obj.Count, 2);
    }
    EXPECT_EQ(obj.Count, 1);

    // Truncated data and unknown tags raise instead of reading past the end.
    const std::vector<std::vector<vex_uint8>> bad = {
        {4, 0, 0},
        {4, 0, 0, 0, 1, 2, 3},
        {5, 0, 0, 0, 1},
        {9, 0, 0, 0},
        {2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 'a', 0},
    };
    for (const auto &data : bad) {
        // The rows cut the data at different places: inside the tag, after 3 of the 8 integer
        // bytes, after 1 byte of the real, and in a string that announces 5 characters but brings
        // 1. Tag 9 is complete but unknown.
        const vex_uint8 *cursor = data.data();
        EXPECT_THROW(tVEXVariant(&cursor, data.data() + data.size()), eVEXError) << data.size();
    }
}

// --- Expression text round trip ----------------------------------------------------------------------

namespace {

// A real value written as a script expression reads back as the very same value: every bit of every
// finite double and of the infinities, and a NaN as a NaN (a NaN's payload has no text). The number
// text never depends on the locale, so the round trip is run once under a comma-decimal LC_NUMERIC.
void RoundTripRandomReals(int count)
{
    // The fixed seed gives the same sequence on each run, so a reported value can be produced
    // again.
    std::mt19937_64 rng(20261214);
    for (int i = 0; i < count; i++) {
        vex_uint64 bits = rng();
        // Random bits alone would hardly ever hit a zero, an infinity or a subnormal, so five of
        // the eight residues force a special group. The remaining three, 0, 6 and 7, use the
        // random bits as they are.
        switch (i % 8) {
        case 1: bits &= 0x800FFFFFFFFFFFFFull; break;                   // subnormals (and zeros)
        case 2: bits &= 0x8000000000000000ull | (rng() & 0xFF); break;  // the smallest subnormals
        case 3: bits = (bits & 0x8000000000000000ull) | 0x7FF0000000000000ull; break; // infinities
        case 4: bits &= 0x8000000000000000ull; break;                   // +0.0 and -0.0
        case 5: bits = 0x7FF8000000000000ull; break;                    // the NaN scripts make
        default: break;                                                 // anything, NaN payloads included
        }
        const tVEXVariant value(std::bit_cast<double>(bits));
        ttstr text = VEXVariantToExpressionString(value);
        tVEXVariant back;
        // The ASSERT forms return from this function at the first mismatch, which keeps one defect
        // from printing a flood of failures. They also require the function to return void.
        ASSERT_TRUE(ReadNumber(text.c_str(), back)) << Narrow(text.c_str());
        // The value must come back as a real: a whole number such as 2.0 written without a mark of
        // its type would read back as an integer.
        ASSERT_EQ(back.Type(), VEX_TYPE_REAL) << Narrow(text.c_str());
        // A NaN with other bits is just required to come back as some NaN. The one pattern that
        // scripts make goes on to the bitwise check and must return unchanged.
        if (std::isnan(value.AsReal()) && bits != 0x7FF8000000000000ull) {
            ASSERT_TRUE(std::isnan(back.AsReal())) << Narrow(text.c_str());
            continue;
        }
        // Ordinary equality would accept 0.0 for -0.0 and reject NaN against itself, so the
        // comparison by bits is used.
        ASSERT_TRUE(value.DiscernCompareStrictReal(back)) << Narrow(text.c_str()) << " read back as "
                                                          << Describe(back);
    }
}

} // namespace

TEST(Variant, ExpressionTextRoundTripOfRandomReals)
{
    RoundTripRandomReals(1000000);
}

TEST(Variant, ExpressionTextRoundTripUnderCommaDecimalLocale)
{
    tNumericLocale comma;
    // The skip keeps a machine without such a locale from reporting a success that merely repeated
    // the previous test.
    if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale could be set up: " << comma.Why();
    RoundTripRandomReals(1000000);
}

// --- Descriptions ------------------------------------------------------------------------------------

TEST(Variant, ReadableAndExpressionForms)
{
    tCountingObject obj;
    const vex_uint8 bytes[] = {0x0A, 0x1B, 0xFF};
    // The limit applies to the readable form alone; the expression form takes none. With a limit
    // of 5 the text keeps 2 characters and adds three dots, giving "(i...", while a limit of 2 has
    // no room for dots and simply cuts to "(i". A real is written in hexadecimal with its decimal
    // text as a comment, except that negative zero stays "-0.0".
    const struct { tVEXVariant v; vex_int max; const char16_t *readable; const char16_t *expression; } cases[] = {
        {tVEXVariant(), 512, u"(void)", u"void"},
        {tVEXVariant(static_cast<tTVInteger>(12345)), 512, u"(int)12345", u"12345"},
        {tVEXVariant(static_cast<tTVInteger>(12345)), 5, u"(i...", u"12345"},
        {tVEXVariant(static_cast<tTVInteger>(12345)), 2, u"(i", u"12345"},
        {tVEXVariant(1.5), 512, u"(real)1.5", u"0x1.8000000000000p0 /* 1.5 */"},
        {tVEXVariant(-0.0), 512, u"(real)-0.0", u"-0.0 /* -0.0 */"},
        {tVEXVariant(u"a\"b\n"), 512, u"(string)\"a\\\"b\\n\"", u"\"a\\\"b\\n\""},
        {tVEXVariant(bytes, 3), 512, u"(octet)<% 0A 1B FF %>", u"<% 0A 1B FF %>"},
        {tVEXVariant(bytes, 0), 512, u"(octet)<%  %>", u"<%  %>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(std::u16string(VEXVariantToReadableString(c.v, c.max).c_str()), c.readable);
        EXPECT_EQ(std::u16string(VEXVariantToExpressionString(c.v).c_str()), c.expression);
    }
    tVEXVariant o(&obj);
    EXPECT_EQ(std::u16string(VEXVariantToReadableString(o, 512).c_str()),
              u"(object)(object " + PointerText(&obj) + u":" + PointerText(nullptr) + u")");
    // An object cannot be written as a script expression, which shows as an empty text and not as
    // an error.
    EXPECT_TRUE(VEXVariantToExpressionString(o).IsEmpty());

    std::u16string longtext(600, u'x');
    // The temporary string lives to the end of this statement, long enough for its characters to
    // be copied into cut. Of the 512 characters allowed, 509 are content and the last three are
    // the dots.
    std::u16string cut = VEXVariantToReadableString(tVEXVariant(longtext.c_str()), 512).c_str();
    EXPECT_EQ(cut.size(), 512u);
    EXPECT_EQ(cut.substr(509), u"...");

    EXPECT_EQ(std::u16string(VEXVariantTypeToTypeString(VEX_TYPE_INTEGER)), u"int");
    // The cast makes a type number outside the known ones, which must give a fallback name instead
    // of reading past a table.
    EXPECT_EQ(std::u16string(VEXVariantTypeToTypeString(static_cast<tVEXVariantType>(9))), u"unknown");
}
