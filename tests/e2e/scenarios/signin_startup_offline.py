"""Start-up sign-in: a ticket request that never answers keeps the refreshed record and falls
back with "offline"."""

from harness import hosts
from harness.scenario import check, equal

from scenarios import _signin as si

FACTS = "T.report('facts', T.facts());"


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=FACTS, host=hosts.APP)
    si.working_platform(s)
    s.platform.script("/api/sso/ticket", hang=True)
    si.store_record(s)

    app = s.start_app()
    # The request time-out is 8 s; setup waits for it before the window exists.
    facts = s.platform.wait_report("facts", timeout=25)
    si.wait_log(s, app, "start: own sign-in (offline)")
    equal(facts["href"], hosts.BUILTIN_START, "window main when the ticket request hangs")
    equal(si.api_calls(s), ["/api/auth/refresh", "/api/sso/ticket"], "requests")
    record = si.stored(s)
    equal((record["user_id"], record["refresh_token"]), ("user-7", si.NEW_REFRESH), "refreshed record kept")
    check(record["updated_at"] > 1700000000000, "updated_at renewed")
    check(not si.lock_exists(s), "lock released")
    app.expect_running()
    app.stop()
    si.no_secrets(app.stdout(), app.stderr())
