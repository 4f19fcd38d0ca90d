"""A virtual pointer for the Wayland test desktop (see wayland_desktop.py): a Wayland client
over ctypes that gives the compositor's seat a pointer (the wlr-virtual-pointer protocol) and
moves and presses it as told on stdin. Run by the desktop as its user, on its own: it
imports nothing of the tests'.

Usage: virtual_pointer.py WIDTH HEIGHT"""
import ctypes
import sys
import time

# --- The virtual pointer: a Wayland client over ctypes ---------------------------------------

def virtual_pointer(width, height):
    """Gives the compositor's seat a pointer, and moves and presses it as told, one command a
    line on stdin ("move X Y", "press", "release"), answering "ok" once the compositor has
    taken it."""
    wl = ctypes.CDLL("libwayland-client.so.0")

    class Message(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p), ("types", ctypes.c_void_p)]

    class Interface(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int), ("method_count", ctypes.c_int),
                    ("methods", ctypes.POINTER(Message)), ("event_count", ctypes.c_int),
                    ("events", ctypes.c_void_p)]

    kept = []

    def interface(name, methods):
        array = (Message * len(methods))(*[Message(n.encode(), s.encode(), ctypes.cast(t, ctypes.c_void_p))
                                           for n, s, t in methods])
        kept.append(array)
        return Interface(name.encode(), 1, len(methods), array, 0, None)

    nothing = (ctypes.c_void_p * 8)()
    pointer_interface = interface("zwlr_virtual_pointer_v1", [
        ("motion", "uff", nothing), ("motion_absolute", "uuuuu", nothing), ("button", "uuu", nothing),
        ("axis", "uuf", nothing), ("frame", "", nothing), ("axis_source", "u", nothing),
        ("axis_stop", "uu", nothing), ("axis_discrete", "uufi", nothing), ("destroy", "", nothing)])
    seat_interface = Interface.in_dll(wl, "wl_seat_interface")
    create_types = (ctypes.c_void_p * 2)(ctypes.addressof(seat_interface), ctypes.addressof(pointer_interface))
    manager_interface = interface("zwlr_virtual_pointer_manager_v1",
                                  [("create_virtual_pointer", "?on", create_types), ("destroy", "", nothing)])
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

    def bind(name, interface):
        return ctypes.c_void_p(wl.wl_proxy_marshal_flags(registry, u32(0), ctypes.byref(interface), u32(1), u32(0),
                                                         u32(names[name]), interface.name, u32(1), None))
    seat = bind("wl_seat", seat_interface)
    manager = bind("zwlr_virtual_pointer_manager_v1", manager_interface)
    pointer = ctypes.c_void_p(wl.wl_proxy_marshal_flags(manager, u32(0), ctypes.byref(pointer_interface), u32(1),
                                                        u32(0), seat, None))
    wl.wl_display_roundtrip(display)

    def request(opcode, *arguments):
        wl.wl_proxy_marshal_flags(pointer, u32(opcode), None, u32(1), u32(0), *arguments)

    def now():
        return u32(int(time.monotonic() * 1000) & 0xFFFFFFFF)
    print("ready", flush=True)
    for line in sys.stdin:
        word, *numbers = line.split()
        if word == "move":
            request(1, now(), u32(int(numbers[0])), u32(int(numbers[1])), u32(width), u32(height))
        else:
            request(2, now(), u32(0x110), u32(1 if word == "press" else 0))  # BTN_LEFT
        request(4)  # frame
        wl.wl_display_roundtrip(display)
        print("ok", flush=True)


if __name__ == "__main__":
    virtual_pointer(int(sys.argv[1]), int(sys.argv[2]))
