"""x11_clipboard_owner.py READY TARGET FILE: owns the CLIPBOARD of the server $DISPLAY names and offers its
text in the one format TARGET (besides the list of formats, TARGETS): the bytes of FILE, sent with TARGET
as their type. Touches READY once it owns the clipboard; ends when another client takes it."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselectionrequest", SelectionRequest), ("xselection", Selection),
                ("pad", ctypes.c_long * 24)]


SELECTION_CLEAR, SELECTION_REQUEST, SELECTION_NOTIFY = 29, 30, 31
XA_ATOM = 4
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x11.XFlush.argtypes = [ctypes.c_void_p]

ready, target_name, path = sys.argv[1], sys.argv[2], sys.argv[3]
with open(path, "rb") as f:
    text = f.read()
# the requestor's window may be gone before the answer: that error is no reason to end
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda display, error: 0)
x11.XSetErrorHandler(ignore_errors)
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("x11_clipboard_owner.py: no X server")
clipboard = x11.XInternAtom(display, b"CLIPBOARD", 0)
targets = x11.XInternAtom(display, b"TARGETS", 0)
target = x11.XInternAtom(display, target_name.encode(), 0)
window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
x11.XSetSelectionOwner(display, clipboard, window, 0)
if x11.XGetSelectionOwner(display, clipboard) != window:
    sys.exit("x11_clipboard_owner.py: the clipboard was not taken")
open(ready, "w").close()

event = Event()
while True:
    x11.XNextEvent(display, ctypes.byref(event))
    if event.type == SELECTION_CLEAR:
        break
    if event.type != SELECTION_REQUEST:
        continue
    request = event.xselectionrequest
    answer = Event()
    answer.xselection.type = SELECTION_NOTIFY
    answer.xselection.requestor = request.requestor
    answer.xselection.selection = request.selection
    answer.xselection.target = request.target
    answer.xselection.time = request.time
    answer.xselection.property = request.property or request.target
    if request.target == targets:
        atoms = (ctypes.c_ulong * 2)(targets, target)
        x11.XChangeProperty(display, request.requestor, answer.xselection.property, XA_ATOM, 32, 0, atoms, 2)
    elif request.target == target:
        x11.XChangeProperty(display, request.requestor, answer.xselection.property, target, 8, 0, text, len(text))
    else:
        answer.xselection.property = 0
    x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(answer))
    x11.XFlush(display)
