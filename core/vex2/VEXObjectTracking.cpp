/*
 * Keeps the registry of live script objects, with the place of creation, type and flags of each,
 * and reports what is left in it. The tracking functions take an object's address as key and
 * update the registry if there is one; otherwise they pass the event to the object log, which
 * drops it when no stream is set. The registry is shared through VEXObjectHashMap and counted by
 * VEXAddRefObjectHashMap and VEXReleaseObjectHashMap. The warning and the report only read it, and
 * copy what they need before printing.
 */
#include "VEXObjectTracking.h"

#include "VEX.h"
#include "VEXError.h"
#include "VEXGlobalStringMap.h"
#include "VEXMessage.h"
#include "VEXStackTracer.h"
#include "VEXVariant.h"
#include "VEXVariantArith.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <vector>

tVEXObjectHashMap *VEXObjectHashMap = nullptr;

namespace {

// Built on first use, so it does not depend on the order in which globals are initialized.
const ttstr &UnknownType()
{
    static const ttstr text(u"unknown type");
    return text;
}

ttstr AddressText(const void *object)
{
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    VEXPointerToText(object, buf);
    return ttstr(buf);
}

// The message template with every "%1" .. "%9" replaced by the corresponding argument, in one pass:
// the arguments (storage names among them) are never searched for placeholders themselves.
ttstr ExpandMessage(const vex_char *format, std::initializer_list<ttstr> args)
{
    ttstr result;
    const vex_char *run = format;
    const vex_char *p = format;
    auto flush = [&](const vex_char *end) {
        if (end > run) result += ttstr(run, static_cast<int>(end - run));
    };
    while (*p) {
        // Looking at p[1] is within the text even for a final '%', since the terminator follows. A
        // placeholder without an argument stays as written: with two arguments "%3" is copied
        // literally.
        if (p[0] == u'%' && p[1] >= u'1' && p[1] <= u'9' &&
            static_cast<std::size_t>(p[1] - u'1') < args.size()) {
            // The text before the placeholder goes first, then the argument, and the next run
            // starts behind the two characters. "a%1b" with "X" gives "a", "X" and, from the last
            // flush, "b".
            flush(p);
            result += args.begin()[p[1] - u'1'];
            p += 2;
            run = p;
        } else {
            p++;
        }
    }
    flush(p);
    return result;
}

// The count in decimal, right-aligned in `width` characters ("%6d" for a width of 6).
ttstr CountText(std::size_t count, std::size_t width)
{
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof(digits), count);
    std::size_t n = static_cast<std::size_t>(r.ptr - digits);
    vex_char buf[32];
    std::size_t pad = n < width ? width - n : 0;
    std::size_t k = 0;
    for (; k < pad; k++) buf[k] = u' ';
    for (std::size_t j = 0; j < n; j++) buf[k++] = static_cast<vex_char>(digits[j]);
    buf[k] = 0;
    return ttstr(buf);
}

void PrintLine(iVEXConsoleOutput *console, const ttstr &line)
{
    if (console) console->PrintLine(line.c_str());
}

ttstr OutOfScriptText()
{
    return ttstr(VEXCallHistoryIsFromOutOfVEX2Script.GetMessage());
}

// Adapts the signature for VEXSetTrackedTypeLookup. The pointer value itself is the key, so it
// must be the address under which the object was recorded.
ttstr TrackedTypeLookup(iVEXDispatch2 *object)
{
    return VEXGetTrackedObjectType(object);
}

// Runs of records that compare equal under `same`, in list order, each reported as (first, length).
template <typename SameT, typename ReportT>
void ForEachRun(const std::vector<tVEXObjectHashMapRecord> &list, SameT same, ReportT report)
{
    std::size_t start = 0;
    // Runs one step past the end so that the last run is reported too: A A B gives (A, 2) at i = 2
    // and (B, 1) at i = 3. An empty list reports nothing. Only neighbours are joined, so equal
    // records that stand apart give several runs.
    for (std::size_t i = 1; i <= list.size(); i++) {
        if (i == list.size() || !same(list[start], list[i])) {
            report(list[start], i - start);
            start = i;
        }
    }
}

} // namespace

// The call that creates the registry does not raise the count; later calls do. Each call needs its
// own VEXReleaseObjectHashMap.
void VEXAddRefObjectHashMap()
{
    if (VEXObjectHashMap) {
        VEXObjectHashMap->RefCount++;
        return;
    }
    VEXObjectHashMap = new tVEXObjectHashMap();
    VEXSetTrackedTypeLookup(TrackedTypeLookup);
}

// Does nothing without a registry. The release that brings the count to 0 deletes it, and later
// tracking events go to the log.
void VEXReleaseObjectHashMap()
{
    tVEXObjectHashMap *map = VEXObjectHashMap;
    if (!map) return;
    if (--map->RefCount > 0) return;
    // Cleared first, so that nothing reaches the table while its records go.
    VEXObjectHashMap = nullptr;
    VEXSetTrackedTypeLookup(nullptr);
    delete map;
}

// The switch is tested first, which spares the stack traces when tracking is off. An empty trace
// is replaced by the out-of-script text, and the type stays "unknown type" until
// VEXSetTrackedObjectType is called.
void VEXTrackObjectCreation(void *object)
{
    if (!VEXIsObjectTrackingOn()) return;
    tVEXObjectHashMapRecord rec;
    rec.History = VEXGetStackTraceString(4, VEXObjectCreationHistoryDelimiter.GetMessage());
    if (rec.History.IsEmpty()) rec.History = OutOfScriptText();
    rec.Where = VEXGetStackTraceString(1);
    if (rec.Where.IsEmpty()) rec.Where = OutOfScriptText();
    rec.Type = UnknownType();
    rec.Flags = VEX_TRACKED_LIVE;
    if (VEXObjectHashMap) VEXObjectHashMap->GetTable().Add(object, rec);
    else VEXLogObjectCreated(object, rec);
}

void VEXTrackObjectDeletion(void *object)
{
    if (VEXObjectHashMap) {
        VEXObjectHashMap->GetTable().Delete(object);
    } else {
        VEXLogObjectDeleted(object);
    }
}

// An address without a record is ignored. In the registry the type goes through the global string
// map; the log gets the text as given.
void VEXSetTrackedObjectType(void *object, const ttstr &type)
{
    if (VEXObjectHashMap) {
        if (tVEXObjectHashMapRecord *rec = VEXObjectHashMap->Find(object)) rec->Type = VEXMapGlobalStringMap(type);
    } else {
        VEXLogObjectTypeSet(object, type);
    }
}

void VEXSetTrackedObjectFlags(void *object, vex_uint32 mask, vex_uint32 value)
{
    if (VEXObjectHashMap) {
        if (tVEXObjectHashMapRecord *rec = VEXObjectHashMap->Find(object))
            rec->Flags = (rec->Flags & ~mask) | (mask & value);
    } else {
        VEXLogObjectFlagsChanged(object, mask, value);
    }
}

// Empty means no registry or no record; a recorded object whose type was never set answers
// "unknown type".
ttstr VEXGetTrackedObjectType(void *object)
{
    if (!VEXObjectHashMap) return ttstr();
    tVEXObjectHashMapRecord *rec = VEXObjectHashMap->Find(object);
    return rec ? rec->Type : ttstr();
}

// Objects known only to the log do not count; without a registry the answer is false.
bool VEXAreTrackedObjectsLeft()
{
    return VEXObjectHashMap && VEXObjectHashMap->GetTable().GetCount() > 0;
}

// Warns only while the object's record carries VEX_TRACKED_DESTRUCTING. The message arguments are,
// in order, the address, the type, the place of creation and the code running now.
void VEXWarnCodeOnDeletingObject(iVEXConsoleOutput *console, void *object)
{
    if (!VEXObjectHashMap) return;
    tVEXObjectHashMapRecord *rec = VEXObjectHashMap->Find(object);
    if (!rec || !(rec->Flags & VEX_TRACKED_DESTRUCTING)) return;
    // Copies, so that nothing below depends on the record staying in the registry.
    ttstr type = rec->Type;
    ttstr where = rec->Where;
    ttstr text = ExpandMessage(VEXWarnRunningCodeOnDeletingObject.GetMessage(),
                               {AddressText(object), type, where, VEXGetStackTraceString(1)});
    PrintLine(console, ttstr(VEXWarning.GetMessage()) + text);
}

void VEXReportLiveObjects(iVEXConsoleOutput *console)
{
    if (!VEXObjectHashMap) return;

    // Copied before anything is printed: the console may make or free objects, which changes the
    // registry.
    std::vector<void *> addresses;
    std::vector<tVEXObjectHashMapRecord> list;
    addresses.reserve(VEXObjectHashMap->GetTable().GetCount());
    list.reserve(VEXObjectHashMap->GetTable().GetCount());
    for (auto *e = VEXObjectHashMap->GetTable().GetNewest(); e; e = e->GetOlder()) {
        addresses.push_back(e->GetKey());
        list.push_back(e->GetValue());
    }

    PrintLine(console, ExpandMessage(VEXNObjectsWasNotFreed.GetMessage(), {CountText(list.size(), 0)}));
    // Must run before the sorts below: they reorder list but not addresses, so afterwards the two
    // no longer match by index.
    for (std::size_t i = 0; i < list.size(); i++)
        PrintLine(console, ExpandMessage(VEXObjectWasNotFreed.GetMessage(),
                                         {AddressText(addresses[i]), list[i].Type, list[i].History}));

    PrintLine(console, ttstr(u"---"));
    PrintLine(console, ttstr(VEXGroupByObjectTypeAndHistory.GetMessage()));
    std::stable_sort(list.begin(), list.end(), [](const tVEXObjectHashMapRecord &a, const tVEXObjectHashMapRecord &b) {
        if (a.Where == b.Where) return a.Type < b.Type;
        return a.History < b.History;
    });
    ForEachRun(
        list,
        [](const tVEXObjectHashMapRecord &a, const tVEXObjectHashMapRecord &b) {
            return a.History == b.History && a.Type == b.Type;
        },
        [&](const tVEXObjectHashMapRecord &first, std::size_t n) {
            PrintLine(console, ExpandMessage(VEXObjectCountingMessageGroupByObjectTypeAndHistory.GetMessage(),
                                             {CountText(n, 6), first.Type, first.History}));
        });

    PrintLine(console, ttstr(u"---"));
    PrintLine(console, ttstr(VEXGroupByObjectType.GetMessage()));
    // Sorting by type brings equal types together, so that each type gives a single run and thus
    // one line with its total.
    std::stable_sort(list.begin(), list.end(),
                     [](const tVEXObjectHashMapRecord &a, const tVEXObjectHashMapRecord &b) { return a.Type < b.Type; });
    ForEachRun(
        list, [](const tVEXObjectHashMapRecord &a, const tVEXObjectHashMapRecord &b) { return a.Type == b.Type; },
        [&](const tVEXObjectHashMapRecord &first, std::size_t n) {
            PrintLine(console, ExpandMessage(VEXObjectCountingMessageVEXGroupByObjectType.GetMessage(),
                                             {CountText(n, 6), first.Type}));
        });
}
