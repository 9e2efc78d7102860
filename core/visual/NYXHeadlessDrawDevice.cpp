#include "visual/NYXHeadlessDrawDevice.h"

#include <algorithm>
#include <cstring>

namespace {

std::string Num(long long n)
{
    return std::to_string(n);
}

std::string RectText(const tNYXRect &r)
{
    return Num(r.left) + "," + Num(r.top) + "," + Num(r.right) + "," + Num(r.bottom);
}

} // namespace

std::size_t tNYXHeadlessDrawDevice::CountCalls(const std::string &name) const
{
    return static_cast<std::size_t>(std::count_if(Calls.begin(), Calls.end(), [&](const std::string &c) {
        return c.compare(0, name.size(), name) == 0 && (c.size() == name.size() || c[name.size()] == ' ');
    }));
}

void tNYXHeadlessDrawDevice::BindWindow(iNYXWindow *window)
{
    Note(window ? "BindWindow window" : "BindWindow null");
    tNYXDrawDevice::BindWindow(window);
}

void tNYXHeadlessDrawDevice::AttachLayerManager(iNYXLayerManager *manager)
{
    Note("AttachLayerManager lm");
    tNYXDrawDevice::AttachLayerManager(manager);
}

void tNYXHeadlessDrawDevice::DetachLayerManager(iNYXLayerManager *manager)
{
    Note("DetachLayerManager lm");
    tNYXDrawDevice::DetachLayerManager(manager);
}

void tNYXHeadlessDrawDevice::SetOutputWindow(tNYXWindowSurface *surface, bool ismain)
{
    Note(std::string("SetOutputWindow ") + (surface ? "surface " : "null ") + Num(ismain));
}

void tNYXHeadlessDrawDevice::SetOutputRect(const tNYXRect &rect)
{
    Note("SetOutputRect " + RectText(rect));
    tNYXDrawDevice::SetOutputRect(rect);
}

void tNYXHeadlessDrawDevice::OnLayerManagerResized(iNYXLayerManager *manager)
{
    Note("OnLayerManagerResized lm");
    tNYXDrawDevice::OnLayerManagerResized(manager);
}

void tNYXHeadlessDrawDevice::OnLayerManagerImageChanged(iNYXLayerManager *manager)
{
    Note("OnLayerManagerImageChanged lm");
    tNYXDrawDevice::OnLayerManagerImageChanged(manager);
}

void tNYXHeadlessDrawDevice::OnClick(vex_int x, vex_int y)
{
    Note("OnClick " + Num(x) + " " + Num(y));
    tNYXDrawDevice::OnClick(x, y);
}

void tNYXHeadlessDrawDevice::OnDoubleClick(vex_int x, vex_int y)
{
    Note("OnDoubleClick " + Num(x) + " " + Num(y));
    tNYXDrawDevice::OnDoubleClick(x, y);
}

void tNYXHeadlessDrawDevice::OnMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags)
{
    Note("OnMouseDown " + Num(x) + " " + Num(y) + " " + Num(mb) + " " + Num(flags));
    tNYXDrawDevice::OnMouseDown(x, y, mb, flags);
}

void tNYXHeadlessDrawDevice::OnMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags)
{
    Note("OnMouseUp " + Num(x) + " " + Num(y) + " " + Num(mb) + " " + Num(flags));
    tNYXDrawDevice::OnMouseUp(x, y, mb, flags);
}

void tNYXHeadlessDrawDevice::OnMouseMove(vex_int x, vex_int y, vex_uint32 flags)
{
    Note("OnMouseMove " + Num(x) + " " + Num(y) + " " + Num(flags));
    tNYXDrawDevice::OnMouseMove(x, y, flags);
}

void tNYXHeadlessDrawDevice::OnReleaseCapture()
{
    Note("OnReleaseCapture");
    tNYXDrawDevice::OnReleaseCapture();
}

void tNYXHeadlessDrawDevice::OnMouseOutOfWindow()
{
    Note("OnMouseOutOfWindow");
    tNYXDrawDevice::OnMouseOutOfWindow();
}

void tNYXHeadlessDrawDevice::OnKeyDown(vex_int key, vex_uint32 shift)
{
    Note("OnKeyDown " + Num(key) + " " + Num(shift));
    tNYXDrawDevice::OnKeyDown(key, shift);
}

void tNYXHeadlessDrawDevice::OnKeyUp(vex_int key, vex_uint32 shift)
{
    Note("OnKeyUp " + Num(key) + " " + Num(shift));
    tNYXDrawDevice::OnKeyUp(key, shift);
}

void tNYXHeadlessDrawDevice::OnKeyPress(char16_t key)
{
    Note("OnKeyPress " + Num(key));
    tNYXDrawDevice::OnKeyPress(key);
}

void tNYXHeadlessDrawDevice::OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y)
{
    Note("OnMouseWheel " + Num(shift) + " " + Num(delta) + " " + Num(x) + " " + Num(y));
    tNYXDrawDevice::OnMouseWheel(shift, delta, x, y);
}

void tNYXHeadlessDrawDevice::RefreshInputState()
{
    Note("RefreshInputState");
    tNYXDrawDevice::RefreshInputState();
}

void tNYXHeadlessDrawDevice::SetDefaultMouseCursor(iNYXLayerManager *manager)
{
    Note("SetDefaultMouseCursor lm");
    tNYXDrawDevice::SetDefaultMouseCursor(manager);
}

void tNYXHeadlessDrawDevice::SetMouseCursor(iNYXLayerManager *manager, vex_int cursor)
{
    Note("SetMouseCursor lm " + Num(cursor));
    tNYXDrawDevice::SetMouseCursor(manager, cursor);
}

void tNYXHeadlessDrawDevice::SetCursorPos(iNYXLayerManager *manager, vex_int x, vex_int y)
{
    Note("SetCursorPos lm " + Num(x) + " " + Num(y));
    tNYXDrawDevice::SetCursorPos(manager, x, y);
}

void tNYXHeadlessDrawDevice::ReleaseWindowCapture(iNYXLayerManager *manager)
{
    Note("ReleaseWindowCapture lm");
    tNYXDrawDevice::ReleaseWindowCapture(manager);
}

void tNYXHeadlessDrawDevice::SetHintText(iNYXLayerManager *manager, const ttstr &text)
{
    Note("SetHintText lm " + text.AsAnsiString());
    tNYXDrawDevice::SetHintText(manager, text);
}

void tNYXHeadlessDrawDevice::SetAttentionPoint(iNYXLayerManager *manager, tVEXNI_BaseLayer *layer, vex_int x,
                                               vex_int y)
{
    Note("SetAttentionPoint lm layer " + Num(x) + " " + Num(y));
    tNYXDrawDevice::SetAttentionPoint(manager, layer, x, y);
}

void tNYXHeadlessDrawDevice::ClearAttentionPoint(iNYXLayerManager *manager)
{
    Note("ClearAttentionPoint lm");
    tNYXDrawDevice::ClearAttentionPoint(manager);
}

void tNYXHeadlessDrawDevice::SetImeMode(iNYXLayerManager *manager, vex_int mode)
{
    Note("SetImeMode lm " + Num(mode));
    tNYXDrawDevice::SetImeMode(manager, mode);
}

void tNYXHeadlessDrawDevice::ResetImeMode(iNYXLayerManager *manager)
{
    Note("ResetImeMode lm");
    tNYXDrawDevice::ResetImeMode(manager);
}

void tNYXHeadlessDrawDevice::SetFocusedLayer(tVEXNI_BaseLayer *layer)
{
    Note(layer ? "SetFocusedLayer layer" : "SetFocusedLayer null");
    tNYXDrawDevice::SetFocusedLayer(layer);
}

void tNYXHeadlessDrawDevice::InvalidateDestRect(const tNYXRect &rect)
{
    Note("InvalidateDestRect " + RectText(rect));
    tNYXDrawDevice::InvalidateDestRect(rect);
}

void tNYXHeadlessDrawDevice::Update()
{
    Note("Update");
    tNYXDrawDevice::Update();
}

void tNYXHeadlessDrawDevice::Show()
{
    Note("Show");
}

void tNYXHeadlessDrawDevice::StartBitmapCompletion(iNYXLayerManager *manager)
{
    Note("StartBitmapCompletion lm");
    vex_int w = 0, h = 0;
    GetSourceSize(w, h);
    if (w <= 0 || h <= 0) return;
    if (!Picture)
        Picture = std::make_unique<tNYXBaseBitmap>(static_cast<vex_uint>(w), static_cast<vex_uint>(h), 32);
    else
        Picture->SetSize(static_cast<vex_uint>(w), static_cast<vex_uint>(h));
}

void tNYXHeadlessDrawDevice::DrawBitmapPiece(iNYXLayerManager *manager, vex_int x, vex_int y, const void *bits,
                                             const BITMAPINFO *info, const tNYXRect &area, vex_int type,
                                             vex_int opacity)
{
    Note("DrawBitmapPiece " + Num(x) + " " + Num(y) + " " + RectText(area) + " " + Num(type) + " " + Num(opacity));
    Pieces.push_back({manager, x, y, area, type, opacity});
    if (!Picture || !bits || !info || info->bmiHeader.biBitCount != 32) return;
    // the source: a bottom-up (positive height) or top-down 32-bit DIB
    const vex_int sw = info->bmiHeader.biWidth;
    const vex_int sh = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const bool bottomup = info->bmiHeader.biHeight > 0;
    const vex_int pw = static_cast<vex_int>(Picture->GetWidth()), ph = static_cast<vex_int>(Picture->GetHeight());
    for (vex_int row = area.top; row < area.bottom; row++) {
        const vex_int dy = y + (row - area.top);
        if (row < 0 || row >= sh || dy < 0 || dy >= ph) continue;
        const auto *src = static_cast<const vex_uint32 *>(bits) +
                          static_cast<std::size_t>(bottomup ? sh - 1 - row : row) * static_cast<std::size_t>(sw);
        auto *dst = static_cast<vex_uint32 *>(Picture->GetScanLineForWrite(dy));
        for (vex_int col = area.left; col < area.right; col++) {
            const vex_int dx = x + (col - area.left);
            if (col < 0 || col >= sw || dx < 0 || dx >= pw) continue;
            dst[dx] = src[col];
        }
    }
}

void tNYXHeadlessDrawDevice::EndBitmapCompletion(iNYXLayerManager *manager)
{
    Note("EndBitmapCompletion lm");
}

void tNYXHeadlessDrawDevice::LogLayerTrees()
{
    Note("LogLayerTrees");
    tNYXDrawDevice::LogLayerTrees();
}

void tNYXHeadlessDrawDevice::SetUpdateRectOutline(bool outline)
{
    Note("SetUpdateRectOutline " + Num(outline));
}
