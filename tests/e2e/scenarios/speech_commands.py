"""Speech commands drive the recording spd-say with exactly the arguments the page asked for."""

import json

from harness import hosts
from harness.scenario import equal

TEXT = "-h " + "\u0628" * 450  # an option-like start and more than 400 letters

PAGE = """
const TEXT = %s;
T.step("spoken", async () => ({
  available: await T.call("tts_available"),
  speak: await T.call("tts_speak", {text: TEXT, lang: "fa-IR", rate: 1.234}),
}));
await T.waitFlag("checked");
T.step("more", async () => ({
  blank: await T.call("tts_speak", {text: "  \\n\\t "}),
  plain: await T.call("tts_speak", {text: "hello", lang: "en_US", rate: null}),
  slow: await T.call("tts_speak", {text: "slow", rate: 0}),
  fast: await T.call("tts_speak", {text: "fast", rate: 5, lang: "de"}),
  stop: await T.call("tts_stop"),
  badRate: await T.call("tts_speak", {text: "x", rate: "fast"}),
  noText: await T.call("tts_speak", {}),
}));
await T.waitFlag("removed");
T.step("gone", async () => ({
  available: await T.call("tts_available"),
  speak: await T.call("tts_speak", {text: "hello"}),
  blank: await T.call("tts_speak", {text: " "}),
  stop: await T.call("tts_stop"),
}));
""" % json.dumps(TEXT)

OK = {"ok": True, "value": None}


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script="(async () => {%s})();" % PAGE)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    got = s.platform.wait_report("spoken", timeout=15)
    equal(got["available"], {"ok": True, "value": True}, "tts_available")
    equal(got["speak"], OK, "tts_speak")
    # Each text first stops what is being spoken.
    equal(s.wait_calls("spd-say", 2), [["-C"], ["-r", "23", "-l", "fa", "--", TEXT[:400]]], "spd-say calls")
    s.platform.set_flag("checked")

    got = s.platform.wait_report("more", timeout=15)
    for key in ("blank", "plain", "slow", "fast", "stop"):
        equal(got[key], OK, key)
    equal(got["badRate"], {"ok": False, "error": "invalid args `rate` for command `tts_speak`: "
                                                  "invalid type: string \"fast\", expected f32"}, "a string rate")
    equal(got["noText"], {"ok": False, "error": "invalid args `text` for command `tts_speak`: "
                                                 "command tts_speak missing required key text"}, "no text")
    # The speaking process is not waited for, so its record may land after the next "-C".
    calls = s.wait_calls("spd-say", 9)[2:]
    equal([c for c in calls if c != ["-C"]], [
        ["-r", "0", "-l", "en", "--", "hello"],
        ["-r", "-90", "--", "slow"],
        ["-r", "100", "-l", "de", "--", "fast"],
    ], "texts spoken after the blank one")
    equal(calls.count(["-C"]), 4, "a stop before each text, and tts_stop")
    equal(calls[0], ["-C"], "the blank text ran nothing, the next text starts with a stop")

    s.remove_stub("spd-say")
    s.platform.set_flag("removed")
    got = s.platform.wait_report("gone", timeout=15)
    equal(got["available"], {"ok": True, "value": True}, "tts_available keeps its first answer")
    equal(got["speak"], {"ok": False, "error": "no tts backend"}, "tts_speak without spd-say")
    equal(got["blank"], {"ok": False, "error": "no tts backend"}, "the backend check comes first")
    equal(got["stop"], OK, "tts_stop without spd-say")
    app.expect_running()
