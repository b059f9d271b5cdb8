"""vebro_open_window: new windows on the platform host with the page script and their size,
title and label; an existing label only comes to the front; refused addresses; a window under
the default label may call none of the shell's commands."""

import json
import os
import sys

from harness import hosts
from harness.scenario import equal, refused_by_acl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _x11 as x  # noqa: E402

BASE = "https://%s/e2e/" % hosts.APP
LONG = "private-" + "L" * 52  # 60 allowed characters; the first 48 name the window
LONG_SAME = LONG[:48] + "-other-tail"

MAIN = """
const open = (args) => T.call("vebro_open_window", args);
const BASE = %s;
(async () => {
  await T.report("refused", {
    http: await open({url: "http://" + location.host + "/e2e/one"}),
    foreign: await open({url: "https://other.example/"}),
    sub: await open({url: "https://x." + location.host + "/"}),
    bad: await open({url: "not an address"}),
    missing: await open({label: "private-x"}),
    badLabel: await open({url: BASE + "one", label: 7}),
  });
  await T.report("one", await open({url: BASE.replace("https:", "HTTPS:") + "one?n=1",
                                    label: "private-one", title: "One", width: 100}));
  await T.waitFlag("front");
  await T.call("vebro_window_ctl", {op: "front"});
  await T.waitFlag("again");
  await T.report("again", await open({url: BASE + "elsewhere", label: "private-one", title: "Other"}));
  await T.waitFlag("main");
  await T.report("main", await open({url: BASE + "elsewhere", label: "main"}));
  await T.report("long", await open({url: BASE + "long", label: %s, title: ""}));
  await T.report("long-again", await open({url: BASE + "elsewhere", label: %s}));
  await T.report("game", await open({url: BASE + "game", label: "\\u0628\\u0627\\u0632\\u06cc"}));
})();
""" % (json.dumps(BASE), json.dumps(LONG), json.dumps(LONG_SAME))

ONE = """
T.step("one-page", async () => ({facts: T.facts(), tts: await T.call("tts_available"),
                                 width: innerWidth, height: innerHeight}));
"""

# Every command of the shell, called from a window under the default label.
GAME = """
T.step("game-page", async () => {
  const out = {facts: T.facts()};
  for (const cmd of ["vebro_window_ctl", "vebro_open_window", "tts_available", "tts_speak", "tts_stop",
                     "vebro_update_begin", "vebro_update_chunk", "vebro_update_install", "vebro_app_ready"]) {
    out[cmd] = await T.call(cmd, {op: "close", url: location.href, text: "x", filename: "a.deb", data: ""});
  }
  return out;
});
"""

OK = {"ok": True, "value": None}
NO_REPORT = "elsewhere"


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=MAIN)
    s.platform.page("/e2e/one", host=hosts.APP, script=ONE)
    s.platform.page("/e2e/long", host=hosts.APP, script="T.report('long-page', T.facts());")
    s.platform.page("/e2e/game", host=hosts.APP, script=GAME)
    s.platform.page("/e2e/elsewhere", host=hosts.APP, script="T.report('elsewhere', T.facts());")
    x.require_window_manager(s)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    got = s.platform.wait_report("refused", timeout=15)
    foreign = {"ok": False, "error": "vebro_open_window: foreign host refused"}
    equal(got["http"], foreign, "http on the platform host")
    equal(got["foreign"], foreign, "another host")
    equal(got["sub"], foreign, "a subdomain of the app host")
    equal(got["bad"], {"ok": False, "error": "vebro_open_window: bad address"}, "not an address")
    equal(got["missing"], {"ok": False, "error": "invalid args `url` for command `vebro_open_window`: "
                                                 "command vebro_open_window missing required key url"}, "no url")
    equal(got["badLabel"], {"ok": False, "error": "invalid args `label` for command `vebro_open_window`: "
                                                  "invalid type: integer `7`, expected a string"}, "a number label")
    [main] = x.clients(s)

    # A new window: serialised address, page script without boot language, clamped size.
    equal(s.platform.wait_report("one", timeout=10), OK, "open private-one")
    page = s.platform.wait_report("one-page", timeout=15)
    equal(page["facts"]["href"], BASE + "one?n=1", "the serialised address")
    equal(page["facts"]["panelUrl"], hosts.BUILTIN_START, "__VB_PANEL_URL")
    equal(page["facts"]["hasBootLang"], False, "no __VB_BOOT_LANG")
    equal(page["tts"], {"ok": True, "value": True}, "a private-* window may call commands")
    [one] = s.wait_for(lambda: x.by_title(s, "One"), 5, "the window One")
    g = x.geometry(s, one)
    equal((g["width"], g["height"]), (480, 800), "width 100 clamped to 480, default height")
    equal(x.state(s, one) & {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, set(), "not maximized")
    s.wait_for(lambda: x.active(s) == one, 5, "the new window has the focus")

    # The same label again: the window comes to the front and keeps its page and title.
    s.platform.set_flag("front")
    s.wait_for(lambda: x.active(s) == main, 5, "main in front")
    s.platform.set_flag("again")
    equal(s.platform.wait_report("again", timeout=10), OK, "open private-one again")
    s.wait_for(lambda: x.active(s) == one, 5, "One back in front")
    equal(x.title(s, one), "One", "title kept")
    equal(len(x.clients(s)), 2, "no further window")

    # The label main: main comes to the front, nothing else happens.
    s.platform.set_flag("main")
    equal(s.platform.wait_report("main", timeout=10), OK, "open with the label main")
    s.wait_for(lambda: x.active(s) == main, 5, "main in front")

    # 60 allowed characters: the first 48 are the label, so a label sharing them finds the window.
    equal(s.platform.wait_report("long", timeout=10), OK, "open a long label")
    s.platform.wait_report("long-page", timeout=15)
    s.wait_for(lambda: x.by_title(s, ""), 5, "the long window, with an empty title")
    equal(s.platform.wait_report("long-again", timeout=10), OK, "open the same 48 characters")

    # Only disallowed characters: the default label, whose pages may call nothing.
    equal(s.platform.wait_report("game", timeout=10), OK, "open with a Persian label")
    page = s.platform.wait_report("game-page", timeout=15)
    equal(page["facts"]["href"], BASE + "game", "the game page")
    for cmd, reply in page.items():
        if cmd != "facts":
            refused_by_acl(reply, cmd)
    s.wait_for(lambda: x.by_title(s, "\u0648\u0628\u0631\u0648"), 5, "the game window, with the default title")
    equal(len(x.clients(s)), 4, "main, One, the long label and the game window, nothing more")
    equal(s.platform.reports(NO_REPORT), [], "no window opened an address of a repeated label")
    app.expect_running()
