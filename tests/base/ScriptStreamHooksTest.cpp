// Text and byte streams opened by storage name: the text forms on real files, start offsets of the
// script stream creators, update in place, and the engine's saves and loads going through the
// installed hooks (including a save that outgrows the file-size limit).
#include "NYXMessages.h"
#include "NYXScriptStreamHooks.h"
#include "NYXTextStream.h"
#include "StorageTestSupport.h"
#include "StreamTestSupport.h"
#include "VEX.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

using storagetest::ErrorOf;
using storagetest::W;
using streamtest::Utf16Le;
using namespace std::string_literals;

namespace {

// Drives the stream creators and the script engine against real files and compares the bytes left
// on disk. The fixture installs the platform hooks before it creates an engine, so a test can use
// the creators directly or save and load from script code, and both ways meet in the same files.
// Expected failures come as exceptions whose text is compared, and the failed saves are also
// judged by what remains in the folder. The sample text holds a CR LF pair and a character that
// needs a UTF-16 surrogate pair.
const std::u16string Japanese = u"吾輩は猫である。名前はまだ無い。\r\n𠮷";

class ScriptStreamHooks : public storagetest::StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        VEXSetPlatformHooks(NYXGetScriptStreamHooks());
        Engine = new tVEX;
    }
    void TearDown() override
    {
        // The engine goes first and the hooks are cleared after it, the reverse of SetUp, because
        // the hooks are global and the next test starts by installing them again.
        Engine->Shutdown();
        Engine->Release();
        VEXSetPlatformHooks({});
        StorageFixture::TearDown();
    }

    // Takes the whole rest of the stream with one Read whose count is 0. A mode of "o16" starts
    // the text at byte 16.
    std::u16string ReadText(const ttstr &name, const ttstr &mode = ttstr())
    {
        iVEXTextReadStream *r = NYXCreateTextStreamForRead(name, mode);
        ttstr text;
        r->Read(text, 0);
        r->Destruct();
        return std::u16string(text.c_str(), static_cast<size_t>(text.GetLen()));
    }
    void WriteText(const ttstr &name, const ttstr &mode, const std::u16string &text)
    {
        iVEXTextWriteStream *w = NYXCreateTextStreamForWrite(name, mode);
        w->Write(ttstr(text.c_str()));
        // Destruct is part of the save, not mere clean-up: it can raise when the finished text
        // cannot be put in place.
        w->Destruct();
    }
    // The first byte a script read stream gives.
    int FirstByte(const ttstr &name, const ttstr &mode)
    {
        // An open that fails raises through to the caller, while -1 means that the stream opened
        // but had no byte to give.
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenScriptReadStream(name, mode));
        vex_uint8 b = 0;
        return s->Read(&b, 1) == 1 ? b : -1;
    }
    // Gives the script's result as text. An engine error is rethrown in both cases; mayRaise only
    // decides whether it is also recorded as a test failure with its message.
    std::u16string Run(const char16_t *script, bool mayRaise = false)
    {
        tVEXVariant result;
        try {
            Engine->ExecuteScript(script, &result);
        } catch (const eVEX &e) {
            if (!mayRaise)
                ADD_FAILURE() << ttstr(e.GetMessage()).AsAnsiString();
            throw;
        }
        const ttstr text(result);
        return std::u16string(text.c_str(), static_cast<size_t>(text.GetLen()));
    }

    tVEX *Engine = nullptr;
};

} // namespace

TEST_F(ScriptStreamHooks, TextFormsOnFiles)
{
    // The plain form starts with the UTF-16LE mark FF FE, while "c" and "z" put FE FE and a form
    // byte, 01 or 02, before that mark. "c1z9" gives the same header as "z" alone.
    const struct
    {
        const char16_t *mode;
        std::string header;
    } forms[] = {
        {u"", "\xFF\xFE"},
        {u"c", "\xFE\xFE\x01\xFF\xFE"},
        {u"z", "\xFE\xFE\x02\xFF\xFE"},
        {u"c1z9", "\xFE\xFE\x02\xFF\xFE"},
    };
    for (const auto &form : forms) {
        // Written as "Text/t.txt", found on disk in lower case and read as "text/T.TXT", so letter
        // case in a storage name must not matter. The read passes no mode: the form has to be
        // recognised from the header.
        WriteText(u"Text/t.txt", form.mode, Japanese);
        const std::string bytes = storagetest::ReadFile(Path("text/t.txt"));
        EXPECT_EQ(bytes.substr(0, form.header.size()), form.header);
        EXPECT_EQ(ReadText(u"text/T.TXT"), Japanese);
    }

    Make("skip.txt", std::string(16, '-') + "\xFF\xFE" + Utf16Le(u"wide"));
    EXPECT_EQ(ReadText(u"skip.txt", u"o16"), u"wide");
    // Without a mark the bytes are decoded by the locale, so a UTF-8 one must be in force for E7
    // 8C AB to become one character.
    streamtest::tScopedLocale utf8("C.UTF-8");
    Make("narrow.txt", std::string(16, '-') + "\xE7\x8C\xAB narrow");
    EXPECT_EQ(ReadText(u"narrow.txt", u"o16"), u"猫 narrow");
    EXPECT_EQ(ReadText(u"narrow.txt", u"o400"), u"") << "beyond the end";
}

TEST_F(ScriptStreamHooks, TextWriteWithOffsetUpdatesInPlace)
{
    Make("u.bin", "0123456789abcdefTAIL");
    WriteText(u"u.bin", u"o4", u"ab");
    // The mark and two characters take 6 bytes, so offsets 4 to 9 ("456789") are replaced and the
    // length stays 20. The literal is split so that the "a" is not read as part of the hex escape,
    // and the s suffix keeps the zero bytes.
    EXPECT_EQ(storagetest::ReadFile(Path("u.bin")), "0123" "\xFF\xFE" "a\0b\0"s "abcdefTAIL");
    // Only two characters are compared, because the read runs on into the old bytes after them.
    EXPECT_EQ(ReadText(u"u.bin", u"o4").substr(0, 2), u"ab");

    // A mode with an offset needs an existing file, even with offset 0, and must not create one.
    const std::u16string error = ErrorOf([this] { WriteText(u"missing.txt", u"o0", u"x"); });
    EXPECT_NE(error.find(u"missing.txt"), std::u16string::npos) << std::string(error.begin(), error.end());
    EXPECT_FALSE(Exists("missing.txt"));

    // A mode the writer cannot make leaves the old text alone.
    Make("keep.txt", "old");
    EXPECT_EQ(ErrorOf([this] { WriteText(u"keep.txt", u"c3", u"x"); }),
              std::u16string(NYXFormatMessage(NYXUnsupportedModeString, ttstr(u"unsupported cipher mode")).c_str()));
    EXPECT_EQ(storagetest::ReadFile(Path("keep.txt")), "old");
}

TEST_F(ScriptStreamHooks, ASaveThatCannotReplaceTheFileRaises)
{
    for (const char16_t *mode : {u"", u"z"}) {
        iVEXTextWriteStream *w = NYXCreateTextStreamForWrite(u"t.txt", mode);
        w->Write(ttstr(u"text"));
        // A folder took the name meanwhile: the saved text cannot replace it.
        Make("t.txt/inside", "x");
        // The folder could take the name while the stream was open, so the conflict shows only
        // when Destruct puts the text in place.
        EXPECT_EQ(ErrorOf([w] { w->Destruct(); }),
                  streamtest::Text(NYXWriteError) + u" : " + NYXNormalizeStorageName(u"t.txt").c_str())
            << ttstr(mode).AsAnsiString();
        EXPECT_EQ(Entries(""), std::vector<std::string>{"t.txt"}) << "no temporary file remains";
        std::filesystem::remove_all(Path("t.txt"));
    }
}

TEST_F(ScriptStreamHooks, ReadOffsets)
{
    std::string bytes;
    // Each byte holds its own offset, so the first byte read is the start offset itself.
    for (int i = 0; i < 32; i++)
        bytes += static_cast<char>(i);
    Make("b.bin", bytes);
    const struct
    {
        const char16_t *mode;
        int first;
    } cases[] = {{u"", 0}, {u"b", 0}, {u"o16", 16}, {u"bo8z", 8}, {u"o", 0}, {u"o-4", 0}, {u"o31", 31}, {u"o32", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(FirstByte(u"b.bin", c.mode), c.first) << ttstr(c.mode).AsAnsiString();
    EXPECT_NE(ErrorOf([this] { FirstByte(u"nothing.bin", u""); }), u"(nothing raised)");
}

TEST_F(ScriptStreamHooks, WriteOffsets)
{
    Make("w.bin", "0123456789");
    {
        // The inner scope closes the stream before the file is compared.
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenScriptWriteStream(u"w.bin", u"o0"));
        s->WriteExact("AB", 2);
    }
    EXPECT_EQ(storagetest::ReadFile(Path("w.bin")), "AB23456789") << "kept and written over from the start";
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenScriptWriteStream(u"w.bin", u"o8"));
        s->WriteExact("XYZ", 3);
    }
    // Three bytes at offset 8 of a 10-byte file overwrite the last two and extend it to 11.
    EXPECT_EQ(storagetest::ReadFile(Path("w.bin")), "AB234567XYZ");
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenScriptWriteStream(u"w.bin", u""));
        s->WriteExact("new", 3);
    }
    EXPECT_EQ(storagetest::ReadFile(Path("w.bin")), "new") << "replaced";

    const std::u16string error = ErrorOf([] { delete NYXOpenScriptWriteStream(u"gone.bin", u"o4"); });
    EXPECT_EQ(error, std::u16string(NYXFormatMessage(NYXCannotOpenStorage, ttstr(u"gone.bin")).c_str()));
    EXPECT_FALSE(Exists("gone.bin"));
}

TEST_F(ScriptStreamHooks, ScriptsSaveAndLoadThroughStorages)
{
    EXPECT_EQ(Run(uR"(
        var a = ["one", "二", 3];
        a.save("arrays/plain.txt");
        a.save("arrays/packed.txt", "z");
        a.save("arrays/scrambled.txt", "c");
        var b = [].load("arrays/packed.txt"), c = [].load("arrays/scrambled.txt"), d = [].load("arrays/plain.txt");
        return b.join("|") + "/" + c.join("|") + "/" + d.join("|");
    )"),
              u"one|二|3/one|二|3/one|二|3");
    EXPECT_EQ(storagetest::ReadFile(Path("arrays/packed.txt")).substr(0, 5), "\xFE\xFE\x02\xFF\xFE");

    // Structured data: as text in the mode's form, and as binary data through the binary hooks.
    Run(uR"(
        ["v", 1, %["k" => "x"]].saveStruct("s.txt", "z");
        ["v", 1, %["k" => "x"]].saveStruct("s.bin", "b");
    )");
    EXPECT_EQ(storagetest::ReadFile(Path("s.txt")).substr(0, 5), "\xFE\xFE\x02\xFF\xFE");
    tVEXVariant text;
    // The saved text is itself an expression of the script language, so evaluating it rebuilds the
    // structure.
    Engine->EvaluateExpression(ttstr(ReadText(u"s.txt").c_str()), &text);
    std::unique_ptr<tVEXBinaryStream> bin(NYXOpenScriptReadStream(u"s.bin", u""));
    tVEXVariant value;
    ASSERT_TRUE(Engine->LoadFromStream(bin.get(), &value));
    for (tVEXVariant *v : {&text, &value}) {
        tVEXVariant item;
        // Each restored value is the script's "this": "v" + 1 + "x" gives "v1x" only if the
        // string, the number and the nested dictionary all came back.
        Engine->ExecuteScript(u"return this[0] + this[1] + this[2].k;", &item, v->AsObjectNoAddRef());
        EXPECT_EQ(std::u16string(ttstr(item).c_str()), u"v1x");
    }
}

TEST_F(ScriptStreamHooks, SavesBeyondTheFileSizeLimitRaiseAndKeepTheOldFile)
{
    // Level 0 stores: the compressed body, written only when the save is finished, is far beyond the
    // limit; the binary form is written with writes whose counts the engine does not check.
    const char16_t *saves[] = {u"a.save(\"save.txt\", \"z0\");", u"a.saveStruct(\"save.txt\", \"b\");",
                               u"a.save(\"save.txt\");"};
    for (const char16_t *save : saves) {
        SCOPED_TRACE(ttstr(save).AsAnsiString());
        Make("save.txt", "the old save");
        // The 2000 lines hold 16890 characters in all, so even at one byte each they are far
        // beyond the 4096-byte limit.
        const std::u16string script =
            std::u16string(u"var a = []; for (var i = 0; i < 2000; i++) a.add(\"line \" + i); ") + save;
        const std::u16string error =
            streamtest::ErrorOfUnderFileSizeLimit(4096, [&] { Run(script.c_str(), true); });
        // named, whether the write that failed was the last (when the save ends) or one before
        EXPECT_EQ(error, std::u16string(VEXWriteError.GetMessage()) + u" : " + NYXNormalizeStorageName(u"save.txt").c_str());
        EXPECT_EQ(storagetest::ReadFile(Path("save.txt")), "the old save");
        EXPECT_EQ(Entries(""), std::vector<std::string>{"save.txt"}) << "no temporary file remains";
    }
}
