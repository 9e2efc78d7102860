// The font selection dialog behind Font.doUserSelect: the installed faces that pass the flags, the face
// chosen shown in a sample text, OK and Cancel. It is a modal form in a window of its own, centred on the
// screen and shown whole whatever the size of the window form it belongs to (the focused one, else the
// main window's); without a visible window form it shows nothing. The dialog's state and its operations
// (what the controls do) are reachable for tests.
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
    // Whether its window is in the top-most band now (kept above a full screen, or staying on top), for tests.
    bool OnTop = false;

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
// waits for the user: true with the chosen face in `face` on OK; false when cancelled, when no window
// form is visible to own it, or headless (nobody could answer).
bool NYXSelectFontByDialog(tNYXNativeBaseBitmap &bitmap, vex_uint32 flags, const ttstr &caption, const ttstr &prompt,
                           const ttstr &sample, ttstr &face);
// The dialog owned by a given form: runs until it closes. With `round` (tests) it runs even headless, and
// `round` runs after every frame of the dialog with the dialog's SDL window id and the frame's number.
bool NYXRunFontDialog(TNYXWindowForm *owner, TNYXFontSelectForm &dialog,
                      const std::function<void(vex_uint32 windowid, int round)> &round = {});

// Tests: runs after every frame of the dialog (null: none); the dialog then runs even headless.
void NYXSetFontDialogRoundHook(std::function<void(TNYXFontSelectForm &dialog, vex_uint32 windowid, int round)> hook);

// While a window form is in full screen: the shown dialog joins the batch that keeps windows above it;
// the application's deactivation takes it off the screen (it still waits for its answer) and the
// activation shows it again on top.
tNYXWindowPositionBatch *NYXKeepFontSelectFormTopMost(tNYXWindowPositionBatch *batch);
void NYXRestoreFontSelectFormAtAppActivate();
void NYXHideFontSelectFormAtAppDeactivate();
