/*
 * Checks the table of named engine messages, whose texts can be replaced at run time and which can
 * be written out as a script with one line per message. Text turns engine strings into
 * std::u16string for comparison, and TemplateLines cuts the script into its lines. The table is
 * shared by the tests of a process, so the fixture's Assign notes the former text of each message
 * it changes and TearDown puts it back. Holders made inside a test enter the table on
 * construction, unless told not to, and leave it when destroyed.
 */
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXMessage.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::u16string Text(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

std::u16string Text(const vex_char *s)
{
    return s ? std::u16string(s) : std::u16string();
}

// Messages assigned by a test are put back to their default texts afterwards, so that every test
// (the golden template among them) sees the table as the engine starts with it.
class MessageTest : public ::testing::Test
{
protected:
    // Reads the old text before the change and keeps it only if the change took place, so an
    // unknown name leaves nothing to restore.
    bool Assign(const vex_char *name, const vex_char *text)
    {
        ttstr before = VEXGetMessageMapMessage(name);
        bool ok = VEXAssignMessage(name, text);
        if (ok)
            Restore.push_back({name, Text(before)});
        return ok;
    }

    void TearDown() override
    {
        // Runs backwards because a message may be changed twice in one test: after default,
        // "null!" and empty, it puts back "null!" first and the default last.
        for (auto it = Restore.rbegin(); it != Restore.rend(); ++it)
            VEXAssignMessage(it->first.c_str(), it->second.c_str());
    }

    std::vector<std::pair<std::u16string, std::u16string>> Restore;
};

std::vector<std::u16string> TemplateLines()
{
    std::u16string all = Text(VEXCreateMessageMapTemplate());
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Steps over the two characters of CR LF; text left after the last pair would make start
    // differ from the size.
    for (size_t end; (end = all.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(all.substr(start, end - start));
    EXPECT_EQ(start, all.size()) << "the template ends with CR LF";
    return lines;
}

} // namespace

// The template that the developer tools save as the message-map script: 60 lines in table order.
TEST_F(MessageTest, TemplateMatchesGoldenText)
{
    std::ifstream in(WYFR_TEST_DATA "/vex2/message_map_template.utf16le", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::u16string golden;
    // Low byte first. The casts to unsigned char keep a byte such as 0xE5 from being sign-extended
    // and filling the high byte with ones.
    for (size_t i = 0; i < bytes.size(); i += 2)
        golden += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8);

    ttstr tmpl = VEXCreateMessageMapTemplate();
    ASSERT_EQ(Text(tmpl), golden);
    EXPECT_EQ(TemplateLines().size(), 60u);
}

TEST_F(MessageTest, TemplateEscapesAndShowsCurrentTexts)
{
    std::vector<std::u16string> lines = TemplateLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), u"\tr(\"VEXInternalError\", \"内部エラーが発生しました\");");
    // The prefixes passed in include the closing quote of the name, so a longer name with the same
    // beginning cannot match.
    auto find = [&](const std::u16string &prefix) {
        for (const auto &l : lines)
            if (l.rfind(prefix, 0) == 0)
                return l;
        return std::u16string();
    };
    EXPECT_EQ(find(u"\tr(\"VEXMemberNotFound\""), u"\tr(\"VEXMemberNotFound\", \"メンバ \\\"%1\\\" が見つかりません\");");
    // gcc 12 takes the string library's move of a short string for a read past it; there is none
    VEX_GCC_IGNORE_BOUNDS
    EXPECT_EQ(find(u"\tr(\"VEXObjectCreationHistoryDelimiter\""),
              u"\tr(\"VEXObjectCreationHistoryDelimiter\", \"\\r\\n" + std::u16string(21, u' ') + u"\");");
    VEX_GCC_IGNORE_END

    ASSERT_TRUE(Assign(u"VEXRangeError", u"tab\there \"q\""));
    lines = TemplateLines();
    EXPECT_EQ(find(u"\tr(\"VEXRangeError\""), u"\tr(\"VEXRangeError\", \"tab\\there \\\"q\\\"\");");
}

TEST_F(MessageTest, AssignmentChangesCurrentTextAndLaterErrors)
{
    EXPECT_EQ(Text(VEXGetMessageMapMessage(u"VEXNullAccess")), u"null オブジェクトにアクセスしようとしました");
    EXPECT_EQ(Text(VEXNullAccess.GetDefaultMessage()), u"null オブジェクトにアクセスしようとしました");
    EXPECT_EQ(VEXNullAccess.GetAssignedMessage(), nullptr);

    ASSERT_TRUE(Assign(u"VEXNullAccess", u"null!"));
    EXPECT_EQ(Text(VEXGetMessageMapMessage(u"VEXNullAccess")), u"null!");
    EXPECT_EQ(Text(VEXNullAccess.GetMessage()), u"null!");
    EXPECT_EQ(Text(VEXNullAccess.GetDefaultMessage()), u"null オブジェクトにアクセスしようとしました");
    try {
        VEXThrowNullAccess();
    } catch (const eVEXError &e) {
        EXPECT_EQ(Text(e.GetMessage()), u"null!");
    }

    // An empty assignment empties the text; it does not bring the default back.
    ASSERT_TRUE(Assign(u"VEXNullAccess", u""));
    EXPECT_TRUE(VEXGetMessageMapMessage(u"VEXNullAccess").IsEmpty());
    // An assigned empty text is told from no assignment by the pointer, which was null before the
    // first assignment above.
    ASSERT_NE(VEXNullAccess.GetAssignedMessage(), nullptr);
    EXPECT_EQ(VEXNullAccess.GetAssignedMessage()[0], 0);
}

TEST_F(MessageTest, UnknownNamesAreNotErrors)
{
    std::u16string before = Text(VEXCreateMessageMapTemplate());
    EXPECT_FALSE(VEXAssignMessage(u"VEXNoSuchMessage", u"x"));
    EXPECT_FALSE(VEXAssignMessage(u"vexnullaccess", u"x")) << "names are case-sensitive";
    EXPECT_TRUE(VEXGetMessageMapMessage(u"VEXNoSuchMessage").IsEmpty());
    EXPECT_TRUE(VEXGetMessageMapMessage(nullptr).IsEmpty());
    EXPECT_EQ(Text(VEXCreateMessageMapTemplate()), before);
}

TEST_F(MessageTest, PlatformHoldersRegisterAfterTheEngine)
{
    std::vector<std::u16string> before = TemplateLines();
    {
        tVEXMessageHolder first(u"NYXTestFirst", u"one");
        // The third argument false keeps a holder out of the table: it has no name and cannot be
        // assigned, but still gives its own text.
        tVEXMessageHolder hidden(u"NYXTestHidden", u"secret", false);
        tVEXMessageHolder second(u"NYXTestSecond", u"two %1");
        EXPECT_EQ(hidden.GetName(), nullptr);
        EXPECT_FALSE(VEXAssignMessage(u"NYXTestHidden", u"x"));
        EXPECT_EQ(Text(hidden.GetMessage()), u"secret");

        std::vector<std::u16string> lines = TemplateLines();
        ASSERT_EQ(lines.size(), before.size() + 2);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), lines.begin()));
        EXPECT_EQ(lines[before.size()], u"\tr(\"NYXTestFirst\", \"one\");");
        EXPECT_EQ(lines[before.size() + 1], u"\tr(\"NYXTestSecond\", \"two %1\");");

        // Assigned directly and not through Assign, because the holder is gone before TearDown
        // could restore its text.
        EXPECT_TRUE(VEXAssignMessage(u"NYXTestSecond", u"deux"));
        EXPECT_EQ(Text(second.GetMessage()), u"deux");

        // The same name registered again: the later holder answers, and it is now the newest.
        {
            // Registering the name anew does not add a line: the old entry leaves its place and
            // the new one stands last, so the count stays at two more.
            tVEXMessageHolder again(u"NYXTestFirst", u"uno");
            EXPECT_EQ(Text(VEXGetMessageMapMessage(u"NYXTestFirst")), u"uno");
            lines = TemplateLines();
            ASSERT_EQ(lines.size(), before.size() + 2);
            EXPECT_EQ(lines.back(), u"\tr(\"NYXTestFirst\", \"uno\");");
        }
        // Unregistering a name removes its entry entirely, whoever registered it first.
        EXPECT_TRUE(VEXGetMessageMapMessage(u"NYXTestFirst").IsEmpty());
        EXPECT_FALSE(VEXAssignMessage(u"NYXTestFirst", u"x"));
        // first still has its text although the table no longer knows its name.
        EXPECT_EQ(Text(first.GetMessage()), u"one");
    }
    EXPECT_EQ(TemplateLines(), before);
}

TEST_F(MessageTest, ManualRegistration)
{
    tVEXMessageHolder holder(u"NYXTestManual", u"manual", false);
    VEXRegisterMessageHolder(u"NYXTestManualAlias", &holder);
    EXPECT_EQ(Text(VEXGetMessageMapMessage(u"NYXTestManualAlias")), u"manual");
    // The second removal finds nothing and has no effect.
    VEXUnregisterMessageHolder(u"NYXTestManualAlias");
    VEXUnregisterMessageHolder(u"NYXTestManualAlias");
    EXPECT_TRUE(VEXGetMessageMapMessage(u"NYXTestManualAlias").IsEmpty());
}
