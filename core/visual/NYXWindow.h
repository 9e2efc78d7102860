// The native half of a script Window that shows on screen: the listed window with its form.
#pragma once

#include "NYXWindowIntf.h"

class TNYXWindowForm;
class iNYXWindowForm;

class tVEXNI_Window : public tVEXNI_BaseWindow
{
public:
    tVEXNI_Window();
    ~tVEXNI_Window() override;
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    void Invalidate() override;

    bool GetWindowActive() override;
    void ResetDrawDevice() override;
    bool CanDeliverEvents() override;
    void NotifyPictureResized() override;
    void ClearForm() override { Form = nullptr; }
    vex_int GetDefaultImeMode() override;

    // The form as core/visual sees it; the forms see the whole TNYXWindowForm (defined there).
    iNYXWindowForm *GetFormIntf() const { return Form; }
    TNYXWindowForm *GetForm() const;
    iNYXWindow *GetWindowInterface() { return &Interface; }

    // The answer of the default onCloseQuery: true lets the window close after the question.
    void OnCloseQueryCalled(bool canclose);
    // The controller's 50 ms step.
    void Tick();
    // The window's form is the one in full screen: changes of its frame are refused.
    void CheckNotFullScreenProperty() const;
    void CheckNotFullScreenMethod() const;
    void ShowModal();
    // The window's shape: the pixels of the primary layer's image with alpha at threshold or above
    // (NYXWindowHasNoLayer without one).
    void SetMaskRegion(vex_uint32 threshold);
    // Both parts above 0, else NYXInvalidParam and nothing changes.
    void SetZoom(vex_int numer, vex_int denom);
    void Update();
    void Close();
    void PostInputEvent(const ttstr &name, iVEXDispatch2 *params);

    struct tInterface : iNYXWindow
    {
        tVEXNI_Window *Self;
    };

private:
    tInterface Interface;
    static const tNYXWindowTable Table;
    iNYXWindowForm *Form = nullptr;
};

// The script class "Window" (one reference for the caller).
tVEXNativeClass *NYXCreateWindowClassObject();
vex_int32 NYXGetWindowClassID();
class tVEXCommandLineHost;
void NYXAddWindowToCommandLineHost(tVEXCommandLineHost &host);
