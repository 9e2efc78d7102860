// The pass-through draw device: every window's device unless a script gives it another. It serves one
// layer manager and passes the composed image of its primary layer, piece by piece and unchanged, to a
// drawer (platform/NYXDrawers.h) that puts it on the window surface. The drawer is chosen from the
// options "-usedb", "-dbstyle" and "-smoothzoom", the script's preferred drawer, whether the image is
// zoomed, and otherwise a short benchmark of the candidates.
//
// Scripts make such devices with the class PassThroughDrawDevice (a static member of Window).
#pragma once

#include "VEXNative.h"
#include "NYXDrawDevice.h"
#include "platform/NYXDrawers.h"

class tNYXPassThroughDrawDevice : public tNYXDrawDevice
{
public:
    tNYXPassThroughDrawDevice();

    // A second manager raises "\"passthrough\" device does not support layer manager more than 1".
    void AttachLayerManager(iNYXLayerManager *manager) override;
    // Discards the drawer; a new one is made when next needed.
    void SetOutputWindow(tNYXWindowSurface *surface, bool ismain) override;
    void SetOutputRect(const tNYXRect &rect) override;
    void OnLayerManagerResized(iNYXLayerManager *manager) override;
    void Show() override;
    void StartBitmapCompletion(iNYXLayerManager *manager) override;
    void DrawBitmapPiece(iNYXLayerManager *manager, vex_int x, vex_int y, const void *bits, const BITMAPINFO *info,
                         const tNYXRect &rect, vex_int type, vex_int opacity) override;
    void EndBitmapCompletion(iNYXLayerManager *manager) override;
    void SetUpdateRectOutline(bool flag) override;

    // The drawer is chosen again from the start ("recreate").
    void Recreate();
    void DiscardDrawer();
    tNYXDrawerType GetDrawerType() const { return DrawerType; }
    tNYXDrawer *GetDrawer() const { return Drawer; }
    vex_int GetPreferredDrawerType() const { return PreferredDrawerType; }
    void SetPreferredDrawerType(vex_int type) { PreferredDrawerType = static_cast<vex_uint8>(type); }

protected:
    ~tNYXPassThroughDrawDevice() override;

private:
    tNYXWindowSurface *TargetWindow = nullptr;
    bool IsMainWindow = false;
    tNYXDrawer *Drawer = nullptr;
    tNYXDrawerType DrawerType = dtNone;
    vex_uint8 PreferredDrawerType = dtNone;
    bool SourceSizeChanged = false;

    void MakeDrawer(vex_int type);
    void ChooseDrawer(bool zoomed, bool statechanged);
    void PrepareDrawer();
    void RunBenchmark(vex_int w, vex_int h);
};

// The option cache shared by pass-through devices, read again when the options changed.
void NYXReadDrawerOptions();
bool NYXGetUseDoubleBufferingOption();
tNYXDrawerType NYXGetDrawerStyleOption();

// The script class PassThroughDrawDevice.
class tVEXNC_PassThroughDrawDevice : public tVEXNativeClass
{
public:
    tVEXNC_PassThroughDrawDevice();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

class tVEXNI_PassThroughDrawDevice : public tVEXNativeInstance
{
public:
    ~tVEXNI_PassThroughDrawDevice() override;
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;
    tNYXPassThroughDrawDevice *GetDevice() const { return Device; }

private:
    tNYXPassThroughDrawDevice *Device = new tNYXPassThroughDrawDevice();
};

// A new class object (one reference for the caller).
tVEXNativeClass *NYXCreatePassThroughDrawDeviceClassObject();
// Makes the class a static member "PassThroughDrawDevice" of the class object cls (the Window class).
void NYXAddPassThroughDrawDeviceMember(tVEXNativeClass *cls, const vex_char *classname);
