// Which game runs: a folder or a game archive, chosen from the command line, from fixed names beside the
// executable, or with the developer UI module's folder chooser; the security options can narrow the
// choice. Also the switches that do something else than run a game and end the process.
#pragma once

#include "VEXError.h"
#include "VEXString.h"

#include <functional>
#include <string>
#include <vector>

// --- Security options ---------------------------------------------------------------------------------

// The block's text (one source file, two builds).
extern const char NYXSystemSecurityOptions[];
// The value of an option in a block: the digit in parentheses after the first occurrence of its name
// (character minus '0'); 0 when absent or not followed by "(", one character and ")".
vex_int NYXGetSecurityOptionFrom(const char *block, const char *name);
vex_int NYXGetSystemSecurityOption(const char *name);

// --- Errors of start-up -------------------------------------------------------------------------------

// A quiet end of start-up: nothing is shown or logged ("Aborted", "Canceled").
class eNYXAbort : public eVEXError
{
public:
    using eVEXError::eVEXError;
};
// A start-up failure the process entry shows in its error box.
class eNYXStartupError : public eVEXError
{
public:
    using eVEXError::eVEXError;
};

// --- Project choice -----------------------------------------------------------------------------------

// What the choice works from.
struct tNYXProjectChoiceInput
{
    std::string ExecutablePath;          // native, absolute
    std::vector<std::string> Arguments;  // after the program's own path
    bool ForceDataQB8 = false;
    bool AcceptFileNameArgument = false;
    std::function<bool(const vex_char *name)> HasOption; // present, from any source
    // The chooser module's names, tried in order (default: "wydevui.so", then exe folder + "tools/wydevui.so").
    std::vector<std::string> ChooserModules;
    // Whether the executable holds a game archive (default: NYXIsQB8Archive of its storage name).
    std::function<bool(const std::string &exePath)> HoldsArchive;
};

struct tNYXProjectChoice
{
    std::string Name;        // native: a folder ends with "/", anything else is taken as an archive
    ttstr ProjectDir;        // its storage name, with the archive delimiter after an archive
    bool RunStartupScript = false;
};

// The choice alone (raises eNYXAbort, eNYXStartupError).
tNYXProjectChoice NYXChooseProject(const tNYXProjectChoiceInput &input);
// The process's choice: from the process's arguments and options; sets the current directory, logs the
// selected project directory when the startup script runs.
void NYXChooseProjectDirectory();
const ttstr &NYXGetProjectDir();
const std::string &NYXGetNativeProjectDir();
bool NYXGetRunStartupScript();
// The controller form is shown when the message loop starts (not when a game runs).
bool NYXGetShowMainFormOnStart();

// --- Switches that end start-up -----------------------------------------------------------------------

bool NYXServePrintDataPath();
// These two set `status` to the run's failure status when they failed (it stays otherwise).
bool NYXServeCommandDescription(int &status);
bool NYXServeUserConfig(int &status);
bool NYXServeAbout();
// The multimedia library redirection: not supported here; "yes" is logged as ignored.
void NYXInstallInmmHook();
