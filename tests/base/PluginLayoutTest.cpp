// The plug-in header's C layouts against the engine's own classes. Records agree in size, alignment and
// field offsets at compile time; objects the engine made answer through the header's slot tables as
// through their C++ members; values the engine made read back through the header's fields.
#include "NYXExportTargets.h"
#include "NYXFunctionExporter.h"
#include "NYXHeap.h"
#include "NYXIStream.h"
#include "NYXMemoryStream.h"
#include "visual/Resampler.h"
#include "visual/platform/NYXDIBStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// C is the header's type and E the engine's. Equal size and alignment don't prove that the fields
// stand in the same order, so the checks below add offsets for the records whose fields a plug-in
// reads.
template <typename C, typename E>
constexpr bool SameSize = sizeof(C) == sizeof(E) && alignof(C) == alignof(E);

// --- records --------------------------------------------------------------------------------------
static_assert(SameSize<wyfr_c_tVEXVariant, tVEXVariant> && sizeof(tVEXVariant) == 24);
// The payload comes first and the type tag after it. The offset is taken from the _S structure,
// which is where the engine declares the field.
static_assert(offsetof(wyfr_c_tVEXVariant, u) == 0 && offsetof(wyfr_c_tVEXVariant, vt) == offsetof(tVEXVariant_S, vt));
static_assert(SameSize<wyfr_c_tVEXVariantType, tVEXVariantType>);
static_assert(SameSize<wyfr_c_tVEXString, tVEXString> && offsetof(wyfr_c_tVEXString, Ptr) == offsetof(tVEXString_S, Ptr));
static_assert(SameSize<wyfr_c_tVEXVariantClosure, tVEXVariantClosure>);
// A closure is two pointers of the same size, so swapping them would keep the size; only the
// offsets tell Object from ObjThis.
static_assert(offsetof(wyfr_c_tVEXVariantClosure, Object) == offsetof(tVEXVariantClosure_S, Object));
static_assert(offsetof(wyfr_c_tVEXVariantClosure, ObjThis) == offsetof(tVEXVariantClosure_S, ObjThis));
static_assert(SameSize<wyfr_c_tVEXVariantOctet, tVEXVariantOctet>);
static_assert(offsetof(wyfr_c_tVEXVariantOctet, Length) == offsetof(tVEXVariantOctet_S, Length));
static_assert(offsetof(wyfr_c_tVEXVariantOctet, RefCount) == offsetof(tVEXVariantOctet_S, RefCount));
static_assert(offsetof(wyfr_c_tVEXVariantOctet, Data) == offsetof(tVEXVariantOctet_S, Data));
static_assert(SameSize<wyfr_c_tVEXStringBufferLength, tVEXStringBufferLength>);
static_assert(SameSize<wyfr_c_tVEXNativeInstanceType, tVEXNativeInstanceType>);
static_assert(SameSize<wyfr_c_tNYXClipboardFormat, tNYXClipboardFormat>);
static_assert(SameSize<wyfr_c_tNYXExceptionDesc, tNYXExceptionDesc>);
static_assert(offsetof(wyfr_c_tNYXExceptionDesc, message) == offsetof(tNYXExceptionDesc, message));
static_assert(SameSize<wyfr_c_NYX_md5_state_t, NYX_md5_state_t>);
static_assert(offsetof(wyfr_c_NYX_md5_state_t, abcd) == offsetof(NYX_md5_state_t, abcd));
static_assert(offsetof(wyfr_c_NYX_md5_state_t, buf) == offsetof(NYX_md5_state_t, buf));
static_assert(SameSize<wyfr_c_tNYXGLGammaAdjustData, tNYXGLGammaAdjustData>);
static_assert(offsetof(wyfr_c_tNYXGLGammaAdjustData, GGamma) == offsetof(tNYXGLGammaAdjustData, GGamma));
static_assert(offsetof(wyfr_c_tNYXGLGammaAdjustData, BCeil) == offsetof(tNYXGLGammaAdjustData, BCeil));
static_assert(SameSize<wyfr_c_tNYXGLGammaAdjustTempData, tNYXGLGammaAdjustTempData>);
static_assert(offsetof(wyfr_c_tNYXGLGammaAdjustTempData, R) == offsetof(tNYXGLGammaAdjustTempData, R));
// The offset of bottom depends on the fields ahead of it, so one check covers a change in their
// sizes.
static_assert(SameSize<wyfr_c_tNYXRect, tNYXRect> && offsetof(wyfr_c_tNYXRect, bottom) == offsetof(tNYXRect, bottom));
// This record has a fixed layout of 40 bytes. A field declared as long would take 8 bytes on
// 64-bit Linux and push the later ones back, which the offsets of a field in the middle and of the
// last one reveal.
static_assert(SameSize<wyfr_c_BITMAPINFOHEADER, BITMAPINFOHEADER>);
static_assert(offsetof(wyfr_c_BITMAPINFOHEADER, biBitCount) == offsetof(BITMAPINFOHEADER, biBitCount));
static_assert(offsetof(wyfr_c_BITMAPINFOHEADER, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant));
static_assert(SameSize<wyfr_c_BITMAPINFO, BITMAPINFO> && offsetof(wyfr_c_BITMAPINFO, bmiColors) == offsetof(BITMAPINFO, bmiColors));

// --- objects: one pointer to the slot table -----------------------------------------------------------
static_assert(SameSize<wyfr_c_iVEXDispatch2, iVEXDispatch2>);
// A slot is called by its position, so one added or missing entry would make every later call land
// on the wrong function. With 8-byte pointers 29 slots take 232 bytes.
static_assert(sizeof(iVEXDispatch2Vtbl) == 29 * sizeof(void *));
static_assert(SameSize<wyfr_c_iVEXNativeInstance, iVEXNativeInstance>);
static_assert(SameSize<wyfr_c_iNYXFunctionExporter, iNYXFunctionExporter>);
static_assert(SameSize<wyfr_c_IStream, IStream> && sizeof(tNYXIStreamTable) == 14 * sizeof(void *));

// Views an engine object as the header's structure, whose table pointer lies where the C++ ABI
// keeps the virtual table pointer, at the start of the object. Callers pass a pointer of the
// interface type itself, so that the address is the one a plug-in would get.
template <typename C, typename E>
const auto *TableOf(E *object)
{
    return reinterpret_cast<C *>(object)->Vtbl;
}

// Values built by the engine, read through the header's fields.
TEST(PluginLayout, EngineValuesReadThroughTheHeaderFields)
{
    tVEXVariant object(static_cast<iVEXDispatch2 *>(nullptr));
    struct tCase
    {
        // The engine's value together with the type tag the header's field is expected to show.
        // The integer needs more than 32 bits, and 2.5 is exact in binary.
        tVEXVariant Value;
        vex_int32 Type;
    } cases[] = {
        {tVEXVariant(), VEX_TYPE_VOID},
        {tVEXVariant(static_cast<vex_int64>(-5000000000LL)), VEX_TYPE_INTEGER},
        {tVEXVariant(2.5), VEX_TYPE_REAL},
        {tVEXVariant(u"text"), VEX_TYPE_STRING},
        {tVEXVariant(reinterpret_cast<const vex_uint8 *>("\x01\x02\x03"), 3), VEX_TYPE_OCTET},
    };
    for (tCase &c : cases)
    {
        wyfr_c_tVEXVariant raw; // the value's bytes as a plug-in reads them
        // Copying bytes runs no constructor and takes no reference. raw only borrows what c.Value
        // owns, so it must not be released and is good only while c.Value lives.
        std::memcpy(&raw, &c.Value, sizeof raw);
        EXPECT_EQ(raw.vt, c.Type);
        // The tag decides which member of the union holds the value. A void value has none, so for
        // it only the tag is compared.
        switch (c.Type)
        {
        case VEX_TYPE_INTEGER: EXPECT_EQ(raw.u.Integer, c.Value.AsInteger()); break;
        case VEX_TYPE_REAL: EXPECT_EQ(raw.u.Real, c.Value.AsReal()); break;
        // This compares addresses: the field must point to the engine's own string record, not
        // merely to equal text.
        case VEX_TYPE_STRING: EXPECT_EQ(raw.u.String, c.Value.AsStringNoAddRef()); break;
        case VEX_TYPE_OCTET:
            // A fatal check, because the next two lines read through this pointer.
            ASSERT_EQ(raw.u.Octet, c.Value.AsOctetNoAddRef());
            EXPECT_EQ(reinterpret_cast<const wyfr_c_tVEXVariantOctet *>(raw.u.Octet)->Length, 3u);
            EXPECT_EQ(std::memcmp(reinterpret_cast<const wyfr_c_tVEXVariantOctet *>(raw.u.Octet)->Data, "\x01\x02\x03", 3), 0);
            break;
        default: break;
        }
    }
    ttstr s(u"shared");
    wyfr_c_tVEXString raw;
    // The string object is a single pointer to its shared record, so its bytes are that pointer.
    // As above, the copy takes no reference.
    std::memcpy(&raw, &s, sizeof raw);
    EXPECT_EQ(raw.Ptr, s.AsVariantStringNoAddRef());
}

// A script object of the engine through the 29-slot table: the slots before and after the middle of
// the table do what the C++ members do.
TEST(PluginLayout, ScriptObjectSlotsAreTheEngineMembers)
{
    iVEXDispatch2 *dict = VEXCreateDictionaryObject();
    const iVEXDispatch2Vtbl *t = TableOf<wyfr_c_iVEXDispatch2>(dict);
    // The new object holds one reference, so this makes 2. The slot's Release near the end returns
    // to 1 and the member's Release gives up the last one.
    EXPECT_EQ(t->AddRef(dict), 2u);
    tVEXVariant value(static_cast<vex_int64>(7)), got;
    // Statuses of 0 and above mean success, hence the comparison with 0 here and below. The value
    // is written through the slot and read back through the member, so both have to reach the same
    // object.
    EXPECT_GE(t->SetMember(dict, VEX_FLAG_CREATE_MEMBER, u"seven", nullptr, &value, dict), 0);
    EXPECT_GE(dict->GetMember(0, u"seven", nullptr, &got, dict), 0);
    EXPECT_EQ(got.AsInteger(), 7);
    // Cleared so that the 7 expected next can come only from the slot's GetMember and not from the
    // earlier read.
    got.Clear();
    EXPECT_GE(t->GetMember(dict, 0, u"seven", nullptr, &got, dict), 0);
    EXPECT_EQ(got.AsInteger(), 7);
    // Starts at -1, so a call that writes nothing can't pass for a count.
    vex_int count = -1;
    EXPECT_GE(t->CountMembers(dict, &count, nullptr, nullptr, dict), 0);
    EXPECT_EQ(count, 1);
    // Yes and no are separate statuses here, so both answers are checked exactly; a test for
    // success alone wouldn't tell them apart.
    EXPECT_EQ(t->IsInstanceOf(dict, 0, nullptr, nullptr, u"Dictionary", dict), VEX_STATUS_TRUE);
    EXPECT_EQ(t->IsInstanceOf(dict, 0, nullptr, nullptr, u"Array", dict), VEX_STATUS_FALSE);
    iVEXNativeInstance *viaSlot = nullptr;
    // The instance is asked for by the ID of the engine's class, and has to be the same pointer
    // the engine's own lookup returns.
    EXPECT_GE(t->AccessNativeInstance(dict, VEX_NI_GET, VEXFindNativeClassID(u"Dictionary"), &viaSlot), 0);
    EXPECT_NE(viaSlot, nullptr);
    EXPECT_EQ(viaSlot, VEXGetNativeInstance(dict, VEXFindNativeClassID(u"Dictionary")));
    EXPECT_EQ(t->RemoveMember(dict, 0, u"seven", nullptr, dict), VEX_STATUS_OK);
    // The result is compared with the member's answer and not with a fixed number, so the check is
    // on the slot's position alone.
    EXPECT_EQ(t->Reserved1(dict), dict->Reserved1());
    EXPECT_EQ(t->Reserved3(dict), dict->Reserved3());
    EXPECT_EQ(t->Release(dict), 1u);
    dict->Release();
}

// A native instance of the engine's kind, called through the 3-slot table.
TEST(PluginLayout, NativeInstanceSlotsAreTheEngineMembers)
{
    // Writes each call into a log that belongs to the test. The log has to outlive the object,
    // because the destructor writes to it too.
    struct tRecorder : tVEXNativeInstance
    {
        std::string *Log;
        explicit tRecorder(std::string *log) : Log(log) {}
        vex_int32 Construct(vex_int numparams, tVEXVariant **, iVEXDispatch2 *) override
        {
            *Log += "construct " + std::to_string(numparams) + ";";
            // An arbitrary number that shows the return value comes back through the slot
            // unchanged.
            return 5;
        }
        void Invalidate() override { *Log += "invalidate;"; }
        ~tRecorder() override { *Log += "destroy;"; }
    };
    std::string log;
    iVEXNativeInstance *ni = new tRecorder(&log);
    const iVEXNativeInstanceVtbl *t = TableOf<wyfr_c_iVEXNativeInstance>(ni);
    EXPECT_EQ(t->Construct(ni, 2, nullptr, nullptr), 5);
    t->Invalidate(ni);
    // This call ends the object: the "destroy;" in the log comes from its destructor. The test
    // must neither use nor delete it afterwards.
    t->Destroy(ni);
    EXPECT_EQ(log, "construct 2;invalidate;destroy;");
}

// The exporter through its 2-slot table, as a plug-in asks it.
TEST(PluginLayout, ExporterSlotsAreTheEngineMembers)
{
    iNYXFunctionExporter *exporter = NYXGetFunctionExporter();
    const iNYXFunctionExporterVtbl *t = TableOf<wyfr_c_iNYXFunctionExporter>(exporter);
    // The second text is unknown, so asking for both gives false, while asking for the first alone
    // gives true. Narrow, wide, slot and member lookups must all agree on the first address.
    const char *narrow[] = {"tVEXVariant::tVEXVariant()", "no such entry"};
    const vex_char *wide[] = {u"tVEXVariant::tVEXVariant()"};
    void *bySlot[2] = {}, *byMember[1] = {}, *byWide[1] = {};
    EXPECT_FALSE(t->FindFunctionsByNarrowName(exporter, narrow, bySlot, 2));
    EXPECT_TRUE(exporter->FindFunctionsByNarrowName(narrow, byMember, 1));
    EXPECT_TRUE(t->FindFunctions(exporter, wide, byWide, 1));
    EXPECT_NE(bySlot[0], nullptr);
    EXPECT_EQ(bySlot[0], byMember[0]);
    EXPECT_EQ(byWide[0], byMember[0]);
    EXPECT_EQ(bySlot[1], nullptr);
}

// An engine IStream over memory through the 14-slot table, with the header's statuses and identifiers.
TEST(PluginLayout, IStreamSlotsAreTheEngineMembers)
{
    static const char data[] = "0123456789";
    auto *memory = new tNYXMemoryStream();
    memory->Write(data, 10);
    IStream *s = new tNYXIStreamAdapter(memory);
    const tNYXIStreamTable *t = reinterpret_cast<wyfr_c_IStream *>(s)->Table;

    const NYXGUID istream = NYX_IID_ISTREAM, unknown = NYX_IID_IUNKNOWN, other = {1, 2, 3, {4}};
    // The identifiers written out in the header are compared with the engine's constants; the
    // calls below then use the header's values.
    EXPECT_TRUE(istream == IID_IStream && unknown == IID_IUnknown);
    void *out = nullptr;
    EXPECT_EQ(t->QueryInterface(s, &istream, &out), S_OK);
    EXPECT_EQ(out, static_cast<void *>(s));
    // A refused request adds no reference, which is why the next Release brings the count to 1.
    EXPECT_EQ(t->QueryInterface(s, &other, &out), E_NOINTERFACE);
    EXPECT_EQ(t->Release(s), 1u); // the reference QueryInterface added
    std::uint64_t at = 0;
    // The position counts from the start, so it doesn't matter where the write left the stream.
    // Reading 4 bytes from 3 gives the bytes 3 to 6.
    EXPECT_EQ(t->Seek(s, 3, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at, 3u);
    char buffer[4] = {};
    std::uint32_t done = 0;
    EXPECT_EQ(t->Read(s, buffer, 4, &done), S_OK);
    // The buffer has no room for a terminating NUL, so the string is built from the number of
    // bytes reported as read.
    EXPECT_EQ(std::string(buffer, done), "3456");
    STATSTG stat{};
    // STATFLAG_NONAME asks for no name, so there is no allocated string for the caller to free.
    EXPECT_EQ(t->Stat(s, &stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize, 10u);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    // A null place for the result is answered with an error status and not written to.
    EXPECT_EQ(t->Stat(s, nullptr, STATFLAG_NONAME), E_INVALIDARG);
    IStream *clone = nullptr;
    EXPECT_EQ(t->Clone(s, &clone), E_NOTIMPL);
    // A count of 0 means the adapter is gone, so this has to be the last call on the stream.
    EXPECT_EQ(t->Release(s), 0u);
}

} // namespace
