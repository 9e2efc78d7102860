// Entry point of the wyfr executable: wyfr [-option[=value] ...] [FOLDER | ARCHIVE] runs the game in the
// folder or game archive (startup.vex first). Without a name the game is looked for beside the
// executable, else the developer UI module's chooser is offered.
#include "NYXEmergencyExit.h"
#include "NYXSystemControl.h"

int main(int argc, char **argv)
{
    // first of all: the emergency exit must work even if start-up hangs
    NYXStartEmergencyExitThread();
    return NYXRunProcess(argc, argv);
}
