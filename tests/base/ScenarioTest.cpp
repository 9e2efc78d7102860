// Parsed scenarios and their cache over a temporary folder: lines, the label table, what the cache
// keeps and forgets, the save-data stack texts, and one scenario read in every text form.
#include "StorageTestSupport.h"
#include "NYXMessages.h"
#include "NYXROQParser.h"
#include "NYXScenarioCache.h"
#include "NYXScriptManager.h"
#include "NYXTextStream.h"
#include "VEXDictionary.h"
#include "NYXEventHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace storagetest;

namespace {

std::u16string MessageText(const vex_char *msg, const ttstr &p1 = ttstr())
{
    return std::u16string(NYXFormatMessage(msg, p1).c_str());
}

std::vector<std::u16string> LinesOf(tNYXScenarioCacheItem *item)
{
    std::vector<std::u16string> lines;
    // Each line is taken by its stated length, so the text between two lines, such as the line end
    // or dropped tabs, stays out of the result.
    for (vex_int32 i = 0; i < item->GetLineCount(); i++)
        lines.emplace_back(item->GetLines()[i].Start, static_cast<size_t>(item->GetLines()[i].Length));
    return lines;
}

// Holds an item's reference for the scope.
struct tItem
{
    // Takes over the reference that NYXFetchScenario hands out and gives it back on destruction.
    // It must not be copied, as each copy would release the same reference.
    tNYXScenarioCacheItem *Item;
    explicit tItem(tNYXScenarioCacheItem *item) : Item(item) {}
    ~tItem() { Item->Release(); }
    tNYXScenarioCacheItem *operator->() const { return Item; }
};

class ScenarioTest : public StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // The cache belongs to the process and goes by storage name. An entry left by an earlier
        // test would be served instead of the new file of the same name in this test's folder.
        NYXClearScenarioCache();
    }
    void TearDown() override
    {
        NYXClearScenarioCache();
        StorageFixture::TearDown();
    }
};

TEST_F(ScenarioTest, SplitsLinesAtEveryLineEndAndDropsLeadingTabs)
{
    struct tCase
    {
        std::u16string Text;
        std::vector<std::u16string> Lines;
    };
    // "\r\n" counts as one line end and "\r\r" as two. A line end at the very end adds no further
    // line, and neither does a last line of nothing but tabs. Tabs are dropped only at the start
    // of a line: one after the text, or a space, stays.
    const tCase cases[] = {
        {u"a\nb", {u"a", u"b"}},
        {u"a\r\nb\r", {u"a", u"b"}},
        {u"a\r\rb", {u"a", u"", u"b"}},
        {u"\n\n", {u"", u""}},
        {u"\t\ta\t\n\t b", {u"a\t", u" b"}},
        {u"a\n\t\t", {u"a"}},
        {u"\t", {}},
    };
    for (const tCase &c : cases)
    {
        tItem item(NYXFetchScenario(ttstr(c.Text.c_str()), true));
        EXPECT_EQ(LinesOf(item.Item), c.Lines) << std::string(c.Text.begin(), c.Text.end());
    }
    EXPECT_EQ(ErrorOf([] { NYXFetchScenario(ttstr(), true); }), MessageText(NYXROQNoLine));
}

TEST_F(ScenarioTest, LabelTableNumbersRepeatedNamesAndKeepsPages)
{
    tItem item(NYXFetchScenario(ttstr(u"*a\n*|p1\nx\n*a|p2\n*\n*b|\n*a:2"), true));
    item->BuildLabelTable();
    struct tCase
    {
        const vex_char *Name;
        vex_int32 Line;
    };
    const tCase cases[] = {{u"*a", 0}, {u"*a:2", 1}, {u"*a:3", 3}, {u"*", -1}, {u"*b", 5}, {u"*a:2:2", 6}, {u"a", -1}};
    for (const tCase &c : cases)
        EXPECT_EQ(item->FindLabel(ttstr(c.Name)), c.Line) << ttstr(c.Name).AsAnsiString();
    // a label written "*a:2" is numbered in turn, as the second of its own name
    EXPECT_EQ(std::u16string(item->GetLineLabel(6).c_str()), u"*a:2:2");
    EXPECT_EQ(std::u16string(item->GetLineLabel(1).c_str()), u"*a:2");
    EXPECT_EQ(std::u16string(item->GetLineLabel(4).c_str()), u"");
    EXPECT_EQ(item->GetPrecedingLabelLine(3), 1);
    EXPECT_EQ(item->GetPrecedingLabelLine(5), 4); // a line of "*" alone counts as a label line here
    EXPECT_EQ(item->GetPrecedingLabelLine(0), -1);
    EXPECT_EQ(item->GetPrecedingLabelLine(7), 6);

    tItem bad(NYXFetchScenario(ttstr(u"x\n*|p\n*a"), true));
    // The second attempt must raise the same error. A failed build may not leave the item marked
    // as having a finished table.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(ErrorOf([&] { bad->BuildLabelTable(); }), MessageText(NYXROQCannotOmmitFirstLabelName));
}

TEST_F(ScenarioTest, CacheKeepsTheEightMostRecentlyUsedStorages)
{
    for (int i = 0; i < 10; i++)
        Make("s" + std::to_string(i) + ".txt", "line " + std::to_string(i));
    auto name = [](int i) { return W("s" + std::to_string(i) + ".txt"); };
    // Each reference is released at once, so the cache alone keeps the items and the count shows
    // its own limit, not items still in use.
    for (int i = 0; i < 8; i++)
        NYXFetchScenario(name(i), false)->Release();
    EXPECT_EQ(NYXGetScenarioCacheCount(), 8);
    NYXFetchScenario(name(0), false)->Release(); // refreshed: s1 is now the oldest
    NYXFetchScenario(name(8), false)->Release();
    EXPECT_EQ(NYXGetScenarioCacheCount(), 8);
    EXPECT_TRUE(NYXIsScenarioCached(name(0)));
    EXPECT_FALSE(NYXIsScenarioCached(name(1)));
    EXPECT_TRUE(NYXIsScenarioCached(name(2)));

    // a cached storage is not read again; an evicted one is
    Make("s2.txt", "changed");
    Make("s1.txt", "changed");
    // The file now says "changed", yet the old line comes back, which proves the item came from
    // memory. s1 was pushed out by s8, so the next fetch reads its new content.
    EXPECT_EQ(LinesOf(tItem(NYXFetchScenario(name(2), false)).Item), std::vector<std::u16string>{u"line 2"});
    EXPECT_EQ(LinesOf(tItem(NYXFetchScenario(name(1), false)).Item), std::vector<std::u16string>{u"changed"});

    // two spellings of one file are two entries; a storage that cannot be read changes nothing
    NYXClearScenarioCache();
    NYXFetchScenario(W("s3.txt"), false)->Release();
    // Entries go by the name as it was given, without bringing it to one form first, so "./s3.txt"
    // is parsed and kept a second time.
    NYXFetchScenario(W("./s3.txt"), false)->Release();
    EXPECT_EQ(NYXGetScenarioCacheCount(), 2);
    EXPECT_NE(ErrorOf([] { NYXFetchScenario(W("missing.txt"), false); }), u"");
    EXPECT_EQ(NYXGetScenarioCacheCount(), 2);
    // texts are never cached
    NYXFetchScenario(W("s4.txt"), true)->Release();
    EXPECT_FALSE(NYXIsScenarioCached(W("s4.txt")));
    EXPECT_EQ(NYXGetScenarioCacheCount(), 2);
}

TEST_F(ScenarioTest, CompactEventsFromLevelTenEmptyTheCacheButNotHeldItems)
{
    Make("a.txt", "*x\nhello");
    tItem held(NYXFetchScenario(W("a.txt"), false));
    NYXDeliverCompactEvent(5);
    EXPECT_EQ(NYXGetScenarioCacheCount(), 1);
    NYXDeliverCompactEvent(10);
    EXPECT_EQ(NYXGetScenarioCacheCount(), 0);
    // The label table is built only after the cache has let go of the item. The held reference
    // must therefore keep the text alive too, not just the item itself.
    held->BuildLabelTable();
    EXPECT_EQ(held->FindLabel(W("*x")), 0);
    EXPECT_EQ(LinesOf(held.Item), (std::vector<std::u16string>{u"*x", u"hello"}));
    NYXFetchScenario(W("a.txt"), false)->Release();
    NYXDeliverCompactEvent(15);
    EXPECT_EQ(NYXGetScenarioCacheCount(), 0);
}

TEST(ScenarioSaveData, StackTexts)
{
    struct tIntCase
    {
        std::vector<vex_int32> Stack;
        std::u16string Text;
    };
    // Each number becomes eight lower-case hex digits with negative values in two's complement, so
    // -1 is "ffffffff", and no separator is needed between numbers.
    const tIntCase ints[] = {{{}, u""}, {{1, -1}, u"00000001ffffffff"}, {{0x7fffffff, 10}, u"7fffffff0000000a"}};
    for (const tIntCase &c : ints)
    {
        EXPECT_EQ(std::u16string(NYXROQIntStackToText(c.Stack).c_str()), c.Text);
        // The list starts with a foreign value to show that reading a text replaces the old
        // content and does not append to it.
        std::vector<vex_int32> back{5};
        NYXROQTextToIntStack(ttstr(c.Text.c_str()), back);
        EXPECT_EQ(back, c.Stack);
    }
    std::vector<vex_int32> stack;
    // The text has 20 digits, which is two full groups of eight and a rest of four. The incomplete
    // group is ignored and raises no error.
    NYXROQTextToIntStack(ttstr(u"00000001ffffffffabcd"), stack);
    EXPECT_EQ(stack, (std::vector<vex_int32>{1, -1}));

    EXPECT_EQ(std::u16string(NYXROQBitStackToText({true, false, true}).c_str()), u"101");
    EXPECT_EQ(std::u16string(NYXROQBitStackToText({}).c_str()), u"");
    std::vector<bool> bits{false};
    // Only '1' reads as true; the 'x' counts as false and still takes up a place, so the three
    // characters give three bits.
    NYXROQTextToBitStack(ttstr(u"1x1"), bits);
    EXPECT_EQ(bits, (std::vector<bool>{true, false, true}));
}

// One scenario in every text form the storage system reads gives the same items.
class ScenarioFormsTest : public ScenarioTest
{
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        // The parser hands out its tags as script objects, so an engine has to run before the
        // first scenario is parsed. TearDown goes the other way round and stops the engine before
        // the base class clears the folder.
        NYXRestartScriptEngine();
    }
    void TearDown() override
    {
        NYXUninitScriptEngine();
        ScenarioTest::TearDown();
    }

    static std::u16string Member(iVEXDispatch2 *tag, const vex_char *name)
    {
        tVEXVariant v;
        tag->GetMember(0, name, nullptr, &v, tag);
        // A void value gets a text of its own, so the expected items can tell it from a member
        // that holds an empty string.
        return v.Type() == VEX_TYPE_VOID ? u"(void)" : std::u16string(ttstr(v).c_str());
    }

    static std::vector<std::u16string> Items(const ttstr &name)
    {
        tVEXNI_ROQParser parser;
        parser.SetDebugLevel(0);
        parser.LoadScenario(name);
        std::vector<std::u16string> items;
        // GetNextTag answers null at the end of the scenario. Each tag before that carries a
        // reference that has to be released here.
        while (iVEXDispatch2 *tag = parser.GetNextTag())
        {
            items.push_back(Member(tag, u"tagname") + u" " + Member(tag, u"text") + u" " + Member(tag, u"eol") +
                            u" " + Member(tag, u"v"));
            tag->Release();
        }
        parser.Invalidate();
        return items;
    }
};

TEST_F(ScenarioFormsTest, SameItemsFromUtf16CompressedAndNarrowText)
{
    // The narrow file is decoded by the current locale, so the test sets a UTF-8 one for its whole
    // scope; the expected characters depend on it.
    tScopedLocale utf8("C.UTF-8");
    Make("narrow.txt", ReadFile(std::string(WYFR_TEST_DATA) + "/scenario/forms.txt"));
    const ttstr text = NYXReadWholeText(W("narrow.txt"), ttstr());
    for (const char *mode : {"", "z"})
    {
        iVEXTextWriteStream *out = NYXCreateTextStreamForWrite(W(std::string("form") + mode + ".txt"), W(mode));
        out->Write(text);
        // Destruct ends the stream, and the file has to be finished before it is read back below.
        out->Destruct();
    }
    EXPECT_EQ(ReadFile(Path("form.txt")).substr(0, 2), "\xff\xfe");
    const std::vector<std::u16string> narrow = Items(W("narrow.txt"));
    ASSERT_EQ(narrow.size(), 33u);
    EXPECT_EQ(narrow[0], u"ch 名 (void) (void)");
    EXPECT_EQ(narrow[2], u"ch [ (void) (void)");
    EXPECT_EQ(narrow[27], u"p (void) (void) (void)");
    // The units 0xD842 and 0xDFB7 together form one character, U+20BB7. The parser works in UTF-16
    // units and delivers the two halves as separate "ch" items.
    EXPECT_EQ(narrow[28], u"ch \xD842 (void) (void)");
    EXPECT_EQ(narrow[29], u"ch \xDFB7 (void) (void)");
    EXPECT_EQ(narrow[30], u"r (void) (void) (void)");
    EXPECT_EQ(narrow[31], u"r (void) true (void)");
    EXPECT_EQ(narrow[32], u"t (void) (void) a b");
    EXPECT_EQ(Items(W("form.txt")), narrow);
    EXPECT_EQ(Items(W("formz.txt")), narrow);
}

} // namespace
