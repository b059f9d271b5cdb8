"""End-to-end harness: a sandbox (namespaces, hosts, CA, display, keyring, stand-ins) and the
stand-in platform the built application talks to."""
