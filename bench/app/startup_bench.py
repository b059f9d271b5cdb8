"""Start-up benchmark: calvory against a bare WebKitGTK program, and the start-up sign-in.

Runs inside the end-to-end sandbox (tests/e2e/run.py runs it like a scenario; tools/bench
does that). Both programs open the same panel page of the stand-in platform; the page posts a
report from its load event, and the platform stamps its arrival. Start = from just before
exec to that stamp; peak RSS = VmHWM of the UI process when the report has arrived. Medians of
BENCH_RUNS runs (default 11) after one warm-up run of each, taken in turns."""

import json
import os
import statistics
import subprocess
import threading
import time

from harness import hosts
from harness.app import App
from harness.scenario import check

RUNS = int(os.environ.get("BENCH_RUNS", "11"))
BARE = os.environ.get("BENCH_APP_BARE")
# Report on the load event, as WebKit's load-finished follows it for a page this small.
PAGE = """<!doctype html><meta charset="utf-8"><title>panel</title>
<script>
addEventListener("load", () => {
  fetch("/__test/report", {method: "POST", headers: {"Content-Type": "application/json"},
                           body: JSON.stringify({name: "loaded", data: {href: location.href}})});
});
</script><p>panel</p>"""
RECORD = json.dumps({"v": 1, "user_id": "bench-user", "refresh_token": "bench-refresh-token-0001",
                     "updated_at": 1700000000000}, separators=(",", ":"))


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def stamp_line(path, prefix, out, stop):
    """Notes when a line starting with prefix first shows in the file (polled every 2 ms)."""
    while not stop.is_set():
        try:
            with open(path, "rb") as f:
                if any(line.startswith(prefix) for line in f.read().splitlines()):
                    out.append(time.time())
                    return
        except OSError:
            pass
        time.sleep(0.002)


def one_run(s, argv, env, name):
    """Seconds from exec to the page's report, seconds from exec to the window's first page
    request, the UI process's peak RSS in KiB, the API requests' arrival and the sign-in's log
    line (seconds from exec)."""
    seen = len(s.platform.reports("loaded"))
    requests_before = len(s.platform.requests())
    t0 = time.time()
    app = App(s, argv, env, name)
    s.apps.append(app)
    logged, stop = [], threading.Event()
    watcher = threading.Thread(target=stamp_line, args=(app.err_path, b"[vebro-signin] start:", logged, stop))
    watcher.start()
    s.platform.wait_report("loaded", timeout=30, count=seen + 1)
    rss = peak_rss_kib(app.proc.pid)
    loaded = s.platform.reports("loaded")[seen]["time"]
    made = s.platform.requests()[requests_before:]
    pages = [r for r in made if r["method"] == "GET" and not r["path"].startswith("/__test/")]
    check(pages, "the window requested a page")
    api = {r["path"]: r["time"] - t0 for r in made if r["method"] == "POST"}
    stop.set()
    watcher.join()
    app.stop()
    return loaded - t0, pages[0]["time"] - t0, rss, api, (logged[0] - t0) if logged else None


def stand_in_request_ms(s, runs=9):
    """One POST to the stand-in's refresh endpoint on a fresh HTTPS connection (curl, median):
    the share of the sign-in figure that is the stand-in platform's and TLS's own."""
    times = []
    for _ in range(runs):
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{time_total}", "-X", "POST",
                              "-H", "Content-Type: application/json", "-d", '{"refreshToken":"x"}',
                              "https://%s/api/bench/probe" % hosts.APP],
                             env=s.base_env(), capture_output=True, text=True, timeout=10)
        if out.returncode == 0:
            times.append(float(out.stdout) * 1000)
    return statistics.median(times) if times else float("nan")


def median(values):
    return statistics.median(values)


def run(s):
    check(BARE and os.path.exists(BARE), "BENCH_APP_BARE names the bare program")
    s.platform.page(hosts.PANEL_PATH, html=PAGE, host=hosts.APP)
    bare = ([BARE, hosts.BUILTIN_START], s.app_env())
    off = ([s.calvory], s.app_env({"VEBRO_SHARED_SIGNIN": "0"}))
    on = ([s.calvory], s.app_env())

    kinds = {"bare": bare, "off": off, "on": on}
    results = {k: [] for k in kinds}
    for round_no in range(RUNS + 1):
        for kind, (argv, env) in kinds.items():
            if kind == "on":
                s.keyring_store(hosts.SIGNIN_ENTRY, RECORD)
            got = one_run(s, argv, env, "%s-%d" % (kind, round_no))
            if kind == "on":
                check(s.platform.requests("/api/sso/ticket"), "the sign-in reached the ticket request")
            if round_no > 0:  # the first round warms the caches
                results[kind].append(got)

    start = {k: median([r[0] for r in v]) for k, v in results.items()}
    first_load = {k: median([r[1] for r in v]) for k, v in results.items()}
    rss = {k: median([r[2] for r in v]) for k, v in results.items()}
    added_ms = (first_load["on"] - first_load["off"]) * 1000

    print("bench_app_startup: %d runs each, medians" % RUNS)
    print("  bare WebKitGTK      start %6.1f ms   peak RSS %6.1f MiB" % (start["bare"] * 1000, rss["bare"] / 1024))
    print("  calvory (sign-in 0) start %6.1f ms   peak RSS %6.1f MiB" % (start["off"] * 1000, rss["off"] / 1024))
    print("  start ratio  %.3f (target 1.05)  %s" % (start["off"] / start["bare"],
                                                    "met" if start["off"] / start["bare"] <= 1.05 else "NOT met"))
    print("  RSS ratio    %.3f (target 1.10)  %s" % (rss["off"] / rss["bare"],
                                                    "met" if rss["off"] / rss["bare"] <= 1.10 else "NOT met"))
    print("bench_app_signin: first page request %.1f ms after exec with a valid record, %.1f ms with "
          "VEBRO_SHARED_SIGNIN=0" % (first_load["on"] * 1000, first_load["off"] * 1000))
    print("  start-up sign-in adds %.1f ms (target under 50 ms)  %s" % (added_ms, "met" if added_ms < 50 else "NOT met"))
    refresh = median([r[3]["/api/auth/refresh"] for r in results["on"]])
    ticket = median([r[3]["/api/sso/ticket"] for r in results["on"]])
    print("  with the sign-in, after exec: refresh request arrives %.1f ms, ticket request %.1f ms, "
          "first page request %.1f ms" % (refresh * 1000, ticket * 1000, first_load["on"] * 1000))
    log_on = median([r[4] for r in results["on"] if r[4] is not None] or [0])
    log_off = median([r[4] for r in results["off"] if r[4] is not None] or [0])
    print("  sign-in log line after exec: %.1f ms with the record (done), %.1f ms with the switch off "
          "(setup has begun)" % (log_on * 1000, log_off * 1000))
    print("  first page request after exec: bare %.1f ms, calvory %.1f ms" % (first_load["bare"] * 1000,
                                                                              first_load["off"] * 1000))
    print("  for scale: one POST to the stand-in platform on a fresh HTTPS connection takes %.1f ms (curl)"
          % stand_in_request_ms(s))
    print("  calvory with the sign-in: start %.1f ms, peak RSS %.1f MiB" % (start["on"] * 1000, rss["on"] / 1024))
