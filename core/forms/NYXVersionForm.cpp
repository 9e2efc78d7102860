/*
 * Shows version and environment text in a modal box and copies text from it to the clipboard.
 * SetMemoText normalises the text and keeps it in two forms: MemoText, which the selection indexes
 * and copying reads, and MemoUtf8 for display. Both free functions describe the display driver
 * first, so that the log text they use already holds it.
 */
#include "NYXVersionForm.h"

#include "NYXApplication.h"
#include "NYXContinuousTiming.h"
#include "NYXLog.h"
#include "NYXLogView.h"
#include "NYXMessages.h"
#include "platform/NYXDirectDrawStandIn.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr vex_int ClientWidth = 557, ClientHeight = 292;

// The display driver objects and their description in the log (once per run), so that the environment
// information includes it.
void DescribeDisplayDriver()
{
    NYXEnsureDirectDrawObject();
    NYXDumpDirectDrawDriverInformation();
}

} // namespace

TNYXVersionForm::TNYXVersionForm() : TNYXForm(u"バージョン・著作権・環境情報", ClientWidth, ClientHeight)
{
}

TNYXVersionForm::~TNYXVersionForm() = default;

void TNYXVersionForm::SetMemoText(const ttstr &text)
{
    // the text's lines, each ended as the text area shows them
    std::u16string lines;
    const vex_char *p = text.c_str();
    for (vex_int i = 0; i < text.GetLen(); i++)
    {
        // A CR LF pair or a lone CR becomes one LF, and a lone LF passes unchanged: "a\r\nb\rc"
        // gives "a\nb\nc".
        if (p[i] == u'\r')
        {
            if (i + 1 < text.GetLen() && p[i + 1] == u'\n')
                i++;
            lines += u'\n';
        }
        else
            lines += p[i];
    }
    MemoText = ttstr(lines.c_str(), static_cast<vex_int>(lines.size()));
    MemoUtf8 = NYXToSDLText(MemoText);
    SetMemoSelection(0, 0); // the caret at the start
    Invalidate();
}

void TNYXVersionForm::SetMemoSelection(vex_int start, vex_int length)
{
    // The start is clamped first because the length's limit depends on it: in a text of 10
    // characters, start 8 with length 5 selects 2.
    SelStart = std::clamp<vex_int>(start, 0, MemoText.GetLen());
    SelLength = std::clamp<vex_int>(length, 0, MemoText.GetLen() - SelStart);
}

void TNYXVersionForm::CopyMenuItemClick()
{
    if (SelLength > 0)
        NYXCopyToClipboard(ttstr(MemoText.c_str() + SelStart, SelLength));
}

void TNYXVersionForm::CopyEnvInfoButtonClick()
{
    NYXCopyImportantLogToClipboard();
}

void NYXShowVersionForm()
{
    DescribeDisplayDriver();
    TNYXVersionForm form;
    ttstr about = NYXGetAboutString();
    form.SetMemoText(about);
    if (NYXIsHeadless())
    {
        std::string text = NYXToSDLText(about) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    form.ShowModal();
}

void NYXCopyImportantLogToClipboard()
{
    DescribeDisplayDriver();
    NYXCopyToClipboard(NYXGetImportantLogText());
}
