// A draw device without a screen, for windows that show nothing (tests, runs without a display): it
// behaves as the base device, records every call with its arguments, and keeps the composed picture, a
// 32-bit bitmap of the primary layer's size into which each piece is copied.
#pragma once

#include "NYXBaseBitmap.h"
#include "NYXDrawDevice.h"

#include <memory>
#include <string>
#include <vector>

class tNYXHeadlessDrawDevice : public tNYXDrawDevice
{
public:
    tNYXHeadlessDrawDevice() = default;

    // One piece handed over by a layer manager.
    struct tPiece
    {
        iNYXLayerManager *Manager;
        vex_int X, Y;   // where it goes, primary-layer coordinates
        tNYXRect Area;  // the part of the source bitmap
        vex_int Type, Opacity;
    };

    // Every call so far, one line each: the slot name, then its arguments separated by spaces
    // ("DrawBitmapPiece 10 20 0,0,32,32 2 255"; managers and layers as "lm" / "layer").
    const std::vector<std::string> &GetCalls() const { return Calls; }
    std::size_t CountCalls(const std::string &name) const;
    void ClearCalls()
    {
        Calls.clear();
        Pieces.clear();
    }
    const std::vector<tPiece> &GetPieces() const { return Pieces; }
    // Off: calls and pieces are no longer noted (a long run of frames keeps only the picture).
    void SetRecording(bool on) { Recording = on; }
    // The composed picture (null before the first composition).
    tNYXBaseBitmap *GetPicture() const { return Picture.get(); }

    void BindWindow(iNYXWindow *window) override;
    void AttachLayerManager(iNYXLayerManager *manager) override;
    void DetachLayerManager(iNYXLayerManager *manager) override;
    void SetOutputWindow(tNYXWindowSurface *surface, bool ismain) override;
    void SetOutputRect(const tNYXRect &rect) override;
    void OnLayerManagerResized(iNYXLayerManager *manager) override;
    void OnLayerManagerImageChanged(iNYXLayerManager *manager) override;
    void OnClick(vex_int x, vex_int y) override;
    void OnDoubleClick(vex_int x, vex_int y) override;
    void OnMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags) override;
    void OnMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags) override;
    void OnMouseMove(vex_int x, vex_int y, vex_uint32 flags) override;
    void OnReleaseCapture() override;
    void OnMouseOutOfWindow() override;
    void OnKeyDown(vex_int key, vex_uint32 shift) override;
    void OnKeyUp(vex_int key, vex_uint32 shift) override;
    void OnKeyPress(char16_t key) override;
    void OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y) override;
    void RefreshInputState() override;
    void SetDefaultMouseCursor(iNYXLayerManager *manager) override;
    void SetMouseCursor(iNYXLayerManager *manager, vex_int cursor) override;
    void SetCursorPos(iNYXLayerManager *manager, vex_int x, vex_int y) override;
    void ReleaseWindowCapture(iNYXLayerManager *manager) override;
    void SetHintText(iNYXLayerManager *manager, const ttstr &text) override;
    void SetAttentionPoint(iNYXLayerManager *manager, tVEXNI_BaseLayer *layer, vex_int x, vex_int y) override;
    void ClearAttentionPoint(iNYXLayerManager *manager) override;
    void SetImeMode(iNYXLayerManager *manager, vex_int mode) override;
    void ResetImeMode(iNYXLayerManager *manager) override;
    void SetFocusedLayer(tVEXNI_BaseLayer *layer) override;
    void InvalidateDestRect(const tNYXRect &rect) override;
    void Update() override;
    void Show() override;
    void StartBitmapCompletion(iNYXLayerManager *manager) override;
    void DrawBitmapPiece(iNYXLayerManager *manager, vex_int x, vex_int y, const void *bits, const BITMAPINFO *info,
                         const tNYXRect &area, vex_int type, vex_int opacity) override;
    void EndBitmapCompletion(iNYXLayerManager *manager) override;
    // The picture, for the primary manager.
    tNYXBaseBitmap *GetCompositionTarget(iNYXLayerManager *manager) override;
    void LogLayerTrees() override;
    void SetUpdateRectOutline(bool outline) override;

protected:
    ~tNYXHeadlessDrawDevice() override = default;

private:
    std::vector<std::string> Calls;
    std::vector<tPiece> Pieces;
    bool Recording = true;
    std::unique_ptr<tNYXBaseBitmap> Picture;

    // Notes a call: its name, then each argument as text.
    template <typename... A> void Note(const char *name, const A &...args);
};
