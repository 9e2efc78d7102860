// Entry point of the wyfr executable: wyfr [FOLDER | ARCHIVE] runs the project folder's (or the game archive's) startup.vex (by default
// the bundled sample) through the script manager. Until the windows exist, the console is standard
// error: every log line is copied there. Windows and the rest of the platform's classes come with
// their subsystems.
#include "NYXArchive.h"
#include "NYXLog.h"
#include "NYXOptions.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "NYXStartupSettings.h"
#include "NYXStorages.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#ifndef WYFR_SAMPLE_DIR
#define WYFR_SAMPLE_DIR "sample"
#endif

namespace {

void ConsoleLine(const ttstr &line)
{
    std::fprintf(stderr, "%s\n", VEXToUtf8(line).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    NYXSetProgramArguments(argc, argv);
    NYXSetOnLogCallback(ConsoleLine);
    try
    {
        // Building the options points the log at the data folder, a storage name.
        NYXInitStorageSystem();
        NYXApplyEngineSwitchOptions(NYXGetOptionList());
        NYXBeforeSystemInit();
        NYXAfterSystemInit();
    }
    catch (const eVEX &e)
    {
        std::fprintf(stderr, "wyfr: %s\n", e.GetMessage().AsAnsiString().c_str());
        return 1;
    }
    // Options begin with "-"; "--" ends them. The one other argument names the folder.
    const char *given = nullptr;
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; i++)
    {
        if (argv[i][0] == '-')
            continue;
        if (given)
        {
            std::fprintf(stderr, "usage: wyfr [-option[=value] ...] [FOLDER | ARCHIVE]\n"
                         "  runs FOLDER/startup.vex or ARCHIVE>startup.vex (default: %s)\n",
                         WYFR_SAMPLE_DIR);
            return 2;
        }
        given = argv[i];
    }
    std::string folder = given ? given : WYFR_SAMPLE_DIR;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    // The project folder is the current directory; startup.vex is found there as a storage.
    try
    {
        // a file names a game archive: everything, startup.vex included, comes from inside it
        struct stat info;
        if (stat(folder.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            NYXStartStoragesInArchive(ttstr(folder.c_str()));
        else
            NYXStartStoragesInFolder(ttstr(folder.c_str()));
    }
    catch (const eVEX &e)
    {
        std::fprintf(stderr, "wyfr: %s\n", VEXToUtf8(e.GetMessage()).c_str());
        return 2;
    }
    NYXCatchAndShowScriptException(u"startup", [] { NYXInitScriptEngine(); });
    if (NYXGetScriptEngine())
        NYXExecuteStartupScript();
    NYXSetSystemUninitBegun(true);
    NYXUninitScriptEngine();
    NYXSetOnLogCallback(nullptr);
    // A run that ends after a reported error failed.
    return NYXGetScriptErrorReported() ? 1 : 0;
}
