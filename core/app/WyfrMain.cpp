// Entry point of the wyfr executable: wyfr [-option[=value] ...] [FOLDER | ARCHIVE] runs the game in the
// folder or game archive (startup.vex first). Without a name the game is looked for beside the
// executable, else the developer UI module's chooser is offered.
#include "NYXApplication.h"
#include "NYXEmergencyExit.h"
#include "NYXStandardStreams.h"
#include "NYXSystemControl.h"
#include "NYXTerminationSignals.h"
#include "VEXError.h"
#include "wyfr/plugin.h"

#ifdef WYFR_VERSION_MAJOR
WYFR_FILE_VERSION(WYFR_VERSION_MAJOR, WYFR_VERSION_MINOR, WYFR_VERSION_PATCH, 0);
#endif

// first of all, before any static object of the engine is made
[[gnu::constructor(101)]] static void OpenStandardStreamsFirst()
{
    NYXOpenClosedStandardStreams();
}

int main(int argc, char **argv)
{
    // the signal state the run is written for, whatever the launcher left, before any thread inherits it
    NYXResetInheritedSignals();
    // then: the emergency exit must work even if start-up hangs
    try
    {
        NYXStartEmergencyExitThread();
    }
    catch (const eVEX &e)
    {
        NYXShowApplicationMessageBox(e.GetMessage(), NYXGetApplicationTitle(), true);
        return 1;
    }
    return NYXRunProcess(argc, argv);
}
