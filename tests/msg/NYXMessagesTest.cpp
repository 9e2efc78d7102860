// The platform's message table: placeholder formatting, raising, replacing texts by name, the order
// in which the message-map template lists them, and the version texts.
#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::u16string S(const ttstr &s)
{
    // The length is passed explicitly, so a NUL inside the text would not shorten what is
    // compared.
    return s.IsEmpty() ? std::u16string() : std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

struct tFormatRow
{
    const char16_t *Message;
    const char16_t *P1;
    const char16_t *P2; // null: the one-parameter form
    const char16_t *Expected;
};

TEST(MessageFormat, PlaceholderRows)
{
    // Scanning goes left to right and a %% pair is consumed first: in "%%%1" the pair gives one %
    // and the remaining %1 gives X, while "%%1" leaves a plain 1. A % followed by nothing, or by a
    // number the form has no parameter for, stays as written.
    const tFormatRow rows[] = {
        {u"100%%", u"x", nullptr, u"100%"},
        {u"%3", u"x", u"y", u"%3"},
        {u"end %", u"x", nullptr, u"end %"},
        {u"a%1b%2", u"X", nullptr, u"aXb%2"},
        {u"a%1b%2", u"X", u"Y", u"aXbY"},
        {u"%1-%1", u"abc", nullptr, u"abc-abc"},
        {u"%2%1", u"1", u"2", u"21"},
        {u"%%1", u"X", nullptr, u"%1"},
        {u"%%%1", u"X", nullptr, u"%X"},
        {u"[%1]", u"", nullptr, u"[]"},
        {u"no placeholder", u"X", u"Y", u"no placeholder"},
        {u"", u"X", nullptr, u""},
        {u"%1", u"%2 stays", u"Y", u"%2 stays"}, // parameters are not scanned again
        {u"ストレージ %1 が見つかりません", u"a.txt", nullptr, u"ストレージ a.txt が見つかりません"},
    };
    for (const tFormatRow &row : rows) {
        ttstr got = row.P2 ? NYXFormatMessage(row.Message, ttstr(row.P1), ttstr(row.P2))
                           : NYXFormatMessage(row.Message, ttstr(row.P1));
        EXPECT_EQ(S(got), std::u16string(row.Expected)) << "message: " << VEXToUtf8(ttstr(row.Message));
    }
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. Only eVEXError is
// turned into text; another exception type escapes and fails the test, and a call that raises
// nothing yields a marker text that matches no expectation.
std::u16string RaisedText(void (*raise)())
{
    try {
        raise();
    } catch (const eVEXError &e) {
        return S(e.GetMessage());
    }
    return u"(nothing raised)";
}

TEST(MessageFormat, ThrowFormsFormatTheirParameters)
{
    // Without parameters the text is raised unformatted, so both %1 and the doubled %% survive.
    EXPECT_EQ(RaisedText([] { NYXThrowExceptionMessage(u"kept %1 and %%"); }), u"kept %1 and %%");
    EXPECT_EQ(RaisedText([] { NYXThrowExceptionMessage(u"<%1>", ttstr(u"p")); }), u"<p>");
    EXPECT_EQ(RaisedText([] { NYXThrowExceptionMessage(u"%2/%1", ttstr(u"a"), ttstr(u"b")); }), u"b/a");
    // The integer form puts the number in as %2, here with its sign; the case below does the same
    // with the largest 32-bit value and an unused, empty %1.
    EXPECT_EQ(RaisedText([] { NYXThrowExceptionMessage(NYXInternalError, ttstr(u"unit"), -5); }),
              u"内部エラーが発生しました: at unit line -5");
    EXPECT_EQ(RaisedText([] { NYXThrowExceptionMessage(u"%2", ttstr(), 2147483647); }), u"2147483647");
}

TEST(MessageTable, AssignedTextIsUsedByTheNextRaise)
{
    ASSERT_TRUE(VEXAssignMessage(u"NYXCannotFindStorage", u"no %1"));
    std::u16string raised = RaisedText([] { NYXThrowExceptionMessage(NYXCannotFindStorage, ttstr(u"a.txt")); });
    // The default goes back before anything is checked, because the table is shared by the whole
    // process and later tests read it. The raised text was already copied, and the last check
    // confirms the restored default.
    NYXCannotFindStorage.AssignMessage(NYXCannotFindStorage.GetDefaultMessage());
    EXPECT_EQ(raised, u"no a.txt");
    EXPECT_EQ(S(VEXGetMessageMapMessage(u"NYXCannotFindStorage")), u"ストレージ %1 が見つかりません");
}

// Expands a table row into its name as a UTF-16 literal, its flag and its holder's address:
// NYXAboutString gives {u"NYXAboutString", false, &NYXAboutString}. The default text is dropped.
#define NYX_TEST_ROW(name, registered, text) {u## #name, registered, &name},
struct tTableRow
{
    const char16_t *Name;
    bool Registered;
    tVEXMessageHolder *Holder;
};
const tTableRow TableRows[] = {NYX_MESSAGES(NYX_TEST_ROW)};
#undef NYX_TEST_ROW

#define NYX_TEST_ENGINE_NAME(name, text) u## #name,
const char16_t *const EngineNames[] = {VEX_ENGINE_MESSAGES(NYX_TEST_ENGINE_NAME)};
#undef NYX_TEST_ENGINE_NAME

// A row that is not registered still has a holder with a default text, but the holder reports no
// name and assigning by name is refused. The hidden names are compared in table order, so moving
// or adding such a row means changing this list, and a new row of either kind changes the count.
TEST(MessageTable, SixOfTheHundredAndFortyFourAreHidden)
{
    ASSERT_EQ(std::size(TableRows), 144u);
    std::vector<std::u16string> hidden;
    for (const tTableRow &row : TableRows) {
        EXPECT_NE(row.Holder->GetDefaultMessage()[0], 0) << "empty default text";
        if (!row.Registered) {
            hidden.push_back(row.Name);
            EXPECT_EQ(row.Holder->GetName(), nullptr);
            EXPECT_FALSE(VEXAssignMessage(row.Name, u"x"));
        }
    }
    EXPECT_EQ(hidden, (std::vector<std::u16string>{u"NYXConfigFailOriginalFileCannotBeRewritten", u"NYXExecutionFail",
                                                  u"NYXAboutString", u"NYXVersionInformation",
                                                  u"NYXVersionInformation2", u"NYXDownloadPageURL"}));
}

// The names of the template's lines, TAB r("name", "text"); CR LF each, in order.
std::vector<std::u16string> TemplateNames()
{
    std::u16string text = S(VEXCreateMessageMapTemplate());
    std::vector<std::u16string> names;
    const std::u16string head = u"\tr(\"";
    for (size_t pos = text.find(head); pos != std::u16string::npos; pos = text.find(head, pos)) {
        // Stepping past the head puts pos at the name's first character and also keeps the next
        // search from finding the same line again.
        pos += head.size();
        size_t end = text.find(u'"', pos);
        names.push_back(text.substr(pos, end - pos));
    }
    return names;
}

TEST(MessageTable, TemplateListsTheEngineThenThePlatformInTableOrder)
{
    std::vector<std::u16string> expected(std::begin(EngineNames), std::end(EngineNames));
    for (const tTableRow &row : TableRows)
        if (row.Registered)
            expected.push_back(row.Name);
    // 138 is the 144 rows less the 6 hidden ones; it changes together with the counts in the test
    // above.
    ASSERT_EQ(expected.size(), std::size(EngineNames) + 138);

    std::vector<std::u16string> names = TemplateNames();
    // Further names may follow the expected ones and are cut off before comparing. Stopping here
    // when there are too few keeps resize from padding the list with empty names.
    ASSERT_GE(names.size(), expected.size());
    names.resize(expected.size());
    EXPECT_EQ(names, expected);
}

TEST(MessageTable, SpellingsAreKeptAsScriptsUseThem)
{
    // These names are lookup keys, so correcting a spelling in the table would make the lookup by
    // the old name fail.
    for (const char16_t *name : {u"NYXCannnotLocateUIDLLForFolderSelection", u"NYXROQCannotOmmitFirstLabelName",
                                 u"NYXExceptionHadBeenOccured", u"NYXCannotFindTransHander"})
        EXPECT_FALSE(VEXGetMessageMapMessage(name).IsEmpty());
    EXPECT_EQ(S(VEXGetMessageMapMessage(u"NYXExceptionHadBeenOccured")), u" = (例外発生)");
    EXPECT_EQ(S(VEXGetMessageMapMessage(u"NYXConsoleResult")), u"コンソール : ");
}

TEST(Version, ProgramAndEngineVersions)
{
    // The build's version with the missing parts as 0: 0.1.0 is 0.1.0.0.
    std::string expected = WYFR_VERSION;
    // Counts dots rather than parts: a version with one dot gets ".0" twice, and one with three is
    // left alone.
    for (auto dots = std::count(expected.begin(), expected.end(), '.'); dots < 3; dots++)
        expected += ".0";
    EXPECT_EQ(VEXToUtf8(NYXGetVersionString()), expected);
    // Starting from -1 makes an output that was never written show up as a mismatch.
    vex_int major = -1, minor = -1, release = -1;
    NYXGetVEXVersion(major, minor, release);
    EXPECT_EQ((std::vector<vex_int>{major, minor, release}), (std::vector<vex_int>{2, 4, 28}));

    std::u16string info = S(NYXGetVersionInformation());
    EXPECT_NE(info.find(S(NYXGetVersionString())), std::u16string::npos);
    EXPECT_NE(info.find(u"VEX2/2.4.28"), std::u16string::npos);
}

TEST(Version, AboutTextEndsWithTheImportantLines)
{
    // The line must be logged before the about text is built, since that text is expected to end
    // with the whole important log, read afterwards.
    NYXAddImportantLog(ttstr(u"about-test line"));
    std::u16string about = S(NYXGetAboutString());
    EXPECT_NE(about.find(u"version " + S(NYXGetVersionString()) + u" ( VEX version 2.4.28 )"), std::u16string::npos);
    std::u16string important = S(NYXGetImportantLogText());
    // Guards the unsigned subtraction below, which would wrap if the log were longer than the
    // about text.
    ASSERT_GE(about.size(), important.size());
    EXPECT_EQ(about.substr(about.size() - important.size()), important);
    EXPECT_NE(important.find(u" ! about-test line\r\n"), std::u16string::npos);
    EXPECT_NE(about.find(u"環境情報\r\n"), std::u16string::npos);
}

} // namespace
