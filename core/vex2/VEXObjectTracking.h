// Object tracking: the engine's leak and misuse detector for script developers. While it is on, every
// script object is recorded when it is made (with the script call stack at that moment) and forgotten
// when it is destroyed, with a type label and flags (4: the object's destruction has begun).
//
// Tracking is on while the tracking registry exists or an object log is being written. Callers test
// VEXIsObjectTrackingOn() first and call the record operations only while it answers true.
//
// The object log carries the records to another process: at exit the running program writes what it
// still holds, and then every later creation, deletion, type and flag change, to a stream; the other
// process replays the stream into a registry of its own and reports what was never freed. Record
// layout (numbers little-endian): a code byte, then
//   1 header         version (32 bits: VEXEngineVersion)
//   2 created        address, History, Where, Type, Flags (32 bits)
//   3 deleted        address
//   4 type set       address, Type
//   5 flags changed  address, mask (32 bits), value (32 bits)
// An address is 64 bits wide (whatever the pointer size, so that both sides always agree); a string
// is a 32-bit count of UTF-16 units followed by the units. The end of the stream ends the log.
#pragma once

#include "VEXHash.h"
#include "VEXString.h"
#include "VEXTypes.h"

class iVEXConsoleOutput;
class tVEXBinaryStream;

// Flags of a tracked object.
constexpr vex_uint32 VEX_TRACKED_LIVE = 1;        // set when the object is recorded
constexpr vex_uint32 VEX_TRACKED_DESTRUCTING = 4; // set when the object's destruction has begun

// What the registry knows of one live object.
struct tVEXObjectHashMapRecord
{
    ttstr History; // up to 4 places of the creation call stack, innermost first
    ttstr Where;   // the innermost place of the creation call stack
    ttstr Type;    // type label, "unknown type" until a creator sets one
    vex_uint32 Flags = 0;
};

// The registry: live objects by address, most recently recorded first.
class tVEXObjectHashMap
{
public:
    using tTable = tVEXHashTable<void *, tVEXObjectHashMapRecord, tVEXHashFunc<void *>, 1024>;

    tTable &GetTable() { return Table; }
    const tTable &GetTable() const { return Table; }
    tVEXObjectHashMapRecord *Find(void *object)
    {
        tTable::element *e = Table.Find(object);
        return e ? &e->GetValue() : nullptr;
    }

private:
    friend void VEXAddRefObjectHashMap();
    friend void VEXReleaseObjectHashMap();
    tTable Table;
    vex_int RefCount = 1;
};

// The registry (null when there is none) and the object log's stream (null when no log is written;
// not owned: whoever sets it closes it).
extern tVEXObjectHashMap *VEXObjectHashMap;
extern tVEXBinaryStream *VEXObjectLogStream;

inline bool VEXIsObjectTrackingOn()
{
    return VEXObjectHashMap || VEXObjectLogStream;
}

// The registry is made by its first reference and deleted by its last. While it exists, the readable
// text of object values shows each object's type label.
void VEXAddRefObjectHashMap();
void VEXReleaseObjectHashMap();

// Record operations: to the registry when it exists, else to the object log when one is written,
// else nothing. None raises for an unknown object; log write failures are ignored.
// Records a newly made object as live ("unknown type", flags 1) with its creation history.
void VEXTrackObjectCreation(void *object);
// Forgets the object.
void VEXTrackObjectDeletion(void *object);
// Sets the type label shown in tracking reports (interned).
void VEXSetTrackedObjectType(void *object, const ttstr &type);
// Flags become (flags & ~mask) | (mask & value).
void VEXSetTrackedObjectFlags(void *object, vex_uint32 mask, vex_uint32 value);
// The recorded type label; empty without a registry or for an object it does not know.
ttstr VEXGetTrackedObjectType(void *object);
// Whether a registry exists and holds any record.
bool VEXAreTrackedObjectsLeft();

// --- Object log -------------------------------------------------------------------------------------
// Makes stream the log's stream and writes the header to it (a read-only stream just ignores it).
void VEXBeginObjectLog(tVEXBinaryStream *stream);
// Forgets the log's stream (the stream itself is not touched).
void VEXEndObjectLog();
// With a registry and a log: writes a creation record for every live object, newest first.
void VEXWriteTrackedObjectsToLog();
// With a registry and a log: reads records from the log into the registry until the end of the
// stream or a record cut short by it. A header of another version raises "Object Hash Map log version
// mismatch", an unknown record code "Currupted Object Hash Map log"; what was read stays.
void VEXReplayObjectLog();

// The log writers behind the record operations while no registry exists.
void VEXLogObjectCreated(void *object, const tVEXObjectHashMapRecord &rec);
void VEXLogObjectDeleted(void *object);
void VEXLogObjectTypeSet(void *object, const ttstr &type);
void VEXLogObjectFlagsChanged(void *object, vex_uint32 mask, vex_uint32 value);

// --- Reports ------------------------------------------------------------------------------------------
// Prints the warning that code runs on the object when its destruction has begun (and only then).
void VEXWarnCodeOnDeletingObject(iVEXConsoleOutput *console, void *object);
// With a registry: prints every live object, then the objects counted by type and creation history,
// then counted by type alone.
void VEXReportLiveObjects(iVEXConsoleOutput *console);
