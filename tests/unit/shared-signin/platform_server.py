#!/usr/bin/env python3
"""A scriptable stand-in for the platform's sign-in API over HTTPS on loopback.

    platform_server.py --cert server.pem --key server.key --dir CONTROL_DIR

Writes the port it listens on to CONTROL_DIR/port. Before every request it reads
CONTROL_DIR/script.json, a map from path to reply:
    {"/api/sso/ticket": {"status": 200, "body": "{...}", "content_type": "application/json",
                         "hang": false, "redirect": null}}
A path not in the script is answered 404. "hang": true accepts the request and never answers;
"stall_body": true sends the head and then nothing; "truncate": true announces more body than
it sends and closes the connection.
Every request is appended to CONTROL_DIR/requests.jsonl as
    {"method", "path", "headers": [[name, value], ...], "body_b64"}.
"""
import argparse
import base64
import http.server
import json
import os
import signal
import socketserver
import ssl
import threading
import time

stopping = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    control_dir = "."

    def log_message(self, *args):
        pass

    def _script(self):
        try:
            with open(os.path.join(self.control_dir, "script.json"), encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def _record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_b64": base64.b64encode(body).decode("ascii"),
        }
        with open(os.path.join(self.control_dir, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self._record(body)
        reply = self._script().get(self.path.split("?")[0])
        if reply is None:
            reply = {"status": 404, "body": "not found", "content_type": "text/plain"}
        if reply.get("hang"):
            while not stopping.wait(0.1):
                pass
            return
        payload = reply.get("body", "").encode("utf-8")
        self.send_response(int(reply.get("status", 200)))
        if reply.get("redirect"):
            self.send_header("Location", reply["redirect"])
        self.send_header("Content-Type", reply.get("content_type", "application/json"))
        extra = 100 if reply.get("truncate") or reply.get("stall_body") else 0
        self.send_header("Content-Length", str(len(payload) + extra))
        self.end_headers()
        self.wfile.write(payload)
        self.wfile.flush()
        if reply.get("stall_body"):
            while not stopping.wait(0.1):
                pass
        if extra:
            self.close_connection = True

    do_POST = _handle
    do_GET = _handle


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--dir", required=True)
    args = parser.parse_args()
    Handler.control_dir = args.dir
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w", encoding="ascii") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    # Never outlive the test process, even when it dies without stopping us.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.05)
    finally:
        stopping.set()
        time.sleep(0.05)


def on_term(*_):
    raise KeyboardInterrupt


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, on_term)
    try:
        main()
    except KeyboardInterrupt:
        stopping.set()
