// What the tool forms (pad, watch) share: their placement in the environment profile, and the
// controller's items they repeat in their context menus.
#pragma once

#include "NYXForm.h"

#include <functional>

// Holds the profile and applies the placement stored in the section: "left", "top", "width", "height"
// (each where stored; a position off the screen's right or bottom edge pulled back so that the form ends
// there) and "stayontop".
void NYXLoadFormPlacement(TNYXForm &form, const char *section);
// Writes the placement into the section.
void NYXSaveFormPlacement(const TNYXForm &form, const char *section);
// The end of a holder's life (a destructor): runs save, dropping what it raises, and lets go of the
// profile (the last release writes it).
void NYXReleaseProfileAfter(const std::function<void()> &save);

// The controller's items: controller, script editor, watch, console, about and copy important log. They
// carry the controller's short cuts (after the hot-key options) and run the controller's own handlers.

// Adds the six short cuts to the form (none while the controller does not exist).
void NYXAddControllerShortCuts(TNYXForm &form);
// Draws the items inside an open ImGui popup, leaving out the form's own item (`own`) and the two that
// are never shown (about, copy important log); a click is recorded as a command of the form. Answers
// whether any item was drawn (none without the controller).
bool NYXDrawControllerMenuItems(TNYXForm &form, const vex_char *own);
