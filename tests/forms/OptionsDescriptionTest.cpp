// The option description text and the rules for reading its lines.
#include "NYXOptionsDescription.h"

#include "ToolsTestSupport.h"
#include "VEXCommandLineHost.h"

#include <algorithm>

namespace {

// Splits the built-in description into lines without their LF, and hands the whole text back
// through `text` so that the caller can check it for characters that splitting would hide.
std::vector<std::string> DescriptionLines(std::string &text)
{
    text = VEXToUtf8(NYXGetOptionsDescription());
    std::vector<std::string> lines;
    size_t start = 0;
    // `start` is one past the last LF found: for "a\nb\n" the loop pushes "a" and "b" and ends
    // with `start` at 4, the text's size. A last line without its LF is not pushed, so only the
    // check after the loop reports it.
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "text after the last LF";
    return lines;
}

} // namespace

TEST(OptionsDescription, BuiltInText)
{
    std::string text;
    std::vector<std::string> lines = DescriptionLines(text);
    // Fatal on purpose: the loop below indexes `names` by line number and later checks read fixed
    // lines up to 58, so another count would read past an array's end.
    ASSERT_EQ(lines.size(), 64u);
    // LF alone ends a line here; a line break inside a description is spelled "[cr]" and becomes
    // CR LF only when the line is parsed.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const char *names[] = {
        "datapath", "contfreq", "memusage", "timerprec", "laxtimer", "lowpri", "wheel", "joypad", "paddelay",
        "padinterval", "controlime", "cdvol", "wsdecpri", "wssoft", "wsrecreate", "wsl1len", "wsl2len", "wsmute",
        "wsmutevol", "wsforcecnv", "wsuse3d", "wsexpandquad", "wsfreq", "wsbits", "wscontrolpri", "wspritry",
        "gclim", "fsmethod", "fsbpp", "fsres", "fszoom", "gsplit", "usedb", "dbstyle", "smoothzoom", "waitvsync",
        "aamethod", "jpegdec", "drawthread", "fontcharset", "cpummx", "cpu3dn", "cpusse", "cpucmov", "cpue3dn",
        "cpuemmx", "cpusse2", "debug", "forcelog", "logerror", "debugwin", "hkcontroller", "hkeditor", "hkwatch",
        "hkconsole", "hkclipenvinfo", "hkabout", "hkupdaterect", "hkdumplayer", "arcdelim", "evalcontext",
        "holdalpha", "unaryaster", "dsvolfactor"};
    std::vector<std::string> categories;
    for (size_t i = 0; i < lines.size(); i++)
    {
        const std::string &line = lines[i];
        EXPECT_FALSE(line.empty());
        // The parser takes the last "*" as the default, so a second one would silently move it,
        // and none would leave it empty.
        EXPECT_EQ(std::count(line.begin(), line.end(), '*'), 1) << line;
        tNYXOptionDescLine d = NYXParseOptionDescLine(line);
        EXPECT_EQ(d.Name, names[i]);
        EXPECT_TRUE(d.HasCategory) << line;
        EXPECT_FALSE(d.Caption.empty());
        EXPECT_FALSE(d.Description.empty());
        EXPECT_NO_THROW(NYXParseOptionValues(d.Values));
        // Collects each category at its first appearance, so the comparison after the loop pins
        // the order of the categories as well as their names.
        if (std::find(categories.begin(), categories.end(), d.Category) == categories.end())
            categories.push_back(d.Category);
        // the default is one of the offered values
        tNYXOptionDescControls c = NYXParseOptionValues(d.Values);
        // A text option has no list to choose from, so its default can't be looked up.
        if (!c.IsText)
        {
            // A choice is a pair of label and value; the default is matched by `second`, the
            // value.
            EXPECT_TRUE(std::any_of(c.Choices.begin(), c.Choices.end(),
                                    [&](const auto &choice) { return choice.second == d.DefaultValue; }))
                << line;
        }
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"システム全般", "入力", "サウンド", "グラフィック", "CPU 機能",
                                                    "デバッグ", "ホットキー", "システム互換性"}));

    tNYXOptionDescLine datapath = NYXParseOptionDescLine(lines[0]);
    EXPECT_EQ(NYXParseOptionValues(datapath.Values).MaxLength, 255);
    EXPECT_EQ(datapath.DefaultValue, "$(exepath)\\savedata");
    tNYXOptionDescLine contfreq = NYXParseOptionDescLine(lines[1]);
    EXPECT_EQ(NYXParseOptionValues(contfreq.Values).Choices.size(), 17u);
    EXPECT_EQ(contfreq.DefaultValue, "0");
    const char *hotKeys[] = {"Shift+F1", "Shift+F2", "Shift+F3", "Shift+F4",
                             "Ctrl+F11", "Ctrl+F12", "Shift+F11", "Shift+F12"};
    for (int i = 0; i < 8; i++)
    {
        tNYXOptionDescLine d = NYXParseOptionDescLine(lines[51 + i]);
        EXPECT_TRUE(d.Values.compare(0, 11, "string(30),") == 0) << d.Values;
        EXPECT_EQ(d.DefaultValue, hotKeys[i]);
    }
    tNYXOptionDescLine wsfreq = NYXParseOptionDescLine(lines[22]);
    EXPECT_EQ(wsfreq.DefaultLabel, "44.1kHz");
    EXPECT_EQ(wsfreq.DefaultValue, "44100");
}

TEST(OptionsDescription, LineRules)
{
    // A row is filled by position, so the expected strings must keep the order of the fields. An
    // item of a select is "value;label": "*b;B" gives the value "b" and the label "B", and an item
    // without a label, as "*a", uses its value for both.
    struct
    {
        std::string Line;
        bool HasCategory;
        std::string Category, Caption, Description, Name, DefaultLabel, DefaultValue;
    } rows[] = {
        // two "*": the last wins
        {"c:cap;d|n|select,*a;A,*b;B,c", true, "c", "cap", "d", "n", "B", "b"},
        // none: empty default
        {"c:cap;d|n|select,a;A,b", true, "c", "cap", "d", "n", "", ""},
        // "[cr][cr]" gives an empty line
        {"c:cap;one[cr][cr]two|n|select,*a", true, "c", "cap", "one\r\n\r\ntwo", "n", "a", "a"},
        // no ":" a top-level option, whose category is the whole head
        {"cap;d|n|select,*x", false, "cap;d", "cap", "d", "n", "x", "x"},
        // no ";" an empty description; extra pieces are ignored
        {"c:cap:more|n|string(5),*v|extra", true, "c", "cap", "", "n", "v", "v"},
        // an empty value list
        {"c:cap;d|n", true, "c", "cap", "d", "n", "", ""},
        {"", false, "", "", "", "", "", ""},
    };
    for (const auto &row : rows)
    {
        tNYXOptionDescLine d = NYXParseOptionDescLine(row.Line);
        EXPECT_EQ(d.HasCategory, row.HasCategory) << row.Line;
        EXPECT_EQ(d.Category, row.Category) << row.Line;
        EXPECT_EQ(d.Caption, row.Caption) << row.Line;
        EXPECT_EQ(d.Description, row.Description) << row.Line;
        EXPECT_EQ(d.Name, row.Name) << row.Line;
        EXPECT_EQ(d.DefaultLabel, row.DefaultLabel) << row.Line;
        EXPECT_EQ(d.DefaultValue, row.DefaultValue) << row.Line;
    }
    tNYXOptionDescControls c = NYXParseOptionValues("select,*a;A,b");
    EXPECT_EQ(c.Choices, (std::vector<std::pair<std::string, std::string>>{{"A", "a"}, {"b", "b"}}));
    EXPECT_EQ(NYXParseOptionValues("string(0),x").MaxLength, 0);
    // The length is read up to the first character that is no digit, and no default need follow.
    EXPECT_EQ(NYXParseOptionValues("string(12x)").MaxLength, 12);
    EXPECT_EQ(ErrorOf([] { NYXParseOptionValues("number,1"); }), "Options parse error");
    // A line without a value list parses with empty defaults, as in the rows above; the error
    // comes only when the empty list itself is parsed.
    EXPECT_EQ(ErrorOf([] { NYXParseOptionValues(""); }), "Options parse error");
}
