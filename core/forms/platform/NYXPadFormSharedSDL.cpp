/*
 * Gives other forms access to the controller's menu, both as short cuts and as entries in their
 * own context menus. A fixed table names the items; each name is looked up in NYXMainForm for its
 * caption, short cut, check mark and handler. The commands carry the name rather than a pointer to
 * the item, so the lookup happens again when they run. Without a main form nothing is drawn and a
 * click does nothing.
 */
#include "NYXPadFormShared.h"

#include "NYXApplication.h"
#include "NYXMainForm.h"
#include "NYXShortCut.h"

#include <imgui.h>

namespace {

// The items in menu order; the last two are never shown, only their short cuts work.
struct tControllerItem
{
    const vex_char *Name;
    bool Shown;
};
const tControllerItem ControllerItems[] = {
    {u"ShowControllerMenuItem", true}, {u"ShowScriptEditorMenuItem", true}, {u"ShowWatchMenuItem", true},
    {u"ShowConsoleMenuItem", true},    {u"ShowAboutMenuItem", false},       {u"CopyImportantLogMenuItem", false},
};

// The controller's menu item of that name, null without one.
const TNYXMainForm::tMenuItem *FindItem(const ttstr &name)
{
    if (!NYXMainForm)
        return nullptr;
    for (vex_int i = 0; i < NYXMainForm->GetMenuItemCount(); i++)
    {
        const TNYXMainForm::tMenuItem &item = NYXMainForm->GetMenuItem(i);
        // Separators have no name and are passed over before the comparison.
        if (item.Name && name == ttstr(item.Name))
            return &item;
    }
    return nullptr;
}

// Runs the controller's handler of the item (the controller item toggles its visibility).
void Click(const ttstr &name)
{
    if (!NYXMainForm)
        return;
    // This item bypasses its own handler, and Checked likewise reads the form's visibility for it.
    // For other names an unknown item or a null handler is ignored.
    if (name == ttstr(u"ShowControllerMenuItem"))
        NYXMainForm->ToggleControllerVisible();
    else if (const TNYXMainForm::tMenuItem *item = FindItem(name); item && item->Click)
        (NYXMainForm->*(item->Click))();
}

bool Checked(const ttstr &name)
{
    if (!NYXMainForm)
        return false;
    if (name == ttstr(u"ShowControllerMenuItem"))
        return NYXMainForm->GetVisible();
    return NYXMainForm->GetMenuItemChecked(name);
}

} // namespace

void NYXAddControllerShortCuts(TNYXForm &form)
{
    for (const tControllerItem &row : ControllerItems)
    {
        ttstr name(row.Name);
        // The short cut is read once, at this call, and is 0 without a main form. The name is
        // captured by value because the local ends with each pass.
        form.AddShortCut(NYXMainForm ? NYXMainForm->GetMenuShortCut(name) : 0, [name] { Click(name); });
    }
}

// Leaves out the item called `own`, the hidden rows and names the controller does not have.
// Returns whether anything was drawn, so the caller can place a separator.
bool NYXDrawControllerMenuItems(TNYXForm &form, const vex_char *own)
{
    bool drawn = false;
    const TNYXMainForm::tMenuItem *item = nullptr;
    for (const tControllerItem &row : ControllerItems)
    {
        ttstr name(row.Name);
        // The lookup comes last and succeeds only with a main form, which is why NYXMainForm is
        // used below without another test.
        if (!row.Shown || name == ttstr(own) || !(item = FindItem(name)))
            continue;
        std::string caption = NYXToSDLText(NYXStripAccelerator(ttstr(item->Caption)));
        std::string shortCut = NYXToSDLText(NYXShortCutToText(NYXMainForm->GetMenuShortCut(name)));
        if (ImGui::MenuItem(caption.c_str(), shortCut.empty() ? nullptr : shortCut.c_str(), Checked(name)))
            form.Command([name] { Click(name); });
        drawn = true;
    }
    return drawn;
}
