"""Start-up sign-in falls back to the page's own sign-in: a refusal ends the shared record, a
fresh lock held by another process gives "busy" after about 3 s."""

import os
import time

from harness import hosts
from harness.scenario import check, equal

from scenarios import _signin as si

FACTS = "T.report('facts', T.facts());"


def start_and_fall_back(s, reason, count, env=None):
    before = len(s.platform.requests())
    app = s.start_app(env=env)
    started = time.monotonic()
    facts = s.platform.wait_report("facts", timeout=20, count=count)
    logged = si.wait_log(s, app, "start: own sign-in (%s)" % reason)
    equal(facts["href"], hosts.BUILTIN_START, "window main after %r" % reason)
    equal(facts["panelUrl"], hosts.BUILTIN_START, "__VB_PANEL_URL after %r" % reason)
    app.stop()
    si.no_secrets(app.stdout(), app.stderr())
    return app, si.api_calls(s, before), logged - started


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=FACTS, host=hosts.APP)
    si.working_platform(s)

    # 401 at the refresh: the entry goes, and the next start finds no record.
    si.store_record(s)
    s.platform.script("/api/auth/refresh", status=401)
    _, calls, _ = start_and_fall_back(s, "refused", 1)
    equal(calls, ["/api/auth/refresh"], "requests after a refused refresh")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 0, "entries after a refused refresh")
    _, calls, _ = start_and_fall_back(s, "no-record", 2)
    equal(calls, [], "requests of the next start")

    # 403 at the ticket: the refreshed record was stored, then deleted with it.
    si.working_platform(s)
    si.store_record(s)
    s.platform.script("/api/sso/ticket", status=403)
    _, calls, _ = start_and_fall_back(s, "refused", 3)
    equal(calls, ["/api/auth/refresh", "/api/sso/ticket"], "requests after a refused ticket")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 0, "entries after a refused ticket")

    # Another process holds a fresh lock: "busy" after about 3 s, nothing sent, nothing changed.
    si.working_platform(s)
    si.store_record(s)
    os.makedirs(s.signin_dir, exist_ok=True)
    lock = os.path.join(s.signin_dir, "device.lock")
    with open(lock, "w") as f:
        f.write("4242\n")
    _, calls, waited = start_and_fall_back(s, "busy", 4)
    check(2.9 <= waited <= 6.0, "busy reported after about 3 s, took %.1f s" % waited)
    equal(calls, [], "requests while the lock is held")
    check(os.path.exists(lock), "another process's lock is left alone")
    equal(s.keyring_lookup(hosts.SIGNIN_ENTRY), si.record_json(), "record untouched while busy")
