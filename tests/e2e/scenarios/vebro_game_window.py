"""A window opened by vebro_open_window without a label is labelled vebro-game and may call
nothing; the same page in main may."""

import json

from harness import hosts
from harness.scenario import Skip, equal, refused_by_acl

GAME = "https://%s/e2e/game" % hosts.APP

MAIN = """
T.step("opened", async () => T.call("vebro_open_window", {url: %s}));
""" % json.dumps(GAME)

GAME_PAGE = """
T.step("game", async () => ({
  facts: T.facts(),
  ready: await T.call("vebro_app_ready"),
  open: await T.call("vebro_open_window", {url: location.href}),
  tts: await T.call("tts_available"),
}));
"""


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=MAIN)
    s.platform.page("/e2e/game", host=hosts.APP, script=GAME_PAGE)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})
    opened = s.platform.wait_report("opened", timeout=15)
    if opened == {"ok": False, "error": "Command vebro_open_window not found"}:
        raise Skip("vebro_open_window has no handler yet")
    equal(opened, {"ok": True, "value": None}, "vebro_open_window from main")
    got = s.platform.wait_report("game", timeout=15)
    equal(got["facts"]["href"], GAME, "address of the new window")
    equal(got["facts"]["panelUrl"], hosts.BUILTIN_START, "__VB_PANEL_URL of the new window")
    equal(got["facts"]["hasBootLang"], False, "no __VB_BOOT_LANG in the new window")
    for key, cmd in (("ready", "vebro_app_ready"), ("open", "vebro_open_window"), ("tts", "tts_available")):
        refused_by_acl(got[key], cmd)
    app.expect_running()
