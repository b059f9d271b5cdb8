"""The access table decides by the page's origin: the window main, sent on to other pages, may
call from https pages of the platform's subdomains only."""

import json

from harness import hosts
from harness.scenario import check, equal, refused_by_acl

# Each page calls, reports under its own name, then sends the window on to the next page.
CHAIN = [  # scheme, host, step name, granted
    ("http", hosts.APP, "plain-http", False),
    ("https", hosts.EVIL, "evil", False),
    ("https", hosts.DOMAIN, "bare-domain", False),
    ("https", hosts.SECOND, "second-host", True),
    ("https", hosts.SUB, "subdomain", True),
]

STEP = """
T.step(%(name)s, async () => ({
  facts: T.facts(),
  ready: await T.call("vebro_app_ready"),
  tts: await T.call("tts_available"),
})).then(() => { if (%(next)s) location.href = %(next)s; });
"""


def run(s):
    urls = ["%s://%s/e2e/%s" % (scheme, host, name) for scheme, host, name, _ in CHAIN]
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script="location.href = %s;" % json.dumps(urls[0]))
    for i, (scheme, host, name, _) in enumerate(CHAIN):
        nxt = urls[i + 1] if i + 1 < len(urls) else ""
        s.platform.page("/e2e/" + name, host=host, script=STEP % {"name": json.dumps(name), "next": json.dumps(nxt)})

    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})
    for (scheme, host, name, granted), url in zip(CHAIN, urls):
        got = s.platform.wait_report(name, timeout=15)
        equal(got["facts"]["href"], url, "page of step " + name)
        equal(got["facts"]["hasFw"], True, "page API on " + url)
        if granted:
            # Granted by the table, so the handler answers: not the own page.
            equal(got["ready"], {"ok": False, "error": "ready: not the application's own page"},
                  "vebro_app_ready from " + url)
            check(got["tts"].get("error") != "Command tts_available not allowed by ACL",
                  "tts_available from %s passes the table, got %r" % (url, got["tts"]))
        else:
            refused_by_acl(got["ready"], "vebro_app_ready")
            refused_by_acl(got["tts"], "tts_available")
    app.expect_running()
