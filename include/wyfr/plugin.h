// The plug-in contract: every interface between the engine and the modules it loads, for plug-ins written
// in C11 or C++20 for x86-64 SysV. Sections: the visual side (draw devices, the layer managers they
// present, the window they serve and the surface a window is drawn on), transitions, storages (storage
// media, the archive extraction filter, IStream), sound decoders, movie modules, and the exported
// functions with the values and objects they take.
//
// Visual side and transitions: an object's first field points to its operation table: {SizeOfSelf,
// Version, operations in slot order}, each operation taking the object first. A caller checks Version
// and that SizeOfSelf covers the slots it uses. Coordinates are 32-bit signed, booleans are int32_t (0
// false, anything else true), rectangles are tNYXRect (left, top, right, bottom; right and bottom
// exclusive), texts are pointers to the engine's string (ttstr). An operation of a C++ object may raise
// the engine's error.
//
// Pieces of a composed image reach a draw device as a bottom-up 32-bit device-independent bitmap: the
// pixel bits and the 40-byte info header (BITMAPINFOHEADER, then the palette, none at 32 bits).
#pragma once

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

// Inside the engine (C++ built with WYFR_BUILDING_ENGINE) the names of values and objects (tVEXVariant,
// iVEXDispatch2, IStream, tNYXRect...) are the engine's own classes, and the C layouts of this header
// carry the names WYFR_C_LAYOUT gives them, so that the engine can check that both agree. Plug-ins, in C
// or in C++, see the C layouts under the names themselves.
#if defined(__cplusplus) && defined(WYFR_BUILDING_ENGINE)
#define WYFR_ENGINE_VIEW 1
#define WYFR_C_LAYOUT(name) wyfr_c_##name
#else
#define WYFR_C_LAYOUT(name) name
#endif

#ifdef WYFR_ENGINE_VIEW
struct tNYXRect;
struct BITMAPINFO;
class tVEXString;
class tVEXNI_BaseLayer;
class iVEXDispatch2;
class tVEXVariant;
typedef tVEXString tNYXPluginString;
typedef tVEXNI_BaseLayer tNYXPluginLayer;
typedef iVEXDispatch2 tNYXPluginDispatch;
typedef tVEXVariant tNYXPluginVariant;
#else
typedef struct tVEXString tNYXPluginString;
typedef struct tVEXNI_BaseLayer tNYXPluginLayer;
typedef struct iVEXDispatch2 tNYXPluginDispatch;
typedef struct tVEXVariant tNYXPluginVariant;
#endif

#ifdef __cplusplus
extern "C" {
#endif
typedef struct WYFR_C_LAYOUT(tNYXRect)
{
    int32_t left, top, right, bottom;
} WYFR_C_LAYOUT(tNYXRect);
typedef struct WYFR_C_LAYOUT(BITMAPINFOHEADER)
{
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // positive: bottom-up
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} WYFR_C_LAYOUT(BITMAPINFOHEADER);
typedef struct WYFR_C_LAYOUT(BITMAPINFO)
{
    WYFR_C_LAYOUT(BITMAPINFOHEADER) bmiHeader;
    uint32_t bmiColors[1];
} WYFR_C_LAYOUT(BITMAPINFO);

#if defined(__GNUC__)
#define NYX_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define NYX_PLUGIN_EXPORT
#endif

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

#define NYX_DRAW_DEVICE_VERSION 1u
#define NYX_LAYER_MANAGER_VERSION 1u
#define NYX_WINDOW_VERSION 1u
#define NYX_WINDOW_SURFACE_VERSION 1u

typedef struct iNYXDrawDevice iNYXDrawDevice;
typedef struct iNYXLayerManager iNYXLayerManager;
typedef struct iNYXWindow iNYXWindow;
typedef struct tNYXWindowSurface tNYXWindowSurface;

// ---------------------------------------------------------------------------------------------------
// --- window surface
// What a window is drawn on: its SDL window and renderer, the drawing area inside the window (window
// pixels; the client area less menu bar and the like) and the function that puts a finished frame on
// the screen. A draw device receives the surface's address as its output window.
typedef struct tNYXWindowSurface
{
    uint32_t SizeOfSelf; // sizeof(tNYXWindowSurface)
    uint32_t Version;    // NYX_WINDOW_SURFACE_VERSION
    struct SDL_Window *Window;
    struct SDL_Renderer *Renderer;
    int32_t AreaLeft, AreaTop, AreaWidth, AreaHeight;
    // Clears the renderer, copies srcrect of texture to destrect of the drawing area (destrect relative
    // to the area's top left; null texture: nothing is copied), adds the window's own overlays and
    // presents the frame. Null: the plain form of NYXPresentWindowSurface.
    void (*Present)(tNYXWindowSurface *self, struct SDL_Texture *texture, const struct SDL_Rect *srcrect,
                    const struct SDL_Rect *destrect);
    void *Owner; // for the window that made the surface
    // Where a movie module shows video over the drawing area (null: the surface shows none); see the
    // movie-module section.
    struct tNYXSurfaceVideo *Video;
} tNYXWindowSurface;

// Clear, copy, present, without overlays (the default Present and a helper for windows that add some).
NYX_PLUGIN_EXPORT void NYXPresentWindowSurface(tNYXWindowSurface *surface, struct SDL_Texture *texture,
                                               const struct SDL_Rect *srcrect, const struct SDL_Rect *destrect);
// Calls the surface's Present (or the plain one when it has none).
NYX_PLUGIN_EXPORT void NYXPresentSurface(tNYXWindowSurface *surface, struct SDL_Texture *texture,
                                         const struct SDL_Rect *srcrect, const struct SDL_Rect *destrect);

// ---------------------------------------------------------------------------------------------------
// --- window
// The window as its draw device sees it (the device receives it through BindWindow).
typedef struct tNYXWindowTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXWindowTable)
    uint32_t Version;    // NYX_WINDOW_VERSION
    // The primary layer changed size.
    void (*NotifyPictureResized)(iNYXWindow *self);
    void (*SetDefaultMouseCursor)(iNYXWindow *self);
    // A cursor number: the cr* constants or a number from a cursor file.
    void (*SetMouseCursor)(iNYXWindow *self, int32_t cursor);
    // The mouse position relative to the drawing area.
    void (*GetCursorPos)(iNYXWindow *self, int32_t *x, int32_t *y);
    void (*SetCursorPos)(iNYXWindow *self, int32_t x, int32_t y);
    void (*ReleaseWindowCapture)(iNYXWindow *self);
    void (*SetHintText)(iNYXWindow *self, const tNYXPluginString *text);
    void (*SetAttentionPoint)(iNYXWindow *self, tNYXPluginLayer *layer, int32_t x, int32_t y);
    void (*ClearAttentionPoint)(iNYXWindow *self);
    void (*SetImeMode)(iNYXWindow *self, int32_t mode);
    void (*ResetImeMode)(iNYXWindow *self);
    // Queues an update of the window's display.
    void (*RequestUpdate)(iNYXWindow *self);
    // The script object of the window (not referenced).
    tNYXPluginDispatch *(*GetOwnerObject)(iNYXWindow *self);
} tNYXWindowTable;

struct iNYXWindow
{
    const tNYXWindowTable *Table;
};

// ---------------------------------------------------------------------------------------------------
// --- window message receivers
// What a receiver registered with Window.registerMessageReceiver(0, receiver, userdata) is handed: the
// notices 0x46A (the window is about to change or lose its handle; WParam 1 when it goes for good) and
// 0x46B (LParam = the new handle), and every SDL event of the window (Message = its SDL type, LParam =
// the SDL_Event's address). A non-zero answer uses the message up; every receiver is called anyway.
typedef struct tNYXWindowMessage
{
    uint32_t Message;
    uint64_t WParam;
    int64_t LParam;
    int64_t Result;
} tNYXWindowMessage;
typedef int32_t (*tNYXWindowMessageReceiver)(void *userdata, tNYXWindowMessage *message);
#define NYX_WM_BEFORE_HANDLE_CHANGE 0x46A
#define NYX_WM_AFTER_HANDLE_CHANGE 0x46B
// Only receivers a loaded plug-in announced may be registered: the plug-in finds this function through
// the exporter by the name "NYXAllowMessageReceiver" (type void (*)(void *receiver)) and calls it with
// each receiver's address.

// ---------------------------------------------------------------------------------------------------
// --- layer manager
// One layer tree (its primary layer) as a draw device sees it. Mouse coordinates are primary-layer
// coordinates; mb: left 0, right 1, middle 2; flags and shift: the shift-state bits.
typedef struct tNYXLayerManagerTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXLayerManagerTable)
    uint32_t Version;    // NYX_LAYER_MANAGER_VERSION
    void (*AddRef)(iNYXLayerManager *self);
    // Drops one reference; the last one destroys the manager.
    void (*Release)(iNYXLayerManager *self);
    // A value the draw device may keep here.
    void (*SetDeviceValue)(iNYXLayerManager *self, int32_t value);
    int32_t (*GetDeviceValue)(iNYXLayerManager *self);
    // 0 without a primary layer; else 1 with its size.
    int32_t (*GetPrimarySize)(iNYXLayerManager *self, int32_t *width, int32_t *height);
    tNYXPluginLayer *(*GetPrimaryLayer)(iNYXLayerManager *self);
    tNYXPluginLayer *(*GetFocusedLayer)(iNYXLayerManager *self);
    void (*SetFocusedLayer)(iNYXLayerManager *self, tNYXPluginLayer *layer);
    void (*DeliverClick)(iNYXLayerManager *self, int32_t x, int32_t y);
    void (*DeliverDoubleClick)(iNYXLayerManager *self, int32_t x, int32_t y);
    void (*DeliverMouseDown)(iNYXLayerManager *self, int32_t x, int32_t y, uint8_t mb, uint32_t flags);
    void (*DeliverMouseUp)(iNYXLayerManager *self, int32_t x, int32_t y, uint8_t mb, uint32_t flags);
    void (*DeliverMouseMove)(iNYXLayerManager *self, int32_t x, int32_t y, uint32_t flags);
    void (*ReleaseCapture)(iNYXLayerManager *self);
    void (*DeliverMouseLeftWindow)(iNYXLayerManager *self);
    void (*DeliverKeyDown)(iNYXLayerManager *self, int32_t key, uint32_t shift);
    void (*DeliverKeyUp)(iNYXLayerManager *self, int32_t key, uint32_t shift);
    void (*DeliverKeyPress)(iNYXLayerManager *self, uint16_t character);
    void (*DeliverWheel)(iNYXLayerManager *self, uint32_t shift, int32_t delta, int32_t x, int32_t y);
    void (*RefreshMouseTarget)(iNYXLayerManager *self);
    // The layer type the composed pieces are made for.
    void (*SetOutputLayerType)(iNYXLayerManager *self, int32_t type);
    // An area of the primary layer to compose again (clipped to it).
    void (*InvalidateArea)(iNYXLayerManager *self, const tNYXRect *rect);
    // Composes the queued areas and hands them to the draw device as pieces.
    void (*CompositeUpdates)(iNYXLayerManager *self);
    void (*LogLayerTree)(iNYXLayerManager *self);
} tNYXLayerManagerTable;

struct iNYXLayerManager
{
    const tNYXLayerManagerTable *Table;
};

// ---------------------------------------------------------------------------------------------------
// --- draw device
// Stands between a window and the layer managers that paint into it. The window gives it input in
// drawing-area coordinates, asks it to update and show; layer managers give it composed pieces and
// their cursor, hint and input-method requests (ignored unless they come from the primary manager,
// the first one attached).
typedef struct tNYXDrawDeviceTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXDrawDeviceTable)
    uint32_t Version;    // NYX_DRAW_DEVICE_VERSION
    // 0: deletes the device (the only way a holder ends one); every manager it holds is released.
    void (*Destroy)(iNYXDrawDevice *self);
    // 1
    void (*BindWindow)(iNYXDrawDevice *self, iNYXWindow *window);
    // 2: adds a reference to the manager.
    void (*AttachLayerManager)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    // 3: a manager that was never attached is an internal error.
    void (*DetachLayerManager)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    // 4: the surface to present on; is_main: the window is the main window.
    void (*SetOutputWindow)(iNYXDrawDevice *self, tNYXWindowSurface *surface, int32_t is_main);
    // 5: the destination rectangle inside the drawing area.
    void (*SetOutputRect)(iNYXDrawDevice *self, const tNYXRect *rect);
    // 6: the primary layer's size, (0, 0) without one.
    void (*GetSourceSize)(iNYXDrawDevice *self, int32_t *width, int32_t *height);
    // 7, 8
    void (*OnLayerManagerResized)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    void (*OnLayerManagerImageChanged)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    // 9 to 20: input in drawing-area coordinates.
    void (*OnClick)(iNYXDrawDevice *self, int32_t x, int32_t y);
    void (*OnDoubleClick)(iNYXDrawDevice *self, int32_t x, int32_t y);
    void (*OnMouseDown)(iNYXDrawDevice *self, int32_t x, int32_t y, uint8_t mb, uint32_t flags);
    void (*OnMouseUp)(iNYXDrawDevice *self, int32_t x, int32_t y, uint8_t mb, uint32_t flags);
    void (*OnMouseMove)(iNYXDrawDevice *self, int32_t x, int32_t y, uint32_t flags);
    void (*OnReleaseCapture)(iNYXDrawDevice *self);
    void (*OnMouseOutOfWindow)(iNYXDrawDevice *self);
    void (*OnKeyDown)(iNYXDrawDevice *self, int32_t key, uint32_t shift);
    void (*OnKeyUp)(iNYXDrawDevice *self, int32_t key, uint32_t shift);
    void (*OnKeyPress)(iNYXDrawDevice *self, uint16_t character);
    void (*OnMouseWheel)(iNYXDrawDevice *self, uint32_t shift, int32_t delta, int32_t x, int32_t y);
    void (*RefreshInputState)(iNYXDrawDevice *self);
    // 21 to 30: requests of a layer manager, passed on to the window.
    void (*SetDefaultMouseCursor)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    void (*SetMouseCursor)(iNYXDrawDevice *self, iNYXLayerManager *manager, int32_t cursor);
    void (*GetCursorPos)(iNYXDrawDevice *self, iNYXLayerManager *manager, int32_t *x, int32_t *y);
    void (*SetCursorPos)(iNYXDrawDevice *self, iNYXLayerManager *manager, int32_t x, int32_t y);
    void (*ReleaseWindowCapture)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    void (*SetHintText)(iNYXDrawDevice *self, iNYXLayerManager *manager, const tNYXPluginString *text);
    void (*SetAttentionPoint)(iNYXDrawDevice *self, iNYXLayerManager *manager, tNYXPluginLayer *layer, int32_t x,
                              int32_t y);
    void (*ClearAttentionPoint)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    void (*SetImeMode)(iNYXDrawDevice *self, iNYXLayerManager *manager, int32_t mode);
    void (*ResetImeMode)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    // 31 to 33
    tNYXPluginLayer *(*GetPrimaryLayer)(iNYXDrawDevice *self);
    tNYXPluginLayer *(*GetFocusedLayer)(iNYXDrawDevice *self);
    void (*SetFocusedLayer)(iNYXDrawDevice *self, tNYXPluginLayer *layer);
    // 34: a part of the destination to draw again.
    void (*InvalidateDestRect)(iNYXDrawDevice *self, const tNYXRect *rect);
    // 35: every manager composes its queued areas, in the order attached.
    void (*Update)(iNYXDrawDevice *self);
    // 36: shows what the pieces drew.
    void (*Show)(iNYXDrawDevice *self);
    // 37 to 39: one manager's composition: start, one piece per finished area at (x, y) in
    // primary-layer coordinates taken from bmparea of the bitmap, end.
    void (*StartBitmapCompletion)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    void (*DrawBitmapPiece)(iNYXDrawDevice *self, iNYXLayerManager *manager, int32_t x, int32_t y, const void *bits,
                            const BITMAPINFO *info, const tNYXRect *bmparea, int32_t layertype, int32_t opacity);
    void (*EndBitmapCompletion)(iNYXDrawDevice *self, iNYXLayerManager *manager);
    // 40: every manager's layer tree to the log.
    void (*LogLayerTrees)(iNYXDrawDevice *self);
    // 41: outline the updated pieces.
    void (*SetUpdateRectOutline)(iNYXDrawDevice *self, int32_t outline);
} tNYXDrawDeviceTable;

struct iNYXDrawDevice
{
    const tNYXDrawDeviceTable *Table;
};

// The process-wide list of live draw devices. A window accepts only listed devices. Built-in devices
// join on creation and leave in Destroy; a plug-in's device registers itself when made and unregisters
// before it is deleted. Register answers 0 for null, a table of another version or one too small, and
// for a device already listed; Unregister answers 0 for a device that is not listed.
NYX_PLUGIN_EXPORT int32_t NYXRegisterDrawDevice(iNYXDrawDevice *device);
NYX_PLUGIN_EXPORT int32_t NYXUnregisterDrawDevice(iNYXDrawDevice *device);
NYX_PLUGIN_EXPORT int32_t NYXIsDrawDeviceRegistered(const iNYXDrawDevice *device);

// ---------------------------------------------------------------------------------------------------
// --- transitions
// Layer transitions are made by named providers. Every slot below answers a status: 0 success, 1 go on
// or true, 2 finished or false, -1 failure, -1001 member not found, -1002 not implemented, and never
// raises (the engine's own providers' StartTransition excepted). Strings are NUL-terminated UTF-16; out
// pointers may be null (nothing is written then). A table of another Version, or too small for its
// slots, is refused.
#define NYX_TRANS_INTERFACE_VERSION 1u

#ifdef __cplusplus
typedef char16_t tNYXTransChar;
#else
typedef uint16_t tNYXTransChar;
#endif

typedef struct iNYXScanLineProvider iNYXScanLineProvider;
typedef struct iNYXSimpleOptionProvider iNYXSimpleOptionProvider;
typedef struct iNYXSimpleImageProvider iNYXSimpleImageProvider;
typedef struct iNYXBaseTransHandler iNYXBaseTransHandler;
typedef struct iNYXDivisibleTransHandler iNYXDivisibleTransHandler;
typedef struct iNYXTransHandlerProvider iNYXTransHandlerProvider;

// A picture handed to a handler: rows of 8 or 32-bit pixels (0xAARRGGBB words), row 0 at the top.
typedef struct tNYXScanLineProviderTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXScanLineProviderTable)
    uint32_t Version;    // NYX_TRANS_INTERFACE_VERSION
    int32_t (*AddRef)(iNYXScanLineProvider *self);
    // The last reference destroys the object.
    int32_t (*Release)(iNYXScanLineProvider *self);
    int32_t (*GetWidth)(iNYXScanLineProvider *self, int32_t *width);
    int32_t (*GetHeight)(iNYXScanLineProvider *self, int32_t *height);
    // Bits per pixel: 8 or 32.
    int32_t (*GetPixelFormat)(iNYXScanLineProvider *self, int32_t *bpp);
    // The signed byte distance from one row to the next.
    int32_t (*GetPitchBytes)(iNYXScanLineProvider *self, int32_t *pitch);
    int32_t (*GetScanLine)(iNYXScanLineProvider *self, int32_t row, const void **line);
    int32_t (*GetScanLineForWrite)(iNYXScanLineProvider *self, int32_t row, void **line);
} tNYXScanLineProviderTable;

struct iNYXScanLineProvider
{
    const tNYXScanLineProviderTable *Table;
};

// The options object of a transition.
typedef struct tNYXSimpleOptionProviderTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXSimpleOptionProviderTable)
    uint32_t Version;    // NYX_TRANS_INTERFACE_VERSION
    int32_t (*AddRef)(iNYXSimpleOptionProvider *self);
    int32_t (*Release)(iNYXSimpleOptionProvider *self);
    // -1001 when the option is missing or void.
    int32_t (*GetInteger)(iNYXSimpleOptionProvider *self, const tNYXTransChar *name, int64_t *value);
    // The text stays valid until the next GetString or the provider's end.
    int32_t (*GetString)(iNYXSimpleOptionProvider *self, const tNYXTransChar *name, const tNYXTransChar **value);
    // The raw value into an engine variant (-1 when value is null).
    int32_t (*GetValue)(iNYXSimpleOptionProvider *self, const tNYXTransChar *name, tNYXPluginVariant *value);
    int32_t (*Reserved)(iNYXSimpleOptionProvider *self); // -1002
    // The options object with one reference added.
    int32_t (*GetObject)(iNYXSimpleOptionProvider *self, tNYXPluginDispatch **object);
} tNYXSimpleOptionProviderTable;

struct iNYXSimpleOptionProvider
{
    const tNYXSimpleOptionProviderTable *Table;
};

// Loads pictures (rule images) for providers; one object, never released.
typedef struct tNYXSimpleImageProviderTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXSimpleImageProviderTable)
    uint32_t Version;    // NYX_TRANS_INTERFACE_VERSION
    // bpp 8 (grey) or 32; the picture comes back with one reference; -1 when it cannot be loaded.
    int32_t (*LoadImage)(iNYXSimpleImageProvider *self, const tNYXTransChar *name, int32_t bpp, uint32_t colorkey,
                         uint32_t wantwidth, uint32_t wantheight, iNYXScanLineProvider **picture);
} tNYXSimpleImageProviderTable;

struct iNYXSimpleImageProvider
{
    const tNYXSimpleImageProviderTable *Table;
};

// The work order of one area. Dest may be turned into the Src1 or Src2 triple by the handler: the area's
// result is then that source unchanged.
typedef struct tNYXDivisibleData
{
    int32_t Left, Top;     // the area in the destination layer's coordinates
    int32_t Width, Height;
    iNYXScanLineProvider *Dest;
    int32_t DestLeft, DestTop;
    iNYXScanLineProvider *Src1; // the destination layer's picture (shown at the start)
    int32_t Src1Left, Src1Top;
    iNYXScanLineProvider *Src2; // the source layer's picture (shown at the end); null without one
    int32_t Src2Left, Src2Top;
} tNYXDivisibleData;

// A transition handler. BeginStep comes before each drawing pass with the transition's tick, EndStep
// after it; any answer other than 1 ends the transition.
typedef struct tNYXBaseTransHandlerTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXBaseTransHandlerTable) or more
    uint32_t Version;    // NYX_TRANS_INTERFACE_VERSION
    int32_t (*AddRef)(iNYXBaseTransHandler *self);
    int32_t (*Release)(iNYXBaseTransHandler *self);
    int32_t (*SetOption)(iNYXBaseTransHandler *self, iNYXSimpleOptionProvider *options);
    int32_t (*BeginStep)(iNYXBaseTransHandler *self, uint64_t tick);
    int32_t (*EndStep)(iNYXBaseTransHandler *self);
} tNYXBaseTransHandlerTable;

struct iNYXBaseTransHandler
{
    const tNYXBaseTransHandlerTable *Table;
};

// A handler that produces the picture area by area: the base slots, then its own. Layers run only these.
typedef struct tNYXDivisibleTransHandlerTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXDivisibleTransHandlerTable)
    uint32_t Version;    // NYX_TRANS_INTERFACE_VERSION
    int32_t (*AddRef)(iNYXDivisibleTransHandler *self);
    int32_t (*Release)(iNYXDivisibleTransHandler *self);
    int32_t (*SetOption)(iNYXDivisibleTransHandler *self, iNYXSimpleOptionProvider *options);
    int32_t (*BeginStep)(iNYXDivisibleTransHandler *self, uint64_t tick);
    int32_t (*EndStep)(iNYXDivisibleTransHandler *self);
    int32_t (*ProcessArea)(iNYXDivisibleTransHandler *self, tNYXDivisibleData *data);
    // The picture shown after the end.
    int32_t (*GetFinalImage)(iNYXDivisibleTransHandler *self, iNYXScanLineProvider **dest,
                             iNYXScanLineProvider *src1, iNYXScanLineProvider *src2);
} tNYXDivisibleTransHandlerTable;

struct iNYXDivisibleTransHandler
{
    const tNYXDivisibleTransHandlerTable *Table;
};

// Transition types and update types a provider reports.
#define NYX_TRANS_SIMPLE 0
#define NYX_TRANS_EXCHANGE 1
#define NYX_TRANS_UPDATE_PER_AREA 0
#define NYX_TRANS_UPDATE_WHOLE 1
#define NYX_TRANS_UPDATE_GIVE 2

typedef struct tNYXTransHandlerProviderTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXTransHandlerProviderTable)
    uint32_t Version;    // NYX_TRANS_INTERFACE_VERSION
    int32_t (*AddRef)(iNYXTransHandlerProvider *self);
    int32_t (*Release)(iNYXTransHandlerProvider *self);
    // The registration name; must stay valid while the provider lives.
    int32_t (*GetName)(iNYXTransHandlerProvider *self, const tNYXTransChar **name);
    // A handler for a destination picture of w1 x h1 and a source of w2 x h2 (0 x 0 without one), drawn
    // into a surface of the layer type surfacetype; reports the transition and update types.
    int32_t (*StartTransition)(iNYXTransHandlerProvider *self, iNYXSimpleOptionProvider *options,
                               iNYXSimpleImageProvider *imagesource, int32_t surfacetype, uint32_t w1,
                               uint32_t h1, uint32_t w2, uint32_t h2, int32_t *type, int32_t *updatetype,
                               iNYXBaseTransHandler **handler);
} tNYXTransHandlerProviderTable;

struct iNYXTransHandlerProvider
{
    const tNYXTransHandlerProviderTable *Table;
};

// ============================================================================================
// === storages
// A storage media adds a source of storages (the built-in "file" media is one); archives can have the
// data of their members filtered as it is read; outside components read storages through IStream, the
// stream interface of the component object model, with its statuses and interface identifiers.
#ifdef WYFR_ENGINE_VIEW
class tVEXString;
class tVEXBinaryStream;
class IStream;
typedef tVEXString tNYXMediaString;
typedef tVEXBinaryStream tNYXMediaStream;
#else
typedef struct tVEXString tNYXMediaString;
typedef struct tVEXBinaryStream tNYXMediaStream;
typedef struct IStream IStream;
#endif

#ifdef __cplusplus
typedef char16_t tNYXDecoderChar;
#else
typedef uint_least16_t tNYXDecoderChar;
#endif

// --- storage media
// An object's first field points to its operation table: {SizeOfSelf, Version, operations in slot
// order}, each operation taking the object first. Strings cross as pointers to the engine's ttstr.
// An operation may raise the engine's error (C++ media); a media written in C reports an open it cannot
// do by answering null, which the manager turns into "NYXCannotOpenStorage".
#define NYX_STORAGE_MEDIA_VERSION 1u
#define NYX_STORAGE_LISTER_VERSION 1u

typedef struct iNYXStorageLister iNYXStorageLister;
typedef struct iNYXStorageMedia iNYXStorageMedia;

typedef struct tNYXStorageListerTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXStorageListerTable)
    uint32_t Version;    // NYX_STORAGE_LISTER_VERSION
    // One file name (no folder part) of the listed folder.
    void (*Add)(iNYXStorageLister *self, const tNYXMediaString *name);
} tNYXStorageListerTable;

struct iNYXStorageLister
{
    const tNYXStorageListerTable *Table;
};

// Names given to the operations are media-relative: what follows "media://" in a canonical storage
// name (domain, path and any archive part).
typedef struct tNYXStorageMediaTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXStorageMediaTable)
    uint32_t Version;    // NYX_STORAGE_MEDIA_VERSION
    void (*AddRef)(iNYXStorageMedia *self);
    // Drops one reference; the last one destroys the object.
    void (*Release)(iNYXStorageMedia *self);
    // The media name, lower case ASCII letters.
    void (*GetName)(iNYXStorageMedia *self, tNYXMediaString *name);
    // Bring a domain / a path (beginning with "/") to canonical form, in place.
    void (*NormalizeDomainName)(iNYXStorageMedia *self, tNYXMediaString *name);
    void (*NormalizePathName)(iNYXStorageMedia *self, tNYXMediaString *name);
    bool (*CheckExistentStorage)(iNYXStorageMedia *self, const tNYXMediaString *name);
    // A new stream owned by the caller; the low four bits of flags: 0 read, 1 write, 2 append, 3 update.
    tNYXMediaStream *(*Open)(iNYXStorageMedia *self, const tNYXMediaString *name, uint32_t flags);
    // Every file (not folder) directly in the folder, by file name.
    void (*GetListAt)(iNYXStorageMedia *self, const tNYXMediaString *folder, iNYXStorageLister *lister);
    // Replaces the name by its local path, or by the empty string when it has none.
    void (*GetLocallyAccessibleName)(iNYXStorageMedia *self, tNYXMediaString *name);
} tNYXStorageMediaTable;

struct iNYXStorageMedia
{
    const tNYXStorageMediaTable *Table;
};

// --- archive extraction filter
// Called for every piece of member data read from an archive, in place, over a 40-byte record.
typedef struct tNYXQB8ExtractionFilterInfo
{
    uint32_t SizeOfSelf; // 40
    uint32_t Version;    // 1
    uint64_t Offset;     // position within the member of the piece's first byte
    void *Buffer;
    uint64_t BufferSize;
    uint32_t FileHash; // the member's Adler-32 from its index
    uint32_t Reserved; // 0
} tNYXQB8ExtractionFilterInfo;
typedef void (*tNYXQB8ArchiveExtractionFilter)(tNYXQB8ExtractionFilterInfo *info);

// --- statuses and interface identifiers
typedef int32_t HRESULT;
#define S_OK ((HRESULT)0)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)

typedef struct NYXGUID
{
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
} NYXGUID;
typedef NYXGUID tNYXDecoderGUID;

// {00000000-0000-0000-C000-000000000046}
#define NYX_IID_IUNKNOWN {0u, 0u, 0u, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
#define NYX_IID_ISEQUENTIALSTREAM {0x0C733A30u, 0x2A1Cu, 0x11CEu, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}}
// {0000000C-0000-0000-C000-000000000046}
#define NYX_IID_ISTREAM {0x0000000Cu, 0u, 0u, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}

// --- IStream
// Seek origins, Stat flags and the storage type Stat reports.
#define STREAM_SEEK_SET 0u
#define STREAM_SEEK_CUR 1u
#define STREAM_SEEK_END 2u
#define STATFLAG_DEFAULT 0u
#define STATFLAG_NONAME 1u
#define STGTY_STREAM 2u

// What Stat fills (80 bytes); pwcsName comes from NYX_malloc (free it with NYX_free).
typedef struct STATSTG
{
    tNYXDecoderChar *pwcsName;
    uint32_t type;
    uint64_t cbSize;
    uint64_t mtime, ctime, atime;
    uint32_t grfMode;
    uint32_t grfLocksSupported;
    NYXGUID clsid;
    uint32_t grfStateBits;
    uint32_t reserved;
} STATSTG;

// The 14 operations in their slots, no destructor slot (Release of the last reference frees the
// object). Offsets and sizes are 64-bit.
typedef struct tNYXIStreamTable
{
    HRESULT (*QueryInterface)(IStream *self, const NYXGUID *iid, void **out);
    uint32_t (*AddRef)(IStream *self);
    uint32_t (*Release)(IStream *self);
    HRESULT (*Read)(IStream *self, void *buffer, uint32_t count, uint32_t *done);
    HRESULT (*Write)(IStream *self, const void *buffer, uint32_t count, uint32_t *done);
    // origin: STREAM_SEEK_SET, _CUR or _END
    HRESULT (*Seek)(IStream *self, int64_t move, uint32_t origin, uint64_t *newposition);
    HRESULT (*SetSize)(IStream *self, uint64_t size);
    HRESULT (*CopyTo)(IStream *self, IStream *target, uint64_t count, uint64_t *read, uint64_t *written);
    HRESULT (*Commit)(IStream *self, uint32_t flags);
    HRESULT (*Revert)(IStream *self);
    HRESULT (*LockRegion)(IStream *self, uint64_t offset, uint64_t count, uint32_t type);
    HRESULT (*UnlockRegion)(IStream *self, uint64_t offset, uint64_t count, uint32_t type);
    // statstg: a STATSTG
    HRESULT (*Stat)(IStream *self, void *statstg, uint32_t flag);
    HRESULT (*Clone)(IStream *self, IStream **out);
} tNYXIStreamTable;

struct WYFR_C_LAYOUT(IStream)
{
    const tNYXIStreamTable *Table;
};
// === end of storages
// ===================================================================================================

// ============================================================================================
// === sound decoders
// Three kinds of decoder module supply wave data the engine cannot read itself. A module is a shared
// object (".qpm") found by the plug-in loader; it is one or more of:
//   - an HSS module: exports "GetModuleInstance" and hands out an iNYXHSSModule listing extensions;
//     its media objects answer IID iNYXHSSWaveDecoder;
//   - a wave unpacker: exports "CreateWaveUnpacker", offered every sound over an IStream;
//   - a KMP module: exports "kmp_GetTestModule", a record of entry points opening local files.
// The interfaces are COM-style objects: the first field points at the functions in slot order, each
// taking the object first; results are int32_t (negative: failure), counts uint32_t, HSS positions
// uint64_t, handles void *. Slots the engine never calls are still present and must be callable or null.
// Wide texts are NUL-terminated UTF-16 (tNYXDecoderChar), narrow ones are in the process's locale.

#define NYX_DECODER_INTERFACE_VERSION 1u


typedef struct iNYXHSSStorageProvider iNYXHSSStorageProvider;
typedef struct iNYXHSSModule iNYXHSSModule;
typedef struct iNYXHSSMediaObject iNYXHSSMediaObject;
typedef struct iNYXHSSWaveDecoder iNYXHSSWaveDecoder;
typedef struct iNYXWaveUnpacker iNYXWaveUnpacker;

// {7DD61993-615D-481D-B060-A9FD48394430}
#define NYX_IID_IHSSSTORAGEPROVIDER {0x7DD61993u, 0x615Du, 0x481Du, {0xB0, 0x60, 0xA9, 0xFD, 0x48, 0x39, 0x44, 0x30}}
// {313864E2-910E-496F-8A6D-43465C105B58}
#define NYX_IID_IHSSWAVEDECODER {0x313864E2u, 0x910Eu, 0x496Fu, {0x8A, 0x6D, 0x43, 0x46, 0x5C, 0x10, 0x5B, 0x58}}

// The engine's storages for HSS modules: one static object for every module.
typedef struct tNYXHSSStorageProviderTable
{
    int32_t (*QueryInterface)(iNYXHSSStorageProvider *self, const tNYXDecoderGUID *iid, void **out);
    uint32_t (*AddRef)(iNYXHSSStorageProvider *self);
    uint32_t (*Release)(iNYXHSSStorageProvider *self);
    // Opens a storage (archives included) for reading; *out gets a stream with one reference. E_FAIL
    // (negative) when it cannot be opened, *out untouched then.
    int32_t (*OpenStorageForRead)(iNYXHSSStorageProvider *self, const tNYXDecoderChar *name, IStream **out);
    int32_t (*Reserved4)(iNYXHSSStorageProvider *self, void *a, void *b); // not implemented
    int32_t (*Reserved5)(iNYXHSSStorageProvider *self, void *a, void *b); // not implemented
} tNYXHSSStorageProviderTable;

struct iNYXHSSStorageProvider
{
    const tNYXHSSStorageProviderTable *Table;
};

typedef struct tNYXHSSModuleTable
{
    int32_t (*QueryInterface)(iNYXHSSModule *self, const tNYXDecoderGUID *iid, void **out);
    uint32_t (*AddRef)(iNYXHSSModule *self);
    uint32_t (*Release)(iNYXHSSModule *self); // called when the module is unloaded
    int32_t (*Reserved3)(iNYXHSSModule *self, void *a);
    int32_t (*Reserved4)(iNYXHSSModule *self, void *a);
    // Writes extension number index (".ogg"; an empty one matches every storage) into ext, at most
    // extlen characters and the NUL; 0 while one was written, anything else ends the list. shortname is
    // the module's short media name (ignored by the engine).
    int32_t (*EnumerateExtension)(iNYXHSSModule *self, uint32_t index, tNYXDecoderChar *shortname,
                                  tNYXDecoderChar *ext, uint32_t extlen);
    int32_t (*Reserved6)(iNYXHSSModule *self, void *a);
    int32_t (*Reserved7)(iNYXHSSModule *self, void *a);
    // Opens a storage by name; *out gets an object (one reference) that is asked for the wave decoder.
    // Negative: not of this module's kind.
    int32_t (*CreateMediaObject)(iNYXHSSModule *self, const tNYXDecoderChar *name, iNYXHSSMediaObject **out);
} tNYXHSSModuleTable;

struct iNYXHSSModule
{
    const tNYXHSSModuleTable *Table;
};

typedef struct tNYXHSSMediaObjectTable
{
    int32_t (*QueryInterface)(iNYXHSSMediaObject *self, const tNYXDecoderGUID *iid, void **out);
    uint32_t (*AddRef)(iNYXHSSMediaObject *self);
    uint32_t (*Release)(iNYXHSSMediaObject *self);
} tNYXHSSMediaObjectTable;

struct iNYXHSSMediaObject
{
    const tNYXHSSMediaObjectTable *Table;
};

// The 40-byte format record an HSS decoder fills (little-endian).
typedef struct tNYXHSSWaveFormat
{
    uint32_t SamplesPerSec;
    uint32_t Channels;
    uint32_t BitsPerSample; // NYX_HSS_FLOAT_BITS added for 32-bit float samples
    uint32_t Seekable;      // non-zero: SetPosition works
    uint64_t TotalSamples;  // frames; 0 when unknown
    uint32_t TotalTime;     // ms
    uint32_t Reserved[3];
} tNYXHSSWaveFormat;
#define NYX_HSS_FLOAT_BITS 0x10000u

typedef struct tNYXHSSWaveDecoderTable
{
    int32_t (*QueryInterface)(iNYXHSSWaveDecoder *self, const tNYXDecoderGUID *iid, void **out);
    uint32_t (*AddRef)(iNYXHSSWaveDecoder *self);
    uint32_t (*Release)(iNYXHSSWaveDecoder *self);
    int32_t (*GetFormat)(iNYXHSSWaveDecoder *self, tNYXHSSWaveFormat *format);
    // Up to count frames into buffer; *rendered the frames written, *status non-zero while data goes on.
    int32_t (*Render)(iNYXHSSWaveDecoder *self, void *buffer, uint32_t count, uint32_t *rendered,
                      uint32_t *status);
    // The next frame rendered is frame position.
    int32_t (*SetPosition)(iNYXHSSWaveDecoder *self, uint64_t position);
} tNYXHSSWaveDecoderTable;

struct iNYXHSSWaveDecoder
{
    const tNYXHSSWaveDecoderTable *Table;
};

// "GetModuleInstance": *out gets the module object (one reference); reserved is null, window the
// application's window handle (null here). Negative: the module cannot work.
typedef int32_t (*tNYXGetModuleInstance)(iNYXHSSModule **out, iNYXHSSStorageProvider *provider, void *reserved,
                                        void *window);

typedef struct tNYXWaveUnpackerTable
{
    uint32_t (*AddRef)(iNYXWaveUnpacker *self);
    uint32_t (*Release)(iNYXWaveUnpacker *self);
    int32_t (*Reserved2)(iNYXWaveUnpacker *self, void *a);
    int32_t (*GetWaveFormat)(iNYXWaveUnpacker *self, uint32_t *samplespersec, uint32_t *channels,
                             uint32_t *bitspersample);
    // Up to count bytes (whole frames) into buffer; *rendered the bytes written.
    int32_t (*Render)(iNYXWaveUnpacker *self, void *buffer, uint32_t count, uint32_t *rendered);
    int32_t (*Reserved5)(iNYXWaveUnpacker *self, void *a);
    int32_t (*Reserved6)(iNYXWaveUnpacker *self, void *a);
    // Only 0 is ever asked: back to the start.
    int32_t (*SetCurrentPosition)(iNYXWaveUnpacker *self, uint32_t position);
} tNYXWaveUnpackerTable;

struct iNYXWaveUnpacker
{
    const tNYXWaveUnpackerTable *Table;
};

// "CreateWaveUnpacker": offered each storage that no other decoder took: the stream (the module takes
// its own reference to keep it), its size (low 32 bits), the storage name; *out the unpacker.
typedef int32_t (*tNYXCreateWaveUnpacker)(IStream *stream, uint32_t size, const char *name, iNYXWaveUnpacker **out);

// The 32-byte record a KMP module's Open fills.
typedef struct tNYXKMPSoundInfo
{
    uint32_t SamplesPerSec;
    uint32_t Channels;
    uint32_t BitsPerSample;
    uint32_t LengthMs;
    uint32_t Seekable; // non-zero: SetPosition(0) works
    uint32_t UnitSize; // bytes each Render call is given and fills while data lasts
    uint32_t Reserved[2];
} tNYXKMPSoundInfo;

#define NYX_KMP_MODULE_VERSION 100u

// "kmp_GetTestModule" answers a pointer to this record (the module keeps it).
typedef struct tNYXKMPModule
{
    uint32_t Version; // NYX_KMP_MODULE_VERSION
    uint32_t Reserved0;
    const char *Reserved1;
    const char *Reserved2;
    const char **Extensions; // null-terminated list: ".mid", ...
    uint32_t ReEntrant;      // must be non-zero
    uint32_t Reserved3;
    void (*Init)(void);   // may be null: called after loading
    void (*Deinit)(void); // may be null: called before unloading
    // A local file; the handle or null.
    void *(*Open)(const char *filename, tNYXKMPSoundInfo *info);
    void *Reserved4;
    void (*Close)(void *handle);
    // Fills up to size bytes (the unit size); fewer mean the end.
    uint32_t (*Render)(void *handle, void *buffer, uint32_t size);
    uint32_t (*SetPosition)(void *handle, uint32_t ms);
} tNYXKMPModule;

typedef const tNYXKMPModule *(*tNYXKMPGetTestModule)(void);
// === end of sound decoders
// ===================================================================================================

// ---------------------------------------------------------------------------------------------------
// --- movie modules
// A movie module ("wymovie.so" for every movie type, "wyflash.so" for ".swf") is a shared object
// exporting six C functions by these names. The engine loads it on first need, asks its version, links
// it, and asks one player object per open movie. The player reports back only by posting messages to
// the callback window it was given (from any thread); the engine takes them on its main thread.
//
// Players are tables {SizeOfSelf, Version, slots 0..69}, the player first, results through pointers;
// the slots the engine never calls (0, 11, 23, 24, 25, 35) may be null. Results are 32-bit statuses the
// engine does not look at. Texts are NUL-terminated UTF-16. Positions and total time are milliseconds.
#define NYX_MOVIE_API_VERSION 0x0001000Bu
#define NYX_MOVIE_PLAYER_VERSION 1u
#define NYX_MOVIE_CALLBACK_VERSION 1u
#define NYX_SURFACE_VIDEO_VERSION 1u

// Messages of the callback window.
#define NYX_MOVIE_MSG_EVENTS 0x40Fu  // events are pending: take them with TakeEvent until none is left
#define NYX_MOVIE_MSG_COMMAND 0x410u // a callback command: wparam = command text, lparam = argument text
#define NYX_MOVIE_MSG_OTHER 0x411u   // only ever dropped unprocessed
// Event codes of TakeEvent.
#define NYX_MOVIE_EVENT_END 1     // the end of the movie was reached
#define NYX_MOVIE_EVENT_FRAME 0x8001 // a frame is ready (layer and mixer modes); parameter 1 = its number

#ifdef __cplusplus
typedef char16_t tNYXMovieChar;
#else
typedef uint16_t tNYXMovieChar;
#endif

#ifdef WYFR_ENGINE_VIEW
class iNYXFunctionExporter;
#else
typedef struct iNYXFunctionExporter iNYXFunctionExporter;
#endif
typedef struct iNYXMoviePlayer iNYXMoviePlayer;
typedef struct tNYXMovieCallbackWindow tNYXMovieCallbackWindow;
typedef struct tNYXSurfaceVideo tNYXSurfaceVideo;

// The movie's bytes: an IStream (the storages section); Read and Seek are what a module needs.
typedef IStream iNYXMovieStream;

// Where a player posts its messages. Post is safe from any thread and answers nonzero when the message
// was queued; the engine hands it to its main thread.
struct tNYXMovieCallbackWindow
{
    uint32_t SizeOfSelf; // sizeof(tNYXMovieCallbackWindow)
    uint32_t Version;    // NYX_MOVIE_CALLBACK_VERSION
    uint32_t SinkId;
    int32_t (*Post)(tNYXMovieCallbackWindow *self, uint32_t message, uint64_t wparam, int64_t lparam);
};

// The video entry of a window surface: a player in overlay or mixer mode hands it finished frames. Every
// operation is safe from any thread. The frame is width x height ARGB pixels (0xAARRGGBB words), rows top
// down, pitch bytes apart; it is copied. The rectangle is in drawing-area pixels (already zoomed).
struct tNYXSurfaceVideo
{
    uint32_t SizeOfSelf; // sizeof(tNYXSurfaceVideo)
    uint32_t Version;    // NYX_SURFACE_VIDEO_VERSION
    void (*SetFrame)(tNYXSurfaceVideo *self, const void *pixels, int32_t pitch, int32_t width, int32_t height);
    void (*SetRect)(tNYXSurfaceVideo *self, const tNYXRect *rect);
    void (*SetVisible)(tNYXSurfaceVideo *self, int32_t visible);
    // Forgets the frame (a player that closes calls it).
    void (*Clear)(tNYXSurfaceVideo *self);
};

// The bitmap of the mixing layer (slot 39): the address of its top row, the signed distance in bytes
// from a row to the next one down, its size and depth (8 or 32; 8-bit pixels are grey levels).
typedef struct tNYXMovieBitmap
{
    void *TopRow;
    int64_t Pitch;
    int32_t Width, Height;
    int32_t BitsPerPixel;
} tNYXMovieBitmap;

typedef struct tNYXMoviePlayerTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXMoviePlayerTable)
    uint32_t Version;    // NYX_MOVIE_PLAYER_VERSION
    void *Slot0;
    int32_t (*Release)(iNYXMoviePlayer *self); // 1: closes the movie; no post reaches the window after it
    // 2: overlay and mixer modes show video on this surface (null: none)
    int32_t (*SetOwnerWindow)(iNYXMoviePlayer *self, tNYXWindowSurface *surface);
    // 3: where the video's input goes: the surface while attached, the callback window while detached
    int32_t (*SetMessageDrainWindow)(iNYXMoviePlayer *self, void *window);
    int32_t (*SetRect)(iNYXMoviePlayer *self, const tNYXRect *rect); // 4: drawing-area pixels
    int32_t (*SetVisible)(iNYXMoviePlayer *self, int32_t visible);  // 5
    int32_t (*Play)(iNYXMoviePlayer *self);                          // 6
    int32_t (*Stop)(iNYXMoviePlayer *self);                          // 7
    int32_t (*Pause)(iNYXMoviePlayer *self);                         // 8
    int32_t (*SetPosition)(iNYXMoviePlayer *self, uint64_t position); // 9
    int32_t (*GetPosition)(iNYXMoviePlayer *self, uint64_t *position); // 10
    void *Slot11;
    // 12: the next pending event; *got 0 when there is none
    int32_t (*TakeEvent)(iNYXMoviePlayer *self, int32_t *code, int64_t *param1, int64_t *param2, int32_t *got);
    int32_t (*FreeEvent)(iNYXMoviePlayer *self, int32_t code, int64_t param1, int64_t param2); // 13
    int32_t (*Rewind)(iNYXMoviePlayer *self);                                                 // 14
    int32_t (*SetFrame)(iNYXMoviePlayer *self, int32_t frame);                                // 15
    int32_t (*GetFrame)(iNYXMoviePlayer *self, int32_t *frame);                               // 16
    int32_t (*GetFPS)(iNYXMoviePlayer *self, double *fps);                                    // 17
    int32_t (*GetNumberOfFrame)(iNYXMoviePlayer *self, int32_t *count);                       // 18
    int32_t (*GetTotalTime)(iNYXMoviePlayer *self, int64_t *time);                            // 19
    int32_t (*GetVideoSize)(iNYXMoviePlayer *self, int32_t *width, int32_t *height);          // 20
    int32_t (*GetFrontBuffer)(iNYXMoviePlayer *self, uint8_t **buffer);                       // 21
    // 22 (layer mode): the two frame buffers, each size bytes of bottom-up rows (pitch = size / height)
    int32_t (*SetVideoBuffer)(iNYXMoviePlayer *self, uint8_t *buffer1, uint8_t *buffer2, int64_t size);
    void *Slot23, *Slot24, *Slot25;
    int32_t (*SetPlayRate)(iNYXMoviePlayer *self, double rate);      // 26
    int32_t (*GetPlayRate)(iNYXMoviePlayer *self, double *rate);     // 27
    int32_t (*SetAudioBalance)(iNYXMoviePlayer *self, int32_t pan);  // 28: -10000..10000
    int32_t (*GetAudioBalance)(iNYXMoviePlayer *self, int32_t *pan); // 29
    int32_t (*SetAudioVolume)(iNYXMoviePlayer *self, int32_t level); // 30: hundredths of dB, -10000..0
    int32_t (*GetAudioVolume)(iNYXMoviePlayer *self, int32_t *level); // 31
    int32_t (*GetNumberOfAudioStream)(iNYXMoviePlayer *self, int32_t *count); // 32
    int32_t (*SelectAudioStream)(iNYXMoviePlayer *self, int32_t n);           // 33
    int32_t (*GetEnabledAudioStream)(iNYXMoviePlayer *self, int32_t *n);      // 34
    void *Slot35;
    int32_t (*GetNumberOfVideoStream)(iNYXMoviePlayer *self, int32_t *count); // 36
    int32_t (*SelectVideoStream)(iNYXMoviePlayer *self, int32_t n);           // 37
    int32_t (*GetEnabledVideoStream)(iNYXMoviePlayer *self, int32_t *n);      // 38
    // 39 (mixer mode): the bitmap the movie is mixed over, its rectangle and its opacity (0..1)
    int32_t (*SetMixingBitmap)(iNYXMoviePlayer *self, const tNYXMovieBitmap *bitmap, const tNYXRect *rect,
                               float alpha);
    int32_t (*ResetMixingBitmap)(iNYXMoviePlayer *self);                   // 40
    int32_t (*SetMixingMovieAlpha)(iNYXMoviePlayer *self, float alpha);    // 41
    int32_t (*GetMixingMovieAlpha)(iNYXMoviePlayer *self, float *alpha);   // 42
    int32_t (*SetMixingMovieBGColor)(iNYXMoviePlayer *self, uint32_t color); // 43
    int32_t (*GetMixingMovieBGColor)(iNYXMoviePlayer *self, uint32_t *color); // 44
    int32_t (*PresentVideoImage)(iNYXMoviePlayer *self);                     // 45 (mixer mode, every frame)
    // 46..69: contrast, brightness, hue, saturation, each as range minimum, range maximum, default value,
    // step size, current value (getters), then the setter.
    int32_t (*GetContrastRangeMin)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetContrastRangeMax)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetContrastDefaultValue)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetContrastStepSize)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetContrast)(iNYXMoviePlayer *self, float *v);
    int32_t (*SetContrast)(iNYXMoviePlayer *self, float v);
    int32_t (*GetBrightnessRangeMin)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetBrightnessRangeMax)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetBrightnessDefaultValue)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetBrightnessStepSize)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetBrightness)(iNYXMoviePlayer *self, float *v);
    int32_t (*SetBrightness)(iNYXMoviePlayer *self, float v);
    int32_t (*GetHueRangeMin)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetHueRangeMax)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetHueDefaultValue)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetHueStepSize)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetHue)(iNYXMoviePlayer *self, float *v);
    int32_t (*SetHue)(iNYXMoviePlayer *self, float v);
    int32_t (*GetSaturationRangeMin)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetSaturationRangeMax)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetSaturationDefaultValue)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetSaturationStepSize)(iNYXMoviePlayer *self, float *v);
    int32_t (*GetSaturation)(iNYXMoviePlayer *self, float *v);
    int32_t (*SetSaturation)(iNYXMoviePlayer *self, float v);
} tNYXMoviePlayerTable;

struct iNYXMoviePlayer
{
    const tNYXMoviePlayerTable *Table;
};

// The entry points, exported under these names.
typedef void (*tNYXMovieGetAPIVersion)(uint32_t *version); // "GetAPIVersion": NYX_MOVIE_API_VERSION
typedef int32_t (*tNYXMovieV2Link)(iNYXFunctionExporter *exporter); // "V2Link": once, after loading
typedef int32_t (*tNYXMovieV2Unlink)(void);                         // "V2Unlink": before unloading
// "GetVideoOverlayObject" (overlay mode and ".swf"), "GetVideoLayerObject" (layer mode),
// "GetMixingVideoOverlayObject" (mixer mode): the stream (null for ".swf", whose name is then a local
// file name followed by the query part of the opened name), the storage name, its extension in lower
// case with the dot, the stream's size; *player null when the movie cannot be played.
typedef void (*tNYXMovieGetObject)(tNYXMovieCallbackWindow *callbackwindow, iNYXMovieStream *stream,
                                   const tNYXMovieChar *streamname, const tNYXMovieChar *type, uint64_t size,
                                   iNYXMoviePlayer **player);

#ifdef __cplusplus
}
#endif

// ===================================================================================================
// === exported functions (function exporter, engine values, helpers for plug-ins)
// A plug-in finds every function of the engine it calls through the function exporter, by the full
// signature text of the function (the texts are listed, in table order, in plugin_exports.h), and calls
// the address it gets back through the function-pointer type of that entry, tNYXExportFn<index>.
//
// The calling convention is x86-64 SysV C throughout:
// - a result of class type (tVEXVariant, tVEXString) is built at an address passed first, which is
//   also returned; a member takes its object next; references are pointers;
// - a constructor takes the memory to build in first and does nothing when it is null; a destructor
//   destroys in place and frees nothing;
// - an engine error is a C++ exception: it unwinds through the plug-in's frames (C compiled by GCC or
//   clang for x86-64 has the unwind tables this needs by default; do not build with
//   -fno-asynchronous-unwind-tables), or the plug-in calls through NYXDoTryBlock to get it as a
//   description instead.
// Values (tVEXVariant, 24 bytes) and strings (tVEXString, 8 bytes) may be built in place by the
// plug-in, always through the constructor entries, and must be destroyed through the destructors.
#define WYFR_PLUGIN_ABI_VERSION 1


#ifdef WYFR_ENGINE_VIEW
class tVEXVariant;
class tVEXVariantString;
class tVEXVariantOctet;
class iVEXNativeInstance;
class tVEXVariantClosure;
struct tVEXStringBufferLength;
enum tVEXVariantType : int32_t;
enum tVEXNativeInstanceType : int32_t;
class tVEXNativeClassMethod;
class tVEXNativeClassProperty;
class tVEXNativeClass;
class tVEXNativeClassForPlugin;
class iVEXTextReadStream;
class iVEXTextWriteStream;
class tVEXBinaryStream;
class tNYXContinuousEventCallbackIntf;
class tNYXCompactEventCallbackIntf;
struct tNYXWaveFormat;
struct NYX_md5_state_t;
struct tNYXGLGammaAdjustData;
struct tNYXGLGammaAdjustTempData;
class IDirectSound;
enum class tNYXClipboardFormat : uint8_t;
class iNYXFunctionExporter;
struct tNYXExceptionDesc;
typedef tVEXString ttstr;
#endif
#ifdef __cplusplus
extern "C" {
#endif
typedef char16_t vex_char; // UTF-16 code unit
typedef char vex_nchar;
typedef int32_t vex_int;
typedef uint32_t vex_uint;
typedef int8_t vex_int8;
typedef uint8_t vex_uint8;
typedef int16_t vex_int16;
typedef uint16_t vex_uint16;
typedef int32_t vex_int32;
typedef uint32_t vex_uint32;
typedef int64_t vex_int64;
typedef uint64_t vex_uint64;
typedef double vex_real;

typedef void *NYX_THREAD_PARAM;
typedef void (*NYX_THREAD_TASK_FUNC)(NYX_THREAD_PARAM param);
// Objects of the other operating system that do not exist here: their entries answer null.
typedef struct HWND__ *HWND;
typedef struct IDirectDraw2 IDirectDraw2;
typedef struct IDirectDraw7 IDirectDraw7;
typedef struct IDirectDrawSurface IDirectDrawSurface;
typedef struct IDirectDrawClipper IDirectDrawClipper;

#ifndef WYFR_ENGINE_VIEW
typedef struct iVEXDispatch2 iVEXDispatch2;
typedef struct iVEXNativeInstance iVEXNativeInstance;
typedef struct tVEXVariantString tVEXVariantString;
typedef struct tVEXNativeClassMethod tVEXNativeClassMethod;
typedef struct tVEXNativeClassProperty tVEXNativeClassProperty;
typedef struct tVEXNativeClass tVEXNativeClass;
typedef struct tVEXNativeClassForPlugin tVEXNativeClassForPlugin;
typedef struct iVEXTextReadStream iVEXTextReadStream;
typedef struct iVEXTextWriteStream iVEXTextWriteStream;
typedef struct tVEXBinaryStream tVEXBinaryStream;
typedef struct tNYXContinuousEventCallbackIntf tNYXContinuousEventCallbackIntf;
typedef struct tNYXCompactEventCallbackIntf tNYXCompactEventCallbackIntf;
typedef struct tNYXWaveFormat tNYXWaveFormat;
typedef struct iNYXFunctionExporter iNYXFunctionExporter;
typedef struct IDirectSound IDirectSound;
typedef struct tVEXNI_BaseLayer tVEXNI_BaseLayer;
typedef struct tVEXVariantOctet tVEXVariantOctet;
typedef struct tVEXString ttstr;
#define VEX_TYPE_VOID 0
#define VEX_TYPE_OBJECT 1
#define VEX_TYPE_STRING 2
#define VEX_TYPE_OCTET 3
#define VEX_TYPE_INTEGER 4
#define VEX_TYPE_REAL 5
#define VEX_NIT_METHOD 1
#define VEX_NIT_PROPERTY 2
#define NYX_CLIPBOARD_FORMAT_UNICODE_TEXT 1
#endif

// The engine's string: one pointer to a shared record, null for the empty string.
typedef struct WYFR_C_LAYOUT(tVEXString)
{
    tVEXVariantString *Ptr;
} WYFR_C_LAYOUT(tVEXString);

// An object with the object it is called on (either may be null).
typedef struct WYFR_C_LAYOUT(tVEXVariantClosure)
{
    iVEXDispatch2 *Object;
    iVEXDispatch2 *ObjThis;
} WYFR_C_LAYOUT(tVEXVariantClosure);

// Value types (tVEXVariant's vt).
typedef int32_t WYFR_C_LAYOUT(tVEXVariantType); // VEX_TYPE_VOID ... VEX_TYPE_REAL

// The value of the script language: 24 bytes, alignment 8. Read it through the entries (Type, AsInteger,
// ...) or the fields; change it only through the entries.
typedef struct WYFR_C_LAYOUT(tVEXVariant)
{
    union {
        WYFR_C_LAYOUT(tVEXVariantClosure) Object;
        tVEXVariantString *String;
        tVEXVariantOctet *Octet;
        int64_t Integer;
        double Real;
    } u;
    WYFR_C_LAYOUT(tVEXVariantType) vt;
} WYFR_C_LAYOUT(tVEXVariant);

// A byte string: its length, its owners and its bytes.
typedef struct WYFR_C_LAYOUT(tVEXVariantOctet)
{
    vex_uint Length;
    vex_int32 RefCount;
    vex_uint8 *Data;
} WYFR_C_LAYOUT(tVEXVariantOctet);

// The length argument of tVEXString's buffer constructor (entry 126), passed by value.
typedef struct WYFR_C_LAYOUT(tVEXStringBufferLength)
{
    vex_uint n;
} WYFR_C_LAYOUT(tVEXStringBufferLength);

// Member kinds of VEXNativeClassRegisterNCM.
typedef int32_t WYFR_C_LAYOUT(tVEXNativeInstanceType); // VEX_NIT_METHOD, VEX_NIT_PROPERTY

typedef uint8_t WYFR_C_LAYOUT(tNYXClipboardFormat); // NYX_CLIPBOARD_FORMAT_UNICODE_TEXT

// MD5 state (88 bytes).
typedef struct WYFR_C_LAYOUT(NYX_md5_state_t)
{
    vex_uint32 count[2];
    vex_uint32 abcd[4];
    vex_uint8 buf[64];
} WYFR_C_LAYOUT(NYX_md5_state_t);

typedef struct WYFR_C_LAYOUT(tNYXGLGammaAdjustData)
{
    float RGamma;
    vex_int RFloor, RCeil;
    float GGamma;
    vex_int GFloor, GCeil;
    float BGamma;
    vex_int BFloor, BCeil;
} WYFR_C_LAYOUT(tNYXGLGammaAdjustData);

typedef struct WYFR_C_LAYOUT(tNYXGLGammaAdjustTempData)
{
    vex_uint8 B[256];
    vex_uint8 G[256];
    vex_uint8 R[256];
} WYFR_C_LAYOUT(tNYXGLGammaAdjustTempData);

// Every script object. Its first field points to its operations in slot order (the same layout as the
// engine's C++ interface); each takes the object first. Statuses: 0 or more success, negative failure.
typedef struct iVEXDispatch2Vtbl
{
    vex_uint (*AddRef)(iVEXDispatch2 *self);
    vex_uint (*Release)(iVEXDispatch2 *self);
    vex_int32 (*CallMember)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                            tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);
    vex_int32 (*CallMemberByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, tVEXVariant *result,
                                   vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);
    vex_int32 (*GetMember)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                           tVEXVariant *result, iVEXDispatch2 *objthis);
    vex_int32 (*GetMemberByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, tVEXVariant *result,
                                  iVEXDispatch2 *objthis);
    vex_int32 (*SetMember)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                           const tVEXVariant *value, iVEXDispatch2 *objthis);
    vex_int32 (*SetMemberByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, const tVEXVariant *value,
                                  iVEXDispatch2 *objthis);
    vex_int32 (*CountMembers)(iVEXDispatch2 *self, vex_int *result, const vex_char *name, vex_uint32 *hint,
                              iVEXDispatch2 *objthis);
    vex_int32 (*CountMembersByIndex)(iVEXDispatch2 *self, vex_int *result, vex_int num, iVEXDispatch2 *objthis);
    vex_int32 (*SetMemberByStringRecord)(iVEXDispatch2 *self, vex_uint32 flag, tVEXVariantString *name,
                                         const tVEXVariant *value, iVEXDispatch2 *objthis);
    vex_int32 (*EnumerateMembers)(iVEXDispatch2 *self, vex_uint32 flag, tVEXVariantClosure *callback,
                                  iVEXDispatch2 *objthis);
    vex_int32 (*RemoveMember)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                              iVEXDispatch2 *objthis);
    vex_int32 (*RemoveMemberByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis);
    vex_int32 (*InvalidateMember)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                  iVEXDispatch2 *objthis);
    vex_int32 (*InvalidateMemberByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis);
    vex_int32 (*IsMemberValid)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               iVEXDispatch2 *objthis);
    vex_int32 (*IsMemberValidByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis);
    vex_int32 (*CreateInstance)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                iVEXDispatch2 *objthis);
    vex_int32 (*CreateInstanceByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, iVEXDispatch2 **result,
                                       vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);
    vex_int32 (*Reserved1)(iVEXDispatch2 *self);
    vex_int32 (*IsInstanceOf)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                              const vex_char *classname, iVEXDispatch2 *objthis);
    vex_int32 (*IsInstanceOfByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, const vex_char *classname,
                                     iVEXDispatch2 *objthis);
    vex_int32 (*OperateMember)(iVEXDispatch2 *self, vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               tVEXVariant *result, const tVEXVariant *operand, iVEXDispatch2 *objthis);
    vex_int32 (*OperateMemberByIndex)(iVEXDispatch2 *self, vex_uint32 flag, vex_int num, tVEXVariant *result,
                                      const tVEXVariant *operand, iVEXDispatch2 *objthis);
    // action 1 registers *instance under classid, 2 fetches it
    vex_int32 (*AccessNativeInstance)(iVEXDispatch2 *self, vex_int action, vex_int32 classid,
                                      iVEXNativeInstance **instance);
    vex_int32 (*AccessClassInfo)(iVEXDispatch2 *self, vex_int kind, vex_int num, tVEXVariant *value);
    vex_int32 (*Reserved2)(iVEXDispatch2 *self);
    vex_int32 (*Reserved3)(iVEXDispatch2 *self);
} iVEXDispatch2Vtbl;

struct WYFR_C_LAYOUT(iVEXDispatch2)
{
    const iVEXDispatch2Vtbl *Vtbl;
};

// The native data of one script object of a plug-in's class: Construct with the constructor's
// arguments, Invalidate when the object is invalidated, Destroy (frees the instance) when it goes.
typedef struct iVEXNativeInstanceVtbl
{
    vex_int32 (*Construct)(iVEXNativeInstance *self, vex_int numparams, tVEXVariant **params,
                           iVEXDispatch2 *object);
    void (*Invalidate)(iVEXNativeInstance *self);
    void (*Destroy)(iVEXNativeInstance *self);
} iVEXNativeInstanceVtbl;

struct WYFR_C_LAYOUT(iVEXNativeInstance)
{
    const iVEXNativeInstanceVtbl *Vtbl;
};

// What NYXDoTryBlock hands its catch function: "eVEX" and the message for the engine's errors,
// "unknown" and the empty string for any other exception.
typedef struct WYFR_C_LAYOUT(tNYXExceptionDesc)
{
    WYFR_C_LAYOUT(tVEXString) type;
    WYFR_C_LAYOUT(tVEXString) message;
} WYFR_C_LAYOUT(tNYXExceptionDesc);

// The function exporter: two operations, each filling functions[i] with the address of the entry whose
// signature text is names[i] (null when there is none) and answering whether every name was found.
typedef struct iNYXFunctionExporterVtbl
{
    bool (*FindFunctions)(iNYXFunctionExporter *self, const vex_char **names, void **functions, vex_uint count);
    bool (*FindFunctionsByNarrowName)(iNYXFunctionExporter *self, const char **names, void **functions,
                                      vex_uint count);
} iNYXFunctionExporterVtbl;

struct WYFR_C_LAYOUT(iNYXFunctionExporter)
{
    const iNYXFunctionExporterVtbl *Vtbl;
};

// Member callbacks of a plug-in's class (VEXCreateNativeClassMethod, ...Constructor, ...Property): a
// status, -1008 when objthis holds no instance of the class.
typedef vex_int32 (*tVEXNativeClassMethodCallback)(tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                                   iVEXDispatch2 *objthis);
typedef vex_int32 (*tVEXNativeClassPropertyGetCallback)(tVEXVariant *result, iVEXDispatch2 *objthis);
typedef vex_int32 (*tVEXNativeClassPropertySetCallback)(const tVEXVariant *value, iVEXDispatch2 *objthis);
// Makes the native instance of a new object of a plug-in's class.
typedef iVEXNativeInstance *(*tVEXCreateNativeInstance)(void);

// NYXDoTryBlock's callbacks: try, catch (true lets the exception go on), finally.
typedef void (*tNYXTryBlockFunction)(void *data);
typedef bool (*tNYXCatchBlockFunction)(void *data, const tNYXExceptionDesc *desc);
typedef void (*tNYXFinallyBlockFunction)(void *data);

// The exporter of the running program (exported by wyfr; the plug-in loader passes it as well).
NYX_PLUGIN_EXPORT iNYXFunctionExporter *NYXGetFunctionExporter(void);

// The file version of a module: an ELF note of name "wyfr" and type 1 whose descriptor is the version's
// two 32-bit words, (a << 16 | b) first, then (c << 16 | d); NYXGetFileVersionOf reads it. Write
// WYFR_FILE_VERSION(1, 2, 3, 4) once at file scope of one source of the module.
#define WYFR_FILE_VERSION_NOTE_TYPE 1
#define WYFR_FILE_VERSION(a, b, c, d)                                                                          \
    __attribute__((section(".note.wyfr.version"), used, aligned(4))) static const struct {                 \
        uint32_t namesz, descsz, type;                                                                         \
        char name[8];                                                                                          \
        uint32_t desc[2];                                                                                      \
    } wyfr_file_version_note = {5, 8, WYFR_FILE_VERSION_NOTE_TYPE, "wyfr",                                    \
                                {((uint32_t)(a) << 16) | ((uint32_t)(b) & 0xFFFFu),                            \
                                 ((uint32_t)(c) << 16) | ((uint32_t)(d) & 0xFFFFu)}}

#include "plugin_exports.h"
#ifdef __cplusplus
}
#endif
// === end of exported functions
// ===================================================================================================

// ===================================================================================================
// === platform plug-ins
// A platform plug-in is a shared object the engine loads at start-up (".qpm" files beside the
// executable, in its "system/" and "plugin/" folders) or when a script asks (Plugins.link). Right after
// loading, its "V2Link" receives the function exporter, through which it finds every engine function it
// calls; before unloading, its "V2Unlink" is asked. A negative answer of "V2Unlink" refuses: the module
// stays loaded. The same module may also be a decoder module (see "sound decoders") or a Susie module.
#ifdef __cplusplus
extern "C" {
#endif
typedef int32_t (*tNYXV2Link)(iNYXFunctionExporter *exporter);
typedef int32_t (*tNYXV2Unlink)(void);
#ifdef __cplusplus
}
#endif
// === end of platform plug-ins
// ===================================================================================================
