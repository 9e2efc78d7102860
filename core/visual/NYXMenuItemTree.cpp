/*
 * Keeps the platform side of the menus: a tree of items, a lookup by id, and the conversion of
 * short cuts between text and a 16-bit code. Items enter a process-wide table on construction and
 * leave it on destruction. Parent and child refer to each other by plain pointers without
 * ownership, so Insert, Remove and the destructor change both ends together. One table of key
 * names serves both directions of the conversion, and codes built from key presses use the same
 * layout, so they can be compared directly.
 */
#include "NYXMenuItemTree.h"

#include "NYXMessages.h"
#include "NYXOptions.h"
#include "VEXGccWarnings.h"
#include "platform/NYXKeyCodes.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace {

// Allocated once and not freed, so an item destroyed late in the program's exit can still remove
// itself.
std::unordered_map<vex_uint32, tNYXPlatformMenuItem *> &ItemsById()
{
    static auto *map = new std::unordered_map<vex_uint32, tNYXPlatformMenuItem *>();
    return *map;
}

vex_uint32 NextId = 0x100; // command numbers start above the small values scripts test against

// The low 13 bits hold the key and the top three the modifiers: Ctrl with S (0x53) is 0x4053.
constexpr vex_uint16 ShiftFlag = 0x2000, CtrlFlag = 0x4000, AltFlag = 0x8000, KeyMask = 0x1FFF;
// Codes the parser compares, in this order.
constexpr vex_uint FirstNamedKey = 0x08, LastNamedKey = 0x255;

struct tFixedName
{
    vex_uint Key;
    const char *Name;
};
const tFixedName FixedNames[] = {
    {0x08, "BkSp"},  {0x09, "Tab"},  {0x0D, "Enter"}, {0x1B, "Esc"},   {0x20, "Space"}, {0x21, "PgUp"},
    {0x22, "PgDn"},  {0x23, "End"},  {0x24, "Home"},  {0x25, "Left"},  {0x26, "Up"},    {0x27, "Right"},
    {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"},
};

// The name of every key code the parser compares: the fixed names, digits, letters, function keys,
// else SDL's name of the first scan code with that virtual key.
const std::array<std::string, LastNamedKey + 1> &KeyNames()
{
    // Built on the first call. Later steps overwrite earlier ones, so the fixed names win over
    // SDL's. Function keys count from 0x70, which gives F1, to 0x87, which gives F24.
    static const auto names = [] {
        std::array<std::string, LastNamedKey + 1> n;
        for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; sc--) {
            const vex_uint key = NYXScancodeToVirtualKey(sc);
            if (key && key <= LastNamedKey) {
                const char *name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
                if (name && *name)
                    n[key] = name; // the lowest scan code wins
            }
        }
        for (const tFixedName &f : FixedNames)
            n[f.Key] = f.Name;
        for (vex_uint k = 0x30; k <= 0x39; k++)
            n[k] = std::string(1, static_cast<char>(k));
        for (vex_uint k = 0x41; k <= 0x5A; k++)
            n[k] = std::string(1, static_cast<char>(k));
        // These share their names with the digits at 0x30. The parser searches upwards, so "5" is
        // read as 0x35 and not as 0x65.
        for (vex_uint k = 0x60; k <= 0x69; k++)
            n[k] = std::string(1, static_cast<char>('0' + (k - 0x60)));
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        for (vex_uint k = 0x70; k <= 0x87; k++)
            n[k] = "F" + std::to_string(k - 0x6F);
        VEX_GCC_IGNORE_END
        return n;
    }();
    return names;
}

// Folds ASCII letters only; other characters have to match exactly.
char16_t Lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool EqualNoCase(std::u16string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The cast through unsigned char keeps bytes from 0x80 up from turning into large values where
    // char is signed.
    for (size_t i = 0; i < a.size(); i++)
        if (Lower(a[i]) != Lower(static_cast<char16_t>(static_cast<unsigned char>(b[i]))))
            return false;
    return true;
}

// Changes text only on a match, so the caller can try one prefix after another.
bool TakePrefix(std::u16string_view &text, std::string_view prefix)
{
    if (text.size() < prefix.size() || !EqualNoCase(text.substr(0, prefix.size()), prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

// --- Items ----------------------------------------------------------------------------------------------

tNYXPlatformMenuItem::tNYXPlatformMenuItem() : Id(NextId++)
{
    ItemsById()[Id] = this;
}

// Children are not deleted, only cut loose, so that none keeps a pointer to this item.
tNYXPlatformMenuItem::~tNYXPlatformMenuItem()
{
    ItemsById().erase(Id);
    if (Parent)
        Parent->Remove(this);
    for (tNYXPlatformMenuItem *child : Items)
        child->Parent = nullptr;
    Items.clear();
}

// An id whose item has been destroyed gives null.
tNYXPlatformMenuItem *tNYXPlatformMenuItem::FindById(vex_uint32 id)
{
    auto it = ItemsById().find(id);
    return it == ItemsById().end() ? nullptr : it->second;
}

// Checking a radio item unchecks its siblings with the same group number; other groups are
// untouched. Unchecking affects this item alone, so a group may end up with none checked.
void tNYXPlatformMenuItem::SetChecked(bool checked)
{
    Checked = checked;
    if (!checked || !RadioItem || !Parent)
        return;
    for (tNYXPlatformMenuItem *other : Parent->Items)
        if (other != this && other->RadioItem && other->GroupIndex == GroupIndex)
            other->Checked = false;
}

vex_int tNYXPlatformMenuItem::IndexOf(const tNYXPlatformMenuItem *child) const
{
    auto it = std::find(Items.begin(), Items.end(), child);
    return it == Items.end() ? -1 : static_cast<vex_int>(it - Items.begin());
}

// Silently ignores null, the item itself and a child that has a parent. Ancestors are not tested
// here; the caller has to rule them out.
void tNYXPlatformMenuItem::Insert(vex_int index, tNYXPlatformMenuItem *child)
{
    if (!child || child->Parent || child == this)
        return;
    // With three children, -1 becomes 0 and 9 becomes 3.
    index = std::clamp<vex_int>(index, 0, GetCount());
    Items.insert(Items.begin() + index, child);
    child->Parent = this;
}

void tNYXPlatformMenuItem::Remove(tNYXPlatformMenuItem *child)
{
    auto it = std::find(Items.begin(), Items.end(), child);
    if (it == Items.end())
        return;
    Items.erase(it);
    child->Parent = nullptr;
}

vex_int tNYXPlatformMenuItem::GetMenuIndex() const
{
    return Parent ? Parent->IndexOf(this) : 0;
}

// The index counts positions after the item was taken out: in A, B, C, moving A to 2 leaves B, C
// and then gives B, C, A.
void tNYXPlatformMenuItem::SetMenuIndex(vex_int index)
{
    if (!Parent)
        return;
    // Remove clears Parent, so the pointer is saved for the insertion.
    tNYXPlatformMenuItem *parent = Parent;
    parent->Remove(this);
    parent->Insert(index, this);
}

bool tNYXPlatformMenuItem::IsEnabledInclParents() const
{
    for (const tNYXPlatformMenuItem *i = this; i; i = i->Parent)
        if (!i->Enabled)
            return false;
    return true;
}

bool tNYXPlatformMenuItem::HasVisibleItems() const
{
    return std::any_of(Items.begin(), Items.end(), [](const tNYXPlatformMenuItem *i) { return i->Visible; });
}

void tNYXPlatformMenuItem::Click()
{
    if (OnClick)
        OnClick();
}

// Searches depth first in menu order, without testing this item itself. A disabled child hides
// everything below it, while visibility plays no part. Code 0 means no short cut and would match
// items that have none.
tNYXPlatformMenuItem *tNYXPlatformMenuItem::FindShortCut(vex_uint16 shortcut)
{
    if (!shortcut)
        return nullptr;
    for (tNYXPlatformMenuItem *child : Items) {
        if (!child->Enabled)
            continue;
        if (child->ShortCut == shortcut)
            return child;
        if (tNYXPlatformMenuItem *found = child->FindShortCut(shortcut))
            return found;
    }
    return nullptr;
}

// "&File" gives "File" with key F, and "A && B" gives "A & B" without a key. The first marked
// character becomes the key, later markers are only removed, and a single & at the very end stays.
ttstr tNYXPlatformMenuItem::StripAccessKey(const ttstr &caption, char16_t *key)
{
    if (key)
        *key = 0;
    std::u16string out;
    const vex_char *p = caption.c_str();
    const vex_int n = caption.GetLen();
    for (vex_int i = 0; i < n; i++) {
        if (p[i] == u'&' && i + 1 < n) {
            i++;
            if (p[i] != u'&' && key && !*key)
                *key = p[i];
        }
        out += p[i];
    }
    return ttstr(out.c_str());
}

// --- Short cuts -----------------------------------------------------------------------------------------

ttstr NYXShortCutToText(vex_uint16 shortcut)
{
    const vex_uint key = shortcut & KeyMask;
    if (key == 0 || key > LastNamedKey || KeyNames()[key].empty())
        return ttstr();
    std::string text;
    if (shortcut & ShiftFlag)
        text += "Shift+";
    if (shortcut & CtrlFlag)
        text += "Ctrl+";
    if (shortcut & AltFlag)
        text += "Alt+";
    text += KeyNames()[key];
    return ttstr(text.c_str());
}

// Modifiers may come in any order and letter case: "ctrl+shift+f5" collects 0x6000, then finds F5
// at 0x74 and returns 0x6074. Empty text, modifiers alone and unknown names all give 0.
vex_uint16 NYXTextToShortCut(const ttstr &text)
{
    std::u16string_view rest(text.c_str(), static_cast<size_t>(text.GetLen()));
    vex_uint16 flags = 0;
    for (bool more = true; more;) {
        more = false;
        if (TakePrefix(rest, "Shift+"))
            flags |= ShiftFlag, more = true;
        else if (TakePrefix(rest, "Ctrl+") || TakePrefix(rest, "^"))
            flags |= CtrlFlag, more = true;
        else if (TakePrefix(rest, "Alt+"))
            flags |= AltFlag, more = true;
    }
    if (rest.empty())
        return 0;
    const auto &names = KeyNames();
    for (vex_uint key = FirstNamedKey; key <= LastNamedKey; key++)
        if (!names[key].empty() && EqualNoCase(rest, names[key]))
            return static_cast<vex_uint16>(flags | key);
    return 0;
}

vex_uint16 NYXShortCutOfKey(vex_uint key, vex_uint32 shift)
{
    // A larger key would spill into the modifier bits.
    if (key == 0 || key > KeyMask)
        return 0;
    vex_uint16 sc = static_cast<vex_uint16>(key);
    // Bits 1, 2 and 4 of shift stand for Shift, Alt and Ctrl, an order unlike that of the code: S
    // with shift 5 gives 0x6053.
    if (shift & 1)
        sc |= ShiftFlag;
    if (shift & 2)
        sc |= AltFlag;
    if (shift & 4)
        sc |= CtrlFlag;
    return sc;
}

// Returns false and leaves code alone when the option is not given.
bool NYXShortCutFromOption(const ttstr &option, vex_uint16 &code)
{
    tVEXVariant value;
    if (!NYXGetCommandLine(option.c_str(), &value))
        return false;
    const ttstr text(value);
    // Tested before parsing, because the parser returns 0 for empty and for unknown text alike.
    // Empty means no short cut; unknown raises an error.
    if (text.GetLen() == 0) {
        code = 0;
        return true;
    }
    const vex_uint16 sc = NYXTextToShortCut(text);
    if (!sc)
        NYXThrowExceptionMessage(NYXInvalidCommandLineParam, option, text);
    code = sc;
    return true;
}

// Without the option the item keeps the short cut it has; an empty option removes it.
void NYXSetShortCutFromOption(tNYXPlatformMenuItem &item, const ttstr &option)
{
    vex_uint16 code = 0;
    if (NYXShortCutFromOption(option, code))
        item.ShortCut = code;
}
