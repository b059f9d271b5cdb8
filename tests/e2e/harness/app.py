"""One run of the application binary inside the sandbox."""

import os
import signal
import subprocess
import time


class App:
    def __init__(self, sandbox, argv, env, name):
        self.sandbox = sandbox
        self.name = name
        self.argv = argv
        self.out_path = os.path.join(sandbox.logs, name + ".stdout")
        self.err_path = os.path.join(sandbox.logs, name + ".stderr")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            # Own process group, so stopping it also stops the web processes it started.
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         cwd=sandbox.home, start_new_session=True)
        self.started = time.monotonic()

    def stdout(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr_lines(self):
        return [line for line in self.stderr().splitlines() if line.strip()]

    def running(self):
        return self.proc.poll() is None

    def exit_code(self):
        return self.proc.poll()

    def wait_exit(self, timeout=10.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s still running after %.1fs" % (self.name, timeout)) from None

    def wait_stderr(self, text, timeout=10.0):
        """Waits until standard error holds text; gives the matching lines."""
        def found():
            lines = [line for line in self.stderr_lines() if text in line]
            return lines or None
        return self.sandbox.wait_for(found, timeout, "%r on %s's stderr" % (text, self.name))

    def expect_running(self):
        if not self.running():
            raise AssertionError("%s exited early with %s; stderr:\n%s" % (self.name, self.exit_code(),
                                                                          tail(self.stderr())))

    def stop(self, grace=3.0):
        if self.proc.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # Whatever it started goes too, also when it exited on its own.
        self._signal_group(signal.SIGKILL)
        if self.proc.poll() is None:
            self.proc.wait()

    def _signal_group(self, sig):
        try:
            os.killpg(self.proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass


def tail(text, lines=40):
    return "\n".join(text.splitlines()[-lines:])
