#!/usr/bin/env python3
"""Runs end-to-end scenarios, each in its own private mount, network and PID namespace.

  run.py [--calvory PATH] [--keep] [--logs DIR] SCENARIO...
      runs scenarios by name (files in scenarios/) or path; exit 0 passed, 77 skipped, 1 failed
  run.py --all [--calvory PATH]
      runs every scenario, one after the other (CTest runs them in parallel)
  run.py --list
      lists the scenarios

Needs root or unprivileged user namespaces (unshare --user --map-root-user)."""

import argparse
import ctypes
import importlib.util
import os
import signal
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # leave no caches in the source tree

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios")
SKIP = 77


def scenario_names():
    return sorted(f[:-3] for f in os.listdir(SCENARIOS) if f.endswith(".py") and not f.startswith("_"))


def namespace_command():
    cmd = ["unshare", "--mount", "--net", "--pid", "--fork", "--kill-child", "--mount-proc"]
    if os.geteuid() != 0:
        cmd[1:1] = ["--user", "--map-root-user"]
    return cmd


def check_namespaces():
    cmd = namespace_command() + ["true"]
    try:
        res = subprocess.run(cmd, capture_output=True, text=True)
    except FileNotFoundError:
        return "unshare is not installed (package util-linux)"
    if res.returncode != 0:
        how = "as root" if os.geteuid() == 0 else "with unprivileged user namespaces"
        return ("cannot make private namespaces %s: %s\n  (%s)\nThe end-to-end tests need root or user "
                "namespaces (sysctl kernel.unprivileged_userns_clone=1, or a container started with "
                "--privileged or CAP_SYS_ADMIN)." % (how, res.stderr.strip() or "exit %d" % res.returncode,
                                                     " ".join(cmd)))
    return None


def die_with_parent():
    # When this runner is killed (a CTest time-out), unshare and with it the namespace go too.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run_forwarding(cmd, forward, **kw):
    """Runs cmd to its end. Ctrl-C or SIGTERM here goes on as forward(proc): the scenario then
    tears down in order instead of being cut off."""
    proc = subprocess.Popen(cmd, **kw)  # started first: an ignored signal would be inherited

    interrupted = []

    def handler(signum, frame):
        interrupted.append(signum)
        forward(proc)

    old = {sig: signal.signal(sig, handler) for sig in (signal.SIGINT, signal.SIGTERM)}
    try:
        return proc.wait(), bool(interrupted)
    finally:
        for sig, h in old.items():
            signal.signal(sig, h)


def terminate_namespace(unshare):
    """SIGTERM to the namespace's first process, the child of unshare (which ignores signals)."""
    try:
        with open("/proc/%d/task/%d/children" % (unshare.pid, unshare.pid)) as f:
            for pid in f.read().split():
                os.kill(int(pid), signal.SIGTERM)
    except (OSError, ValueError):
        pass


def terminate_all(proc):
    # As the namespace's first process, kill(-1) reaches every other process in it.
    try:
        os.kill(-1, signal.SIGTERM)
    except ProcessLookupError:
        pass


def reap_all(timeout):
    """Waits for every process left in the namespace (orphans become ours) up to timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            time.sleep(0.05)


def run_outer(args):
    names = args.scenarios
    unknown = [n for n in names if n not in scenario_names() and not n.endswith(".py")]
    if unknown:
        print("unknown scenario(s): %s\nknown: %s" % (", ".join(unknown), ", ".join(scenario_names())))
        return 1
    problem = check_namespaces()
    if problem:
        print("e2e: FAILED: " + problem)
        return 1
    keep = None
    if args.keep:
        keep = os.path.abspath(args.logs)
        os.makedirs(keep, exist_ok=True)
    worst = 0
    for name in names:
        if name.endswith(".py"):
            name = os.path.abspath(name)
        inner = [sys.executable, os.path.abspath(__file__), "--inner", name]
        if args.calvory:
            inner += ["--calvory", os.path.abspath(args.calvory)]
        if keep:
            inner += ["--keep", "--logs", keep]
        if args.host_display:
            inner += ["--host-display"]
        t0 = time.monotonic()
        code, interrupted = run_forwarding(namespace_command() + inner, terminate_namespace,
                                           preexec_fn=die_with_parent)
        verdict = {0: "passed", SKIP: "skipped"}.get(code, "FAILED (exit %d)" % code)
        if interrupted:
            verdict = "stopped by a signal"
        print("e2e: %s %s in %.1fs" % (os.path.basename(name), verdict, time.monotonic() - t0), flush=True)
        if code not in (0, SKIP):
            worst = 1
        elif code == SKIP and worst == 0 and len(names) == 1:
            worst = SKIP
    return worst


def scenario_path(name):
    """A name from scenarios/, or the path of a scenario file elsewhere (the demo)."""
    return os.path.abspath(name) if name.endswith(".py") else os.path.join(SCENARIOS, name + ".py")


def load(name):
    path = scenario_path(name)
    spec = importlib.util.spec_from_file_location("scenario_" + os.path.basename(path)[:-3], path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


KEYRING_MODES = {"unlocked": [], "locked": ["--locked"], "none": ["--no-service"]}


def run_inner(args):
    """First stage, the namespaces' first process: prepares the system side, then runs the second
    stage inside a private D-Bus session with a keyring, and keeps the logs when asked."""
    sys.path.insert(0, HERE)
    from harness.sandbox import Sandbox

    keep_fd = None
    if args.keep:
        # Opened before /tmp is replaced, so a directory under /tmp stays reachable.
        keep_fd = os.open(args.logs, os.O_RDONLY | os.O_DIRECTORY)
    module = load(args.inner)
    keyring = getattr(module, "KEYRING", "unlocked")
    if keyring not in KEYRING_MODES:
        print("e2e: %s: KEYRING must be one of %s" % (args.inner, ", ".join(KEYRING_MODES)))
        return 1
    host_display = os.environ.get("DISPLAY") if args.host_display else None
    xauth = None
    if host_display:
        if not host_display.startswith(":"):
            print("e2e: DISPLAY=%s is not a local display; the sandbox has no network: use --xvfb" % host_display)
            return 1
        # Read now: the file may live under /tmp, which the sandbox replaces.
        try:
            with open(os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority"), "rb") as f:
                xauth = f.read()
        except OSError:
            pass
    s = Sandbox(os.path.basename(args.inner).removesuffix(".py"), host_display=host_display)
    try:
        keep = [os.path.dirname(os.path.dirname(HERE))]
        if args.calvory:
            keep.append(os.path.dirname(os.path.abspath(args.calvory)))
        s.prepare_system(keep=keep)
    except Exception as e:
        print("e2e: %s: cannot prepare the sandbox: %s" % (args.inner, e))
        return 1
    if xauth is not None:
        xauth_path = os.path.join(s.root, "Xauthority")
        with open(os.open(xauth_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as f:
            f.write(xauth)
    second = [os.path.join(HERE, "..", "support", "keyring-session"), *KEYRING_MODES[keyring], "--",
              sys.executable, os.path.abspath(__file__), "--session", args.inner]
    if args.calvory:
        second += ["--calvory", args.calvory]
    if host_display:
        second += ["--display", host_display]
        if xauth is not None:
            second += ["--xauthority", xauth_path]
    code, _ = run_forwarding(second, terminate_all)
    reap_all(10.0)
    if keep_fd is not None:
        print("e2e: logs kept in %s" % s.keep_logs(keep_fd).replace("/proc/self/fd/%d" % keep_fd, args.logs))
    sys.stdout.flush()
    return code


def run_session(args):
    """Second stage: display, stand-in platform, the scenario itself, teardown."""
    sys.path.insert(0, HERE)
    from harness.app import tail
    from harness.sandbox import Sandbox
    from harness.scenario import Skip

    def interrupted(signum, frame):
        # Once: the teardown that follows must not be cut short by the next signal.
        for sig in (signal.SIGINT, signal.SIGTERM):
            signal.signal(sig, signal.SIG_IGN)
        raise KeyboardInterrupt("signal %d" % signum)

    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, interrupted)
    name = args.session
    module = load(name)
    if getattr(module, "NEEDS_APP", True) and not args.calvory:
        print("e2e: %s needs the application: pass --calvory PATH" % name)
        return 1
    s = Sandbox(os.path.basename(name).removesuffix(".py"), calvory=args.calvory, host_display=args.display,
                xauthority=args.xauthority, window_manager=getattr(module, "WINDOW_MANAGER", True))
    code = 1
    try:
        s.start_session()
        module.run(s)
        code = 0
    except Skip as e:
        print("e2e: %s SKIPPED: %s" % (name, e))
        code = SKIP
    except AssertionError as e:
        print("e2e: %s: check failed: %s" % (name, e))
        traceback.print_tb(e.__traceback__, limit=-3, file=sys.stdout)
    except BaseException as e:  # a broken sandbox or scenario is a failure in its own words
        print("e2e: %s: error: %s: %s" % (name, type(e).__name__, e))
        traceback.print_exc(file=sys.stdout)
    finally:
        try:
            s.teardown()
        except Exception as e:
            print("e2e: teardown: %s" % e)
            code = code or 1
    if code == 1:
        for app in s.apps:
            print("---- %s %s (exit %s), stderr tail:\n%s" % (app.name, " ".join(app.argv[1:]), app.exit_code(),
                                                             tail(app.stderr())))
        if s.platform:
            print("---- platform requests: %s" % ["%s %s://%s%s" % (r["method"], r["scheme"], r["host"], r["path"])
                                                  for r in s.platform.requests()][-20:])
            print("---- page reports: %s" % [(r["host"], r["name"], r["data"]) for r in s.platform.reports()][-10:])
    sys.stdout.flush()
    return code


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scenarios", nargs="*", help="scenario names (files in scenarios/ without .py)")
    p.add_argument("--calvory", help="the application binary to test")
    p.add_argument("--keep", action="store_true", help="keep each scenario's logs in LOGS/SCENARIO")
    p.add_argument("--logs", default=os.path.join(HERE, "..", "..", "build", "e2e-logs"),
                   help="where --keep puts the logs (default build/e2e-logs in the source tree)")
    p.add_argument("--list", action="store_true", help="list the scenarios")
    p.add_argument("--all", action="store_true", help="run every scenario, one after the other")
    p.add_argument("--host-display", action="store_true", help="show the windows on $DISPLAY, not a private Xvfb")
    p.add_argument("--inner", help=argparse.SUPPRESS)
    p.add_argument("--session", help=argparse.SUPPRESS)
    p.add_argument("--display", help=argparse.SUPPRESS)
    p.add_argument("--xauthority", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.list:
        for n in scenario_names():
            doc = " ".join((load(n).__doc__ or "").strip().split("\n\n")[0].split())
            print("%-30s %s" % (n, doc))
        return 0
    if args.inner:
        return run_inner(args)
    if args.session:
        return run_session(args)
    if args.all:
        args.scenarios = scenario_names()
    if not args.scenarios:
        p.error("name one or more scenarios (--list shows them) or give --all")
    return run_outer(args)


if __name__ == "__main__":
    sys.exit(main())
