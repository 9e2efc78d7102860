/*
 * Keeps a process-wide list of draw devices, draws and presents textures on window surfaces, and
 * implements the shared base of the built-in devices. A caller holding the C interface goes
 * through a table slot, whose thunk calls the C++ virtual, so overrides in derived devices are
 * reached too. Window input is scaled to picture coordinates and handed to the primary layer
 * manager, while requests from that manager travel the other way to the bound window. The manager
 * list and DestRect steer both directions, so a manager must be attached and a non-empty output
 * rectangle set before coordinates mean anything. Surfaces need NYXInitWindowSurface before they
 * are drawn on and NYXDoneWindowSurface at the end.
 */
#include "NYXDrawDevice.h"
#include "platform/NYXSurfaceVideo.h"

#include "NYXApplication.h"
#include "NYXMessages.h"
#include "NYXOptions.h"

#include <SDL.h>

#include <algorithm>

// --- the registry of live devices --------------------------------------------------------------------------

namespace {

// The list is a local static, built on first use, so a device constructed during another file's
// static initialisation still finds it ready.
std::vector<const iNYXDrawDevice *> &LiveDevices()
{
    static std::vector<const iNYXDrawDevice *> list;
    return list;
}

// Accepts a table of exactly this version that is at least as large as the one known here. A
// larger table passes because the slots used here are still present, while a smaller one would
// lack some of them.
bool TableUsable(const iNYXDrawDevice *device)
{
    return device && device->Table && device->Table->Version == NYX_DRAW_DEVICE_VERSION &&
           device->Table->SizeOfSelf >= sizeof(tNYXDrawDeviceTable);
}

} // namespace

// Returns 0 both for an unusable table and for a device already listed, so a device appears at
// most once and a single unregister is enough to remove it.
extern "C" int32_t NYXRegisterDrawDevice(iNYXDrawDevice *device)
{
    if (!TableUsable(device) || NYXIsDrawDeviceListed(device))
        return 0;
    LiveDevices().push_back(device);
    return 1;
}

// Searches by address and does not look at the table, so it also works for a device whose table is
// no longer usable. An unlisted device gives 0 and leaves the list alone.
extern "C" int32_t NYXUnregisterDrawDevice(iNYXDrawDevice *device)
{
    auto &list = LiveDevices();
    auto it = std::find(list.begin(), list.end(), device);
    if (it == list.end())
        return 0;
    list.erase(it);
    return 1;
}

extern "C" int32_t NYXIsDrawDeviceRegistered(const iNYXDrawDevice *device)
{
    return NYXIsDrawDeviceListed(device) ? 1 : 0;
}

// The pointer is compared but not followed, so it is fine to ask about a device that may already
// be destroyed. The answer is about the address: a new device placed at the same address counts as
// listed.
bool NYXIsDrawDeviceListed(const iNYXDrawDevice *device)
{
    const auto &list = LiveDevices();
    return device && std::find(list.begin(), list.end(), device) != list.end();
}

std::size_t NYXGetDrawDeviceCount()
{
    return LiveDevices().size();
}

// --- presenting on a window surface -------------------------------------------------------------------------

void NYXRenderWindowSurface(tNYXWindowSurface *surface, SDL_Texture *texture, const SDL_Rect *srcrect,
                            const SDL_Rect *destrect)
{
    if (!surface || !surface->Renderer)
        return;
    SDL_Renderer *renderer = surface->Renderer;
    // Without destrect the picture fills the drawing area. A given destrect is relative to that
    // area, so both cases are then moved by the area's origin to reach renderer coordinates.
    SDL_Rect dest = {0, 0, surface->AreaWidth, surface->AreaHeight};
    if (destrect)
        dest = *destrect;
    dest.x += surface->AreaLeft;
    dest.y += surface->AreaTop;
    // Clear what the image leaves uncovered (all of it when the image does not cover the whole output).
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    // Clearing is skipped when the image covers the whole output. With an 800x720 output and an
    // 800x600 area at top 60, dest.y is 60, so the bands above and below are painted black first;
    // otherwise old pixels could stay there. A null texture leaves a black frame.
    if (!texture || dest.x > 0 || dest.y > 0 || dest.x + dest.w < ow || dest.y + dest.h < oh) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    if (texture)
        SDL_RenderCopy(renderer, texture, srcrect, &dest);
    // a movie shown over the picture comes next, under whatever the surface adds before presenting
    NYXDrawSurfaceVideo(surface);
}

// The default way to show a frame: draw, then present. A surface that adds something on top calls
// NYXRenderWindowSurface itself and presents afterwards, since drawing after the present would
// miss this frame.
extern "C" void NYXPresentWindowSurface(tNYXWindowSurface *surface, SDL_Texture *texture, const SDL_Rect *srcrect,
                                        const SDL_Rect *destrect)
{
    if (!surface || !surface->Renderer)
        return;
    NYXRenderWindowSurface(surface, texture, srcrect, destrect);
    SDL_RenderPresent(surface->Renderer);
}

extern "C" void NYXPresentSurface(tNYXWindowSurface *surface, SDL_Texture *texture, const SDL_Rect *srcrect,
                                  const SDL_Rect *destrect)
{
    if (!surface)
        return;
    // A surface's own Present replaces the default entirely; nothing is presented here after it
    // returns, so that function has to finish the frame itself.
    if (surface->Present)
        surface->Present(surface, texture, srcrect, destrect);
    else
        NYXPresentWindowSurface(surface, texture, srcrect, destrect);
}

bool NYXInitWindowSurface(tNYXWindowSurface &surface, SDL_Window *window)
{
    // The record is blanked before anything can fail, so a false return leaves no stale renderer
    // or window from earlier use.
    surface = tNYXWindowSurface{};
    if (!window)
        return false;
    tVEXVariant value;
    // Only the exact text "yes" turns the wait on; a missing option or any other value leaves the
    // renderer flags at 0.
    const bool vsync = NYXGetCommandLine(u"-waitvsync", &value) && ttstr(value) == u"yes";
    SDL_Renderer *renderer = NYXCreateWindowRenderer(window, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!renderer)
        return false;
    surface.SizeOfSelf = sizeof(tNYXWindowSurface);
    surface.Version = NYX_WINDOW_SURFACE_VERSION;
    surface.Window = window;
    surface.Renderer = renderer;
    int w = 0, h = 0;
    // The size is asked of the renderer rather than the window because drawing happens in output
    // pixels, which can differ from window units on high-density displays.
    SDL_GetRendererOutputSize(renderer, &w, &h);
    surface.AreaWidth = w;
    surface.AreaHeight = h;
    return true;
}

// SDL frees a renderer's textures along with it, so textures made for this surface must not be
// used after this call. Blanking the record also makes a repeated call harmless, as there is no
// renderer left to destroy.
void NYXDoneWindowSurface(tNYXWindowSurface &surface)
{
    if (surface.Renderer)
        SDL_DestroyRenderer(surface.Renderer);
    surface = tNYXWindowSurface{};
}

// --- the table of built-in devices -------------------------------------------------------------------------

namespace {

// Valid only for objects that really are tNYXDrawDevice, which holds for the slots below because
// they sit in the table such devices carry. The static_cast also applies any offset between the C
// base and the C++ object, which a reinterpret_cast would lose.
tNYXDrawDevice *Dev(iNYXDrawDevice *self)
{
    return static_cast<tNYXDrawDevice *>(self);
}

// Slot thunks: the C signature on the outside, the virtual of the same name inside.
const tNYXDrawDeviceTable MakeBaseTable()
{
    // Value initialisation leaves a slot that is not assigned below as null, so a slot added to
    // the table type needs a line here as well.
    tNYXDrawDeviceTable t{};
    // Size and version are what TableUsable checks; without them the constructor's registration
    // would be refused.
    t.SizeOfSelf = sizeof(tNYXDrawDeviceTable);
    t.Version = NYX_DRAW_DEVICE_VERSION;
    // A lambda without captures converts to a plain function pointer, which is what the C table
    // stores. The call inside is virtual, so one table serves every derived class.
    t.Destroy = [](iNYXDrawDevice *s) { Dev(s)->Destroy(); };
    t.BindWindow = [](iNYXDrawDevice *s, iNYXWindow *w) { Dev(s)->BindWindow(w); };
    t.AttachLayerManager = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->AttachLayerManager(m); };
    t.DetachLayerManager = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->DetachLayerManager(m); };
    t.SetOutputWindow = [](iNYXDrawDevice *s, tNYXWindowSurface *w, int32_t main) {
        Dev(s)->SetOutputWindow(w, main != 0);
    };
    // The rectangle is passed on as a reference, so callers must supply one; null has no meaning
    // here, unlike the text of SetHintText.
    t.SetOutputRect = [](iNYXDrawDevice *s, const tNYXRect *r) { Dev(s)->SetOutputRect(*r); };
    t.GetSourceSize = [](iNYXDrawDevice *s, int32_t *w, int32_t *h) {
        // The virtual takes vex_int references while the C side hands over int32_t pointers, so
        // locals carry the values between the two types.
        vex_int ww = 0, hh = 0;
        Dev(s)->GetSourceSize(ww, hh);
        *w = ww;
        *h = hh;
    };
    t.OnLayerManagerResized = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->OnLayerManagerResized(m); };
    t.OnLayerManagerImageChanged = [](iNYXDrawDevice *s, iNYXLayerManager *m) {
        Dev(s)->OnLayerManagerImageChanged(m);
    };
    t.OnClick = [](iNYXDrawDevice *s, int32_t x, int32_t y) { Dev(s)->OnClick(x, y); };
    t.OnDoubleClick = [](iNYXDrawDevice *s, int32_t x, int32_t y) { Dev(s)->OnDoubleClick(x, y); };
    t.OnMouseDown = [](iNYXDrawDevice *s, int32_t x, int32_t y, uint8_t mb, uint32_t f) {
        Dev(s)->OnMouseDown(x, y, mb, f);
    };
    t.OnMouseUp = [](iNYXDrawDevice *s, int32_t x, int32_t y, uint8_t mb, uint32_t f) {
        Dev(s)->OnMouseUp(x, y, mb, f);
    };
    t.OnMouseMove = [](iNYXDrawDevice *s, int32_t x, int32_t y, uint32_t f) { Dev(s)->OnMouseMove(x, y, f); };
    t.OnReleaseCapture = [](iNYXDrawDevice *s) { Dev(s)->OnReleaseCapture(); };
    t.OnMouseOutOfWindow = [](iNYXDrawDevice *s) { Dev(s)->OnMouseOutOfWindow(); };
    t.OnKeyDown = [](iNYXDrawDevice *s, int32_t k, uint32_t sh) { Dev(s)->OnKeyDown(k, sh); };
    t.OnKeyUp = [](iNYXDrawDevice *s, int32_t k, uint32_t sh) { Dev(s)->OnKeyUp(k, sh); };
    t.OnKeyPress = [](iNYXDrawDevice *s, uint16_t c) { Dev(s)->OnKeyPress(static_cast<char16_t>(c)); };
    t.OnMouseWheel = [](iNYXDrawDevice *s, uint32_t sh, int32_t d, int32_t x, int32_t y) {
        Dev(s)->OnMouseWheel(sh, d, x, y);
    };
    t.RefreshInputState = [](iNYXDrawDevice *s) { Dev(s)->RefreshInputState(); };
    t.SetDefaultMouseCursor = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->SetDefaultMouseCursor(m); };
    t.SetMouseCursor = [](iNYXDrawDevice *s, iNYXLayerManager *m, int32_t c) { Dev(s)->SetMouseCursor(m, c); };
    t.GetCursorPos = [](iNYXDrawDevice *s, iNYXLayerManager *m, int32_t *x, int32_t *y) {
        // The locals start from the caller's values because GetCursorPos leaves its arguments
        // alone when there is no primary manager; the copy back then returns what came in. The
        // caller must therefore initialise both integers.
        vex_int xx = *x, yy = *y;
        Dev(s)->GetCursorPos(m, xx, yy);
        *x = xx;
        *y = yy;
    };
    t.SetCursorPos = [](iNYXDrawDevice *s, iNYXLayerManager *m, int32_t x, int32_t y) {
        Dev(s)->SetCursorPos(m, x, y);
    };
    t.ReleaseWindowCapture = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->ReleaseWindowCapture(m); };
    // Null text becomes an empty string, as the virtual takes a reference.
    t.SetHintText = [](iNYXDrawDevice *s, iNYXLayerManager *m, const tVEXString *text) {
        Dev(s)->SetHintText(m, text ? *text : ttstr());
    };
    t.SetAttentionPoint = [](iNYXDrawDevice *s, iNYXLayerManager *m, tVEXNI_BaseLayer *l, int32_t x, int32_t y) {
        Dev(s)->SetAttentionPoint(m, l, x, y);
    };
    t.ClearAttentionPoint = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->ClearAttentionPoint(m); };
    t.SetImeMode = [](iNYXDrawDevice *s, iNYXLayerManager *m, int32_t mode) { Dev(s)->SetImeMode(m, mode); };
    t.ResetImeMode = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->ResetImeMode(m); };
    t.GetPrimaryLayer = [](iNYXDrawDevice *s) { return Dev(s)->GetPrimaryLayer(); };
    t.GetFocusedLayer = [](iNYXDrawDevice *s) { return Dev(s)->GetFocusedLayer(); };
    t.SetFocusedLayer = [](iNYXDrawDevice *s, tVEXNI_BaseLayer *l) { Dev(s)->SetFocusedLayer(l); };
    t.InvalidateDestRect = [](iNYXDrawDevice *s, const tNYXRect *r) { Dev(s)->InvalidateDestRect(*r); };
    t.Update = [](iNYXDrawDevice *s) { Dev(s)->Update(); };
    t.Show = [](iNYXDrawDevice *s) { Dev(s)->Show(); };
    t.StartBitmapCompletion = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->StartBitmapCompletion(m); };
    t.DrawBitmapPiece = [](iNYXDrawDevice *s, iNYXLayerManager *m, int32_t x, int32_t y, const void *bits,
                           const BITMAPINFO *info, const tNYXRect *area, int32_t type, int32_t opa) {
        Dev(s)->DrawBitmapPiece(m, x, y, bits, info, *area, type, opa);
    };
    t.EndBitmapCompletion = [](iNYXDrawDevice *s, iNYXLayerManager *m) { Dev(s)->EndBitmapCompletion(m); };
    t.LogLayerTrees = [](iNYXDrawDevice *s) { Dev(s)->LogLayerTrees(); };
    t.SetUpdateRectOutline = [](iNYXDrawDevice *s, int32_t b) { Dev(s)->SetUpdateRectOutline(b != 0); };
    return t;
}

// Integer scaling in 64 bits, truncated toward zero; 0 for a zero divisor.
vex_int Scale(vex_int v, vex_int mul, vex_int div)
{
    if (div == 0)
        return 0;
    return static_cast<vex_int>(static_cast<vex_int64>(v) * mul / div);
}

} // namespace

// A single shared object whose address doubles as an identity mark: FromInterface recognises
// built-in devices by it.
const tNYXDrawDeviceTable tNYXDrawDevice::BaseTable = MakeBaseTable();

tNYXDrawDevice::tNYXDrawDevice()
{
    // The table has to be in place before registration, which inspects it.
    Table = &BaseTable;
    NYXRegisterDrawDevice(this);
}

// Leaves the registry first, so lookups no longer find a device that is being torn down. The list
// is then swapped out before the releases, so a manager calling back meanwhile finds none attached
// instead of a list under iteration.
tNYXDrawDevice::~tNYXDrawDevice()
{
    NYXUnregisterDrawDevice(this);
    std::vector<iNYXLayerManager *> copy;
    copy.swap(Managers);
    for (iNYXLayerManager *m : copy)
        m->Table->Release(m);
}

// Compares table addresses, not contents. A device with a table of its own gives null even if its
// slots match, and so would a built-in one whose Table had been replaced.
tNYXDrawDevice *tNYXDrawDevice::FromInterface(iNYXDrawDevice *device)
{
    if (!device || device->Table != &BaseTable)
        return nullptr;
    return static_cast<tNYXDrawDevice *>(device);
}

// The destructor is protected, so holders end a device through this slot. It must have been
// created with new, and the pointer is dead once the call returns.
void tNYXDrawDevice::Destroy()
{
    delete this;
}

// With no managers the test is 0 < 0, so the result is null rather than an out-of-range read.
iNYXLayerManager *tNYXDrawDevice::GetPrimaryLayerManager() const
{
    return PrimaryLayerManagerIndex < Managers.size() ? Managers[PrimaryLayerManagerIndex] : nullptr;
}

iNYXLayerManager *tNYXDrawDevice::PrimaryIf(iNYXLayerManager *manager) const
{
    iNYXLayerManager *primary = GetPrimaryLayerManager();
    return primary && primary == manager ? primary : nullptr;
}

void tNYXDrawDevice::AttachLayerManager(iNYXLayerManager *manager)
{
    // Every attach adds its own entry and its own reference, so a manager attached twice needs two
    // detaches. The entry goes in first: if growing the list throws, no reference has been taken.
    Managers.push_back(manager);
    manager->Table->AddRef(manager);
}

void tNYXDrawDevice::DetachLayerManager(iNYXLayerManager *manager)
{
    auto it = std::find(Managers.begin(), Managers.end(), manager);
    if (it == Managers.end())
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/visual/win32/DrawDevice"), 121);
    // Erased before the release, since that may drop the last reference and the list must not keep
    // a dead pointer. The entries behind move up, so detaching the first manager makes the next
    // one primary.
    Managers.erase(it);
    manager->Table->Release(manager);
}

void tNYXDrawDevice::GetSourceSize(vex_int &width, vex_int &height)
{
    // Zeroed up front, so callers get 0 x 0 when there is no primary manager or it cannot report a
    // size.
    width = height = 0;
    iNYXLayerManager *primary = GetPrimaryLayerManager();
    int32_t w = 0, h = 0;
    if (primary && primary->Table->GetPrimarySize(primary, &w, &h)) {
        width = w;
        height = h;
    }
}

void tNYXDrawDevice::OnLayerManagerResized(iNYXLayerManager *manager)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->NotifyPictureResized(Window);
}

void tNYXDrawDevice::OnLayerManagerImageChanged(iNYXLayerManager *manager)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->RequestUpdate(Window);
}

// Scales by picture size over DestRect size; the origin of DestRect plays no part. With an
// 800-wide rectangle and a 640-wide picture, x = 400 becomes 320. On failure x and y stay as they
// were.
bool tNYXDrawDevice::MapToPrimary(vex_int &x, vex_int &y)
{
    iNYXLayerManager *primary = GetPrimaryLayerManager();
    int32_t w = 0, h = 0;
    if (!primary || !primary->Table->GetPrimarySize(primary, &w, &h))
        return false;
    x = Scale(x, w, DestRect.right - DestRect.left);
    y = Scale(y, h, DestRect.bottom - DestRect.top);
    return true;
}

// The inverse of MapToPrimary, but truncation in both means a round trip can drift. With a
// 1000-wide rectangle and a 300-wide picture, 5 maps to 1, and 1 maps back to 3.
bool tNYXDrawDevice::MapFromPrimary(vex_int &x, vex_int &y)
{
    iNYXLayerManager *primary = GetPrimaryLayerManager();
    int32_t w = 0, h = 0;
    if (!primary || !primary->Table->GetPrimarySize(primary, &w, &h))
        return false;
    x = Scale(x, DestRect.right - DestRect.left, w);
    y = Scale(y, DestRect.bottom - DestRect.top, h);
    return true;
}

void tNYXDrawDevice::OnClick(vex_int x, vex_int y)
{
    // x and y are by-value parameters, so mapping them in place does not touch the caller. The
    // event is dropped if the mapping fails; the other handlers with a position follow the same
    // pattern.
    if (iNYXLayerManager *m = GetPrimaryLayerManager(); m && MapToPrimary(x, y))
        m->Table->DeliverClick(m, x, y);
}

void tNYXDrawDevice::OnDoubleClick(vex_int x, vex_int y)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager(); m && MapToPrimary(x, y))
        m->Table->DeliverDoubleClick(m, x, y);
}

void tNYXDrawDevice::OnMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager(); m && MapToPrimary(x, y))
        m->Table->DeliverMouseDown(m, x, y, mb, flags);
}

void tNYXDrawDevice::OnMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager(); m && MapToPrimary(x, y))
        m->Table->DeliverMouseUp(m, x, y, mb, flags);
}

void tNYXDrawDevice::OnMouseMove(vex_int x, vex_int y, vex_uint32 flags)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager(); m && MapToPrimary(x, y))
        m->Table->DeliverMouseMove(m, x, y, flags);
}

void tNYXDrawDevice::OnReleaseCapture()
{
    // Events without a position skip the mapping, so they reach the primary manager even when it
    // has no primary layer to give a size.
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->ReleaseCapture(m);
}

void tNYXDrawDevice::OnMouseOutOfWindow()
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->DeliverMouseLeftWindow(m);
}

void tNYXDrawDevice::OnKeyDown(vex_int key, vex_uint32 shift)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->DeliverKeyDown(m, key, shift);
}

void tNYXDrawDevice::OnKeyUp(vex_int key, vex_uint32 shift)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->DeliverKeyUp(m, key, shift);
}

void tNYXDrawDevice::OnKeyPress(char16_t key)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->DeliverKeyPress(m, static_cast<uint16_t>(key));
}

void tNYXDrawDevice::OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager(); m && MapToPrimary(x, y))
        m->Table->DeliverWheel(m, shift, delta, x, y);
}

void tNYXDrawDevice::RefreshInputState()
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->RefreshMouseTarget(m);
}

void tNYXDrawDevice::SetDefaultMouseCursor(iNYXLayerManager *manager)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->SetDefaultMouseCursor(Window);
}

void tNYXDrawDevice::SetMouseCursor(iNYXLayerManager *manager, vex_int cursor)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->SetMouseCursor(Window, cursor);
}

// There are three outcomes: no primary manager leaves x and y unchanged, a request from another
// manager or a failed mapping gives 0, 0, and otherwise the window's position is scaled to the
// picture. Without a window the position counts as 0, 0.
void tNYXDrawDevice::GetCursorPos(iNYXLayerManager *manager, vex_int &x, vex_int &y)
{
    if (!GetPrimaryLayerManager())
        return;
    int32_t wx = 0, wy = 0;
    if (Window)
        Window->Table->GetCursorPos(Window, &wx, &wy);
    vex_int mx = wx, my = wy;
    if (PrimaryIf(manager) && MapToPrimary(mx, my)) {
        x = mx;
        y = my;
    } else {
        x = y = 0;
    }
}

void tNYXDrawDevice::SetCursorPos(iNYXLayerManager *manager, vex_int x, vex_int y)
{
    // The position is converted in place before the window sees it, because the window works in
    // drawing-area coordinates.
    if (PrimaryIf(manager) && MapFromPrimary(x, y) && Window)
        Window->Table->SetCursorPos(Window, x, y);
}

void tNYXDrawDevice::ReleaseWindowCapture(iNYXLayerManager *manager)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->ReleaseWindowCapture(Window);
}

void tNYXDrawDevice::SetHintText(iNYXLayerManager *manager, const ttstr &text)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->SetHintText(Window, &text);
}

void tNYXDrawDevice::SetAttentionPoint(iNYXLayerManager *manager, tVEXNI_BaseLayer *layer, vex_int x, vex_int y)
{
    if (PrimaryIf(manager) && MapFromPrimary(x, y) && Window)
        Window->Table->SetAttentionPoint(Window, layer, x, y);
}

void tNYXDrawDevice::ClearAttentionPoint(iNYXLayerManager *manager)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->ClearAttentionPoint(Window);
}

void tNYXDrawDevice::SetImeMode(iNYXLayerManager *manager, vex_int mode)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->SetImeMode(Window, mode);
}

void tNYXDrawDevice::ResetImeMode(iNYXLayerManager *manager)
{
    if (PrimaryIf(manager) && Window)
        Window->Table->ResetImeMode(Window);
}

tVEXNI_BaseLayer *tNYXDrawDevice::GetPrimaryLayer()
{
    iNYXLayerManager *m = GetPrimaryLayerManager();
    return m ? m->Table->GetPrimaryLayer(m) : nullptr;
}

tVEXNI_BaseLayer *tNYXDrawDevice::GetFocusedLayer()
{
    iNYXLayerManager *m = GetPrimaryLayerManager();
    return m ? m->Table->GetFocusedLayer(m) : nullptr;
}

void tNYXDrawDevice::SetFocusedLayer(tVEXNI_BaseLayer *layer)
{
    if (iNYXLayerManager *m = GetPrimaryLayerManager())
        m->Table->SetFocusedLayer(m, layer);
}

void tNYXDrawDevice::InvalidateDestRect(const tNYXRect &rect)
{
    tNYXRect r = rect;
    if (!MapToPrimary(r.left, r.top) || !MapToPrimary(r.right, r.bottom))
        return;
    // Mapping truncates, so the far edges are pushed out by one to keep a partly covered pixel
    // inside. On a 1600-wide rectangle over an 800-wide picture, right = 101 maps to 50 and
    // becomes 51.
    r.right++;
    r.bottom++;
    // Needs no null test: the mappings above succeed only with a primary manager.
    iNYXLayerManager *m = GetPrimaryLayerManager();
    m->Table->InvalidateArea(m, &r);
}

void tNYXDrawDevice::Update()
{
    // A manager may detach itself while composing: walk a referenced copy.
    std::vector<iNYXLayerManager *> copy = Managers;
    for (iNYXLayerManager *m : copy)
        m->Table->AddRef(m);
    // Gives the extra references back on every way out, including an exception from
    // CompositeUpdates. It is created after the AddRef loop, so each release has its matching
    // reference.
    struct tRelease
    {
        std::vector<iNYXLayerManager *> &List;
        ~tRelease()
        {
            for (iNYXLayerManager *m : List)
                m->Table->Release(m);
        }
    } release{copy};
    // Every attached manager composes, in order of attachment, not just the primary one.
    for (iNYXLayerManager *m : copy)
        m->Table->CompositeUpdates(m);
}

void tNYXDrawDevice::LogLayerTrees()
{
    // Walks the live list without a copy, so logging must not attach or detach managers.
    for (iNYXLayerManager *m : Managers)
        m->Table->LogLayerTree(m);
}
