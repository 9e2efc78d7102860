// The native half of every script Layer: one node of a window's layer tree. The primary layer is the
// root; every layer of a tree references the tree's layer manager. A layer is a rectangle in its
// parent's coordinates showing part of its main image (32-bit), with an optional province image (8-bit,
// one region number per pixel). Every visible change travels up the tree as an update; the manager
// composes the gathered areas through the layers' drawing code into its window's draw device.
//
// The class is written in several files, one per area; each area keeps its members in its own section
// below. Everything runs on the main thread; script handlers run inside tree operations (events are
// delivered at once), so child lists are walked with the safe walk of tVoidObjectList.
#pragma once

#include "NYXEventHooks.h"
#include "VEXNative.h"
#include "VEXString.h"
#include "VEXVariant.h"
#include "NYXBaseBitmap.h"
#include "NYXComplexRect.h"
#include "NYXDrawable.h"
#include "NYXLayerTypes.h"
#include "NYXObjectList.h"

#include <memory>
#include <vector>

class tNYXLayerManager;
struct tNYXLayerTransState;
class tNYXScanLineProviderForBaseBitmap;
class tVEXNI_BaseWindow;
struct tNYXGLGammaAdjustData;

// The ID of the script class "Layer" (registered under that name on first use).
vex_int32 NYXGetLayerClassID();

// The blend type a layer shows to its parent (operation mode omAuto): the display type for the blending
// types, ltOpaque for binder, opaque, effect, filter and unknown values.
tNYXLayerType NYXGetBlendTypeOfLayerType(tNYXLayerType type);
// The name of a layer type as the tree dump prints it ("unknown" for other values).
const char *NYXGetLayerTypeName(vex_int type);

class tVEXNI_BaseLayer : public tVEXNativeInstance, public tNYXDrawable, public tNYXCompactEventCallbackIntf
{
public:
    tVEXNI_BaseLayer();
    ~tVEXNI_BaseLayer() override;
    tVEXNI_BaseLayer(const tVEXNI_BaseLayer &) = delete;
    tVEXNI_BaseLayer &operator=(const tVEXNI_BaseLayer &) = delete;

    // ======================================================================================= --- tree
    // (NYXLayerTree.cpp) lifecycle, parent and children, order, visibility, opacity, type, dump.

    // Script construction: (window, parent or null). Fewer than 2 parameters: -1004; a first parameter
    // without a Window instance raises NYXSpecifyWindow, a parent without a Layer instance
    // NYXSpecifyLayer.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    // The same from native code (tests, the windows of other code): parent null makes a primary layer
    // with its own layer manager bound to the window. owner may be null.
    void ConstructLayer(tVEXNI_BaseWindow *window, tVEXNI_BaseLayer *parent, iVEXDispatch2 *owner);
    // Leaves the tree, parts the children, drops the manager, images and cache; posts nothing afterwards.
    void Invalidate() override;
    // From level 10 on, a cache no user holds is freed.
    void OnCompact(vex_int level) override;
    // Registers OnCompact with the event system once (first need).
    void RegisterCompactHook();

    iVEXDispatch2 *GetOwnerNoAddRef() const { return Owner; }
    bool IsShutdown() const { return Shutdown; }
    tNYXLayerManager *GetManager() const { return Manager; }
    // The window of the manager, or null.
    tVEXNI_BaseWindow *GetWindow() const;
    // The window object given at construction.
    const tVEXVariantClosure &GetWindowObject() const { return WindowObject; }
    bool IsPrimary() const;

    tVEXNI_BaseLayer *GetParent() const { return Parent; }
    // NYXCannotSetParentSelf for this layer or one of its descendants,
    // NYXCannotMoveToUnderOtherPrimaryLayer for a layer of another manager. Null parts the layer.
    void SetParent(tVEXNI_BaseLayer *parent);
    void Part();
    // List maintenance of SetParent and Part.
    void AddChild(tVEXNI_BaseLayer *child);
    void RemoveChild(tVEXNI_BaseLayer *child);
    // layer is the parent, the parent's parent, and so on.
    bool IsAncestor(const tVEXNI_BaseLayer *layer) const;
    bool IsAncestorOrSelf(const tVEXNI_BaseLayer *layer) const { return layer == this || IsAncestor(layer); }
    // The ancestor-or-self of this layer whose parent is `ancestor`, or null.
    tVEXNI_BaseLayer *GetAncestorChild(tVEXNI_BaseLayer *ancestor);
    // Swaps this layer and target in the tree (with their children when alsochildren).
    void Exchange(tVEXNI_BaseLayer *target, bool alsochildren = false);
    // The child list (null slots included; walk it with ForEach).
    tVoidObjectList &GetChildrenList() { return Children; }
    // The number of non-null children (compacts the list when it is not being walked).
    vex_int GetCount();
    // The non-null child at index, or null.
    tVEXNI_BaseLayer *GetChildAt(vex_int index);
    // Calls f(tVEXNI_BaseLayer *) for every child, safe against changes made by f.
    template <typename F> void ForEachChild(F &&f)
    {
        Children.ForEach([&](void *p) { f(static_cast<tVEXNI_BaseLayer *>(p)); });
    }
    // The script Array of the children's owner objects (cached; no reference for the caller).
    iVEXDispatch2 *GetChildrenArrayObjectNoAddRef();
    // The children array, order indices and the manager's tree list are stale.
    void NotifyChildrenChanged();
    // Marks this layer's drawing caches stale (a child was added, removed, moved, resized, shown, hidden
    // or changed opacity, or this layer's type changed): visible-children count, draw regions, covers.
    void SetDrawCachesStale();
    // The number of children that are visible with an opacity above 0 (recomputed when stale).
    vex_int GetVisibleChildrenCount();

    // Order among siblings.
    vex_int GetOrderIndex();
    void SetOrderIndex(vex_int index);
    void BringToBack();
    void BringToFront();
    void MoveBefore(tVEXNI_BaseLayer *sibling);
    void MoveBehind(tVEXNI_BaseLayer *sibling);
    vex_int GetAbsoluteOrderIndex();
    void SetAbsoluteOrderIndex(vex_int value);
    bool GetAbsoluteOrderMode() const { return AbsoluteOrderMode; }
    void SetAbsoluteOrderMode(bool on);
    // Position in the manager's depth-first list (0 without a manager).
    vex_int GetTreeIndex();
    void SetTreeIndex(vex_int index) { TreeIndex = index; }
    // Pre-order walk of the subtree (for the manager's tree list): numbers each layer from counter.
    void BuildTreeList(vex_int &counter, std::vector<tVEXNI_BaseLayer *> &list);
    tVEXNI_BaseLayer *GetPrevInTree(bool loop);
    tVEXNI_BaseLayer *GetNextInTree(bool loop);

    bool GetVisible() const { return Visible; }
    void SetVisible(bool visible);
    // This layer and every ancestor visible.
    bool GetNodeVisible() const;
    bool IsAncestorsVisible() const;
    vex_int GetOpacity() const { return Opacity; }
    void SetOpacity(vex_int opacity);

    tNYXLayerType GetType() const { return Type; }
    void SetType(tNYXLayerType type);
    tNYXLayerType GetDisplayType() const { return DisplayType; }
    tNYXDrawFace GetFace() const { return Face; }
    // Stores the requested face and recomputes the effective one.
    void SetFace(tNYXDrawFace face);
    tNYXDrawFace GetDrawFace() const { return DrawFace; }
    void UpdateDrawFace();
    // Converts the main image between simple and additive alpha, from the face `from` to DrawFace.
    void ConvertType(tNYXDrawFace from);
    // The blend type a parent uses for omAuto.
    tNYXLayerType GetBlendTypeForParent() const { return NYXGetBlendTypeOfLayerType(DisplayType); }
    bool GetCanHaveImage() const { return CanHaveImage; }
    vex_uint32 GetNeutralColor() const { return NeutralColor; }
    void SetNeutralColor(vex_uint32 color) { NeutralColor = ConstantColor = color; }
    bool GetHoldAlpha() const { return HoldAlpha; }
    void SetHoldAlpha(bool b) { HoldAlpha = b; }

    const ttstr &GetName() const { return Name; }
    void SetName(const ttstr &name) { Name = name; }
    // The subtree to the log, two spaces of indent per depth.
    void Dump(vex_int depth = 0);

    // ======================================================================================= --- geometry
    // (NYXLayerGeometry.cpp) position and size, coordinate conversions, main and province images, pixels.

    vex_int GetLeft() const { return Rect.left; }
    vex_int GetTop() const { return Rect.top; }
    vex_int GetWidth() const { return Rect.right - Rect.left; }
    vex_int GetHeight() const { return Rect.bottom - Rect.top; }
    // In the parent's coordinates.
    const tNYXRect &GetRect() const { return Rect; }
    void SetLeft(vex_int left);
    void SetTop(vex_int top);
    void SetPosition(vex_int left, vex_int top);
    void SetWidth(vex_int width);
    void SetHeight(vex_int height);
    void SetSize(vex_int width, vex_int height);
    // Negative width or height: NYXInvalidParam.
    void SetBounds(const tNYXRect &rect);
    // rect -= (left, top).
    void ParentToLocal(tNYXRect &rect) const;
    // Through the ancestors up to (not including) the primary layer.
    void LocalToPrimary(vex_int &x, vex_int &y) const;
    void PrimaryToLocal(vex_int &x, vex_int &y) const;

    tNYXBaseBitmap *GetMainImage() const { return MainImage; }
    tNYXBaseBitmap *GetProvinceImage() const { return ProvinceImage; }
    bool HasImage() const { return MainImage != nullptr; }
    void SetHasImage(bool b);
    void AllocateImage();
    void DeallocateImages();
    void AllocateProvinceImage();
    void DeallocateProvinceImage();

    // These raise NYXNotDrawableLayerType without a main image.
    vex_int GetImageLeft() const;
    vex_int GetImageTop() const;
    void SetImageLeft(vex_int left);
    void SetImageTop(vex_int top);
    void SetImagePosition(vex_int left, vex_int top);
    vex_int GetImageWidth() const;
    vex_int GetImageHeight() const;
    void SetImageWidth(vex_int width);
    void SetImageHeight(vex_int height);
    void SetImageSize(vex_int width, vex_int height);

    void AssignImages(tVEXNI_BaseLayer *source);
    // The bitmap must be exactly the main image's size (NYXInternalError otherwise).
    void AssignMainImage(const tNYXBaseBitmap *bitmap);
    void IndependMainImage(bool copy);
    void IndependProvinceImage(bool copy);

    // Loads the main image (and a province image it names); returns the meta information (the caller
    // owns the reference; may be null).
    iVEXDispatch2 *LoadImages(const ttstr &name, vex_uint32 colorkey);
    void LoadProvinceImage(const ttstr &name);
    void SaveLayerImage(const ttstr &name, const ttstr &type);

    // Image coordinates.
    vex_uint32 GetMainPixel(vex_int x, vex_int y) const;
    void SetMainPixel(vex_int x, vex_int y, vex_uint32 color);
    vex_int GetMaskPixel(vex_int x, vex_int y) const;
    void SetMaskPixel(vex_int x, vex_int y, vex_int value);
    vex_int GetProvincePixel(vex_int x, vex_int y) const;
    void SetProvincePixel(vex_int x, vex_int y, vex_int value);

    // First scan line (null without the image) and the signed row step in bytes (0 without).
    const void *GetMainImagePixelBuffer() const;
    void *GetMainImagePixelBufferForWrite();
    vex_int GetMainImagePixelBufferPitch() const;
    const void *GetProvinceImagePixelBuffer() const;
    void *GetProvinceImagePixelBufferForWrite();
    vex_int GetProvinceImagePixelBufferPitch() const;

    bool GetImageModified() const { return ImageModified; }
    void SetImageModified(bool b) { ImageModified = b; }
    // ClipRect = the whole main image (nothing without one).
    void ResetClip();
    const tNYXRect &GetClipRect() const { return ClipRect; }
    const tNYXFont &GetFont() const { return Font; }
    void SetFont(const tNYXFont &font);
    // The layer's script Font object (comes with the Font class; made on first use).
    iVEXDispatch2 *GetFontObject();
    // The font description goes into the main image when it changed (before text is drawn or measured).
    void ApplyFont();
    // SetFont unless font equals the current description (an unchanged field marks nothing changed).
    void ChangeFont(const tNYXFont &font);
    bool GetFontChanged() const { return FontChanged; }

    // ======================================================================================= --- update
    // (NYXLayerUpdate.cpp) update requests, cache dirty regions, draw regions, cover rectangles.

    // rect in layer coordinates; temporary: the change does not make cached images stale.
    void Update(tNYXRect rect, bool temporary = false);
    void Update(bool temporary = false);
    // The region is clipped to the layer in place.
    void UpdateByRegion(tNYXComplexRect &region, bool temporary = false);
    void UpdateAtParent();
    void UpdateChildren(bool temporary = false);
    void BeforeCompletion();
    void AfterCompletion();
    void ComputeDrawRegions();
    void ComputeExcludeRects(tNYXRect &rect, bool visiblechain);
    static bool BltImage(tNYXBaseBitmap *dest, tNYXLayerType desttype, vex_int x, vex_int y, tNYXBaseBitmap *src,
                         const tNYXRect &srcrect, tNYXLayerType srctype, vex_int opacity);
    void DrawSelf(tNYXDrawable *drawable, const tNYXRect &destrect, const tNYXRect &srcrect);
    // DirectRegion and CompositeRegion are stale.
    void SetDrawRegionsStale() { DrawRegionsValid = false; }
    const tNYXComplexRect &GetDirectRegion() const { return DirectRegion; }
    const tNYXComplexRect &GetCompositeRegion() const { return CompositeRegion; }
    const tNYXRect &GetExcludeRect() const { return ExcludeRect; }
    const tNYXComplexRect &GetCacheDirtyRegion() const { return CacheDirtyRegion; }
    bool GetCallOnPaint() const { return CallOnPaint; }
    void SetCallOnPaint(bool b) { CallOnPaint = b; }

    // ======================================================================================= --- compositing
    // (NYXLayerComposite.cpp) drawing the subtree into a drawable.

    // rect in the parent's coordinates; the top call (ischild false) draws even an invisible layer.
    void Draw(tNYXDrawable *drawable, const tNYXRect &rect, bool ischild);
    // Every rectangle of the region (layer coordinates), in bands; the region is cleared.
    void DrawRegion(tNYXComplexRect &region, tNYXDrawable *drawable);
    void CompleteForDrawable(tNYXComplexRect &region, tNYXDrawable *drawable);
    void CompleteForWindow(tNYXDrawable *drawable);
    // The complete image of the layer with its children (null without an enabled cache).
    tNYXBaseBitmap *Complete(const tNYXRect &rect);
    tNYXBaseBitmap *Complete();
    void PaintOwnContent(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXRect &rect);
    void PaintOwnContentRect(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXRect &rect);

    tNYXBaseBitmap *ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea) override;
    tNYXLayerType GetSurfaceType() override;
    void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea, tNYXLayerType type,
                         vex_int opacity) override;

    // ======================================================================================= --- drawing
    // (NYXLayerDraw.cpp) clip, drawing methods, cache bitmap.

    // Clip (image coordinates); these raise NYXNotDrawableLayerType without a main image.
    void SetClip(vex_int left, vex_int top, vex_int width, vex_int height);
    void SetClipLeft(vex_int left);
    void SetClipTop(vex_int top);
    void SetClipWidth(vex_int width);
    void SetClipHeight(vex_int height);

    // Cache bitmap: the composed image of the layer and its descendants.
    void AllocateCache();
    void ResizeCache();
    void FreeCache();
    void IncCacheEnableCount();
    void DecCacheEnableCount();
    vex_int GetCacheEnableCount() const { return CacheEnableCount; }
    bool GetCached() const { return Cached; }
    void SetCached(bool b);
    tNYXBaseBitmap *GetCacheBitmap() const { return CacheBitmap; }

    // Rectangles in image coordinates; colours are script colour values.
    void FillRect(const tNYXRect &rect, vex_uint32 color);
    void ColorRect(const tNYXRect &rect, vex_uint32 color, vex_int opacity);
    void DrawText(vex_int x, vex_int y, const ttstr &text, vex_uint32 color, vex_int opacity, bool aa,
                  vex_int shadowlevel, vex_uint32 shadowcolor, vex_int shadowwidth, vex_int shadowofsx,
                  vex_int shadowofsy);
    void PiledCopy(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect);
    void CopyRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect);
    void PileRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity);
    void BlendRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity);
    void OperateRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                     tNYXBlendOperationMode mode, vex_int opacity);
    void StretchCopy(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                     tNYXBBStretchType type = stNearest);
    void StretchPile(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity,
                     tNYXBBStretchType type = stNearest);
    void StretchBlend(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity,
                      tNYXBBStretchType type = stNearest);
    void OperateStretch(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                        tNYXBlendOperationMode mode, vex_int opacity, tNYXBBStretchType type = stNearest);
    void AffineCopy(const tNYXAffineMatrix &matrix, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                    tNYXBBStretchType type = stNearest, bool clear = false);
    void AffineCopy(const tNYXPointD *points, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                    tNYXBBStretchType type = stNearest, bool clear = false);
    void AffinePile(const tNYXAffineMatrix &matrix, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity,
                    tNYXBBStretchType type = stNearest);
    void AffinePile(const tNYXPointD *points, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity,
                    tNYXBBStretchType type = stNearest);
    void AffineBlend(const tNYXAffineMatrix &matrix, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                     vex_int opacity, tNYXBBStretchType type = stNearest);
    void AffineBlend(const tNYXPointD *points, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity,
                     tNYXBBStretchType type = stNearest);
    void OperateAffine(const tNYXAffineMatrix &matrix, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                       tNYXBlendOperationMode mode, vex_int opacity, tNYXBBStretchType type = stNearest);
    void OperateAffine(const tNYXPointD *points, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                       tNYXBlendOperationMode mode, vex_int opacity, tNYXBBStretchType type = stNearest);
    void DoBoxBlur(vex_int xblur, vex_int yblur);
    void AdjustGamma(const tNYXGLGammaAdjustData &data);
    void DoGrayScale();
    void FlipLR();
    void FlipUD();

    // ======================================================================================= --- input
    // (NYXLayerInput.cpp) hit test, focus, events, enabled state, cursor, hint, IME.

    // x, y in the layer's own coordinates.
    bool IsHitInternal(vex_int x, vex_int y);
    bool HitTest(vex_int x, vex_int y);
    // x, y in the parent's coordinates; out receives the layer (null for a disabled hit).
    bool GetMostFrontChildAt(vex_int x, vex_int y, bool includedisabled, const tVEXNI_BaseLayer *excluded,
                             tVEXNI_BaseLayer *&out);
    tVEXNI_BaseLayer *GetLayerAt(vex_int x, vex_int y, bool excludeself = false, bool includedisabled = false);

    void FireClick(vex_int x, vex_int y);
    void FireDoubleClick(vex_int x, vex_int y);
    void FireMouseDown(vex_int x, vex_int y, vex_int button, vex_uint32 shift);
    void FireMouseUp(vex_int x, vex_int y, vex_int button, vex_uint32 shift);
    void FireMouseMove(vex_int x, vex_int y, vex_uint32 shift);
    void FireMouseEnter();
    void FireMouseLeave();
    void FireMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y);
    void FireKeyDown(vex_int key, vex_uint32 shift);
    void FireKeyUp(vex_int key, vex_uint32 shift);
    void FireKeyPress(char16_t key);
    void FireBlur(tVEXNI_BaseLayer *newfocus);
    void FireFocus(tVEXNI_BaseLayer *oldfocus, bool direction);
    tVEXNI_BaseLayer *FireBeforeFocus(tVEXNI_BaseLayer *oldfocus, bool direction);

    bool Focus(bool direction = true);
    bool IsFocused() const;
    tVEXNI_BaseLayer *FocusPrev();
    tVEXNI_BaseLayer *FocusNext();
    tVEXNI_BaseLayer *SearchFirstFocusable(bool ignorechain = true);
    tVEXNI_BaseLayer *GetPrevFocusable();
    tVEXNI_BaseLayer *GetNextFocusable();
    void SetFocusable(bool b);
    void SetMode();
    void RemoveMode();
    void SetEnabled(bool b);
    bool IsAncestorsEnabled() const;
    bool IsAncestorsVisibleAndEnabled() const;
    bool IsNodeEnabled() const;
    bool IsNodeFocusable() const;
    void DefaultKeyDown(vex_int key, vex_uint32 shift);
    void DefaultKeyUp(vex_int key, vex_uint32 shift);
    void DefaultKeyPress(char16_t key);
    void ReleaseCapture();

    void SetCursorByStorage(const ttstr &storage);
    void SetCursorByNumber(vex_int cursor);
    void RefreshCursor();
    vex_int GetCursorX();
    vex_int GetCursorY();
    void SetCursorX(vex_int x);
    void SetCursorY(vex_int y);
    void SetCursorPos(vex_int x, vex_int y);
    void SetHint(const ttstr &hint);
    void ShowHint();
    void SetAttentionLeft(vex_int x);
    void SetAttentionTop(vex_int y);
    void SetAttentionPos(vex_int x, vex_int y);
    void SetUseAttention(bool b);
    void SetImeMode(vex_int mode);

    tNYXHitType GetHitType() const { return HitType; }
    void SetHitType(tNYXHitType type) { HitType = type; }
    vex_int GetHitThreshold() const { return HitThreshold; }
    void SetHitThreshold(vex_int threshold) { HitThreshold = threshold; }
    // Written by the script's onHitTest method.
    bool GetHitTestResult() const { return HitTestResult; }
    void SetHitTestResult(bool b) { HitTestResult = b; }
    bool GetEnabled() const { return Enabled; }
    bool GetFocusable() const { return Focusable; }
    bool GetJoinFocusChain() const { return JoinFocusChain; }
    void SetJoinFocusChain(bool b) { JoinFocusChain = b; }
    // Written by the script's focus event methods.
    tVEXNI_BaseLayer *GetFocusSearchResult() const { return FocusSearchResult; }
    void SetFocusSearchResult(tVEXNI_BaseLayer *layer) { FocusSearchResult = layer; }
    vex_int GetAttentionLeft() const { return AttentionLeft; }
    vex_int GetAttentionTop() const { return AttentionTop; }
    bool GetUseAttention() const { return UseAttention; }
    vex_int GetImeMode() const { return ImeMode; }
    vex_int GetCursor() const { return Cursor; }
    // The first non-zero cursor of this layer and its ancestors, 0 when none.
    vex_int GetEffectiveCursor() const;
    const ttstr &GetHint() const { return Hint; }
    bool GetShowParentHint() const { return ShowParentHint; }
    void SetShowParentHint(bool b) { ShowParentHint = b; }
    // The hint shown for this layer: from this layer upwards, the first one that does not show its
    // parent's hint (or the root) gives it.
    const ttstr &GetEffectiveHint() const;
    // There is a current modal layer and this layer is neither it nor inside it.
    bool IsDisabledByMode() const;
    // The enabled-state batching of the manager: record every node-enabled state of the subtree, then
    // fire onNodeEnabled / onNodeDisabled where it changed.
    void SaveEnabledWork();
    void NotifyNodeEnabledState();

    // ======================================================================================= --- transition
    // (NYXLayerTransition.cpp) a transition of this layer (the destination) into the picture of a source
    // layer, run by a handler of a named provider; exchange transitions swap the two layers at the end.

    // options: the script's options object (may be empty); source may be null for simple transitions.
    void StartTransition(const ttstr &name, bool withchildren, const tVEXVariantClosure &options,
                         tVEXNI_BaseLayer *source);
    // Ends the running transition at once (exchanging the layers when its type asks for it).
    void StopTransition();
    // Ends it now, or at the next idle pass when nested message processing is under way.
    void RequestStopTransition();
    // The tick of the transition: the callback's value in callback mode, else the tick count.
    vex_uint64 GetTransTick();
    bool InTransition() const;
    // In a transition with a handler acting on the main image alone / on the layer with its children.
    bool InImageTransition() const;
    bool InTransitionWithChildren() const;
    // The update type the provider reported (0 per area, 1 whole images); 0 when not in a transition.
    vex_int GetTransUpdateType() const;
    // Draws the image transition's current frame for rect (image coordinates) into target at (x, y).
    void TransitionDrawSelf(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXRect &rect);
    // For a transition with children: the drawable the layer's own drawing goes to, set up to pass the
    // result on to inner.
    tNYXDrawable *SetupTransDrawable(tNYXDrawable *inner);
    // The transition's part of BeforeCompletion / AfterCompletion (handler steps, whole-image captures).
    void TransBeforeCompletion();
    void TransAfterCompletion();
    // A change of this layer (its coordinates) reaches every "selfupdate" transition using it as source.
    void PassChangeToTransitions(const tNYXRect &rect);
    void PassChangeToTransitions(const tNYXComplexRect &region);
    // Invalidation: stops this layer's transition and every transition using it as source; releases the
    // layer's scan-line providers.
    void InvalidateTransitions();

protected:
    // ----------------------------------------------------------------------------------------- tree
    iVEXDispatch2 *Owner = nullptr;        // not referenced; every event goes to it
    tVEXVariantClosure WindowObject{};     // referenced (both halves)
    bool Shutdown = false;                 // Invalidate began
    bool CompactHookRegistered = false;
    tNYXLayerManager *Manager = nullptr;   // one reference
    tVEXNI_BaseLayer *Parent = nullptr;
    tVoidObjectList Children;              // index 0 at the back
    ttstr Name;
    bool Visible = false;
    vex_int Opacity = 255;
    vex_int OrderIndex = 0;
    vex_int TreeIndex = 0;
    bool AbsoluteOrderMode = false;
    vex_int AbsoluteOrderIndex = 0;
    bool OrderIndicesValid = false;
    vex_int VisibleChildrenCount = -1;     // -1: stale
    iVEXDispatch2 *ChildrenArray = nullptr; // referenced
    tVEXVariantClosure ArrayClearMethod{}; // referenced
    bool ChildrenArrayValid = false;
    tNYXLayerType Type = ltAlpha;
    tNYXLayerType DisplayType = ltAlpha;
    tNYXDrawFace Face = dfAuto;
    tNYXDrawFace DrawFace = dfAlpha;
    vex_uint32 NeutralColor = 0xFFFFFF;
    vex_uint32 ConstantColor = 0xFFFFFF;   // always the same value as NeutralColor
    bool CanHaveImage = true;
    bool HoldAlpha = false;
    iVEXDispatch2 *FontObject = nullptr;   // referenced

    void RecreateOrderIndex();
    // Moves a child inside this layer's list, updating where it passes its siblings.
    void ChildChangeOrder(vex_int from, vex_int to);
    void ReleaseChildrenArray();
    // MoveBefore (before) and MoveBehind.
    void MoveNextTo(tVEXNI_BaseLayer *sibling, bool before);

    // ----------------------------------------------------------------------------------------- geometry
    tNYXRect Rect{0, 0, 32, 32};
    tNYXBaseBitmap *MainImage = nullptr;
    tNYXBaseBitmap *ProvinceImage = nullptr;
    vex_int ImageLeft = 0, ImageTop = 0;
    bool ImageModified = false;
    tNYXRect ClipRect{0, 0, 0, 0};
    tNYXFont Font;
    bool FontChanged = true;

    // The main image; NYXNotDrawableLayerType without one.
    tNYXBaseBitmap &RequireMainImage() const;
    void InternalSetSize(vex_int width, vex_int height);
    void InternalSetImageSize(vex_int width, vex_int height);
    // After the layer grew: the image is widened / moved so that it covers the layer again.
    void ImageLayerSizeChanged();
    // The layer and image position follow an image of (width, height) (SetImageSize without resizing).
    void ChangeImageSize(vex_int width, vex_int height);

    // ----------------------------------------------------------------------------------------- update
    bool DrawRegionsValid = false;
    tNYXComplexRect DirectRegion;
    tNYXComplexRect CompositeRegion;
    tNYXRect ExcludeRect{0, 0, 0, 0};
    tNYXComplexRect CacheDirtyRegion;
    bool CallOnPaint = false;
    bool InCompletion = false;

    // At this layer (the parent), the update `region` of a child at (dx, dy) of this layer: moved, clipped,
    // added to this layer's cache (unless temporary or the child is hidden) and passed on upwards.
    void UpdateFromChild(const tNYXComplexRect &region, vex_int dx, vex_int dy, bool temporary, bool childvisible,
                         bool visiblechain);
    // Adds to CacheDirtyRegion, collapsing it to its bound above the limit.
    void AddCacheDirty(const tNYXRect &rect);
    void AddCacheDirty(const tNYXComplexRect &region);
    void LimitCacheDirty();
    // All zero ExcludeRect in the subtree (a layer drawn outside the manager's tree has no known covers).
    void ClearExcludeRects();
    // Whether the cache was enabled when the covers were last computed (covers stop at a cached layer).
    bool CoversSawCache = false;

    // ----------------------------------------------------------------------------------------- compositing
    tNYXDrawable *CurrentDrawable = nullptr;
    tNYXBaseBitmap *DrawTargetBitmap = nullptr;
    vex_int TargetOffsetX = 0, TargetOffsetY = 0;
    tNYXRect ChildTargetRect{0, 0, 0, 0};
    vex_int ChildOriginX = 0, ChildOriginY = 0;
    bool PassThroughToParent = false;
    tNYXComplexRect DrawnRegion;
    // While a composition paints its areas or draws one child over all its parts (Open): the transfers
    // into Target of parts of Source, each moved by (DX, DY), waiting to be made together.
    struct tPendingTransfers {
        bool Open = false;
        tNYXBaseBitmap *Target = nullptr;
        const tNYXBaseBitmap *Source = nullptr;
        tNYXBBBltMethod Method{};
        bool HoldDestAlpha = false;
        vex_int Opacity = 0, DX = 0, DY = 0;
        std::vector<tNYXRect> Parts;
    } Pending;

    // The cached case of Draw: the dirty parts of r (layer coordinates) are composed into CacheBitmap,
    // then r of it goes to the drawable.
    void DrawCached(tNYXDrawable *drawable, const tNYXRect &r);
    // Visits every visible child overlapping area (layer coordinates) for a target area starting at
    // (targetx, targety) of DrawTargetBitmap.
    void DrawChildrenInto(const tNYXRect &area, vex_int targetx, vex_int targety);
    // Draws the part of a visible child inside area (layer coordinates) at its place of the target.
    void DrawChildPart(tVEXNI_BaseLayer *child, const tNYXRect &area);
    // Composes the areas of composite (layer coordinates), each at (ox, oy) from its place in target:
    // all are painted, then each child is drawn over its parts of all of them before the next one.
    void ComposeInPlace(const tNYXComplexRect &composite, tNYXBaseBitmap *target, vex_int ox, vex_int oy);
    // Without visible children or a transition, the layer hands its image (or its cache of it) to its
    // parent as it stands: the parent may blend it later within the same composition.
    bool HandsOverStoredImage();
    // Blt of srcrect of src to (x, y) of target, or, while transfers are pending, one more of them.
    void Transfer(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXBaseBitmap *src, const tNYXRect &srcrect,
                  tNYXBBBltMethod method, vex_int opacity, bool hda);
    // Makes the pending transfers, if any.
    void FlushTransfers();
    // The part of Draw after the composed areas: r (layer coordinates) of the direct region.
    void DrawDirectRegion(tNYXDrawable *drawable, const tNYXRect &r);
    // The same with the direct region already clipped to an area holding r.
    void DrawDirectAreas(tNYXDrawable *drawable, const tNYXComplexRect &direct, const tNYXRect &r);
    // Draws `count` bands whose union is `block` (parent coordinates) as Draw would one by one, composing
    // the block in one pass over the children when the drawable offers a block bitmap.
    void DrawBands(tNYXDrawable *drawable, const tNYXRect &block, const tNYXRect *bands, std::size_t count);
    // No transition runs in the subtree: its pixels do not depend on how an area is cut into bands.
    bool DrawsAlikeInAnyBands();
    // A binder (or an image-less layer drawing its direct region) hands its children's output on.
    bool IsPassingThrough() const { return DisplayType == ltBinder || (!MainImage && PassThroughToParent); }
    // An opaque layer at full opacity writes its result straight into its drawable's bitmap, unless that
    // surface carries alpha (the layer's own alpha plane would land in it). (NYXLayerComposite.cpp)
    bool WritesStraightInto(tNYXDrawable *drawable);
    // The subtree is in the manager's tree (reaches the primary layer).
    bool IsInManagerTree() const;

    // ----------------------------------------------------------------------------------------- drawing
    tNYXBaseBitmap *CacheBitmap = nullptr;
    vex_int CacheEnableCount = 0;
    bool Cached = false;

    // The image rectangle moved by the image position, updated (not temporary).
    void UpdateImageRect(const tNYXRect &rect);
    // NYXNotDrawableLayerType without a main image; then NYXSourceLayerHasNoImage without src's.
    void RequireImage() const;
    void RequireImages(const tVEXNI_BaseLayer *src) const;
    void FillProvince(const tNYXRect &rect, vex_uint32 value);
    void BltRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, tNYXBBBltMethod method,
                 vex_int opacity);
    // The method of an operation mode on this face (omAuto: src's blend type); NYXNotDrawableFaceType
    // naming the operation when there is none.
    tNYXBBBltMethod OperationMethod(tNYXBlendOperationMode mode, const tVEXNI_BaseLayer *src,
                                    const vex_char *operation) const;
    bool StretchNothing(const tNYXRect &destrect) const;
    void StretchRect(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, tNYXBBBltMethod method,
                     vex_int opacity, bool hda, tNYXBBStretchType type);
    template <typename Transform>
    void AffineRect(const Transform &transform, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, tNYXBBBltMethod method,
                    vex_int opacity, bool hda, tNYXBBStretchType type, bool clear);

    // ----------------------------------------------------------------------------------------- input
    tNYXHitType HitType = htMask;
    vex_int HitThreshold = 16;             // 0 for a primary layer
    bool HitTestResult = false;
    bool Enabled = true;
    bool NodeEnabledState = true;          // recorded before an enabled-state change
    bool Focusable = false;
    bool JoinFocusChain = true;
    tVEXNI_BaseLayer *FocusSearchResult = nullptr;
    vex_int AttentionLeft = 0, AttentionTop = 0;
    bool UseAttention = false;
    vex_int ImeMode = 0;
    vex_int Cursor = 0;                    // 0: the parent's
    vex_int PendingCursorX = 0;
    ttstr Hint;
    bool ShowParentHint = true;

    // ----------------------------------------------------------------------------------------- transition
    std::shared_ptr<tNYXLayerTransState> Trans; // while a transition of this layer runs
    std::vector<tVEXNI_BaseLayer *> TransDests; // layers whose running transitions use this one as source
    bool PassingChange = false;                 // PassChangeToTransitions is under way
    // The pictures of this layer handed to handlers, made on first use (not owning their bitmaps).
    tNYXScanLineProviderForBaseBitmap *TransDestProvider = nullptr;
    tNYXScanLineProviderForBaseBitmap *TransImageProvider = nullptr;

    tNYXScanLineProviderForBaseBitmap *GetTransImageProvider(tNYXBaseBitmap *bitmap);
    tNYXScanLineProviderForBaseBitmap *GetTransDestProvider(tNYXBaseBitmap *bitmap);
    // Whether a transition of this layer from source would feed back into itself: the layer is its own
    // source or its source's, or, with children, the source's changes would come back to the source or
    // drawing this layer would draw this layer again.
    bool TransitionWouldLoop(tVEXNI_BaseLayer *source, bool withchildren);
    friend struct tNYXLayerTransState;
};
