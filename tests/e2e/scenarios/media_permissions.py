"""Permission requests of the window main: geolocation (and user media) allowed on the app host,
notifications denied; on the second platform host everything denied; a window opened with
vebro_open_window falls to WebKit's default handling."""

import json

from harness import hosts
from harness.scenario import check, equal

PROBE = """
async function probe() {
  const out = {href: location.href, rtc: typeof RTCPeerConnection};
  out.geo = await new Promise((resolve) => {
    navigator.geolocation.getCurrentPosition(() => resolve({ok: true}), (e) => resolve({code: e.code}),
                                             {timeout: 5000});
  });
  try {
    out.devices = (await navigator.mediaDevices.enumerateDevices()).length;
  } catch (e) {
    out.devices = -1;
  }
  for (const kind of ["audio", "video"]) {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({[kind]: true});
      stream.getTracks().forEach((t) => t.stop());
      out[kind] = "allowed";
    } catch (e) {
      out[kind] = e.name;
    }
  }
  out.notification = await Notification.requestPermission();
  return out;
}
"""

MAIN = PROBE + """
(async () => {
  await T.step("app", probe);
  await T.report("opened", await T.call("vebro_open_window", {url: %(win)s, label: "private-media"}));
  await T.waitFlag("window-done");
  location.href = %(second)s;
})();
"""

WIN_URL = "https://%s/e2e/media-window" % hosts.APP
SECOND_URL = "https://%s/e2e/media" % hosts.SECOND
PERMISSION_DENIED = 1  # GeolocationPositionError.PERMISSION_DENIED


def run(s):
    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=MAIN % {
        "win": json.dumps(WIN_URL), "second": json.dumps(SECOND_URL)})
    s.platform.page("/e2e/media-window", host=hosts.APP, script=PROBE + "T.step('window', probe);")
    s.platform.page("/e2e/media", host=hosts.SECOND, script=PROBE + "T.step('second', probe);")
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})

    main = s.platform.wait_report("app", timeout=20)
    equal(main["href"], hosts.BUILTIN_START, "main on the start address")
    # Allowed: the request gets past the permission to the location service, which the sandbox
    # lacks (POSITION_UNAVAILABLE), or to a position.
    check(main["geo"] != {"code": PERMISSION_DENIED}, "geolocation on the app host is allowed, got %r" % main["geo"])
    equal(main["notification"], "denied", "notification on the app host")

    equal(s.platform.wait_report("opened", timeout=10), {"ok": True, "value": None}, "open private-media")
    win = s.platform.wait_report("window", timeout=20)
    equal(win["href"], WIN_URL, "the second window's page")
    equal(win["geo"], {"code": PERMISSION_DENIED}, "geolocation in a second window (WebKit's default: deny)")
    equal(win["notification"], "denied", "notification in a second window")
    # Media streams are on by default in WebKit; WebRTC shows only where WebKit was built with it.
    if main["rtc"] != "undefined":
        equal(win["rtc"], "undefined", "WebRTC only in the window main")
    s.platform.set_flag("window-done")

    second = s.platform.wait_report("second", timeout=20)
    equal(second["href"], SECOND_URL, "main on the second host")
    equal(second["geo"], {"code": PERMISSION_DENIED}, "geolocation on another host")
    equal(second["notification"], "denied", "notification on another host")

    # WebKit asks for a user-media permission only when a capture device matches; without one
    # (no camera or sound server in the sandbox) it refuses before any handler is asked, so the
    # comparison runs only where a device answered.
    for kind in ("audio", "video"):
        check(main[kind] != "NotAllowedError", "%s on the app host is not refused by permission" % kind)
        if main[kind] == "allowed":
            equal((second[kind], win[kind]), ("NotAllowedError", "NotAllowedError"),
                  kind + " on another host and in a second window")
    app.expect_running()
