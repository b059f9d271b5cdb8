"""The stand-in platform: HTTPS on 127.0.0.1:443 and plain HTTP on :80 inside the sandbox.

The Host header decides which page answers. Scenarios set pages and script the sign-in API;
every request is recorded, and pages post what they saw to /__test/report."""

import http.server
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse
from http.cookies import SimpleCookie

HARNESS_JS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "pages", "harness.js")

PANEL_PATH = "/app/calvory"
# What the panel pages do when a scenario gives none: say where they are.
DEFAULT_PANEL_SCRIPT = 'T.report("panel", T.facts());'

API_PATHS = ("/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh", "/api/auth/logout")


class Reply:
    """One scripted answer: status, JSON or text body, extra headers, a delay, or no answer at all."""

    def __init__(self, status=200, body=None, headers=None, delay=0.0, hang=False, raw=None):
        self.status = status
        self.body = body
        self.headers = dict(headers or {})
        self.delay = delay
        self.hang = hang
        self.raw = raw  # bytes or str sent as is (e.g. an HTML body where JSON is expected)

    def payload(self):
        if self.raw is not None:
            data = self.raw.encode() if isinstance(self.raw, str) else self.raw
            return data, self.headers.get("Content-Type", "text/html; charset=utf-8")
        if self.body is None:
            return b"", self.headers.get("Content-Type", "application/json")
        return json.dumps(self.body).encode(), self.headers.get("Content-Type", "application/json")


# Long enough and in the alphabet a stored record demands, so a default answer makes a valid one.
DEFAULT_TICKET = "tkt-0123456789abcdef-0001"
DEFAULT_SESSION = {"user": {"id": "user-1"}, "token": "access-token-0001-abcdefgh",
                   "refreshToken": "refresh-token-0001-abcdefgh"}
DEFAULT_REFRESH = {"token": "access-token-0002-abcdefgh", "refreshToken": "refresh-token-0002-abcdefgh"}


def default_api_reply(path, body):
    """A platform that accepts everything, so a scenario only scripts what it tests."""
    if path == "/api/sso/ticket":
        return Reply(body={"ticket": DEFAULT_TICKET})
    if path == "/api/sso/client-session":
        return Reply(body=DEFAULT_SESSION)
    if path == "/api/auth/refresh":
        return Reply(body=DEFAULT_REFRESH)
    if path == "/api/auth/logout":
        return Reply(body={"ok": True})
    return Reply(status=404, body={"error": "not found"})


class Platform:
    def __init__(self, certfile, keyfile, logdir):
        self.certfile = certfile
        self.keyfile = keyfile
        self.logdir = logdir
        self._lock = threading.Condition()
        self._pages = {}  # (host or "*", path) -> Reply
        self._api = {}  # path -> list of Reply (consumed in order; the last one stays)
        self._requests = []
        self._reports = []
        self._servers = []
        self._stop = threading.Event()
        self._flags = set()
        self.session_cookie = "vb_session"

    # -- scripting -------------------------------------------------------------------------------

    def page(self, path, html=None, *, host="*", script=None, status=200, headers=None, title="test page"):
        """Serve a page at path on host ("*" for every name). With script, the page is the standard
        shell that loads /__test/harness.js and runs the script."""
        if html is None:
            html = page_shell(script or "", title)
        with self._lock:
            self._pages[(host, path)] = Reply(status=status, raw=html, headers=headers)

    def page_file(self, path, filename, *, host="*", **subst):
        """Serve a file from tests/e2e/pages, with {{NAME}} replaced by the given values."""
        base = os.path.join(os.path.dirname(HARNESS_JS), filename)
        with open(base, encoding="utf-8") as f:
            text = f.read()
        for k, v in subst.items():
            text = text.replace("{{%s}}" % k, v)
        self.page(path, text, host=host)

    def script(self, path, *replies, **one):
        """Script the answers of an API path: each request takes the next reply, the last one
        repeats. script(path, status=500) is a shorthand for one Reply."""
        if one:
            replies = replies + (Reply(**one),)
        with self._lock:
            self._api[path] = list(replies)

    def set_flag(self, name):
        """Raises a flag that pages wait for with T.waitFlag(name): a step of the scenario is done."""
        with self._lock:
            self._flags.add(name)

    # -- observations ----------------------------------------------------------------------------

    def requests(self, path=None, method=None):
        with self._lock:
            return [r for r in self._requests
                    if (path is None or r["path"] == path) and (method is None or r["method"] == method)]

    def wait_request(self, path, timeout=10.0, count=1):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                got = [r for r in self._requests if r["path"] == path]
                if len(got) >= count:
                    return got[count - 1]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no request %d to %s within %.1fs" % (count, path, timeout))
                self._lock.wait(left)

    def reports(self, name=None):
        with self._lock:
            return [r for r in self._reports if name is None or r["name"] == name]

    def wait_report(self, name, timeout=10.0, count=1, host=None):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                got = [r for r in self._reports if r["name"] == name and (host is None or r["host"] == host)]
                if len(got) >= count:
                    return got[count - 1]["data"]
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = sorted({r["name"] for r in self._reports})
                    raise AssertionError("no report %r within %.1fs (reports seen: %s)" % (name, timeout, seen))
                self._lock.wait(left)

    def cookies_sent(self, host=None, path=None):
        """The cookies the browser sent with the last matching request ({} when none)."""
        for r in reversed(self.requests(path=path)):
            if host is None or r["host"] == host:
                return r["cookies"]
        return {}

    # -- serving ---------------------------------------------------------------------------------

    def start(self, address="127.0.0.1", https_port=443, http_port=80):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(self.certfile, self.keyfile)
        handler = self._handler_class()
        https = _Server((address, https_port), handler)
        https.socket = ctx.wrap_socket(https.socket, server_side=True, do_handshake_on_connect=False)
        https.scheme = "https"
        http_ = _Server((address, http_port), handler)
        http_.scheme = "http"
        for srv in (https, http_):
            t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
            t.start()
            self._servers.append(srv)

    def stop(self):
        self._stop.set()
        for srv in self._servers:
            srv.shutdown()
            srv.server_close()
        with open(os.path.join(self.logdir, "platform-requests.jsonl"), "w", encoding="utf-8") as f:
            for r in self.requests():
                f.write(json.dumps(redact(r)) + "\n")
        with open(os.path.join(self.logdir, "platform-reports.jsonl"), "w", encoding="utf-8") as f:
            for r in self.reports():
                f.write(json.dumps(r) + "\n")

    def _record(self, entry):
        with self._lock:
            self._requests.append(entry)
            self._lock.notify_all()

    def _add_report(self, entry):
        with self._lock:
            self._reports.append(entry)
            self._lock.notify_all()

    def _next_api_reply(self, path, body):
        with self._lock:
            queue = self._api.get(path)
            if queue:
                return queue.pop(0) if len(queue) > 1 else queue[0]
        return default_api_reply(path, body)

    def _find_page(self, host, path):
        with self._lock:
            return self._pages.get((host, path)) or self._pages.get(("*", path))

    def _handler_class(self):
        platform = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            server_version = "stand-in"
            # As web servers do: a reply's head and body go out at once, not 40 ms apart.
            disable_nagle_algorithm = True

            def log_message(self, fmt, *args):
                pass

            def setup(self):
                sock = self.request
                if isinstance(sock, ssl.SSLSocket):
                    sock.settimeout(10)
                    try:
                        sock.do_handshake()
                    except (ssl.SSLError, OSError):
                        # A client that distrusts the certificate ends here; nothing to serve.
                        raise ConnectionAbortedError
                super().setup()

            def handle(self):
                try:
                    super().handle()
                except (ConnectionError, ssl.SSLError, socket.timeout, TimeoutError):
                    pass

            def do_GET(self):
                self._serve("GET")

            def do_POST(self):
                self._serve("POST")

            def do_HEAD(self):
                self._serve("HEAD")

            def do_OPTIONS(self):
                self._serve("OPTIONS")

            def _serve(self, method):
                url = urllib.parse.urlsplit(self.path)
                host = (self.headers.get("Host") or "").split(":")[0].lower()
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    body = json.loads(raw) if raw else None
                except ValueError:
                    body = raw.decode("utf-8", "replace")
                cookies = {}
                if self.headers.get("Cookie"):
                    jar = SimpleCookie()
                    jar.load(self.headers.get("Cookie"))
                    cookies = {k: v.value for k, v in jar.items()}
                entry = {
                    "time": time.time(), "scheme": self.server.scheme, "method": method, "host": host,
                    "path": url.path, "query": urllib.parse.parse_qs(url.query, keep_blank_values=True),
                    "target": self.path, "headers": {k: v for k, v in self.headers.items()},
                    "body": body, "cookies": cookies,
                }
                if url.path == "/__test/report" and method == "POST":
                    data = body if isinstance(body, dict) else {}
                    platform._add_report({"time": entry["time"], "host": host, "scheme": self.server.scheme,
                                          "name": data.get("name"), "data": data.get("data")})
                    return self._send(Reply(status=204))
                platform._record(entry)
                if url.path == "/__test/harness.js":
                    with open(HARNESS_JS, "rb") as f:
                        return self._send(Reply(raw=f.read(), headers={"Content-Type": "text/javascript"}))
                if url.path == "/__test/flag":
                    with platform._lock:
                        raised = (entry["query"].get("name") or [""])[0] in platform._flags
                    return self._send(Reply(body={"set": raised}))
                if url.path == "/__test/cookies":
                    return self._send(Reply(body=cookies))
                if url.path in API_PATHS and method == "POST":
                    return self._send(platform._next_api_reply(url.path, body))
                if url.path == "/api/sso/session" and method == "GET":
                    return self._send(self._session_page(entry))
                page = platform._find_page(host, url.path)
                if page is None and (url.path == PANEL_PATH or url.path.startswith(PANEL_PATH + "/")):
                    page = Reply(raw=page_shell(DEFAULT_PANEL_SCRIPT, "panel"))
                if page is None:
                    return self._send(Reply(status=404, raw="<!doctype html><title>not found</title>"))
                return self._send(page)

            def _session_page(self, entry):
                with platform._lock:
                    scripted = bool(platform._api.get("/api/sso/session"))
                if scripted:
                    return platform._next_api_reply("/api/sso/session", None)
                ticket = (entry["query"].get("ticket") or [""])[0]
                nxt = (entry["query"].get("next") or ["/"])[0]
                if not nxt.startswith("/") or nxt.startswith("//"):
                    nxt = "/"
                cookie = "%s=s-%d; Path=/; Secure; HttpOnly; SameSite=Lax" % (platform.session_cookie, len(ticket))
                return Reply(status=302, headers={"Location": nxt, "Set-Cookie": cookie})

            def _send(self, reply):
                if reply.hang:
                    # Never answer; hold the connection until the platform stops.
                    platform._stop.wait()
                    self.close_connection = True
                    return
                if reply.delay:
                    if platform._stop.wait(reply.delay):
                        return
                data, ctype = reply.payload()
                self.send_response(reply.status)
                headers = {"Content-Type": ctype, "Cache-Control": "no-store"}
                headers.update(reply.headers)
                for k, v in headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(data)

        return Handler


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


SECRET_HEADERS = ("authorization", "cookie", "set-cookie")
SECRET_KEYS = ("ticket", "token", "refreshToken", "access")


def redact(entry):
    """A request as it may be written to a log: no tokens, tickets or cookies."""
    out = dict(entry)
    out["headers"] = {k: ("<redacted>" if k.lower() in SECRET_HEADERS else v) for k, v in entry["headers"].items()}
    if isinstance(entry.get("body"), dict):
        out["body"] = {k: ("<redacted>" if k in SECRET_KEYS else v) for k, v in entry["body"].items()}
    if "ticket" in entry.get("query", {}):
        out["query"] = dict(entry["query"], ticket=["<redacted>"])
        out["target"] = entry["path"] + "?<redacted>"
    out["cookies"] = {k: "<redacted>" for k in entry.get("cookies", {})}
    return out


def page_shell(script, title="test page"):
    return ("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>%s</title>\n"
            "<script src=\"/__test/harness.js\"></script></head>\n<body>\n<script>\n%s\n</script>\n"
            "</body></html>\n" % (title, script))
