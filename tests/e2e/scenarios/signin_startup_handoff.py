"""Start-up sign-in: a valid shared record is refreshed, the window opens through the ticket
hand-off; no record or the switch off open the start address."""

from harness import hosts
from harness.scenario import check, equal

from scenarios import _signin as si

FACTS = "T.report('facts', T.facts()); fetch('/__test/cookies').then(r => r.json()).then(c => T.report('cookies', c));"


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=FACTS, host=hosts.APP)
    si.working_platform(s)
    si.store_record(s)

    app = s.start_app()
    facts = s.platform.wait_report("facts", timeout=20)
    si.wait_log(s, app, "start: shared session \u2192 ticket hand-off")

    # Refresh, then ticket, nothing else; exact bodies, headers and user agent.
    equal(si.api_calls(s), ["/api/auth/refresh", "/api/sso/ticket"], "platform calls at start")
    refresh, ticket = s.platform.requests("/api/auth/refresh")[0], s.platform.requests("/api/sso/ticket")[0]
    for r in (refresh, ticket):
        equal((r["method"], r["host"], r["scheme"]), ("POST", hosts.APP, "https"), "request line of " + r["path"])
        equal(r["headers"].get("User-Agent"), si.USER_AGENT, "user agent")
        equal(r["headers"].get("Content-Type"), "application/json", "content type")
        equal(r["headers"].get("Accept"), "*/*", "accept")
    equal(list(refresh["body"].items()), [("refreshToken", si.STORED_REFRESH)], "refresh body")
    check("Authorization" not in refresh["headers"], "no Authorization on the refresh")
    equal(list(ticket["body"].items()), [("panel", "lirn-desktop")], "ticket body")
    equal(ticket["headers"].get("Authorization"), "Bearer " + si.NEW_ACCESS, "ticket Authorization")

    # The window's first load is the hand-off page, which sends it on to the start address.
    pages = [r for r in s.platform.requests(method="GET") if not r["path"].startswith("/__test/")]
    equal(pages[0]["target"], si.handoff_target(), "first address of the window main")
    equal(pages[0]["host"], hosts.APP, "host of the hand-off page")
    equal(facts["href"], hosts.BUILTIN_START, "panel after the hand-off")
    equal(facts["panelUrl"], hosts.BUILTIN_START, "__VB_PANEL_URL keeps the start address")
    check("vb_session" in s.platform.wait_report("cookies", timeout=10), "hand-off cookie set")

    # The refreshed record replaced the stored one.
    record = si.stored(s)
    equal((record["v"], record["user_id"], record["refresh_token"]), (1, "user-7", si.NEW_REFRESH),
          "record after the refresh")
    check(record["updated_at"] > 1700000000000, "updated_at renewed")
    check(not si.lock_exists(s), "lock released")
    app.expect_running()
    app.stop()
    si.no_secrets(app.stdout(), app.stderr())

    # No record: no request, the start address opens.
    s.keyring_clear(hosts.SIGNIN_ENTRY)
    before = len(s.platform.requests())
    app = s.start_app()
    facts = s.platform.wait_report("facts", timeout=20, count=2)
    si.wait_log(s, app, "start: own sign-in (no-record)")
    equal(facts["href"], hosts.BUILTIN_START, "window main without a record")
    equal(si.api_calls(s, before), [], "requests without a record")
    check(not si.lock_exists(s), "lock released")
    app.stop()

    # Switch off: one line, the keyring is not touched (a record stays as it is), no request.
    si.store_record(s)
    before = len(s.platform.requests())
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": " 0\n"})
    facts = s.platform.wait_report("facts", timeout=20, count=3)
    equal(facts["href"], hosts.BUILTIN_START, "window main with the switch off")
    equal(si.log_lines(app), ["start: off"], "sign-in log with the switch off")
    equal(si.api_calls(s, before), [], "requests with the switch off")
    equal(s.keyring_lookup(hosts.SIGNIN_ENTRY), si.record_json(), "record untouched")
