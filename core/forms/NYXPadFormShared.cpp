/*
 * Moves a form's bounds and stay-on-top flag between the form and the shared in-memory profile.
 * Loading also takes a hold on that profile, and saving changes just the copy in memory. The hold
 * must be given back once, through NYXReleaseProfileAfter, or the last release that writes the
 * file does not come.
 */
#include "NYXPadFormShared.h"

#include "NYXLog.h"
#include "NYXProfile.h"
#include "VEXError.h"

void NYXLoadFormPlacement(TNYXForm &form, const char *section)
{
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    NYXHoldProfile();
    vex_int bounds[4];
    form.GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    const char *keys[] = {"left", "top", "width", "height"};
    vex_int stored[4];
    for (int i = 0; i < 4; i++)
        stored[i] = profile->ReadInteger(section, keys[i], -1);
    // Sizes go first because the position is fitted against the final size: left 1800 with width
    // 400 on a 1920 screen becomes 1520.
    for (int i = 2; i < 4; i++)
        if (stored[i] != -1)
            bounds[i] = stored[i];
    vex_int screen[2];
    TNYXForm::GetScreenSize(screen[0], screen[1]);
    for (int i = 0; i < 2; i++)
        if (stored[i] != -1)
            bounds[i] = NYXFitStoredPosition(stored[i], bounds[i + 2], screen[i]);
    form.SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    form.SetStayOnTop(profile->ReadInteger(section, "stayontop", 0) != 0);
}

void NYXSaveFormPlacement(const TNYXForm &form, const char *section)
{
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    vex_int bounds[4];
    form.GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    const char *keys[] = {"left", "top", "width", "height"};
    for (int i = 0; i < 4; i++)
        profile->WriteInteger(section, keys[i], bounds[i]);
    profile->WriteInteger(section, "stayontop", form.GetStayOnTop() ? 1 : 0);
}

void NYXReleaseProfileAfter(const std::function<void()> &save)
{
    try
    {
        save();
    }
    catch (const eVEX &e)
    {
        // a destructor: said, and the profile is still let go
        NYXLogProfileNotUpdated(e);
    }
    NYXReleaseProfile();
}
