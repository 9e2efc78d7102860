// The layer manager: one per primary layer. It sits between the layer tree of a window and the window's
// draw device: it gathers the areas of the primary layer that must be composed again, composes them
// through its own drawable into pieces for the device, routes mouse and key input into the tree (hit
// test, capture, the layer under the mouse, focus, modal layers) and passes cursor, hint, input-method
// and attention-point requests of layers on to the device.
//
// Draw devices (which may be plug-ins) see it through the C table iNYXLayerManager of wyfr/plugin.h;
// core code calls this class. Everything runs on the main thread.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "NYXComplexRect.h"
#include "NYXDrawable.h"
#include "NYXLayerTypes.h"
#include "wyfr/plugin.h"

#include <vector>

class tVEXNI_BaseLayer;
class tVEXNI_BaseWindow;
class tNYXBaseBitmap;

// Mouse buttons and shift-state bits as delivered to the manager.
constexpr vex_uint8 NYX_MB_LEFT = 0, NYX_MB_RIGHT = 1, NYX_MB_MIDDLE = 2;
constexpr vex_uint32 NYX_SS_SHIFT = 1, NYX_SS_ALT = 2, NYX_SS_CTRL = 4, NYX_SS_LEFT = 8, NYX_SS_RIGHT = 16,
                     NYX_SS_MIDDLE = 32, NYX_SS_DOUBLE = 64, NYX_SS_REPEAT = 128;

// The manager's update region collapses to its bound when it holds more rectangles than this.
constexpr std::size_t NYXLayerManagerRegionLimit = 300;

class tNYXLayerManager final : public iNYXLayerManager, public tNYXDrawable
{
public:
    // Starts with one reference, held by the primary layer that makes it.
    explicit tNYXLayerManager(tVEXNI_BaseWindow *window);
    tNYXLayerManager(const tNYXLayerManager &) = delete;
    tNYXLayerManager &operator=(const tNYXLayerManager &) = delete;

    // The manager behind a table pointer handed out by this class (every manager is one of these).
    static tNYXLayerManager *FromInterface(iNYXLayerManager *lm);
    iNYXLayerManager *GetInterface() { return this; }

    // --- The operations of the table, in slot order ---------------------------------------------------
    void AddRef();
    // The last reference destroys the manager.
    void Release();
    void SetDeviceValue(vex_int value) { DeviceValue = value; }
    vex_int GetDeviceValue() const { return DeviceValue; }
    // False without a primary layer.
    bool GetPrimarySize(vex_int &width, vex_int &height);
    tVEXNI_BaseLayer *GetPrimaryLayer() const { return PrimaryLayer; }
    tVEXNI_BaseLayer *GetFocusedLayer() const { return FocusedLayer; }
    void SetFocusedLayer(tVEXNI_BaseLayer *layer) { MoveFocusTo(layer, false); }
    // Coordinates are the primary layer's.
    void DeliverClick(vex_int x, vex_int y);
    void DeliverDoubleClick(vex_int x, vex_int y);
    void DeliverMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags);
    void DeliverMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags);
    void DeliverMouseMove(vex_int x, vex_int y, vex_uint32 flags);
    void ReleaseCapture();
    void DeliverMouseLeftWindow();
    void DeliverKeyDown(vex_int key, vex_uint32 shift);
    void DeliverKeyUp(vex_int key, vex_uint32 shift);
    void DeliverKeyPress(char16_t key);
    void DeliverWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y);
    void RefreshMouseTarget();
    void SetOutputLayerType(tNYXLayerType type) { OutputLayerType = type; }
    // Clipped to the primary layer; adds to the update region and asks the device for an update.
    void InvalidateArea(const tNYXRect &rect);
    // Composes the update region into the draw device (between its start and end of completion).
    void CompositeUpdates();
    void LogLayerTree();

    // --- The drawable given to the primary layer ------------------------------------------------------
    tNYXBaseBitmap *ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea) override;
    tNYXLayerType GetSurfaceType() override { return OutputLayerType; }
    void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea, tNYXLayerType type,
                         vex_int opacity) override;
    tNYXBaseBitmap *ProvideBlockBitmap(vex_int width, vex_int height, tNYXRect &bmpArea) override;
    tNYXBaseBitmap *ProvideBlockInPlace(const tNYXRect &rect, vex_int parity, tNYXRect &bmpArea) override;

    // --- Operations used by layers --------------------------------------------------------------------
    tVEXNI_BaseWindow *GetWindow() const { return Window; }
    // The window's draw device, or null (no window, or a window without one).
    iNYXDrawDevice *GetDrawDevice() const;
    // Makes layer primary (any former one detached first): visible at opacity 255, the region cleared.
    void BindPrimary(tVEXNI_BaseLayer *layer);
    void UnbindPrimary();
    // layer was hidden, disabled or taken out of its parent: modal entries, the layer under the mouse and
    // the focus leave its subtree.
    void NotifyLayerUnavailable(tVEXNI_BaseLayer *layer);
    // layer leaves the tree: as above, the tree list goes stale and a capture inside it is released.
    void NotifyLayerGone(tVEXNI_BaseLayer *layer);
    // The depth-first tree list is stale (a layer joined, left or moved).
    void InvalidateLayerList() { AllLayersValid = false; }
    // The tree in drawing order (pre-order from the primary layer), rebuilt when stale; every layer's
    // TreeIndex is its position.
    const std::vector<tVEXNI_BaseLayer *> &GetAllLayers();
    // Primary-layer areas to compose again. Each addition collapses the region to its bound above 300
    // rectangles and asks the device for an update.
    void QueueUpdateRect(const tNYXRect &rect);
    void QueueUpdateRegion(const tNYXComplexRect &region);
    tNYXComplexRect &GetUpdateRegion() { return UpdateRegion; }
    // The primary layer changed size.
    void PrimaryResized();
    // The cover rectangles of the tree must be computed again before the next draw.
    void SetExcludeRectsStale() { ExcludeRectsStale = true; }
    bool GetExcludeRectsStale() const { return ExcludeRectsStale; }
    void RefreshExcludeRects();

    // Cursor and hint of a layer: applied only for the capture layer or, without one, the layer under the
    // last mouse position. A cursor of 0 is the default cursor.
    void SetCursorForLayer(tVEXNI_BaseLayer *layer, vex_int cursor);
    void SetHintForLayer(tVEXNI_BaseLayer *layer, const ttstr &hint);
    // The mouse position in primary-layer coordinates (0, 0 without a device).
    void GetCursorPos(vex_int &x, vex_int &y);
    void SetCursorPos(vex_int x, vex_int y);
    vex_int GetLastMouseX() const { return LastMouseX; }
    vex_int GetLastMouseY() const { return LastMouseY; }

    // Focus. MoveFocusTo answers false when the layer cannot take the focus or already has it; a change
    // of focus from inside a focus change raises NYXCannotChangeFocusInProcessingFocus.
    bool MoveFocusTo(tVEXNI_BaseLayer *layer, bool forward);
    tVEXNI_BaseLayer *FocusPrev();
    tVEXNI_BaseLayer *FocusNext();
    bool GetInFocusChange() const { return InFocusChange; }
    // The focused layer's attention point or input-method mode changed.
    void AttentionPointChanged(tVEXNI_BaseLayer *layer);
    void ImeModeChanged(tVEXNI_BaseLayer *layer);

    // Modal layers: the last one set is the current one; layers outside it are blocked.
    void SetMode(tVEXNI_BaseLayer *layer);
    void RemoveMode(tVEXNI_BaseLayer *layer);
    tVEXNI_BaseLayer *GetCurrentModalLayer() const { return ModalLayers.empty() ? nullptr : ModalLayers.back(); }
    // There is a current modal layer and layer is neither it nor inside it.
    bool IsDisabledByMode(const tVEXNI_BaseLayer *layer) const;

    // Changes of the effective enabled state are batched: the first Enter records every layer's
    // node-enabled state, the last Leave fires onNodeEnabled / onNodeDisabled where it changed.
    void EnterEnabledLock();
    void LeaveEnabledLock();
    // Enter and Leave around a scope; Leave runs also when the scope raises (the first error goes on).
    class tEnabledLock
    {
    public:
        explicit tEnabledLock(tNYXLayerManager *manager);
        ~tEnabledLock() noexcept(false);
        tEnabledLock(const tEnabledLock &) = delete;
        tEnabledLock &operator=(const tEnabledLock &) = delete;

    private:
        tNYXLayerManager *Manager;
        int Exceptions;
    };

    // The front-most layer at (x, y) of the primary layer (null also when a disabled layer is hit and
    // includedisabled is false); excluded is skipped as a hit.
    tVEXNI_BaseLayer *GetMostFrontLayerAt(vex_int x, vex_int y, bool includedisabled = false,
                                          tVEXNI_BaseLayer *excluded = nullptr);
    tVEXNI_BaseLayer *GetCaptureLayer() const { return CaptureLayer; }
    tVEXNI_BaseLayer *GetEnteredLayer() const { return EnteredLayer; }
    vex_int GetRefCount() const { return RefCount; }
    tNYXBaseBitmap *GetWorkBitmap() const { return WorkBitmap; }

    // The window is going: its managers let go of the layers they remember for input (capture, the layer
    // under the mouse, focus, modal layers) without events. Each holds its layer's object, and the layer
    // holds its manager: kept, they would keep each other alive once the window can give no more input.
    static void ForgetInputLayersOf(const tVEXNI_BaseWindow *window);

private:
    ~tNYXLayerManager();

    vex_int RefCount = 1;
    tVEXNI_BaseWindow *Window;
    vex_int DeviceValue = 0;
    tNYXBaseBitmap *WorkBitmap = nullptr;
    // The device's picture when the device lets the primary layer compose into it, else null.
    tNYXBaseBitmap *DevicePicture() const { return DevicePicture(GetDrawDevice()); }
    // The same for the device dd (the manager's).
    tNYXBaseBitmap *DevicePicture(iNYXDrawDevice *dd) const;
    // The device's picture when it holds rect and areas starting on columns of the parity of `first`
    // begin there on the 8-byte alignment of a work bitmap's rows (the blends pair pixels by their
    // address), else null.
    tNYXBaseBitmap *PictureHolding(const tNYXRect &rect, vex_int first) const;
    // Where the primary layer composes several bands before they go to the device one by one.
    tNYXBaseBitmap *BlockBitmap = nullptr;
    tNYXLayerType OutputLayerType = ltOpaque;
    tVEXNI_BaseLayer *CaptureLayer = nullptr;
    tVEXNI_BaseLayer *EnteredLayer = nullptr;
    std::vector<tVEXNI_BaseLayer *> ModalLayers;
    tVEXNI_BaseLayer *FocusedLayer = nullptr;
    tVEXNI_BaseLayer *PrimaryLayer = nullptr;
    std::vector<tVEXNI_BaseLayer *> AllLayers;
    bool AllLayersValid = false;
    tNYXComplexRect UpdateRegion;
    bool InFocusChange = false;
    bool ExcludeRectsStale = true;
    vex_int LastMouseX = -1, LastMouseY = -1;
    bool CaptureReleased = false;
    bool InCursorUpdate = false;
    vex_int EnabledLockCount = 0;

    void AddToUpdateRegion(const tNYXRect &rect);
    void AddToUpdateRegion(const tNYXComplexRect &region);
    void AfterUpdateRegionAddition();
    tVEXNI_BaseLayer *GetEventTarget(vex_int x, vex_int y);
    void ApplyCursorAndHint(tVEXNI_BaseLayer *layer);
    void SetEnteredLayer(tVEXNI_BaseLayer *layer);
    void LeaveEnteredLayer();
    void RemoveModalEntriesIn(tVEXNI_BaseLayer *layer);
    // The first focusable layer in the focus chain after root's subtree (tree order, wrapping), or null.
    tVEXNI_BaseLayer *FindFocusableAfter(tVEXNI_BaseLayer *root);
    void RefreshImeAndAttention();
    bool CanTakeFocus(tVEXNI_BaseLayer *layer) const;
    void ToLocal(tVEXNI_BaseLayer *layer, vex_int &x, vex_int &y) const;
};
