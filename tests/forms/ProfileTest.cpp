// The environment profile: INI text, multi-line escape, sharing, and where it is never written.
#include "NYXProfile.h"

#include "ToolsTestSupport.h"
#include "NYXStorages.h"
#include "VEXError.h"

#include <fstream>
#include <sstream>

namespace {

// Closes whatever profile a test left open.
struct ProfileTest : ::testing::Test
{
    void TearDown() override
    {
        if (NYXIsProfileOpen())
            NYXCloseProfile();
    }
    tStartupTempFolder Dir;
    std::string Folder() const { return Dir.Path + "/"; }
};

} // namespace

TEST(ProfileEscape, Rows)
{
    struct
    {
        std::string Text, Escaped;
    } rows[] = {
        {"@", "@@"},
        {"\r\n", "@-@*"},
        {"\t", "@)"},
        {std::string("a\0b", 3), "a@ b"},
        {"\x1f\x7f\x80\xff", "@?\x7f\x80\xff"},
    };
    for (const auto &row : rows)
    {
        EXPECT_EQ(NYXEscapeProfileString(row.Text), row.Escaped);
        EXPECT_EQ(NYXUnescapeProfileString(row.Escaped), row.Text);
    }
    EXPECT_EQ(NYXUnescapeProfileString("ab@"), "ab"); // a trailing escape ends the text
    EXPECT_EQ(NYXUnescapeProfileString("@"), "");
}

TEST(ProfileStrings, ListText)
{
    EXPECT_EQ(NYXStringListText({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(NYXSplitStringListText("a\r\n\rb\nc"), (std::vector<std::string>{"a", "", "b", "c"}));
    EXPECT_EQ(NYXSplitStringListText("a\n"), (std::vector<std::string>{"a"}));
}

TEST_F(ProfileTest, RoundTripSharedCopyAndForeignSections)
{
    WriteFile(Dir / "wyenvprf.wep", "[Foreign]\r\nkeep=me\r\n[Console]\nLeft=12\nbad line\n");
    NYXOpenProfileAt(Folder());
    tNYXProfileHolder *p = NYXGetProfileHolder();
    NYXHoldProfile(); // two windows
    NYXHoldProfile();
    EXPECT_TRUE(NYXIsProfileWritable());
    EXPECT_EQ(p->ReadInteger("console", "left", -1), 12); // any case
    EXPECT_EQ(p->ReadInteger("console", "top", -1), -1);

    std::vector<std::string> lines{"x = \"@home\"", "", "\tTab"};
    p->WriteStrings("script editor", "content", lines);
    NYXSaveProfile(); // one window closes and saves first
    p->WriteInteger("watch", "interval", 500);
    p->WriteStrings("console", "exprhist", {}); // an empty list: an empty value
    NYXReleaseProfile();
    NYXReleaseProfile(); // the last release writes and closes

    std::string text = ReadAll(Dir / "wyenvprf.wep");
    EXPECT_NE(text.find("keep=me"), std::string::npos);
    EXPECT_NE(text.find("content=x = \"@@home\"@-@*@-@*@)Tab@-@*"), std::string::npos) << text;
    EXPECT_NE(text.find("exprhist=\r\n"), std::string::npos);

    // read again from the file
    EXPECT_FALSE(NYXIsProfileOpen());
    NYXOpenProfileAt(Folder());
    p = NYXGetProfileHolder();
    NYXHoldProfile();
    std::vector<std::string> back{"old"};
    p->ReadStrings("script editor", "content", back);
    EXPECT_EQ(back, lines);
    std::vector<std::string> hist{"kept"};
    p->ReadStrings("console", "exprhist", hist); // empty value: the list stays
    EXPECT_EQ(hist, std::vector<std::string>{"kept"});
    EXPECT_EQ(p->ReadInteger("watch", "interval", 0), 500);
    NYXReleaseProfile();
}

TEST_F(ProfileTest, NeverWrittenInsideAnArchiveOrWhenUnreadable)
{
    // a data folder inside an archive (its path holds the archive delimiter)
    std::string inArchive = Dir / "game.qb8>";
    NYXOpenProfileAt(inArchive + "/");
    NYXHoldProfile();
    EXPECT_FALSE(NYXIsProfileWritable());
    NYXGetProfileHolder()->WriteInteger("controller", "left", 3);
    EXPECT_EQ(NYXGetProfileHolder()->ReadInteger("controller", "left", -1), 3); // kept during the run
    NYXReleaseProfile();
    EXPECT_FALSE(std::filesystem::exists(inArchive));

    // a file that exists but cannot be read: an empty profile, and the file is never replaced
    std::filesystem::create_directories(Dir / "wyenvprf.wep");
    NYXOpenProfileAt(Folder());
    NYXHoldProfile();
    EXPECT_FALSE(NYXIsProfileWritable());
    EXPECT_EQ(NYXGetProfileHolder()->ReadInteger("controller", "left", -1), -1);
    NYXGetProfileHolder()->WriteInteger("controller", "left", 3);
    NYXReleaseProfile();
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "wyenvprf.wep"));
}

TEST_F(ProfileTest, FailedSaveKeepsTheOldFile)
{
    const std::string path = Dir / "wyenvprf.wep";
    WriteFile(path, "[controller]\r\nleft=1\r\n");
    NYXOpenProfileAt(Folder());
    NYXHoldProfile();
    NYXGetProfileHolder()->WriteInteger("controller", "left", 2);
    // a file nobody may write is not replaced: the error reaches the caller
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_THROW(NYXSaveProfile(), eVEXError);
    EXPECT_EQ(ReadAll(path), "[controller]\r\nleft=1\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    NYXReleaseProfile();
    EXPECT_NE(ReadAll(path).find("left=2"), std::string::npos);
}

TEST(ProfilePlacement, PulledBackToTheScreenEdge)
{
    EXPECT_EQ(NYXFitStoredPosition(5000, 300, 1024), 724);
    EXPECT_EQ(NYXFitStoredPosition(100, 300, 1024), 100);
    EXPECT_EQ(NYXFitStoredPosition(-1, 300, 1024), -1);
}
