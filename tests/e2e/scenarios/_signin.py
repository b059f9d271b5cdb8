"""Helpers of the sign-in scenarios: platform replies whose tokens the shared record accepts,
records in the keyring, and the check that no secret reached the application's output."""

import json
import os
import time
import urllib.parse

from harness import hosts
from harness.platform import Reply

USER_AGENT = "VebroDesktop-Signin/0.1.0"
LOG = "[vebro-signin] "

STORED_REFRESH = "stored-refresh-token-0001"
NEW_ACCESS = "refreshed-access-token-0002"
NEW_REFRESH = "refreshed-refresh-token-0002"
TICKET = "handoff-ticket-0123456789-0003"
SESSION_ACCESS = "session-access-token-0004"
SESSION_REFRESH = "session-refresh-token-0004"
PAGE_ACCESS = "page-access-token-0005"
SECRETS = (STORED_REFRESH, NEW_ACCESS, NEW_REFRESH, TICKET, SESSION_ACCESS, SESSION_REFRESH, PAGE_ACCESS)

NEXT_ENCODED = "%2Fapp%2Fcalvory%3Fstandalone%3D1%26sv%3D1.0.0.2"


def record_json(user_id="user-7", refresh=STORED_REFRESH, updated_at=1700000000000):
    return json.dumps({"v": 1, "user_id": user_id, "refresh_token": refresh, "updated_at": updated_at},
                      separators=(",", ":"))


def working_platform(s):
    """Replies that make every sign-in step succeed with tokens the record accepts."""
    s.platform.script("/api/auth/refresh", Reply(body={"token": NEW_ACCESS, "refreshToken": NEW_REFRESH}))
    s.platform.script("/api/sso/ticket", Reply(body={"ticket": TICKET}))
    s.platform.script("/api/sso/client-session", Reply(body={"user": {"id": "user-9"}, "token": SESSION_ACCESS,
                                                             "refreshToken": SESSION_REFRESH}))


def store_record(s, text=None):
    s.keyring_store(hosts.SIGNIN_ENTRY, text if text is not None else record_json())


def stored(s):
    """The shared record as JSON, or None when there is no entry."""
    text = s.keyring_lookup(hosts.SIGNIN_ENTRY)
    return None if text is None else json.loads(text)


def log_lines(app):
    return [line[len(LOG):] for line in app.stderr_lines() if line.startswith(LOG)]


def wait_log(s, app, text, timeout=15.0):
    s.wait_for(lambda: text in log_lines(app), timeout, "log line %r (got %r)" % (text, log_lines(app)))
    return time.monotonic()


def no_secrets(*outputs):
    for out in outputs:
        for secret in SECRETS:
            if secret in out:
                raise AssertionError("a secret handed out by the platform appears in the output")


def api_calls(s, since=0):
    """Paths of the sign-in API requests (the POSTs), from request number `since` on."""
    return [r["path"] for r in s.platform.requests()[since:] if r["method"] == "POST" and r["path"].startswith("/api/")]


def handoff_target(ticket=TICKET):
    return "/api/sso/session?ticket=%s&next=%s" % (urllib.parse.quote(ticket, safe="-._~"), NEXT_ENCODED)


def lock_exists(s):
    return os.path.exists(os.path.join(s.signin_dir, "device.lock"))
