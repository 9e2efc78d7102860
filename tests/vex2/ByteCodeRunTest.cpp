// Compiling scripts to byte-code images and running them: the same output as from source, the
// engine's entries for images and binary data, the lifetime of loaded units.
#include "ByteStreamTestSupport.h"
#include "EngineTestSupport.h"
#include "VEXBinarySerializer.h"
#include "VEXByteCode.h"
#include "VEXCharset.h"
#include "VEXCodeGen.h"
#include "VEXError.h"
#include "VEXFrameStack.h"
#include "VEXInterCode.h"
#include "VEXMessage.h"
#include "VEXObject.h"
#include "VEXVariant.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using tBytes = std::vector<vex_uint8>;

// print(a, b, ...): the text forms joined by ", " become one line of Lines.
class tPrint : public tVEXDispatch
{
public:
    explicit tPrint(std::vector<std::u16string> &lines) : Lines(lines) {}
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (name)
            return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
        std::u16string line;
        for (vex_int i = 0; i < numparams; i++)
            line += (i ? u", " : u"") + U16(ttstr(*params[i]));
        Lines.push_back(line);
        if (result)
            result->Clear();
        return VEX_STATUS_OK;
    }

private:
    std::vector<std::u16string> &Lines;
};

std::u16string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << path;
    std::u16string text(static_cast<vex_size>(std::max(NYXUtf8ToWideCharString(bytes.c_str(), nullptr), 0)), u'\0');
    NYXUtf8ToWideCharString(bytes.c_str(), text.data());
    return text;
}

std::u16string ReadScript(const char *file)
{
    return ReadFile(std::string(WYFR_TEST_DATA) + "/bytecode/" + file);
}

// ASCII view of an engine text, for test messages.
std::string Narrow(const std::u16string &s)
{
    return std::string(s.begin(), s.end());
}

vex_uint32 U32At(const tBytes &b, vex_size at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<vex_uint32>(b[at + 3]) << 24;
}

} // namespace

class ByteCodeRunTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        tVEXVariant print(static_cast<iVEXDispatch2 *>(new tPrint(Lines)), nullptr);
        print.AsObjectNoAddRef()->Release();
        iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"print", nullptr, &print, global);
    }

    // The lines a run prints.
    template <typename F>
    std::vector<std::u16string> Output(F &&run)
    {
        Lines.clear();
        run();
        return Lines;
    }

    tBytes Compile(const std::u16string &text, bool debug = false, const vex_char *name = u"script.vex")
    {
        tByteStream out;
        Engine->CompileToByteCode(text.c_str(), &out, false, debug, false, name);
        return out.Bytes;
    }

    // The live blocks once the frame stack has let go of the values its registers kept.
    size_t LiveBlocks()
    {
        VEXCompactVariantArrayStack();
        return Engine->GetScriptBlocks().size();
    }

    std::vector<std::u16string> Lines;
};

TEST_F(ByteCodeRunTest, AScriptPrintsTheSameFromItsImage)
{
    const std::u16string text = ReadScript("sample.vex");
    const auto fromSource = Output([&] { Engine->ExecuteScript(ttstr(text.c_str())); });
    ASSERT_GT(fromSource.size(), 20u);
    for (bool debug : {false, true}) {
        const tBytes image = Compile(text, debug);
        ASSERT_GT(image.size(), 16u);
        EXPECT_EQ(std::u16string(image.begin(), image.begin() + 8), std::u16string(u"VEX2100\0", 8));
        EXPECT_EQ(U32At(image, 8), image.size());
        EXPECT_EQ(Output([&] { Engine->ExecuteByteCode(image.data(), image.size()); }), fromSource) << debug;
        tByteStream stream(image);
        EXPECT_EQ(Output([&] { EXPECT_TRUE(Engine->LoadFromStream(&stream)); }), fromSource) << debug;
    }
    EXPECT_FALSE(VEXByteCodeCompileMode);
}

TEST_F(ByteCodeRunTest, CompileErrorsAndEmptyTextsWriteNothing)
{
    EXPECT_TRUE(Compile(u"").empty());
    tByteStream out;
    Engine->CompileToByteCode(nullptr, &out);
    EXPECT_TRUE(out.Bytes.empty());
    EXPECT_THROW(Compile(u"function f() { return 1; }\nvar x = ;"), eVEXCompileError);
    EXPECT_FALSE(VEXByteCodeCompileMode);
    EXPECT_EQ(LiveBlocks(), 0u);

    // More constants than an image can refer to: an error that says so, and still nothing written.
    std::u16string many = u"var a = [";
    for (int i = 0; i < 33000; i++)
        many += u"\"s" + U16(ttstr(static_cast<vex_int>(i))) + u"\",";
    many += u"0];";
    try {
        Engine->CompileToByteCode(many.c_str(), &out);
        ADD_FAILURE() << "no error";
    } catch (const eVEXScriptError &e) {
        EXPECT_EQ(U16(e.GetMessage()), VEXByteCodeTooManyConstants.GetMessage());
    }
    EXPECT_TRUE(out.Bytes.empty());
    EXPECT_FALSE(VEXByteCodeCompileMode);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ByteCodeRunTest, ConstantObjectsAreRefusedAtTheirLine)
{
    // An image has no kind for the object of a "(const)" literal (it would load as a null object):
    // compiling refuses the script at the line of its first such literal, in whatever unit, and the
    // stream keeps what it held. A null constant still compiles and runs.
    struct Case
    {
        const char *Name;
        std::u16string Text;
        vex_int Line; // 1-based; 0: the image is made
    };
    const Case cases[] = {
        {"array", u"var a = 1;\nvar b = (const) [1, 2];\nprint(b[1]);", 2},
        {"dictionary over lines", u"var a = 1;\n\nvar d = (const) %[\n  \"k\", 1,\n  \"m\", (const) [2]\n];", 3},
        {"in a function before the top level's",
         u"var a = 1;\nfunction f()\n{\n    return (const) [1];\n}\nvar x = (const) [2];", 4},
        {"in a class", u"class C\n{\n    var m = 1;\n    var n = (const) %[];\n}", 4},
        {"in a property getter",
         u"class C\n{\n    property p\n    {\n        getter { return (const) []; }\n    }\n}", 5},
        {"as an index", u"var x = [1];\nprint(x[(const) [0]]);", 2},
        {"null", u"var n = null;\nprint(n === null, typeof n);", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const tBytes before = {1, 2, 3};
        tByteStream out(before);
        out.Pos = before.size();
        Console.Lines.clear();
        try {
            Engine->CompileToByteCode(c.Text.c_str(), &out, false, true, false, u"script.vex");
            EXPECT_EQ(c.Line, 0);
            EXPECT_EQ(Output([&] { Engine->ExecuteByteCode(out.Bytes.data() + 3, out.Bytes.size() - 3); }),
                      Output([&] { Engine->ExecuteScript(ttstr(c.Text.c_str())); }));
        } catch (const eVEXCompileError &e) {
            EXPECT_EQ(e.GetSourceLine() + 1, c.Line);
            ASSERT_NE(e.GetBlockNoAddRef(), nullptr);
            EXPECT_EQ(std::u16string(e.GetBlockNoAddRef()->GetName()), u"script.vex");
            const std::u16string message = U16(e.GetMessage());
            EXPECT_EQ(message.rfind(VEXNotImplemented.GetMessage(), 0), 0u);
            EXPECT_NE(message.find(u"(const)"), std::u16string::npos);
            // Reported on the console as the parser reports its errors.
            EXPECT_EQ(Console.Lines, std::vector<std::u16string>{message + u" at script.vex line " +
                                                                 U16(ttstr(static_cast<vex_int>(c.Line)))});
            EXPECT_EQ(out.Bytes, before);
            EXPECT_EQ(out.Writes, 0);
        }
        EXPECT_FALSE(VEXByteCodeCompileMode);
    }
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ByteCodeRunTest, FunctionsOfAnImageBecomeMembersOfItsThisObject)
{
    const tBytes image = Compile(u"function f(x) { return x + 1; } class K { function m() { return \"m\"; } }");
    tVEXCustomObject *target = new tVEXCustomObject(2);
    tVEXVariant result;
    Engine->ExecuteByteCode(image.data(), image.size(), nullptr, target);
    tVEXVariant arg(static_cast<vex_int64>(41)), *args[] = {&arg};
    ASSERT_EQ(target->CallMember(0, u"f", nullptr, &result, 1, args, target), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 42);
    // The class's method was registered in the loaded class: instances have it.
    tVEXVariant klass;
    ASSERT_EQ(target->GetMember(0, u"K", nullptr, &klass, target), VEX_STATUS_OK);
    iVEXDispatch2 *instance = nullptr;
    ASSERT_EQ(klass.AsObjectNoAddRef()->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr,
                                                        klass.AsObjectNoAddRef()),
              VEX_STATUS_OK);
    ASSERT_EQ(instance->CallMember(0, u"m", nullptr, &result, 0, nullptr, instance), VEX_STATUS_OK);
    EXPECT_EQ(U16(ttstr(result)), u"m");
    instance->Release();
    klass.Clear();
    target->Release();
    EXPECT_EQ(LiveBlocks(), 0u);
}

// Loaded units without constants: a function that overwrites the only item holding it while it runs,
// called by index from another such function, runs to its end. (The image's own call runs it once,
// on another array, so that the later call takes the loop's short way.)
TEST_F(ByteCodeRunTest, AFunctionThatDropsItsOwnItemRunsToItsEnd)
{
    const tBytes image = Compile(u"function call(arr, i, v) { var r = arr[i](arr, i, v); return r; }"
                                 u"var list = [function(arr, i, v) { arr[i] = v; return i; }]; list[0]([], 0, 0);");
    // Once the image has run, its top-level unit has gone: the list's item alone holds the function.
    Engine->ExecuteByteCode(image.data(), image.size());
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    tVEXVariant list, index(static_cast<vex_int64>(0)), value(static_cast<vex_int64>(7)), result;
    ASSERT_EQ(global->GetMember(0, u"list", nullptr, &list, global), VEX_STATUS_OK);
    tVEXVariant *args[] = {&list, &index, &value};
    ASSERT_EQ(global->CallMember(0, u"call", nullptr, &result, 3, args, global), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 0);
    tVEXVariant item;
    list.AsObjectNoAddRef()->GetMemberByIndex(0, 0, &item, list.AsObjectNoAddRef());
    EXPECT_EQ(item.AsInteger(), 7);
}

TEST_F(ByteCodeRunTest, RunsLeaveNothingBehindWhenTheirOwnersGo)
{
    // Every run loads anew; the functions of the last run replace those of the one before, which go
    // with their block.
    const tBytes image = Compile(u"function f() { return 1; } var g = function() { return f(); };"
                                 u"class C { property p { getter { return 2; } setter(v) {} } } print(g());");
    for (int i = 0; i < 1000; i++) {
        Engine->ExecuteByteCode(image.data(), image.size());
        ASSERT_LE(LiveBlocks(), 1u) << i;
    }
    EXPECT_EQ(Lines.size(), 1000u);
    tVEXVariant none;
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    for (const vex_char *name : {u"f", u"g", u"C"})
        global->SetMember(0, name, nullptr, &none, global);
    EXPECT_EQ(LiveBlocks(), 0u);

    // Two runs share no units.
    Engine->ExecuteByteCode(image.data(), image.size());
    tVEXVariant first;
    global->GetMember(0, u"f", nullptr, &first, global);
    Engine->ExecuteByteCode(image.data(), image.size());
    tVEXVariant second;
    global->GetMember(0, u"f", nullptr, &second, global);
    EXPECT_NE(first.AsObjectNoAddRef(), second.AsObjectNoAddRef());
}

TEST_F(ByteCodeRunTest, AnImageWithoutTopLevelUnitRunsNothing)
{
    tBytes image = Compile(u"print(\"ran\"); function f() {}");
    const vex_uint32 d = U32At(image, 16);
    for (int i = 0; i < 4; i++)
        image[20 + d + i] = 0xFF; // top-level index -1
    tVEXVariant result(static_cast<vex_int64>(42));
    EXPECT_TRUE(Output([&] { Engine->ExecuteByteCode(image.data(), image.size(), &result); }).empty());
    EXPECT_EQ(result.AsInteger(), 42);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ByteCodeRunTest, WhatIsNoImageIsBrokenByteCode)
{
    const tBytes notImage = {'Q', 'D', 'S', 'A', '1', '0', '0', 0, 0x01};
    try {
        Engine->ExecuteByteCode(notImage.data(), notImage.size(), nullptr, nullptr, u"x.vex");
        FAIL() << "no error";
    } catch (const eVEXScriptError &e) {
        EXPECT_EQ(U16(e.GetMessage()), VEXByteCodeBroken.GetMessage());
        EXPECT_EQ(e.GetBlockNoAddRef(), nullptr);
    }
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ByteCodeRunTest, StreamsAreReadFromTheirPosition)
{
    // A storage opened at an offset ("o" mode) stands at the image; what lies before is no part of it.
    const tBytes image = Compile(u"print(\"from the image\");");
    tBytes bytes = {'j', 'u', 'n', 'k', '!'};
    bytes.insert(bytes.end(), image.begin(), image.end());
    tByteStream stream(bytes);
    stream.Seek(5, 0);
    EXPECT_EQ(Output([&] { EXPECT_TRUE(Engine->LoadFromStream(&stream)); }),
              std::vector<std::u16string>{u"from the image"});

    // Binary data the same way, into the result.
    tBytes data = {'j', 'u', 'n', 'k', '!', 'Q', 'D', 'S', 'A', '1', '0', '0', 0, 0x92, 0x01, 0xA1, 'b', 0};
    tByteStream dataStream(data);
    dataStream.Seek(5, 0);
    tVEXVariant result;
    EXPECT_TRUE(Engine->LoadFromStream(&dataStream, &result));
    ASSERT_EQ(result.Type(), VEX_TYPE_OBJECT);
    tVEXVariant item;
    result.AsObjectNoAddRef()->GetMemberByIndex(0, 1, &item, result.AsObjectNoAddRef());
    EXPECT_EQ(U16(ttstr(item)), u"b");

    // Too short for a signature, a signature without value, binary data without a result, anything
    // else: nothing loaded.
    struct Case
    {
        const char *Name;
        tBytes Bytes;
        bool WithResult;
        vex_size Position; // where the stream stands afterwards
    };
    const Case cases[] = {
        {"seven bytes", {'V', 'E', 'X', '2', '1', '0', '0'}, true, 0},
        {"signature only", {'Q', 'D', 'S', 'A', '1', '0', '0', 0}, true, 8},
        {"no result", {'Q', 'D', 'S', 'A', '1', '0', '0', 0, 0x01}, false, 8},
        {"text", {'v', 'a', 'r', ' ', 'x', ' ', '=', ' ', '1', ';'}, true, 8},
    };
    for (const Case &c : cases) {
        tByteStream s(c.Bytes);
        tVEXVariant r;
        EXPECT_FALSE(Engine->LoadFromStream(&s, c.WithResult ? &r : nullptr)) << c.Name;
        EXPECT_EQ(s.Pos, c.Position) << c.Name;
    }
}

TEST_F(ByteCodeRunTest, CompiledCodePassesTheVerifier)
{
    // Every unit the compiler makes for the language tests is what the loader accepts, as it is and
    // through an image.
    std::vector<std::string> files = {std::string(WYFR_TEST_DATA) + "/bytecode/sample.vex"};
    for (const auto &entry : std::filesystem::directory_iterator(std::string(WYFR_TEST_DATA) + "/../scripts"))
        if (entry.path().extension() == ".vex")
            files.push_back(entry.path().string());
    ASSERT_GT(files.size(), 5u);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const std::u16string text = ReadFile(file);
        tVEXScriptBlock *block = NewBlock();
        try {
            block->Compile(text.c_str(), false, false);
        } catch (const eVEXCompileError &) {
            continue;
        }
        for (tVEXInterCodeContext *unit : block->GetContexts())
            EXPECT_EQ(VEXVerifyCodeUnit(*unit), nullptr) << Narrow(U16(unit->DescribeKindAndName()));
        block->ReleaseTopLevelUnlessAlone();

        tBytes image;
        try {
            image = Compile(text, true);
        } catch (const eVEXCompileError &) {
            // Only a "(const)" object has no place in an image.
            EXPECT_NE(text.find(u"(const)"), std::u16string::npos);
            continue;
        }
        tVEXByteCodeLoader loader;
        tVEXScriptBlock *loaded = loader.ReadByteCode(Engine, nullptr, image.data(), image.size());
        ASSERT_NE(loaded, nullptr);
        loaded->ReleaseTopLevelUnlessAlone();
        loaded->Release();
    }
}
