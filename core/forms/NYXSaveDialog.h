// The save dialog of the developer windows: a title, a folder listing filtered by the chosen pattern, a
// file name, a default extension and a question before an existing file is overwritten. The folder must
// exist; the process's current folder is never changed.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <string>
#include <vector>

class TNYXSaveDialog
{
public:
    ttstr Title;
    // "description|pattern[;pattern]|description|pattern..." (patterns as "*.vex", "*.*").
    ttstr Filter;
    vex_int FilterIndex = 1; // 1-based
    ttstr DefaultExt;        // without the dot
    // In: the proposed local file name (a bare name lands in the current folder); out: the chosen one.
    ttstr FileName;
    bool OverwritePrompt = true;

    // Shows the dialog modally; true with FileName set when the user confirmed. Headless: false at once.
    bool Execute();

    // --- the dialog's rules (the form calls them; tests too) ---
    struct tFilterItem
    {
        ttstr Description;
        std::vector<std::string> Patterns; // narrow
    };
    std::vector<tFilterItem> GetFilterItems() const;
    // The entries of a folder (narrow path): sub-folders first ("name/"), then the files matching the
    // patterns of the current filter, each part sorted; hidden entries left out.
    std::vector<std::string> ListFolder(const std::string &folder) const;
    // The full local name for a typed name in a folder: the default extension added when the name has
    // none. Empty when the typed name is empty.
    ttstr ResolveName(const ttstr &folder, const ttstr &typed) const;
    enum tConfirm
    {
        cfDone,           // the name is taken
        cfAskOverwrite,   // an existing file: the question comes first
        cfNoFolder,       // its folder does not exist
        cfIsFolder,       // it names a folder: the listing goes there
        cfEmpty,
    };
    tConfirm Confirm(const ttstr &name) const;
};
