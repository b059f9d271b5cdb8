"""The scope guard in the real window: landings on the launcher's entry pages go back to the start
address, at most 3 times in a row; sign-in addresses and child frames are left alone; a page
reached from the launcher goes back; a corrupt bounce record counts through vbb."""

import json

from harness import hosts
from harness.scenario import check, equal

# Each load of the panel takes the next step; the window's session storage keeps the count.
PANEL = """
if (window.top !== window) {
  T.report("panel-in-frame", T.facts());
} else {
  const k = Number(sessionStorage.getItem("e2e.panel") || 0);
  sessionStorage.setItem("e2e.panel", String(k + 1));
  T.report("panel", {k: k, href: location.href, bounce: sessionStorage.getItem("vebro.scope.bounce")});
  if (k === 0) {
    location.href = "/?auth=1";
  } else if (k === 1) {
    // A fresh count for the limit, after a child frame has loaded the launcher.
    sessionStorage.removeItem("vebro.scope.bounce");
    window.addEventListener("message", (e) => {
      if (e.data === "e2e.frame-stayed") location.href = "/";
    });
    const f = document.createElement("iframe");
    f.src = "/";
    document.body.appendChild(f);
  } else if (k === 2) {
    location.href = "/home";
  } else if (k === 3) {
    location.href = "/index.html";
  } else if (k === 4) {
    location.href = "/";
  }
}
"""

# A page that is still here after a while was left alone by the guard.
LAUNCHER = """
(async () => {
  await T.sleep(700);
  const top = window.top === window;
  await T.report("stayed", {path: location.pathname, search: location.search, top: top,
                            bounce: sessionStorage.getItem("vebro.scope.bounce")});
  if (!top) {
    parent.postMessage("e2e.frame-stayed", "*");
  } else if (location.pathname === "/" && location.search === "?auth=1") {
    location.href = "/photos";  // a link on the launcher
  } else if (location.pathname === "/") {
    sessionStorage.setItem("vebro.scope.bounce", "{");
    location.href = "/index.htm";
  }
})();
"""

LAUNCHER_PATHS = ("/", "/home", "/index.html", "/index.htm", "/photos")


def bounce_count(record):
    return json.loads(record)["n"] if record else None


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=PANEL)
    for path in LAUNCHER_PATHS:
        s.platform.page(path, host=hosts.APP, script=LAUNCHER)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    last = s.platform.wait_report("panel", timeout=20, count=6)
    panels = s.platform.reports("panel")
    equal([p["data"]["k"] for p in panels], [0, 1, 2, 3, 4, 5], "panel loads")
    start = hosts.BUILTIN_START
    equal([p["data"]["href"] for p in panels[:5]], [start] * 5, "bounces land on the start address")
    # /photos, opened from the launcher, went back (count 1); the limit run counts 1, 2, 3.
    equal([bounce_count(p["data"]["bounce"]) for p in panels[1:5]], [1, 1, 2, 3], "bounce counts")
    equal(last["href"], start + "&vbb=1", "a corrupt record counts through vbb")
    equal(last["bounce"], "{", "the corrupt record is left as it was")

    stayed = [(r["data"]["path"], r["data"]["search"], r["data"]["top"]) for r in s.platform.reports("stayed")]
    equal(stayed, [("/", "?auth=1", True), ("/", "", False), ("/", "", True)],
          "pages left alone: the sign-in address, the child frame, the fourth landing")
    fourth = s.platform.reports("stayed")[2]["data"]
    equal(bounce_count(fourth["bounce"]), 3, "the fourth landing stays at three bounces")

    seen = [r["path"] for r in s.platform.requests() if r["path"] in LAUNCHER_PATHS + (hosts.PANEL_PATH,)]
    equal(seen, [hosts.PANEL_PATH, "/", "/photos", hosts.PANEL_PATH, "/", "/", hosts.PANEL_PATH,
                                 "/home", hosts.PANEL_PATH, "/index.html", hosts.PANEL_PATH, "/", "/index.htm",
                                 hosts.PANEL_PATH], "navigations the platform saw")
    first, third_bounce = s.platform.requests("/", "GET")[2], s.platform.requests(hosts.PANEL_PATH)[4]
    check(third_bounce["time"] - first["time"] < 15, "three bounces within 15 s")
    equal(s.platform.reports("panel-in-frame"), [], "the child frame was not sent anywhere")
    equal(s.platform.reports("page-error"), [], "no error reached the pages")
    app.expect_running()
