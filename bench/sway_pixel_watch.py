"""One point of a wlroots compositor's screen, read at every frame it shows: a small client of
the wlr-screencopy protocol (version 1) over ctypes. Each capture of a 1 x 1 region is copied
by the compositor at its next output commit and comes back stamped with that commit's time
(CLOCK_MONOTONIC), so the watch sees every frame the screen shows, at the moment it was
shown; its resolution is the output's frame period.

Usage as a module: ScreencopyClient(socket_path, (x, y)).capture() -> (seconds, (r, g, b))."""
import ctypes
import mmap
import os

# wl_shm formats (0 and 1 are wl_shm's own numbers, the rest DRM four-character codes) and
# where red, green and blue lie in the little-endian word.
FORMATS = {0: (16, 8, 0), 1: (16, 8, 0), 0x34324241: (0, 8, 16), 0x34324258: (0, 8, 16)}  # AR24 XR24 AB24 XB24


class Message(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p), ("types", ctypes.c_void_p)]


class Interface(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int), ("method_count", ctypes.c_int),
                ("methods", ctypes.POINTER(Message)), ("event_count", ctypes.c_int),
                ("events", ctypes.POINTER(Message))]


u32 = ctypes.c_uint32
i32 = ctypes.c_int32


class ScreencopyClient:
    def __init__(self, socket_path, point):
        wl = self.wl = ctypes.CDLL("libwayland-client.so.0")
        wl.wl_display_connect.restype = ctypes.c_void_p
        wl.wl_display_connect.argtypes = [ctypes.c_char_p]
        wl.wl_proxy_marshal_flags.restype = ctypes.c_void_p
        wl.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        wl.wl_display_dispatch.argtypes = [ctypes.c_void_p]
        wl.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
        wl.wl_proxy_destroy.argtypes = [ctypes.c_void_p]
        wl.wl_display_disconnect.argtypes = [ctypes.c_void_p]
        self.point, self.kept = point, []
        self.registry_interface = Interface.in_dll(wl, "wl_registry_interface")
        self.output_interface = Interface.in_dll(wl, "wl_output_interface")
        self.shm_interface = Interface.in_dll(wl, "wl_shm_interface")
        self.pool_interface = Interface.in_dll(wl, "wl_shm_pool_interface")
        self.buffer_interface = Interface.in_dll(wl, "wl_buffer_interface")
        self._interfaces()

        self.display = ctypes.c_void_p(wl.wl_display_connect(socket_path.encode()))
        if not self.display.value:
            raise OSError(f"no compositor at {socket_path}")
        registry = ctypes.c_void_p(wl.wl_proxy_marshal_flags(
            self.display, u32(1), ctypes.byref(self.registry_interface), u32(1), u32(0), None))
        names = {}
        self._keep_listener(registry, [ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32, ctypes.c_char_p, u32)(
            lambda data, proxy, name, interface, version: names.setdefault(interface.decode(), name)),
            ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32)(lambda *_: None)])
        wl.wl_display_roundtrip(self.display)
        missing = {"wl_output", "wl_shm", "zwlr_screencopy_manager_v1"} - set(names)
        if missing:
            raise OSError(f"the compositor lacks {', '.join(sorted(missing))}")

        def bind(name, interface):
            return ctypes.c_void_p(wl.wl_proxy_marshal_flags(
                registry, u32(0), ctypes.byref(interface), u32(1), u32(0),
                u32(names[name]), interface.name, u32(1), None))
        self.output = bind("wl_output", self.output_interface)
        self.shm = bind("wl_shm", self.shm_interface)
        self.manager = bind("zwlr_screencopy_manager_v1", self.manager_interface)
        wl.wl_display_roundtrip(self.display)

        self.memory_fd = os.memfd_create("pixel-watch")
        os.ftruncate(self.memory_fd, 4)
        self.memory = mmap.mmap(self.memory_fd, 4)
        self.buffer, self.format, self.result = None, None, None
        self.frame_listener = self._listener([
            ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32, u32, u32, u32)(self._on_buffer),
            ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32)(lambda *_: None),  # flags
            ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, u32, u32, u32)(self._on_ready),
            ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)(self._on_failed)])

    def _interfaces(self):
        def types(*interfaces):
            array = (ctypes.c_void_p * 8)(*[ctypes.addressof(i) if i is not None else None for i in interfaces])
            self.kept.append(array)
            return ctypes.cast(array, ctypes.c_void_p)

        def messages(rows):
            array = (Message * len(rows))(*[Message(n.encode(), s.encode(), t) for n, s, t in rows])
            self.kept.append(array)
            return array
        none = types()
        self.frame_interface = Interface(b"zwlr_screencopy_frame_v1", 1, 0, None, 0, None)
        frame_methods = messages([("copy", "o", types(self.buffer_interface)), ("destroy", "", none)])
        frame_events = messages([("buffer", "uuuu", none), ("flags", "u", none), ("ready", "uuu", none),
                                 ("failed", "", none)])
        self.frame_interface.method_count, self.frame_interface.methods = 2, frame_methods
        self.frame_interface.event_count, self.frame_interface.events = 4, frame_events
        capture = types(self.frame_interface, None, self.output_interface)
        capture_region = types(self.frame_interface, None, self.output_interface, None, None, None, None)
        self.manager_interface = Interface(b"zwlr_screencopy_manager_v1", 1, 3, messages([
            ("capture_output", "nio", capture), ("capture_output_region", "nioiiii", capture_region),
            ("destroy", "", none)]), 0, None)

    def _listener(self, callbacks):
        array = (ctypes.c_void_p * len(callbacks))(*[ctypes.cast(c, ctypes.c_void_p) for c in callbacks])
        self.kept.extend([array, callbacks])
        return array

    def _keep_listener(self, proxy, callbacks):
        self.wl.wl_proxy_add_listener(proxy, self._listener(callbacks), None)

    def _on_buffer(self, data, frame, format, width, height, stride):
        if self.buffer is None:
            self.format = format
            pool = ctypes.c_void_p(self.wl.wl_proxy_marshal_flags(
                self.shm, u32(0), ctypes.byref(self.pool_interface), u32(1), u32(0), None,
                i32(self.memory_fd), i32(4)))
            self.buffer = ctypes.c_void_p(self.wl.wl_proxy_marshal_flags(
                pool, u32(0), ctypes.byref(self.buffer_interface), u32(1), u32(0), None,
                i32(0), i32(1), i32(1), i32(4), u32(format)))
            self.wl.wl_proxy_marshal_flags(pool, u32(1), None, u32(1), u32(1))  # wl_shm_pool.destroy
        self.wl.wl_proxy_marshal_flags(ctypes.c_void_p(frame), u32(0), None, u32(1), u32(0), self.buffer)

    def _on_ready(self, data, frame, seconds_high, seconds_low, nanoseconds):
        value = int.from_bytes(self.memory[:4], "little")
        red, green, blue = FORMATS.get(self.format, FORMATS[1])
        pixel = ((value >> red) & 255, (value >> green) & 255, (value >> blue) & 255)
        self.result = ((seconds_high << 32 | seconds_low) + nanoseconds / 1e9, pixel)

    def _on_failed(self, data, frame):
        self.result = (None, None)

    def capture(self):
        """The point at the compositor's next frame: (its commit time, (r, g, b)), or
        (None, None) when the compositor could not copy it."""
        frame = ctypes.c_void_p(self.wl.wl_proxy_marshal_flags(
            self.manager, u32(1), ctypes.byref(self.frame_interface), u32(1), u32(0), None,
            i32(0), self.output, i32(self.point[0]), i32(self.point[1]), i32(1), i32(1)))
        self.wl.wl_proxy_add_listener(frame, self.frame_listener, None)
        self.result = None
        while self.result is None:
            if self.wl.wl_display_dispatch(self.display) < 0:
                raise OSError("the compositor went away")
        self.wl.wl_proxy_marshal_flags(frame, u32(1), None, u32(1), u32(1))  # destroy
        return self.result

    def close(self):
        self.wl.wl_display_disconnect(self.display)
        self.memory.close()
        os.close(self.memory_fd)
