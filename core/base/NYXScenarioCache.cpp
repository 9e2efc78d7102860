/*
 * Turns scenario texts into shared, reference-counted line tables and keeps recently read ones for
 * the next request. NYXFetchScenario looks a storage up and, on a miss, constructs an item, whose
 * constructor copies the text into one buffer and cuts it into lines in place. Labels are worked
 * out separately: BuildLabelTable has to run before the label queries give useful answers. Lines
 * point into the item's buffer, so they are valid just as long as someone holds a reference to the
 * item.
 */
#include "NYXScenarioCache.h"

#include "NYXEventHooks.h"
#include "NYXMessages.h"
#include "NYXTextStream.h"
#include "VEXHash.h"

#include <cstring>

namespace {

using tScenarioCache = tVEXHashCache<ttstr, tVEXRefHolder<tNYXScenarioCacheItem>, tVEXHashFunc<ttstr>, 16>;
constexpr vex_size ScenarioCacheLimit = 8;

// Built at the first call, so code that runs during static initialisation can use it whatever the
// order of the source files.
tScenarioCache &Cache()
{
    static tScenarioCache cache(ScenarioCacheLimit);
    return cache;
}

} // namespace

size_t tNYXScenarioCacheItem::tNameHash::operator()(const ttstr &s) const
{
    return tVEXHashFunc<ttstr>::Hash(s);
}

tNYXScenarioCacheItem::tNYXScenarioCacheItem(const ttstr &nameortext, bool istext)
{
    ttstr text = istext ? nameortext : NYXReadWholeText(nameortext, ttstr());
    const vex_int32 length = text.GetLen();
    // One more than the text, for the terminator that closes a last line without a line end.
    BufferLength = length + 1;
    Buffer = std::make_unique<vex_char[]>(static_cast<size_t>(BufferLength));
    if (length)
        std::memcpy(Buffer.get(), text.c_str(), sizeof(vex_char) * static_cast<size_t>(length));
    Buffer[length] = 0;
    vex_char *p = Buffer.get();
    vex_char *end = p + length;

    // Count the lines: CR, LF and CR LF end a line; what follows the last line end is a line when
    // it is not empty.
    vex_int32 count = 0;
    // "a\r\nb" counts two lines, "a\n" one and "\n\n" two. The step over the LF of a CR LF pair
    // keeps the pair from counting twice.
    for (vex_char *q = p; q < end; q++)
    {
        if (*q == u'\r' || *q == u'\n')
        {
            if (*q == u'\r' && q + 1 < end && q[1] == u'\n')
                q++;
            count++;
        }
        else if (q + 1 == end)
            count++;
    }
    // Only an empty text gets here with 0, since the last character of any other text either ends
    // a line or belongs to one.
    if (count == 0)
        NYXThrowExceptionMessage(NYXROQNoLine, nameortext);
    Lines.reserve(static_cast<size_t>(count));

    // Split: the line ends become terminators and each line starts after its leading tabs.
    while (p < end && *p == u'\t')
        p++;
    vex_char *start = p;
    while (p < end)
    {
        if (*p == u'\r' || *p == u'\n')
        {
            Lines.push_back({start, static_cast<vex_int32>(p - start)});
            // Must be found out before the CR is overwritten by the terminator. The LF of a pair
            // stays in the buffer but belongs to no line.
            bool pair = *p == u'\r' && p + 1 < end && p[1] == u'\n';
            *p = 0;
            p += pair ? 2 : 1;
            while (p < end && *p == u'\t')
                p++;
            start = p;
        }
        else
            p++;
    }
    if (start < end)
        Lines.push_back({start, static_cast<vex_int32>(end - start)});
}

// The count starts at 1 for the creator and is not atomic. The destructor is private, so items
// live on the heap and end here.
void tNYXScenarioCacheItem::Release()
{
    if (--RefCount == 0)
        delete this;
}

// The built flag is set at the very end. If a label raises an exception, the next call clears the
// partial tables and starts again.
void tNYXScenarioCacheItem::BuildLabelTable()
{
    if (LabelCacheBuilt)
        return;
    LabelCache.clear();
    LineLabels.assign(Lines.size(), ttstr());
    PrecedingLabelLines.assign(Lines.size(), -1);
    ttstr previous;
    vex_int32 lastStar = -1;
    for (size_t i = 0; i < Lines.size(); i++)
    {
        // Stored before the line itself is looked at, so a label line refers to the one above it:
        // "*a", "x", "*b" give -1, 0, 0.
        PrecedingLabelLines[i] = lastStar;
        const tLine &line = Lines[i];
        if (line.Length >= 1 && line.Start[0] == u'*')
            lastStar = static_cast<vex_int32>(i);
        // A line that is just "*" counts as a preceding label line above, but gets no name and no
        // table entry.
        if (line.Length <= 1 || line.Start[0] != u'*')
            continue;
        const vex_char *bar = std::char_traits<vex_char>::find(line.Start, static_cast<size_t>(line.Length), u'|');
        // The name keeps its star and ends before the bar: "*a|Title" gives "*a". A length of 1
        // therefore means that the name was left out.
        vex_int32 nameLength = bar ? static_cast<vex_int32>(bar - line.Start) : line.Length;
        ttstr name = nameLength == 1 ? ttstr() : ttstr(line.Start, nameLength);
        if (nameLength == 1)
        {
            if (previous.IsEmpty())
                NYXThrowExceptionMessage(NYXROQCannotOmmitFirstLabelName);
            name = previous;
        }
        // Remembered without the ordinal, so that "*a", "*|p", "*|q" become "*a", "*a:2", "*a:3"
        // and not "*a:2:2".
        previous = name;
        auto found = LabelCache.find(name);
        if (found != LabelCache.end())
        {
            found->second.Count++;
            name = name + u":" + ttstr(static_cast<vex_int>(found->second.Count));
        }
        LabelCache[name] = {static_cast<vex_int32>(i), 1};
        LineLabels[i] = name;
    }
    LabelCacheBuilt = true;
}

// For a repeated name the plain form finds its first line; later ones need the ordinal.
vex_int32 tNYXScenarioCacheItem::FindLabel(const ttstr &name) const
{
    auto found = LabelCache.find(name);
    return found == LabelCache.end() ? -1 : found->second.Line;
}

const ttstr &tNYXScenarioCacheItem::GetLineLabel(vex_int32 line) const
{
    static const ttstr none;
    return line >= 0 && static_cast<size_t>(line) < LineLabels.size() ? LineLabels[static_cast<size_t>(line)] : none;
}

vex_int32 tNYXScenarioCacheItem::GetPrecedingLabelLine(vex_int32 line) const
{
    if (line <= 0 || PrecedingLabelLines.empty())
        return -1;
    if (static_cast<size_t>(line) >= PrecedingLabelLines.size())
    {
        // Past the last line: the last line itself counts when it begins with "*".
        const tLine &last = Lines.back();
        if (last.Length >= 1 && last.Start[0] == u'*')
            return static_cast<vex_int32>(Lines.size() - 1);
        return PrecedingLabelLines.back();
    }
    return PrecedingLabelLines[static_cast<size_t>(line)];
}

tNYXScenarioCacheItem *NYXFetchScenario(const ttstr &nameortext, bool istext)
{
    if (istext)
        return new tNYXScenarioCacheItem(nameortext, true);
    tScenarioCache &cache = Cache();
    if (tScenarioCache::element *e = cache.FindAndTouch(nameortext))
    {
        tNYXScenarioCacheItem *item = e->GetValue().GetObjectNoAddRef();
        // This reference is the caller's; the cache keeps its own.
        item->AddRef();
        return item;
    }
    tNYXScenarioCacheItem *item = new tNYXScenarioCacheItem(nameortext, false);
    try
    {
        cache.Add(nameortext, tVEXRefHolder<tNYXScenarioCacheItem>(item));
    }
    catch (...)
    {
        // Gives up the creation reference, which would have gone to the caller.
        item->Release();
        throw;
    }
    return item;
}

void NYXClearScenarioCache()
{
    Cache().Clear();
}

void NYXOnScenarioCacheCompactEvent(vex_int level)
{
    if (level >= 10)
        NYXClearScenarioCache();
}

namespace {
// Constructing this object registers the hook at program start, without a call from elsewhere.
const tNYXCompactEventFunctionHook ScenarioCacheCompactHook(NYXOnScenarioCacheCompactEvent);
} // namespace

vex_int NYXGetScenarioCacheCount()
{
    return static_cast<vex_int>(Cache().GetCount());
}

bool NYXIsScenarioCached(const ttstr &name)
{
    return Cache().Find(name) != nullptr;
}
