// A member read by constant name that the loop serves through its remembered lookup still rebuilds a
// member table made before the last rehash, as the object's own read does: the first read after the
// rehash gives the table its size for the members it holds.
#include "EngineTestSupport.h"

#include "VEXCustomObject.h"
#include "VEXVariant.h"

#include <string>

namespace {

class RememberedReadTest : public EngineTest
{
protected:
    tVEXVariant Evaluate(const char16_t *text)
    {
        tVEXVariant result;
        Engine->EvaluateExpression(ttstr(text), &result);
        return result;
    }
};

TEST_F(RememberedReadTest, ReadAfterARehashRebuildsTheTable)
{
    // A dictionary and a plain object of 100 members, read directly and through a function's this.
    const char16_t *const cases[] = {
        u"var o = %[]; function read() { var x = o; return x.m99; }",
        u"class Box {} var o = new Box(); function read() { var x = o; return x.m99; }",
        u"var o = %[]; var read = (function { return m99; }) incontextof o;",
        u"class Box {} var o = new Box(); var read = (function { return m99; }) incontextof o;",
    };
    for (const char16_t *text : cases)
    {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)).c_str());
        // Members written by constant name share the interned records of their names.
        std::u16string fill(text);
        for (int i = 0; i < 100; i++)
        {
            std::string member = "o.m" + std::to_string(i) + " = " + std::to_string(i) + ";";
            fill.append(member.begin(), member.end());
        }
        Engine->ExecuteScript(ttstr(fill.c_str()));
        tVEXVariant object = Evaluate(u"o");
        auto *table = static_cast<tVEXCustomObject *>(object.AsObjectNoAddRef());
        ASSERT_NE(table, nullptr);
        const vex_uint32 before = table->GetMemberTableSize();
        ASSERT_LT(before, 256u);
        // The first reads find the member (and move it up its chain); the later ones go through the
        // remembered lookup.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(Evaluate(u"read()").AsInteger(), 99);
        EXPECT_EQ(table->GetMemberTableSize(), before);
        VEXDoRehash();
        EXPECT_EQ(Evaluate(u"read()").AsInteger(), 99);
        EXPECT_EQ(table->GetMemberTableSize(), 256u);
    }
}

TEST_F(RememberedReadTest, ObjectsFilledAlikeShareTheirLayout)
{
    // Two objects given the same 200 members in the same order: the steps of one filling meet in the
    // layout table's sets, and must not take each other's places there, or the second object gets
    // stamps of its own and every remembered lookup of its members misses.
    Engine->ExecuteScript(ttstr(u"class Box {} var a = new Box(), b = new Box(), c = new Box();"
                                u"for (var i = 0; i < 200; i++) { a['m' + i] = i; b['m' + i] = i; }"
                                u"for (var i = 0; i < 200; i++) c['m' + i] = i;"));
    auto stamp = [&](const char16_t *name) {
        tVEXVariant object = Evaluate(name);
        return static_cast<tVEXCustomObject *>(object.AsObjectNoAddRef())->GetLayoutStamp();
    };
    EXPECT_EQ(stamp(u"a"), stamp(u"b"));
    EXPECT_EQ(stamp(u"a"), stamp(u"c"));
    // The first read after a rehash rebuilds each table at the size its members ask for: the rebuilt
    // objects still share their stamp (and differ from the old one, whose slots no longer hold).
    const vex_uint64 old = stamp(u"a");
    VEXDoRehash();
    for (const char16_t *read : {u"a.m7", u"b.m7", u"c.m7"})
        EXPECT_EQ(Evaluate(read).AsInteger(), 7);
    EXPECT_NE(stamp(u"a"), old);
    EXPECT_EQ(stamp(u"a"), stamp(u"b"));
    EXPECT_EQ(stamp(u"a"), stamp(u"c"));
}

TEST_F(RememberedReadTest, OperatorsOnNumbersAcrossARehash)
{
    // The operators change a real member in place through the remembered lookup; a read after a
    // rehash rebuilds the table under them, and the next run of the same instructions finds the
    // member in its new place (a dictionary, and a plain object through a function's this).
    const char16_t *const cases[] = {
        u"var o = %[]; function bump(k) { var x = o; x.m99 += k; x.m99 *= 2; x.m99 -= 1; return x.m99; }",
        u"class Box {} var o = new Box(); var bump = (function(k) { m99 += k; m99 *= 2; m99 -= 1; return m99; }) "
        u"incontextof o;",
    };
    for (const char16_t *text : cases)
    {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)).c_str());
        Engine->ExecuteScript(ttstr(text));
        Engine->ExecuteScript(ttstr(u"for (var i = 0; i < 100; i++) o['m' + i] = i + 0.5;"));
        tVEXVariant object = Evaluate(u"o");
        auto *table = static_cast<tVEXCustomObject *>(object.AsObjectNoAddRef());
        ASSERT_NE(table, nullptr);
        // 99.5 -> 198.5 -> 396.5 -> 792.5 (each run: +0.25, *2, -1)
        for (double expected : {198.5, 396.5, 792.5})
            EXPECT_EQ(Evaluate(u"bump(0.25)").AsReal(), expected);
        VEXDoRehash();
        EXPECT_EQ(Evaluate(u"bump(0.25)").AsReal(), 1584.5);
        EXPECT_EQ(Evaluate(u"o.m0").AsReal(), 0.5);
        EXPECT_EQ(table->GetMemberTableSize(), 256u);
        EXPECT_EQ(Evaluate(u"bump(0.25)").AsReal(), 3168.5);
        EXPECT_EQ(Evaluate(u"o.m99").AsReal(), 3168.5);
        EXPECT_EQ(Evaluate(u"o.m98").AsReal(), 98.5);
    }
}

TEST_F(RememberedReadTest, VariablesOfInstancesSharingTheirClassAcrossARehash)
{
    // Instances that share their class's members keep their variables apart, where the remembered
    // lookups of a loop reach them; after a rehash each takes a table of its own at its first read, and
    // the same instructions go on with the values each had.
    Engine->ExecuteScript(ttstr(u"class Cell { var v = 1, w = 'w'; function get() { return v; } }"
                                u"var cs = []; for (var i = 0; i < 6; i++) cs.add(new Cell());"
                                u"function bump(k) { var t = 0; for (var i = 0; i < cs.count; i++)"
                                u" { var c = cs[i]; c.v += i + k; c.w += k; t += c.v; } return t; }"
                                u"function names(o) { var a = []; a.assign(o); return a.count \\ 2; }"));
    // 6 + (0 + ... + 5) + 6 * k each round: 6 + 15 + 6 = 27, then 27 + 15 + 12 = 54.
    EXPECT_EQ(Evaluate(u"bump(1)").AsInteger(), 27);
    EXPECT_EQ(Evaluate(u"bump(2)").AsInteger(), 54);
    VEXDoRehash();
    EXPECT_EQ(Evaluate(u"bump(3)").AsInteger(), 87);
    EXPECT_EQ(Evaluate(u"cs[5].get() + cs[0].get()").AsInteger(), 22 + 7);
    EXPECT_EQ(ttstr(Evaluate(u"cs[4].w")), ttstr(u"w123"));
    EXPECT_EQ(Evaluate(u"names(cs[2])").AsInteger(), 3);
    EXPECT_EQ(Evaluate(u"bump(0)").AsInteger(), 102);
}

} // namespace
