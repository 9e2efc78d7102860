/*
 * Joins the log, an expression edit and the profile in one tool form. A logged line goes from
 * ConsoleLogCallback into Queue; on the main thread Push hands it on to ReceiveLine, while another
 * thread wakes Sink, whose callback takes the queue on the main thread. FormShow and FormHide open
 * and close that path, and Receiving makes a repeated call return at once. An expression is
 * recorded in History, cleared from the edit and then evaluated, its result coming back as an
 * ordinary log line.
 */
#include "NYXConsoleForm.h"

#include "NYXApplication.h"
#include "NYXLog.h"
#include "NYXMainForm.h"
#include "NYXMainThreadSink.h"
#include "NYXPadFormShared.h"
#include "NYXProfile.h"
#include "VEXCommandLineHost.h"
#include "platform/NYXLogViewWidget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

TNYXConsoleForm *NYXConsoleForm = nullptr;

namespace {

constexpr vex_int DesignLeft = 63, DesignTop = 88, DesignWidth = 515, DesignHeight = 389;
constexpr vex_int ConsoleMinWidth = 70, ConsoleMinHeight = 100;
constexpr size_t EditCapacity = 4096; // bytes of UTF-8 the combo box's edit holds
constexpr vex_int WheelRows = 3;
constexpr vex_int AutoScrollInterval = 100;
constexpr const char *Section = "console";

// virtual keys of the combo box's own rows
constexpr vex_uint VkInsert = 0x2D, VkUp = 0x26, VkDown = 0x28, VkC = 0x43, VkF4 = 0x73;

// The queue the log callback feeds; set while a shown console receives lines. The callback runs under
// the log's lock, which NYXSetOnLogCallback takes too: once the callback is removed nobody reads it.
std::atomic<tNYXConsoleLineQueue *> ReceivingQueue{nullptr};

// Runs on whichever thread logs. The acquire load pairs with the release store in FormShow, so a
// queue seen here is fully built.
void ConsoleLogCallback(const ttstr &line)
{
    if (tNYXConsoleLineQueue *queue = ReceivingQueue.load(std::memory_order_acquire))
        queue->Push(line);
}

void CopyToStandardError(const ttstr &text)
{
    std::string bytes;
    // Dropping single bytes cannot damage a character: every byte of a multi-byte UTF-8 sequence
    // is 0x80 or above.
    for (char c : VEXToUtf8(text))
        if (c != '\r')
            bytes += c;
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

void RunControllerClick(void (TNYXMainForm::*click)())
{
    if (NYXMainForm)
        (NYXMainForm->*click)();
}

} // namespace

TNYXConsoleForm::TNYXConsoleForm() : TNYXForm(u"コンソール", DesignWidth, DesignHeight)
{
    NYXConsoleForm = this;
    SetResizable(true);
    SetMinimumSize(ConsoleMinWidth, ConsoleMinHeight);
    SetUpClientWindow();
    // Zero-filled at its fixed size, so it reads as a C string from the start; GetExpressionText
    // relies on the NUL.
    Edit.assign(EditCapacity, '\0');
    Widget = std::make_unique<tNYXLogViewWidget>(LogView);
    LogView.SetOnChange([this] { Invalidate(); });
    // Starts disabled; LogView switches it through the callback set below, which needs the index
    // AddTimer returns.
    AutoScrollTimer = AddTimer([this] {
        LogView.AutoScrollTimerStep();
    }, AutoScrollInterval, false);
    LogView.SetOnAutoScrollTimer([this](bool on) { SetTimerEnabled(AutoScrollTimer, on); });
    // The wake callback uses Sink, which the next statement makes. That holds because only Push
    // wakes, and no log line can reach this queue before FormShow publishes it.
    Queue = std::make_unique<tNYXConsoleLineQueue>([this](const ttstr &line) { ReceiveLine(line); },
                                                    [this] { Sink->Post(0); });
    Sink = std::make_unique<tNYXMainThreadSink>([this](vex_uint32) { TakeQueuedLines(); });

    // the controller's short cuts on the items of the same names (they fire anywhere in the console)
    NYXAddControllerShortCuts(*this);

    tNYXProfileHolder *profile = NYXGetProfileHolder();
    NYXHoldProfile();
    ProfileHeld = true;
    // -1 stands for a missing value and each setting falls back on its own: a stored width of 50
    // becomes 70, the minimum, while an absent one leaves 515.
    vex_int left = profile->ReadInteger(Section, "left", -1);
    vex_int top = profile->ReadInteger(Section, "top", -1);
    vex_int width = profile->ReadInteger(Section, "width", -1);
    vex_int height = profile->ReadInteger(Section, "height", -1);
    vex_int l = DesignLeft, t = DesignTop, w = DesignWidth, h = DesignHeight;
    if (width != -1)
        w = std::max(ConsoleMinWidth, width);
    if (height != -1)
        h = std::max(ConsoleMinHeight, height);
    vex_int screenW = 0, screenH = 0;
    GetScreenSize(screenW, screenH);
    // The position is fitted after the size is settled, because the fit takes the final width and
    // height.
    if (left != -1)
        l = NYXFitStoredPosition(left, w, screenW);
    if (top != -1)
        t = NYXFitStoredPosition(top, h, screenH);
    SetBounds(l, t, w, h);
    if (profile->ReadInteger(Section, "stayontop", 0))
        SetStayOnTop(true);
    LOGFONTA font = NYXGetDefaultConsoleLogFont();
    std::string stored = profile->ReadString(Section, "font", "");
    if (!stored.empty())
        NYXDecodeLogFontRecord(stored, font); // an unusable record leaves the default
    SetLogFont(font);
    std::vector<std::string> history;
    profile->ReadStrings(Section, "exprhist", history);
    History.Load(history);
    // Comes from the main form rather than the console's section, and is false without a main
    // form.
    AutoShowOnErrorChecked = NYXMainForm && NYXMainForm->GetConsoleAutoShow();
}

TNYXConsoleForm::~TNYXConsoleForm()
{
    // Reception stops first, while Queue, LogView and Widget still exist, since FormHide takes the
    // queued lines one last time. Below, Sink goes before Queue because its callback uses the
    // queue.
    FormHide();
    if (ProfileHeld)
    {
        try
        {
            SaveSettings();
        }
        catch (...)
        {
            // the profile's own errors are reported where it is written
        }
        NYXReleaseProfile();
    }
    Sink.reset();
    Queue.reset();
    Widget.reset();
    if (NYXConsoleForm == this)
        NYXConsoleForm = nullptr;
}

// --- the log ---

void TNYXConsoleForm::ReceiveLine(const ttstr &line)
{
    // Runs inside the queue's Take, so the Take within this FormHide returns at once and the outer
    // loop goes on; the remaining lines arrive here too and are dropped.
    if (!GetVisible())
    {
        // hidden without FormHide: stop receiving; the next show takes the last lines again
        FormHide();
        return;
    }
    LogView.AppendText(line, true);
    LogView.TrimText(NYXConsoleTrimLimit, NYXConsoleTrimKeep);
    if (NYXIsHeadless())
        CopyToStandardError(line + u"\n");
}

void TNYXConsoleForm::TakeQueuedLines()
{
    if (Queue)
        Queue->Take();
}

void TNYXConsoleForm::FormShow()
{
    if (Receiving)
        return;
    ttstr lines = NYXGetLastLogLines(NYXConsoleShownLines);
    LogView.SetText(lines);
    LogView.ScrollToBottom();
    if (NYXIsHeadless())
        CopyToStandardError(lines);
    // Leftovers of an earlier showing go before new lines are let in. The queue is published
    // before the callback is installed, so the first call finds it; FormHide undoes the two in
    // reverse.
    Queue->Clear();
    ReceivingQueue.store(Queue.get(), std::memory_order_release);
    NYXSetOnLogCallback(ConsoleLogCallback);
    Receiving = true;
}

void TNYXConsoleForm::FormHide()
{
    if (!Receiving)
        return;
    // Cleared before the last Take, so a ReceiveLine that finds the form hidden and calls back
    // here stops at the check above.
    Receiving = false;
    NYXSetOnLogCallback(nullptr);
    ReceivingQueue.store(nullptr, std::memory_order_release);
    Queue->Take(); // what was logged before the callback went
}

void TNYXConsoleForm::OnClose()
{
    // The settings must be in the profile before NYXSaveProfile, or the save would miss them.
    SaveSettings();
    NYXSaveProfile();
    Hide();
    FormHide();
    if (NYXMainForm)
        NYXMainForm->NotifyConsoleClosed();
}

// Writes the keys the constructor reads, so the two must change together. The auto-show choice is
// not among them; it goes to the main form when toggled.
void TNYXConsoleForm::SaveSettings()
{
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    vex_int l = 0, t = 0, w = 0, h = 0;
    GetBounds(l, t, w, h);
    profile->WriteInteger(Section, "left", l);
    profile->WriteInteger(Section, "top", t);
    profile->WriteInteger(Section, "width", w);
    profile->WriteInteger(Section, "height", h);
    profile->WriteStrings(Section, "exprhist", History.Save());
    profile->WriteInteger(Section, "stayontop", GetStayOnTop() ? 1 : 0);
    profile->WriteString(Section, "font", NYXEncodeLogFontRecord(LogFont));
}

// --- the combo box ---

ttstr TNYXConsoleForm::GetExpressionText() const
{
    // A pending replacement wins over the buffer, as the edit has not taken it yet. Either branch
    // yields a temporary string, kept alive by the reference until the method ends.
    const std::string &utf8 = EditReplacePending ? EditReplacement : std::string(Edit.data());
    ttstr text;
    if (!NYXFromSDLText(utf8.c_str(), text))
        return ttstr();
    return text;
}

void TNYXConsoleForm::ReplaceEdit(const std::string &utf8)
{
    // At most 4095 bytes are copied into the 4096-byte buffer, so at least one NUL always remains.
    std::string text = utf8.substr(0, std::min(utf8.size(), EditCapacity - 1));
    std::fill(Edit.begin(), Edit.end(), '\0');
    std::copy(text.begin(), text.end(), Edit.begin());
    // an active edit keeps its own copy: the next callback puts this one in, caret at its end
    EditReplacement = text;
    EditReplacePending = true;
    ExprSelStart = ExprSelLength = 0;
    Invalidate();
}

void TNYXConsoleForm::SetExpressionText(const ttstr &text)
{
    // Unchooses the history entry, so the next Up starts from the end of the list again.
    History.Edited();
    ReplaceEdit(NYXToSDLText(text));
}

void TNYXConsoleForm::SetExpressionSelection(vex_int start, vex_int length)
{
    ExprSelStart = start;
    ExprSelLength = std::max<vex_int>(0, length);
}

void TNYXConsoleForm::ExecButtonClick()
{
    ttstr expression = GetExpressionText();
    if (expression.IsEmpty())
        return;
    // Recorded before evaluation, so a failing expression can be recalled and corrected. The text
    // was read above because ReplaceEdit empties the edit.
    History.Record(expression);
    ReplaceEdit(std::string()); // the empty entry is chosen
    FocusEdit = true;
    NYXConsoleEvaluate(expression);
}

bool TNYXConsoleForm::ExprComboBoxKeyDown(vex_uint vk, bool shift, bool ctrl, bool alt)
{
    // Plain Up and Down are swallowed even when the history cannot move, which keeps them from the
    // edit.
    if ((vk == VkUp || vk == VkDown) && !shift)
    {
        ttstr text;
        if (History.Move(vk == VkUp ? -1 : +1, text))
            ReplaceEdit(NYXToSDLText(text)); // the caret lands at the end of the chosen text
        return true;
    }
    if ((vk == VkUp || vk == VkDown) && shift)
    {
        LogView.ScrollBy(vk == VkUp ? -1 : 1);
        return true;
    }
    if ((vk == VkC || vk == VkInsert) && ctrl)
    {
        // The edit's own selection has priority: only without one does the key copy the log's
        // selection; otherwise false leaves the key to the edit.
        if (ExprSelLength <= 0 && LogView.GetSelLength() > 0)
        {
            LogView.CopySelection();
            return true;
        }
        return false;
    }
    if (vk == VkF4 && shift)
    {
        // Goes through Command so that a click made while a frame is being drawn runs after that
        // frame.
        Command([] { RunControllerClick(&TNYXMainForm::ShowConsoleButtonClick); });
        return true;
    }
    (void)alt;
    return false;
}

// Only the sign of steps counts: 1 and 5 both scroll three rows up, and 0 does nothing.
void TNYXConsoleForm::MouseWheel(vex_int steps)
{
    if (steps < 0)
        LogView.ScrollBy(WheelRows);
    else if (steps > 0)
        LogView.ScrollBy(-WheelRows);
}

// --- the context menu ---

void TNYXConsoleForm::CopyMenuItemClick()
{
    LogView.CopySelection();
}

void TNYXConsoleForm::SelectAllMenuItemClick()
{
    LogView.SelectAll();
}

void TNYXConsoleForm::ShowOnTopMenuItemClick()
{
    SetStayOnTop(!GetStayOnTop());
}

void TNYXConsoleForm::SelectFontMenuItemClick()
{
    // The dialog works on a copy, so cancelling leaves the current font as it was.
    LOGFONTA font = LogFont;
    if (NYXChooseLogFont(font))
        SetLogFont(font);
}

void TNYXConsoleForm::AutoShowOnErrorMenuItemClick()
{
    AutoShowOnErrorChecked = !AutoShowOnErrorChecked;
    if (NYXMainForm)
        NYXMainForm->SetConsoleAutoShow(AutoShowOnErrorChecked);
}

void TNYXConsoleForm::SetLogFont(const LOGFONTA &font)
{
    LogFont = font;
    // Widget must already exist, which is why the constructor makes it before setting the font.
    Widget->SetFont(font);
    Invalidate();
}
