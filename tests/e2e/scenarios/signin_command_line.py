"""Command-line sign-in actions, row by row: --vebro-signin-state and --vebro-signout with and
without a record, both flags together, a held lock; whatever VEBRO_SHARED_SIGNIN says."""

import os
import time

from harness import hosts
from harness.scenario import check, equal

from scenarios import _signin as si

OFF = {"VEBRO_SHARED_SIGNIN": "0"}


def stamp(s):
    try:
        with open(os.path.join(s.signin_dir, "signed-out-at")) as f:
            return int(f.read())
    except FileNotFoundError:
        return None


def run(s):
    outputs = []

    def action(args, env=None):
        got = s.run_app(args, env)
        outputs.extend(got[1:])
        return got

    signed_in = (0, "shared sign-in: signed in\n", "")
    signed_out = (0, "shared sign-in: signed out\n", "")

    # State: found, also with the switch off; no request, no stamp.
    si.store_record(s)
    equal(action(["--vebro-signin-state"]), signed_in, "state with a record")
    equal(action(["--vebro-signin-state"], OFF), signed_in, "state with the switch off")
    # Both flags, in either order: only the state; nothing is signed out.
    equal(action(["--vebro-signout", "--vebro-signin-state"]), signed_in, "both flags")
    equal(action(["https://%s/x" % hosts.APP, "--vebro-signin-state", "--vebro-signout"]), signed_in,
          "both flags, state first")
    equal(s.keyring_lookup(hosts.SIGNIN_ENTRY), si.record_json(), "record after the state queries")
    equal(si.api_calls(s), [], "requests of the state queries")
    equal(stamp(s), None, "no stamp from the state queries")

    # Sign-out with a record, switch off: the platform hears of it, the entry goes, the stamp rises.
    before = int(time.time() * 1000)
    equal(action(["--vebro-signout"], OFF), (0, "shared sign-in: signed out (record removed)\n", ""),
          "sign-out with a record")
    equal(list(s.platform.requests("/api/auth/logout")[0]["body"].items()),
          [("everywhere", True), ("refreshToken", si.STORED_REFRESH)], "logout body")
    equal(s.platform.requests("/api/auth/logout")[0]["headers"].get("User-Agent"), si.USER_AGENT, "user agent")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 0, "entries after the sign-out")
    first = stamp(s)
    check(first is not None and first >= before, "stamp raised")
    check(not si.lock_exists(s), "lock released")

    # No record: the state says signed out; the sign-out still raises the stamp, sends nothing.
    equal(action(["--vebro-signin-state"]), signed_out, "state without a record")
    equal(action(["--vebro-signout"]), (0, "shared sign-in: signed out (no record)\n", ""), "sign-out without record")
    check(stamp(s) > first, "stamp raised again")
    equal(len(s.platform.requests("/api/auth/logout")), 1, "no request without a record")

    # An entry that is not a valid record counts as none, and the sign-out removes it.
    si.store_record(s, '{"v":2,"user_id":"u","refresh_token":"abcdefghijklmnop"}')
    equal(action(["--vebro-signin-state"]), signed_out, "state with an invalid record")
    equal(action(["--vebro-signout"]), (0, "shared sign-in: signed out (no record)\n", ""), "sign-out, invalid")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 0, "invalid entry removed")

    # A fresh lock held by another process: "busy" on standard error after about 3 s, exit 2.
    si.store_record(s)
    lock = os.path.join(s.signin_dir, "device.lock")
    with open(lock, "w") as f:
        f.write("4242\n")
    held = stamp(s)
    t0 = time.monotonic()
    equal(action(["--vebro-signout"]), (2, "", "shared sign-in: sign-out failed (busy)\n"), "sign-out while busy")
    took = time.monotonic() - t0
    check(2.9 <= took <= 6.0, "busy after about 3 s, took %.1f s" % took)
    equal(s.keyring_lookup(hosts.SIGNIN_ENTRY), si.record_json(), "record kept while busy")
    equal(stamp(s), held, "stamp unchanged while busy")
    os.unlink(lock)
    si.no_secrets(*outputs)
