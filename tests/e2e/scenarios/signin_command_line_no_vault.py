"""Command-line sign-in actions, the start-up sign-in and the page commands with no Secret
Service on the bus."""

import os

from harness import hosts
from harness.scenario import equal

from scenarios import _signin as si

KEYRING = "none"

PAGE = """
T.step("commands", async () => ({
  facts: T.facts(),
  state: await T.call("vebro_signin_state"),
  mint: await T.call("vebro_signin_mint", {access: "%s"}),
  forget: await T.call("vebro_signin_forget"),
}));
""" % si.PAGE_ACCESS


def run(s):
    equal(s.run_app(["--vebro-signin-state"]), (0, "shared sign-in: signed out\n", ""), "state")
    equal(s.run_app(["--vebro-signout"]), (2, "", "shared sign-in: sign-out failed (no-vault)\n"), "sign-out")
    equal(os.path.exists(os.path.join(s.signin_dir, "signed-out-at")), False, "no stamp without a store")
    equal(si.lock_exists(s), False, "lock released")

    s.platform.page(hosts.PANEL_PATH, script=PAGE, host=hosts.APP)
    si.working_platform(s)
    app = s.start_app()
    got = s.platform.wait_report("commands", timeout=20)
    equal(got["facts"]["href"], hosts.BUILTIN_START, "window main")
    equal(got["state"], {"ok": True, "value": {"signed_in": False}}, "state without a store")
    equal(got["mint"], {"ok": False, "error": "no-vault"}, "mint without a store")
    equal(got["forget"], {"ok": False, "error": "no-vault"}, "forget without a store")
    equal(si.log_lines(app), ["start: own sign-in (no-vault)", "mint: no-vault", "forget: no-vault"], "log")
    # The mint reached the platform before the store failed; forget stopped at the store.
    equal(si.api_calls(s), ["/api/sso/ticket", "/api/sso/client-session"], "requests")
    app.stop()
    si.no_secrets(app.stdout(), app.stderr())
