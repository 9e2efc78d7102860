// Exported entries whose subsystems are not in the program yet. Each answers neutrally; the subsystem
// that builds the real function takes its place here.
#include "base/NYXExportTargets.h"

vex_int NYXGetAutoLoadPluginCount()
{
    return 0;
}

vex_uint32 NYXGetCurrentShiftKeyState()
{
    return 0;
}

void NYXMIDIOutData(const vex_uint8 *data, int length)
{
}
