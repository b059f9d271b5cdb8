#!/usr/bin/env python3
"""Installs the application into a scratch prefix and checks what lands where: the
desktop entry and the metainfo must pass the freedesktop validators without errors, and
every hicolor icon must be a PNG of its directory's size."""
import argparse
import configparser
import os
import shutil
import struct
import subprocess
import sys

APP_ID = "io.vebro.desktop.calvory"
ICON_SIZES = (32, 128, 256, 512)

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def run(cmd):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return proc.returncode, proc.stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--scratch", required=True)
    ap.add_argument("--desktop-file-validate", required=True)
    ap.add_argument("--appstreamcli", required=True)
    ap.add_argument("--with-binary", default="0", help="1 when the build has the binary")
    args = ap.parse_args()

    shutil.rmtree(args.scratch, ignore_errors=True)
    prefix = os.path.join(args.scratch, "usr")
    rc, out = run(["cmake", "--install", args.build_dir, "--prefix", prefix,
                   "--component", "calvory"])
    if rc != 0:
        print(out)
        print("install failed", file=sys.stderr)
        return 1

    share = os.path.join(prefix, "share")
    desktop = os.path.join(share, "applications", APP_ID + ".desktop")
    metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")

    if args.with_binary == "1":
        binary = os.path.join(prefix, "bin", "calvory")
        check(os.path.isfile(binary) and os.access(binary, os.X_OK), "no executable bin/calvory")

    check(os.path.isfile(desktop), "no desktop entry in share/applications")
    if os.path.isfile(desktop):
        rc, out = run([args.desktop_file_validate, desktop])
        check(rc == 0 and "error" not in out, "desktop-file-validate: " + out.strip())
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        with open(desktop, encoding="utf-8") as f:
            entry.read_file(f)
        group = entry["Desktop Entry"]
        check(group.get("Name") == "Calvory", "Name")
        check(group.get("Name[fa]") == "\u06a9\u0627\u0644\u0648\u0631\u06cc", "Name[fa]")
        check(group.get("Exec", "").split() == ["calvory", "%u"], "Exec takes one address")
        check(group.get("StartupWMClass") == "calvory", "StartupWMClass")
        check(group.get("Icon") == APP_ID, "Icon names the installed icons")
        check(bool(group.get("Categories")), "Categories")

    check(os.path.isfile(metainfo), "no metainfo in share/metainfo")
    if os.path.isfile(metainfo):
        rc, out = run([args.appstreamcli, "validate", "--no-net", metainfo])
        check(rc == 0, "appstreamcli validate: " + out.strip())

    for size in ICON_SIZES:
        icon = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
        check(os.path.isfile(icon) and png_size(icon) == (size, size),
              f"hicolor {size}x{size} icon missing or of the wrong size")

    for message in failures:
        print("FAIL: " + message, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
