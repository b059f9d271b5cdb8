"""The platform's names, from the build's settings (CMake passes them to the runner)."""

import os

DOMAIN = os.environ.get("VEBRO_PLATFORM_DOMAIN", "vebro.io")
APP = os.environ.get("VEBRO_APP_HOST", "app." + DOMAIN)
SECOND = os.environ.get("VEBRO_SECOND_HOST", "www." + DOMAIN)
SUB = "x.y." + DOMAIN  # a deeper subdomain of the platform
OTHER_SUB = "other." + DOMAIN
EVIL = "evil-" + DOMAIN  # ends like the platform domain but is not under it
FOREIGN = "other.example"

ALL = tuple(dict.fromkeys((APP, SECOND, DOMAIN, SUB, OTHER_SUB, EVIL, FOREIGN)))

PANEL_PATH = "/app/calvory"
BUILTIN_START = "https://%s%s?standalone=1&sv=1.0.0.2" % (APP, PANEL_PATH)

# The shared sign-in's keyring entry, as every platform desktop application finds it.
SIGNIN_ENTRY = {"service": ".".join(reversed(DOMAIN.split("."))) + ".desktop.signin", "username": "shared",
                "target": "default"}
