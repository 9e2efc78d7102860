// The script class System: how a game reaches the running program (ending it, process-wide settings,
// continuous handlers, the image cache, identifiers, messages, compaction, versions, paths, processes
// and the application's activation). It has no instances; every member is static.
#pragma once

#include "VEXNative.h"
#include "VEXString.h"

#include <string>
#include <vector>

class tVEXNC_System : public tVEXNativeClass
{
public:
    tVEXNC_System();
    ~tVEXNC_System() override;
    // new System() fails with NYXCannotCreateInstance.
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new System class object (one reference for the caller).
tVEXNativeClass *NYXCreateSystemClassObject();

// System.exitOnNoWindowStartup: the run ends when the startup script opened no window (true at start).
extern bool NYXExitOnNoWindowStartup;
// System.exitOnWindowClose: closing the main window ends the run (true at start).
extern bool NYXExitOnWindowClose;

// The operating system's name, release and machine ("Linux 6.1.0-18-amd64 x86_64"), and the
// platform's name ("Linux").
ttstr NYXGetOSName();
ttstr NYXGetPlatformName();

// A random version-4 identifier, 36 lower-case characters.
ttstr NYXCreateUUID();

// The user's folders as storage names ending "/": documents (the desktop's documents folder named in
// user-dirs.dirs, else the application-data folder, else the executable's folder) and application data
// ($XDG_DATA_HOME, else ~/.local/share, else the executable's folder).
ttstr NYXGetPersonalPath();
ttstr NYXGetAppDataPath();
