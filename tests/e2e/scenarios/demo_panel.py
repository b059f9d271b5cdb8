"""The demo panel of tools/demo works: its buttons reach the commands, none is refused, the
update download moves the progress bar and sign-in mints a record."""

import os

from harness import hosts
from harness.platform import HARNESS_JS
from harness.scenario import check, equal

# Clicks through the buttons that leave the window alone, then reports what the log shows.
SELFTEST = """
<script>
(async () => {
  const log = document.getElementById("log");
  const lines = () => Array.from(log.children).map((d) => d.textContent);
  async function click(selector) {
    const before = log.children.length;
    document.querySelector(selector).click();
    const deadline = Date.now() + 5000;
    while (log.children.length === before && Date.now() < deadline) await T.sleep(20);
    return log.children.length > before ? log.firstElementChild.textContent : "no reply";
  }
  const replies = {};
  for (const cmd of ["vebro_app_ready", "tts_available", "vebro_signin_state", "vebro_signin_mint"]) {
    replies[cmd] = await click('button[data-cmd="' + cmd + '"]');
  }
  replies.tts_speak = await click("#speak");
  replies.update = await click("#update");
  if (!/error/.test(replies.update)) {
    const deadline = Date.now() + 8000;
    while (!/complete/.test(lines()[0]) && Date.now() < deadline) await T.sleep(50);
  }
  T.report("demo", {replies: replies, log: lines(), progress: document.getElementById("progress").value});
})();
</script>
"""


def run(s):
    with open(os.path.join(os.path.dirname(HARNESS_JS), "demo.html"), encoding="utf-8") as f:
        html = f.read().replace("{{APP_HOST}}", hosts.APP).replace("</body>", SELFTEST + "</body>")
    s.platform.page(hosts.PANEL_PATH, html, host=hosts.APP)
    app = s.start_app()  # with the shared sign-in on, as tools/demo runs it
    got = s.platform.wait_report("demo", timeout=20)
    for what, line in got["replies"].items():
        check(line != "no reply", "%s: the demo log shows no reply" % what)
        check("not allowed by ACL" not in line and "page API" not in line, "%s refused: %s" % (what, line))
    check("page-error" not in {r["name"] for r in s.platform.reports()}, "the demo page threw")
    if "not found" not in got["replies"]["update"]:
        equal(got["progress"], 100, "progress bar after the download")
    if "not found" not in got["replies"]["tts_speak"]:
        s.wait_calls("spd-say")
    if "not found" not in got["replies"]["vebro_signin_mint"]:
        check(s.keyring_lookup(hosts.SIGNIN_ENTRY), "a minted record in the keyring")
    app.expect_running()
