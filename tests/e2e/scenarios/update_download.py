"""A page downloads a generated installer in base64 chunks, hears every progress event, starts
it through xdg-open, and the application then exits with 0 a little under a second later."""

import hashlib
import json
import os
import stat
import time

from harness import hosts
from harness.scenario import check, equal

SIZE = 250000
CHUNK = 100000  # bytes per chunk: three chunks, the last one shorter

PAGE = """
(async () => {
  const SIZE = %d, CHUNK = %d;
  const bytes = new Uint8Array(SIZE);
  for (let i = 0; i < SIZE; i++) bytes[i] = (i * 131 + (i >> 8)) & 255;
  const b64 = (part) => {
    let s = "";
    for (let i = 0; i < part.length; i += 8192) s += String.fromCharCode.apply(null, part.subarray(i, i + 8192));
    return btoa(s);
  };
  const events = [];
  await window.__FW__.event.listen("vebro://update-progress", (e) => events.push(e.payload));
  const early = {
    chunk: await T.call("vebro_update_chunk", {data: "QUJD"}),
    install: await T.call("vebro_update_install"),
    zip: await T.call("vebro_update_begin", {filename: "calvory.zip"}),
    dots: await T.call("vebro_update_begin", {filename: "..."}),
    negative: await T.call("vebro_update_begin", {filename: "a.deb", total: -1}),
  };
  const begin = await T.call("vebro_update_begin", {filename: "../x/calvory_2.0_amd64.deb", total: SIZE});
  const chunks = [];
  for (let at = 0; at < SIZE; at += CHUNK) {
    chunks.push(await T.call("vebro_update_chunk", {data: b64(bytes.subarray(at, at + CHUNK))}));
    if (at === 0) chunks.push(await T.call("vebro_update_install"));  // not all there yet
  }
  const bad = await T.call("vebro_update_chunk", {data: "QU*D"});
  const empty = await T.call("vebro_update_chunk", {data: ""});
  const deadline = Date.now() + 5000;
  while (events.length < 4 && Date.now() < deadline) await T.sleep(20);
  const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)))
      .map((b) => b.toString(16).padStart(2, "0")).join("");
  await T.report("downloaded", {early, begin, chunks, bad, empty, events, digest});
  await T.waitFlag("install");
  await T.report("installed", await T.call("vebro_update_install"));
})();
""" % (SIZE, CHUNK)

PATH = "/tmp/vebro-update/calvory_2.0_amd64.deb"


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=PAGE)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0", "TMPDIR": None})
    got = s.platform.wait_report("downloaded", timeout=20)

    no_download = {"ok": False, "error": "no download in progress"}
    equal(got["early"]["chunk"], no_download, "chunk before begin")
    equal(got["early"]["install"], no_download, "install before begin")
    equal(got["early"]["zip"], {"ok": False, "error": "unsupported installer kind"}, "a .zip")
    equal(got["early"]["dots"], {"ok": False, "error": "bad installer name"}, "dots only")
    equal(got["early"]["negative"]["ok"], False, "a negative total")
    check("`total`" in got["early"]["negative"]["error"], "a negative total names the key")

    equal(got["begin"], {"ok": True, "value": PATH}, "begin answers the path")
    equal(got["chunks"], [
        {"ok": True, "value": 100000},
        {"ok": False, "error": "size mismatch"},
        {"ok": True, "value": 200000},
        {"ok": True, "value": SIZE},
    ], "chunk replies")
    equal(got["bad"], {"ok": False, "error": "bad base64"}, "a bad chunk")
    equal(got["empty"], {"ok": True, "value": SIZE}, "an empty chunk")
    equal(got["events"], [
        {"received": 100000, "total": SIZE, "percent": 40},
        {"received": 200000, "total": SIZE, "percent": 80},
        {"received": SIZE, "total": SIZE, "percent": 100},
        {"received": SIZE, "total": SIZE, "percent": 100},
    ], "progress events")
    equal([list(e) for e in got["events"]], [["received", "total", "percent"]] * 4, "payload key order")

    with open(PATH, "rb") as f:
        equal(hashlib.sha256(f.read()).hexdigest(), got["digest"], "downloaded bytes")
    st = os.lstat("/tmp/vebro-update")
    equal(stat.S_IMODE(st.st_mode), 0o700, "mode of the download directory")
    equal(s.calls("xdg-open"), [], "nothing started before install")

    s.platform.set_flag("install")
    started = s.wait_calls("xdg-open", 1, timeout=10)
    equal(started, [[PATH]], "xdg-open gets the path")
    code = app.wait_exit(timeout=10)
    gone = time.time()
    equal(code, 0, "exit code after the installer started")
    equal(s.platform.wait_report("installed", timeout=5), {"ok": True, "value": PATH}, "install answers the path")
    with open(os.path.join(s.logs, "xdg-open.jsonl")) as f:
        at = json.loads(f.readline())["time"]  # when the stand-in started
    check(0.7 <= gone - at <= 4.0, "exit %.2fs after the installer started, expected about 0.9s" % (gone - at))
