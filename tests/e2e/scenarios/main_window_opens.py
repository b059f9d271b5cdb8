"""The window main opens the start address with the page API and the page globals in place."""

from harness import hosts
from harness.scenario import equal

FACTS = "T.report('facts', T.facts());"

# The window manager maximizes the window a moment after it maps.
MAXIMIZED = """
T.step("geometry", async () => {
  for (let i = 0; i < 60 && innerWidth < screen.availWidth; i++) await T.sleep(50);
  return {width: innerWidth, screen: screen.availWidth};
});
"""


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=FACTS + MAXIMIZED, host=hosts.APP)
    s.platform.page(hosts.PANEL_PATH + "/other", script=FACTS, host=hosts.APP)

    # Built-in start address. LC_ALL=C gives no two-letter code, so LANG decides the boot language.
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0", "LC_ALL": "C", "LANG": "fa_IR.UTF-8"})
    facts = s.platform.wait_report("facts", timeout=15)
    app.expect_running()
    equal(facts["href"], hosts.BUILTIN_START, "address of the window main")
    equal(facts["panelUrl"], hosts.BUILTIN_START, "__VB_PANEL_URL")
    equal(facts["bootLang"], "fa", "__VB_BOOT_LANG")
    equal(facts["hasFw"], True, "page API present")
    equal(facts["top"], True, "top frame")
    geometry = s.platform.wait_report("geometry", timeout=10)
    equal(geometry["width"], geometry["screen"], "width of the maximized window main")
    app.stop()

    # A start address on the command line is kept byte for byte in __VB_PANEL_URL, also with
    # characters that need escaping in a script; no locale gives an empty boot language.
    start = "https://%s%s/other?q=%%22a%%5C&n=1#frag" % (hosts.APP, hosts.PANEL_PATH)
    app = s.start_app([start], env={"VEBRO_SHARED_SIGNIN": "0", "LANG": None, "LC_ALL": None, "LC_MESSAGES": None})
    facts = s.platform.wait_report("facts", timeout=15, count=2)
    equal(facts["panelUrl"], start, "__VB_PANEL_URL from the command line")
    equal(facts["href"], start, "address of the window main")
    equal(facts["bootLang"], "", "__VB_BOOT_LANG without a locale")
