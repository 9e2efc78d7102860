/*
 * Lets the user pick a name to save under, in a modal form with a folder list, a name field and a
 * filter box. The form works on the TNYXSaveDialog that opened it: that object parses the filter,
 * lists folders, completes the typed name and judges it, while the form keeps the current folder
 * and shows the results. A chosen name passes through ResolveName and then Confirm, whose answer
 * ends the dialog, asks about overwriting, enters a folder or leaves things as they are. Paths are
 * held as narrow strings for the file system calls and converted for display.
 */
#include "NYXSaveDialog.h"

#include "NYXApplication.h"
#include "NYXForm.h"
#include "NYXLocalFileStream.h"
#include "VEXGccWarnings.h"

#include <imgui.h>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Text that cannot be converted yields an empty string, which callers treat like a missing name.
std::string Narrow(const ttstr &text)
{
    std::string out;
    if (!text.IsEmpty() && !NYXToNarrowPath(text, out))
        out.clear();
    return out;
}

// A name that the narrow conversion refuses is read as SDL text instead, so it can still be
// listed.
ttstr FromNarrow(const std::string &name)
{
    ttstr text;
    if (!NYXFromNarrowName(name.c_str(), text))
        NYXFromSDLText(name.c_str(), text);
    return text;
}

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path or a
// failing call gives false.
bool IsFolder(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string(".");
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives the current folder.
std::string FolderPart(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return CurrentFolder();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// "/a/b" gives "b"; a path ending in a slash gives an empty name.
std::string NamePart(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An absolute name replaces the folder. Otherwise exactly one slash is put between: "/" and "b"
// give "/b", "/a" and "b" give "/a/b".
std::string Join(const std::string &folder, const std::string &name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The dialog's form.
class tSaveForm : public TNYXForm
{
public:
    explicit tSaveForm(TNYXSaveDialog &dialog)
        : TNYXForm(dialog.Title, 520, 380), Dialog(dialog), Items(dialog.GetFilterItems())
    {
        SetResizable(true);
        std::string full = Narrow(dialog.FileName);
        // If the folder of the given name does not exist, the current one is shown, but the name
        // part is still offered.
        Folder = FolderPart(full);
        if (!IsFolder(Folder))
            Folder = CurrentFolder();
        SetName(NamePart(full));
        Refresh();
    }

    void OnDraw() override
    {
        std::string folderText = NYXToSDLText(FromNarrow(Folder));
        ImGui::TextUnformatted(folderText.c_str());
        ImVec2 avail = ImGui::GetContentRegionAvail();
        // Three rows are kept free below the list, which in turn never becomes lower than 40
        // pixels.
        float footer = ImGui::GetFrameHeightWithSpacing() * 3;
        if (ImGui::BeginListBox("##files", ImVec2(-1, std::max(avail.y - footer, 40.0f))))
        {
            // The root has no parent, so the entry is left out there.
            if (Folder != "/" && ImGui::Selectable("../", false, ImGuiSelectableFlags_AllowDoubleClick) &&
                ImGui::IsMouseDoubleClicked(0))
                Command([this] { Enter(".."); });
            for (const std::string &entry : Entries)
            {
                std::string shown = NYXToSDLText(FromNarrow(entry));
                if (ImGui::Selectable(shown.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick))
                {
                    // ListFolder marks folders with a trailing slash and returns no empty entries,
                    // so back() is valid. The slash is cut off again before entering: "docs/"
                    // becomes "docs".
                    if (entry.back() == '/')
                    {
                        // The entry is copied into the command because Enter replaces Entries,
                        // which this loop's reference points into.
                        if (ImGui::IsMouseDoubleClicked(0))
                            Command([this, entry] { Enter(entry.substr(0, entry.size() - 1)); });
                    }
                    else
                    {
                        // One click only fills in the name; a double click confirms it as well.
                        SetName(entry);
                        if (ImGui::IsMouseDoubleClicked(0))
                            Command([this] { Accept(); });
                    }
                }
            }
            ImGui::EndListBox();
        }
        ImGui::SetNextItemWidth(-110);
        if (ImGui::InputText("##name", Name, sizeof(Name), ImGuiInputTextFlags_EnterReturnsTrue))
            Command([this] { Accept(); });
        ImGui::SameLine();
        if (ImGui::Button("保存##save", ImVec2(100, 0)))
            Command([this] { Accept(); });
        if (!Items.empty())
        {
            std::string current = NYXToSDLText(Items[Index].Description);
            // A negative width stops the box 110 pixels short of the right edge, leaving room for
            // the button of 100 beside it.
            ImGui::SetNextItemWidth(-110);
            if (ImGui::BeginCombo("##filter", current.c_str()))
            {
                for (size_t i = 0; i < Items.size(); i++)
                {
                    std::string d = NYXToSDLText(Items[i].Description);
                    // FilterIndex counts from 1 and Index from 0: the second filter stores 1 in
                    // Index and 2 in the dialog. Refresh follows because the filter decides which
                    // files are listed.
                    if (ImGui::Selectable(d.c_str(), i == Index))
                        Command([this, i] { Index = i, Dialog.FilterIndex = static_cast<vex_int>(i) + 1, Refresh(); });
                }
                ImGui::EndCombo();
            }
            ImGui::SameLine();
        }
        if (ImGui::Button("キャンセル", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            SetModalResult(mrCancel);
        // Accept only sets the flag; the popup is opened here because OpenPopup and
        // BeginPopupModal must share the same ImGui ID scope. Clearing the flag opens it once per
        // question.
        if (Ask)
        {
            ImGui::OpenPopup("##overwrite");
            Ask = false;
        }
        if (ImGui::BeginPopupModal("##overwrite", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar))
        {
            std::string q = NYXToSDLText(Pending) + " は既に存在します。\n上書きしますか?";
            ImGui::TextUnformatted(q.c_str());
            if (ImGui::Button("はい##yes", ImVec2(90, 0)))
            {
                ImGui::CloseCurrentPopup();
                // Goes straight to Finish, since asking Confirm again would bring up the same
                // question.
                Finish(Pending);
            }
            ImGui::SameLine();
            if (ImGui::Button("いいえ##no", ImVec2(90, 0)))
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }

    // Confirms the typed name as the Save button does.
    void Accept()
    {
        ttstr typed;
        NYXFromSDLText(Name, typed);
        ttstr name = Dialog.ResolveName(FromNarrow(Folder), typed);
        switch (Dialog.Confirm(name))
        {
        // The name is stored and the form closed only by Finish, directly here or after the
        // question is answered with yes.
        case TNYXSaveDialog::cfDone: Finish(name); break;
        case TNYXSaveDialog::cfAskOverwrite: Pending = name, Ask = true, Invalidate(); break;
        // Confirming a folder's name moves into it and empties the field, as there is no file name
        // yet.
        case TNYXSaveDialog::cfIsFolder: Folder = Narrow(name), SetName(""), Refresh(); break;
        // An empty name or a missing folder changes nothing, and the dialog stays open for another
        // try.
        default: break;
        }
    }

private:
    // Held by reference, so the dialog object must outlive the form; Execute ensures this by
    // keeping the form as a local.
    TNYXSaveDialog &Dialog;
    std::vector<TNYXSaveDialog::tFilterItem> Items;
    size_t Index = 0;
    std::string Folder;
    // What the list shows: folders first, each ending in a slash, then the files that pass the
    // filter.
    std::vector<std::string> Entries;
    char Name[1024] = {};
    // The name awaiting the answer to the overwrite question.
    ttstr Pending;
    bool Ask = false;

    void SetName(const std::string &narrow)
    {
        std::string utf8 = NYXToSDLText(FromNarrow(narrow));
        // At most 1023 bytes are copied, so the array's last byte remains the terminator. strncpy
        // fills the rest with zeros, which removes a longer earlier name.
        std::strncpy(Name, utf8.c_str(), sizeof(Name) - 1);
    }
    void Refresh()
    {
        // A FilterIndex outside 1 to the number of items leaves the selection as it was.
        if (Dialog.FilterIndex >= 1 && static_cast<size_t>(Dialog.FilterIndex) <= Items.size())
            Index = static_cast<size_t>(Dialog.FilterIndex) - 1;
        Entries = Dialog.ListFolder(Folder);
        Invalidate();
    }
    void Enter(const std::string &sub)
    {
        // The parent is found by cutting the path, so ".." is never appended to Folder. If the
        // target is no longer a folder the old one stays, and its list is read again.
        std::string next = sub == ".." ? FolderPart(Folder) : Join(Folder, sub);
        if (IsFolder(next))
            Folder = next;
        Refresh();
    }
    void Finish(const ttstr &name)
    {
        Dialog.FileName = name;
        SetModalResult(mrOk);
    }
};

} // namespace

// Splits the filter at bars into pairs of description and patterns, and the patterns at
// semicolons. "Text|*.txt;*.log|All|*.*" gives two items, the first with two patterns.
std::vector<TNYXSaveDialog::tFilterItem> TNYXSaveDialog::GetFilterItems() const
{
    std::vector<tFilterItem> items;
    std::u16string all(Filter.IsEmpty() ? u"" : Filter.c_str());
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= all.size() && !all.empty())
    {
        std::size_t bar = all.find(u'|', start);
        parts.push_back(all.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
        if (bar == std::u16string::npos)
            break;
        start = bar + 1;
    }
    // Parts are taken in pairs; a last description without patterns is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    {
        tFilterItem item;
        item.Description = ttstr(parts[i].c_str());
        std::string patterns = Narrow(ttstr(parts[i + 1].c_str()));
        std::size_t p = 0;
        while (p <= patterns.size())
        {
            std::size_t semi = patterns.find(';', p);
            std::string one = patterns.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (!one.empty())
                item.Patterns.push_back(one);
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> TNYXSaveDialog::ListFolder(const std::string &folder) const
{
    std::vector<std::string> folders, files;
    std::vector<tFilterItem> items = GetFilterItems();
    const std::vector<std::string> *patterns = nullptr;
    // FilterIndex counts from 1. Out of range, the pointer stays null and files are not filtered.
    if (FilterIndex >= 1 && static_cast<size_t>(FilterIndex) <= items.size())
        patterns = &items[static_cast<size_t>(FilterIndex) - 1].Patterns;
    // A folder that cannot be opened gives an empty list rather than an error.
    if (DIR *dir = opendir(folder.c_str()))
    {
        while (struct dirent *entry = readdir(dir))
        {
            std::string name = entry->d_name;
            // Skips names starting with a dot, which covers "." and ".." as well as hidden files.
            if (name.empty() || name[0] == '.')
                continue;
            // Folders are listed whatever the filter says, so that the user can still move through
            // them.
            if (IsFolder(Join(folder, name)))
            {
                folders.push_back(name + "/");
                continue;
            }
            bool match = !patterns || patterns->empty();
            // "*.*" is accepted on its own because fnmatch would demand a dot and so hide a file
            // such as "README". Other patterns ignore case.
            if (patterns)
                for (const std::string &pattern : *patterns)
                    if (pattern == "*.*" || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                        match = true;
            if (match)
                files.push_back(name);
        }
        closedir(dir);
    }
    // Sorted separately and joined afterwards, which keeps the folders ahead of the files. The
    // order is by character code, so capitals come before small letters.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

// Turns the typed text into a full path and adds the default extension where none was given. With
// folder "/a" and extension "vex", "notes" becomes "/a/notes.vex", while "notes.txt" stays. Empty
// or inconvertible text gives an empty name, which Confirm reports as cfEmpty.
ttstr TNYXSaveDialog::ResolveName(const ttstr &folder, const ttstr &typed) const
{
    std::string name = Narrow(typed);
    if (name.empty())
        return ttstr();
    std::string full = Join(Narrow(folder), name);
    // Only the last part is searched for a dot, so one in a folder's name does not count as an
    // extension. An existing folder gets no extension either, so that Confirm can recognise it.
    std::string last = NamePart(full);
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    if (!DefaultExt.IsEmpty() && !last.empty() && last.find('.') == std::string::npos && !IsFolder(full))
        full += "." + Narrow(DefaultExt);
    VEX_GCC_IGNORE_END
    return FromNarrow(full);
}

TNYXSaveDialog::tConfirm TNYXSaveDialog::Confirm(const ttstr &name) const
{
    std::string full = Narrow(name);
    if (full.empty())
        return cfEmpty;
    // Has to come before the existence test, because stat succeeds for folders too and would lead
    // to an overwrite question.
    if (IsFolder(full))
        return cfIsFolder;
    if (!IsFolder(FolderPart(full)))
        return cfNoFolder;
    struct stat st;
    // With OverwritePrompt off, an existing file is accepted without a question.
    if (OverwritePrompt && stat(full.c_str(), &st) == 0)
        return cfAskOverwrite;
    return cfDone;
}

// Returns true only when a name was accepted; FileName then holds it. Cancelling leaves FileName
// as it was, though a filter chosen meanwhile remains in FilterIndex.
bool TNYXSaveDialog::Execute()
{
    if (!NYXApplicationInitialized())
        return false;
    tSaveForm form(*this);
    return form.ShowModal() == mrOk;
}
