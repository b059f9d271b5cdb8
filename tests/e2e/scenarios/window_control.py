"""Each op of vebro_window_ctl, observed on the real window through the window manager."""

import os
import sys

from harness import hosts
from harness.scenario import equal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _x11 as x  # noqa: E402

MAIN = """
const ctl = (args) => T.call("vebro_window_ctl", args);
const step = async (name, args) => { await T.waitFlag(name); await T.report(name, await ctl(args)); };
(async () => {
  await T.report("errors", {
    upper: await ctl({op: "Size"}),
    blank: await ctl({op: "size "}),
    empty: await ctl({op: ""}),
    missing: await ctl({width: 5}),
    badWidth: await ctl({op: "size", width: "wide"}),
  });
  await step("size", {op: "size", width: 1000.5, height: 700});
  await step("maximize", {op: "maximize"});
  await step("fullscreen", {op: "fullscreen"});
  await step("size-default", {op: "size", width: null});
  await step("frameless", {op: "frameless"});
  await step("framed", {op: "framed"});
  await T.waitFlag("open-two");
  await T.report("open-two", await T.call("vebro_open_window",
      {url: location.origin + "/e2e/two", label: "private-two", title: "Two"}));
  await step("front", {op: "front"});
})();
"""

TWO = """
(async () => {
  await T.report("two", T.facts());
  await T.waitFlag("close");
  await T.call("vebro_window_ctl", {op: "close"});
})();
"""

OK = {"ok": True, "value": None}


def do(s, name, until, what):
    s.platform.set_flag(name)
    equal(s.platform.wait_report(name, timeout=10), OK, "reply to " + name)
    s.wait_for(until, 5, what)


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=MAIN)
    s.platform.page("/e2e/two", host=hosts.APP, script=TWO)
    x.require_window_manager(s)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    got = s.platform.wait_report("errors", timeout=15)
    unknown = {"ok": False, "error": "vebro_window_ctl: unknown op"}
    for key in ("upper", "blank", "empty"):
        equal(got[key], unknown, "op " + key)
    equal(got["missing"], {"ok": False, "error": "invalid args `op` for command `vebro_window_ctl`: "
                                                 "command vebro_window_ctl missing required key op"}, "no op")
    equal(got["badWidth"], {"ok": False, "error": "invalid args `width` for command `vebro_window_ctl`: "
                                                  "invalid type: string \"wide\", expected f64"}, "a string width")
    [main] = s.wait_for(lambda: x.clients(s), 5, "the window main")
    equal(x.state(s, main) >= {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, True, "main starts maximized")

    def sized(w, h):
        return lambda: (x.geometry(s, main)["width"] in w and x.geometry(s, main)["height"] in h
                        and not x.state(s, main) & {"MAXIMIZED_VERT", "MAXIMIZED_HORZ", "FULLSCREEN"})

    do(s, "size", sized((1000, 1001), (700,)), "1000.5 x 700, not maximized")
    do(s, "maximize", lambda: x.state(s, main) >= {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, "maximized")
    do(s, "fullscreen", lambda: "FULLSCREEN" in x.state(s, main), "full screen")
    sw, sh = x.screen(s)
    s.wait_for(lambda: x.geometry(s, main)["width"] == sw and x.geometry(s, main)["height"] == sh, 5,
               "full screen covers the screen")
    do(s, "size-default", sized((1280,), (800,)), "1280 x 800, out of full screen and maximized")
    do(s, "frameless", lambda: x.frame(s, main) == (0, 0, 0, 0), "no frame")
    do(s, "framed", lambda: (x.frame(s, main) or (0,))[2] > 0, "a frame again")

    s.platform.set_flag("open-two")
    equal(s.platform.wait_report("open-two", timeout=10), OK, "vebro_open_window")
    s.platform.wait_report("two", timeout=15)
    [two] = s.wait_for(lambda: x.by_title(s, "Two"), 5, "the window Two")
    s.wait_for(lambda: x.active(s) == two, 5, "the new window is active")
    # A minimized window comes back and gets the focus.
    x.iconify(s, main)
    s.wait_for(lambda: "HIDDEN" in x.state(s, main), 5, "main minimized")
    do(s, "front", lambda: x.active(s) == main and "HIDDEN" not in x.state(s, main), "main back in front")

    s.platform.set_flag("close")
    s.wait_for(lambda: x.clients(s) == [main], 5, "Two closed, main left")
    app.expect_running()
