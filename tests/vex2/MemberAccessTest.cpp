// Member instructions, calls and the built-in members and methods of strings and octets.
#include "VMTestSupport.h"

#include "VEXMessage.h"

#include <climits>

namespace {

// Builds the expected text by putting the name where %1 stands in the message as it currently
// reads, so the expectations follow the message table.
std::u16string MemberNotFoundText(const vex_char *name)
{
    ttstr text(VEXMemberNotFound.GetMessage());
    text.Replace(ttstr(u"%1"), ttstr(name), true);
    return U16(text);
}

// The message of whatever f raises; empty when it raises nothing.
template <typename F>
std::u16string ErrorOf(F f)
{
    // Only eVEX is caught; an exception of another type passes through and fails the test by
    // itself.
    try
    {
        f();
    }
    catch (const eVEX &e)
    {
        return MessageOf(e);
    }
    return std::u16string();
}

class MemberAccessTest : public tVMTest
{
};

} // namespace

TEST(StringMembers, LengthIndexesAndNames)
{
    const std::u16string range(VEXRangeError.GetMessage());
    struct tCase
    {
        tVEXVariant Member;
        std::u16string Value; // when no error
        std::u16string Error;
    };
    // On "abc" the index 3, equal to the length, still reads and gives an empty string, while 4
    // and -1 are out of range. A real is cut to its whole part (1.9 reads index 1), "1x" is read
    // up to its first non-digit, and "0002" is index 2. A digit string too long for an integer is
    // a range error, not a wrapped index. A void member has empty text, so the message carries an
    // empty name.
    const tCase cases[] = {
        {tVEXVariant(u"length"), u"3", u""},
        {tVEXVariant(1), u"b", u""},
        {tVEXVariant(1.9), u"b", u""},
        {tVEXVariant(3), u"", u""},
        {tVEXVariant(u"1x"), u"b", u""},
        {tVEXVariant(u"0002"), u"c", u""},
        {tVEXVariant(4), u"", range},
        {tVEXVariant(-1), u"", range},
        {tVEXVariant(u"99999999999999999999999"), u"", range},
        {tVEXVariant(u"foo"), u"", MemberNotFoundText(u"foo")},
        {tVEXVariant(u"charAt"), u"", MemberNotFoundText(u"charAt")},
        {tVEXVariant(), u"", MemberNotFoundText(u"")},
    };
    tVEXVariant s(u"abc");
    for (const tCase &c : cases)
    {
        tVEXVariant result;
        std::u16string error = ErrorOf([&] { tVEXInterCodeContext::GetStringMember(&result, s, c.Member); });
        EXPECT_EQ(error, c.Error) << "case " << (&c - cases);
        if (c.Error.empty())
        {
            EXPECT_EQ(U16(result), c.Value) << "case " << (&c - cases);
        }
    }
    // Writes are refused: a length or an index is denied access, another name is not there.
    const std::u16string denied(VEXAccessDenyed.GetMessage());
    // The kind of member decides the refusal, not its range: "7a" names index 7, beyond the three
    // characters, and is still denied access instead of giving a range error.
    const std::pair<tVEXVariant, std::u16string> writes[] = {
        {tVEXVariant(u"length"), denied}, {tVEXVariant(0), denied},   {tVEXVariant(2.5), denied},
        {tVEXVariant(u"7a"), denied},     {tVEXVariant(u"x"), MemberNotFoundText(u"x")},
        {tVEXVariant(), MemberNotFoundText(u"")},
    };
    for (const auto &[member, message] : writes)
    {
        // The init-capture copies the member into the lambda, because C++17 does not let a lambda
        // capture a structured binding directly.
        EXPECT_EQ(ErrorOf([&, member = member] { tVEXInterCodeContext::SetStringMember(s, member); }), message);
        EXPECT_EQ(ErrorOf([&, member = member] { tVEXInterCodeContext::SetOctetMember(s, member); }), message);
    }
}

TEST(StringMembers, OctetLengthAndBytes)
{
    // 0xFF has its top bit set, so a byte read as signed would give -1 for index 1 instead of 255.
    const vex_uint8 bytes[] = {1, 0xFF, 0x7F};
    tVEXVariant octet(bytes, 3);
    const std::u16string range(VEXRangeError.GetMessage());
    // Unlike a string, an octet has nothing to read at the index equal to its length: with three
    // bytes, 2 is the last index and 3 is already out of range.
    const std::tuple<tVEXVariant, tTVInteger, std::u16string> cases[] = {
        {tVEXVariant(u"length"), 3, u""}, {tVEXVariant(2), 0x7F, u""},   {tVEXVariant(u"1"), 0xFF, u""},
        {tVEXVariant(3), 0, range},       {tVEXVariant(-1), 0, range},   {tVEXVariant(u"x"), 0, MemberNotFoundText(u"x")},
    };
    for (const auto &[member, value, error] : cases)
    {
        tVEXVariant result;
        EXPECT_EQ(ErrorOf([&, member = member] { tVEXInterCodeContext::GetOctetMember(&result, octet, member); }), error);
        if (error.empty())
        {
            EXPECT_EQ(result.AsInteger(), value);
        }
    }
    // An empty octet has length 0 and no bytes.
    tVEXVariant empty(static_cast<tVEXVariantOctet *>(nullptr));
    tVEXVariant result;
    tVEXInterCodeContext::GetOctetMember(&result, empty, tVEXVariant(u"length"));
    EXPECT_EQ(result.AsInteger(), 0);
    EXPECT_EQ(ErrorOf([&] { tVEXInterCodeContext::GetOctetMember(&result, empty, tVEXVariant(0)); }), range);
}

// The string methods with their argument counts, results and edge cases.
TEST(StringMethods, Results)
{
    struct tCase
    {
        const vex_char *String;
        const vex_char *Method;
        std::vector<tVEXVariant> Args;
        tVEXVariant Expected;
    };
    // The second argument of indexOf is where the search starts: from 3 in "abcabc" the next c is
    // at 5, a start of 6 equals the length and finds nothing, and -100 acts like 0. An empty
    // search text gives -1. For substring the second argument is a count, cut to what remains (2
    // and 100 give "cdef"); a negative start, or a count of 0 or less, gives an empty string. Case
    // changes leave é alone, and trim also drops the control character 1.
    const tCase cases[] = {
        {u"abc", u"charAt", {tVEXVariant(1)}, tVEXVariant(u"b")},
        {u"abc", u"charAt", {tVEXVariant(3)}, tVEXVariant(u"")},
        {u"", u"charAt", {tVEXVariant(0)}, tVEXVariant(u"")},
        {u"abcabc", u"indexOf", {tVEXVariant(u"c"), tVEXVariant(3)}, tVEXVariant(5)},
        {u"abcabc", u"indexOf", {tVEXVariant(u"")}, tVEXVariant(-1)},
        {u"abcabc", u"indexOf", {tVEXVariant(u"c"), tVEXVariant(6)}, tVEXVariant(-1)},
        {u"abcabc", u"indexOf", {tVEXVariant(u"b"), tVEXVariant(-100)}, tVEXVariant(1)},
        {u"abcabc", u"indexOf", {tVEXVariant(u"bca")}, tVEXVariant(1)},
        {u"", u"indexOf", {tVEXVariant(u"a")}, tVEXVariant(-1)},
        {u"aBc-é", u"toUpperCase", {}, tVEXVariant(u"ABC-é")},
        {u"AbC-É", u"toLowerCase", {}, tVEXVariant(u"abc-É")},
        {u"abcdef", u"substring", {tVEXVariant(2), tVEXVariant(100)}, tVEXVariant(u"cdef")},
        {u"abcdef", u"substr", {tVEXVariant(2)}, tVEXVariant(u"cdef")},
        {u"abcdef", u"substring", {tVEXVariant(6)}, tVEXVariant(u"")},
        {u"abcdef", u"substring", {tVEXVariant(-1), tVEXVariant(2)}, tVEXVariant(u"")},
        {u"abcdef", u"substring", {tVEXVariant(1), tVEXVariant(-1)}, tVEXVariant(u"")},
        {u"abcdef", u"substring", {tVEXVariant(1), tVEXVariant(0)}, tVEXVariant(u"")},
        {u"%d|%s", u"sprintf", {tVEXVariant(5), tVEXVariant(u"x")}, tVEXVariant(u"5|x")},
        {u"a\"b\n", u"escape", {}, tVEXVariant(u"a\\\"b\\n")},
        {u"  ab \t", u"trim", {}, tVEXVariant(u"ab")},
        {u"\x01 x\x20", u"trim", {}, tVEXVariant(u"x")},
        {u"   ", u"trim", {}, tVEXVariant(u"")},
        {u"abc", u"reverse", {}, tVEXVariant(u"cba")},
        {u"ab", u"repeat", {tVEXVariant(3)}, tVEXVariant(u"ababab")},
        {u"ab", u"repeat", {tVEXVariant(0)}, tVEXVariant(u"")},
        {u"ab", u"repeat", {tVEXVariant(-2)}, tVEXVariant(u"")},
    };
    for (const tCase &c : cases)
    {
        // The table row is const while the call takes pointers to changeable values, so the
        // arguments are copied. Growing args after the addresses are taken would leave the
        // pointers dangling.
        std::vector<tVEXVariant> args = c.Args;
        std::vector<tVEXVariant *> pointers;
        for (tVEXVariant &a : args)
            pointers.push_back(&a);
        // Filled beforehand with a text that no row expects, so a method that leaves its result
        // alone cannot pass, even where an empty string is expected.
        tVEXVariant result(u"untouched");
        tVEXInterCodeContext::CallStringMethod(c.Method, ttstr(c.String), &result, static_cast<vex_int>(args.size()),
                                               pointers.data());
        EXPECT_TRUE(result.DiscernCompare(c.Expected))
            << Narrow(c.Method) << " case " << (&c - cases) << ": " << Narrow(U16(result));
    }
}

// Wrong argument counts, unknown names, and what happens when the caller wants no result.
TEST(StringMethods, CountsNamesAndNoResult)
{
    const std::u16string badCount(VEXBadParamCount.GetMessage());
    tVEXVariant one(1), two(2), three(3);
    tVEXVariant *args[] = {&one, &two, &three};
    struct tCase
    {
        const vex_char *Method;
        vex_int Count;
        std::u16string Error;
    };
    // A known method with a wrong count gives the parameter error, an unknown name gives member
    // not found. length belongs to the latter, since it is read as a member and cannot be called.
    const tCase cases[] = {
        {u"charAt", 0, badCount},       {u"charAt", 2, badCount},   {u"indexOf", 0, badCount},
        {u"indexOf", 3, badCount},      {u"toUpperCase", 1, badCount}, {u"substring", 0, badCount},
        {u"substr", 3, badCount},       {u"trim", 1, badCount},     {u"reverse", 2, badCount},
        {u"repeat", 0, badCount},       {u"repeat", 2, badCount},   {u"replace", 1, badCount},
        {u"split", 0, badCount},        {u"nosuch", 0, MemberNotFoundText(u"nosuch")},
        {u"length", 0, MemberNotFoundText(u"length")},
    };
    for (const tCase &c : cases)
    {
        tVEXVariant result;
        EXPECT_EQ(ErrorOf([&] { tVEXInterCodeContext::CallStringMethod(c.Method, ttstr(u"abc"), &result, c.Count, args); }),
                  c.Error)
            << Narrow(c.Method) << " with " << c.Count;
    }
    EXPECT_EQ(ErrorOf([&] { tVEXInterCodeContext::CallStringMethod(nullptr, ttstr(u"abc"), nullptr, 0, args); }),
              MemberNotFoundText(u""));

    // Without a result the conversions of charAt, indexOf and substring still happen.
    tRef<iVEXDispatch2> object(VEXCreateCustomObject());
    // An object cannot be converted to an index, so the error it causes shows that the argument is
    // converted even though the result pointer is null.
    tVEXVariant objectValue(object.Get(), nullptr);
    tVEXVariant *objectArg[] = {&objectValue};
    for (const vex_char *method : {u"charAt", u"substring", u"substr"})
        EXPECT_FALSE(ErrorOf([&] { tVEXInterCodeContext::CallStringMethod(method, ttstr(u"abc"), nullptr, 1, objectArg); })
                         .empty())
            << Narrow(method);
    // The string is "%d", so for sprintf the format asks for an argument that is not given; that
    // too raises nothing while no result is wanted.
    for (const vex_char *method : {u"sprintf", u"escape", u"toUpperCase", u"trim", u"reverse"})
        EXPECT_EQ(ErrorOf([&] { tVEXInterCodeContext::CallStringMethod(method, ttstr(u"%d"), nullptr, 0, args); }), u"")
            << Narrow(method);
    // A repetition whose length does not fit a string fails cleanly.
    tVEXVariant huge(static_cast<tTVInteger>(INT32_MAX));
    // INT32_MAX copies of two characters make 4294967294 characters; a length kept in 32 signed
    // bits would wrap to -2.
    tVEXVariant *hugeArg[] = {&huge};
    tVEXVariant result;
    EXPECT_FALSE(ErrorOf([&] { tVEXInterCodeContext::CallStringMethod(u"repeat", ttstr(u"ab"), &result, 1, hugeArg); })
                     .empty());
    // Octets have no methods.
    EXPECT_EQ(ErrorOf([&] { tVEXInterCodeContext::CallOctetMethod(u"anything", nullptr, &result, 0, args); }),
              MemberNotFoundText(u"anything"));
}

TEST(StringMembers, TypeNamesAndInstanceTest)
{
    const std::pair<tVEXVariant, std::u16string> types[] = {
        {tVEXVariant(), u"void"},       {tVEXVariant(1), u"Integer"}, {tVEXVariant(1.5), u"Real"},
        {tVEXVariant(u"s"), u"String"}, {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)), u"Object"},
        {tVEXVariant(reinterpret_cast<const vex_uint8 *>("o"), 1), u"Octet"},
    };
    for (const auto &[value, name] : types)
    {
        tVEXVariant v(value);
        tVEXInterCodeContext::ReplaceWithTypeName(v);
        EXPECT_EQ(U16(v), name);
    }
    // Void is no instance even of Object, and an empty class name does not match.
    const std::tuple<tVEXVariant, const vex_char *, tTVInteger> instances[] = {
        {tVEXVariant(1), u"Number", 1}, {tVEXVariant(u"s"), u"String", 1}, {tVEXVariant(u"s"), u"Number", 0},
        {tVEXVariant(), u"Object", 0},  {tVEXVariant(1), u"", 0},
    };
    for (const auto &[value, name, expected] : instances)
    {
        tVEXVariant v(value);
        tVEXInterCodeContext::InstanceOfTest(tVEXVariant(name), v);
        EXPECT_EQ(v.AsInteger(), expected) << Narrow(name);
    }
}

// typeofd gives "undefined" for a missing member of an object, deld reports failure in its register
// without raising, new on an object that makes nothing leaves %r alone, gpd on a string with a method
// name is refused.
TEST_F(MemberAccessTest, MissingMembersAndFailedOperations)
{
    tRef<iVEXDispatch2> object(VEXCreateCustomObject());
    tVEXVariant one(1);
    object->SetMember(VEX_FLAG_CREATE_MEMBER, u"present", nullptr, &one, object);
    tVEXVariant objectValue(object.Get(), nullptr);

    // The first argument is read from R(-3), the temporaries start at R(1), and K(n) picks entry n
    // of Data.
    tUnitSpec shape;
    shape.ArgCount = 1;
    shape.LocalCount = 1;
    shape.MaxTemp = 8;
    shape.Data = {tVEXVariant(u"missing"), tVEXVariant(u"present"), tVEXVariant(u"was")};
    // Each outcome lands in its own register and the additions join them in R(1), so one returned
    // string shows every step. R(5) is loaded with "was" before new, which makes a write by new
    // visible.
    shape.Code = {VEX_VM_TYPEOFD, R(1), R(-3), K(0),     // "undefined"
                 VEX_VM_TYPEOFD, R(2), R(-3), K(1),     // "Integer"
                 VEX_VM_DELD,    R(3), R(-3), K(0),     // 0
                 VEX_VM_DELD,    R(4), R(-3), K(1),     // 1
                 VEX_VM_CONST,   R(5), K(2),
                 VEX_VM_NEW,     R(5), R(-3), 0,         // an object that makes nothing
                 VEX_VM_ADD, R(1), R(2), VEX_VM_ADD, R(1), R(3), VEX_VM_ADD, R(1), R(4), VEX_VM_ADD, R(1), R(5),
                 VEX_VM_SRV, R(1), VEX_VM_RET};
    // A plain object's CreateInstance without a name answers -1005: new raises.
    try
    {
        Run(Unit(shape), nullptr, {objectValue});
        ADD_FAILURE();
    }
    catch (const eVEXScriptError &e)
    {
        EXPECT_EQ(MessageOf(e), std::u16string(VEXInvalidType.GetMessage()));
    }
    // An object whose creation succeeds without an object.
    class tMakesNothing : public tVEXDispatch
    {
    public:
        // Reports success with a null object, the case in which new has nothing to store and R(5)
        // must stay "was".
        vex_int32 CreateInstance(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 **result, vex_int,
                                 tVEXVariant **, iVEXDispatch2 *) override
        {
            *result = nullptr;
            return VEX_STATUS_OK;
        }
        // Answers present itself and hands other names to the base class, whose refusal of missing
        // is what typeofd turns into "undefined". A null name is tested for before a string is
        // built from it.
        vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            iVEXDispatch2 *objthis) override
        {
            if (name && std::u16string(name) == u"present")
            {
                *result = 1;
                return VEX_STATUS_OK;
            }
            return tVEXDispatch::GetMember(flag, name, hint, result, objthis);
        }
        vex_int32 RemoveMember(vex_uint32, const vex_char *name, vex_uint32 *, iVEXDispatch2 *) override
        {
            // Nothing is removed; the status alone decides what deld writes, 1 for present and 0
            // for missing.
            return std::u16string(name) == u"present" ? VEX_STATUS_OK : VEX_STATUS_MEMBER_NOT_FOUND;
        }
    };
    tRef<iVEXDispatch2> nothing(new tMakesNothing);
    // R(1) grows from "undefined" by "Integer", 0, 1 and "was"; the numbers join as text because
    // R(1) already holds a string.
    EXPECT_EQ(U16(Run(Unit(shape), nullptr, {tVEXVariant(nothing.Get(), nullptr)})), u"undefinedInteger01was");

    // gpd of a method name on a string.
    tUnitSpec onString;
    onString.Data = {tVEXVariant(u"abc"), tVEXVariant(u"charAt")};
    onString.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_GPD, R(2), R(1), K(1), VEX_VM_RET};
    EXPECT_EQ(ErrorOf([&] { Run(Unit(onString)); }), MemberNotFoundText(u"charAt"));
}

// Members named by registers: integers by index, anything else by its text; an integer beyond the
// index range goes by its decimal text instead of being cut to 32 bits.
TEST_F(MemberAccessTest, MembersNamedByRegisters)
{
    tRef<iVEXDispatch2> object(VEXCreateCustomObject());
    tUnitSpec shape;
    shape.ArgCount = 1;
    shape.LocalCount = 1;
    shape.MaxTemp = 6;
    // 4294967303 is 2^32 + 7, so cut to 32 bits it would become 7 and hit the member that the
    // first store made. The text "7" reaches the same member as the integer 7.
    shape.Data = {tVEXVariant(7), tVEXVariant(u"seven"), tVEXVariant(static_cast<tTVInteger>(4294967303LL)),
                 tVEXVariant(u"big"), tVEXVariant(u"7")};
    // spie takes the object, the register with the name and the register with the value, and makes
    // the member if it is not there yet.
    shape.Code = {VEX_VM_CONST, R(1), K(0), VEX_VM_CONST, R(2), K(1), VEX_VM_SPIE, R(-3), R(1), R(2),  // o[7] = "seven"
                 VEX_VM_CONST, R(3), K(2), VEX_VM_CONST, R(4), K(3), VEX_VM_SPIE, R(-3), R(3), R(4),  // o[4294967303] = "big"
                 VEX_VM_CONST, R(5), K(4), VEX_VM_GPI, R(6), R(-3), R(5),                              // o["7"]
                 VEX_VM_SRV, R(6), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape), nullptr, {tVEXVariant(object.Get(), nullptr)})), u"seven");
    tVEXVariant big;
    EXPECT_EQ(object->GetMember(0, u"4294967303", nullptr, &big, object), VEX_STATUS_OK);
    EXPECT_EQ(U16(big), u"big");
    tVEXVariant cut;
    EXPECT_EQ(object->GetMember(0, u"7", nullptr, &cut, object), VEX_STATUS_OK);
    EXPECT_EQ(U16(cut), u"seven") << "not overwritten by the large index";
}

// The operator member forms apply their operation through the object's OperateMember and store the
// new value; the property form works through a property object.
TEST_F(MemberAccessTest, OperatorsOnMembers)
{
    tRef<iVEXDispatch2> object(VEXCreateCustomObject());
    tVEXVariant ten(10);
    object->SetMember(VEX_FLAG_CREATE_MEMBER, u"n", nullptr, &ten, object);
    tRef<tTestProperty> property(new tTestProperty(tVEXVariant(100)));

    tUnitSpec shape;
    shape.ArgCount = 2;
    shape.LocalCount = 2;
    shape.MaxTemp = 6;
    // The name n is there twice: entry 0 is used directly by the pd forms, entry 2 is loaded into
    // a register for the pi form.
    shape.Data = {tVEXVariant(u"n"), tVEXVariant(5), tVEXVariant(u"n")};
    // Each form stores the new value and also copies it to its first operand, where 0 drops it.
    // R(2) therefore keeps 15 while n moves on to 16 and 80, and R(5) keeps 95 while the property
    // goes on to 94. R(1), the 5, is the right-hand value of addpd, mulpi and subp.
    shape.Code = {VEX_VM_CONST,  R(1), K(1),
                 VEX_VM_ADDPD,  R(2), R(-3), K(0), R(1),   // n += 5 -> 15
                 VEX_VM_INCPD,  0,    R(-3), K(0),         // n++ -> 16, no result
                 VEX_VM_CONST,  R(3), K(2),
                 VEX_VM_MULPI,  R(4), R(-3), R(3), R(1),   // n *= 5 -> 80
                 VEX_VM_SUBP,   R(5), R(-4), R(1),         // property: 100 - 5
                 VEX_VM_DECP,   0,    R(-4),               // property: 94
                 VEX_VM_ADD,    R(2), R(4),                // 15 + 80
                 VEX_VM_ADD,    R(2), R(5),                // + 95
                 VEX_VM_SRV,    R(2), VEX_VM_RET};
    tVEXVariant result = Run(Unit(shape), nullptr,
                             {tVEXVariant(object.Get(), nullptr), tVEXVariant(property.Get(), nullptr)});
    EXPECT_EQ(result.AsInteger(), 15 + 80 + 95);
    tVEXVariant n;
    object->GetMember(0, u"n", nullptr, &n, object);
    EXPECT_EQ(n.AsInteger(), 80);
    EXPECT_EQ(property->Value.AsInteger(), 94);
}

// getp and setp read and write through a property object; calli names the member by a register's text.
TEST_F(MemberAccessTest, PropertiesAndComputedCalls)
{
    tRef<tTestProperty> property(new tTestProperty(tVEXVariant(u"old")));
    std::u16string called;
    DefineFunction(u"target", [&](tVEXVariant *result, vex_int, tVEXVariant **params, iVEXDispatch2 *) {
        called = U16(*params[0]);
        *result = tVEXVariant(u"returned");
        return VEX_STATUS_OK;
    });
    tUnitSpec shape;
    shape.ArgCount = 1;
    shape.LocalCount = 1;
    shape.MaxTemp = 6;
    shape.Data = {tVEXVariant(u"new"), tVEXVariant(u"tar"), tVEXVariant(u"get")};
    // getp runs before setp, so R(1) still holds "old" after the property has become "new"; the
    // call passes it and the last addition appends it to "returned". calli takes the result
    // register, the object, the register with the name, the argument count and the argument.
    // Functions made by DefineFunction are found through R(-2).
    shape.Code = {VEX_VM_GETP,  R(1), R(-3),                  // "old"
                 VEX_VM_CONST, R(2), K(0), VEX_VM_SETP, R(-3), R(2),
                 VEX_VM_CONST, R(3), K(1), VEX_VM_CONST, R(4), K(2), VEX_VM_ADD, R(3), R(4),  // "target"
                 VEX_VM_CALLI, R(5), R(-2), R(3), 1, R(1),   // target("old")
                 VEX_VM_ADD,   R(5), R(1),
                 VEX_VM_SRV,   R(5), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape), nullptr, {tVEXVariant(property.Get(), nullptr)})), u"returnedold");
    EXPECT_EQ(called, u"old");
    EXPECT_EQ(U16(property->Value), u"new");
    EXPECT_EQ(property->Writes, 1);
}

// A call whose result register also holds the function: the function is held for the call.
TEST_F(MemberAccessTest, CallResultOverwritesTheCallee)
{
    bool deleted = false;
    DefineFunction(u"make", [&](tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        auto *function = new tTestFunction(
            [&](tVEXVariant *inner, vex_int, tVEXVariant **, iVEXDispatch2 *) {
                *inner = tVEXVariant(u"replaced");
                // The result is written first and the flag tested after it: if that write dropped
                // the last reference to the running function, it would show here.
                EXPECT_FALSE(deleted) << "the callee is alive while it runs";
                return VEX_STATUS_OK;
            },
            &deleted);
        // SetObject takes its own reference, so releasing the one from creation leaves the result
        // as the only owner; otherwise deleted would stay false at the end.
        result->SetObject(function, nullptr);
        function->Release();
        return VEX_STATUS_OK;
    });
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"make")};
    // calld puts the new function into R(1), then call uses R(1) both as the function and as the
    // place for the result.
    shape.Code = {VEX_VM_CALLD, R(1), R(-2), K(0), 0, VEX_VM_CALL, R(1), R(1), 0, VEX_VM_SRV, R(1), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape))), u"replaced");
    EXPECT_TRUE(deleted) << "released once the call was over";
}
