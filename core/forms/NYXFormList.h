// The application's forms, one list: the tool forms and dialogs and the script windows' forms. It
// answers how many are visible and whether all shown ones are minimized, carries the application's
// stay-on-top flag to every one, and keeps some of them above a full-screen window.
#pragma once

#include "VEXTypes.h"

#include <cstddef>
#include <vector>

// An entry of the application's form list.
class tNYXFormListEntry
{
public:
    virtual ~tNYXFormListEntry() = default;
    virtual bool GetFormVisible() const = 0;
    // Shown but minimized.
    virtual bool GetFormMinimized() const { return false; }
    // The application's stay-on-top flag changed (or the entry joined while it is set).
    virtual void ApplicationStayOnTopChanged(bool /*stayontop*/) {}
    // Kept in the top-most band above a full-screen window and raised there without activation (true), or
    // back in the band its own flags give (false).
    virtual void SetKeptAboveFullScreen(bool /*keep*/) {}
};
void NYXAddFormListEntry(tNYXFormListEntry *entry);
void NYXRemoveFormListEntry(tNYXFormListEntry *entry);

// Windows put in the top-most band together, none moved, sized or activated: the re-stacking over a
// full-screen window fills one and ends it. Entries that leave the form list before the end are skipped.
class tNYXWindowPositionBatch
{
public:
    explicit tNYXWindowPositionBatch(std::size_t expected);
    // Ends the batch when End was not called.
    ~tNYXWindowPositionBatch();
    tNYXWindowPositionBatch(const tNYXWindowPositionBatch &) = delete;
    tNYXWindowPositionBatch &operator=(const tNYXWindowPositionBatch &) = delete;
    void AddTopMost(tNYXFormListEntry *entry);
    // Applies the batch in the order of the additions (the last one ends topmost).
    void End();

private:
    std::vector<tNYXFormListEntry *> Entries;
    bool Ended = false;
};
// The entries that batches kept above the full screen return to their own band (the full screen ended).
void NYXReleaseKeptAboveFullScreen();
// Visible entries of the list.
vex_int NYXCountVisibleForms();
// At least one entry is shown and every shown one is minimized.
bool NYXAllShownFormsMinimized();
// The application's stay-on-top flag: covers every window of the list (each keeps its own flag too).
void NYXSetApplicationStayOnTop(bool stayontop);
bool NYXGetApplicationStayOnTop();
