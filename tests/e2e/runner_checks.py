#!/usr/bin/env python3
"""Checks of the runner itself that need no namespace: where none can be made it fails with a
message (never a silent skip), and an unknown scenario is an error."""

import os
import subprocess
import sys
import tempfile
import unittest

RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run.py")


class RunnerChecks(unittest.TestCase):
    def run_py(self, *args, env=None):
        return subprocess.run([sys.executable, RUN, *args], capture_output=True, text=True, env=env, timeout=60)

    def test_no_namespaces_fails_with_a_reason(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            fake = os.path.join(bin_dir, "unshare")
            with open(fake, "w") as f:
                f.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
            os.chmod(fake, 0o755)
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
            res = self.run_py("harness_sandbox", env=env)
        self.assertEqual(res.returncode, 1)
        self.assertIn("cannot make private namespaces", res.stdout)
        self.assertIn("Operation not permitted", res.stdout)

    def test_unknown_scenario_is_an_error(self):
        res = self.run_py("no_such_scenario")
        self.assertEqual(res.returncode, 1)
        self.assertIn("unknown scenario(s): no_such_scenario", res.stdout)


if __name__ == "__main__":
    unittest.main()
