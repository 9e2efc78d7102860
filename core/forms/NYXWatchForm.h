// The watch window of the developer tools: a two-column list of expressions and their last values,
// evaluated in the script engine's global context on request or by a timer. Its placement, column widths,
// expressions and update interval are kept in the environment profile, section "watch".
#pragma once

#include "NYXForm.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <vector>

class TNYXWatchForm : public TNYXForm
{
public:
    TNYXWatchForm();
    ~TNYXWatchForm() override;

    struct tItem
    {
        ttstr Expression;
        ttstr Result;
        bool Evaluated = false; // the result column has a cell
        bool Selected = false;
    };
    const std::vector<tItem> &GetItems() const { return Items; }

    // The expression's value as the result column shows it: the readable form (at most 512 characters),
    // or "(error) " and the message of an engine error.
    static ttstr EvaluateExpression(const ttstr &expression);
    // Evaluates one item from its caption (or the given new text); engine errors show in its cell.
    void EvaluateItem(size_t index, const ttstr *newText = nullptr);
    // Every item in order (the update button, F5 and the timer).
    void UpdateAll();

    // --- the user's operations (the frame records them; tests call them directly) ---
    // A new item "void", its caption being edited.
    void NewExprButtonClick();
    // Deletes the selected items.
    void DeleteButtonClick();
    void SelectItem(size_t index, bool selected);
    // Starts editing the item's caption.
    void BeginEdit(size_t index);
    // The edit of the item's caption was accepted with text: the elimination timer starts; a non-empty
    // text is evaluated at once.
    void ListViewEdited(size_t index, const ttstr &text);
    // Double click: the item under the last mouse position starts editing, else a new expression.
    void ListViewDblClick(vex_int itemUnderMouse);
    // Enter and the edit item: nothing while a caption is edited; a new expression when there are no
    // items; else the selected item is edited.
    void EditExpressionMenuItemClick();
    vex_int GetEditingItem() const { return EditingItem; }

    // The Auto update button (down: the update timer runs) and its menu item (toggles the button).
    void SetAutoUpdate(bool down);
    bool GetAutoUpdate() const { return AutoUpdate; }
    void AutoUpdateMenuItemClick() { SetAutoUpdate(!AutoUpdate); }
    // An interval item: checked, and the update timer takes its interval.
    void SetUpdateInterval(vex_int milliseconds);
    vex_int GetUpdateInterval() const { return UpdateInterval; }
    // The checked interval item's caption (empty when none is checked).
    const char16_t *GetCheckedIntervalCaption() const;

    // The timers' ticks (form timers call them).
    void UpdateTimerTimer();
    void EliminateTimerTimer();

    // Whether a mouse button is held with the cursor over the list (updates pause then).
    bool IsMouseHeldOverList() const;
    // The list's rectangle on the screen as the last frame drew it (empty before the first frame).
    void GetListScreenRect(int &left, int &top, int &width, int &height) const
    {
        left = ListLeft, top = ListTop, width = ListWidth, height = ListHeight;
    }

    void SaveSettings();

    // The interval items: caption and milliseconds, in menu order (the real-time item is hidden).
    struct tIntervalItem
    {
        const char16_t *Caption;
        vex_int Milliseconds;
        bool Visible;
    };
    static const std::vector<tIntervalItem> &IntervalItems();

    // The two timers (index of this form's timer list).
    vex_int GetUpdateTimer() const { return UpdateTimer; }
    vex_int GetEliminateTimer() const { return EliminateTimer; }

    void OnDraw() override;
    // Saves the settings and hides (never freed by closing); the controller is told.
    void OnClose() override;

private:
    void DeleteItemsIf(bool (*doomed)(const tItem &));

    std::vector<tItem> Items;
    vex_int EditingItem = -1;
    bool AutoUpdate = false;
    vex_int UpdateInterval = 1000;
    vex_int CheckedInterval = 1000; // the tag of the checked item, -1 when none
    vex_int UpdateTimer = -1, EliminateTimer = -1;
    float ColumnWidths[2] = {140, 400};
    // The list's rectangle on the screen, from the last frame.
    int ListLeft = 0, ListTop = 0, ListWidth = 0, ListHeight = 0;
    vex_int MouseItem = -1;
    bool ProfileHeld = false;
    std::vector<char> EditBuffer;
};
