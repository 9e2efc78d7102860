// The function exporter and its entries as a plug-in sees them: a C11 module built from the public
// header alone finds every text and calls entries through the addresses it got; the results are
// compared with direct calls of the same operations.
#include "NYXFunctionExporter.h"
#include "NYXExportTargets.h"
#include "NYXScriptManager.h"
#include "VEXError.h"
#include "../utils/MD5Suite.h"
#include "sound/NYXWaveSoundBufferBase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Several readers depend on this one file: GoldenTexts, the comparison with the stored list and
// the C module's own search. The file version test also passes it in as a file that is no module.
const std::string GoldenPath = WYFR_TEST_DATA "/plugin/exported-functions.txt";

// One entry per line, with the newline dropped. A file that can't be opened gives an empty vector
// and no error, so the caller has to check the size.
std::vector<std::string> GoldenTexts()
{
    std::ifstream in(GoldenPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// RTLD_NOW binds every symbol during the load, so an unresolved reference shows up here and not in
// the middle of a test. RTLD_LOCAL keeps the module's names out of the global scope, which leaves
// the returned handle as the way to them. On failure the test is marked failed and null is
// returned.
void *Load(const char *path)
{
    void *m = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m, nullptr) << dlerror();
    return m;
}

// The test modules, in C and in C++, each loaded once and kept.
void *Module()
{
    // The local static is set on the first call. A failed load is kept as well: later calls return
    // the same null without trying again.
    static void *module = Load(WYFR_PLUGIN_ABI_TEST_MODULE);
    return module;
}

void *CppModule()
{
    static void *module = Load(WYFR_PLUGIN_ABI_CPP_TEST_MODULE);
    return module;
}

// F is a plain function type such as int(int64_t), and the result is a pointer to it. The type is
// not checked against the module, so it has to match the exported function exactly. A null module
// skips dlsym, because glibc treats a null handle as RTLD_DEFAULT and would search the whole
// program instead.
template <typename F>
F *SymIn(void *module, const char *name)
{
    void *p = module ? dlsym(module, name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F *>(p);
}

template <typename F>
F *Sym(const char *name)
{
    return SymIn<F>(Module(), name);
}

template <typename F>
F *CppSym(const char *name)
{
    return SymIn<F>(CppModule(), name);
}

// Every entry found by the module (the first test makes sure of it; the others need it).
void LinkModule()
{
    // The search runs once per process. Later callers only test the stored result again, so every
    // test that needs the module's entries can call this first, in whatever order the tests run.
    static int result = Sym<int(iNYXFunctionExporter *, const char *)>("abi_find_all")(NYXGetFunctionExporter(),
                                                                                         GoldenPath.c_str());
    ASSERT_EQ(result, 0);
}

// The addresses of the two locals serve as arrays of length one. The lookup's answer can be
// ignored because a text that isn't found leaves null in address.
void *Entry(const char *text)
{
    void *address = nullptr;
    NYXGetFunctionExporter()->FindFunctionsByNarrowName(&text, &address, 1);
    return address;
}

// Storage for a value or string built in place by the module.
template <typename T>
struct tRaw
{
    // Raw bytes with T's alignment: no T constructor runs here, so the module's construction is
    // the first one. No destructor runs either, so whoever uses the storage must end the value's
    // life by hand, exactly once.
    alignas(T) unsigned char Bytes[sizeof(T)];
    T *Ptr() { return reinterpret_cast<T *>(Bytes); }
};

TEST(PluginExports, StoredListInflatesToTheGoldenTexts)
{
    std::ifstream in(GoldenPath, std::ios::binary);
    std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stored list ends its entries with NUL where the text file has newlines. After this swap
    // the two must agree byte for byte, and std::string compares past the embedded NULs.
    for (char &c : golden)
        if (c == '\n')
            c = '\0';
    std::string list = NYXGetExportedFunctionList();
    EXPECT_EQ(list.size(), 41628u);
    EXPECT_EQ(list, golden);
}

TEST(PluginExports, CPluginFindsEveryTextNarrowAndWide)
{
    // The count is checked first, so a missing or shortened golden file is reported as such and
    // not mistaken for a complete search.
    ASSERT_EQ(GoldenTexts().size(), 645u);
    LinkModule();
}

TEST(PluginExports, LookupsWriteEveryPlaceAndAnswerWhetherAllWereFound)
{
    iNYXFunctionExporter *exporter = NYXGetFunctionExporter();
    // Read before the exporter is asked for again, so that the two counts can be compared: a
    // second fill would change the number.
    vex_uint filled = NYXGetExportedFunctionCount();
    EXPECT_EQ(NYXGetFunctionExporter(), exporter);
    EXPECT_EQ(NYXGetExportedFunctionCount(), filled); // no second fill
    EXPECT_EQ(filled, 645u + 4u);                     // the texts and the four registration calls

    // Texts are matched character by character. The second differs from the first by one missing
    // blank, and the third keeps the blank after the tilde that belongs to the entry's text.
    const char *narrow[] = {"void ::NYXAddLog(const ttstr &)", "void ::NYXAddLog(const ttstr&)",
                            "tVEXVariant::~ tVEXVariant()"};
    // Each place starts as a non-null address, so a null found later proves that the lookup wrote
    // it.
    void *found[3] = {&found, &found, &found};
    // One miss among three makes the answer false, yet the entry after the miss is still filled
    // in: the lookup goes on to the end.
    EXPECT_FALSE(exporter->FindFunctionsByNarrowName(narrow, found, 3));
    EXPECT_NE(found[0], nullptr);
    EXPECT_EQ(found[1], nullptr); // the blank before & is part of the text
    EXPECT_NE(found[2], nullptr);

    // A null text pointer counts as a miss and gets a null address. The wide texts must lead to
    // the same addresses as the narrow ones.
    const vex_char *wide[] = {u"void ::NYXAddLog(const ttstr &)", u"tVEXVariant::~ tVEXVariant()", nullptr};
    void *widefound[3];
    EXPECT_FALSE(exporter->FindFunctions(wide, widefound, 3));
    EXPECT_EQ(widefound[0], found[0]);
    EXPECT_EQ(widefound[1], found[2]);
    EXPECT_EQ(widefound[2], nullptr);

    // With a count of 0 nothing is missing, so the answer is true. The null array of texts is not
    // read and the place keeps its old value.
    void *untouched = &untouched;
    EXPECT_TRUE(exporter->FindFunctions(nullptr, &untouched, 0));
    EXPECT_EQ(untouched, &untouched);
    EXPECT_TRUE(exporter->FindFunctionsByNarrowName(narrow, found, 1));

    // the registration calls of the header, by their plain names
    EXPECT_EQ(Entry("NYXRegisterDrawDevice"), reinterpret_cast<void *>(&NYXRegisterDrawDevice));
    EXPECT_EQ(Entry("NYXRegisterWaveFilterClass"), reinterpret_cast<void *>(&NYXRegisterWaveFilterClass));
}

TEST(PluginExports, ValuesFromCMatchDirectCalls)
{
    LinkModule();
    // INT64_MIN + 3 needs all 64 bits: cut to 32 bits it would become 3, and a double can't hold
    // it exactly.
    EXPECT_EQ(Sym<int(int64_t)>("abi_construct_int64")(INT64_MIN + 3), 0);
    // -2.75 is -11/4 and therefore exact in binary, so the two doubles can be compared for
    // equality.
    EXPECT_EQ(Sym<double(double)>("abi_real_roundtrip")(-2.75), tVEXVariant(-2.75).AsReal());

    // The module's reading is taken between two direct ones. The test asks only that the clock
    // doesn't run backwards, so it doesn't depend on timing.
    vex_uint64 before = NYXGetTickCount();
    vex_uint64 tick = Sym<uint64_t()>("abi_tick")();
    EXPECT_LE(before, tick);
    EXPECT_LE(tick, NYXGetTickCount());

    // entry 107: built at the address given, which comes back
    auto add = Sym<tVEXVariant *(tVEXVariant *, const tVEXVariant *, const tVEXVariant *)>("abi_add");
    // The pairs mix types: an integer sum of 2 + 2^40 = 1099511627778, which doesn't fit 32 bits,
    // a string with a real, and a real with a void value.
    struct
    {
        tVEXVariant a, b;
    } cases[] = {{tVEXVariant(2), tVEXVariant(vex_int64(1) << 40)},
                 {tVEXVariant(u"ab"), tVEXVariant(1.5)},
                 {tVEXVariant(0.25), tVEXVariant()}};
    for (auto &c : cases)
    {
        tRaw<tVEXVariant> result;
        EXPECT_EQ(add(result.Ptr(), &c.a, &c.b), result.Ptr());
        EXPECT_TRUE(result.Ptr()->DiscernCompare(c.a + c.b));
        // The module built this value in raw storage, so nothing else destroys it. Without this
        // call the string made by the second pair would keep its reference.
        result.Ptr()->~tVEXVariant();
    }
}

TEST(PluginExports, StringsFromCMatchDirectCalls)
{
    LinkModule();
    ttstr s(u"a string longer than the short buffer");
    tRaw<tVEXString> r1, r2;
    // An entry that returns an object by value takes the address for the result as its first
    // argument and hands the same address back, so the C side passes r1 explicitly.
    EXPECT_EQ(Sym<tVEXString *(tVEXString *, const tVEXString *, char16_t)>("abi_string_plus_char")(r1.Ptr(), &s,
                                                                                                     u'\u3042'),
              r1.Ptr());
    EXPECT_EQ(*r1.Ptr(), s + u'\u3042');
    EXPECT_EQ(Sym<tVEXString *(tVEXString *, const char16_t *, const tVEXString *)>("abi_text_plus_string")(
                  r2.Ptr(), u"<", &s),
              r2.Ptr());
    EXPECT_EQ(*r2.Ptr(), u"<" + s);
    // Both results live in raw storage and have to be destroyed by hand, once each.
    r1.Ptr()->~tVEXString();
    r2.Ptr()->~tVEXString();

    // a copy made and destroyed in place shares the record and gives its reference back
    int during = -2;
    // The count tells how many references exist beyond the first: s alone reads 0, and s with one
    // copy reads 1. The -2 in during is no possible count, so it would show that the module wrote
    // nothing.
    EXPECT_EQ(s.AsVariantStringNoAddRef()->GetRefCount(), 0);
    Sym<void(const tVEXString *, int *)>("abi_copy_and_destroy_string")(&s, &during);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(s.AsVariantStringNoAddRef()->GetRefCount(), 0);

    tRaw<tVEXVariant> v;
    // The variant shares the string's record instead of copying the text, which raises the count
    // to 1. The module's destroy call ends the variant's life, so the host must not run the
    // destructor again.
    new (v.Ptr()) tVEXVariant(s);
    EXPECT_EQ(s.AsVariantStringNoAddRef()->GetRefCount(), 1);
    Sym<void(tVEXVariant *)>("abi_destroy_variant")(v.Ptr());
    EXPECT_EQ(s.AsVariantStringNoAddRef()->GetRefCount(), 0);
}

TEST(PluginExports, ClosureByValueIsAssignedWithItsReferences)
{
    LinkModule();
    iVEXDispatch2 *object = VEXCreateCustomObject();
    iVEXDispatch2 *objthis = VEXCreateCustomObject();
    {
        // v starts as an integer, so the assignment has to replace a value of another type. The
        // inner block ends v's life before the last releases below.
        tVEXVariant v(7);
        ASSERT_EQ(Sym<int(tVEXVariant *, iVEXDispatch2 *, iVEXDispatch2 *)>("abi_assign_closure")(&v, object, objthis),
                  0);
        EXPECT_EQ(v.Type(), VEX_TYPE_OBJECT);
        EXPECT_EQ(v.AsObjectClosureNoAddRef().Object, object);
        EXPECT_EQ(v.AsObjectClosureNoAddRef().ObjThis, objthis);
        // AddRef returns the new count: one reference from the creation, one held by v and this
        // one make 3. The Release below takes back only this one.
        EXPECT_EQ(object->AddRef(), 3u);
        object->Release();
    }
    // v is gone by now and has released both objects. A result of 0 shows that the assignment took
    // exactly one reference on each; an extra one would leave 1 here.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(objthis->Release(), 0u);
}

TEST(PluginExports, MemoryAllocatedOnOneSideIsFreedOnTheOther)
{
    LinkModule();
    // ASan checks that each block is released by the allocator that made it
    void *fromplugin = Sym<void *(size_t)>("abi_variant_new_array")(3 * sizeof(tVEXVariant));
    ASSERT_NE(fromplugin, nullptr);
    // Only raw memory was allocated and no variant was constructed in it, so the operator is
    // called directly. A delete[] expression would run destructors on bytes that hold no values.
    tVEXVariant::operator delete[](fromplugin);
    void *fromhost = tVEXString::operator new(sizeof(tVEXString));
    Sym<void(void *)>("abi_string_delete_array")(fromhost);
    // Here the object is a real one, made by the host with a new expression and released through
    // the entry in two steps.
    tVEXVariant *single = new tVEXVariant(5);
    // The entry frees memory and runs no destructor. The comma expression therefore destroys the
    // value first and then yields the pointer as the argument.
    reinterpret_cast<tNYXExportFn109>(Entry("void tVEXVariant::operator delete(void *)"))(
        (single->~tVEXVariant(), single));
}

TEST(PluginExports, PixelEntryRunsTheRoutineInForce)
{
    LinkModule();
    // The table has to be filled before it is saved, or the restore at the end would bring back an
    // unfilled one.
    NYXInitPixelOps();
    tNYXPixelOpTable saved = NYXPixelOpTable;
    auto blend = Sym<void(uint32_t *, const uint32_t *, int32_t)>("abi_alpha_blend");
    // The same opaque white pixel over 0 gives different results under the two sets of CPU flags.
    // An entry tied to one fixed routine would fail one of the cases.
    struct
    {
        vex_uint32 CPU;
        vex_uint32 Expected;
    } cases[] = {{0, 0x00FEFEFE},
                 {NYXCPUFlagMMX | NYXCPUFlagEMMX | NYXCPUFlagSSE | NYXCPUFlagSSE2 | NYXCPUFlagCMOV, 0xFFFFFFFF}};
    for (auto &c : cases)
    {
        // The module looked up its address before this refill. The changed result shows that the
        // entry reads the table at the time of the call.
        NYXFillPixelOpsForCPU(c.CPU);
        uint32_t dest = 0, src = 0xFFFFFFFF;
        blend(&dest, &src, 1);
        EXPECT_EQ(dest, c.Expected) << std::hex << c.CPU;
    }
    // The table is shared by the whole process. Without the restore, later tests would run with
    // the routines of the last case.
    NYXPixelOpTable = saved;
}

TEST(PluginExports, EngineErrorsUnwindThroughTheCFrames)
{
    LinkModule();
    // The exception starts in the engine, crosses the module's C frames and has to arrive here
    // with its type intact. That works only if the C code carries unwind information; without it
    // the process would be terminated before reaching the handler.
    try
    {
        Sym<void(const char16_t *)>("abi_raise")(u"raised in C");
        // Reached only if the call came back normally, which would mean that no exception was
        // raised.
        FAIL();
    }
    catch (const eVEXError &e)
    {
        EXPECT_EQ(e.GetMessage(), ttstr(u"raised in C"));
    }
    try
    {
        // The error for an entry that was not found names it: the "f" passed here appears in the
        // middle of the Japanese message, which says that the main program lacks this function and
        // asks to check that the versions match.
        Sym<void(const char *)>("abi_unbound")("f");
        FAIL();
    }
    catch (const eVEXError &e)
    {
        EXPECT_EQ(e.GetMessage(), ttstr(u"プラグインから関数 f を要求されましたが、その関数は本体内に存在しません。"
                                        u"プラグインと本体のバージョンが正しく対応しているか確認してください"));
    }
}

TEST(PluginExports, TryBlockFromCRunsFinallyThenCatch)
{
    LinkModule();
    // The second flag chooses whether a finally block is given, and the first makes the exception
    // go on to the caller after the blocks have run.
    auto dotry = Sym<void(bool, bool, char *, size_t)>("abi_try");
    char log[256];
    dotry(false, true, log, sizeof log);
    // Finally runs before catch here, the reverse of the order in many languages. Code that relies
    // on a resource inside the catch block must take that into account.
    EXPECT_STREQ(log, "try;finally;catch eVEX bad;");
    dotry(false, false, log, sizeof log);
    EXPECT_STREQ(log, "try;catch eVEX bad;");
    EXPECT_THROW(dotry(true, true, log, sizeof log), eVEXError);
}

// Lambdas without captures convert to the plain function pointers the entry expects, but can't
// reach local variables. Their shared state therefore travels through the void pointer as this
// record.
struct tTryRecord
{
    std::string Log;
};

TEST(PluginExports, TryBlockDescribesForeignExceptionsAsUnknown)
{
    // The entry is called straight from the host with C++ callbacks, so the C module is not needed
    // and not linked.
    auto dotry = reinterpret_cast<tNYXExportFn335>(Entry(
        "void ::NYXDoTryBlock(tNYXTryBlockFunction,tNYXCatchBlockFunction,tNYXFinallyBlockFunction,void *)"));
    ASSERT_NE(dotry, nullptr);
    tTryRecord record;
    // This type is none of the engine's, so the description falls back to the type "unknown" with
    // an empty message: the text given here does not come through.
    auto trythrow = [](void *) { throw std::runtime_error("not the engine's"); };
    auto catcher = [](void *data, const tNYXExceptionDesc *desc) {
        static_cast<tTryRecord *>(data)->Log += "catch " + desc->type.AsAnsiString() + " [" +
                                                 desc->message.AsAnsiString() + "];";
        // Returning false ends the exception inside the try block; dotry returns normally and the
        // test goes on.
        return false;
    };
    auto finally = [](void *data) { static_cast<tTryRecord *>(data)->Log += "finally;"; };
    dotry(trythrow, catcher, finally, &record);
    EXPECT_EQ(record.Log, "finally;catch unknown [];");
    record.Log.clear();
    // With no exception the catcher is skipped, but the finally block still runs.
    dotry([](void *) {}, catcher, finally, &record);
    EXPECT_EQ(record.Log, "finally;");
    record.Log.clear();
    // A null finally function is allowed and simply left out.
    dotry([](void *) {}, catcher, nullptr, &record);
    EXPECT_EQ(record.Log, "");
}

TEST(PluginExports, ZlibAndMD5ThroughTheEntries)
{
    LinkModule();
    // The squares from 0 to 1999 * 1999 = 3996001, separated by commas, give several kilobytes of
    // text that is varied yet compressible.
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += std::to_string(i * i) + ",";
    EXPECT_EQ(Sym<int(const unsigned char *, unsigned long)>("abi_zlib_roundtrip")(
                  reinterpret_cast<const unsigned char *>(text.data()), text.size()),
              0);

    auto md5 = Sym<void(const char *, unsigned char *)>("abi_md5");
    for (auto &c : MD5Suite)
    {
        unsigned char digest[16];
        md5(c.Text, digest);
        std::ostringstream hex;
        // Each byte is written as two digits, high half first, so 0x0A becomes "0a". Streaming the
        // whole byte as a number would drop the leading zero. The shift and the mask also turn the
        // char into an int, which prints as a number.
        for (unsigned char b : digest)
            hex << std::hex << (b >> 4) << (b & 15);
        EXPECT_EQ(hex.str(), c.Digest) << c.Text;
    }
}

TEST(PluginExports, FileVersionsOfModules)
{
    LinkModule();
    auto version = Sym<bool(const char *, vex_int *)>("abi_file_version");
    // The nines are no expected version, so the checks also show that all four places were
    // written.
    vex_int v[4] = {9, 9, 9, 9};
    EXPECT_TRUE(version(WYFR_PLUGIN_ABI_TEST_MODULE, v));
    EXPECT_EQ(std::vector<vex_int>(v, v + 4), (std::vector<vex_int>{1, 2, 3, 4}));

    int major = 0, minor = 0, patch = 0;
    // The program's version has three parts; the fourth place is expected to be 0.
    ASSERT_EQ(std::sscanf(WYFR_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_TRUE(version(WYFR_EXECUTABLE, v));
    EXPECT_EQ(std::vector<vex_int>(v, v + 4), (std::vector<vex_int>{major, minor, patch, 0}));

    // None of these yields a version: a system library, a path that doesn't exist and a text file.
    // The places are refilled with 9 each time, so the zeros prove that a failed call clears them.
    for (const char *other : {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/nonexistent/module.so", GoldenPath.c_str()})
    {
        std::fill(v, v + 4, 9);
        EXPECT_FALSE(version(other, v)) << other;
        EXPECT_EQ(std::vector<vex_int>(v, v + 4), (std::vector<vex_int>{0, 0, 0, 0})) << other;
    }
}

TEST(PluginExports, FileVersionReaderChecksEveryOffset)
{
    std::ifstream in(WYFR_PLUGIN_ABI_TEST_MODULE, std::ios::binary);
    std::vector<vex_uint8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vex_int a, b, c, d;
    ASSERT_TRUE(NYXGetFileVersionFromImage(image.data(), image.size(), a, b, c, d));
    // cut anywhere: never a read outside the bytes given (ASan), false once the note or its headers
    // are gone
    for (size_t size : {size_t(0), size_t(63), size_t(64), image.size() / 2, image.size() - 1})
    {
        // The cut bytes are copied into a block of exactly that size, so a read one byte too far
        // leaves the allocation and ASan reports it. Reading within the full image would go
        // unnoticed.
        std::vector<vex_uint8> part(image.begin(), image.begin() + size);
        bool found = NYXGetFileVersionFromImage(part.data(), part.size(), a, b, c, d);
        // Some cuts may leave the note readable, so the answer itself is not fixed. The rule under
        // test is that a false answer comes with four zeros.
        if (!found)
        {
            EXPECT_EQ(a | b | c | d, 0);
        }
    }
    // small modules made byte by byte: a version note after a note of another name, and none
    struct
    {
        const char *File;
        bool Found;
        vex_int Version[4];
    } made[] = {{"version_1_2_3_4.so", true, {1, 2, 3, 4}}, {"no_version.so", false, {0, 0, 0, 0}}};
    for (auto &m : made)
    {
        std::ifstream file(std::string(WYFR_TEST_DATA "/../fuzz/corpus/file_version/") + m.File, std::ios::binary);
        std::vector<vex_uint8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // An unreadable file would give empty bytes, and the case without a version would then
        // pass for the wrong reason.
        ASSERT_FALSE(bytes.empty()) << m.File;
        EXPECT_EQ(NYXGetFileVersionFromImage(bytes.data(), bytes.size(), a, b, c, d), m.Found) << m.File;
        EXPECT_EQ((std::vector<vex_int>{a, b, c, d}), std::vector<vex_int>(m.Version, m.Version + 4)) << m.File;
    }
    // a section table said to lie past the end
    std::vector<vex_uint8> broken = image;
    // In a 64-bit ELF header these 8 bytes hold the file offset of the section table. All ones
    // make it 2^64 - 1, so adding a size to it wraps round to a small number and would slip past a
    // check that compares only the sum.
    std::memset(&broken[0x28], 0xFF, 8);
    EXPECT_FALSE(NYXGetFileVersionFromImage(broken.data(), broken.size(), a, b, c, d));
}

class PluginClassTest : public ::testing::Test
{
protected:
    // Each test gets a fresh script engine, so classes registered or replaced by one test don't
    // reach the next.
    void SetUp() override
    {
        LinkModule();
        NYXRestartScriptEngine();
    }
    // Some tests have already shut the engine down by the time this runs, so a second shutdown
    // must do no harm.
    void TearDown() override { NYXUninitScriptEngine(); }
    tVEXVariant Eval(const ttstr &text)
    {
        tVEXVariant v;
        NYXExecuteExpression(text, &v);
        return v;
    }
    // The module stays loaded and its counters run on from test to test, so only differences
    // between two readings mean anything.
    void Counts(int &constructed, int &invalidated, int &destroyed)
    {
        Sym<void(int *, int *, int *)>("abi_class_counts")(&constructed, &invalidated, &destroyed);
    }
};

TEST_F(PluginClassTest, ScriptsUseAClassMadeInC)
{
    auto registerclass = Sym<bool(const char16_t *)>("abi_register_class");
    ASSERT_TRUE(registerclass(u"AbiThing"));
    ASSERT_TRUE(registerclass(u"AbiThing")); // an existing name is replaced
    int c0, i0, d0;
    Counts(c0, i0, d0);
    // The constructor's argument crosses into the C class and comes back from its method: 41 + 1 =
    // 42.
    EXPECT_EQ(Eval(u"(new AbiThing(41)).value() + 1").AsInteger(), 42);
    int c1, i1, d1;
    Counts(c1, i1, d1);
    EXPECT_EQ(c1, c0 + 1);
    // The value is read before invalidate, since the object is not meant to be used after it.
    EXPECT_EQ(Eval(u"(function() { var o = new AbiThing(3); var v = o.value(); invalidate o; return v; })()")
                  .AsInteger(),
              3);
    int c2, i2, d2;
    Counts(c2, i2, d2);
    EXPECT_EQ(c2, c1 + 1);
    EXPECT_GE(i2, i1 + 1); // invalidate reached the instance
    EXPECT_EQ(Eval(u"typeof global.AbiThing"), tVEXVariant(u"Object"));

    EXPECT_TRUE(Sym<bool(const char16_t *)>("abi_remove_global")(u"AbiThing"));
    EXPECT_EQ(Eval(u"typeof global.AbiThing"), tVEXVariant(u"undefined"));
    // the last release of each object destroys its instance
    NYXUninitScriptEngine();
    int c3, i3, d3;
    Counts(c3, i3, d3);
    // Two instances were made above, with 41 and with 3. The engine is shut down before the count
    // is read, so objects it still held have been released too.
    EXPECT_EQ(d3, d0 + 2);
}

// An instance a plug-in made has no C++ type behind it: asked for as one of the engine's instance types it
// is none, even when the plug-in's class took the name of an engine class whose methods look for theirs.
TEST_F(PluginClassTest, PluginInstancesAreNeverTakenForEngineTypes)
{
    auto registerclass = Sym<bool(const char16_t *)>("abi_register_class");
    ASSERT_TRUE(registerclass(u"AbiThing"));
    // The variant keeps the object alive while its instance is looked up below.
    tVEXVariant thing = Eval(u"new AbiThing(4)");
    const vex_int32 id = VEXFindNativeClassID(u"AbiThing");
    // The plain lookup by class ID finds the instance; the typed lookup with the same ID must give
    // null, since a cast to the engine's type would be wrong for it.
    EXPECT_NE(VEXGetNativeInstance(thing.AsObjectNoAddRef(), id), nullptr);
    EXPECT_EQ(VEXGetNativeInstanceOf<tVEXNativeInstance>(thing.AsObjectNoAddRef(), id), nullptr);

    // From here on, scripts that say Array get the plug-in's class.
    ASSERT_TRUE(registerclass(u"Array"));
    std::u16string error;
    vex_int64 value = -1;
    try
    {
        // Dictionary.assign looks at its argument for the instance of an engine array. It must
        // find none in this one, raise no error and leave the object usable, so value() still
        // gives 5.
        value = Eval(u"(function() { var a = new Array(5); var d = %[]; (Dictionary.assign incontextof d)(a); "
                     u"return a.value(); })()")
                    .AsInteger();
    }
    catch (const eVEXError &e)
    {
        error = e.GetMessage().c_str();
    }
    EXPECT_EQ(error, u"");
    EXPECT_EQ(value, 5);
}

// The header's constants are the engine's.
TEST(PluginExports, HeaderConstantsAreTheEngineValues)
{
    LinkModule();
    std::int32_t constants[9];
    Sym<void(std::int32_t *)>("abi_constants")(constants);
    // The order has to match the order in which the module writes its nine numbers, because the
    // comparison goes by position.
    const std::int32_t engine[9] = {VEX_TYPE_VOID, VEX_TYPE_OBJECT, VEX_TYPE_STRING, VEX_TYPE_OCTET, VEX_TYPE_INTEGER,
                                    VEX_TYPE_REAL, VEX_NIT_METHOD, VEX_NIT_PROPERTY,
                                    static_cast<std::int32_t>(tNYXClipboardFormat::Text)};
    EXPECT_EQ(std::vector<std::int32_t>(constants, constants + 9), std::vector<std::int32_t>(engine, engine + 9));
}

// --- a plug-in in C++ --------------------------------------------------------------------------------
class CppPluginTest : public PluginClassTest
{
protected:
    // The base class prepares the C module and the engine first. This runs before each test while
    // the C++ module is loaded only once, so cpp_link has to accept being called again.
    void SetUp() override
    {
        PluginClassTest::SetUp();
        ASSERT_TRUE(CppSym<bool(iNYXFunctionExporter *)>("cpp_link")(NYXGetFunctionExporter()));
    }
};

TEST_F(CppPluginTest, ValuesAndStringsBuiltInPlace)
{
    auto roundtrip = CppSym<bool(vex_int64, const char16_t *)>("cpp_values_roundtrip");
    // -5000000000 lies outside the 32-bit range and the text holds a character beyond ASCII. The
    // second call covers zero and the empty string.
    EXPECT_TRUE(roundtrip(-5000000000LL, u"\u3042 text"));
    EXPECT_TRUE(roundtrip(0, u""));
}

TEST_F(CppPluginTest, ScriptsUseAClassMadeInCpp)
{
    ASSERT_TRUE(CppSym<bool(const char16_t *)>("cpp_register_class")(u"CppCounter"));
    const int destroyed = CppSym<int()>("cpp_destroyed")();
    // Starting at 40, two calls of add without an argument give 41 and 42. Without a constructor
    // argument the count starts at 0, so add(3) below gives 3.
    EXPECT_EQ(Eval(u"(function() { var c = new CppCounter(40); c.add(); return c.add(); })()").AsInteger(), 42);
    EXPECT_EQ(Eval(u"(new CppCounter()).add(3)").AsInteger(), 3);
    EXPECT_EQ(Eval(u"(new CppCounter()).describe()"), tVEXVariant(u"counter"));
    EXPECT_EQ(Eval(u"typeof global.CppCounter"), tVEXVariant(u"Object"));
    NYXUninitScriptEngine();
    // The three scripts made one object each, and after the shutdown all three have been
    // destroyed.
    EXPECT_EQ(CppSym<int()>("cpp_destroyed")(), destroyed + 3);
}

TEST_F(CppPluginTest, EngineErrorsUnwindThroughCppFrames)
{
    const int unwound = CppSym<int()>("cpp_unwound")();
    std::u16string message;
    try
    {
        CppSym<void(const char16_t *)>("cpp_raise_through")(u"from C++");
    }
    catch (const eVEXError &e)
    {
        message = e.GetMessage().c_str();
    }
    EXPECT_EQ(message, u"from C++");
    // The counter rises by one as the error passes through the module, which shows that the C++
    // frame was unwound properly and not just skipped.
    EXPECT_EQ(CppSym<int()>("cpp_unwound")(), unwound + 1);
}

TEST_F(PluginClassTest, GlobalObjectCallsAnswerFalseWithoutEngine)
{
    // Without an engine there is no global object to register in or remove from. The calls have to
    // report that with false and must not raise an error through the C frames.
    NYXUninitScriptEngine();
    EXPECT_FALSE(Sym<bool(const char16_t *)>("abi_register_class")(u"AbiNoEngine"));
    EXPECT_FALSE(Sym<bool(const char16_t *)>("abi_remove_global")(u"AbiNoEngine"));
}

} // namespace
