"""The sandbox itself: names, trust, stand-in platform, stand-in programs, keyring, display."""

import json
import os
import socket
import subprocess
import time

from harness.platform import Reply
from harness.scenario import check, equal

NEEDS_APP = False


def curl(s, *args):
    res = subprocess.run(["curl", "-sS", "-o", "-", "-w", "\n%{http_code}", *args], capture_output=True, text=True,
                         env=s.base_env())
    body, _, status = res.stdout.rpartition("\n")
    return res.returncode, status, body, res.stderr


def run(s):
    # Every name resolves to loopback, also through the address-configuration filter WebKit uses.
    for name in ("app.vebro.io", "x.y.vebro.io", "evil-vebro.io", "other.example"):
        infos = socket.getaddrinfo(name, 443, socket.AF_UNSPEC, socket.SOCK_STREAM, 0, socket.AI_ADDRCONFIG)
        equal(sorted({i[4][0] for i in infos}), ["127.0.0.1"], "addresses of " + name)

    # The host decides the page; HTTPS is trusted through the bind-mounted bundle; port 80 is plain.
    s.platform.page("/app/calvory", "<p>app</p>", host="app.vebro.io")
    s.platform.page("/app/calvory", "<p>evil</p>", host="evil-vebro.io")
    equal(curl(s, "https://app.vebro.io/app/calvory?standalone=1")[1:3], ("200", "<p>app</p>"), "app host page")
    equal(curl(s, "https://evil-vebro.io/app/calvory")[1:3], ("200", "<p>evil</p>"), "evil host page")
    equal(curl(s, "http://app.vebro.io/app/calvory")[1:3], ("200", "<p>app</p>"), "plain http page")
    equal(curl(s, "https://www.vebro.io/nothing")[1], "404", "unknown path")
    check('T.report("panel"' in curl(s, "https://app.vebro.io/app/calvory/deeper")[2], "default panel page")
    equal(s.platform.requests(path="/app/calvory")[0]["query"], {"standalone": ["1"]}, "recorded query")

    # Scripted API answers are taken in order, the last one repeats; requests are recorded.
    s.platform.script("/api/sso/ticket", Reply(status=403), Reply(body={"ticket": "t" * 16}))
    post = ["-X", "POST", "-H", "Content-Type: application/json", "-H", "Authorization: Bearer acc",
            "--data", '{"panel":"lirn-desktop"}', "https://app.vebro.io/api/sso/ticket"]
    equal(curl(s, *post)[1], "403", "first scripted ticket answer")
    for _ in range(2):
        code, status, body, _ = curl(s, *post)
        equal((status, json.loads(body)), ("200", {"ticket": "t" * 16}), "later ticket answers")
    req = s.platform.requests(path="/api/sso/ticket")[0]
    equal((req["method"], req["headers"].get("Authorization"), req["body"]),
          ("POST", "Bearer acc", {"panel": "lirn-desktop"}), "recorded ticket request")
    equal(curl(s, "-X", "POST", "https://app.vebro.io/api/auth/refresh")[1], "200", "default refresh answer")

    # A delayed answer arrives late; one that never answers runs into the client's time-out.
    s.platform.script("/api/auth/refresh", delay=0.6)
    t0 = time.monotonic()
    equal(curl(s, "-X", "POST", "https://app.vebro.io/api/auth/refresh")[1], "200", "delayed refresh")
    check(time.monotonic() - t0 >= 0.6, "the delay was kept")
    s.platform.script("/api/auth/logout", hang=True)
    code = curl(s, "-X", "POST", "--max-time", "1", "https://app.vebro.io/api/auth/logout")[0]
    equal(code, 28, "curl exit code for a platform that never answers")

    # The session page sets a cookie and sends the browser on to next; the cookie comes back.
    jar = os.path.join(s.root, "jar")
    code, status, body, _ = curl(s, "-L", "-c", jar, "-b", jar,
                                 "https://app.vebro.io/api/sso/session?ticket=abc&next=%2Fapp%2Fcalvory")
    equal((status, body), ("200", "<p>app</p>"), "hand-off lands on next")
    check("vb_session" in s.platform.cookies_sent(host="app.vebro.io", path="/app/calvory"), "session cookie sent")

    # Page reports reach the runner.
    curl(s, "-X", "POST", "--data", '{"name":"hello","data":{"n":1}}', "https://x.y.vebro.io/__test/report")
    equal(s.platform.wait_report("hello", timeout=2), {"n": 1}, "report")
    equal(curl(s, "https://app.vebro.io/__test/harness.js")[1], "200", "page helpers served")
    flag = "https://app.vebro.io/__test/flag?name=go"
    equal(json.loads(curl(s, flag)[2]), {"set": False}, "flag before it is raised")
    s.platform.set_flag("go")
    equal(json.loads(curl(s, flag)[2]), {"set": True}, "raised flag")

    # Stand-in programs record their argv; a removed one is absent, the real one stays hidden.
    env = s.base_env()
    s.stub("spd-say", exit=3)
    equal(subprocess.run(["spd-say", "-l", "fa", "سلام"], env=env).returncode, 3, "configured exit code")
    subprocess.run(["xdg-open", "/tmp/file"], env=env, check=True)
    equal(s.calls("spd-say"), [["-l", "fa", "سلام"]], "spd-say calls")
    equal(s.calls("xdg-open"), [["/tmp/file"]], "xdg-open calls")
    s.remove_stub("spd-say")
    equal(subprocess.run(["which", "spd-say"], env=env, capture_output=True).returncode, 1, "which spd-say")

    # The keyring answers on the private session bus, unlocked.
    attrs = {"service": "e2e.test", "username": "shared", "target": "default"}
    equal(s.keyring_lookup(attrs), None, "lookup before any store")
    s.keyring_store(attrs, '{"v":1}')
    equal((s.keyring_lookup(attrs), s.keyring_count(attrs)), ('{"v":1}', 1), "keyring round trip")
    s.keyring_clear(attrs)
    equal(s.keyring_count(attrs), 0, "items after clear")

    # The display accepts connections.
    x = socket.socket(socket.AF_UNIX)
    x.connect("/tmp/.X11-unix/X" + s.display.lstrip(":").split(".")[0])
    x.close()
