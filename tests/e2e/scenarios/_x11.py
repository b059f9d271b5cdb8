"""Looks at the application's windows the way the window manager sees them (xprop, xwininfo)."""

import re
import subprocess


def _run(s, *argv):
    env = dict(s.base_env(), LC_ALL="C.UTF-8")
    return subprocess.run(list(argv), env=env, capture_output=True, text=True, timeout=10).stdout


def require_window_manager(s):
    """Maximize, full screen and frames only exist through a window manager."""
    from harness.scenario import Skip
    if "window id" not in _run(s, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
        raise Skip("the sandbox runs no window manager")


def clients(s):
    """The managed top-level windows, oldest first."""
    out = _run(s, "xprop", "-root", "_NET_CLIENT_LIST")
    return re.findall(r"0x[0-9a-f]+", out.split("#", 1)[1]) if "#" in out else []


def active(s):
    out = _run(s, "xprop", "-root", "_NET_ACTIVE_WINDOW")
    found = re.findall(r"0x[0-9a-f]+", out.split("#", 1)[1]) if "#" in out else []
    return found[0] if found else None


def title(s, wid):
    """The window's title; xprop prints an empty one as nothing and non-ASCII bytes in octal."""
    m = re.search(r"_NET_WM_NAME\(UTF8_STRING\) = ?(.*)", _run(s, "xprop", "-id", wid, "_NET_WM_NAME"))
    if not m:
        return None
    text = m.group(1).strip()
    if len(text) >= 2 and text[0] == text[-1] == '"':
        text = text[1:-1]
    raw = re.sub(rb"\\([0-7]{3})", lambda o: bytes([int(o.group(1), 8)]), text.encode("utf-8"))
    return raw.replace(b'\\"', b'"').decode("utf-8", "replace")


def by_title(s, name):
    """Ids of the managed windows titled name."""
    return [w for w in clients(s) if title(s, w) == name]


def state(s, wid):
    """The window manager's state atoms without their prefix: {"MAXIMIZED_VERT", ...}."""
    out = _run(s, "xprop", "-id", wid, "_NET_WM_STATE")
    return set(re.findall(r"_NET_WM_STATE_([A-Z_]+)", out.split("=", 1)[1])) if "=" in out else set()


def frame(s, wid):
    """The frame the window manager draws: (left, right, top, bottom)."""
    out = _run(s, "xprop", "-id", wid, "_NET_FRAME_EXTENTS")
    nums = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
    return tuple(nums) if len(nums) == 4 else None


def geometry(s, wid):
    """Inner geometry on the screen: {x, y, width, height}."""
    out = _run(s, "xwininfo", "-id", wid)
    get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))  # noqa: E731
    return {"x": get("Absolute upper-left X"), "y": get("Absolute upper-left Y"),
            "width": get("Width"), "height": get("Height")}


def screen(s):
    out = _run(s, "xwininfo", "-root")
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)), int(re.search(r"Height:\s+(\d+)", out).group(1)))


def iconify(s, wid):
    """Minimizes the window as a user would, through the window manager (ICCCM WM_CHANGE_STATE)."""
    import ctypes
    import ctypes.util
    import os
    env = s.base_env()
    if env.get("XAUTHORITY"):
        os.environ["XAUTHORITY"] = env["XAUTHORITY"]
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XIconifyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = xlib.XOpenDisplay(env["DISPLAY"].encode())
    if not dpy:
        raise AssertionError("cannot open display %s" % env["DISPLAY"])
    try:
        if not xlib.XIconifyWindow(dpy, int(wid, 16), xlib.XDefaultScreen(dpy)):
            raise AssertionError("XIconifyWindow failed for %s" % wid)
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)
