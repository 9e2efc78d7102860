/*
 * Runs the strip as a small state machine on the caller's clock. Advance lets at most one tick
 * through, and TimerTimer then shows an armed strip or hides one the cursor has left. Showing
 * disarms it, so the mouse needs a new Arm.
 */
#include "NYXMenuContainer.h"

TNYXMenuContainerForm::TNYXMenuContainerForm(tHost &host, vex_uint64 now) : Host(host), LastTick(now)
{
}

void TNYXMenuContainerForm::Arm()
{
    if (Armed)
        return;
    Armed = true;
    Interval = 250;
}

void TNYXMenuContainerForm::ShowByKey()
{
    ShownByKey = true;
    ShowStrip();
}

void TNYXMenuContainerForm::PlaceAboveScreen()
{
    Top = -Height - 100;
}

void TNYXMenuContainerForm::Advance(vex_uint64 now, vex_int cursory)
{
    // a late caller gets one tick, not a burst of them
    if (now - LastTick < Interval)
        return;
    LastTick = now;
    TimerTimer(cursory);
}

void TNYXMenuContainerForm::TimerTimer(vex_int cursory)
{
    if (cursory == 0 && Armed) {
        ShownByKey = false;
        CursorWasBelow = false;
        ShowStrip();
    } else if (InMenuLoop) {
        CursorWasBelow = false;
    } else {
        const bool below = cursory > Height;
        // With Height 20, a cursor at 30 sets CursorWasBelow on one tick and hides the strip on
        // the next; a tick at 20 or less restarts the count.
        if (Visible && below && CursorWasBelow)
            HideStrip();
        CursorWasBelow = below;
    }
}

void TNYXMenuContainerForm::ShowStrip()
{
    // Returns before Armed is cleared, so an armed strip can try again at a later tick.
    if (!Host.GetFormEnabled())
        return;
    Armed = false;
    Interval = 125;
    const vex_int bar = Host.GetMenuBarHeight();
    Height = bar > 0 ? bar : 1;
    if (Height == 1 || InMenuLoop)
        return;
    Top = 0;
    Visible = true;
}

void TNYXMenuContainerForm::HideStrip()
{
    Visible = false;
    Top = -Height - 100;
    Host.StripHidden();
}
