"""What scenarios use besides the sandbox: checks and skips."""


class Skip(Exception):
    """Raised by a scenario that cannot run yet; the message names the reason."""


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def equal(actual, expected, what):
    if actual != expected:
        raise AssertionError("%s: expected %r, got %r" % (what, expected, actual))


def refused_by_acl(result, command):
    """A call result {ok, value|error} that the access table refused."""
    got = {k: result.get(k) for k in ("ok", "error")} if isinstance(result, dict) else result
    equal(got, {"ok": False, "error": "Command %s not allowed by ACL" % command}, "reply to " + command)
