// A window that shows nothing: the native half of script Window objects until windows with a form exist,
// and the window of tests. It owns a headless draw device (made at construction, destroyed at
// invalidation), keeps the device's destination rectangle at the primary layer's size (so window and
// layer coordinates are the same), runs queued updates through the device and records what the device
// asks of it.
#pragma once

#include "VEXNative.h"
#include "NYXHeadlessDrawDevice.h"
#include "NYXWindowIntf.h"

#include <string>
#include <vector>

class tVEXNI_HeadlessWindow : public tVEXNI_BaseWindow
{
public:
    tVEXNI_HeadlessWindow();
    ~tVEXNI_HeadlessWindow() override;

    // Any parameters are accepted; owner is the window object (may be null for native use).
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    // Drops queued events and updates of the window and destroys the device.
    void Invalidate() override;
    // The device's update, then its show.
    void DeliverUpdate() override;

    tNYXHeadlessDrawDevice *GetHeadlessDevice() const { return Device; }
    iNYXWindow *GetWindowInterface() { return &Interface; }
    // What the device asked of the window, one line each ("RequestUpdate", "SetMouseCursor 3" ...).
    const std::vector<std::string> &GetRequests() const { return Requests; }
    void ClearRequests() { Requests.clear(); }
    // The mouse position the device reads and moves (drawing-area coordinates).
    vex_int CursorX = 0, CursorY = 0;

private:
    struct tInterface : iNYXWindow
    {
        tVEXNI_HeadlessWindow *Self;
    } Interface;
    tNYXHeadlessDrawDevice *Device = nullptr;
    std::vector<std::string> Requests;

    static const tNYXWindowTable Table;
    static tVEXNI_HeadlessWindow *From(iNYXWindow *w) { return static_cast<tInterface *>(w)->Self; }
    void FitOutputRect();
};

// The script class "Window" of the headless window: `new Window()`.
class tVEXNC_HeadlessWindow : public tVEXNativeClass
{
public:
    tVEXNC_HeadlessWindow();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new Window class object (one reference for the caller).
tVEXNativeClass *NYXCreateHeadlessWindowClassObject();
// Publishes the class as "Window" in a command-line host.
class tVEXCommandLineHost;
void NYXAddHeadlessWindowToCommandLineHost(tVEXCommandLineHost &host);
