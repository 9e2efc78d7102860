// Entry point of the wyfr executable: wyfr [-option[=value] ...] [FOLDER | ARCHIVE] runs the game in the
// folder or game archive (startup.vex first). Without a name the game is looked for beside the
// executable, else the developer UI module's chooser is offered.
#include "NYXEmergencyExit.h"
#include "NYXSystemControl.h"
#include "wyfr/plugin.h"

#ifdef WYFR_VERSION_MAJOR
WYFR_FILE_VERSION(WYFR_VERSION_MAJOR, WYFR_VERSION_MINOR, WYFR_VERSION_PATCH, 0);
#endif

int main(int argc, char **argv)
{
    // first of all: the emergency exit must work even if start-up hangs
    NYXStartEmergencyExitThread();
    return NYXRunProcess(argc, argv);
}
