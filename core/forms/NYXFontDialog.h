// The font selection dialog behind Font.doUserSelect: the installed faces that pass the flags, the face
// chosen shown in a sample text, OK and Cancel. It is a modal ImGui dialog drawn inside a window form (the
// focused one, else the main window's); without a visible window form nobody could answer and it shows
// nothing. The dialog's state and its operations (what the controls do) are reachable for tests.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <vector>

class TNYXWindowForm;
class tNYXWindowPositionBatch;
class tNYXNativeBaseBitmap;

// Flags: 1 fixed pitch only, 2 the current character set only, 4 no vertical ('@') faces, 8 TrueType and
// OpenType only, 0x100 each face drawn in itself.
class TNYXFontSelectForm
{
public:
    TNYXFontSelectForm(vex_uint32 flags, const ttstr &caption, const ttstr &prompt, const ttstr &sample,
                       const ttstr &currentface, vex_int height, std::vector<ttstr> faces);
    ~TNYXFontSelectForm();
    TNYXFontSelectForm(const TNYXFontSelectForm &) = delete;
    TNYXFontSelectForm &operator=(const TNYXFontSelectForm &) = delete;

    // The live dialog (at most one), or null.
    static TNYXFontSelectForm *GetLive();

    vex_uint32 GetFlags() const { return Flags; }
    const ttstr &GetCaption() const { return Caption; }
    const ttstr &GetPrompt() const { return Prompt; }
    const ttstr &GetSample() const { return Sample; }
    vex_int GetHeight() const { return Height; }
    const std::vector<ttstr> &GetFaces() const { return Faces; }
    // -1 when nothing is selected.
    vex_int GetSelected() const { return Selected; }
    bool GetOKEnabled() const { return OKEnabled; }
    const ttstr &GetChosenFace() const { return ChosenFace; }
    // 0 while open, 1 OK, 2 cancelled.
    vex_int GetModalResult() const { return ModalResult; }

    // What the controls do.
    void ListBoxClick(vex_int index);
    void ListBoxDblClick(vex_int index);
    void OKButtonClick();
    void Cancel();

    // Where the last frame drew the rows and buttons (window pixels), for tests.
    struct tRect
    {
        int X = 0, Y = 0, W = 0, H = 0;
    };
    std::vector<tRect> RowRects;
    tRect OKRect, CancelRect;

private:
    vex_uint32 Flags;
    ttstr Caption, Prompt, Sample;
    vex_int Height;
    std::vector<ttstr> Faces;
    vex_int Selected = -1;
    bool OKEnabled = false;
    ttstr ChosenFace;
    vex_int ModalResult = 0;
};

// Shows the dialog over the bitmap's font (its face is the first selection, its height the sample's) and
// waits for the user: true with the chosen face in `face` on OK; false when cancelled or when no window
// form is visible to show it in.
bool NYXSelectFontByDialog(tNYXNativeBaseBitmap &bitmap, vex_uint32 flags, const ttstr &caption, const ttstr &prompt,
                           const ttstr &sample, ttstr &face);
// The dialog in a given form (tests): runs until it closes; `round` runs after every round of its event
// loop with the form's SDL window id and the round's number.
bool NYXRunFontDialog(TNYXWindowForm *form, TNYXFontSelectForm &dialog,
                      const std::function<void(vex_uint32 windowid, int round)> &round = {});

// Tests: runs after every round of the dialog's event loop (null: none).
void NYXSetFontDialogRoundHook(std::function<void(TNYXFontSelectForm &dialog, vex_uint32 windowid, int round)> hook);

// The dialog lives inside its window: nothing to keep above (the position batch comes back unchanged) or
// to bring back when the application is (de)activated.
tNYXWindowPositionBatch *NYXKeepFontSelectFormTopMost(tNYXWindowPositionBatch *batch);
void NYXRestoreFontSelectFormAtAppActivate();
void NYXHideFontSelectFormAtAppDeactivate();
