// The about box: the version text, the notices and the environment information (the important log) in a
// read-only text area that can be copied, and the copy of the environment information to the clipboard.
#pragma once

#include "NYXForm.h"

class TNYXVersionForm : public TNYXForm
{
public:
    TNYXVersionForm();
    ~TNYXVersionForm() override;

    // The text area: the about text with its lines.
    void SetMemoText(const ttstr &text);
    const ttstr &GetMemoText() const { return MemoText; }
    // The text area's selection (characters; length 0: none). The caret starts at the text's start.
    void SetMemoSelection(vex_int start, vex_int length);
    vex_int GetMemoSelStart() const { return SelStart; }
    vex_int GetMemoSelLength() const { return SelLength; }

    // The context menu's copy: enabled only with a selection; copies the selected text.
    bool GetCopyMenuItemEnabled() const { return SelLength > 0; }
    void CopyMenuItemClick();
    // "環境情報をクリップボードにコピー"
    void CopyEnvInfoButtonClick();

    void OnDraw() override;

private:
    ttstr MemoText;
    std::string MemoUtf8; // what the text area shows
    vex_int SelStart = 0;
    vex_int SelLength = 0;
};

// Makes sure the display driver was described in the log, then shows the about box modally and destroys
// it. Headless the text also goes to standard output (the "-about" run prints it there).
void NYXShowVersionForm();
// The same display-driver steps, then the important log to the clipboard.
void NYXCopyImportantLogToClipboard();
