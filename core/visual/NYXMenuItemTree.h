// The platform menu: our own tree of menu items that window forms draw as their menu bar and as popup
// menus. Each item has a process-unique id that serves as its menu handle and command number. An item
// does not own its children: each script MenuItem owns its own item, and a window form owns the root of
// its menu bar. An item that goes away leaves its parent and frees its children.
//
// Short cuts are 16-bit codes: the low 13 bits are the virtual key code, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt; as text "Shift+Ctrl+Alt+" (the flags present) and the key's name.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <vector>

class tNYXPlatformMenuItem
{
public:
    tNYXPlatformMenuItem();
    ~tNYXPlatformMenuItem();
    tNYXPlatformMenuItem(const tNYXPlatformMenuItem &) = delete;
    tNYXPlatformMenuItem &operator=(const tNYXPlatformMenuItem &) = delete;

    ttstr Caption; // "&x" marks the access key x, "&&" is "&"
    bool Enabled = true;
    bool Visible = true;
    bool RadioItem = false;
    vex_uint8 GroupIndex = 0;
    vex_uint16 ShortCut = 0;
    // Runs when the user chooses the item (the script item queues its click event here).
    std::function<void()> OnClick;

    vex_uint32 GetId() const { return Id; }
    static tNYXPlatformMenuItem *FindById(vex_uint32 id);

    bool GetChecked() const { return Checked; }
    // Checking a radio item unchecks the other radio items of its parent with the same group index.
    void SetChecked(bool checked);

    tNYXPlatformMenuItem *GetParent() const { return Parent; }
    vex_int GetCount() const { return static_cast<vex_int>(Items.size()); }
    tNYXPlatformMenuItem *GetItem(vex_int index) const { return Items[static_cast<size_t>(index)]; }
    // -1 when child is not an item of this one.
    vex_int IndexOf(const tNYXPlatformMenuItem *child) const;
    // The child must have no parent; the index is clamped to 0..count.
    void Insert(vex_int index, tNYXPlatformMenuItem *child);
    void Add(tNYXPlatformMenuItem *child) { Insert(GetCount(), child); }
    // Nothing when child is not an item of this one.
    void Remove(tNYXPlatformMenuItem *child);
    // Position among the parent's items (0 without parent); setting moves it (clamped).
    vex_int GetMenuIndex() const;
    void SetMenuIndex(vex_int index);

    // The item and every ancestor enabled.
    bool IsEnabledInclParents() const;
    bool HasVisibleItems() const;
    void Click();
    // The first item below this one (depth first, menu order) with the short cut whose item and
    // ancestors up to this one are enabled (visibility does not matter); null when none.
    tNYXPlatformMenuItem *FindShortCut(vex_uint16 shortcut);
    // The caption without access-key marks ("&&" gives "&") and the access key's character (0: none).
    static ttstr StripAccessKey(const ttstr &caption, char16_t *key = nullptr);

private:
    vex_uint32 Id;
    bool Checked = false;
    tNYXPlatformMenuItem *Parent = nullptr;
    std::vector<tNYXPlatformMenuItem *> Items;
};

// The text of a short cut ("" for 0 and for keys without name).
ttstr NYXShortCutToText(vex_uint16 shortcut);
// The short cut a text names (prefixes in any order, case ignored); 0 when it names none.
vex_uint16 NYXTextToShortCut(const ttstr &text);
// The short cut of a virtual key code and script shift bits (1 Shift, 2 Alt, 4 Ctrl).
vex_uint16 NYXShortCutOfKey(vex_uint key, vex_uint32 shift);
// Gives the item the short cut a hot-key option names: option absent, unchanged; empty value, none; a
// value naming no key raises NYXInvalidCommandLineParam naming option and value.
// A hot-key option: false when the option is absent (the short cut stays); otherwise true with the code,
// 0 for an empty value. A value that names no key raises NYXInvalidCommandLineParam (option, value).
bool NYXShortCutFromOption(const ttstr &option, vex_uint16 &code);
void NYXSetShortCutFromOption(tNYXPlatformMenuItem &item, const ttstr &option);
