// The menu strip of a window in full screen: the window has no room for its menu bar then, so the bar
// is drawn over the top of the frame only while the strip shows. The strip waits above the screen and
// slides in when the mouse rests at the top edge (or the menu is called by key), and goes again once the
// mouse has stayed below it for two ticks. Its timer runs 500 ms at creation, 250 ms once armed and
// 125 ms once shown. The owner supplies the clock and the cursor (Advance), so the strip runs anywhere.
#pragma once

#include "VEXTypes.h"

class TNYXMenuContainerForm
{
public:
    // What the strip reads of its window form.
    struct tHost
    {
        virtual ~tHost() = default;
        // The height of the menu bar with its visible items (0 without any).
        virtual vex_int GetMenuBarHeight() = 0;
        // False while another window is modal over the form.
        virtual bool GetFormEnabled() = 0;
        // The strip went away: the form takes the focus back.
        virtual void StripHidden() {}
    };

    TNYXMenuContainerForm(tHost &host, vex_uint64 now);

    // The form saw the cursor at the top edge.
    void Arm();
    // The menu key was pressed.
    void ShowByKey();
    // The strip is needed as the owner of a popup: it exists without being seen.
    void PlaceAboveScreen();
    // Runs the timer's ticks that are due by now with the cursor's y in screen (= window) pixels.
    void Advance(vex_uint64 now, vex_int cursory);
    // One tick of the timer.
    void TimerTimer(vex_int cursory);

    bool GetVisible() const { return Visible; }
    vex_int GetTop() const { return Top; }
    vex_int GetHeight() const { return Height; }
    vex_uint32 GetInterval() const { return Interval; }
    bool GetArmed() const { return Armed; }
    bool GetShownByKey() const { return ShownByKey; }
    // A menu of the strip is open (the strip then stays).
    bool InMenuLoop = false;

private:
    tHost &Host;
    bool Visible = false;
    vex_int Top = -101;
    vex_int Height = 1;
    vex_uint32 Interval = 500;
    vex_uint64 LastTick;
    bool ShownByKey = false;
    bool CursorWasBelow = false;
    bool Armed = false;

    void ShowStrip();
    void HideStrip();
};
