// The project choice: command-line names, the places beside the executable, the chooser module (a stub
// whose answers come from the environment), the security options and their parser.
#include "NYXMessages.h"
#include "NYXProjectChoice.h"
#include "NYXStorages.h"
#include "StartupTestSupport.h"

#include <unistd.h>

namespace {

// A folder tree with bin, x and y, and an Input that finds nothing by default: no arguments, no
// options, no archive in the executable and no chooser module. A test changes the fields it is
// about and then calls Choose.
struct tChoiceFixture
{
    tStartupTempFolder Root;
    std::vector<std::u16string> Options; // present options
    tNYXProjectChoiceInput Input;

    tChoiceFixture()
    {
        NYXInitStorageSystem();
        std::filesystem::create_directories(Root / "bin");
        std::filesystem::create_directories(Root / "x");
        std::filesystem::create_directories(Root / "y");
        Input.ExecutablePath = Root / "bin/wyfr";
        // The lambda holds this, so a copied fixture would still look in the Options of the one it
        // was copied from. Names are compared whole, leading dash included.
        Input.HasOption = [this](const vex_char *name) {
            for (const auto &o : Options)
                if (o == name)
                    return true;
            return false;
        };
        Input.HoldsArchive = [](const std::string &) { return false; };
        // No file has this name, so a choice that falls through to the chooser ends in
        // eNYXStartupError unless a test puts in the stub.
        Input.ChooserModules = {Root / "no-such-module.so"};
    }
    tNYXProjectChoice Choose() { return NYXChooseProject(Input); }
};

// Sets an environment variable for the stub while it lives.
struct tStubSetting
{
    std::string Name;
    // An object of this type needs a name in the test: a temporary would unset the variable again
    // before Choose runs. An earlier value is overwritten and is not put back afterwards.
    tStubSetting(const char *name, const std::string &value) : Name(name) { setenv(name, value.c_str(), 1); }
    ~tStubSetting() { unsetenv(Name.c_str()); }
};

// An archive chosen as the project is named by its path with the archive delimiter behind it,
// where a folder has a "/".
std::string Delimited(const std::string &path)
{
    return path + U8(ttstr(NYXGetArchiveDelimiter()));
}

} // namespace

TEST(ProjectChoice, CommandLineNames)
{
    // Of several names the last one counts, arguments with a leading dash are skipped, and "--"
    // ends the names. So x -- y gives x/, while -- x leaves no name at all.
    struct tCase
    {
        std::vector<std::string> Args;
        std::string Want; // relative to the root
    } cases[] = {
        {{"x", "y"}, "y/"},
        {{"x", "--", "y"}, "x/"},
        {{"-opt=1", "x", "-other"}, "x/"},
        {{"--", "x"}, ""},
    };
    for (const tCase &c : cases)
    {
        tChoiceFixture f;
        // Only x and y become paths below the temporary root; options are passed on as written.
        for (const std::string &a : c.Args)
            f.Input.Arguments.push_back(a == "x" || a == "y" ? f.Root / a : a);
        if (c.Want.empty())
        {
            // nothing chosen: the chooser is wanted and the module is missing
            EXPECT_THROW(f.Choose(), eNYXStartupError);
            continue;
        }
        tNYXProjectChoice choice = f.Choose();
        EXPECT_EQ(choice.Name, f.Root / c.Want) << c.Args.size();
        EXPECT_TRUE(choice.RunStartupScript);
        // ProjectDir is the same folder as Name in normalised storage form, so the expected value
        // goes through the same two conversions.
        EXPECT_EQ(U8(choice.ProjectDir), U8(NYXNormalizeStorageName(NYXLocalPathToStorageName(
                                             ttstr((f.Root / c.Want).c_str())))));
    }
}

TEST(ProjectChoice, RelativeNameIsMadeAbsoluteWhereItWasTested)
{
    tChoiceFixture f;
    std::string old = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(f.Root.Path.c_str()), 0);
    // game.qb8 is not created anywhere: a name need not exist to be taken as an archive.
    f.Input.Arguments = {"x", "game.qb8"};
    tNYXProjectChoice choice = f.Choose();
    f.Input.Arguments = {"x"};
    tNYXProjectChoice folder = f.Choose();
    // The way back comes before the checks, so the names compared below must already be absolute.
    // The working directory belongs to the whole process, and later tests would inherit it.
    ASSERT_EQ(chdir(old.c_str()), 0);
    // The temporary folder may be reached through a symbolic link, while the system reports the
    // working directory with links resolved; the expected names need the resolved form.
    std::string root = std::filesystem::canonical(f.Root.Path).string();
    // a name that is no folder is taken as an archive: the delimiter follows it
    EXPECT_EQ(choice.Name, Delimited(root + "/game.qb8"));
    // Only the last byte is compared, which works as long as the delimiter is a single byte in
    // UTF-8.
    EXPECT_EQ(U8(choice.ProjectDir).back(), U8(ttstr(NYXGetArchiveDelimiter()))[0]);
    EXPECT_EQ(folder.Name, root + "/x/");
}

TEST(ProjectChoice, LongNamesAreKeptWhole)
{
    tChoiceFixture f;
    // One path component of 300 characters is longer than the 255 bytes common file systems allow,
    // so it cannot be a folder and is taken as an archive name. It has to come back uncut.
    std::string name = f.Root / std::string(300, 'n');
    f.Input.Arguments = {name};
    EXPECT_EQ(f.Choose().Name, Delimited(name));
}

TEST(ProjectChoice, PlacesBesideTheExecutable)
{
    // Each row takes away the winner of the row before, which fixes the order: content-data,
    // patch.qb8, an archive in the executable itself, and data last.
    struct tCase
    {
        std::vector<std::string> Folders, Files;
        bool HoldsArchive;
        std::string Want; // relative to bin/, "*" = the executable
    } cases[] = {
        {{"content-data", "data"}, {"patch.qb8"}, true, "content-data/"},
        {{"data"}, {"patch.qb8"}, true, Delimited("patch.qb8")},
        {{"data"}, {}, true, "*"},
        {{"data"}, {}, false, "data/"},
    };
    for (const tCase &c : cases)
    {
        tChoiceFixture f;
        for (const std::string &d : c.Folders)
            std::filesystem::create_directories(f.Root / ("bin/" + d));
        // The text is no archive, and patch.qb8 is chosen all the same: its presence decides, not
        // its content.
        for (const std::string &file : c.Files)
            WriteFile(f.Root / ("bin/" + file), "not checked");
        bool holds = c.HoldsArchive;
        f.Input.HoldsArchive = [holds](const std::string &) { return holds; };
        tNYXProjectChoice choice = f.Choose();
        EXPECT_EQ(choice.Name, c.Want == "*" ? Delimited(f.Input.ExecutablePath) : f.Root / ("bin/" + c.Want));
        EXPECT_TRUE(choice.RunStartupScript);
    }
}

TEST(ProjectChoice, NoSelectionKeepsTheExecutableFolderAndRunsNothing)
{
    for (const vex_char *option : {u"-nosel", u"-about"})
    {
        tChoiceFixture f;
        f.Options = {option};
        // The folder x exists and would be chosen without the option. The missing chooser module
        // raises no error either, so both options settle the choice before names and chooser are
        // considered.
        f.Input.Arguments = {f.Root / "x"};
        tNYXProjectChoice choice = f.Choose();
        EXPECT_EQ(choice.Name, f.Root / "bin/");
        EXPECT_FALSE(choice.RunStartupScript);
    }
}

TEST(ProjectChoice, Chooser)
{
    // Of these results only 1 lets the startup script run; 7 and 0 still deliver the name. Result
    // 2 is a cancel and is covered by ChooserFailures.
    struct tCase
    {
        const char *Result;
        bool Run;
    } cases[] = {{"1", true}, {"7", false}, {"0", false}};
    for (const tCase &c : cases)
    {
        tChoiceFixture f;
        // The missing first entry must be passed over and the second one tried; an error is due
        // only when no module can be loaded.
        f.Input.ChooserModules = {f.Root / "missing.so", WYFR_WYDEVUI_STUB};
        tStubSetting result("WYDEVUI_STUB_RESULT", c.Result);
        tStubSetting name("WYDEVUI_STUB_NAME", f.Root / "y");
        // The stub leaves the folder proposed to it in this file, where the test reads it back.
        tStubSetting seen("WYDEVUI_STUB_SEEN", f.Root / "seen");
        tNYXProjectChoice choice = f.Choose();
        // nothing found: the executable's folder was proposed; the returned name is kept
        std::ifstream in(f.Root / "seen");
        // The extra parentheses around the first iterator keep this line from being parsed as a
        // function declaration.
        std::string proposed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(proposed, f.Root / "bin/");
        // a folder returned without its "/" stays a folder
        EXPECT_EQ(choice.Name, f.Root / "y/") << c.Result;
        EXPECT_EQ(choice.RunStartupScript, c.Run) << c.Result;
    }
}

TEST(ProjectChoice, ChooserWithSelectionProposesTheFullPath)
{
    tChoiceFixture f;
    // With -sel the chooser is asked although x is a good choice already, and x becomes its
    // proposal. The stub gets no name to return here, so the proposal itself comes back; result 3
    // withholds the script.
    f.Options = {u"-sel"};
    f.Input.Arguments = {f.Root / "x"};
    f.Input.ChooserModules = {WYFR_WYDEVUI_STUB};
    tStubSetting result("WYDEVUI_STUB_RESULT", "3");
    tStubSetting seen("WYDEVUI_STUB_SEEN", f.Root / "seen");
    tNYXProjectChoice choice = f.Choose();
    std::ifstream in(f.Root / "seen");
    std::string proposed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(proposed, f.Root / "x/");
    EXPECT_EQ(choice.Name, f.Root / "x/");
    EXPECT_FALSE(choice.RunStartupScript);
}

TEST(ProjectChoice, ChooserFailures)
{
    {
        tChoiceFixture f;
        f.Input.ChooserModules = {WYFR_WYDEVUI_STUB};
        // Result 2 is the user's cancel. It leaves Choose as eNYXAbort, so no name is returned.
        tStubSetting result("WYDEVUI_STUB_RESULT", "2");
        try
        {
            f.Choose();
            ADD_FAILURE() << "a cancelled chooser went on";
        }
        catch (const eNYXAbort &e)
        {
            EXPECT_EQ(U8(e.GetMessage()), "Canceled");
        }
    }
    struct tCase
    {
        bool Module;
        const char *Version;
        ttstr Want;
    } cases[] = {
        {false, nullptr, ttstr(NYXCannnotLocateUIDLLForFolderSelection)},
        {true, "0x10003", ttstr(NYXInvalidUIDLL)},
    };
    for (const tCase &c : cases)
    {
        tChoiceFixture f;
        if (c.Module)
            f.Input.ChooserModules = {WYFR_WYDEVUI_STUB};
        // Set only for a row with a version; otherwise the stub reports its own. The pointer keeps
        // the variable in place during Choose and removes it at the end of the round.
        std::unique_ptr<tStubSetting> version;
        if (c.Version)
            version = std::make_unique<tStubSetting>("WYDEVUI_STUB_VERSION", c.Version);
        try
        {
            f.Choose();
            ADD_FAILURE() << "no error";
        }
        catch (const eNYXAbort &)
        {
            ADD_FAILURE() << "quiet abort";
        }
        catch (const eNYXStartupError &e)
        {
            EXPECT_EQ(U8(e.GetMessage()), U8(c.Want));
        }
    }
}

TEST(ProjectChoice, ReleaseSecurity)
{
    {
        // folders and names are not used; nothing found ends start-up quietly
        tChoiceFixture f;
        f.Input.ForceDataQB8 = true;
        f.Input.Arguments = {f.Root / "x"};
        // Both folders would win in PlacesBesideTheExecutable. Here they are passed over along
        // with x, and the chooser is not asked, for its missing module would give another error
        // than the abort.
        std::filesystem::create_directories(f.Root / "bin/data");
        std::filesystem::create_directories(f.Root / "bin/content-data");
        try
        {
            f.Choose();
            ADD_FAILURE() << "no abort";
        }
        catch (const eNYXAbort &e)
        {
            EXPECT_EQ(U8(e.GetMessage()), "Aborted");
        }
    }
    {
        tChoiceFixture f;
        f.Input.ForceDataQB8 = true;
        f.Input.Arguments = {f.Root / "x"};
        f.Input.HoldsArchive = [](const std::string &) { return true; };
        EXPECT_EQ(f.Choose().Name, Delimited(f.Input.ExecutablePath));
        // The second call uses the same Input, so only the new file can change the result:
        // patch.qb8 comes before the executable here too.
        WriteFile(f.Root / "bin/patch.qb8", "x");
        EXPECT_EQ(f.Choose().Name, Delimited(f.Root / "bin/patch.qb8"));
    }
}

TEST(SecurityOptions, ReadFromTheBlock)
{
    // The value is one digit in parentheses directly after the name: (7) gives 7, but (12), a
    // square bracket or a block that ends too early gives 0. Of two entries the first counts, so
    // x(2) x(3) gives 2.
    struct tCase
    {
        const char *Block, *Name;
        vex_int Want;
    } cases[] = {
        {"-- a(0):forcedataqb8(1):b(0) --", "forcedataqb8", 1},
        {"-- forcedataqb8(7) --", "forcedataqb8", 7},
        {"-- forcedataqb8(12) --", "forcedataqb8", 0},
        {"-- forcedataqb8[1] --", "forcedataqb8", 0},
        {"-- forcedataqb8(", "forcedataqb8", 0},
        {"-- other(1) --", "forcedataqb8", 0},
        {"x(2) x(3)", "x", 2},
    };
    for (const tCase &c : cases)
        EXPECT_EQ(NYXGetSecurityOptionFrom(c.Block, c.Name), c.Want) << c.Block;
    // the development build lets folders run
    EXPECT_EQ(NYXGetSystemSecurityOption("forcedataqb8"), 0);
    // A 0 does not tell an entry of 0 from a missing one.
    EXPECT_EQ(NYXGetSystemSecurityOption("disablemsgmap"), 0);
}
