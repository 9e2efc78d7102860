// The user configuration dialog: its tree rules on small descriptions, and the whole dialog on a copy of
// the built executable (the description hand-shake, the layers, OK and Cancel), on SDL's dummy driver.
#include "ApplicationTestSupport.h"
#include "FormGoldenSupport.h"
#include "NYXMainForm.h"
#include "NYXProfile.h"
#include "NYXConfigDialog.h"
#include "NYXLayeredOption.h"
#include "ToolsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes one level only and leaves children out, so a test checks the tree level by level with the
// order included.
std::vector<std::string> Texts(const std::vector<std::unique_ptr<tConfNode>> &nodes)
{
    std::vector<std::string> texts;
    for (const auto &n : nodes)
        texts.push_back(n->Text);
    return texts;
}

// A copy of the executable in a temporary folder with its data folder.
class ConfigDialogTest : public ApplicationTest
{
protected:
    // The application must run before a dialog is made. The settings file lies in savedata beside
    // the copied executable and shares its base name, game; it does not exist until a test calls
    // WriteUser.
    void SetUp() override
    {
        ApplicationTest::SetUp();
        Exe = Dir / "game";
        fs::copy_file(WYFR_EXECUTABLE, Exe);
        fs::permissions(Exe, fs::perms::owner_all);
        fs::create_directories(Dir / "savedata");
        UserFile = Dir / "savedata/game.cfu";
    }
    // Binary mode keeps the \r\n line ends as given, and the temporary stream closes at the end of
    // the statement, so the text is on disk before a dialog reads it.
    void WriteUser(const std::string &text) { std::ofstream(UserFile, std::ios::binary) << text; }
    tStartupTempFolder Dir;
    std::string Exe, UserFile;
};

// Each character of the value is stored as a hexadecimal escape: \x34 is the digit 4, \x38 is 8
// and \x30 is 0, which gives 48000.
const std::string WsFreq48000 = "wsfreq=\"\\x34\\x38\\x30\\x30\\x30\"";

} // namespace

// A line reads category:caption;description|name|kind,values, where a star marks the default and
// each value may carry its own caption after a semicolon.
TEST(ConfigDialogTree, LinesBecomeNodes)
{
    TConfMainFrame frame;
    frame.SetUserMode();
    frame.BuildOptionTree({
        "A:one;first[cr][cr]end|one|select,x;X,*y;Y",
        "B:one;other|oneb|select,*p",
        "A:one;replaced|onex|select,*q;Q",
        "alone;top level|alone|string(3),*abc",
        "no values|blank|",
        "A:odd|odd|weird,1",
        "A:nodefault|nd|select,a;A,b;B",
        "A:two stars|ts|select,*a;A,*b;B",
    });
    // Without a category the option itself becomes a root, so "alone" stands beside A and B with
    // its value in the text.
    EXPECT_EQ(Texts(frame.GetRoots()), (std::vector<std::string>{"A", "B", "alone : abc", ""}));
    const auto &a = frame.GetRoots()[0]->Children;
    // The text shows the caption of the default, not its value: q;Q gives Q. An unknown kind or a
    // missing star leaves it blank, and of two stars the later wins.
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"one : Q", "odd : ", "nodefault : ", "two stars : B"}));
    EXPECT_EQ(a[0]->Data->Name, "onex"); // replaced in place by category and caption
    // The second A:one line leaves this one alone, since the category differs. The value p has no
    // caption and is shown itself.
    EXPECT_EQ(Texts(frame.GetRoots()[1]->Children), (std::vector<std::string>{"one : p"}));

    frame.OptionsTreeViewChange(frame.FindNode("onex"));
    EXPECT_EQ(frame.MemoText, "-onex\r\nreplaced");
    EXPECT_EQ(frame.ComboItems, (std::vector<std::string>{"Q / q"}));
    frame.OptionsTreeViewChange(frame.FindNode("blank"));
    EXPECT_FALSE(frame.ComboEnabled);
    EXPECT_FALSE(frame.RestoreEnabled);
    // An unknown kind passes while the tree is built and raises the error only when its node is
    // selected.
    EXPECT_EQ(ErrorOf([&] { frame.OptionsTreeViewChange(frame.FindNode("odd")); }), "Options parse error");
    EXPECT_TRUE(frame.ComboItems.empty()); // emptied before the kind was known

    // a text option shows a longer value whole; typing is what the limit stops
    frame.OptionsTreeViewChange(frame.FindNode("alone"));
    EXPECT_TRUE(frame.EditVisible);
    EXPECT_EQ(frame.EditMaxLength, 3);
    // Six characters pass the limit of 3 uncut, and the leading star marks a value that differs
    // from the default abc.
    frame.ApplyOptionValue("alone", "abcdef");
    EXPECT_EQ(frame.FindNode("alone")->Text, "* alone : abcdef");
}

TEST(ConfigDialogTree, DescriptionLinesInTheMemo)
{
    TConfMainFrame frame;
    frame.BuildOptionTree({"C:cap;line[cr][cr]after|n|select,*1", "C:nodesc|m|select,*1"});
    frame.OptionsTreeViewChange(frame.FindNode("n"));
    // Each [cr] becomes one \r\n, so two in a row leave an empty line.
    EXPECT_EQ(frame.MemoText, "-n\r\nline\r\n\r\nafter");
    frame.OptionsTreeViewChange(frame.GetRoots()[0].get()); // a category: nothing to edit
    EXPECT_FALSE(frame.ComboEnabled);
}

TEST_F(ConfigDialogTest, ShowsTheExecutablesOptionsAndWritesOnlyChanges)
{
    // The file holds one value that differs from the default and one option, gone, that has no
    // node in the tree.
    WriteUser(NYXUserConfigFileHeader() + WsFreq48000 + "\r\ngone=\"\\x31\"\r\n");
    TConfSettingsForm dialog(true);
    ASSERT_TRUE(dialog.InitializeConfig(Exe));
    TConfMainFrame &frame = dialog.GetFrame();
    EXPECT_TRUE(dialog.GetOKEnabled());
    EXPECT_TRUE(frame.OptionsGroupEnabled);
    EXPECT_EQ(Texts(frame.GetRoots()),
              (std::vector<std::string>{"システム全般", "入力", "サウンド", "グラフィック", "CPU 機能"}));
    EXPECT_EQ(frame.GetOptionNodes().size(), 45u);
    EXPECT_EQ(frame.FindNode("datapath"), nullptr);
    EXPECT_EQ(frame.FindNode("fontcharset"), nullptr);

    tConfNode *freq = frame.FindNode("wsfreq");
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->Text, "* プライマリバッファの周波数 : 48kHz");
    frame.OptionsTreeViewChange(freq);
    // An index of -1 would turn into a huge size_t below, so the test must stop here.
    ASSERT_GE(frame.ComboIndex, 0);
    EXPECT_EQ(frame.ComboItems[static_cast<size_t>(frame.ComboIndex)], "48kHz / 48000");
    // the default chosen again drops the mark; another choice sets it; Restore default drops it
    for (size_t i = 0; i < frame.ComboItems.size(); i++)
        if (frame.ComboItems[i] == "44.1kHz / 44100")
            frame.OptionValueComboBoxChange(static_cast<int>(i));
    EXPECT_EQ(freq->Text, "プライマリバッファの周波数 : 44.1kHz");
    frame.OptionValueComboBoxChange(0);
    EXPECT_EQ(freq->Text, "* プライマリバッファの周波数 : 8kHz");
    frame.RestoreDefaultButtonClick();
    EXPECT_EQ(freq->Text, "プライマリバッファの周波数 : 44.1kHz");

    // OK: the header, the line of an option without a node, nothing for values equal to those below
    testing::internal::CaptureStderr();
    dialog.OKButtonClick();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("設定を保存しました"), std::string::npos) << said;
    EXPECT_EQ(dialog.GetModalResult(), mrOk);
    // The 48000 line has gone because the restored 44100 equals the default, while gone is carried
    // over unchanged with its escapes.
    EXPECT_EQ(ReadAll(UserFile), NYXUserConfigFileHeader() + "gone=\"\\x31\"\r\n");
}

TEST_F(ConfigDialogTest, AValueNotOfferedLeavesTheDefaultAndCancelWritesNothing)
{
    // The escapes spell 123, which is not among the offered frequencies.
    const std::string before = NYXUserConfigFileHeader() + "wsfreq=\"\\x31\\x32\\x33\"\r\n";
    WriteUser(before);
    {
        TConfSettingsForm dialog(true);
        ASSERT_TRUE(dialog.InitializeConfig(Exe));
        EXPECT_EQ(dialog.GetFrame().FindNode("wsfreq")->Text, "プライマリバッファの周波数 : 44.1kHz");
        EXPECT_EQ(dialog.ShowModal(), mrCancel); // headless: nobody answers
    }
    // Read after the dialog is destroyed, so a write from its destructor would be noticed too.
    EXPECT_EQ(ReadAll(UserFile), before);
}

TEST_F(ConfigDialogTest, AFileWithoutOptionAreaKeepsOKDisabled)
{
    std::string fake = Dir / "notwyfr";
    // A script that succeeds but prints nothing: a clean exit alone must not pass for an option
    // description.
    std::ofstream(fake, std::ios::binary) << "#!/bin/sh\nexit 0\n";
    fs::permissions(fake, fs::perms::owner_all);
    WriteUser(NYXUserConfigFileHeader() + WsFreq48000 + "\r\n");
    TConfSettingsForm dialog(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dialog.InitializeConfig(fake));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("指定されたファイルはWayfarer実行可能ファイルではありません"), std::string::npos) << said;
    EXPECT_FALSE(dialog.GetOKEnabled());
    EXPECT_FALSE(dialog.GetFrame().OptionsGroupEnabled);
    dialog.OKButtonClick(); // disabled: the stored settings stay
    EXPECT_EQ(ReadAll(UserFile), NYXUserConfigFileHeader() + WsFreq48000 + "\r\n");
}

TEST_F(ConfigDialogTest, TheDialogAndTheControllerLookLikeTheirGoldens)
{
    TConfSettingsForm dialog(true);
    TConfMainFrame &frame = dialog.GetFrame();
    // A fixed description keeps the picture independent of the options that the executable offers.
    frame.BuildOptionTree({"サウンド:プライマリバッファの周波数;サンプリング周波数です。|wsfreq|select,*44100;44.1kHz,48000;48kHz",
                           "サウンド:ミキサ;ミキサを使います。|mixer|select,*yes;使う,no;使わない",
                           "入力:ホイール;ホイールの向きです。|wheel|select,*1;正,-1;逆"});
    // InitializeConfig is not called here, so the group is enabled by hand.
    frame.OptionsGroupEnabled = true;
    frame.OptionsTreeViewChange(frame.FindNode("wsfreq"));
    // Index 1 is 48kHz, not the starred 44100, so the picture includes a changed option.
    frame.OptionValueComboBoxChange(1);
    dialog.Show();
    ExpectFormLooksLikeTheGolden(dialog, "configdialog.png");

    NYXOpenProfileAt(Dir / "savedata/"); // the controller's placement goes there
    TNYXMainForm controller;
    controller.Show();
    ExpectFormLooksLikeTheGolden(controller, "controller.png");
}
