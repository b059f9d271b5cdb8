"""The window main gaining focus runs the signed-out-elsewhere check at once, between two rounds
of the watcher thread."""

import json
import os
import time

from harness import hosts
from harness.scenario import check

from scenarios import _signin as si
from scenarios import _x11 as x

SECOND = "https://%s/e2e/second" % hosts.APP
LINE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"

PANEL = """
(async () => {
  const flag = async (n) => (await (await fetch("/__test/flag?name=" + n, {cache: "no-store"})).json()).set;
  if (!(await flag("opened"))) {
    await T.report("open", await T.call("vebro_open_window", {url: %s, label: "private-2", title: "second"}));
  }
  await T.waitFlag("focus", 30000);
  await T.report("front", await T.call("vebro_window_ctl", {op: "front"}));
})();
""" % json.dumps(SECOND)


def raise_stamp(s, value):
    with open(os.path.join(s.signin_dir, "signed-out-at"), "w") as f:
        f.write("%d\n" % value)


def log_time(s, app, count, timeout):
    """When the count-th watcher line appeared (polled finely)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if si.log_lines(app).count(LINE) >= count:
            return time.monotonic()
        time.sleep(0.02)
    raise AssertionError("no watcher line %d within %.1fs (log %r)" % (count, timeout, si.log_lines(app)))


def run(s):
    x.require_window_manager(s)
    s.platform.page(hosts.PANEL_PATH, script=PANEL, host=hosts.APP)
    s.platform.page("/e2e/second", script="T.report('second', T.facts());", host=hosts.APP)
    app = s.start_app()
    si.wait_log(s, app, "start: own sign-in (no-record)")
    s.platform.wait_report("open", timeout=20)
    s.platform.set_flag("opened")
    s.platform.wait_report("second", timeout=15)
    s.wait_for(lambda: x.by_title(s, "second") and x.active(s) == x.by_title(s, "second")[0], 10,
               "the second window in front")

    # A first sign-out shows when the watcher's rounds fall.
    raise_stamp(s, int(time.time() * 1000))
    tick = log_time(s, app, 1, 5)
    # Just after that round, a second sign-out; main then gains focus well before the next one.
    time.sleep(max(0.0, tick + 0.25 - time.monotonic()))
    raise_stamp(s, int(time.time() * 1000) + 1)
    s.platform.set_flag("focus")
    noticed = log_time(s, app, 2, 5)
    check(noticed - tick < 1.5 - 0.2, "focus check ran %.2f s after the watcher's round" % (noticed - tick))
    app.expect_running()
