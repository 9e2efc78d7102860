// The save dialog's rules: filter items, the filtered folder listing, the default extension and what a
// confirmed name leads to.
#include "NYXSaveDialog.h"
#include "ToolsTestSupport.h"
#include "VEXCommandLineHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Takes one dialog object through splitting its filter, listing a folder and settling typed names,
// with no window shown. The steps share its fields: FilterIndex, counted from 1, picks the
// patterns for ListFolder, and DefaultExt completes a name in ResolveName, whose result goes on to
// Confirm.
TEST(SaveDialog, FilterListingNamesAndConfirmation)
{
    tStartupTempFolder dir;
    fs::create_directories(dir / "sub");
    for (const char *name : {"b.vex", "A.VEX", "note.txt", ".hidden.vex"})
        std::ofstream(dir / name) << "x";
    TNYXSaveDialog dialog;
    dialog.Filter = u"vexスクリプト(*.vex)|*.vex|すべてのファイル(*.*)|*.*";
    dialog.DefaultExt = u"vex";
    auto items = dialog.GetFilterItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(VEXToUtf8(items[0].Description), "vexスクリプト(*.vex)");
    EXPECT_EQ(items[1].Patterns, (std::vector<std::string>{"*.*"}));

    dialog.FilterIndex = 1;
    // Folders are listed whatever the filter, and the pattern ignores case. The hidden file stays
    // out, also under the second filter.
    EXPECT_EQ(dialog.ListFolder(dir.Path), (std::vector<std::string>{"sub/", "A.VEX", "b.vex"}));
    dialog.FilterIndex = 2;
    EXPECT_EQ(dialog.ListFolder(dir.Path), (std::vector<std::string>{"sub/", "A.VEX", "b.vex", "note.txt"}));

    const ttstr folder(dir.Path.c_str());
    struct tCase
    {
        const char16_t *Typed;
        std::string Name;
        TNYXSaveDialog::tConfirm Confirm;
    };
    // "sub" gets no extension because a folder of that name exists, while "b" becomes b.vex and so
    // meets the existing file.
    const tCase cases[] = {
        {u"msgmap", dir / "msgmap.vex", TNYXSaveDialog::cfDone},       // the default extension added
        {u"note.txt", dir / "note.txt", TNYXSaveDialog::cfAskOverwrite}, // an existing file: asked first
        {u"b", dir / "b.vex", TNYXSaveDialog::cfAskOverwrite},
        {u"sub", dir / "sub", TNYXSaveDialog::cfIsFolder},
        {u"nowhere/x.vex", dir / "nowhere/x.vex", TNYXSaveDialog::cfNoFolder},
        {u"", "", TNYXSaveDialog::cfEmpty},
    };
    for (const tCase &c : cases)
    {
        ttstr name = dialog.ResolveName(folder, ttstr(c.Typed));
        EXPECT_EQ(VEXToUtf8(name), c.Name);
        EXPECT_EQ(dialog.Confirm(name), c.Confirm) << c.Name;
    }
    dialog.OverwritePrompt = false;
    // The same file that was asked about above now passes at once.
    EXPECT_EQ(dialog.Confirm(ttstr((dir / "b.vex").c_str())), TNYXSaveDialog::cfDone);
}
