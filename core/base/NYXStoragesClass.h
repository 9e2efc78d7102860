// The script class Storages: the storage system as scripts see it (auto path, names, lookup, the
// archive cache, local names). It has no instances; every member is static.
#pragma once

#include "VEXNative.h"

class tVEXCommandLineHost;

class tVEXNC_Storages : public tVEXNativeClass
{
public:
    tVEXNC_Storages();
    static vex_int32 ClassID;
};

// A new Storages class object with the system members (one reference for the caller).
tVEXNativeClass *NYXCreateStoragesClassObject();
// For the command-line programs (vexrun, wyfr): Storages on the host's global object.
void NYXAddStoragesToCommandLineHost(tVEXCommandLineHost &host);
