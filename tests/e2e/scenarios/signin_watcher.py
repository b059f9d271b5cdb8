"""Signed-out-elsewhere watcher: a stamp raised before start does nothing; another process's
`calvory --vebro-signout` makes this app, within 1.5 s, log its line, lose its cookies and show
the start address again."""

import os
import time

from harness import hosts
from harness.scenario import check, equal

from scenarios import _signin as si

ELSEWHERE = "https://%s/e2e/elsewhere" % hosts.APP
COOKIES = "(await (await fetch('/__test/cookies', {cache: 'no-store'})).json())"

PANEL = """
(async () => {
  await T.report("panel", {facts: T.facts(), cookies: %s});
  const out = (await (await fetch("/__test/flag?name=signed-out", {cache: "no-store"})).json()).set;
  if (!out) location.href = %r;
})();
""" % (COOKIES, ELSEWHERE)

LINE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=PANEL, host=hosts.APP)
    s.platform.page("/e2e/elsewhere", script="T.report('elsewhere', T.facts());", host=hosts.APP)
    si.working_platform(s)
    si.store_record(s)
    # A sign-out from before this start: the start-up sign-in takes it as the baseline.
    os.makedirs(s.signin_dir, exist_ok=True)
    with open(os.path.join(s.signin_dir, "signed-out-at"), "w") as f:
        f.write("%d\n" % int(time.time() * 1000))

    app = s.start_app()
    first = s.platform.wait_report("panel", timeout=20)
    check("vb_session" in first["cookies"], "signed in through the hand-off")
    equal(s.platform.wait_report("elsewhere", timeout=10)["href"], ELSEWHERE, "window moved on")
    time.sleep(2.0)  # more than one watcher round
    check(LINE not in si.log_lines(app), "a stamp raised before start is not a sign-out elsewhere")

    # Another process signs out everywhere.
    s.platform.set_flag("signed-out")
    code, out, err = s.run_app(["--vebro-signout"])
    done = time.monotonic()
    equal((code, out, err), (0, "shared sign-in: signed out (record removed)\n", ""), "sign-out action")
    equal(list(s.platform.wait_request("/api/auth/logout", timeout=5)["body"].items()),
          [("everywhere", True), ("refreshToken", si.NEW_REFRESH)], "logout body")
    noticed = si.wait_log(s, app, LINE, timeout=5)
    check(noticed - done <= 1.5 + 0.5, "noticed %.2f s after the sign-out" % (noticed - done))
    back = s.platform.wait_report("panel", timeout=10, count=2)
    equal(back["facts"]["href"], hosts.BUILTIN_START, "window back at the start address")
    equal(back["cookies"], {}, "cookies from the stand-in are gone")
    equal(si.log_lines(app), ["start: shared session \u2192 ticket hand-off", LINE], "sign-in log")
    app.expect_running()
    app.stop()
    si.no_secrets(app.stdout(), app.stderr(), out, err)
