"""Gate and ready answer null only to the window main on the app host; a private-* window on
that host and main on the second platform host get the "not the application's own page" errors."""

import json
import subprocess

from harness import hosts
from harness.scenario import equal

CALLS = """
async () => ({
  facts: T.facts(),
  gateOpen: await T.call("vebro_gate_open"),
  gateShow: await T.call("vebro_gate_show"),
  ready: await T.call("vebro_app_ready"),
})
"""

MAIN = """
(async () => {
  await T.step("main", %(calls)s);
  await T.report("opened", await T.call("vebro_open_window", {url: %(private)s, label: "private-x"}));
  await T.waitFlag("private-seen");
  location.href = %(second)s;
})();
"""

PRIVATE_URL = "https://%s/e2e/private" % hosts.APP
SECOND_URL = "https://%s/e2e/second" % hosts.SECOND

OK = {"ok": True, "value": None}
GATE = {"ok": False, "error": "gate: not the application's own page"}
READY = {"ok": False, "error": "ready: not the application's own page"}


def viewable_windows(s):
    """Ids of the application's top-level windows that are mapped and viewable."""
    env = dict(s.base_env(), LC_ALL="C.UTF-8")
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=env, capture_output=True, text=True).stdout
    ids = out.split("#", 1)[1].replace(",", " ").split() if "#" in out else []
    shown = []
    for wid in ids:
        info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
        if "Map State: IsViewable" in info:
            shown.append(wid)
    return shown


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=MAIN % {
        "calls": CALLS, "private": json.dumps(PRIVATE_URL), "second": json.dumps(SECOND_URL)})
    s.platform.page("/e2e/private", host=hosts.APP, script="T.step('private', %s);" % CALLS)
    s.platform.page("/e2e/second", host=hosts.SECOND, script="T.step('second', %s);" % CALLS)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    got = s.platform.wait_report("main", timeout=15)
    equal(got["facts"]["href"], hosts.BUILTIN_START, "main on the start address")
    equal({k: got[k] for k in ("gateOpen", "gateShow", "ready")}, {"gateOpen": OK, "gateShow": OK, "ready": OK},
          "gate and ready from main on the app host")
    equal(len(s.wait_for(lambda: viewable_windows(s), 5, "the window main on screen")), 1, "windows shown")

    # Allowed to call by the access table, on the right host, but not the window main.
    equal(s.platform.wait_report("opened", timeout=10), OK, "open private-x")
    got = s.platform.wait_report("private", timeout=15)
    equal(got["facts"]["href"], PRIVATE_URL, "private-x page")
    equal({k: got[k] for k in ("gateOpen", "gateShow", "ready")}, {"gateOpen": GATE, "gateShow": GATE, "ready": READY},
          "gate and ready from private-x")
    s.platform.set_flag("private-seen")

    # The window main, on another host the access table grants.
    got = s.platform.wait_report("second", timeout=15)
    equal(got["facts"]["href"], SECOND_URL, "main on the second host")
    equal({k: got[k] for k in ("gateOpen", "gateShow", "ready")}, {"gateOpen": GATE, "gateShow": GATE, "ready": READY},
          "gate and ready from main on the second host")
    app.expect_running()
