// Option layers, escaped values, the user configuration file and the dialog's option area reader.
#include "NYXConfigDialog.h"
#include "NYXLayeredOption.h"

#include "ToolsTestSupport.h"
#include "VEXError.h"

#include <cstdio>
#include <fstream>
#include <sstream>

TEST(LayeredOption, EscapeAndUnescape)
{
    struct
    {
        std::string Value, Escaped;
    } rows[] = {
        {"", "\"\""},
        {"A", "\"\\x41\""},
        {"0", "\"\\x30\""},
        {"\xE3\x81\x82", "\"\\x3042\""}, // hiragana a
        {"ab", "\"\\x61\\x62\""},
        {"\xF0\x9F\x98\x80", "\"\\xD83D\\xDE00\""}, // outside the BMP: two units
    };
    for (const auto &row : rows)
    {
        EXPECT_EQ(NYXEscapeOptionValue(row.Value), row.Escaped);
        EXPECT_EQ(NYXUnescapeOptionValue(row.Escaped), row.Value) << row.Escaped;
    }
    struct
    {
        std::string Text, Value;
    } reads[] = {
        {"plain", "plain"},            // no quote: as it is
        {"\"abc\"", ""},               // unescaped quoted text reads as empty
        {"\"\\x41\\x42\"", "AB"},
        {"\"\\x41\"junk\\x42", "A"},  // stops at the first non-escape
        {"\"\\x0\\x41\"", "A"},       // a zero unit adds nothing
        {"\"\\x10041\"", "A"},        // wraps at 16 bits
        {"\"\\x", ""},
    };
    for (const auto &row : reads)
        EXPECT_EQ(NYXUnescapeOptionValue(row.Text), row.Value) << row.Text;
    EXPECT_THROW(NYXEscapeOptionValue("\xff"), eVEXError);
}

TEST(LayeredOption, LookupSetAndNames)
{
    TLayeredOption lower, upper;
    upper.Lower = &lower;
    lower.SetText("b=\"\\x31\"\r\na=x\nWsFreq=1\r");
    upper.SetText("c=3\nb=\"\\x32\"");
    std::string value;
    EXPECT_TRUE(upper.GetValue("b", value));
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(upper.GetValue("a", value));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(upper.GetValue("wsfreq", value)); // lookups are exact
    EXPECT_FALSE(upper.GetValue("zz", value));

    upper.SetValue("C", "new"); // set ignores case and keeps the given name
    upper.SetValue("d", "");
    EXPECT_EQ(upper.Lines, (std::vector<std::string>{"C=\"\\x6E\\x65\\x77\"", "b=\"\\x32\"", "d=\"\""}));

    std::vector<std::string> names{"stale"};
    upper.GetAllNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "WsFreq", "a", "b", "d"}));
}

TEST(LayeredOption, SplitAndReplace)
{
    std::vector<std::string> pieces;
    NYXSplitString("a,,b,", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b", ""}));
    NYXSplitString("", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{""}));
    EXPECT_EQ(NYXReplaceAll("$(x)/a/$(x)", "$(x)", "/p"), "/p/a//p");
}

TEST(LayeredOption, UserConfigurationFile)
{
    tStartupTempFolder dir;
    EXPECT_EQ(NYXUserConfigFileHeader().size(), 649u);
    WriteFile(dir / "run.cf", "; comment\nwsfreq=48000\r\nother=1\n");
    WriteFile(dir / "run.cfu", "; old header\r\n;x=1\nwsfreq=\"\\x34\\x38\\x30\\x30\\x30\"\nunknown=\"\\x31\"\n");
    TLayeredOption config, user;
    user.Lower = &config;
    config.LoadFromFile(dir / "run.cf");
    user.LoadFromFile(dir / "run.cfu");
    EXPECT_EQ(config.Lines, (std::vector<std::string>{"wsfreq=48000", "other=1"}));

    // equal to the layer below: only the header, and the line of a name nobody else knows
    NYXWriteUserConfigFile(user, dir / "run.cfu");
    EXPECT_EQ(ReadAll(dir / "run.cfu"), NYXUserConfigFileHeader() + "unknown=\"\\x31\"\r\n");

    user.Clear();
    user.SetValue("wsfreq", "44100");
    NYXWriteUserConfigFile(user, dir / "run.cfu");
    EXPECT_EQ(ReadAll(dir / "run.cfu"), NYXUserConfigFileHeader() + "wsfreq=\"\\x34\\x34\\x31\\x30\\x30\"\r\n");

    user.SetValue("wsfreq", "48000");
    NYXWriteUserConfigFile(user, dir / "run.cfu");
    EXPECT_EQ(ReadAll(dir / "run.cfu"), NYXUserConfigFileHeader());

    // a folder that cannot be written: the error is raised, the old file stays
    user.SetValue("wsfreq", "8000");
    EXPECT_THROW(NYXWriteUserConfigFile(user, dir.Path), eVEXError); // a folder in the file's place
    EXPECT_EQ(ReadAll(dir / "run.cfu"), NYXUserConfigFileHeader());
    EXPECT_THROW(config.LoadFromFile(dir / "none.cf"), eVEXError);
}

// --- The option area ---------------------------------------------------------------------------------

namespace {

// The file offset of the executable's option area as the link check finds it from the section table
// (readelf -S: the area ends its section).
std::uint64_t SectionOffset(const std::string &exe)
{
    std::string command = "bash '" WYFR_TEST_DATA "/../../scripts/check-option-area.sh' '" + exe + "'";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return 0;
    char line[64] = {};
    std::uint64_t offset = std::fgets(line, sizeof line, p) ? std::stoull(line) : 0;
    pclose(p);
    return offset;
}

} // namespace

TEST(OptionAreaDialog, ExecutableAndForgedCopies)
{
    const std::string exe = WYFR_EXECUTABLE;
    std::uint64_t offset = SectionOffset(exe);
    ASSERT_NE(offset, 0u);
    EXPECT_EQ(TConfMainFrame::FindOptionArea(exe), offset);
    EXPECT_EQ(TConfMainFrame::ReadOptionAreaString(exe, 0), "");
    EXPECT_EQ(TConfMainFrame::ReadOptionAreaString(exe, 1),
              "datapath,fontcharset,debug,forcelog,logerror,debugwin,hkcontroller,hkeditor,hkwatch,hkconsole,"
              "hkclipenvinfo,hkabout,hkupdaterect,hkdumplayer,arcdelim,evalcontext,holdalpha,unaryaster,dsvolfactor");
    EXPECT_EQ(TConfMainFrame::ReadOptionAreaString(exe, 2), "");
    EXPECT_EQ(TConfMainFrame::ReadOptionAreaString(exe, 100), "");

    // small forged files stand for executables: the marker at a multiple of 16, count, strings
    tStartupTempFolder dir;
    const std::string marker = "XOPT_EMBED" + std::string("_AREA_");
    auto area = [&](size_t at, std::uint32_t count, const std::string &strings) {
        std::string bytes(at, 'z');
        bytes += marker;
        for (int i = 0; i < 4; i++)
            bytes += static_cast<char>(count >> (8 * i));
        return bytes + strings;
    };
    WriteFile(dir / "ok", area(64, 8, std::string("a=1\0b,c", 8)));
    EXPECT_EQ(TConfMainFrame::FindOptionArea(dir / "ok"), 64u);
    EXPECT_EQ(TConfMainFrame::ReadOptionAreaString(dir / "ok", 0), "a=1");
    EXPECT_EQ(TConfMainFrame::ReadOptionAreaString(dir / "ok", 1), "b,c"); // ends with the area
    const std::string notFound = marker + " not found in executable."; // never whole in this file's data
    WriteFile(dir / "moved", area(72, 9, std::string("a=1\0b,c\0", 9)));
    EXPECT_EQ(ErrorOf([&] { TConfMainFrame::FindOptionArea(dir / "moved"); }), notFound);
    EXPECT_EQ(ErrorOf([&] { TConfMainFrame::ReadOptionAreaString(dir / "moved", 0); }), notFound);
    WriteFile(dir / "huge", area(16, 0xFFFFFFFFu, "a=1"));
    EXPECT_THROW(TConfMainFrame::ReadOptionAreaString(dir / "huge", 0), eVEXError);
    WriteFile(dir / "cut", area(16, 2, ""));
    EXPECT_THROW(TConfMainFrame::ReadOptionAreaString(dir / "cut", 0), eVEXError);
    EXPECT_THROW(TConfMainFrame::FindOptionArea(dir / "none"), eVEXError);

    // a copy of the executable with its marker moved by 8 bytes
    std::string bytes = ReadAll(exe);
    bytes.insert(static_cast<size_t>(offset), 8, '\0');
    WriteFile(dir / "copy", bytes.substr(0, static_cast<size_t>(offset) + 4096));
    EXPECT_EQ(ErrorOf([&] { TConfMainFrame::FindOptionArea(dir / "copy"); }), notFound);
}
