"""A throwaway CA and server certificate for the stand-in platform's names."""

import os
import subprocess

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
TESTCA = os.path.join(REPO, "tests", "support", "testca")


def make(out):
    """Writes out/ca.pem, out/server.pem and out/server.key with the suite's shared test CA tool."""
    res = subprocess.run([TESTCA, out], capture_output=True, text=True)
    if res.returncode != 0:
        raise RuntimeError("tests/support/testca failed: %s" % (res.stderr or res.stdout).strip())
    for f in ("ca.pem", "server.pem", "server.key"):
        if not os.path.isfile(os.path.join(out, f)):
            raise RuntimeError("tests/support/testca left no %s" % f)
