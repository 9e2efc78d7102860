/*
 * Shows the picture of a single layer manager through a drawer, an object that does the actual
 * output and is replaced when circumstances change. PrepareDrawer runs before a bitmap completion
 * and after a change of output size; it calls ChooseDrawer when there is no drawer, when the
 * picture starts or stops being zoomed, or when the source size changed. ChooseDrawer works
 * through a list of types with MakeDrawer and falls back to RunBenchmark. A failed attempt leaves
 * Drawer null, which is how the steps tell each other to go on. The script class at the end wraps
 * the device.
 */
#include "platform/NYXPassThroughDrawDevice.h"

#include "NYXEventAction.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXTickCount.h"
#include "VEXError.h"
#include "NYXLayerTypes.h"
#include "platform/NYXDIBStorage.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

// --- the option cache -----------------------------------------------------------------------------------

namespace {

bool UseDoubleBufferingOption = false;
tNYXDrawerType DrawerStyleOption = dtNone;
bool SmoothZoomOption = true;
// Makes the first call read the options whatever generation number it meets.
bool OptionsRead = false;
vex_int OptionsGeneration = 0;

bool OptionIs(const vex_char *name, const vex_char *text)
{
    tVEXVariant value;
    return NYXGetCommandLine(name, &value) && ttstr(value) == text;
}

} // namespace

void NYXReadDrawerOptions()
{
    vex_int generation = NYXGetCommandLineArgumentGeneration();
    if (OptionsRead && generation == OptionsGeneration)
        return;
    OptionsRead = true;
    OptionsGeneration = generation;
    // Double buffering needs an explicit "yes" and smooth zoom an explicit "no"; other text leaves
    // the defaults.
    UseDoubleBufferingOption = OptionIs(u"-usedb", u"yes");
    SmoothZoomOption = !OptionIs(u"-smoothzoom", u"no");
    // Cleared first, so that a style that was removed or is not one of the three names below falls
    // back to dtNone.
    DrawerStyleOption = dtNone;
    tVEXVariant value;
    if (NYXGetCommandLine(u"-dbstyle", &value)) {
        ttstr style(value);
        if (style == u"gdi")
            DrawerStyleOption = dtDBGDI;
        else if (style == u"ddraw")
            DrawerStyleOption = dtDBDD;
        else if (style == u"d3d")
            DrawerStyleOption = dtDBD3D;
    }
}

bool NYXGetUseDoubleBufferingOption()
{
    NYXReadDrawerOptions();
    return UseDoubleBufferingOption;
}

tNYXDrawerType NYXGetDrawerStyleOption()
{
    NYXReadDrawerOptions();
    return DrawerStyleOption;
}

bool NYXGetSmoothZoomOption()
{
    NYXReadDrawerOptions();
    return SmoothZoomOption;
}

// --- the device -------------------------------------------------------------------------------------------

tNYXPassThroughDrawDevice::tNYXPassThroughDrawDevice()
{
    NYXReadDrawerOptions();
    // The option is copied once; if it changes later, this device keeps its preference.
    PreferredDrawerType = DrawerStyleOption;
}

tNYXPassThroughDrawDevice::~tNYXPassThroughDrawDevice()
{
    DiscardDrawer();
}

void tNYXPassThroughDrawDevice::AttachLayerManager(iNYXLayerManager *manager)
{
    // Tested before the base class attaches anything, so a refused second manager leaves the
    // device as it was.
    if (GetLayerManagerCount() >= 1)
        NYXThrowExceptionMessage(u"\"passthrough\" device does not support layer manager more than 1");
    tNYXDrawDevice::AttachLayerManager(manager);
    manager->Table->SetOutputLayerType(manager, ltOpaque);
}

void tNYXPassThroughDrawDevice::SetOutputWindow(tNYXWindowSurface *surface, bool ismain)
{
    NYXReadDrawerOptions();
    // The drawer was bound to the old window in MakeDrawer, so it cannot be kept; the next
    // PrepareDrawer makes one for the new window.
    DiscardDrawer();
    TargetWindow = surface;
    IsMainWindow = ismain;
}

void tNYXPassThroughDrawDevice::SetOutputRect(const tNYXRect &rect)
{
    const tNYXRect &cur = GetDestRect();
    const vex_int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // A mere move cannot change whether the picture is zoomed, so the drawer gets the new position
    // and no choice is made.
    if (w == cur.right - cur.left && h == cur.bottom - cur.top) {
        if (Drawer)
            Drawer->SetDestinationPosition(rect.left, rect.top);
        tNYXDrawDevice::SetOutputRect(rect);
        return;
    }
    // The base class must store the rectangle first, because PrepareDrawer and MakeDrawer read it
    // back through GetDestRect. A drawer survives PrepareDrawer when, for example, a 640x480
    // source goes from 1280x960 to 1600x1200: it is zoomed before and after.
    tNYXDrawDevice::SetOutputRect(rect);
    PrepareDrawer();
    // A drawer kept through the choice gets the new position as well as the new size.
    if (Drawer && (!Drawer->SetDestinationPosition(rect.left, rect.top) || !Drawer->SetDestinationSize(w, h)))
        DiscardDrawer();
}

void tNYXPassThroughDrawDevice::OnLayerManagerResized(iNYXLayerManager *manager)
{
    tNYXDrawDevice::OnLayerManagerResized(manager);
    // Only noted here; PrepareDrawer acts on it at the next completion or change of output size,
    // so several resizes in between cost one new drawer.
    SourceSizeChanged = true;
}

void tNYXPassThroughDrawDevice::Show()
{
    if (Drawer)
        Drawer->Show();
}

void tNYXPassThroughDrawDevice::StartBitmapCompletion(iNYXLayerManager *)
{
    // If no drawer results even from the second attempt below, the pieces and the end of this
    // completion are ignored, since those methods test Drawer.
    PrepareDrawer();
    if (Drawer)
        Drawer->StartBitmapCompletion();
    if (!Drawer) {
        // The drawer may have given up its surface while starting: one new choice.
        PrepareDrawer();
        if (Drawer)
            Drawer->StartBitmapCompletion();
    }
}

void tNYXPassThroughDrawDevice::DrawBitmapPiece(iNYXLayerManager *, vex_int x, vex_int y, const void *bits,
                                                const BITMAPINFO *info, const tNYXRect &rect, vex_int, vex_int)
{
    if (!Drawer)
        return;
    NYXReadDrawerOptions();
    Drawer->DrawBitmapPiece(x, y, bits, info, rect);
}

void tNYXPassThroughDrawDevice::EndBitmapCompletion(iNYXLayerManager *)
{
    if (Drawer)
        Drawer->EndBitmapCompletion();
}

void tNYXPassThroughDrawDevice::SetUpdateRectOutline(bool flag)
{
    if (Drawer)
        Drawer->SetUpdateRectOutline(flag);
}

void tNYXPassThroughDrawDevice::Recreate()
{
    // Without a drawer PrepareDrawer sees a changed state, and the previous type is forgotten too,
    // so the whole choice runs again, preference first.
    DiscardDrawer();
    PrepareDrawer();
}

void tNYXPassThroughDrawDevice::DiscardDrawer()
{
    delete Drawer;
    Drawer = nullptr;
    // The type is forgotten with the object, so a caller that wants to make the same type again
    // has to save it beforehand, as ChooseDrawer does.
    DrawerType = dtNone;
}

// Makes a drawer of the given type and hands it window, position and sizes. Refusals and
// exceptions are logged and end with Drawer null and DrawerType dtNone, so callers test Drawer
// instead of catching.
void tNYXPassThroughDrawDevice::MakeDrawer(vex_int type)
{
    DiscardDrawer();
    const tNYXRect &dest = GetDestRect();
    const vex_int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    try {
        Drawer = NYXCreateDrawer(type, this);
        if (Drawer) {
            Drawer->SetOutputWindow(TargetWindow);
            if (!Drawer->SetDestinationPosition(dest.left, dest.top)) {
                NYXAddImportantLog(u"Passthrough: Failed to set destination position to draw device drawer");
                DiscardDrawer();
            }
        }
        if (Drawer) {
            vex_int w = 0, h = 0;
            GetSourceSize(w, h);
            if (!Drawer->SetDestinationAndSourceSize(dw, dh, w, h)) {
                NYXAddImportantLog(
                    u"Passthrough: Failed to set destination size and source layer size to draw device drawer");
                DiscardDrawer();
            }
        }
        DrawerType = Drawer ? static_cast<tNYXDrawerType>(type) : dtNone;
        // A new drawer has shown nothing yet, so the whole destination is asked for again, in
        // coordinates relative to its top left corner.
        InvalidateDestRect(tNYXRect{0, 0, dw, dh});
    } catch (const eVEX &e) {
        NYXAddImportantLog(ttstr(u"Passthrough: Failed to create drawer: ") + e.GetMessage());
        DiscardDrawer();
    } catch (...) {
        NYXAddImportantLog(u"Passthrough: Failed to create drawer: unknown reason");
        DiscardDrawer();
    }
}

void tNYXPassThroughDrawDevice::PrepareDrawer()
{
    NYXReadDrawerOptions();
    // SourceSizeChanged stays set in this case and is handled once there is a window.
    if (!TargetWindow)
        return;
    const bool waszoomed = Drawer && Drawer->IsZoomed();
    vex_int w = 0, h = 0;
    GetSourceSize(w, h);
    const tNYXRect &dest = GetDestRect();
    // A 640x480 source in a 640x480 destination is not zoomed; in 1280x960 it is, and crossing
    // between the two forces a new choice, since the fitting drawer type depends on it.
    const bool zoomed = dest.right - dest.left != w || dest.bottom - dest.top != h;
    const bool statechanged = !Drawer || zoomed != waszoomed;
    bool must = statechanged;
    if (SourceSizeChanged) {
        SourceSizeChanged = false;
        must = true;
    }
    if (must)
        ChooseDrawer(zoomed, statechanged);
}

// Tries types in falling order of preference, each step running only while Drawer is still null:
// the previous type, the preferred one, dtDrawDib for an unzoomed picture, then the benchmark.
// Raises an exception when none can be made.
void tNYXPassThroughDrawDevice::ChooseDrawer(bool zoomed, bool statechanged)
{
    vex_int w = 0, h = 0;
    GetSourceSize(w, h);
    // Must be read before DiscardDrawer, which sets DrawerType to dtNone.
    const tNYXDrawerType previous = DrawerType;
    DiscardDrawer();
    // An empty source is no error: the device stays without a drawer, and a later PrepareDrawer
    // tries again.
    if (w == 0 || h == 0)
        return;
    // When only the source size changed, the type that worked before is made again, which spares a
    // benchmark.
    if (!statechanged && previous != dtNone)
        MakeDrawer(previous);
    if (!Drawer) {
        // A preference for dtDrawDib holds only for an unzoomed picture; a zoomed one gets dtDBGDI
        // in its place.
        if (PreferredDrawerType == dtDrawDib)
            MakeDrawer(zoomed ? dtDBGDI : dtDrawDib);
        else if (PreferredDrawerType != dtNone)
            MakeDrawer(PreferredDrawerType);
    }
    if (!Drawer && !zoomed && !UseDoubleBufferingOption)
        MakeDrawer(dtDrawDib);
    // Windows other than the main one take dtDrawDib for an unzoomed picture even under
    // "-usedb=yes", so that they need no benchmark.
    if (!Drawer && !IsMainWindow && !zoomed)
        MakeDrawer(dtDrawDib);
    if (!Drawer)
        RunBenchmark(w, h);
    if (!Drawer)
        NYXThrowExceptionMessage(u"Fatal: Could not create any drawer objects.");
    if (IsMainWindow)
        NYXAddImportantLog(ttstr(u"Passthrough: Using passthrough draw device: ") + Drawer->GetName());
}

namespace {

struct tCandidate
{
    tNYXDrawerType Type;
    const vex_char *Name;
};

constexpr tCandidate BenchmarkCandidates[] = {
    {dtDBDD, u"DirectDraw"},
    {dtDBGDI, u"GDI"},
    {dtDBD3D, u"Direct3D"},
};

// Time spent on each candidate; three full trials take about a second, during which this thread
// does nothing else.
constexpr vex_uint64 BenchmarkMilliseconds = 333;

ttstr FormatFps(float score)
{
    char buf[64];
    // to_chars writes no terminator, hence the byte held back for it. The largest float has 39
    // digits before the point, so 63 characters are enough: 117.647 becomes "117.65 fps".
    auto r = std::to_chars(buf, buf + sizeof(buf) - 1, score, std::chars_format::fixed, 2);
    *r.ptr = 0;
    return ttstr(buf) + u" fps";
}

} // namespace

// Times each candidate drawing a full source-sized picture, sorts them by frames per second and
// keeps the first that can be made. Drawer must be null on entry for the result to be used, and is
// null on return if every candidate failed.
void tNYXPassThroughDrawDevice::RunBenchmark(vex_int w, vex_int h)
{
    struct tScore
    {
        float Score;
        tNYXDrawerType Type;
    };
    tScore scores[3];
    for (int i = 0; i < 3; i++)
        scores[i] = {-1.0f, BenchmarkCandidates[i].Type};

    // The test image: a black bottom-up 32-bit bitmap of source size. Without the memory for it, or for a
    // source larger than any texture of the surface (no drawer takes it), nothing is measured and the
    // candidates are tried in table order.
    const vex_uint64 imagebytes = static_cast<vex_uint64>(w) * static_cast<vex_uint64>(h) * 4;
    const vex_int largest = NYXGetLargestTextureSide(TargetWindow);
    void *pixels = nullptr;
    // The product was formed in 64 bits, and the limit less 64 keeps the size passed to calloc
    // from wrapping where size_t is narrower.
    if (w > 0 && h > 0 && w <= largest && h <= largest && imagebytes <= std::numeric_limits<std::size_t>::max() - 64)
        pixels = std::calloc(1, static_cast<std::size_t>(imagebytes + 64));
    if (pixels) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = 0;
        info.bmiHeader.biSizeImage = static_cast<vex_uint32>(imagebytes);
        const tNYXRect area = {0, 0, w, h};

        for (int i = 0; i < 3; i++) {
            const tCandidate &c = BenchmarkCandidates[i];
            try {
                MakeDrawer(c.Type);
                if (!Drawer) {
                    NYXAddImportantLog(ttstr(u"Passthrough: Could not create drawer object ") + c.Name);
                    continue;
                }
                // Bit 2 stands for smooth zooming and bit 1 for point-on-point. A drawer without
                // the kind the option asks for is not timed and keeps its -1.
                const vex_int caps = Drawer->GetZoomCapabilities();
                if (SmoothZoomOption && !(caps & 2)) {
                    NYXAddImportantLog(ttstr(u"Passthrough: Drawer object ") + c.Name +
                                       u" does not have smooth zooming functionality");
                } else if (!SmoothZoomOption && !(caps & 1)) {
                    NYXAddImportantLog(ttstr(u"Passthrough: Drawer object ") + c.Name +
                                       u" does not have point-on-point zooming functionality");
                } else {
                    Drawer->BeginBenchmark();
                    const vex_uint64 t0 = NYXGetTickCount();
                    vex_uint64 count = 0, t1;
                    // The clock is read before each frame, so count holds finished frames only and
                    // t1 - t0 is at least 333, never a zero divisor. 40 frames ending at 340 ms
                    // give 40 * 1000 / 340 = 117.65.
                    while ((t1 = NYXGetTickCount()) - t0 < BenchmarkMilliseconds) {
                        Drawer->StartBitmapCompletion();
                        Drawer->DrawBitmapPiece(0, 0, pixels, &info, area);
                        Drawer->EndBitmapCompletion();
                        Drawer->Show();
                        count++;
                    }
                    Drawer->EndBenchmark();
                    scores[i].Score = static_cast<float>(static_cast<double>(count) * 1000.0 /
                                                         static_cast<double>(t1 - t0));
                    NYXAddImportantLog(ttstr(u"Passthrough: benchmark result: ") + c.Name + u" : " +
                                       FormatFps(scores[i].Score));
                    // GDI is logged with its real speed but ranked at 0: behind any other measured
                    // drawer, ahead of those that failed. With DirectDraw at 120, GDI at 300 and
                    // Direct3D failed, the order is DirectDraw, GDI, Direct3D.
                    if (c.Type == dtDBGDI)
                        scores[i].Score = 0;
                }
            } catch (...) {
                // A failed trial keeps the score reached so far; the next candidate goes on.
            }
            // Each trial starts without a drawer, and the winner is made afresh below.
            DiscardDrawer();
        }
        std::free(pixels);
    }

    // The sort is stable, so equal scores keep table order; with no test image all stand at -1 and
    // DirectDraw is tried first.
    std::stable_sort(std::begin(scores), std::end(scores),
                     [](const tScore &a, const tScore &b) { return a.Score > b.Score; });
    for (const tScore &s : scores) {
        if (Drawer)
            break;
        MakeDrawer(s.Type);
    }
}

// --- the script class --------------------------------------------------------------------------------------

tVEXNI_PassThroughDrawDevice::~tVEXNI_PassThroughDrawDevice()
{
    if (Device)
        Device->Destroy();
}

vex_int32 tVEXNI_PassThroughDrawDevice::Construct(vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    return VEX_STATUS_OK;
}

void tVEXNI_PassThroughDrawDevice::Invalidate()
{
    if (Device)
        Device->Destroy();
    // Cleared so that the destructor does not destroy the device a second time; the script members
    // below test for null and so still work on an invalidated object.
    Device = nullptr;
    tVEXNativeInstance::Invalidate();
}

namespace {

using tNI = tVEXNI_PassThroughDrawDevice;

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_PassThroughDrawDevice::ClassID, numparams, params, objthis);
}

vex_int32 RecreateMethod(tNI &ni, tVEXVariant *)
{
    if (ni.GetDevice())
        ni.GetDevice()->Recreate();
    return VEX_STATUS_OK;
}

tVEXVariant GetInterfaceProperty(tNI &ni)
{
    iNYXDrawDevice *device = ni.GetDevice() ? ni.GetDevice()->GetInterface() : nullptr;
    // Scripts receive the interface pointer as an integer, 0 when there is no device.
    return static_cast<vex_int64>(reinterpret_cast<std::intptr_t>(device));
}

tVEXVariant GetPreferredDrawer(tNI &ni)
{
    return ni.GetDevice() ? static_cast<vex_int32>(ni.GetDevice()->GetPreferredDrawerType()) : 0;
}

void SetPreferredDrawer(tNI &ni, const tVEXVariant &value)
{
    if (ni.GetDevice())
        ni.GetDevice()->SetPreferredDrawerType(static_cast<vex_int>(value.AsInteger()));
}

tVEXVariant GetDrawer(tNI &ni)
{
    return ni.GetDevice() ? static_cast<vex_int32>(ni.GetDevice()->GetDrawerType()) : 0;
}

vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *)
{
    return VEX_STATUS_ACCESS_DENIED;
}

// One getter is generated per constant, so the table in the constructor needs no stored values. A
// null result means the caller does not want the value.
template <vex_int32 Value>
vex_int32 GetConstant(tVEXVariant *result, iVEXDispatch2 *)
{
    if (result)
        *result = Value;
    return VEX_STATUS_OK;
}

template <tVEXVariant (*Read)(tNI &)>
constexpr tVEXNativePropertyEntry ReadOnly(const vex_char *name)
{
    return {name, NYXInstancePropertyGet<tNI, tVEXNC_PassThroughDrawDevice::ClassID, Read>, DenyWrite};
}

} // namespace

// Not a constant, so the wrapper templates bind to the variable itself and not to the -1 it holds
// at the start.
vex_int32 tVEXNC_PassThroughDrawDevice::ClassID = -1;

tVEXNC_PassThroughDrawDevice::tVEXNC_PassThroughDrawDevice() : tVEXNativeClass(ttstr(u"PassThroughDrawDevice"))
{
    const vex_char *name = u"PassThroughDrawDevice";
    VEXNativeClassSetUp(this, name, ClassID, Constructor);
    const tVEXNativeMethodEntry methods[] = {
        {u"recreate", NYXInstanceMethod<tNI, ClassID, RecreateMethod>},
    };
    VEXNativeClassRegisterMethods(this, methods, name);
    const tVEXNativePropertyEntry properties[] = {
        ReadOnly<GetInterfaceProperty>(u"interface"),
        {u"dtNone", GetConstant<dtNone>, DenyWrite},
        {u"dtDrawDib", GetConstant<dtDrawDib>, DenyWrite},
        {u"dtDBGDI", GetConstant<dtDBGDI>, DenyWrite},
        {u"dtDBDD", GetConstant<dtDBDD>, DenyWrite},
        {u"dtDBD3D", GetConstant<dtDBD3D>, DenyWrite},
        {u"preferredDrawer", NYXInstancePropertyGet<tNI, ClassID, GetPreferredDrawer>,
         NYXInstancePropertySet<tNI, ClassID, SetPreferredDrawer>},
        ReadOnly<GetDrawer>(u"drawer"),
    };
    VEXNativeClassRegisterProperties(this, properties, name);
}

tVEXNativeInstance *tVEXNC_PassThroughDrawDevice::CreateNativeInstance()
{
    return new tVEXNI_PassThroughDrawDevice();
}

tVEXNativeClass *NYXCreatePassThroughDrawDeviceClassObject()
{
    return new tVEXNC_PassThroughDrawDevice();
}

// Makes a new class object and puts it into cls as a static member, so scripts reach it through
// that class without an instance.
void NYXAddPassThroughDrawDeviceMember(tVEXNativeClass *cls, const vex_char *classname)
{
    VEXNativeClassRegisterNCM(cls, u"PassThroughDrawDevice", NYXCreatePassThroughDrawDeviceClassObject(), classname,
                              VEX_NIT_PROPERTY, VEX_FLAG_STATIC);
}
