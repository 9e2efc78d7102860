// The window form's relation to the user and to the other forms: closing (the script is asked first),
// modal showing, forms that take no activation (popups), the mouse cursor's states, the hint, text input
// with its attention point, and the key trap through which one form receives the keys of all.
#include "NYXWindowForm.h"

#include "NYXApplication.h"
#include "NYXEventIntf.h"
#include "NYXMainForm.h"
#include "NYXSystemControl.h"
#include "NYXTickCount.h"
#include "NYXWindowInputEvents.h"
#include "NYXWindowIntf.h"
#include "platform/NYXCursorFiles.h"
#include "platform/NYXPadInput.h"

#include <SDL.h>

#include <algorithm>

namespace {

// In the order the forms were entered, so the last element is the innermost modal form. A form has
// to leave this list before it is deleted, since the focus search dereferences the entries.
std::vector<TNYXWindowForm *> ModalForms;

// Compares pointers only, and gives null for a window that has no form, which callers must expect.
TNYXWindowForm *FormOf(tVEXNI_BaseWindow *w)
{
    for (TNYXWindowForm *f : TNYXWindowForm::GetForms())
        if (f->GetWindow() == w)
            return f;
    return nullptr;
}

// Every listed window's form, the latest first.
template <typename F>
void ForEachFormFromEnd(F f)
{
    // The callback returns true to stop the walk and false to go on to the next older window;
    // windows without a form are passed over.
    for (vex_int i = NYXGetWindowCount() - 1; i >= 0; i--)
        if (TNYXWindowForm *form = FormOf(NYXGetWindowListAt(i)))
            if (f(form))
                return;
}

} // namespace

// Keeps a form alive while it runs script code that may invalidate its window.
TNYXWindowForm::tBusy::tBusy(TNYXWindowForm *form) : Form(form)
{
    // Guards may be nested, as when a close happens inside a modal loop; only the end of the
    // outermost one can free the form.
    Form->Busy++;
}

TNYXWindowForm::tBusy::~tBusy()
{
    // The form may be gone after this, so a method that declares a guard must not touch its
    // members once the guard's scope has ended.
    if (--Form->Busy == 0 && Form->FreePending)
        delete Form;
}

void TNYXWindowForm::DetachAndFree(TNYXWindowForm *form)
{
    if (!form)
        return;
    // Detaching happens at once even for a busy form; only the deletion waits for the last guard.
    form->Detach();
    if (form->Busy > 0)
        form->FreePending = true;
    else
        delete form;
}

void NYXRemoveModalWindowForm(TNYXWindowForm *form)
{
    ModalForms.erase(std::remove(ModalForms.begin(), ModalForms.end(), form), ModalForms.end());
}

const std::vector<TNYXWindowForm *> &NYXGetModalWindowForms()
{
    return ModalForms;
}

bool TNYXWindowForm::IsPopup() const
{
    return GetVisible() && !Focusable && StayOnTop;
}

void NYXPostPopupHideEvents()
{
    ForEachFormFromEnd([](TNYXWindowForm *f) {
        if (f->IsPopup() && f->GetWindow())
            NYXPostWindowInputEvent(f->GetWindow(), 0, nyxwindowevents::tPopupHide{});
        // Returning false keeps the walk going, so every popup gets the event rather than just the
        // latest.
        return false;
    });
}

TNYXWindowForm *NYXFindKeyTrapper(TNYXWindowForm *except)
{
    TNYXWindowForm *found = nullptr;
    ForEachFormFromEnd([&](TNYXWindowForm *f) {
        // The walk runs from the end, so of several visible trapping forms the one with the latest
        // window gets the keys.
        if (f != except && f->GetTrapKey() && f->GetVisible()) {
            found = f;
            return true;
        }
        return false;
    });
    return found;
}

// --- visibility, enabled state, keyboard focus ---------------------------------------------------------

TNYXWindowForm *NYXFindNextFocusForm(const TNYXWindowForm *going)
{
    // Modal forms come first, innermost before outer, because the others are disabled while one is
    // shown. The second search requires an enabled, focusable form that is not minimised.
    const std::vector<TNYXWindowForm *> &modal = NYXGetModalWindowForms();
    for (auto it = modal.rbegin(); it != modal.rend(); ++it)
        if (*it != going && (*it)->GetVisible() && !(*it)->GetAwaitingIconicMark())
            return *it;
    TNYXWindowForm *found = nullptr;
    ForEachFormFromEnd([&](TNYXWindowForm *f) {
        if (f != going && f->GetVisible() && f->GetFocusable() && f->GetFormEnabled() && !f->GetFormMinimized() &&
            !f->GetAwaitingIconicMark())
            found = f;
        return found != nullptr;
    });
    return found;
}

void TNYXWindowForm::HideHandle()
{
    if (!Handle)
        return;
    // Asked before hiding, because a hidden window no longer has the keyboard. Focus is passed on
    // only if it was here, so hiding a background form does not pull it away from another.
    const bool focused = SDL_GetKeyboardFocus() == Handle;
    HideHere();
    if (focused)
        PassFocusOn();
}

void TNYXWindowForm::HideHere()
{
    if (!Handle)
        return;
    HiddenHere = true;
    IconicMarkDue = 0;
    SDL_HideWindow(Handle);
}

void NYXFocusNextWindowForm(const TNYXWindowForm *going)
{
    if (TNYXWindowForm *next = NYXFindNextFocusForm(going))
        NYXGiveWindowInputFocus(next->GetHandle());
}

void TNYXWindowForm::PassFocusOn()
{
    NYXFocusNextWindowForm(this);
}

void TNYXWindowForm::TakeFocusOnPress()
{
    TNYXWindowForm *target = this;
    // A press on a disabled form goes to the innermost modal form instead; if there is none, the
    // focus stays where it is.
    if (!Enabled) {
        const std::vector<TNYXWindowForm *> &modal = NYXGetModalWindowForms();
        target = modal.empty() ? nullptr : modal.back();
    }
    if (target && target->Handle && target->Focusable && SDL_GetKeyboardFocus() != target->Handle)
        NYXGiveWindowInputFocus(target->Handle);
}

void TNYXWindowForm::SetVisible(bool visible)
{
    if (!visible) {
        WithdrawIconified();
        HideHandle();
        return;
    }
    // A minimised form is not brought back by being made visible again, though its drawing and
    // text input are still refreshed below.
    if (Iconified) {
        // stays minimised
    } else if (Focusable) {
        SDL_ShowWindow(Handle);
    } else if (!GetVisible()) {
        // shown without taking the activation, and never raised by us
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        SDL_ShowWindow(Handle);
        // SDL hints are global, so this one is switched off again; otherwise the next focusable
        // form would also appear without activation.
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
    }
    InvalidateDrawing();
    AcquireImeControl();
}

void TNYXWindowForm::SetFormEnabled(bool enabled)
{
    // Leaving early on an unchanged value means that the release of the capture is posted only for
    // a real change.
    if (enabled == Enabled)
        return;
    Enabled = enabled;
    if (Window)
        NYXPostReleaseCaptureEvent(Window);
}

// --- closing ------------------------------------------------------------------------------------------

void TNYXWindowForm::CloseByRequest()
{
    // A close begun by the user is still waiting for its answer, and a second question would get
    // mixed up with it.
    if (ClosePending)
        return;
    // Declared before the try block so that it ends last: with FreePending set below, the form is
    // deleted only after InScriptClose has been reset.
    tBusy busy(this);
    InScriptClose = true;
    try {
        bool allowed = !NYXGetBreathing();
        iVEXDispatch2 *owner = Window ? Window->GetOwnerNoAddRef() : nullptr;
        if (allowed && owner && !ModalDone) {
            // Starts as a yes, so a script that never answers allows the closing. An answer given
            // during the immediate event arrives through OnCloseQueryCalled, which only stores it
            // here because InScriptClose is set.
            CloseAnswer = true;
            tVEXVariant yes(static_cast<vex_int32>(1));
            NYXPostEvent(owner, owner, ttstr(u"onCloseQuery"), 0, NYX_EPT_IMMEDIATE, 1, &yes);
            allowed = CloseAnswer;
        }
        if (allowed && Window) {
            tVEXNI_BaseWindow *w = Window;
            if (!GetFullScreenMode())
                HideHandle();
            w->ClearForm();
            // Cleared before the script object is invalidated, so code run by the invalidation
            // finds a form that no longer has a window.
            Window = nullptr;
            FreePending = true;
            if (iVEXDispatch2 *o = w->GetOwnerNoAddRef()) {
                // The extra reference keeps the script object alive through its own invalidation,
                // and the guard object releases it even when the invalidation throws.
                o->AddRef();
                struct tRelease
                {
                    iVEXDispatch2 *O;
                    ~tRelease() { O->Release(); }
                } release{o};
                o->InvalidateMember(0, nullptr, nullptr, o);
            }
        } else if (allowed && InModal) {
            // Reached only by a form that has no window; ending the modal loop is all that is left
            // to do.
            ModalDone = true;
        }
    } catch (...) {
        // Left set, it would make the answer to a later user's close look like one for this
        // request, and the answer would only be stored.
        InScriptClose = false;
        throw;
    }
    InScriptClose = false;
}

void TNYXWindowForm::CloseByUser()
{
    if (NYXGetBreathing())
        return;
    if (Window && Window->GetOwnerNoAddRef() && !ModalDone) {
        // Unlike CloseByRequest this does not wait: the question goes out as an input event,
        // ClosePending marks it as open, and OnCloseQueryCalled carries out the answer later.
        NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tClose{});
        ClosePending = true;
        if (NYXMainForm)
            NYXMainForm->NotifyCloseRequested();
        return;
    }
    if (InModal)
        ModalDone = true;
}

void TNYXWindowForm::OnCloseQueryCalled(bool answer)
{
    // During CloseByRequest the answer is only recorded, since that method acts on it when the
    // event returns.
    if (InScriptClose) {
        CloseAnswer = answer;
        return;
    }
    // A refusal must clear the mark, or CloseByRequest would go on ignoring every later request.
    if (!answer) {
        ClosePending = false;
        return;
    }
    tBusy busy(this);
    // A modal form is not hidden here, because ShowWindowAsModal does that on its way out, after
    // enabling the other forms.
    if (InModal)
        ModalDone = true;
    else
        HideHandle();
    ClosePending = false;
    // No window is left to show this form again, so it is freed when the guard ends.
    if (!Window) {
        FreePending = true;
        return;
    }
    // Only the main window loses its script object by being closed by the user; any other window
    // is merely hidden and can be shown again.
    if (NYXIsMainWindow(Window)) {
        tVEXNI_BaseWindow *w = Window;
        if (iVEXDispatch2 *o = w->GetOwnerNoAddRef()) {
            o->AddRef();
            o->InvalidateMember(0, nullptr, nullptr, o);
            o->Release();
        }
        Window = nullptr;
    }
}

// --- modal showing ------------------------------------------------------------------------------------

void TNYXWindowForm::ShowWindowAsModal()
{
    // The modal loop runs script code that may free this form, while the clean-up below still
    // needs its members.
    tBusy busy(this);
    ModalDone = false;
    InModal = true;
    if (std::find(ModalForms.begin(), ModalForms.end(), this) == ModalForms.end())
        ModalForms.push_back(this);
    // every other form is disabled while this one is shown modally
    std::vector<TNYXWindowForm *> disabled;
    // Only forms that were enabled are noted, which makes nesting work: if B is modal over A and C
    // over B, C disables and later enables B alone, and A stays disabled until B ends.
    for (TNYXWindowForm *f : GetForms())
        if (f != this && f->GetFormEnabled()) {
            f->SetFormEnabled(false);
            disabled.push_back(f);
            if (f->Handle && f->GetVisible())
                SDL_SetWindowModalFor(Handle, f->Handle);
        }
    auto leave = [&] {
        // A noted form may have been deleted during the loop, so its pointer is looked up in the
        // list of living forms before it is used.
        for (TNYXWindowForm *f : disabled)
            if (std::find(GetForms().begin(), GetForms().end(), f) != GetForms().end())
                f->SetFormEnabled(true);
        NYXRemoveModalWindowForm(this);
        InModal = false;
        // Hiding comes last because it passes the focus on: by now the other forms are enabled
        // again and this one is off the modal list, so the search can find the right successor.
        HideHandle();
    };
    try {
        SetVisible(true);
        if (Focusable)
            SDL_RaiseWindow(Handle);
        if (NYXGetFullScreenForm())
            NYXPostRestackWindowForms();
        // The loop runs while this returns true, so it ends when the form is done, has lost its
        // window or waits to be freed.
        NYXRunModalLoop([this] { return !ModalDone && Window && !FreePending; });
    } catch (...) {
        // The same clean-up runs on an exception; without it the other forms would stay disabled.
        leave();
        throw;
    }
    leave();
}

// --- cursor -------------------------------------------------------------------------------------------

void TNYXWindowForm::ApplyCursor(vex_int cursor)
{
    // Remembered even when the cursor on screen is left alone because the mouse is over another of
    // the program's windows.
    PaintBoxCursor = cursor;
    SDL_Window *focus = SDL_GetMouseFocus();
    if (!focus || focus == Handle)
        NYXSetScreenCursor(cursor);
}

void TNYXWindowForm::SetMouseCursor(vex_int cursor)
{
    // While the cursor is hidden or forced visible, the new one is only stored in CurrentCursor
    // and applied when that state ends.
    if (cursor != PaintBoxCursor && MouseCursorState == 0 && !ForceMouseCursorVisible)
        ApplyCursor(cursor);
    CurrentCursor = cursor;
}

void TNYXWindowForm::SetDefaultMouseCursor()
{
    if (PaintBoxCursor != 0 && MouseCursorState == 0 && !ForceMouseCursorVisible)
        ApplyCursor(0);
    CurrentCursor = 0;
}

void TNYXWindowForm::SetMouseCursorState(vex_int state)
{
    if (MouseCursorState == 0 && state != 0) {
        if (!ForceMouseCursorVisible)
            ApplyCursor(-1);
    } else if (MouseCursorState != 0 && state == 0) {
        if (!ForceMouseCursorVisible)
            ApplyCursor(CurrentCursor);
    }
    // The position is taken only on entering state 1, so repeated calls do not move the reference
    // point that RestoreMouseCursor compares with.
    if (state == 1 && MouseCursorState != 1)
        GetClientCursor(TempHideX, TempHideY);
    MouseCursorState = state;
}

void TNYXWindowForm::RestoreMouseCursor()
{
    if (MouseCursorState != 1)
        return;
    vex_int x, y;
    GetClientCursor(x, y);
    // Any difference is enough: hidden at (100, 80), the cursor returns once the mouse is at (101,
    // 80).
    if (x != TempHideX || y != TempHideY)
        SetMouseCursorState(0);
}

void TNYXWindowForm::SetForceMouseCursorVisible(bool force)
{
    if (force == ForceMouseCursorVisible)
        return;
    ForceMouseCursorVisible = force;
    // Forcing shows the default cursor 0. Ending it goes back to what the state asks for, which
    // may have changed in the meantime: the current cursor in state 0, else -1.
    if (force)
        ApplyCursor(0);
    else
        ApplyCursor(MouseCursorState == 0 ? CurrentCursor : -1);
}

void TNYXWindowForm::SetHintText(const ttstr &text)
{
    if (!Window)
        return;
    HintText = text;
    if (Overlay)
        Overlay->SetHintText(text);
}

// --- text input ---------------------------------------------------------------------------------------

void TNYXWindowForm::SetImeMode(vex_int mode)
{
    if (!Window)
        return;
    const bool wasopen = ImeMode >= 2;
    // Modes 2 to 11 are kept and anything else becomes 1, so 12 or a negative number counts as
    // closed.
    ImeMode = (mode >= 2 && mode <= 11) ? mode : 1;
    // A closed mode cannot close the player's input method here (stopping SDL's text input would also stop
    // the typed characters), but the word being composed is dropped: the input method starts anew.
    if (wasopen && ImeMode < 2 && CompositionText.GetLen() > 0) {
        SetComposition(ttstr(), 0);
        if (NYXReadWindowInputOptions().ControlIme && GetWindowActive())
            SDL_StopTextInput(); // AcquireImeControl starts it again
    }
    AcquireImeControl();
}

void TNYXWindowForm::SetAttentionPoint(vex_int x, vex_int y, const ttstr &facename, vex_int height)
{
    if (!Window)
        return;
    vex_int ox, oy;
    // The caller's point is relative to the drawing area and is stored relative to the window: x
    // 10 with an origin of 5 becomes 15.
    GetPaintBoxOrigin(ox, oy);
    AttentionX = x + ox;
    AttentionY = y + oy;
    AttentionPointEnabled = true;
    AttentionFace = facename;
    AttentionHeight = height;
    AcquireImeControl();
}

void TNYXWindowForm::AcquireImeControl()
{
    if (!Window || !GetWindowActive())
        return;
    // This form is excluded from the search, so target differs from this only when another form
    // traps the keys.
    TNYXWindowForm *target = NYXFindKeyTrapper(this);
    if (!target)
        target = this;
    if (!NYXReadWindowInputOptions().ControlIme)
        return;
    SDL_StartTextInput();
    SDL_Rect rect{0, 0, 0, 0};
    // If another form traps the keys or no point is set, the rectangle stays empty, but text input
    // has been started all the same.
    if (target->ImeMode >= 2 && target->AttentionPointEnabled && target == this) {
        // The height may be negative, as font heights can be, and 0 falls back to 12: a height of
        // -16 at (15, 40) gives a rectangle one wide and 16 high, ending at (16, 56).
        const vex_int h = AttentionHeight != 0 ? std::abs(AttentionHeight) : 12;
        rect = SDL_Rect{static_cast<int>(AttentionX), static_cast<int>(AttentionY), 1, static_cast<int>(h)};
    }
    TextInputRect = tNYXRect{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
    SDL_SetTextInputRect(&rect);
}

void TNYXWindowForm::ReleaseImeControl()
{
    SetComposition(ttstr(), 0);
    // The keyboard may be with another window of ours already (a tool form takes typed characters too).
    SDL_Window *focus = SDL_GetKeyboardFocus();
    if (NYXReadWindowInputOptions().ControlIme && (!focus || focus == Handle))
        SDL_StopTextInput();
}

// --- key trap -----------------------------------------------------------------------------------------

void TNYXWindowForm::SetTrapKey(bool b)
{
    TrapKey = b;
    // Switching the trap on starts afresh even if it was on already, so keys are held back until
    // RouteKeyToTrapper sees a fresh start.
    if (b)
        TrapStarted = TrapForwarding = false;
}

// The message performed on the trapping form, which then handles it as its own.
void TNYXWindowForm::PerformTrapped(const SDL_Event &e)
{
    tBusy busy(this);
    // While this is set, both routing methods return false for this form, so it handles the event
    // itself instead of routing it to itself without end.
    TrapForwarding = true;
    try {
        HandleInputEvent(e);
    } catch (...) {
        TrapForwarding = false;
        throw;
    }
    TrapForwarding = false;
}

bool TNYXWindowForm::RouteKeyToTrapper(const SDL_Event &e)
{
    if (TrapForwarding)
        return false;
    // The search excludes no form, so the trapper can be this very form; it then gets the event
    // through PerformTrapped like any other.
    TNYXWindowForm *trapper = NYXFindKeyTrapper();
    if (!trapper)
        return false;
    // PerformTrapped's own guard ends when it returns, and TrapStarted is still written after
    // that, so the trapper has to be held here as well.
    tBusy busy(trapper);
    // passing on starts with the first key down, or after the first key up (which is not passed)
    if (e.type == SDL_KEYDOWN)
        trapper->TrapStarted = true;
    // If the trap is set while Enter is held down, the release of Enter is swallowed here and
    // passing on begins with the event after it.
    if (trapper->TrapStarted)
        trapper->PerformTrapped(e);
    if (e.type == SDL_KEYUP)
        trapper->TrapStarted = true;
    // True means that the event is used up, whether it was passed on or swallowed, and the caller
    // must not handle it again.
    return true;
}

bool TNYXWindowForm::RouteTextToTrapper(const SDL_Event &e)
{
    if (TrapForwarding)
        return false;
    TNYXWindowForm *trapper = NYXFindKeyTrapper();
    if (!trapper)
        return false;
    // Text never starts the passing by itself; before the first key event has done so, it is
    // dropped but still reported as taken.
    if (trapper->TrapStarted)
        trapper->PerformTrapped(e);
    return true;
}
