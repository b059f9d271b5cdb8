"""vebro_open_app_window starts a second calvory with the serialised platform address as its one
argument, and that instance opens it; http and non-addresses are refused."""

import json
import os

from harness import hosts
from harness.scenario import equal

# Upper case, a default port, a blank and a fragment: the parser's serialisation differs.
GIVEN = "HTTPS://%s:443%s/second?q=a b&n=1#frag" % (hosts.APP.upper(), hosts.PANEL_PATH)
SERIALISED = "https://%s%s/second?q=a%%20b&n=1#frag" % (hosts.APP, hosts.PANEL_PATH)

MAIN = """
(async () => {
  const open = (url) => T.call("vebro_open_app_window", {url: url});
  await T.report("refused", {
    http: await open("http://" + location.host + "/app/calvory/other"),
    foreign: await open("https://%(foreign)s/"),
    bad: await open("not an address"),
  });
  await T.waitFlag("counted");
  await T.report("opened", await open(%(given)s));
})();
""" % {"foreign": hosts.SECOND, "given": json.dumps(GIVEN)}


def calvory_processes(s):
    """The argument lists of the application's processes in the sandbox (its own PID namespace).
    A child that is the same program with the same arguments is a fork on its way to start
    something else (a web process), not an instance."""
    exe = os.path.realpath(s.calvory)
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % pid) != exe:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = [a.decode("utf-8", "replace") for a in f.read().split(b"\0")[:-1]]
            with open("/proc/%s/stat" % pid) as f:
                ppid = f.read().rsplit(")", 1)[1].split()[1]
        except (OSError, IndexError):
            continue
        found[pid] = (ppid, argv)
    return [argv for ppid, argv in found.values() if ppid not in found or found[ppid][1] != argv]


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=MAIN)
    s.platform.page(hosts.PANEL_PATH + "/second", host=hosts.APP, script="T.report('second', T.facts());")
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    got = s.platform.wait_report("refused", timeout=15)
    equal(got, {"http": {"ok": False, "error": "foreign host refused"},
                "foreign": {"ok": False, "error": "foreign host refused"},
                "bad": {"ok": False, "error": "bad address"}}, "refused addresses")
    equal(calvory_processes(s), [[s.calvory]], "no second instance for a refused address")
    s.platform.set_flag("counted")

    equal(s.platform.wait_report("opened", timeout=10), {"ok": True, "value": None}, "open the second instance")
    procs = s.wait_for(lambda: len(calvory_processes(s)) >= 2 and calvory_processes(s), 10, "a second calvory")
    equal(sorted(procs, key=len), [[s.calvory], [os.path.realpath(s.calvory), SERIALISED]],
          "the second instance's arguments")

    # The second instance accepts the address as its start address: its window main opens it.
    facts = s.platform.wait_report("second", timeout=15)
    equal((facts["href"], facts["panelUrl"], facts["top"]), (SERIALISED, SERIALISED, True), "second instance's page")
    req = s.platform.requests(hosts.PANEL_PATH + "/second")
    equal([(r["host"], r["query"]) for r in req], [(hosts.APP, {"q": ["a b"], "n": ["1"]})], "page requests")
    app.expect_running()
