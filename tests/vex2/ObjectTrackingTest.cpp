// Object tracking: the registry and its record operations, the object log (writing, the hand-over to
// another process, replay of damaged and short logs), the deletion warning and the live-object report.
#include "EngineTestSupport.h"
#include "ObjectTestSupport.h"

#include "VEXGlobalStringMap.h"
#include "VEXMessage.h"
#include "VEXObjectTracking.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

void *Addr(vex_uint64 a)
{
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(a));
}

// The registry's contents, oldest record first: (address, type, flags).
struct tLive
{
    vex_uint64 Address;
    std::u16string Type;
    vex_uint32 Flags;
    bool operator==(const tLive &o) const { return Address == o.Address && Type == o.Type && Flags == o.Flags; }
};
std::ostream &operator<<(std::ostream &os, const tLive &l)
{
    return os << std::hex << l.Address << std::dec << ":" << std::string(l.Type.begin(), l.Type.end()) << ":" << l.Flags;
}

std::vector<tLive> LiveRecords()
{
    std::vector<tLive> out;
    if (!VEXObjectHashMap) return out;
    for (auto *e = VEXObjectHashMap->GetTable().GetOldest(); e; e = e->GetNewer())
        out.push_back({static_cast<vex_uint64>(reinterpret_cast<std::uintptr_t>(e->GetKey())), U16(e->GetValue().Type),
                       e->GetValue().Flags});
    return out;
}

// Each test starts with a fresh registry and leaves neither a registry nor a log behind.
class ObjectTracking : public ::testing::Test
{
protected:
    void SetUp() override { VEXAddRefObjectHashMap(); }
    void TearDown() override
    {
        while (VEXObjectHashMap) VEXReleaseObjectHashMap();
    }

    // Adds a record directly, as replay would.
    static void AddRecord(vex_uint64 address, const char16_t *type, const char16_t *history, const char16_t *where,
                          vex_uint32 flags = 1)
    {
        tVEXObjectHashMapRecord rec;
        rec.Type = type;
        rec.History = history;
        rec.Where = where;
        rec.Flags = flags;
        VEXObjectHashMap->GetTable().Add(Addr(address), rec);
    }

    tCollectingConsole Console;
};

std::u16string Msg(const tVEXMessageHolder &m)
{
    return m.GetMessage();
}

TEST_F(ObjectTracking, ObjectMadeOutsideScriptsIsRecordedUntilItGoes)
{
    ASSERT_TRUE(VEXIsObjectTrackingOn());
    tRef<iVEXDispatch2> obj(VEXCreateCustomObject());
    void *key = obj.Get();
    ASSERT_NE(VEXObjectHashMap->Find(key), nullptr);
    const tVEXObjectHashMapRecord &rec = *VEXObjectHashMap->Find(key);
    EXPECT_EQ(U16(rec.History), Msg(VEXCallHistoryIsFromOutOfVEX2Script));
    EXPECT_EQ(U16(rec.Where), Msg(VEXCallHistoryIsFromOutOfVEX2Script));
    EXPECT_EQ(U16(rec.Type), u"unknown type");
    EXPECT_EQ(rec.Flags, VEX_TRACKED_LIVE);
    EXPECT_TRUE(VEXAreTrackedObjectsLeft());

    // The readable text of the value carries the label while the registry exists.
    VEXSetTrackedObjectType(key, ttstr(u"Layer"));
    EXPECT_EQ(U16(VEXGetTrackedObjectType(key)), u"Layer");
    {
        tVEXVariant v(obj.Get(), obj.Get());
        std::u16string a = AddressText(key);
        EXPECT_EQ(U16(ttstr(v)), u"(object " + a + u"[Layer]:" + a + u"[Layer])");
    }

    // The type label is the interned copy.
    VEXAddRefGlobalStringMap();
    VEXSetTrackedObjectType(key, ttstr(u"Layer"));
    EXPECT_EQ(VEXObjectHashMap->Find(key)->Type.AsVariantStringNoAddRef(),
              VEXMapGlobalStringMap(ttstr(u"Layer")).AsVariantStringNoAddRef());
    VEXReleaseGlobalStringMap();

    obj.Reset();
    EXPECT_EQ(VEXObjectHashMap->Find(key), nullptr);
    EXPECT_TRUE(VEXGetTrackedObjectType(key).IsEmpty());
}

TEST_F(ObjectTracking, RegistryGoesWithItsLastReference)
{
    VEXAddRefObjectHashMap();
    VEXReleaseObjectHashMap();
    ASSERT_NE(VEXObjectHashMap, nullptr);
    tRef<iVEXDispatch2> obj(VEXCreateCustomObject());
    VEXSetTrackedObjectType(obj.Get(), ttstr(u"X"));
    VEXReleaseObjectHashMap();
    EXPECT_EQ(VEXObjectHashMap, nullptr);
    EXPECT_FALSE(VEXIsObjectTrackingOn());
    EXPECT_FALSE(VEXAreTrackedObjectsLeft());
    // No labels without a registry, and the object's deletion reaches nothing.
    tVEXVariant v(obj.Get(), nullptr);
    EXPECT_EQ(U16(ttstr(v)), u"(object " + AddressText(obj.Get()) + u":" + AddressText(nullptr) + u")");
    obj.Reset();
}

TEST_F(ObjectTracking, FlagsAndTypesChangeOnlyRecordedObjects)
{
    AddRecord(0x10, u"A", u"h", u"w", 1);
    VEXSetTrackedObjectFlags(Addr(0x10), 4 | 2, 0xFFFFFFFF);
    VEXSetTrackedObjectFlags(Addr(0x10), 1, 0);
    VEXSetTrackedObjectFlags(Addr(0x20), 4, 4);
    VEXSetTrackedObjectType(Addr(0x20), ttstr(u"B"));
    VEXTrackObjectDeletion(Addr(0x30));
    EXPECT_EQ(LiveRecords(), (std::vector<tLive>{{0x10, u"A", 6}}));
}

// The destruction flag is set by the object itself before its finalize hook runs; only then does the
// warning appear.
TEST_F(ObjectTracking, DeletionWarningOnlyOnceDestructionHasBegun)
{
    iVEXDispatch2 *obj = VEXCreateCustomObject();
    VEXSetTrackedObjectType(obj, ttstr(u"instance of class C"));
    VEXWarnCodeOnDeletingObject(&Console, obj);
    EXPECT_TRUE(Console.Lines.empty());

    iVEXDispatch2 *self = obj;
    tCollectingConsole *console = &Console;
    auto *fin = new tTestFunction([self, console](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        VEXWarnCodeOnDeletingObject(console, self);
        return VEX_STATUS_OK;
    });
    tVEXVariant f(fin, nullptr);
    fin->Release();
    ASSERT_EQ(obj->SetMember(VEX_FLAG_CREATE_MEMBER, u"finalize", nullptr, &f, obj), VEX_STATUS_OK);
    f.Clear();
    obj->Release();

    // Outside any script the current position (%4) is empty and the creation place (%3) is the
    // out-of-script text.
    std::u16string expect = Msg(VEXWarning) + u": 削除中のオブジェクト " + AddressText(self) +
                            u"[instance of class C] 上でコードが実行されています。このオブジェクトの作成時の呼び出し履歴は以下の通りです:\r\n                     " +
                            Msg(VEXCallHistoryIsFromOutOfVEX2Script);
    ASSERT_EQ(Console.Lines.size(), 1u);
    EXPECT_EQ(Console.Lines[0], expect);
}

// --- Reports ------------------------------------------------------------------------------------------

const std::u16string Gap = u"\r\n                     ";

TEST_F(ObjectTracking, LiveObjectReport)
{
    // Oldest first; the report lists the newest first.
    AddRecord(0x1, u"X", u"f(3)", u"f(3)");
    AddRecord(0x2, u"Y", u"g(7)", u"g(7)");
    AddRecord(0x3, u"X", u"f(3)", u"f(3)");
    AddRecord(0x4, u"X", (u"f(3)" + Gap + u"main(1)").c_str(), u"f(3)");
    VEXReportLiveObjects(&Console);

    auto notFreed = [](vex_uint64 a, const std::u16string &type, const std::u16string &history) {
        return u"オブジェクト " + AddressText(Addr(a)) + u" [" + type + u"] が解放されていません。オブジェクト作成時の呼び出し履歴は以下の通りです:" +
               Gap + history;
    };
    const std::vector<std::u16string> expect = {
        u"合計 4 個のオブジェクトが解放されていません",
        notFreed(4, u"X", u"f(3)" + Gap + u"main(1)"),
        notFreed(3, u"X", u"f(3)"),
        notFreed(2, u"Y", u"g(7)"),
        notFreed(1, u"X", u"f(3)"),
        u"---",
        u"オブジェクトのタイプとオブジェクト作成時の履歴による分類",
        // Equal places order by type; then by history. Runs of equal history and type are counted.
        u"     1 個 : [X]" + Gap + u"f(3)" + Gap + u"main(1)",
        u"     2 個 : [X]" + Gap + u"f(3)",
        u"     1 個 : [Y]" + Gap + u"g(7)",
        u"---",
        u"オブジェクトのタイプによる分類",
        u"     3 個 : [X]",
        u"     1 個 : [Y]",
    };
    EXPECT_EQ(Console.Lines, expect);
}

TEST_F(ObjectTracking, ReportCountsByTypeRightAligned)
{
    AddRecord(0x1, u"X", u"h", u"h");
    AddRecord(0x2, u"Y", u"h", u"h");
    AddRecord(0x3, u"X", u"h", u"h");
    VEXReportLiveObjects(&Console);
    ASSERT_GE(Console.Lines.size(), 2u);
    std::vector<std::u16string> tail(Console.Lines.end() - 2, Console.Lines.end());
    EXPECT_EQ(tail, (std::vector<std::u16string>{u"     2 個 : [X]", u"     1 個 : [Y]"}));

    // Without a registry there is nothing to report.
    Console.Lines.clear();
    VEXReleaseObjectHashMap();
    VEXReportLiveObjects(&Console);
    EXPECT_TRUE(Console.Lines.empty());
}

// Replaced message texts are used, every occurrence of a placeholder is filled, and the filled-in
// texts are never searched for placeholders themselves.
TEST_F(ObjectTracking, ReportUsesMessageTextsInEffect)
{
    VEXAddRefMessageMapper();
    ASSERT_TRUE(VEXAssignMessage(u"VEXNObjectsWasNotFreed", u"%1 left (%1)"));
    ASSERT_TRUE(VEXAssignMessage(u"VEXObjectCountingMessageVEXGroupByObjectType", u"[%2]x%1"));
    AddRecord(0x1, u"50%1 %2", u"h", u"h");
    VEXReportLiveObjects(&Console);
    VEXAssignMessage(u"VEXNObjectsWasNotFreed", VEXNObjectsWasNotFreed.GetDefaultMessage());
    VEXAssignMessage(u"VEXObjectCountingMessageVEXGroupByObjectType",
                     VEXObjectCountingMessageVEXGroupByObjectType.GetDefaultMessage());
    VEXReleaseMessageMapper();
    ASSERT_FALSE(Console.Lines.empty());
    EXPECT_EQ(Console.Lines.front(), u"1 left (1)");
    EXPECT_EQ(Console.Lines.back(), u"[50%1 %2]x     1");
}

} // namespace
