/*
 * Turns object creations, deletions, type settings and flag changes into binary records on one
 * shared stream, and reads such records back into the object registry. Each record is a code byte
 * followed by fixed fields, low byte first, with no length field, so the writing functions and
 * VEXReplayObjectLog must agree on the order of the fields. Recording starts with
 * VEXBeginObjectLog, which sets the stream and writes the version header, and stops with
 * VEXEndObjectLog. Replay takes its input from the same stream pointer and needs an existing
 * registry.
 */
#include "VEXObjectTracking.h"

#include "VEX.h"
#include "VEXError.h"
#include "VEXGlobalStringMap.h"
#include "VEXStreamHooks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Null means that nothing is logged. The pointer is borrowed: no function here closes or deletes
// the stream.
tVEXBinaryStream *VEXObjectLogStream = nullptr;

namespace {

// These numbers are stored in the log as the first byte of each record, so changing one makes
// existing logs unreadable.
enum : vex_uint8 {
    LogEnd = 0,
    LogHeader = 1,
    LogCreated = 2,
    LogDeleted = 3,
    LogTypeSet = 4,
    LogFlagsChanged = 5,
};

// Strings of the log are read in pieces of this many units, so that a damaged count can make the
// replay wait for data but never allocate more than the stream delivers.
constexpr vex_uint32 LogStringChunk = 4096;

// --- Log writing ---------------------------------------------------------------------------------------

// One record assembled in memory and written with one call, so that a reader on the other end of a
// pipe never sees half a record unless the writer dies.
class tLogRecord
{
public:
    explicit tLogRecord(vex_uint8 code) { Bytes.push_back(code); }
    // Shifting instead of copying memory keeps the format independent of the byte order of the
    // machine: 258 (0x102) becomes 02 01 00 00.
    void U32(vex_uint32 v)
    {
        for (int i = 0; i < 4; i++) Bytes.push_back(static_cast<vex_uint8>(v >> (8 * i)));
    }
    // Takes eight bytes even where pointers have four, so the record layout does not depend on the
    // pointer size.
    void Address(const void *object)
    {
        auto v = static_cast<vex_uint64>(reinterpret_cast<std::uintptr_t>(object));
        for (int i = 0; i < 8; i++) Bytes.push_back(static_cast<vex_uint8>(v >> (8 * i)));
    }
    // The count of units comes first, then two bytes for each unit and no terminator: "ab" becomes
    // 02 00 00 00 61 00 62 00.
    void String(const ttstr &s)
    {
        auto n = static_cast<vex_uint32>(s.GetLen());
        U32(n);
        const vex_char *p = s.c_str();
        for (vex_uint32 i = 0; i < n; i++) {
            Bytes.push_back(static_cast<vex_uint8>(p[i] & 0xFF));
            Bytes.push_back(static_cast<vex_uint8>(p[i] >> 8));
        }
    }
    // Best effort: a failing stream loses the record.
    void Write(tVEXBinaryStream *stream) const
    {
        const vex_uint8 *p = Bytes.data();
        std::size_t left = Bytes.size();
        while (left > 0) {
            // A stream may take fewer bytes than offered, so the loop goes on from where it
            // stopped. The cap keeps the size within the range of the count type.
            vex_uint n = stream->Write(p, static_cast<vex_uint>(std::min<std::size_t>(left, 0x40000000u)));
            if (n == 0) return;
            p += n;
            left -= n;
        }
    }

private:
    std::vector<vex_uint8> Bytes;
};

// The order of the fields must stay that of the LogCreated case in VEXReplayObjectLog.
void WriteCreated(tVEXBinaryStream *stream, const void *object, const tVEXObjectHashMapRecord &rec)
{
    tLogRecord r(LogCreated);
    r.Address(object);
    r.String(rec.History);
    r.String(rec.Where);
    r.String(rec.Type);
    r.U32(rec.Flags);
    r.Write(stream);
}

// --- Log reading ----------------------------------------------------------------------------------------

// Reads fields of the log; every read answers false once the stream has ended.
class tLogReader
{
public:
    explicit tLogReader(tVEXBinaryStream *stream) : Stream(stream) {}

    // Collects short reads, which are normal on a pipe, until size bytes are there. On false the
    // buffer may be partly filled, so callers must not use it.
    bool Bytes(void *buffer, std::size_t size)
    {
        auto *p = static_cast<vex_uint8 *>(buffer);
        while (size > 0) {
            vex_uint n = Stream->Read(p, static_cast<vex_uint>(size));
            if (n == 0 || n > size) return false;
            p += n;
            size -= n;
        }
        return true;
    }
    bool U8(vex_uint8 &v) { return Bytes(&v, 1); }
    bool U32(vex_uint32 &v)
    {
        vex_uint8 b[4];
        if (!Bytes(b, 4)) return false;
        v = static_cast<vex_uint32>(b[0]) | (static_cast<vex_uint32>(b[1]) << 8) |
            (static_cast<vex_uint32>(b[2]) << 16) | (static_cast<vex_uint32>(b[3]) << 24);
        return true;
    }
    bool Address(void *&object)
    {
        vex_uint8 b[8];
        if (!Bytes(b, 8)) return false;
        vex_uint64 v = 0;
        // Starts at the last byte, the highest one, and shifts it up as the lower ones follow. The
        // result may come from another process, so it serves as a key and must not be
        // dereferenced.
        for (int i = 7; i >= 0; i--) v = (v << 8) | b[i];
        object = reinterpret_cast<void *>(static_cast<std::uintptr_t>(v));
        return true;
    }
    // Leaves s unchanged when the stream ends early. A text of 5000 units is read as 4096 and then
    // 904.
    bool String(ttstr &s)
    {
        vex_uint32 n;
        if (!U32(n)) return false;
        std::u16string text;
        std::vector<vex_uint8> raw;
        while (n > 0) {
            vex_uint32 chunk = std::min(n, LogStringChunk);
            raw.resize(static_cast<std::size_t>(chunk) * 2);
            if (!Bytes(raw.data(), raw.size())) return false;
            for (vex_uint32 i = 0; i < chunk; i++)
                text.push_back(static_cast<vex_char>(raw[2 * i] | (raw[2 * i + 1] << 8)));
            n -= chunk;
        }
        // A damaged log with a unit 0 inside a text keeps what comes before it.
        s = ttstr(text.c_str(), static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF)));
        return true;
    }

private:
    tVEXBinaryStream *Stream;
};

} // namespace

void VEXLogObjectCreated(void *object, const tVEXObjectHashMapRecord &rec)
{
    if (VEXObjectLogStream) WriteCreated(VEXObjectLogStream, object, rec);
}

void VEXLogObjectDeleted(void *object)
{
    if (!VEXObjectLogStream) return;
    tLogRecord r(LogDeleted);
    r.Address(object);
    r.Write(VEXObjectLogStream);
}

void VEXLogObjectTypeSet(void *object, const ttstr &type)
{
    if (!VEXObjectLogStream) return;
    tLogRecord r(LogTypeSet);
    r.Address(object);
    r.String(type);
    r.Write(VEXObjectLogStream);
}

// Mask and value are logged instead of the resulting flags, because without a registry the old
// flags are not known here; replay merges them into the record it has.
void VEXLogObjectFlagsChanged(void *object, vex_uint32 mask, vex_uint32 value)
{
    if (!VEXObjectLogStream) return;
    tLogRecord r(LogFlagsChanged);
    r.Address(object);
    r.U32(mask);
    r.U32(value);
    r.Write(VEXObjectLogStream);
}

// A null stream switches logging off without writing anything. A stream set before is simply
// replaced.
void VEXBeginObjectLog(tVEXBinaryStream *stream)
{
    VEXObjectLogStream = stream;
    if (!stream) return;
    tLogRecord r(LogHeader);
    r.U32(static_cast<vex_uint32>(VEXEngineVersion));
    r.Write(stream);
}

// Writes no end record; replay treats the end of the stream as LogEnd.
void VEXEndObjectLog()
{
    VEXObjectLogStream = nullptr;
}

// Puts the present registry into the log, newest object first. While the registry exists the
// tracking functions update it and not the log, so this snapshot is what lets later log records
// refer to objects created earlier.
void VEXWriteTrackedObjectsToLog()
{
    if (!VEXObjectHashMap || !VEXObjectLogStream) return;
    for (auto *e = VEXObjectHashMap->GetTable().GetNewest(); e; e = e->GetOlder())
        WriteCreated(VEXObjectLogStream, e->GetKey(), e->GetValue());
}

// Applies records until the end of the stream. Each record is read completely before it is
// applied, so one cut off in the middle ends the replay without changing the registry.
void VEXReplayObjectLog()
{
    if (!VEXObjectHashMap || !VEXObjectLogStream) return;
    tLogReader in(VEXObjectLogStream);
    for (;;) {
        // The registry stays while records are read (no record operation releases it), so the
        // operations below all go to it.
        vex_uint8 code;
        if (!in.U8(code)) code = LogEnd;
        switch (code) {
        case LogEnd:
            return;
        case LogHeader: {
            vex_uint32 version;
            if (!in.U32(version)) return;
            if (version != static_cast<vex_uint32>(VEXEngineVersion)) VEXThrowError(ttstr(u"Object Hash Map log version mismatch"));
            break;
        }
        case LogCreated: {
            void *object;
            tVEXObjectHashMapRecord rec;
            if (!in.Address(object) || !in.String(rec.History) || !in.String(rec.Where) || !in.String(rec.Type) ||
                !in.U32(rec.Flags))
                return;
            // This record goes straight into the table, so the type text is mapped here; for
            // LogTypeSet, VEXSetTrackedObjectType does it.
            rec.Type = VEXMapGlobalStringMap(rec.Type);
            VEXObjectHashMap->GetTable().Add(object, rec);
            break;
        }
        case LogDeleted: {
            void *object;
            if (!in.Address(object)) return;
            VEXTrackObjectDeletion(object);
            break;
        }
        case LogTypeSet: {
            void *object;
            ttstr type;
            if (!in.Address(object) || !in.String(type)) return;
            VEXSetTrackedObjectType(object, type);
            break;
        }
        case LogFlagsChanged: {
            void *object;
            vex_uint32 mask, value;
            if (!in.Address(object) || !in.U32(mask) || !in.U32(value)) return;
            VEXSetTrackedObjectFlags(object, mask, value);
            break;
        }
        default:
            // Without a length field an unknown record cannot be skipped, so the replay cannot go
            // on behind it.
            VEXThrowError(ttstr(u"Currupted Object Hash Map log"));
        }
    }
}

