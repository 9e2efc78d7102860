/*
 * Stands in for a real display: it notes the calls made to a draw device as lines of text and
 * gathers the drawn image in a bitmap in memory. The slots that take notes do so while Recording
 * is set, and the input, cursor and layer manager slots then pass the call to the base device. For
 * drawing, StartBitmapCompletion must come first, as it creates or resizes Picture;
 * DrawBitmapPiece then clips each piece and copies it in. GetCompositionTarget can lend Picture to
 * the primary layer manager for composing in place, in which case DrawBitmapPiece finds the pixels
 * already there and skips the copy.
 */
#include "NYXHeadlessDrawDevice.h"

#include "NYXBitmapBands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{

// The least bytes of a piece streamed into a picture larger than the caches.
constexpr std::size_t StreamedPieceBytes = 256 << 10;

// An argument of a noted call as text.
std::string ArgText(long long n)
{
    return std::to_string(n);
}
std::string ArgText(const tNYXRect &r)
{
    // Commas without spaces keep the rectangle one field of the line, as in "0,0,640,480".
    return ArgText(r.left) + "," + ArgText(r.top) + "," + ArgText(r.right) + "," + ArgText(r.bottom);
}
std::string ArgText(const char *s)
{
    return s;
}
std::string ArgText(const std::string &s)
{
    return s;
}
std::string ArgText(iNYXLayerManager *)
{
    // A fixed word instead of the address keeps the lines the same from run to run; a null pointer
    // reads the same.
    return "lm";
}
std::string ArgText(tVEXNI_BaseLayer *)
{
    return "layer";
}

} // namespace

// Builds the line from the name and a space before each argument, so Note("OnClick", 3, 4) gives
// "OnClick 3 4". Integers of other widths, and bool as 0 or 1, convert to the long long overload.
template <typename... A> void tNYXHeadlessDrawDevice::Note(const char *name, const A &...args)
{
    if (!Recording)
        return;
    std::string line(name);
    ((line += ' ', line += ArgText(args)), ...);
    Calls.push_back(line);
}

std::size_t tNYXHeadlessDrawDevice::CountCalls(const std::string &name) const
{
    return static_cast<std::size_t>(std::count_if(Calls.begin(), Calls.end(), [&](const std::string &c) {
        // The name must end the line or be followed by a space, so "OnMouse" doesn't count
        // "OnMouseDown". Leading arguments may be included: "OnClick 3" matches "OnClick 3 4".
        return c.compare(0, name.size(), name) == 0 && (c.size() == name.size() || c[name.size()] == ' ');
    }));
}

// Each slot is noted with its arguments, then handled as the base device handles it.
void tNYXHeadlessDrawDevice::BindWindow(iNYXWindow *w)
{
    Note("BindWindow", w ? "window" : "null");
    tNYXDrawDevice::BindWindow(w);
}
void tNYXHeadlessDrawDevice::AttachLayerManager(iNYXLayerManager *m)
{
    Note("AttachLayerManager", m);
    tNYXDrawDevice::AttachLayerManager(m);
}
void tNYXHeadlessDrawDevice::DetachLayerManager(iNYXLayerManager *m)
{
    Note("DetachLayerManager", m);
    tNYXDrawDevice::DetachLayerManager(m);
}
void tNYXHeadlessDrawDevice::SetOutputWindow(tNYXWindowSurface *s, bool main)
{
    // The surface is noted and not used, since the image goes to Picture.
    Note("SetOutputWindow", s ? "surface" : "null", main);
}
void tNYXHeadlessDrawDevice::SetOutputRect(const tNYXRect &r)
{
    Note("SetOutputRect", r);
    tNYXDrawDevice::SetOutputRect(r);
}
void tNYXHeadlessDrawDevice::OnLayerManagerResized(iNYXLayerManager *m)
{
    Note("OnLayerManagerResized", m);
    tNYXDrawDevice::OnLayerManagerResized(m);
}
void tNYXHeadlessDrawDevice::OnLayerManagerImageChanged(iNYXLayerManager *m)
{
    Note("OnLayerManagerImageChanged", m);
    tNYXDrawDevice::OnLayerManagerImageChanged(m);
}
void tNYXHeadlessDrawDevice::OnClick(vex_int x, vex_int y)
{
    Note("OnClick", x, y);
    tNYXDrawDevice::OnClick(x, y);
}
void tNYXHeadlessDrawDevice::OnDoubleClick(vex_int x, vex_int y)
{
    Note("OnDoubleClick", x, y);
    tNYXDrawDevice::OnDoubleClick(x, y);
}
void tNYXHeadlessDrawDevice::OnMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 f)
{
    Note("OnMouseDown", x, y, mb, f);
    tNYXDrawDevice::OnMouseDown(x, y, mb, f);
}
void tNYXHeadlessDrawDevice::OnMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 f)
{
    Note("OnMouseUp", x, y, mb, f);
    tNYXDrawDevice::OnMouseUp(x, y, mb, f);
}
void tNYXHeadlessDrawDevice::OnMouseMove(vex_int x, vex_int y, vex_uint32 f)
{
    Note("OnMouseMove", x, y, f);
    tNYXDrawDevice::OnMouseMove(x, y, f);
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
    Note("OnKeyDown", key, shift);
    tNYXDrawDevice::OnKeyDown(key, shift);
}
void tNYXHeadlessDrawDevice::OnKeyUp(vex_int key, vex_uint32 shift)
{
    Note("OnKeyUp", key, shift);
    tNYXDrawDevice::OnKeyUp(key, shift);
}
void tNYXHeadlessDrawDevice::OnKeyPress(char16_t key)
{
    // Noted as the character code, so 'A' reads "OnKeyPress 65".
    Note("OnKeyPress", static_cast<vex_int>(key));
    tNYXDrawDevice::OnKeyPress(key);
}
void tNYXHeadlessDrawDevice::OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y)
{
    Note("OnMouseWheel", shift, delta, x, y);
    tNYXDrawDevice::OnMouseWheel(shift, delta, x, y);
}
void tNYXHeadlessDrawDevice::RefreshInputState()
{
    Note("RefreshInputState");
    tNYXDrawDevice::RefreshInputState();
}
void tNYXHeadlessDrawDevice::SetDefaultMouseCursor(iNYXLayerManager *m)
{
    Note("SetDefaultMouseCursor", m);
    tNYXDrawDevice::SetDefaultMouseCursor(m);
}
void tNYXHeadlessDrawDevice::SetMouseCursor(iNYXLayerManager *m, vex_int c)
{
    Note("SetMouseCursor", m, c);
    tNYXDrawDevice::SetMouseCursor(m, c);
}
void tNYXHeadlessDrawDevice::SetCursorPos(iNYXLayerManager *m, vex_int x, vex_int y)
{
    Note("SetCursorPos", m, x, y);
    tNYXDrawDevice::SetCursorPos(m, x, y);
}
void tNYXHeadlessDrawDevice::ReleaseWindowCapture(iNYXLayerManager *m)
{
    Note("ReleaseWindowCapture", m);
    tNYXDrawDevice::ReleaseWindowCapture(m);
}
void tNYXHeadlessDrawDevice::SetHintText(iNYXLayerManager *m, const ttstr &t)
{
    // A hint may contain spaces, so this line can't be split into its arguments by spaces alone.
    Note("SetHintText", m, t.AsAnsiString());
    tNYXDrawDevice::SetHintText(m, t);
}
void tNYXHeadlessDrawDevice::SetAttentionPoint(iNYXLayerManager *m, tVEXNI_BaseLayer *l, vex_int x, vex_int y)
{
    Note("SetAttentionPoint", m, l, x, y);
    tNYXDrawDevice::SetAttentionPoint(m, l, x, y);
}
void tNYXHeadlessDrawDevice::ClearAttentionPoint(iNYXLayerManager *m)
{
    Note("ClearAttentionPoint", m);
    tNYXDrawDevice::ClearAttentionPoint(m);
}
void tNYXHeadlessDrawDevice::SetImeMode(iNYXLayerManager *m, vex_int mode)
{
    Note("SetImeMode", m, mode);
    tNYXDrawDevice::SetImeMode(m, mode);
}
void tNYXHeadlessDrawDevice::ResetImeMode(iNYXLayerManager *m)
{
    Note("ResetImeMode", m);
    tNYXDrawDevice::ResetImeMode(m);
}
void tNYXHeadlessDrawDevice::SetFocusedLayer(tVEXNI_BaseLayer *l)
{
    // Spelled out here because the overload for layers writes "layer" for null as well, which
    // would hide that the focus was cleared.
    Note("SetFocusedLayer", l ? "layer" : "null");
    tNYXDrawDevice::SetFocusedLayer(l);
}
void tNYXHeadlessDrawDevice::InvalidateDestRect(const tNYXRect &r)
{
    Note("InvalidateDestRect", r);
    tNYXDrawDevice::InvalidateDestRect(r);
}
void tNYXHeadlessDrawDevice::Update()
{
    Note("Update");
    tNYXDrawDevice::Update();
}
void tNYXHeadlessDrawDevice::Show()
{
    // Presents nothing; the finished image stays in Picture.
    Note("Show");
}
void tNYXHeadlessDrawDevice::LogLayerTrees()
{
    Note("LogLayerTrees");
    tNYXDrawDevice::LogLayerTrees();
}
void tNYXHeadlessDrawDevice::SetUpdateRectOutline(bool outline)
{
    Note("SetUpdateRectOutline", outline);
}

void tNYXHeadlessDrawDevice::StartBitmapCompletion(iNYXLayerManager *manager)
{
    Note("StartBitmapCompletion", manager);
    vex_int w = 0, h = 0;
    GetSourceSize(w, h);
    // Without a source size, an existing Picture keeps its size and content, and if there is none
    // the pieces that follow are noted but not drawn.
    if (w <= 0 || h <= 0)
        return;
    // The bitmap object is made once and resized afterwards, so the pointer from
    // GetCompositionTarget refers to the same object across completions.
    if (!Picture)
        Picture = std::make_unique<tNYXBaseBitmap>(static_cast<vex_uint>(w), static_cast<vex_uint>(h), 32);
    else
        Picture->SetSize(static_cast<vex_uint>(w), static_cast<vex_uint>(h));
}

// Copies the part of the source given by area so that its top left corner lands at (x, y) in
// Picture. The manager, type and opacity are recorded but don't affect the pixels, which are
// copied as they are.
void tNYXHeadlessDrawDevice::DrawBitmapPiece(iNYXLayerManager *manager, vex_int x, vex_int y, const void *bits,
                                             const BITMAPINFO *info, const tNYXRect &area, vex_int type,
                                             vex_int opacity)
{
    Note("DrawBitmapPiece", x, y, area, type, opacity);
    // Recorded before the checks below, so a piece that can't be drawn still appears in Pieces.
    if (Recording)
        Pieces.push_back({manager, x, y, area, type, opacity});
    if (!Picture || !bits || !info || info->bmiHeader.biBitCount != 32)
        return;
    // the source: a bottom-up (positive height) or top-down 32-bit DIB
    const vex_int sw = info->bmiHeader.biWidth;
    const vex_int sh = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    // In a DIB a positive height means that the bottom row comes first in memory.
    const bool bottomup = info->bmiHeader.biHeight > 0;
    const vex_int pw = static_cast<vex_int>(Picture->GetWidth()), ph = static_cast<vex_int>(Picture->GetHeight());
    // the columns inside both the source and the picture
    const vex_int left = std::max({area.left, vex_int(0), area.left - x});
    // Clipping works in source columns. For an area from 10 to 110 drawn at x = -20 into a picture
    // 60 wide, with a source 200 wide, left is 30 and right is 90; these 60 columns land in
    // picture columns 0 to 59.
    const vex_int right = std::min({area.right, sw, area.left + (pw - x)});
    if (left >= right)
        return;
    // The area's rows that both the source and the picture hold.
    const auto top = static_cast<vex_int>(std::max<vex_int64>({area.top, 0, vex_int64(area.top) - y}));
    // The same clipping for rows, with the end exclusive as for the columns.
    const auto bottom = static_cast<vex_int>(std::min<vex_int64>({area.bottom, sh, vex_int64(area.top) + ph - y}));
    if (top >= bottom)
        return;
    // Row 0 is the top of the image: in a bottom-up source of 480 rows it is the 480th in memory.
    // Rows of 32-bit pixels need no padding, so the width serves as the stride.
    auto source = [&](vex_int row) {
        return static_cast<const vex_uint32 *>(bits) +
               static_cast<std::size_t>(bottomup ? sh - 1 - row : row) * static_cast<std::size_t>(sw) + left;
    };
    // Maps a source row and the clipped left column back to picture coordinates; just valid for
    // rows from top to below bottom.
    auto dest = [&](vex_int row) {
        return static_cast<vex_uint32 *>(Picture->GetScanLineForWrite(y + (row - area.top))) + (x + (left - area.left));
    };
    // A piece composed in the picture itself is already in its place: its first and last rows are, so
    // every row between them is (both step through memory evenly).
    if (dest(top) == source(top) && dest(bottom - 1) == source(bottom - 1))
        return;
    // A picture larger than the caches takes a large piece's rows without reading its lines in first. A
    // small piece (a band's) is copied with plain stores, which measured faster: each streamed piece ends
    // with a fence that waits for all its stores.
    const std::size_t bytes = std::size_t(right - left) * sizeof(vex_uint32);
    // Both sizes must be large. A piece 256 pixels wide has 1024 bytes a row and reaches the piece
    // threshold of 262144 bytes at 256 rows.
    const bool stream = std::size_t(pw) * std::size_t(ph) * sizeof(vex_uint32) >= NYXStreamedBytes &&
                        bytes * std::size_t(bottom - top) >= StreamedPieceBytes;
    // The direction states how the source lies in memory: -1 for a bottom-up DIB, whose later rows
    // are at lower addresses.
    NYXForEachRowInMemoryOrder(top, bottom, bottomup ? -1 : 1, [&](vex_int row) {
        const vex_uint32 *src = source(row);
        vex_uint32 *dst = dest(row);
        // A single row can coincide even when the whole piece does not, for instance where source
        // and picture run in opposite directions, and memcpy must not be given overlapping ranges.
        if (dst == src)
            return;
        if (stream)
            NYXStreamRowBytes(dst, src, bytes);
        else
            std::memcpy(dst, src, bytes);
    });
    // Called once after the last row, so that the streamed stores are complete before Picture is
    // read.
    if (stream)
        NYXEndStreamedRows();
}

tNYXBaseBitmap *tNYXHeadlessDrawDevice::GetCompositionTarget(iNYXLayerManager *manager)
{
    // The null test matters when there is no primary manager, since two null pointers would
    // compare equal. The result is also null until a completion has created Picture, and the
    // device keeps ownership of it.
    return manager && manager == GetPrimaryLayerManager() ? Picture.get() : nullptr;
}

void tNYXHeadlessDrawDevice::EndBitmapCompletion(iNYXLayerManager *manager)
{
    // Nothing is left to flush, because the pieces were copied as they arrived.
    Note("EndBitmapCompletion", manager);
}
