"""Try the application by hand: the demo panel on the stand-in platform, until its window closes."""

import time

from harness import hosts
from harness.platform import redact

NEEDS_APP = True


def run(s):
    s.platform.page_file(hosts.PANEL_PATH, "demo.html", host=hosts.APP, APP_HOST=hosts.APP)
    s.platform.page_file(hosts.PANEL_PATH, "demo.html", host=hosts.SECOND, APP_HOST=hosts.APP)
    where = "your display %s" % s.display if s.host_display else "a private Xvfb (%s); no window will show" % s.display
    say("demo: starting calvory on %s" % where)
    say("demo: close the window (or press Ctrl-C) to end; everything goes with it")
    app = s.start_app()
    seen = {"spd-say": 0, "xdg-open": 0, "requests": 0}

    def show_new():
        for prog in ("spd-say", "xdg-open"):
            calls = s.calls(prog)
            for argv in calls[seen[prog]:]:
                say("demo: %s %s" % (prog, " ".join(argv)))
            seen[prog] = len(calls)
        reqs = s.platform.requests()
        for r in reqs[seen["requests"]:]:
            if r["path"].startswith("/api/"):
                say("demo: platform got %s %s%s" % (r["method"], r["host"], redact(r)["target"]))
        seen["requests"] = len(reqs)

    try:
        while app.running():
            time.sleep(0.2)
            show_new()
    except KeyboardInterrupt:
        say("demo: stopping calvory")
        app.stop()
    show_new()
    if app.exit_code() is not None:
        say("demo: calvory ended with exit code %s" % app.exit_code())


def say(text):
    print(text, flush=True)
