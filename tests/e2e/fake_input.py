"""A pointer and keyboard for the KDE test desktop (see kde_desktop.py): a Wayland client over
ctypes that speaks KWin's fake-input protocol (org_kde_kwin_fake_input) and moves the pointer,
presses its buttons and keys as told on stdin. KWin offers the protocol only to a client whose
desktop entry lists it (X-KDE-Wayland-Interfaces), as it does in a real session; the desktop
gives this one such an entry. Run by the desktop as its user, on its own: it imports nothing
of the tests'.

Usage: fake_input.py"""
import ctypes
import sys

BUTTONS = {"left": 0x110, "right": 0x111}  # BTN_LEFT, BTN_RIGHT


def fake_input():
    """Moves and presses as told, one command a line on stdin ("move X Y", "press BUTTON",
    "release BUTTON", "key CODE" for a Linux key code pressed and released), answering "ok"
    once the compositor has taken it."""
    wl = ctypes.CDLL("libwayland-client.so.0")

    class Message(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p), ("types", ctypes.c_void_p)]

    class Interface(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int), ("method_count", ctypes.c_int),
                    ("methods", ctypes.POINTER(Message)), ("event_count", ctypes.c_int),
                    ("events", ctypes.c_void_p)]

    nothing = (ctypes.c_void_p * 8)()
    methods = [("authenticate", "ss"), ("pointer_motion", "ff"), ("button", "uu"), ("axis", "uf"),
               ("touch_down", "2uff"), ("touch_motion", "2uff"), ("touch_up", "2u"), ("touch_cancel", "2"),
               ("touch_frame", "2"), ("pointer_motion_absolute", "3ff"), ("keyboard_key", "4uu")]
    array = (Message * len(methods))(*[Message(n.encode(), s.encode(), ctypes.cast(nothing, ctypes.c_void_p))
                                       for n, s in methods])
    fake_interface = Interface(b"org_kde_kwin_fake_input", 4, len(methods), array, 0, None)
    registry_interface = Interface.in_dll(wl, "wl_registry_interface")
    wl.wl_display_connect.restype = ctypes.c_void_p
    wl.wl_proxy_marshal_flags.restype = ctypes.c_void_p
    u32 = ctypes.c_uint32

    display = ctypes.c_void_p(wl.wl_display_connect(None))
    assert display.value, "no compositor"
    registry = ctypes.c_void_p(wl.wl_proxy_marshal_flags(display, u32(1), ctypes.byref(registry_interface),
                                                         u32(1), u32(0), None))
    names = {}
    on_global = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32, ctypes.c_char_p, u32)(
        lambda data, registry, name, interface, version: names.setdefault(interface.decode(), name))
    on_remove = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32)(lambda *_: None)
    listener = (ctypes.c_void_p * 2)(ctypes.cast(on_global, ctypes.c_void_p), ctypes.cast(on_remove, ctypes.c_void_p))
    wl.wl_proxy_add_listener(registry, listener, None)
    wl.wl_display_roundtrip(display)
    if "org_kde_kwin_fake_input" not in names:
        print("refused: the compositor does not offer org_kde_kwin_fake_input to this client", flush=True)
        return
    fake = ctypes.c_void_p(wl.wl_proxy_marshal_flags(
        registry, u32(0), ctypes.byref(fake_interface), u32(4), u32(0), u32(names["org_kde_kwin_fake_input"]),
        fake_interface.name, u32(4), None))

    def request(opcode, *arguments):
        wl.wl_proxy_marshal_flags(fake, u32(opcode), None, u32(4), u32(0), *arguments)

    def fixed(value):
        return ctypes.c_int32(int(value) * 256)
    request(0, b"musicbox tests", b"the tests' pointer and keyboard")
    wl.wl_display_roundtrip(display)
    print("ready", flush=True)
    for line in sys.stdin:
        word, *arguments = line.split()
        if word == "move":
            request(9, fixed(arguments[0]), fixed(arguments[1]))
        elif word in ("press", "release"):
            request(2, u32(BUTTONS[arguments[0]]), u32(1 if word == "press" else 0))
        elif word == "key":
            request(10, u32(int(arguments[0])), u32(1))
            request(10, u32(int(arguments[0])), u32(0))
        wl.wl_display_roundtrip(display)
        print("ok", flush=True)


if __name__ == "__main__":
    fake_input()
