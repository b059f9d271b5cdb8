"""vebro_signin_forget_here signs out, clears this app's cookies and shows the built-in panel
address even when the app started at another one; with the switch off the sign-in commands
answer false and only the follow-up of forget_here runs."""

import time

from harness import hosts
from harness.scenario import check, equal

from scenarios import _signin as si

OTHER_PATH = hosts.PANEL_PATH + "/other"
OTHER_START = "https://%s%s?x=1" % (hosts.APP, OTHER_PATH)

COOKIES = "(await (await fetch('/__test/cookies', {cache: 'no-store'})).json())"

OTHER = """
(async () => {
  const off = (await (await fetch("/__test/flag?name=off", {cache: "no-store"})).json()).set;
  if (!off) {
    await T.step("here", async () => ({facts: T.facts(), cookies: %(cookies)s,
                                        reply: await T.call("vebro_signin_forget_here")}));
    return;
  }
  await T.step("off", async () => ({
    share: await T.call("vebro_signin_share", {ticket: "a-ticket-0123456789"}),
    mint: await T.call("vebro_signin_mint", {access: "an-access-token"}),
    state: await T.call("vebro_signin_state"),
    forget: await T.call("vebro_signin_forget"),
    here: await T.call("vebro_signin_forget_here"),
  }));
})();
""" % {"cookies": COOKIES}

BUILTIN = "(async () => T.report('builtin', {facts: T.facts(), cookies: %s}))();" % COOKIES

SIGNED_OUT_ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"


def run(s):
    s.platform.page(OTHER_PATH, script=OTHER, host=hosts.APP)
    s.platform.page(hosts.PANEL_PATH, script=BUILTIN, host=hosts.APP)
    si.working_platform(s)
    si.store_record(s)

    app = s.start_app([OTHER_START])
    got = s.platform.wait_report("here", timeout=20)
    handoff = s.platform.requests("/api/sso/session")[0]
    equal(handoff["query"]["next"], [OTHER_PATH + "?x=1"], "next of the hand-off")
    equal(got["facts"]["href"], OTHER_START, "page after the hand-off")
    check("vb_session" in got["cookies"], "signed in through the hand-off")
    equal(got["reply"], {"ok": True, "value": True}, "forget_here with a record")
    builtin = s.platform.wait_report("builtin", timeout=10)
    equal(builtin["facts"]["href"], hosts.BUILTIN_START, "built-in address after forget_here")
    equal(builtin["facts"]["panelUrl"], OTHER_START, "__VB_PANEL_URL keeps the start address")
    equal(builtin["cookies"], {}, "cookies after forget_here")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 0, "entries after forget_here")
    equal(list(s.platform.wait_request("/api/auth/logout", timeout=5)["body"].items()),
          [("everywhere", True), ("refreshToken", si.NEW_REFRESH)], "logout body")
    # The stamp this app raised itself is taken as seen: its watcher stays quiet.
    time.sleep(2.5)
    equal(si.log_lines(app), ["start: shared session \u2192 ticket hand-off", "forget: record removed",
                              "forget: this app clears its cookies now"], "sign-in log")
    app.stop()
    si.no_secrets(app.stdout(), app.stderr())

    # Switch off: every command answers false and does nothing, but forget_here's follow-up
    # still writes its line and shows the built-in address.
    s.platform.set_flag("off")
    si.store_record(s)
    before = len(s.platform.requests())
    app = s.start_app([OTHER_START], env={"VEBRO_SHARED_SIGNIN": "0"})
    got = s.platform.wait_report("off", timeout=20)
    f = {"ok": True, "value": False}
    equal(got, {"share": f, "mint": f, "state": {"ok": True, "value": {"signed_in": False}}, "forget": f,
                "here": f}, "replies with the switch off")
    builtin = s.platform.wait_report("builtin", timeout=10, count=2)
    equal(builtin["facts"]["href"], hosts.BUILTIN_START, "built-in address with the switch off")
    equal(si.log_lines(app), ["start: off", "forget: this app clears its cookies now"], "log with the switch off")
    equal(si.api_calls(s, before), [], "requests with the switch off")
    equal(s.keyring_lookup(hosts.SIGNIN_ENTRY), si.record_json(), "record untouched with the switch off")
