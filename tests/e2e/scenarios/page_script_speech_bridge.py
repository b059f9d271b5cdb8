"""The speech bridge in the real webview: vebro.tts.* messages from the panel itself and from a
trusted subdomain frame are spoken through spd-say; an untrusted frame and the "null" origin get
nothing; a speak right after the first ping is dropped; without spd-say no pong comes."""

import json

from harness import hosts
from harness.scenario import equal

SUB_FRAME = "https://%s/e2e/frame?name=sub" % hosts.SUB
EVIL_FRAME = "https://%s/e2e/frame?name=evil" % hosts.EVIL
NULL_FRAME = "https://%s/e2e/frame?name=null" % hosts.APP  # sandboxed: opaque origin

PONGS = """
const pongs = [];
window.addEventListener("message", (e) => {
  if (e.data && e.data.type === "vebro.tts.pong") pongs.push(e.origin);
});
const waitPong = async (n, ms) => {
  for (let t = 0; t < ms && pongs.length < n; t += 20) await T.sleep(20);
  return pongs.length;
};
const post = (data) => window.postMessage(data, "*");
"""

PANEL = PONGS + """
(async () => {
  // A stop before any probe calls nothing; the speak right after the first ping is dropped.
  post({type: "vebro.tts.stop"});
  post({type: "vebro.tts.ping"});
  post({type: "vebro.tts.speak", text: "dropped"});
  await T.report("first", {pongs: await waitPong(1, 5000), origins: pongs.slice(), desktop: window.__VEBRO_DESKTOP__});
  await T.waitFlag("first-checked");

  post({type: "vebro.tts.speak", text: "  own words\\n", lang: "en-US", rate: 2});
  post({type: "vebro.tts.stop"});
  post({type: "vebro.tts.speak", text: "no lang", lang: 7, rate: 2.5});
  post({type: "vebro.tts.speak", text: " ".repeat(399) + "cut after 400"});
  post({type: "vebro.tts.other", text: "ignored"});
  post("vebro.tts.speak");
  await T.waitFlag("own-checked");

  const frames = {};
  window.addEventListener("message", (e) => {
    if (e.data && e.data.type === "e2e.frame") frames[e.data.name] = e.data;
  });
  for (const [src, sandboxed] of [[%(sub)s, false], [%(evil)s, false], [%(null)s, true]]) {
    const f = document.createElement("iframe");
    if (sandboxed) f.setAttribute("sandbox", "allow-scripts");
    f.src = src;
    document.body.appendChild(f);
  }
  for (let t = 0; t < 8000 && Object.keys(frames).length < 3; t += 20) await T.sleep(20);
  await T.report("frames", {frames: frames, topPongs: pongs.length});
})();
""" % {"sub": json.dumps(SUB_FRAME), "evil": json.dumps(EVIL_FRAME), "null": json.dumps(NULL_FRAME)}

# A child frame asks its parent, as panel code does, and tells the parent what came back.
FRAME = """<!doctype html><meta charset="utf-8"><script>
const name = new URLSearchParams(location.search).get("name");
const pongs = [];
window.addEventListener("message", (e) => {
  if (e.data && e.data.type === "vebro.tts.pong") pongs.push(e.origin);
});
parent.postMessage({type: "vebro.tts.ping"}, "*");
setTimeout(() => parent.postMessage({type: "vebro.tts.speak", text: "from " + name}, "*"), 300);
setTimeout(() => parent.postMessage({type: "e2e.frame", name: name, origin: self.origin,
                                     pongs: pongs.length, from: pongs}, "*"), 1500);
</script>"""

NO_SPEECH = PONGS + """
(async () => {
  post({type: "vebro.tts.ping"});
  post({type: "vebro.tts.speak", text: "unheard"});
  const n = await waitPong(1, 1500);
  T.report("no-speech", {pongs: n, available: await T.call("tts_available")});
})();
"""


def run(s):
    own = "https://" + hosts.APP
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=PANEL)
    s.platform.page("/e2e/frame", FRAME)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    got = s.platform.wait_report("first", timeout=15)
    equal(got, {"pongs": 1, "origins": [own], "desktop": True}, "pong to the panel's own ping")
    equal(s.calls("spd-say"), [], "nothing spoken or stopped before the probe answered")
    s.platform.set_flag("first-checked")

    # Trimmed text, language before its "-", rate 2 as 100; then the stop; an out-of-range rate
    # and a language that is no text give 1.0 and fa-IR; a text is cut to 400 before trimming.
    calls = s.wait_calls("spd-say", 7)
    equal(calls, [["-C"], ["-r", "100", "-l", "en", "--", "own words"], ["-C"],
                  ["-C"], ["-r", "0", "-l", "fa", "--", "no lang"],
                  ["-C"], ["-r", "0", "-l", "fa", "--", "c"]], "spd-say calls for the panel's messages")
    s.platform.set_flag("own-checked")

    got = s.platform.wait_report("frames", timeout=15)
    frames = got["frames"]
    equal(got["topPongs"], 1, "a frame's pong goes to the frame, not the panel")
    equal(sorted(frames), ["evil", "null", "sub"], "every frame reported")
    equal((frames["sub"]["origin"], frames["sub"]["pongs"]), ("https://" + hosts.SUB, 1), "trusted frame's pong")
    equal((frames["evil"]["origin"], frames["evil"]["pongs"]), ("https://" + hosts.EVIL, 0), "untrusted frame")
    equal((frames["null"]["origin"], frames["null"]["pongs"]), ("null", 0), "opaque-origin frame")
    calls = s.wait_calls("spd-say", 9)
    equal(calls[7:], [["-C"], ["-r", "0", "-l", "fa", "--", "from sub"]], "only the trusted frame is spoken")
    app.stop()

    # A new process without spd-say: the probe answers false, so no pong and nothing spoken.
    s.remove_stub("spd-say")
    s.platform.page(hosts.PANEL_PATH + "/quiet", host=hosts.APP, script=NO_SPEECH)
    app = s.start_app(["https://%s%s/quiet" % (hosts.APP, hosts.PANEL_PATH)], env={"VEBRO_SHARED_SIGNIN": "0"})
    equal(s.platform.wait_report("no-speech", timeout=15),
          {"pongs": 0, "available": {"ok": True, "value": False}}, "ping without spd-say")
    equal(len(s.calls("spd-say")), 9, "no further spd-say call")
    equal(s.platform.reports("page-error"), [], "no error reached the pages")
    app.expect_running()
