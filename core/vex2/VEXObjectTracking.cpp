// Object tracking: the entry points hand each record to the installed tracker; without one nothing is
// recorded.
#include "VEXObjectTracking.h"

namespace {

iVEXObjectTracker *GTracker = nullptr;

} // namespace

void VEXSetObjectTracker(iVEXObjectTracker *tracker)
{
    GTracker = tracker;
}

bool VEXIsObjectTrackingOn()
{
    return GTracker != nullptr;
}

void VEXTrackObjectCreation(void *object)
{
    if (GTracker) GTracker->TrackCreation(object);
}

void VEXTrackObjectDeletion(void *object)
{
    if (GTracker) GTracker->TrackDeletion(object);
}

void VEXSetTrackedObjectType(void *object, const ttstr &type)
{
    if (GTracker) GTracker->SetType(object, type);
}

void VEXSetTrackedObjectFlags(void *object, vex_uint32 mask, vex_uint32 value)
{
    if (GTracker) GTracker->SetFlags(object, mask, value);
}

ttstr VEXGetTrackedObjectType(void *object)
{
    return GTracker ? GTracker->GetType(object) : ttstr();
}
