// Object tracking: the registry and its record operations, the object log (writing, the hand-over to
// another process, replay of damaged and short logs), the deletion warning and the live-object report.
#include "EngineTestSupport.h"
#include "ObjectTestSupport.h"

#include "VEXError.h"
#include "VEXGlobalStringMap.h"
#include "VEXMessage.h"
#include "VEXObjectTracking.h"
#include "VEXStreamHooks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<vex_uint8>;

// A byte stream over memory. Read-only streams ignore writes, as a process's standard input does;
// `Trickle` delivers one byte per read, as a pipe may.
class tMemoryStream : public tVEXBinaryStream
{
public:
    // A stream starts with Pos at zero, so data written to it can later be read from its beginning
    // without a seek.
    explicit tMemoryStream(Bytes data = {}, bool readOnly = false, bool trickle = false)
        : Data(std::move(data)), ReadOnly(readOnly), Trickle(trickle)
    {
    }
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override
    {
        // Whence 0 counts from the start and 1 from the current position; any other value counts
        // from the end.
        vex_int64 base = whence == 0 ? 0 : whence == 1 ? static_cast<vex_int64>(Pos) : static_cast<vex_int64>(Data.size());
        // A target outside 0..Data.size() leaves Pos as it was, and the returned position is then
        // the old one. This keeps Pos from passing the end, which the unsigned subtraction in Read
        // depends on.
        if (base + offset >= 0 && base + offset <= static_cast<vex_int64>(Data.size())) Pos = static_cast<std::size_t>(base + offset);
        return Pos;
    }
    vex_uint Read(void *buffer, vex_uint size) override
    {
        // Near the end the read is cut to what is left, and at the end it gives 0. With 10 bytes
        // of data and Pos 8, a request for 4 returns 2.
        std::size_t n = std::min<std::size_t>(size, Data.size() - Pos);
        if (Trickle) n = std::min<std::size_t>(n, 1);
        // The zero case is skipped because an empty vector may hand out a null data pointer, which
        // memcpy must not be given.
        if (n) std::memcpy(buffer, Data.data() + Pos, n);
        Pos += n;
        return static_cast<vex_uint>(n);
    }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        // Reports zero bytes written and leaves Data alone, so a replay input stays exactly as the
        // test built it.
        if (ReadOnly) return 0;
        auto *p = static_cast<const vex_uint8 *>(buffer);
        // Writing appends at the end whatever Pos is and does not move Pos; the read position and
        // the written data are independent.
        Data.insert(Data.end(), p, p + size);
        return size;
    }
    vex_uint64 GetSize() override { return Data.size(); }

    Bytes Data;
    std::size_t Pos = 0;
    bool ReadOnly;
    bool Trickle;
};

// Builds object-log bytes.
class tLog
{
public:
    tLog &Code(vex_uint8 c)
    {
        B.push_back(c);
        return *this;
    }
    tLog &U32(vex_uint32 v)
    {
        // Lowest byte first: 0x0204001C becomes 1C 00 04 02.
        for (int i = 0; i < 4; i++) B.push_back(static_cast<vex_uint8>(v >> (8 * i)));
        return *this;
    }
    tLog &Addr(vex_uint64 v)
    {
        // Addresses take eight bytes in the log whatever the pointer size of the build, again
        // lowest byte first.
        for (int i = 0; i < 8; i++) B.push_back(static_cast<vex_uint8>(v >> (8 * i)));
        return *this;
    }
    tLog &Str(const std::u16string &s)
    {
        // The count is in UTF-16 units, not bytes, and no terminator follows: u"His" gives the
        // count 3 and then six bytes.
        U32(static_cast<vex_uint32>(s.size()));
        for (char16_t c : s) {
            B.push_back(static_cast<vex_uint8>(c & 0xFF));
            B.push_back(static_cast<vex_uint8>(c >> 8));
        }
        return *this;
    }
    tLog &Header(vex_uint32 version = 0x0204001C) { return Code(1).U32(version); }
    // The parameters are ordered for the tests' convenience, with the often changed ones first.
    // The record itself holds address, history, place, type and flags in that order, and a reader
    // depends on it.
    tLog &Created(vex_uint64 a, const std::u16string &type = u"T", vex_uint32 flags = 1,
                  const std::u16string &history = u"H", const std::u16string &where = u"W")
    {
        return Code(2).Addr(a).Str(history).Str(where).Str(type).U32(flags);
    }
    tLog &Deleted(vex_uint64 a) { return Code(3).Addr(a); }
    tLog &TypeSet(vex_uint64 a, const std::u16string &type) { return Code(4).Addr(a).Str(type); }
    // The mask comes before the value. Only bits set in the mask change: mask 5 with value 4
    // clears bit 1, sets bit 4 and turns flags 1 into 4.
    tLog &FlagsChanged(vex_uint64 a, vex_uint32 mask, vex_uint32 value) { return Code(5).Addr(a).U32(mask).U32(value); }

    Bytes B;
};

// Turns an invented number into a registry key. No object stands behind such an address, so it
// must not be dereferenced.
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
// Lets gtest print readable records when a comparison fails. The type is narrowed character by
// character, which suits the ASCII labels used here.
std::ostream &operator<<(std::ostream &os, const tLive &l)
{
    // The stream is set back to decimal after the address, since std::hex would otherwise stay in
    // force for the flags.
    return os << std::hex << l.Address << std::dec << ":" << std::string(l.Type.begin(), l.Type.end()) << ":" << l.Flags;
}

std::vector<tLive> LiveRecords()
{
    std::vector<tLive> out;
    if (!VEXObjectHashMap) return out;
    // Walks the table from its oldest entry to its newest, so the expected lists in the tests
    // check order as well as content.
    for (auto *e = VEXObjectHashMap->GetTable().GetOldest(); e; e = e->GetNewer())
        out.push_back({static_cast<vex_uint64>(reinterpret_cast<std::uintptr_t>(e->GetKey())), U16(e->GetValue().Type),
                       e->GetValue().Flags});
    return out;
}

// Each test starts with a fresh registry and leaves neither a registry nor a log behind.
class ObjectTracking : public ::testing::Test
{
protected:
    // Takes the one reference that a test may assume. A test that wants the registry gone releases
    // it once.
    void SetUp() override { VEXAddRefObjectHashMap(); }
    void TearDown() override
    {
        // The log is ended before the registry is dropped. The loop after it copes with any number
        // of references a test left, including none, because the global pointer becomes null with
        // the last one.
        VEXEndObjectLog();
        while (VEXObjectHashMap) VEXReleaseObjectHashMap();
    }

    // Adds a record directly, as replay would.
    static void AddRecord(vex_uint64 address, const char16_t *type, const char16_t *history, const char16_t *where,
                          vex_uint32 flags = 1)
    {
        // Goes straight to the table, so no object is needed and nothing is written to a log. The
        // registry must exist, as the pointer is used unchecked.
        tVEXObjectHashMapRecord rec;
        rec.Type = type;
        rec.History = history;
        rec.Where = where;
        rec.Flags = flags;
        VEXObjectHashMap->GetTable().Add(Addr(address), rec);
    }

    static void Replay(const Bytes &bytes, bool trickle = false)
    {
        // The stream lives only in this function, so the log has to be ended on both ways out,
        // normal return and exception. Otherwise the global log would keep pointing at a destroyed
        // stream.
        tMemoryStream in(bytes, true, trickle);
        VEXBeginObjectLog(&in);
        try {
            VEXReplayObjectLog();
        } catch (...) {
            VEXEndObjectLog();
            // Passed on so that ReplayCases can compare the error text.
            throw;
        }
        VEXEndObjectLog();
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
    // The bare address is kept because it is still needed as a lookup key after the object is
    // gone.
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
        // The value holds its own references to the object, so it sits in an inner scope. If it
        // lived longer, the Reset below would not delete the object and its record would remain.
        tVEXVariant v(obj.Get(), obj.Get());
        std::u16string a = AddressText(key);
        EXPECT_EQ(U16(ttstr(v)), u"(object " + a + u"[Layer]:" + a + u"[Layer])");
    }

    // The type label is the interned copy.
    VEXAddRefGlobalStringMap();
    // The label is set again now that the string map is held; the check then compares the string
    // pointers, not the characters, to prove that both share one copy.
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
    // Together with the reference from SetUp there are now two. The first release leaves the
    // registry in place, the second removes it.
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
    // Without a registry neither address gets a bracketed label, and the null this object is shown
    // as a plain null address.
    EXPECT_EQ(U16(ttstr(v)), u"(object " + AddressText(obj.Get()) + u":" + AddressText(nullptr) + u")");
    obj.Reset();
}

TEST_F(ObjectTracking, FlagsAndTypesChangeOnlyRecordedObjects)
{
    AddRecord(0x10, u"A", u"h", u"w", 1);
    // Flags go from 1 to 7 here, as only bits 4 and 2 are taken from the all-ones value. The next
    // call clears bit 1, which leaves the expected 6.
    VEXSetTrackedObjectFlags(Addr(0x10), 4 | 2, 0xFFFFFFFF);
    VEXSetTrackedObjectFlags(Addr(0x10), 1, 0);
    // Calls for addresses that have no record must neither fail nor create one, so the final list
    // still holds a single entry.
    VEXSetTrackedObjectFlags(Addr(0x20), 4, 4);
    VEXSetTrackedObjectType(Addr(0x20), ttstr(u"B"));
    VEXTrackObjectDeletion(Addr(0x30));
    EXPECT_EQ(LiveRecords(), (std::vector<tLive>{{0x10, u"A", 6}}));
}

// The destruction flag is set by the object itself before its finalize hook runs; only then does the
// warning appear.
TEST_F(ObjectTracking, DeletionWarningOnlyOnceDestructionHasBegun)
{
    // A raw pointer is used because the test itself must choose the moment of the last release.
    iVEXDispatch2 *obj = VEXCreateCustomObject();
    VEXSetTrackedObjectType(obj, ttstr(u"instance of class C"));
    VEXWarnCodeOnDeletingObject(&Console, obj);
    EXPECT_TRUE(Console.Lines.empty());

    // The callback captures a plain pointer. A counted reference would form a cycle, since the
    // object owns the callback as a member, and destruction would never begin.
    iVEXDispatch2 *self = obj;
    tCollectingConsole *console = &Console;
    auto *fin = new tTestFunction([self, console](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        VEXWarnCodeOnDeletingObject(console, self);
        return VEX_STATUS_OK;
    });
    tVEXVariant f(fin, nullptr);
    // The variant holds its own reference, so the one from new is given up here. After f.Clear()
    // only the object's member keeps the function alive.
    fin->Release();
    ASSERT_EQ(obj->SetMember(VEX_FLAG_CREATE_MEMBER, u"finalize", nullptr, &f, obj), VEX_STATUS_OK);
    f.Clear();
    // Drops the last reference: finalize runs during this call and writes the one expected line.
    // Afterwards self serves only for its address value.
    obj->Release();

    // Outside any script the current position (%4) is empty and the creation place (%3) is the
    // out-of-script text.
    std::u16string expect = Msg(VEXWarning) + u": 削除中のオブジェクト " + AddressText(self) +
                            u"[instance of class C] 上でコードが実行されています。このオブジェクトの作成時の呼び出し履歴は以下の通りです:\r\n                     " +
                            Msg(VEXCallHistoryIsFromOutOfVEX2Script);
    ASSERT_EQ(Console.Lines.size(), 1u);
    EXPECT_EQ(Console.Lines[0], expect);
}

// --- Object log ---------------------------------------------------------------------------------------

TEST_F(ObjectTracking, LogRecordLayout)
{
    tMemoryStream out;
    // All eight address bytes differ, so a wrong byte order or a shortened address would show up
    // in the comparison.
    AddRecord(0x1122334455667788ull, u"Ty", u"His", u"Wh", 5);
    VEXBeginObjectLog(&out);
    VEXWriteTrackedObjectsToLog();
    VEXReleaseObjectHashMap();
    // With the registry released, the open log alone keeps tracking switched on.
    ASSERT_TRUE(VEXIsObjectTrackingOn());
    // No record exists for 0xAB, yet the three operations are logged. Without a registry the
    // writing side cannot look addresses up, and sorting out unknown ones is left to the replay.
    VEXSetTrackedObjectType(Addr(0xAB), ttstr(u"Z"));
    VEXSetTrackedObjectFlags(Addr(0xAB), 4, 0xFFFFFFFF);
    VEXTrackObjectDeletion(Addr(0xAB));
    VEXEndObjectLog();
    EXPECT_FALSE(VEXIsObjectTrackingOn());

    tLog expect;
    expect.Header()
        .Created(0x1122334455667788ull, u"Ty", 5, u"His", u"Wh")
        .TypeSet(0xAB, u"Z")
        .FlagsChanged(0xAB, 4, 0xFFFFFFFF)
        .Deleted(0xAB);
    // The exact comparison also shows that the header comes once, before the first record, and
    // that ending the log adds no end code.
    EXPECT_EQ(out.Data, expect.B);
}

// The exit hand-over: the ending side writes what it still holds, drops its registry and logs the
// rest of its shutdown; the other side replays all of it and reports what was never freed.
TEST_F(ObjectTracking, HandOverToAnotherRegistry)
{
    tMemoryStream pipe;
    iVEXDispatch2 *a = VEXCreateCustomObject();
    iVEXDispatch2 *b = VEXCreateCustomObject();
    VEXSetTrackedObjectType(a, ttstr(u"A"));
    // The order matters: the log must be open before the records are written, and they must be
    // written before the registry holding them is released.
    VEXBeginObjectLog(&pipe);
    VEXWriteTrackedObjectsToLog();
    VEXReleaseObjectHashMap();

    // This object is known only through the log, since no registry exists when it is made.
    // Likewise b gets its label after its record was written, so replay must apply the later type
    // entry.
    iVEXDispatch2 *c = VEXCreateCustomObject();
    VEXSetTrackedObjectType(c, ttstr(u"C"));
    VEXSetTrackedObjectType(b, ttstr(u"B"));
    a->Release(); // destruction begins (flag 4), then the object goes
    VEXEndObjectLog();

    // A new, empty registry plays the receiving process. Whatever it contains after the replay
    // came out of the log.
    VEXAddRefObjectHashMap();
    Replay(pipe.Data);
    auto key = [](iVEXDispatch2 *o) { return static_cast<vex_uint64>(reinterpret_cast<std::uintptr_t>(o)); };
    EXPECT_EQ(LiveRecords(), (std::vector<tLive>{{key(b), u"B", 1}, {key(c), u"C", 1}}));
    EXPECT_EQ(U16(VEXObjectHashMap->Find(c)->History), Msg(VEXCallHistoryIsFromOutOfVEX2Script));
    EXPECT_TRUE(VEXAreTrackedObjectsLeft());

    // These objects are not the replayed records' any more: drop them without the registry.
    VEXReleaseObjectHashMap();
    b->Release();
    c->Release();
}

struct tReplayCase
{
    const char *Name;
    Bytes Log;
    // Expected records, oldest first, as LiveRecords returns them.
    std::vector<tLive> Left;
    const char16_t *Error; // null: no error
};

TEST_F(ObjectTracking, ReplayCases)
{
    // Several logs have no header, which replay accepts; a header is checked wherever it turns up.
    // In the error cases the records read before the error are expected to stay. Recreating 0xA
    // moves it behind 0xB as the newest entry.
    const tReplayCase cases[] = {
        {"created twice, one deleted", tLog().Header().Created(0xA).Created(0xB).Deleted(0xA).B, {{0xB, u"T", 1}}, nullptr},
        {"empty stream", {}, {}, nullptr},
        {"explicit end code stops reading", tLog().Created(0xA).Code(0).Created(0xB).B, {{0xA, u"T", 1}}, nullptr},
        {"other version", tLog().Created(0xA).Header(0x0204001B).Created(0xB).B, {{0xA, u"T", 1}},
         u"Object Hash Map log version mismatch"},
        {"unknown code", tLog().Header().Created(0xA).Code(9).Created(0xB).B, {{0xA, u"T", 1}},
         u"Currupted Object Hash Map log"},
        {"type and flags of unknown addresses", tLog().Created(0xA).TypeSet(0xB, u"X").FlagsChanged(0xB, 4, 4).B,
         {{0xA, u"T", 1}}, nullptr},
        {"type and flags of a record", tLog().Created(0xA).TypeSet(0xA, u"X").FlagsChanged(0xA, 5, 4).B,
         {{0xA, u"X", 4}}, nullptr},
        {"same address again replaces and renews", tLog().Created(0xA).Created(0xB).Created(0xA, u"N").B,
         {{0xB, u"T", 1}, {0xA, u"N", 1}}, nullptr},
        {"deletion of an unknown address", tLog().Created(0xA).Deleted(0xC).B, {{0xA, u"T", 1}}, nullptr},
        // A record cut short by the end ends the replay; what came before stays.
        {"cut inside a string", [] {
             // The last record ends with the type text and four bytes of flags. Removing eight
             // bytes takes the flags and the final two characters, so the cut falls inside the
             // string.
             Bytes b = tLog().Created(0xA).Created(0xB, u"TypeText").B;
             b.resize(b.size() - 8);
             return b;
         }(),
         {{0xA, u"T", 1}}, nullptr},
        {"cut inside an address", [] {
             // Seven of the eight address bytes remain and the lost one is zero. A reader that
             // took the partial address as complete would wrongly delete 0xA.
             Bytes b = tLog().Created(0xA).Deleted(0xA).B;
             b.resize(b.size() - 1);
             return b;
         }(),
         {{0xA, u"T", 1}}, nullptr},
        // A damaged count asks for far more than the stream holds: the replay just ends.
        {"string count beyond the data", tLog().Created(0xA).Code(4).Addr(0xA).U32(0xFFFFFFFF).Str(u"abc").B,
         {{0xA, u"T", 1}}, nullptr},
    };
    for (const tReplayCase &c : cases) {
        // Each log is replayed in whole reads and again byte by byte, so a short read must not be
        // mistaken for the end of the stream.
        for (bool trickle : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (trickle ? " (one byte per read)" : ""));
            while (VEXObjectHashMap) VEXReleaseObjectHashMap();
            // Every run gets an empty registry; records from the previous run would otherwise
            // appear in the comparison.
            VEXAddRefObjectHashMap();
            // An optional keeps "no error" apart from an error with an empty text.
            std::optional<std::u16string> error;
            try {
                Replay(c.Log, trickle);
            } catch (const eVEXError &e) {
                error = U16(e.GetMessage());
            }
            if (c.Error) EXPECT_EQ(error, std::u16string(c.Error));
            else EXPECT_FALSE(error.has_value());
            EXPECT_EQ(LiveRecords(), c.Left);
        }
    }
}

TEST_F(ObjectTracking, ReplayNeedsRegistryAndStream)
{
    Bytes log = tLog().Created(0xA).B;
    tMemoryStream in(log, true);
    VEXReplayObjectLog(); // no stream
    VEXReleaseObjectHashMap();
    VEXBeginObjectLog(&in);
    VEXReplayObjectLog(); // no registry
    // An untouched position shows that replay without a registry returns before it reads anything.
    EXPECT_EQ(in.Pos, 0u);
}

// --- Reports ------------------------------------------------------------------------------------------

const std::u16string Gap = u"\r\n                     ";

TEST_F(ObjectTracking, LiveObjectReport)
{
    // Oldest first; the report lists the newest first.
    AddRecord(0x1, u"X", u"f(3)", u"f(3)");
    AddRecord(0x2, u"Y", u"g(7)", u"g(7)");
    AddRecord(0x3, u"X", u"f(3)", u"f(3)");
    // Shares its place and type with records 1 and 3 but has a longer history, so it forms a group
    // of its own in the first classification while counting with them in the second.
    AddRecord(0x4, u"X", (u"f(3)" + Gap + u"main(1)").c_str(), u"f(3)");
    VEXReportLiveObjects(&Console);

    auto notFreed = [](vex_uint64 a, const std::u16string &type, const std::u16string &history) {
        return u"オブジェクト " + AddressText(Addr(a)) + u" [" + type + u"] が解放されていません。オブジェクト作成時の呼び出し履歴は以下の通りです:" +
               Gap + history;
    };
    // Counts are padded to six columns. Both classifications add up to the total of 4: 1 + 2 + 1
    // by type and history, 3 + 1 by type.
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
    // The two X records are separated by a Y, so the count of 2 shows that grouping does not
    // depend on their being neighbours in the table.
    AddRecord(0x1, u"X", u"h", u"h");
    AddRecord(0x2, u"Y", u"h", u"h");
    AddRecord(0x3, u"X", u"h", u"h");
    VEXReportLiveObjects(&Console);
    // Must stop the test when there are fewer than two lines, as end() - 2 would then lie before
    // the beginning.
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
    // The type itself contains placeholder text. It has to come out unchanged as 50%1 %2, even
    // though the surrounding message has both placeholders filled.
    AddRecord(0x1, u"50%1 %2", u"h", u"h");
    VEXReportLiveObjects(&Console);
    // Assigned texts are global and would affect later tests, so the defaults are put back before
    // the mapper is released. The checks come afterwards, so a failing assertion cannot skip this.
    VEXAssignMessage(u"VEXNObjectsWasNotFreed", VEXNObjectsWasNotFreed.GetDefaultMessage());
    VEXAssignMessage(u"VEXObjectCountingMessageVEXGroupByObjectType",
                     VEXObjectCountingMessageVEXGroupByObjectType.GetDefaultMessage());
    VEXReleaseMessageMapper();
    ASSERT_FALSE(Console.Lines.empty());
    EXPECT_EQ(Console.Lines.front(), u"1 left (1)");
    EXPECT_EQ(Console.Lines.back(), u"[50%1 %2]x     1");
}

} // namespace
