"""A message without the process's invoke key gets no reply and one line on stderr; the page API
keeps working afterwards."""

import json
import os
import re

from harness import hosts
from harness.scenario import check, equal

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def channel_name():
    """The message handler the page API posts to, as the framework's script names it."""
    with open(os.path.join(REPO, "framework", "js", "page-api.js"), encoding="utf-8") as f:
        found = re.search(r"messageHandlers\.([A-Za-z_$][\w$]*)", f.read())
    check(found, "page-api.js names its message handler")
    return found.group(1)


PAGE = """
const channel = window.webkit.messageHandlers[%(channel)s];
function outcome(message) {
  return Promise.race([
    channel.postMessage(message).then(
      (v) => ({state: "resolved", envelope: v !== null && typeof v === "object", value: v === undefined ? null : v}),
      (e) => ({state: "rejected", error: String(e)})),
    T.sleep(1500).then(() => ({state: "pending"})),
  ]);
}
T.step("baseline", async () => T.call("vebro_app_ready")).then(async () => {
  await T.waitFlag("counted");  // the runner has counted stderr lines so far
  const wrong = {
    noKey: await outcome({cmd: "vebro_app_ready", args: {}}),
    wrongKey: await outcome({cmd: "vebro_app_ready", key: "AAAAAAAAAAAAAAAAAAAA", args: {}}),
    placeholder: await outcome({cmd: "vebro_app_ready", key: "__FW_INVOKE_KEY__", args: {}}),
  };
  T.report("wrong", wrong);
  T.report("after", await T.call("vebro_app_ready"));
});
"""

CASES = ("noKey", "wrongKey", "placeholder")


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=PAGE % {"channel": json.dumps(channel_name())})
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})
    equal(s.platform.wait_report("baseline", timeout=15), {"ok": True, "value": None}, "a proper call first")
    before = len(app.stderr_lines())
    s.platform.set_flag("counted")
    wrong = s.platform.wait_report("wrong", timeout=15)
    for case in CASES:
        got = wrong[case]
        check(got["state"] == "pending" or (got["state"] == "resolved" and not got["envelope"]),
              "%s: no reply may come, got %r" % (case, got))
    equal(s.platform.wait_report("after", timeout=5), {"ok": True, "value": None}, "a proper call afterwards")
    lines = app.stderr_lines()[before:]
    equal(len(lines), len(CASES), "stderr lines for %d dropped messages (%r)" % (len(CASES), lines))
    app.expect_running()
