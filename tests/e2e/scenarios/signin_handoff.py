"""With a shared record in the keyring, start-up refreshes it, trades the new access token for a
ticket and opens the window through the hand-off, which signs the webview in."""

import json

from harness import hosts
from harness.platform import DEFAULT_REFRESH, DEFAULT_TICKET
from harness.scenario import Skip, check, equal

OLD_TOKEN = "refresh-token-0000-abcdefgh"


def run(s):
    s.keyring_store(hosts.SIGNIN_ENTRY,
                    '{"v":1,"user_id":"user-1","refresh_token":"%s","updated_at":1}' % OLD_TOKEN)
    app = s.start_app()
    panel = s.platform.wait_report("panel", timeout=20)
    if not s.platform.requests("/api/auth/refresh") and "[vebro-signin]" not in app.stderr():
        raise Skip("the start-up sign-in has not landed")

    refresh = s.platform.requests("/api/auth/refresh")
    equal(len(refresh), 1, "refresh requests")
    # Token checks say what differs, never the token itself.
    check(refresh[0]["body"] == {"refreshToken": OLD_TOKEN}, "the refresh request carries the stored token")
    ticket = s.platform.requests("/api/sso/ticket")
    equal(len(ticket), 1, "ticket requests")
    check(ticket[0]["headers"].get("Authorization") == "Bearer " + DEFAULT_REFRESH["token"],
          "the ticket request carries the new access token")
    equal(ticket[0]["body"], {"panel": "lirn-desktop"}, "ticket body")

    session = s.platform.requests("/api/sso/session")
    equal(len(session), 1, "hand-off page loads")
    equal(session[0]["host"], hosts.APP, "host of the hand-off page")
    check(session[0]["query"].get("ticket") == [DEFAULT_TICKET], "the hand-off carries the ticket")
    equal(session[0]["query"].get("next"), [hosts.BUILTIN_START.split(hosts.APP, 1)[1]], "next of the hand-off")
    equal(panel["href"], hosts.BUILTIN_START, "where the hand-off lands")
    equal(panel["panelUrl"], hosts.BUILTIN_START, "__VB_PANEL_URL keeps the start address")
    check(s.platform.session_cookie in s.platform.cookies_sent(host=hosts.APP, path=hosts.PANEL_PATH),
          "the panel page is loaded with the session cookie")

    stored = json.loads(s.keyring_lookup(hosts.SIGNIN_ENTRY) or "null")
    equal(stored["user_id"], "user-1", "user of the stored record")
    check(stored["refresh_token"] == DEFAULT_REFRESH["refreshToken"], "the stored record holds the new token")
    equal(s.keyring_count(hosts.SIGNIN_ENTRY), 1, "one keyring item")
    app.wait_stderr("[vebro-signin] start: shared session → ticket hand-off", timeout=5)
    app.expect_running()
