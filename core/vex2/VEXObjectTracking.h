// Object tracking: the engine's leak and misuse detector for script developers. While it is on, every
// script object is recorded when it is made and forgotten when it is destroyed, with a type label and
// flags (4: the object's destruction has begun).
//
// Tracking is on while the tracking registry exists or an object log is being written. Callers test
// VEXIsObjectTrackingOn() first and call the record operations only while it answers true.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

// Flag of a tracked object: set when the object's destruction has begun.
constexpr vex_uint32 VEX_TRACKED_DESTRUCTING = 4;

bool VEXIsObjectTrackingOn();

// What records the objects: the engine host's registry or object log (tests install their own).
// Tracking is on exactly while a tracker is installed; null removes it.
class iVEXObjectTracker
{
public:
    virtual void TrackCreation(void *object) = 0;
    virtual void TrackDeletion(void *object) = 0;
    virtual void SetType(void *object, const ttstr &type) = 0;
    virtual void SetFlags(void *object, vex_uint32 mask, vex_uint32 value) = 0;
    virtual ttstr GetType(void *object) = 0;

protected:
    ~iVEXObjectTracker() = default;
};
void VEXSetObjectTracker(iVEXObjectTracker *tracker);

// Records a newly made object as live ("unknown type", flags 1).
void VEXTrackObjectCreation(void *object);
// Forgets the object.
void VEXTrackObjectDeletion(void *object);
// Sets the type label shown in tracking reports.
void VEXSetTrackedObjectType(void *object, const ttstr &type);
// Flags become (flags & ~mask) | (mask & value).
void VEXSetTrackedObjectFlags(void *object, vex_uint32 mask, vex_uint32 value);
// The recorded type label; empty when nothing is known of the object.
ttstr VEXGetTrackedObjectType(void *object);
