/*
 * Keeps a list of script expressions with their last results and evaluates them on request or at
 * each tick of a repeating timer. An edit runs from BeginEdit to ListViewEdited, which stores the
 * text, starts the short elimination timer and evaluates a non-empty text; that timer's tick
 * removes the rows left empty. Evaluating runs script code that may change the list, so rows are
 * reached by index and the bounds are checked again afterwards. The constructor restores the
 * settings from the profile, and SaveSettings writes them back on closing and destruction.
 */
#include "NYXWatchForm.h"

#include "NYXApplication.h"
#include "NYXMainForm.h"
#include "NYXPadFormShared.h"
#include "NYXProfile.h"
#include "NYXScriptManager.h"
#include "VEXError.h"
#include "VEXValueDescription.h"

#include <algorithm>

namespace {

constexpr const char *ProfileSection = "watch";
constexpr int DesignWidth = 299, DesignHeight = 223;
constexpr vex_int ReadableLimit = 512;
constexpr vex_int EliminateDelay = 100;
// Short cuts: F5, Ctrl+F5 (virtual key + 0x4000 for Ctrl).
constexpr vex_uint16 ShortCutUpdate = 0x74, ShortCutAutoUpdate = 0x4000 | 0x74;

} // namespace

const std::vector<TNYXWatchForm::tIntervalItem> &TNYXWatchForm::IntervalItems()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<tIntervalItem> items = {
        {u"リアルタイム(&R)", 0, false}, {u"0.2秒(&A)", 200, true}, {u"0.5秒(&B)", 500, true},
        {u"0.7秒(&C)", 700, true},      {u"1秒(&1)", 1000, true},   {u"2秒(&2)", 2000, true},
        {u"3秒(&3)", 3000, true},        {u"5秒(&5)", 5000, true},   {u"9秒(&9)", 9000, true},
    };
    return items;
}

TNYXWatchForm::TNYXWatchForm() : TNYXForm(ttstr(u"監視式"), DesignWidth, DesignHeight)
{
    SetResizable(true);
    // Both timers are made stopped. They must exist before the saved interval is applied below,
    // since SetUpdateInterval passes UpdateTimer on.
    UpdateTimer = AddTimer([this] { UpdateTimerTimer(); }, UpdateInterval, false);
    EliminateTimer = AddTimer([this] { EliminateTimerTimer(); }, EliminateDelay, false);
    // Ins, Del and Enter are the list's keys (the frame reads them): a caption being edited keeps them
    AddShortCut(ShortCutUpdate, [this] { UpdateAll(); });
    AddShortCut(ShortCutAutoUpdate, [this] { AutoUpdateMenuItemClick(); });
    NYXAddControllerShortCuts(*this);

    NYXLoadFormPlacement(*this, ProfileSection);
    ProfileHeld = true;
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    // -1 stands for "not stored": a missing width keeps the default of 140 or 400, and a missing
    // interval keeps 1000.
    vex_int columns[2] = {profile->ReadInteger(ProfileSection, "col0width", -1),
                          profile->ReadInteger(ProfileSection, "col1width", -1)};
    for (int i = 0; i < 2; i++)
        if (columns[i] != -1)
            ColumnWidths[i] = static_cast<float>(columns[i]);

    std::vector<std::string> list;
    profile->ReadStrings(ProfileSection, "exprlist", list);
    for (const std::string &line : list)
    {
        // Only the expression is restored; the row has no result until something evaluates it.
        tItem item;
        item.Expression = ttstr(line.c_str());
        Items.push_back(item);
    }
    vex_int interval = profile->ReadInteger(ProfileSection, "interval", -1);
    if (interval != -1)
        SetUpdateInterval(interval);
    // automatic update starts off whatever was saved
}

TNYXWatchForm::~TNYXWatchForm()
{
    if (ProfileHeld)
        NYXReleaseProfileAfter([this] { SaveSettings(); });
}

void TNYXWatchForm::SaveSettings()
{
    NYXSaveFormPlacement(*this, ProfileSection);
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    // The fraction of a width is cut off: 140.7 is stored as 140.
    profile->WriteInteger(ProfileSection, "col0width", static_cast<vex_int>(ColumnWidths[0]));
    profile->WriteInteger(ProfileSection, "col1width", static_cast<vex_int>(ColumnWidths[1]));
    std::vector<std::string> list;
    for (const tItem &item : Items)
        list.push_back(item.Expression.AsAnsiString());
    profile->WriteStrings(ProfileSection, "exprlist", list);
    profile->WriteInteger(ProfileSection, "interval", UpdateInterval);
}

ttstr TNYXWatchForm::EvaluateExpression(const ttstr &expression)
{
    // Only engine errors become cell text; an exception of another type passes through to the
    // caller.
    try
    {
        tVEXVariant value;
        NYXExecuteExpression(expression, &value);
        return VEXVariantToReadableString(value, ReadableLimit);
    }
    catch (const eVEX &e)
    {
        return ttstr(u"(error) ") + e.GetMessage();
    }
}

void TNYXWatchForm::EvaluateItem(size_t index, const ttstr *newText)
{
    if (index >= Items.size())
        return;
    // A copy, not a reference: the script being evaluated may change Items and so invalidate a
    // reference into it.
    ttstr expression = newText ? *newText : Items[index].Expression;
    ttstr result = EvaluateExpression(expression);
    // the evaluation may have run any script code: the item may be gone
    if (index < Items.size())
    {
        Items[index].Result = result;
        Items[index].Evaluated = true;
    }
    Invalidate();
}

void TNYXWatchForm::UpdateAll()
{
    // The size is read again on each pass because an evaluation may add or remove items.
    for (size_t i = 0; i < Items.size(); i++)
        EvaluateItem(i);
}

void TNYXWatchForm::NewExprButtonClick()
{
    tItem item;
    // A non-empty placeholder, so the elimination tick does not take the new row away while its
    // caption is being edited.
    item.Expression = ttstr(u"void");
    Items.push_back(item);
    BeginEdit(Items.size() - 1);
}

void TNYXWatchForm::DeleteItemsIf(bool (*doomed)(const tItem &))
{
    // Erasing moves the later items down, so a kept editing index could point at another row; the
    // edit is dropped instead.
    Items.erase(std::remove_if(Items.begin(), Items.end(), doomed), Items.end());
    EditingItem = -1;
    Invalidate();
}

void TNYXWatchForm::DeleteButtonClick()
{
    DeleteItemsIf([](const tItem &item) { return item.Selected; });
}

void TNYXWatchForm::SelectItem(size_t index, bool selected)
{
    if (index < Items.size())
        Items[index].Selected = selected;
    Invalidate();
}

void TNYXWatchForm::BeginEdit(size_t index)
{
    if (index >= Items.size())
        return;
    EditingItem = static_cast<vex_int>(index);
    std::string text = NYXToSDLText(Items[index].Expression);
    EditBuffer.assign(text.begin(), text.end());
    // The zero bytes after the text end the string and leave room for typing: a 3-byte text gets a
    // buffer of 4099 bytes.
    EditBuffer.resize(text.size() + 4096, '\0');
    Invalidate();
}

void TNYXWatchForm::ListViewEdited(size_t index, const ttstr &text)
{
    EditingItem = -1;
    if (index >= Items.size())
        return;
    Items[index].Expression = text;
    // An emptied row is not erased here but by the timer's tick, so the indices of the other rows
    // do not shift during this call.
    SetTimerEnabled(EliminateTimer, true);
    if (!text.IsEmpty())
        EvaluateItem(index, &text);
    Invalidate();
}

void TNYXWatchForm::ListViewDblClick(vex_int itemUnderMouse)
{
    if (itemUnderMouse >= 0 && static_cast<size_t>(itemUnderMouse) < Items.size())
        BeginEdit(static_cast<size_t>(itemUnderMouse));
    else
        NewExprButtonClick();
}

void TNYXWatchForm::EditExpressionMenuItemClick()
{
    if (EditingItem >= 0)
        return;
    if (Items.empty())
    {
        NewExprButtonClick();
        return;
    }
    // With several items selected the first one is edited; with none selected nothing happens.
    for (size_t i = 0; i < Items.size(); i++)
        if (Items[i].Selected)
        {
            BeginEdit(i);
            return;
        }
}

void TNYXWatchForm::SetAutoUpdate(bool down)
{
    AutoUpdate = down;
    SetTimerEnabled(UpdateTimer, down);
    Invalidate();
}

void TNYXWatchForm::SetUpdateInterval(vex_int milliseconds)
{
    UpdateInterval = milliseconds;
    // The check mark moves only to an interval that has a menu item. A stored 300 would drive the
    // timer but leave the mark where it was.
    for (const tIntervalItem &item : IntervalItems())
        if (item.Milliseconds == milliseconds)
            CheckedInterval = milliseconds;
    SetTimerInterval(UpdateTimer, UpdateInterval);
    Invalidate();
}

const char16_t *TNYXWatchForm::GetCheckedIntervalCaption() const
{
    for (const tIntervalItem &item : IntervalItems())
        if (item.Milliseconds == CheckedInterval)
            return item.Caption;
    return u"";
}

void TNYXWatchForm::UpdateTimerTimer()
{
    // The tick is skipped, not put off: the results stay as they are until a later tick finds the
    // mouse released.
    if (IsMouseHeldOverList())
        return;
    UpdateAll();
}

void TNYXWatchForm::EliminateTimerTimer()
{
    // Stopping the timer first makes it fire once per accepted edit.
    SetTimerEnabled(EliminateTimer, false);
    DeleteItemsIf([](const tItem &item) { return item.Expression.IsEmpty(); });
}

void TNYXWatchForm::OnClose()
{
    // SaveSettings only puts the values into the profile holder, so it has to come before
    // NYXSaveProfile.
    SaveSettings();
    NYXSaveProfile();
    Hide();
    if (NYXMainForm)
        NYXMainForm->NotifyWatchClosed();
}
