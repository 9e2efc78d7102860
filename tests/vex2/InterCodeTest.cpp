/*
 * Exercises code units through their whole life: construction for a compile or from loaded arrays,
 * emission of words and constants, lookup of source positions, finalizing, and the compile
 * messages that go with them. Units are built on a tFakeCodeUnitBlock, whose public fields (unit
 * list, reference count, lexer position, console lines) a test sets beforehand or reads
 * afterwards. Words go in through EmitWord and constants through AddData, and the unit's own
 * fields and lookups show what was stored. The block has to outlive its units, since a unit that
 * goes away takes itself off the block's list, so blocks are declared before the units.
 */
#include "CodeUnitTestSupport.h"
#include "ObjectTestSupport.h"

#include "VEXGlobalStringMap.h"
#include "VEXInterCode.h"
#include "VEXError.h"
#include "VEXMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Copies by length and not up to a terminator, so a zero unit inside the text would take part in
// the comparison.
std::u16string Text(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

// Null becomes a visible marker, because building a std::u16string from a null pointer is
// undefined. A missing name then shows up as an ordinary failed comparison.
std::u16string Str(const vex_char *s)
{
    return s ? std::u16string(s) : std::u16string(u"<null>");
}

using Unit = tUnitHolder;

// The returned holder takes over the reference that comes with new. The parent is passed as a
// plain pointer, and the tests declare parents before their children so that the children go
// first.
Unit MakeUnit(tVEXInterCodeContext *parent, const vex_char *name, tVEXContextType kind, tFakeCodeUnitBlock &block)
{
    return Unit(new tVEXInterCodeContext(parent, name, kind, &block));
}

// Bits is the base-2 logarithm of the member table size, so a class with 3 bits gets 8 slots and a
// function with 1 bit gets 2. The values 8 and 255 match none of the eight kinds above them in the
// table and must fall back to "unknown", with 0 bits and 2 reserved registers.
TEST(CodeUnitKinds, NamesTableBitsAndReservedRegisters)
{
    const struct
    {
        tVEXContextType Kind;
        const char16_t *Name;
        vex_int Bits, Reserved;
    } cases[] = {
        {VEX_CONTEXT_TOP_LEVEL, u"top level script", 0, 2},
        {VEX_CONTEXT_FUNCTION, u"function", 1, 2},
        {VEX_CONTEXT_EXPR_FUNCTION, u"function expression", 1, 2},
        {VEX_CONTEXT_PROPERTY, u"property", 1, 0},
        {VEX_CONTEXT_PROPERTY_SETTER, u"property setter", 0, 2},
        {VEX_CONTEXT_PROPERTY_GETTER, u"property getter", 0, 2},
        {VEX_CONTEXT_CLASS, u"class", 3, 2},
        {VEX_CONTEXT_SUPER_CLASS_GETTER, u"super class getter proxy", 0, 2},
        {static_cast<tVEXContextType>(8), u"unknown", 0, 2},
        {static_cast<tVEXContextType>(255), u"unknown", 0, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.Kind));
        EXPECT_EQ(Str(tVEXInterCodeContext::GetContextTypeName(c.Kind)), c.Name);
        EXPECT_EQ(tVEXInterCodeContext::GetMemberTableBits(c.Kind), c.Bits);
        EXPECT_EQ(tVEXInterCodeContext::GetReservedRegisters(c.Kind), c.Reserved);
    }
}

TEST(CodeUnit, CompileTimeConstructorStartsEmptyAndJoinsItsBlock)
{
    // Declared outside the inner scope so that its list and count can still be read once the units
    // are gone.
    tFakeCodeUnitBlock block;
    {
        Unit top = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
        EXPECT_EQ(block.RefCount, 1); // the top-level unit holds no reference
        Unit func = MakeUnit(top.get(), u"f", VEX_CONTEXT_FUNCTION, block);
        Unit prop = MakeUnit(top.get(), u"p", VEX_CONTEXT_PROPERTY, block);
        // The block starts with one reference; the function and the property add one each, the
        // top-level unit none: 1 + 2 = 3.
        EXPECT_EQ(block.RefCount, 3);
        ASSERT_EQ(block.Units.size(), 3u);
        EXPECT_EQ(block.Units[1], func.get());

        EXPECT_EQ(func->GetParentContext(), top.get());
        EXPECT_EQ(func->GetOwnerBlock(), &block);
        EXPECT_EQ(Str(func->GetName()), u"f");
        EXPECT_EQ(top->GetName(), nullptr);
        EXPECT_EQ(func->TempBase, 1);
        EXPECT_EQ(func->LastSourcePos, -1);
        EXPECT_EQ(func->RestArgIndex, -1);
        EXPECT_EQ(func->CodeLength, 0);
        EXPECT_EQ(func->Code, nullptr);
        EXPECT_EQ(func->Positions, nullptr);
        EXPECT_EQ(func->Data, nullptr);
        EXPECT_EQ(func->MaxTempRegister, 0);
        EXPECT_EQ(func->RegistrationPoint, 0);
        EXPECT_FALSE(func->PositionsSorted);
        EXPECT_EQ(func->ReservedRegisters, 2);
        // A property never runs code: no registers are reserved.
        EXPECT_EQ(prop->ReservedRegisters, 0);
        // The frame is locals + highest temporary + 1 + reserved registers. With nothing reserved
        // this gives 1 + 2 + 1 = 4; a kind that reserves 2 registers would come to 6 with the same
        // counts.
        prop->LocalCount = 1;
        prop->MaxTempRegister = 2;
        EXPECT_EQ(prop->GetFrameSize(), 1 + 2 + 1);

        // The unit keeps its own copy of the name.
        vex_char name[] = u"g";
        Unit g = MakeUnit(top.get(), name, VEX_CONTEXT_FUNCTION, block);
        name[0] = u'h';
        EXPECT_EQ(Str(g->GetName()), u"g");
        g.reset();
        EXPECT_EQ(block.RefCount, 3);
    }
    // Every unit left the block's list; only the units other than the top level released it.
    EXPECT_TRUE(block.Units.empty());
    EXPECT_EQ(block.RefCount, 1);
}

// The constructor of a class unit already emits code: three instructions of 3, 3 and 2 words that
// refer to the class name as constant 0. Code compiled for the class body therefore starts at word
// 8, not at 0.
TEST(CodeUnit, ClassStartsWithItsPrologue)
{
    tFakeCodeUnitBlock block;
    // Has to be set before the class unit is built, because the constructor reads the lexer
    // position while it emits the prologue.
    block.LexerPosition = 42;
    Unit top = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    Unit cls = MakeUnit(top.get(), u"Box", VEX_CONTEXT_CLASS, block);

    const vex_int32 expected[] = {VEX_VM_CONST, R(1), K(0), VEX_VM_ADDCI, R(-1), R(1), VEX_VM_CL, R(1)};
    // An ASSERT, since the memcmp below would read past the emitted words if there were fewer than
    // 8.
    ASSERT_EQ(cls->CodeLength, 8);
    EXPECT_EQ(std::memcmp(cls->Code, expected, sizeof(expected)), 0);
    // Equal to the code length at this moment: the registration point lies directly behind the
    // prologue.
    EXPECT_EQ(cls->RegistrationPoint, 8);
    EXPECT_GE(cls->MaxTempRegister, 1);
    // Only the first word carries a position: the lexer's.
    ASSERT_EQ(cls->PositionCount, 1);
    EXPECT_EQ(cls->Positions[0].CodePos, 0);
    EXPECT_EQ(cls->Positions[0].SourcePos, 42);
    ASSERT_EQ(cls->PendingDataCount, 1);
    EXPECT_EQ(cls->PendingData[0]->Type(), VEX_TYPE_STRING);
    EXPECT_EQ(Text(ttstr(cls->PendingData[0]->AsStringNoAddRef())), u"Box");
}

// An accessor is described by the name of its parent property, not by its own: the getter named
// "getter" and the setter without a name both read "size". The qualified form goes one step
// further up and puts the class in front, giving "Box.size". Functions get no such prefix, and a
// unit without a name is described by its kind alone.
TEST(CodeUnit, DescriptionsNameTheKindAndThePropertyOfAccessors)
{
    tFakeCodeUnitBlock block;
    Unit top = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    Unit cls = MakeUnit(top.get(), u"Box", VEX_CONTEXT_CLASS, block);
    Unit prop = MakeUnit(cls.get(), u"size", VEX_CONTEXT_PROPERTY, block);
    Unit getter = MakeUnit(prop.get(), u"getter", VEX_CONTEXT_PROPERTY_GETTER, block);
    Unit setter = MakeUnit(prop.get(), nullptr, VEX_CONTEXT_PROPERTY_SETTER, block);
    Unit func = MakeUnit(top.get(), u"f", VEX_CONTEXT_FUNCTION, block);
    Unit anon = MakeUnit(func.get(), nullptr, VEX_CONTEXT_EXPR_FUNCTION, block);

    const struct
    {
        tVEXInterCodeContext *U;
        const char16_t *KindAndName, *Qualified;
    } cases[] = {
        {top.get(), u"(top level script)", u"(top level script)"},
        {cls.get(), u"(class) Box", u"(class) Box"},
        {prop.get(), u"(property) size", u"(property) Box.size"},
        {getter.get(), u"(property getter) size", u"(property getter) Box.size"},
        {setter.get(), u"(property setter) size", u"(property setter) Box.size"},
        {func.get(), u"(function) f", u"(function) f"},
        {anon.get(), u"(function expression)", u"(function expression)"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(Narrow(Text(c.U->DescribeKindAndName())));
        EXPECT_EQ(Text(c.U->DescribeKindAndName()), c.KindAndName);
        EXPECT_EQ(Text(c.U->DescribeQualified()), c.Qualified);
    }
}

// The size is 1 shifted left by the bits of the kind: 0 bits give 1 slot, 1 bit gives 2 and 3 bits
// give 8.
TEST(CodeUnit, MemberTableSizeFollowsTheKind)
{
    tFakeCodeUnitBlock block;
    Unit top = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    Unit func = MakeUnit(top.get(), u"f", VEX_CONTEXT_FUNCTION, block);
    Unit cls = MakeUnit(top.get(), u"C", VEX_CONTEXT_CLASS, block);
    EXPECT_EQ(top->GetMemberTableSize(), 1u);
    EXPECT_EQ(func->GetMemberTableSize(), 2u);
    EXPECT_EQ(cls->GetMemberTableSize(), 8u);
    // Members are named through SetMember only.
    tVEXVariant one(1);
    EXPECT_EQ(func->SetMemberByStringRecord(0, ttstr(u"x").AsVariantStringNoAddRef(), &one, func.get()),
              VEX_STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(func->SetMember(VEX_FLAG_CREATE_MEMBER, u"x", nullptr, &one, func.get()), VEX_STATUS_OK);
}

// Finalizing (invalidating) a unit frees what it compiled, leaves the block and drops its links,
// while the object itself lives on until its last reference goes.
TEST(CodeUnit, FinalizeFreesTheCompiledDataAndLeavesTheBlock)
{
    tFakeCodeUnitBlock block;
    Unit top = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    Unit prop = MakeUnit(top.get(), u"p", VEX_CONTEXT_PROPERTY, block);
    // Kept as a plain pointer and not in a holder, because the test gives up its own reference
    // below; a holder would keep the getter alive after the property's link is dropped.
    tVEXInterCodeContext *getter = new tVEXInterCodeContext(prop.get(), nullptr, VEX_CONTEXT_PROPERTY_GETTER, &block);
    VEXSetContextLink(prop->GetterContext, getter);
    getter->Release(); // the property's link is the last reference
    EXPECT_EQ(getter->GetRefCount(), 1);

    bool constantDeleted = false, hookCalled = false;
    tTestFunction *held = new tTestFunction(nullptr, &constantDeleted);
    // Once the test releases its own reference, the constant list holds the only one left, so the
    // flag tells exactly when that list is freed.
    prop->AddData(tVEXVariant(static_cast<iVEXDispatch2 *>(held)));
    held->Release();
    tTestFunction *hook = new tTestFunction([&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        hookCalled = true;
        return VEX_STATUS_OK;
    });
    tVEXVariant hookValue(static_cast<iVEXDispatch2 *>(hook));
    hook->Release();
    prop->SetMember(VEX_FLAG_CREATE_MEMBER, u"finalize", nullptr, &hookValue, prop.get());
    hookValue.Clear();
    // A node, an open scope and a word with a position give the finalizer something to free. On a
    // fresh unit the checks for null and empty below would pass without any work being done.
    prop->NewNode0(VEX_TK_CONSTANT);
    prop->Locals.PushScope();
    prop->EmitWord(VEX_VM_NOP, 3);
    // One for the block itself, one for the property and one for its getter.
    EXPECT_EQ(block.RefCount, 3);

    EXPECT_EQ(prop->InvalidateMember(0, nullptr, nullptr, prop.get()), VEX_STATUS_TRUE);
    EXPECT_FALSE(hookCalled); // a unit never calls a script finalize method
    EXPECT_TRUE(constantDeleted);
    EXPECT_EQ(prop->GetterContext, nullptr);
    EXPECT_EQ(prop->Code, nullptr);
    EXPECT_EQ(prop->CodeLength, 0);
    EXPECT_EQ(prop->PendingData, nullptr);
    EXPECT_EQ(prop->Positions, nullptr);
    EXPECT_TRUE(prop->OwnedNodes.empty());
    EXPECT_EQ(prop->Locals.Depth(), 0);
    // The getter went with the link (and released the block); the property left the block too.
    EXPECT_EQ(block.Units, (std::vector<tVEXInterCodeContext *>{top.get()}));
    EXPECT_EQ(block.RefCount, 1);
    EXPECT_EQ(prop->GetOwnerBlock(), nullptr);
    // The name and the kind outlast finalizing, so a finalized unit can still be described.
    EXPECT_EQ(Text(prop->DescribeKindAndName()), u"(property) p");

    // The top-level unit leaves the list without releasing the block.
    EXPECT_EQ(top->InvalidateMember(0, nullptr, nullptr, top.get()), VEX_STATUS_TRUE);
    EXPECT_TRUE(block.Units.empty());
    EXPECT_EQ(block.RefCount, 1);
    EXPECT_EQ(top->GetOwnerBlock(), &block);
}

TEST(CodeUnit, FrozenConstantsGoWithTheUnit)
{
    tFakeCodeUnitBlock block;
    bool deleted = false;
    tTestFunction *held = new tTestFunction(nullptr, &deleted);
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    // The unit takes over an array put into Data and destroys it along with itself. The object
    // sits in slot 1, so its deletion shows that elements behind the first are destroyed as well.
    unit->Data = new tVEXVariant[2];
    unit->DataCount = 2;
    unit->Data[1] = static_cast<iVEXDispatch2 *>(held);
    held->Release();
    EXPECT_FALSE(deleted);
    unit.reset();
    EXPECT_TRUE(deleted);
}

// ---------------------------------------------------------------------------------------------------
// Emission and positions

TEST(CodeUnitEmission, WordsOfOneSourcePositionShareOnePair)
{
    // EmitWord returns the index of the word it stored. A pair is added only when the source
    // position differs from the last one, and a position of -1 adds none and leaves LastSourcePos
    // alone. Five words thus leave the pairs (0, 10) and (3, 20).
    tFakeCodeUnitBlock block;
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    for (vex_int i = 0; i < 3; i++)
        EXPECT_EQ(unit->EmitWord(100 + i, 10), i);
    unit->EmitWord(103, 20);
    unit->EmitWord(104, -1);

    ASSERT_EQ(unit->PositionCount, 2);
    EXPECT_EQ(unit->Positions[0].CodePos, 0);
    EXPECT_EQ(unit->Positions[0].SourcePos, 10);
    EXPECT_EQ(unit->Positions[1].CodePos, 3);
    EXPECT_EQ(unit->Positions[1].SourcePos, 20);
    EXPECT_EQ(unit->LastSourcePos, 20);
    EXPECT_EQ(unit->CodeLength, 5);
    EXPECT_EQ(unit->Code[4], 104);

    // A lookup takes the last pair whose code position is not above the one asked for: 2 falls to
    // the pair at 0 and gives 10, while 4, emitted without a position, falls to the pair at 3 and
    // gives 20. Positions before the first pair or beyond the end of the code are accepted and get
    // the nearest pair.
    const struct
    {
        vex_int CodePos, SourcePos;
    } lookups[] = {{-5, 10}, {0, 10}, {2, 10}, {3, 20}, {4, 20}, {5, 20}, {1000, 20}};
    for (const auto &l : lookups)
        EXPECT_EQ(unit->CodePosToSourcePos(l.CodePos), l.SourcePos) << l.CodePos;
    // A new unit starts with this flag false; it is set by the time the lookups have run.
    EXPECT_TRUE(unit->PositionsSorted);
}

// Without pairs the array is never allocated, and lookups answer 0 instead of failing, even for a
// position beyond the five words.
TEST(CodeUnitEmission, WordsWithoutPositionsLeaveNoPairs)
{
    tFakeCodeUnitBlock block;
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    for (vex_int i = 0; i < 5; i++)
        unit->EmitWord(i, -1);
    EXPECT_EQ(unit->Positions, nullptr);
    for (vex_int pos : {0, 3, 99})
        EXPECT_EQ(unit->CodePosToSourcePos(pos), 0);
    EXPECT_EQ(unit->FindLineStartCodePos(3), 0);
}

// Capacity goes up in steps of 256, so the 257th entry takes it to 512. Reading every entry back
// shows that growing kept the earlier contents.
TEST(CodeUnitEmission, ArraysGrowBy256)
{
    tFakeCodeUnitBlock block;
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    for (vex_int i = 0; i < 257; i++)
        unit->EmitWord(i, i); // a new position for every word
    EXPECT_EQ(unit->CodeCapacity, 512);
    EXPECT_EQ(unit->PositionCapacity, 512);
    EXPECT_EQ(unit->PositionCount, 257);
    for (vex_int i = 0; i < 257; i++)
    {
        ASSERT_EQ(unit->Code[i], i);
        ASSERT_EQ(unit->CodePosToSourcePos(i), i);
    }
    // The values all differ, so no two of them are merged into one constant and 300 calls give 300
    // entries.
    for (vex_int i = 0; i < 300; i++)
        unit->AddData(tVEXVariant(static_cast<vex_int64>(i)));
    EXPECT_EQ(unit->PendingDataCount, 300);
    EXPECT_EQ(unit->PendingDataCapacity, 512);
}

// Unsorted pairs (as completion may leave them) are sorted before the first lookup.
TEST(CodeUnitEmission, LookupSortsThePairsFirst)
{
    tFakeCodeUnitBlock block;
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    // The words carry no positions, so the unit has no pair array yet and the assignment below
    // overwrites no allocation. Nine words keep the code positions asked for, up to 8, inside the
    // code.
    for (vex_int i = 0; i < 9; i++)
        unit->EmitWord(0, -1);
    unit->Positions = new tVEXSourcePosPair[3]{{6, 60}, {0, 5}, {3, 30}};
    unit->PositionCount = unit->PositionCapacity = 3;
    unit->PositionsSorted = false;
    EXPECT_EQ(unit->CodePosToSourcePos(4), 30);
    EXPECT_EQ(unit->CodePosToSourcePos(8), 60);
    EXPECT_EQ(unit->CodePosToSourcePos(1), 5);
    // The unit's own array was reordered, not a copy. In sorted order (0, 5), (3, 30), (6, 60),
    // position 4 belongs to the second pair.
    EXPECT_EQ(unit->Positions[0].CodePos, 0);
}

TEST(CodeUnitEmission, FindLineStartCodePosFindsTheFirstWordOfTheLine)
{
    // Lines start at 0, 10, 20 and 30.
    tFakeCodeUnitBlock block(u"line zero\nline one.\nline two.\nline three");
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    unit->EmitWord(0, 2);  // code 0: line 0
    unit->EmitWord(0, 12); // code 1: line 1
    unit->EmitWord(0, -1);
    unit->EmitWord(0, 15); // code 3: line 1
    unit->EmitWord(0, 25); // code 4: line 2
    unit->EmitWord(0, 11); // code 5: line 1 again (a loop's test compiled at its end)

    EXPECT_EQ(unit->FindLineStartCodePos(0), 0);
    EXPECT_EQ(unit->FindLineStartCodePos(3), 1);
    EXPECT_EQ(unit->FindLineStartCodePos(5), 1);
    EXPECT_EQ(unit->FindLineStartCodePos(4), 4);
}

TEST(CodeUnitEmission, DescribePositionJoinsTheBlockAndTheUnit)
{
    tFakeCodeUnitBlock block(u"a\nb\nc");
    Unit top = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
    Unit func = MakeUnit(top.get(), u"f", VEX_CONTEXT_FUNCTION, block);
    func->EmitWord(VEX_VM_NOP, 2);
    func->EmitWord(VEX_VM_NOP, 4);
    EXPECT_EQ(Text(func->DescribePosition(1)), u"test.vex(3)[(function) f]");
    EXPECT_EQ(Text(top->DescribePosition(0)), u"test.vex(1)[(top level script)]");
}

// Errors raised at a code position find the unit's block and description through the host's hooks.
TEST(CodeUnitEmission, HostHooksReachTheUnit)
{
    tFakeCodeUnitBlock block(u"a\nb");
    Unit func = MakeUnit(nullptr, u"f", VEX_CONTEXT_FUNCTION, block);
    func->EmitWord(VEX_VM_NOP, 0);
    func->EmitWord(VEX_VM_NOP, 2);
    tVEXScriptHostHooks hooks;
    VEXFillCodeUnitHooks(hooks);
    EXPECT_EQ(hooks.GetContextBlock(func.get()), nullptr); // the stand-in block has no script block
    EXPECT_EQ(hooks.CodePosToSourcePos(func.get(), 1), 2);
    EXPECT_EQ(Text(hooks.DescribeContextPosition(func.get(), 1)), u"test.vex(2)[(function) f]");
}

// ---------------------------------------------------------------------------------------------------
// Constants

class CodeUnitData : public ::testing::Test
{
protected:
    // Interning of string constants needs the map; without one, mapping hands back its argument
    // and equal texts would keep separate records.
    void SetUp() override { VEXAddRefGlobalStringMap(); }
    // The fixture's members are destroyed only after TearDown, so the unit is let go here by hand,
    // while the map that shares its strings still exists.
    void TearDown() override
    {
        unit.reset();
        VEXReleaseGlobalStringMap();
    }
    // Must stay above the unit: members are initialized in order of declaration, and the unit's
    // initializer uses the block.
    tFakeCodeUnitBlock block;
    Unit unit = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, block);
};

// AddData compares a new value with the 20 newest constants only. The value 1 sits at index 0, and
// with 19 newer entries it is still found. The value 200 takes index 20 and pushes it out of
// reach, so the next 1 is stored again at index 21, which makes 22 constants. Finding a constant
// does not renew its place in the window.
TEST_F(CodeUnitData, EqualValuesWithinTheWindowShareOneConstant)
{
    vex_int one = unit->AddData(tVEXVariant(1));
    EXPECT_EQ(unit->AddData(tVEXVariant(1)), one);
    for (vex_int i = 0; i < 19; i++)
        unit->AddData(tVEXVariant(static_cast<vex_int64>(100 + i)));
    // 19 newer constants: the first is still within the window of 20.
    EXPECT_EQ(unit->AddData(tVEXVariant(1)), one);
    unit->AddData(tVEXVariant(static_cast<vex_int64>(200)));
    EXPECT_EQ(unit->AddData(tVEXVariant(1)), 21);
    EXPECT_EQ(unit->PendingDataCount, 22);
}

// Comparing with == would merge 0.0 and -0.0 and lose the sign, so the bits decide, and the type
// keeps 0, 0.0 and the text "0" apart. The second pass must return the same indices; it can,
// because seven values fit in the window of 20.
TEST_F(CodeUnitData, SameValueMeansSameTypeAndSameBits)
{
    const tVEXVariant values[] = {tVEXVariant(0.0), tVEXVariant(-0.0), tVEXVariant(0), tVEXVariant(u"0"),
                                  tVEXVariant(), tVEXVariant(1.5), tVEXVariant(u"")};
    for (std::size_t i = 0; i < std::size(values); i++)
        EXPECT_EQ(unit->AddData(values[i]), static_cast<vex_int>(i));
    for (std::size_t i = 0; i < std::size(values); i++)
        EXPECT_EQ(unit->AddData(values[i]), static_cast<vex_int>(i));
    EXPECT_TRUE(std::signbit(static_cast<vex_real>(*unit->PendingData[1])));
}

TEST_F(CodeUnitData, StringsAreInterned)
{
    ttstr a(u"member"), b(u"mem");
    b += u"ber"; // another record with the same text
    ASSERT_NE(a.AsVariantStringNoAddRef(), b.AsVariantStringNoAddRef());
    vex_int ia = unit->AddData(tVEXVariant(a));
    EXPECT_EQ(unit->AddData(tVEXVariant(b)), ia);
    // A third record with the same text asks the map for the shared one. The stored constant must
    // point to that record, not merely hold equal text.
    ttstr interned = VEXMapGlobalStringMap(ttstr(u"member"));
    EXPECT_EQ(unit->PendingData[ia]->AsStringNoAddRef(), interned.AsVariantStringNoAddRef());
}

// ---------------------------------------------------------------------------------------------------
// The loader constructor

TEST(CodeUnitLoader, AdoptsTheStoredFields)
{
    tFakeCodeUnitBlock block(u"x\ny");
    auto positions = std::make_unique<tVEXSourcePosPair[]>(2);
    positions[0] = {0, 0};
    positions[1] = {1, 2};
    auto data = std::make_unique<tVEXVariant[]>(1);
    data[0] = tVEXVariant(7);
    auto code = std::make_unique<vex_int32[]>(3);
    code[0] = VEX_VM_SRV;
    code[1] = R(0);
    code[2] = VEX_VM_RET;
    // Taken before the arrays are moved into the constructor, which leaves the unique pointers
    // empty. Comparing these addresses later shows that the unit adopted the arrays and did not
    // copy them.
    tVEXSourcePosPair *pairs = positions.get();
    vex_int32 *words = code.get();

    // The numbers go in by position: after the pairs come the rest argument index, first unnamed
    // argument, argument count, highest temporary, reserved registers, locals and data count.
    // Neighbouring values differ, so two swapped neighbours would show in the checks below.
    Unit holder(new tVEXInterCodeContext(&block, u"f", {4, 9}, 2, std::move(positions), 1, 2, 3, 4, 2, 5, 1,
                                         std::move(data), 3, std::move(code), VEX_CONTEXT_FUNCTION));
    tVEXInterCodeContext &unit = *holder;
    // The loader registers the unit and references the block itself.
    EXPECT_TRUE(block.Units.empty());
    EXPECT_EQ(block.RefCount, 1);

    EXPECT_EQ(unit.Positions, pairs);
    EXPECT_EQ(unit.Code, words);
    EXPECT_EQ(unit.CodeLength, 3);
    // The capacity equals the length, so a loaded unit has no spare room behind its code.
    EXPECT_EQ(unit.CodeCapacity, 3);
    EXPECT_EQ(unit.PositionCount, 2);
    EXPECT_TRUE(unit.PositionsSorted);
    EXPECT_EQ(unit.RestArgIndex, 1);
    EXPECT_EQ(unit.FirstUnnamedArg, 2);
    EXPECT_EQ(unit.ArgCount, 3);
    EXPECT_EQ(unit.MaxTempRegister, 4);
    EXPECT_EQ(unit.ReservedRegisters, 2);
    EXPECT_EQ(unit.LocalCount, 5);
    EXPECT_EQ(unit.DataCount, 1);
    EXPECT_EQ(static_cast<vex_int64>(unit.Data[0]), 7);
    EXPECT_EQ(unit.SuperClassEntryPoints, (std::vector<vex_int>{4, 9}));
    EXPECT_EQ(unit.PendingData, nullptr);
    EXPECT_EQ(unit.GetParentContext(), nullptr);
    EXPECT_EQ(Text(unit.DescribeKindAndName()), u"(function) f");
    // Word 2 has no pair of its own and falls to the pair (1, 2), which gives source position 2.
    EXPECT_EQ(unit.CodePosToSourcePos(2), 2);
}

// A positive count with a null array and a negative length both make the constructor throw. Zero
// counts with null arrays are valid and give an empty unit.
TEST(CodeUnitLoader, CountsWithoutTheirArraysAreRefused)
{
    tFakeCodeUnitBlock block;
    auto load = [&](vex_int positionCount, vex_int codeLength) {
        Unit unit(new tVEXInterCodeContext(&block, nullptr, {}, positionCount, nullptr, -1, 0, 0, 0, 2, 0, 0, nullptr,
                                           codeLength, nullptr, VEX_CONTEXT_FUNCTION));
    };
    EXPECT_THROW(load(2, 0), eVEXError);
    EXPECT_THROW(load(0, -1), eVEXError);
    EXPECT_THROW(load(0, 3), eVEXError);
    EXPECT_NO_THROW(load(0, 0));
}

// ---------------------------------------------------------------------------------------------------
// Compile errors and warnings

TEST(CompileDiagnostics, ErrorsAreCountedPrintedWithTheLineAndTheFirstIsRecorded)
{
    tFakeCodeUnitBlock block(u"a;\nb;\nc;\n");
    block.LexerPosition = 7; // line 2 (0-based)
    EXPECT_EQ(VEXReportCompileError(u"first", &block, 3), 0);
    VEXReportCompileError(u"second", &block, -1);
    // A message that begins with "syntax error" is put in place of %1 in the general syntax error
    // text; other messages are printed unchanged.
    VEXReportCompileError(u"syntax error, unexpected x", &block, 0);
    VEXReportCompileError(u"syntax", &block, 0); // shorter than the words syntax error: taken as it is

    EXPECT_EQ(block.ErrorCount, 4);
    EXPECT_EQ(block.FirstError, u"first");
    EXPECT_EQ(block.FirstErrorPosition, 3);
    // Built from the message object, so the test does not depend on its wording, only on it
    // containing %1; without that, replace would throw.
    std::u16string wrapped = VEXSyntaxError.GetMessage();
    wrapped.replace(wrapped.find(u"%1"), 2, u"syntax error, unexpected x");
    ASSERT_EQ(block.Console.size(), 4u);
    EXPECT_EQ(block.Console[0], u"first at test.vex line 2");
    EXPECT_EQ(block.Console[1], u"second at test.vex line 3");
    EXPECT_EQ(block.Console[2], wrapped + u" at test.vex line 1");
    EXPECT_EQ(block.Console[3], u"syntax at test.vex line 1");

    // A block without a name gives the line alone.
    tFakeCodeUnitBlock unnamed(u"a;\nb;\n", nullptr);
    VEXReportCompileError(u"first", &unnamed, 3);
    EXPECT_EQ(unnamed.Console, std::vector<std::u16string>{u"first at line 2"});
}

TEST(CompileDiagnostics, ParserMessagesComeFromTheSystemCodePageAtTheLexerPosition)
{
    tFakeCodeUnitBlock block(u"x\ny");
    block.LexerPosition = 2;
    block.LineOffset = 10;
    VEXReportParserError("syntax error", &block);
    std::u16string wrapped = VEXSyntaxError.GetMessage();
    wrapped.replace(wrapped.find(u"%1"), 2, u"syntax error");
    ASSERT_EQ(block.Console.size(), 1u);
    EXPECT_EQ(block.Console[0], wrapped + u" at test.vex line 12");
    EXPECT_EQ(block.FirstError, wrapped);
    EXPECT_EQ(block.FirstErrorPosition, 2);
}

TEST(CompileDiagnostics, WarningsNameTheBlockAndAreNotCounted)
{
    tFakeCodeUnitBlock named(u"a\nb\nc");
    tFakeCodeUnitBlock unnamed(u"a\nb\nc", nullptr);
    named.LexerPosition = unnamed.LexerPosition = 4;
    Unit a = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, named);
    Unit b = MakeUnit(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, unnamed);
    a->OutputWarning(u"careful", 2);
    a->OutputWarning(nullptr, -1);
    b->OutputWarning(u"careful", 2);
    std::u16string warning = VEXWarning.GetMessage();
    EXPECT_EQ(named.Console, (std::vector<std::u16string>{warning + u"careful at test.vex line 2",
                                                           warning + u" at test.vex line 3"}));
    EXPECT_EQ(unnamed.Console, (std::vector<std::u16string>{warning + u"careful at line 2"}));
    EXPECT_EQ(named.ErrorCount, 0);
}

} // namespace
