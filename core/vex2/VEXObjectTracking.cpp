// Object tracking while neither a registry nor an object log exists: nothing is recorded.
#include "VEXObjectTracking.h"

bool VEXIsObjectTrackingOn()
{
    return false;
}

void VEXTrackObjectCreation(void *object) {}

void VEXTrackObjectDeletion(void *object) {}

void VEXSetTrackedObjectType(void *object, const ttstr &type) {}

void VEXSetTrackedObjectFlags(void *object, vex_uint32 mask, vex_uint32 value) {}

ttstr VEXGetTrackedObjectType(void *object)
{
    return ttstr();
}
