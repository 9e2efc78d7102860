// Parsed scenarios: a scenario text split into lines once, with its label table, shared by every
// ROQParser that reads it, and the process's cache of the most recently used ones (keyed by the
// storage name exactly as the script wrote it). Main thread only.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <memory>
#include <unordered_map>
#include <vector>

class tNYXScenarioCacheItem
{
public:
    // One line: its text after the leading tabs, terminated in place.
    struct tLine
    {
        const vex_char *Start;
        vex_int32 Length;
    };
    struct tLabelCacheData
    {
        vex_int32 Line;
        vex_int32 Count; // how many lines carry this name so far
    };

    // Reads the storage (istext false) or takes the text itself (istext true) and splits it into lines.
    // A text without any line raises NYXROQNoLine.
    tNYXScenarioCacheItem(const ttstr &nameortext, bool istext);
    tNYXScenarioCacheItem(const tNYXScenarioCacheItem &) = delete;
    tNYXScenarioCacheItem &operator=(const tNYXScenarioCacheItem &) = delete;

    void AddRef() { RefCount++; }
    void Release();

    const tLine *GetLines() const { return Lines.data(); }
    vex_int32 GetLineCount() const { return static_cast<vex_int32>(Lines.size()); }

    // Builds the label table and the line labels on first use. The second and later label lines of
    // one name are keyed name + ":" + their ordinal; "*|page" repeats the last name. A first label
    // line without a name raises NYXROQCannotOmmitFirstLabelName (again at every try).
    void BuildLabelTable();
    // The line of a label-table name, or -1 (the table must be built).
    vex_int32 FindLabel(const ttstr &name) const;
    // The label-table name of a line; empty for a line that is no label (the table must be built).
    const ttstr &GetLineLabel(vex_int32 line) const;
    // The nearest line above `line` that begins with "*", or -1 (the table must be built).
    vex_int32 GetPrecedingLabelLine(vex_int32 line) const;

private:
    ~tNYXScenarioCacheItem() = default;

    struct tNameHash
    {
        size_t operator()(const ttstr &s) const;
    };

    std::unique_ptr<vex_char[]> Buffer;
    vex_int32 BufferLength = 0;
    std::vector<tLine> Lines;
    std::unordered_map<ttstr, tLabelCacheData, tNameHash> LabelCache;
    std::vector<ttstr> LineLabels;
    std::vector<vex_int32> PrecedingLabelLines;
    bool LabelCacheBuilt = false;
    vex_int32 RefCount = 1;
};

// The scenario of a storage (from the cache, else read and cached as the newest entry; the cache keeps
// 8) or made from a text (never cached). The item carries one reference for the caller.
tNYXScenarioCacheItem *NYXFetchScenario(const ttstr &nameortext, bool istext);
// Empties the cache; items that parsers hold stay alive.
void NYXClearScenarioCache();
// The cache's answer to a compact event: from level 10 on (deactivation, minimising) it empties the
// cache; the periodic level 5 keeps it. To be added to the compact-event hooks.
void NYXOnScenarioCacheCompactEvent(vex_int level);
// The number of cached scenarios, and whether a name is cached (without touching its recency).
vex_int NYXGetScenarioCacheCount();
bool NYXIsScenarioCached(const ttstr &name);
