"""The sandbox a scenario runs in. Runs inside private mount, network and PID namespaces (run.py
enters them), so every mount, socket and process made here ends with the namespace."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

from . import certs, hosts
from .platform import Platform

STUBS = ("spd-say", "xdg-open")
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
ROOT = "/tmp/e2e"
XKB_CACHE = "/var/lib/xkb"

STUB_TEMPLATE = '''#!%(python)s
# Recording stand-in: appends its argv as one JSON line, then behaves as configured.
import json, os, sys, time
name = os.path.basename(sys.argv[0])
conf = {}
try:
    with open(os.path.join(%(confdir)r, name + ".json")) as f:
        conf = json.load(f)
except OSError:
    pass
with open(os.path.join(%(logdir)r, name + ".jsonl"), "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "time": time.time(), "pid": os.getpid()}) + "\\n")
time.sleep(conf.get("sleep", 0))
sys.exit(conf.get("exit", 0))
'''


def run(cmd, **kw):
    """Runs a setup command; its failure ends the scenario with the command's own words."""
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    if res.returncode != 0:
        raise SandboxError("%s failed (exit %d): %s" % (" ".join(cmd), res.returncode, res.stdout.strip()))
    return res.stdout


class SandboxError(Exception):
    pass


class Sandbox:
    def __init__(self, name, calvory=None, host_display=None, xauthority=None, window_manager=True):
        self.name = name
        self.calvory = calvory
        self.host_display = host_display
        self.xauthority = xauthority
        self.window_manager = window_manager
        self.root = ROOT
        self.logs = os.path.join(ROOT, "logs")
        self.home = os.path.join(ROOT, "home")
        self.runtime = os.path.join(ROOT, "run")
        self.signin_dir = os.path.join(ROOT, "signin")
        self.bin = os.path.join(ROOT, "bin")
        self.stub_conf = os.path.join(ROOT, "stubs")
        self.certs = os.path.join(ROOT, "certs")
        self.procs = []  # (name, Popen), stopped in reverse order
        self.apps = []
        self.platform = None
        self.display = None
        self.bus = None

    # -- setup -----------------------------------------------------------------------------------

    def prepare_system(self, keep=()):
        """First stage, in the namespaces' first process: mounts, network, names and trust.
        `keep`: host directories (the source tree, the build) that must stay reachable when
        they lie under /tmp, which becomes private here."""
        held = []
        if self.host_display:
            # Keep the host's X sockets reachable once /tmp is private.
            held.append("/tmp/.X11-unix")
        for path in keep:
            path = os.path.realpath(path)
            if path == "/tmp" or not path.startswith("/tmp/"):
                continue
            if not any(path == h or path.startswith(h + "/") for h in held):
                held.append(path)
        fds = [(path, os.open(path, os.O_RDONLY | os.O_DIRECTORY)) for path in held]
        run(["mount", "--make-rprivate", "/"])
        run(["mount", "-t", "tmpfs", "-o", "mode=1777", "e2e-tmp", "/tmp"])
        for path, fd in fds:
            os.makedirs(path, exist_ok=True)
            # No canonicalising: the path must stay the descriptor, not the now hidden name.
            run(["mount", "--no-canonicalize", "--bind", "/proc/self/fd/%d" % fd, path], pass_fds=(fd,))
            os.close(fd)
        # The sign-in directory is left for the application to create, with its own modes.
        for d in (self.root, self.logs, self.home, self.bin, self.stub_conf, self.certs):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        if os.path.isdir(XKB_CACHE):
            # Xvfb writes its compiled keymap there; parallel sandboxes must not share it.
            os.makedirs(os.path.join(self.root, "xkb"))
            run(["mount", "--bind", os.path.join(self.root, "xkb"), XKB_CACHE])
        self._network()
        self._hosts()
        self._trust()
        self._stubs()

    def start_session(self):
        """Second stage, inside the private D-Bus session with its keyring: display and platform."""
        self.bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        if not self.bus:
            raise SandboxError("no session bus: the second stage runs under tests/support/keyring-session")
        self.runtime = os.environ.get("XDG_RUNTIME_DIR", self.runtime)
        self._display()
        self.platform = Platform(os.path.join(self.certs, "server.pem"), os.path.join(self.certs, "server.key"),
                                 self.logs)
        self.platform.start()

    def _network(self):
        run(["ip", "link", "set", "lo", "up"])
        # With 127.0.0.1 as the only address, glibc's AI_ADDRCONFIG filter hides IPv4 answers.
        run(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"])

    def _hosts(self):
        path = os.path.join(self.root, "hosts")
        with open(path, "w") as f:
            f.write("127.0.0.1 localhost\n::1 localhost ip6-localhost\n")
            for name in hosts.ALL:
                f.write("127.0.0.1 %s\n" % name)
        run(["mount", "--bind", path, "/etc/hosts"])

    def _trust(self):
        if not os.path.exists(SYSTEM_BUNDLE):
            raise SandboxError("%s is missing: install ca-certificates" % SYSTEM_BUNDLE)
        certs.make(self.certs)
        bundle = os.path.join(self.root, "ca-certificates.crt")
        with open(bundle, "wb") as out:
            with open(SYSTEM_BUNDLE, "rb") as f:
                out.write(f.read().rstrip(b"\n") + b"\n")
            with open(os.path.join(self.certs, "ca.pem"), "rb") as f:
                out.write(f.read())
        run(["mount", "--bind", bundle, SYSTEM_BUNDLE])

    def _stubs(self):
        for name in STUBS:
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(STUB_TEMPLATE % {"python": sys.executable, "confdir": self.stub_conf, "logdir": self.logs})
            os.chmod(path, 0o755)
        # The real programs must not answer in place of a removed stand-in: cover them with an
        # empty file that is not executable.
        blank = os.path.join(self.root, "not-here")
        open(blank, "w").close()
        os.chmod(blank, 0o644)
        seen = set()
        for d in ("/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"):
            for name in STUBS:
                p = os.path.join(d, name)
                if os.path.isfile(p) and os.path.realpath(p) not in seen:
                    seen.add(os.path.realpath(p))
                    run(["mount", "--bind", blank, os.path.realpath(p)])

    def stub(self, name, *, exit=0, sleep=0.0):
        """Sets how a stand-in program behaves from now on."""
        with open(os.path.join(self.stub_conf, name + ".json"), "w") as f:
            json.dump({"exit": exit, "sleep": sleep}, f)

    def remove_stub(self, name):
        """Takes a stand-in off PATH: the program is then absent for the application."""
        os.unlink(os.path.join(self.bin, name))

    def calls(self, name):
        """The argv lists the stand-in program was called with, in the order the caller started
        them. Two programs started back to back may write their lines in either order, but the
        sandbox's own PID namespace hands out process ids in order of creation."""
        try:
            with open(os.path.join(self.logs, name + ".jsonl")) as f:
                entries = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e["argv"] for e in sorted(entries, key=lambda e: e["pid"])]

    def wait_calls(self, name, count=1, timeout=10.0):
        self.wait_for(lambda: len(self.calls(name)) >= count, timeout, "%d call(s) of %s" % (count, name))
        return self.calls(name)

    # -- keyring ---------------------------------------------------------------------------------

    def _secret_tool(self, *args, secret=None):
        return subprocess.run(["secret-tool", *args], input=secret, env=self.base_env(), capture_output=True,
                              text=True, timeout=10)

    @staticmethod
    def _attr_args(attrs):
        return [x for k, v in attrs.items() for x in (k, v)]

    def keyring_store(self, attrs, secret, label="e2e"):
        """Stores an item in the default collection, as another client would."""
        res = self._secret_tool("store", "--label=" + label, *self._attr_args(attrs), secret=secret)
        if res.returncode != 0:
            raise SandboxError("secret-tool store failed: %s" % res.stderr.strip())

    def keyring_lookup(self, attrs):
        """The secret of the item with these attributes, or None when there is none."""
        res = self._secret_tool("lookup", *self._attr_args(attrs))
        return res.stdout if res.returncode == 0 else None

    def keyring_count(self, attrs):
        """How many items carry these attributes (a schema store beside another's leaves two)."""
        res = self._secret_tool("search", "--all", *self._attr_args(attrs))
        return sum(1 for line in (res.stdout + res.stderr).splitlines() if line.startswith("["))

    def keyring_clear(self, attrs):
        self._secret_tool("clear", *self._attr_args(attrs))

    def _display(self):
        if self.host_display:
            self.display = self.host_display
            return
        r, w = os.pipe()
        log = open(os.path.join(self.logs, "xvfb.log"), "w")
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                 "-noreset"], pass_fds=(w,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(("Xvfb", proc))
        try:
            num = self._read_line(r, 10.0, "Xvfb to start")
        except SandboxError as e:
            log.flush()
            with open(os.path.join(self.logs, "xvfb.log")) as f:
                raise SandboxError("%s; its log:\n%s" % (e, f.read()[-2000:])) from None
        self.display = ":" + num
        if self.window_manager:
            # A desktop has one: maximize, full screen and decorations only take effect through it.
            log = open(os.path.join(self.logs, "openbox.log"), "w")
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.base_env(), stdout=log, stderr=log,
                                  stdin=subprocess.DEVNULL)
            self.procs.append(("openbox", wm))
            self.wait_for(self._wm_ready, 10.0, "the window manager (see openbox.log)", step=0.05)

    def _wm_ready(self):
        res = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.base_env(), capture_output=True,
                             text=True)
        return "window id" in res.stdout

    @staticmethod
    def _read_line(fd, timeout, what):
        import select
        buf = b""
        deadline = time.monotonic() + timeout
        try:
            while b"\n" not in buf:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    raise SandboxError("timed out waiting for " + what)
                chunk = os.read(fd, 256)
                if not chunk:
                    raise SandboxError("gave up waiting for %s: it exited" % what)
                buf += chunk
        finally:
            os.close(fd)
        return buf.split(b"\n")[0].decode().strip()

    # -- environment and the application ---------------------------------------------------------

    def base_env(self):
        env = {
            "PATH": self.bin + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "GDK_BACKEND": "x11",
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        return env

    def app_env(self, extra=None):
        env = self.base_env()
        env.update({
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "VEBRO_SIGNIN_DIR": self.signin_dir,
        })
        for k, v in (extra or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def start_app(self, args=(), env=None, name=None):
        """Starts the application with the given arguments; env values of None unset a variable."""
        from .app import App
        if not self.calvory:
            raise SandboxError("no calvory binary given (--calvory)")
        app = App(self, [self.calvory, *args], self.app_env(env), name or "calvory-%d" % (len(self.apps) + 1))
        self.apps.append(app)
        return app

    def run_app(self, args=(), env=None, timeout=15.0):
        """Runs the application to its end (command-line actions); gives (exit code, stdout, stderr)."""
        app = self.start_app(args, env)
        code = app.wait_exit(timeout)
        return code, app.stdout(), app.stderr()

    @staticmethod
    def wait_for(pred, timeout, what, step=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = pred()
            if value:
                return value
            if time.monotonic() >= deadline:
                raise AssertionError("timed out after %.1fs waiting for %s" % (timeout, what))
            time.sleep(step)

    # -- teardown --------------------------------------------------------------------------------

    def teardown(self):
        for app in reversed(self.apps):
            app.stop()
        if self.platform:
            self.platform.stop()
        for name, proc in reversed(self.procs):
            stop_process(proc)

    def keep_logs(self, dest_fd):
        dest = "/proc/self/fd/%d/%s" % (dest_fd, self.name)
        shutil.rmtree(dest, ignore_errors=True)
        shutil.copytree(self.logs, dest)
        return dest


def stop_process(proc, grace=3.0):
    if proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    except ProcessLookupError:
        pass
