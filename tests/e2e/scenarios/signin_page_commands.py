"""Sign-in page commands from the own page: argument errors, "bad-token" without touching the
lock, refusals that leave the record alone, minting, the state, and vebro_signin_forget, after
which this app's own watcher clears the cookies and shows the start address. A second window
and a page on another host get "no"."""

import json
import os
import shutil

from harness import hosts
from harness.platform import Reply
from harness.scenario import check, equal

from scenarios import _signin as si

SECOND_WINDOW = "https://%s/e2e/second" % hosts.APP
OTHER_HOST = "https://%s/e2e/other" % hosts.SECOND
OTHER_TICKET = "other-ticket-0123456789-0006"

PANEL = """
(async () => {
  const flag = async (n) => (await (await fetch("/__test/flag?name=" + n, {cache: "no-store"})).json()).set;
  if (await flag("forget")) {
    const cookies = await (await fetch("/__test/cookies", {cache: "no-store"})).json();
    await T.report("after", {facts: T.facts(), cookies: cookies});
    location.href = %(other)s;
    return;
  }
  await T.step("second", async () => T.call("vebro_open_window", {url: %(second)s, label: "private-1"}));
  await T.step("args", async () => ({
    state: await T.call("vebro_signin_state"),
    missing: await T.call("vebro_signin_mint"),
    wrongType: await T.call("vebro_signin_share", {ticket: 5}),
  }));
  await T.waitFlag("dir-removed");
  await T.step("blank", async () => T.call("vebro_signin_mint", {access: "   "}));
  await T.waitFlag("refusals");
  await T.step("refusals", async () => ({
    mint: await T.call("vebro_signin_mint", {access: %(access)s}),
    share: await T.call("vebro_signin_share", {ticket: %(ticket)s}),
    blankTicket: await T.call("vebro_signin_share", {ticket: "\\t "}),
  }));
  await T.waitFlag("writes");
  await T.step("writes", async () => ({
    mint: await T.call("vebro_signin_mint", {access: " " + %(access)s + " "}),
    state: await T.call("vebro_signin_state"),
  }));
  await T.waitFlag("forget");
  await T.step("forget", async () => T.call("vebro_signin_forget"));
})();
""" % {"other": json.dumps(OTHER_HOST), "second": json.dumps(SECOND_WINDOW), "access": json.dumps(si.PAGE_ACCESS),
       "ticket": json.dumps(OTHER_TICKET)}

NOT_OWN = """
T.step(%s, async () => ({
  facts: T.facts(),
  state: await T.call("vebro_signin_state"),
  mint: await T.call("vebro_signin_mint", {access: "not-sent-access-token"}),
  share: await T.call("vebro_signin_share", {ticket: "not-sent-ticket-0123456789"}),
  forgetHere: await T.call("vebro_signin_forget_here"),
}));
"""

NO = {"ok": False, "error": "no"}


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=PANEL, host=hosts.APP)
    s.platform.page("/e2e/second", script=NOT_OWN % '"second-window"', host=hosts.APP)
    s.platform.page("/e2e/other", script=NOT_OWN % '"other-host"', host=hosts.SECOND)
    si.working_platform(s)
    si.store_record(s)
    app = s.start_app()
    si.wait_log(s, app, "start: shared session \u2192 ticket hand-off")
    # From here on the first ticket and session requests are refused, the next ones answered.
    s.platform.script("/api/sso/ticket", Reply(status=401), Reply(body={"ticket": si.TICKET}))
    s.platform.script("/api/sso/client-session", Reply(status=401),
                      Reply(body={"user": {"id": "user-9"}, "token": si.SESSION_ACCESS,
                                  "refreshToken": si.SESSION_REFRESH}))
    start_calls = len(s.platform.requests())

    # Only the own page counts: a second window gets "no" and nothing is sent.
    equal(s.platform.wait_report("second", timeout=20), {"ok": True, "value": None}, "second window opened")
    got = s.platform.wait_report("second-window", timeout=15)
    equal(got["facts"]["href"], SECOND_WINDOW, "page of the second window")
    for key in ("state", "mint", "share", "forgetHere"):
        equal(got[key], NO, key + " from a second window")

    got = s.platform.wait_report("args", timeout=15)
    equal(got["state"], {"ok": True, "value": {"signed_in": True}}, "state with the refreshed record")
    equal(got["missing"], {"ok": False, "error": "invalid args `access` for command `vebro_signin_mint`: "
                                                 "command vebro_signin_mint missing required key access"},
          "mint without access")
    check(not got["wrongType"]["ok"] and "ticket" in got["wrongType"]["error"], "share with a number: %r" % got)

    # A blank access token: "bad-token" before the lock, so the removed directory stays gone.
    shutil.rmtree(s.signin_dir)
    s.platform.set_flag("dir-removed")
    equal(s.platform.wait_report("blank", timeout=15), {"ok": False, "error": "bad-token"}, "blank access")
    si.wait_log(s, app, "mint: bad-token")
    check(not os.path.exists(s.signin_dir), "no lock taken for a blank access token")
    equal(si.api_calls(s, start_calls), [], "requests for a blank token and from other windows")

    # Refusals leave the stored record exactly as it was.
    record = s.keyring_lookup(hosts.SIGNIN_ENTRY)
    s.platform.set_flag("refusals")
    got = s.platform.wait_report("refusals", timeout=15)
    equal(got, {"mint": {"ok": False, "error": "refused"}, "share": {"ok": False, "error": "refused"},
                "blankTicket": {"ok": False, "error": "bad-ticket"}}, "refusals")
    equal(s.keyring_lookup(hosts.SIGNIN_ENTRY), record, "record after the refusals")
    equal(si.api_calls(s, start_calls), ["/api/sso/ticket", "/api/sso/client-session"], "refused requests")
    equal(s.platform.requests("/api/sso/client-session")[0]["body"], {"ticket": OTHER_TICKET}, "adopted ticket")
    check(not si.lock_exists(s), "lock released")

    # Minting: the access token goes out as the page gave it, spaces and all.
    s.platform.set_flag("writes")
    got = s.platform.wait_report("writes", timeout=15)
    equal(got, {"mint": {"ok": True, "value": True}, "state": {"ok": True, "value": {"signed_in": True}}}, "writes")
    auth = s.platform.requests("/api/sso/ticket")[-1]["headers"].get("Authorization")
    check(auth.startswith("Bearer  " + si.PAGE_ACCESS), "access token sent untrimmed")
    equal(list(s.platform.requests("/api/sso/ticket")[-1]["body"].items()), [("panel", "lirn-desktop")], "body")
    equal(s.platform.requests("/api/sso/client-session")[-1]["body"], {"ticket": si.TICKET}, "session body")
    minted = si.stored(s)
    equal((minted["user_id"], minted["refresh_token"]), ("user-9", si.SESSION_REFRESH), "minted record")

    # Forget: the platform sign-out, the record goes, the stamp rises; our own watcher follows.
    s.platform.set_flag("forget")
    equal(s.platform.wait_report("forget", timeout=15), {"ok": True, "value": True}, "forget")
    logout = s.platform.wait_request("/api/auth/logout", timeout=5)
    equal(list(logout["body"].items()), [("everywhere", True), ("refreshToken", si.SESSION_REFRESH)], "logout body")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 0, "entries after forget")
    check(os.path.exists(os.path.join(s.signin_dir, "signed-out-at")), "stamp raised")
    after = s.platform.wait_report("after", timeout=5)
    equal(after["facts"]["href"], hosts.BUILTIN_START, "start address after forget")
    equal(after["cookies"], {}, "cookies after forget")

    # The main window on another host is not the own page either.
    got = s.platform.wait_report("other-host", timeout=15)
    equal(got["facts"]["href"], OTHER_HOST, "page on another host")
    for key in ("state", "mint", "share", "forgetHere"):
        equal(got[key], NO, key + " from another host")

    equal(si.log_lines(app), ["start: shared session \u2192 ticket hand-off", "mint: bad-token", "mint: refused",
                              "adopt: refused", "adopt: bad-ticket", "mint: shared record written",
                              "forget: record removed",
                              "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"],
          "sign-in log")
    app.expect_running()
    app.stop()
    si.no_secrets(app.stdout(), app.stderr())
