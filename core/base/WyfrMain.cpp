// Entry point of the wyfr executable: wyfr [FOLDER | ARCHIVE] runs the project folder's (or the game
// archive's) startup.vex (by default the bundled sample) with the script engine. Until the application core exists, scripts see the
// engine's own classes plus a "print" function writing to standard output; windows, storage and the
// rest of the platform's classes come with their subsystems.
#include "NYXArchive.h"
#include "NYXDebugClass.h"
#include "NYXOptions.h"
#include "NYXScriptStorage.h"
#include "NYXStartupSettings.h"
#include "NYXStorages.h"
#include "NYXStoragesClass.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#ifndef WYFR_SAMPLE_DIR
#define WYFR_SAMPLE_DIR "sample"
#endif

int main(int argc, char **argv)
{
    NYXSetProgramArguments(argc, argv);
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

    // The project folder is the current directory; startup.vex is found and read as a storage.
    tVEXScriptFile file;
    try
    {
        // a file names a game archive: everything, startup.vex included, comes from inside it
        struct stat info;
        if (stat(folder.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            NYXStartStoragesInArchive(ttstr(folder.c_str()));
        else
            NYXStartStoragesInFolder(ttstr(folder.c_str()));
        NYXReadScriptStorage(u"startup.vex", file);
    }
    catch (const eVEX &e)
    {
        std::fprintf(stderr, "wyfr: %s\n", VEXToUtf8(e.GetMessage()).c_str());
        return 2;
    }
    tVEXCommandLineHost host;
    NYXAddDebugToCommandLineHost(host);
    NYXAddStoragesToCommandLineHost(host);
    return host.RunFile(file);
}
