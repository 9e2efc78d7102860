// The application object: the process's event loop. It is built on SDL (events and timers always, video
// only when a window is needed); without a display it runs on SDL's dummy drivers. All script code runs on
// the main thread inside this loop: the idle handler runs whenever the queue is empty, the tick handler
// every 50 ms, and a wake-up event posted from any thread gets the loop going again.
#pragma once

#include "NYXController.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <string>

// Starts the application object (a second call does nothing). Raises an engine error when SDL cannot start.
void NYXInitApplication();
// Stops the tick timer and SDL. Whether the run is headless and whether it was terminated go with it: a
// later start decides them afresh.
void NYXUninitApplication();
bool NYXApplicationInitialized();
// SDL's audio was left to a thread that waits for a sound server that does not answer: the application's
// end then leaves SDL as it is (quitting it would wait for that thread), and the process ends without it.
void NYXLeaveAudioToItsThread();

// True when no display is available: SDL runs with its dummy video and audio drivers.
bool NYXIsHeadless();
// Starts SDL's video subsystem on first need; false when it cannot start.
bool NYXEnsureVideo();

struct SDL_Window;
struct SDL_Renderer;
// The renderer of a window: SDL's choice for the flags (SDL_RendererFlags), or its software renderer
// where OpenGL would be drawn by the processor anyway, or where none of the kind asked for can be made.
// Null with SDL's error when none can be made.
SDL_Renderer *NYXCreateWindowRenderer(SDL_Window *window, vex_uint32 flags);
// A window that SDL could not make on the display (before any renderer is asked for it).
void NYXNoteWindowNotMade();
// True when the display takes no window of the run: every window or renderer asked for so far failed (a
// display of a depth SDL cannot draw on), no renderer was made.
bool NYXWindowsCannotBeMade();
// Whether OpenGL on a Wayland compositor is drawn by the processor: forced so (`forced`: the value of
// LIBGL_ALWAYS_SOFTWARE, null when unset), or no render node of the folder of DRM devices (normally
// "/dev/dri") opens for this process, where the graphics library falls back to its software driver.
bool NYXWaylandOpenGLInSoftware(const char *forced, const char *drmFolder);

// Pushes the wake-up event; safe from any thread; does nothing before the application starts.
void NYXPostWakeUpMessage();
// The SDL event types of the wake-up and of the 50 ms tick (0 before the application starts).
vex_uint32 NYXGetWakeUpEventType();
vex_uint32 NYXGetTickEventType();

// The idle handler answers "done": true lets the loop sleep until the next event, false calls it again
// after the waiting events are dispatched.
void NYXSetApplicationIdleHandler(std::function<bool()> handler);
// Runs for every 50 ms tick (never more than one tick waits in the queue).
void NYXSetApplicationTickHandler(std::function<void()> handler);
// Other events (windows, input) go to the hooks, newest first, until one answers true. The argument is
// the SDL_Event.
void NYXAddApplicationEventHook(tNYXApplicationEventHook hook);
void NYXRemoveApplicationEventHook(tNYXApplicationEventHook hook);

// Sees every event before the hooks (forms: a modal form drops input for other windows); false drops it.
void NYXSetApplicationEventFilter(tNYXApplicationEventHook filter);
// Runs after each batch of dispatched events, breaths too (forms draw there).
void NYXSetApplicationFrameHandler(std::function<void()> handler);

// Dispatches every waiting event without running the idle handler (breathing).
void NYXProcessMessages();
// One round of the loop: the waiting events, the frame step, the idle handler and, when it is done, a
// wait for the next event (modal loops run these rounds).
void NYXHandleApplicationMessages();
// Waits for one event (any event wakes it) and dispatches it, without the idle step.
void NYXHandleMessage();
// Runs the loop until the application is told to terminate.
void NYXRunApplication();
// The same loop, nested, while cont() answers true (checked after each event and idle step).
void NYXRunApplicationWhile(const std::function<bool()> &cont);
// Ends the loop after the event being dispatched; safe from any thread. SDL_QUIT (SIGINT, SIGTERM) does
// the same.
void NYXTerminateApplication();
bool NYXGetApplicationTerminated();
// The termination signal that ended the loop (the run then ends as that signal ends any program), 0
// when none did.
int NYXGetApplicationEndingSignal();

// A message box with an OK button: on screen when a display is available; otherwise, or when it cannot
// be shown, caption + ": " + text on standard error, confirmed at once. True when it was shown on screen.
bool NYXShowApplicationMessageBox(const ttstr &text, const ttstr &caption, bool error);

// Texts handed to and taken from SDL (titles, clipboard, edits): UTF-8, an unpaired surrogate becoming
// U+FFFD. NYXFromSDLText answers false for bytes that are not UTF-8.
std::string NYXToSDLText(const ttstr &text);
bool NYXFromSDLText(const char *utf8, ttstr &text);

// The application's title (the caption of its message boxes and windows).
const ttstr &NYXGetApplicationTitle();
void NYXSetApplicationTitle(const ttstr &title);
