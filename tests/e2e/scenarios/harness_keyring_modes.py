"""KEYRING = "locked": the Secret Service answers but its default collection is locked."""

import subprocess

from harness.scenario import check, equal

NEEDS_APP = False
KEYRING = "locked"


def run(s):
    env = s.base_env()
    owner = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.secrets"], env=env, capture_output=True, text=True)
    check("boolean true" in owner.stdout, "the Secret Service is on the bus")
    locked = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                             "/org/freedesktop/secrets/collection/login", "--method",
                             "org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection", "Locked"],
                            env=env, capture_output=True, text=True, timeout=10)
    equal(locked.stdout.strip(), "(<true>,)", "Locked property of the login collection")
