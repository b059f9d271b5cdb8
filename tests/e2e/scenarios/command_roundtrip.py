"""A command from the app host's panel page round-trips; unknown and handler-less names fail."""

from harness import hosts
from harness.scenario import equal

PAGE = """
T.step("replies", async () => ({
  ready: await T.call("vebro_app_ready"),
  readyAgain: await T.call("vebro_app_ready", {}),
  unknown: await T.call("vebro_no_such_command"),
  wrongCase: await T.call("VEBRO_APP_READY"),
  noHandler: await T.call("lirn_devtools"),
}));
"""


def run(s):
    s.platform.page(hosts.PANEL_PATH, script=PAGE, host=hosts.APP)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})
    got = s.platform.wait_report("replies", timeout=15)
    equal(got["ready"], {"ok": True, "value": None}, "vebro_app_ready from the own page")
    equal(got["readyAgain"], {"ok": True, "value": None}, "second call")
    equal(got["unknown"], {"ok": False, "error": "Command vebro_no_such_command not allowed by ACL"},
          "a name the table does not know")
    equal(got["wrongCase"], {"ok": False, "error": "Command VEBRO_APP_READY not allowed by ACL"},
          "a name in the wrong case")
    equal(got["noHandler"], {"ok": False, "error": "Command lirn_devtools not found"}, "granted name without handler")
    app.expect_running()
