"""Speech through the real spd-say and speech-dispatcher (its dummy voice on a silent ALSA
device): the page's speech commands run it without an error."""

import json
import os
import signal
import subprocess
import sys

from harness import hosts
from harness.scenario import Skip, equal

REAL = "/usr/bin/spd-say"

# Runs the real program with the arguments it was given and notes how it ended.
WRAPPER = '''#!%(python)s
import json, subprocess, sys
res = subprocess.run([%(real)r, *sys.argv[1:]], stdin=subprocess.DEVNULL, capture_output=True, text=True)
with open(%(log)r, "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "rc": res.returncode, "stderr": res.stderr}) + "\\n")
sys.exit(res.returncode)
'''

PAGE = """
T.step("speech", async () => ({
  available: await T.call("tts_available"),
  speak: await T.call("tts_speak", {text: "hello from the panel", lang: "en-US", rate: 1.5}),
  stop: await T.call("tts_stop"),
}));
"""


def unhide_real_program(s):
    """The sandbox covers the real program with an empty file; uncover it."""
    if not os.path.isfile(REAL):
        raise Skip("%s is not installed (package speech-dispatcher)" % REAL)
    res = subprocess.run(["umount", os.path.realpath(REAL)], capture_output=True, text=True)
    if res.returncode != 0 or not os.access(REAL, os.X_OK):
        raise Skip("cannot uncover %s in the sandbox: %s" % (REAL, res.stderr.strip()))


def silent_audio(s):
    """speech-dispatcher's dummy voice plays through ALSA; with no sound card here it gets the
    null device, so the whole chain runs without a speaker."""
    with open(os.path.join(s.home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    conf = os.path.join(s.home, ".config", "speech-dispatcher")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "alsa"\nAudioALSADevice "default"\nDefaultModule dummy\n'
                'AddModule "dummy" "sd_dummy" "dummy.conf"\n')


def stop_dispatcher(s):
    """The daemon spd-say spawned would otherwise outlive the scenario by its idle time-out."""
    pidfile = os.path.join(s.runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
    try:
        with open(pidfile) as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass


def run(s):
    unhide_real_program(s)
    silent_audio(s)
    log = os.path.join(s.logs, "spd-say-real.jsonl")
    probe = subprocess.run([REAL, "-C"], env=dict(s.base_env(), PATH="/usr/bin:/bin"), capture_output=True,
                           text=True, timeout=20)
    if probe.returncode != 0:
        stop_dispatcher(s)
        raise Skip("the real spd-say cannot run in the sandbox: %s" % (probe.stderr.strip() or probe.returncode))
    wrapper = os.path.join(s.bin, "spd-say")
    with open(wrapper, "w") as f:
        f.write(WRAPPER % {"python": sys.executable, "real": REAL, "log": log})
    os.chmod(wrapper, 0o755)

    s.platform.page(hosts.PANEL_PATH, host=hosts.APP, script=PAGE)
    app = s.start_app(env={"VEBRO_SHARED_SIGNIN": "0"})
    try:
        got = s.platform.wait_report("speech", timeout=15)
        equal(got, {"available": {"ok": True, "value": True}, "speak": {"ok": True, "value": None},
                    "stop": {"ok": True, "value": None}}, "speech commands")

        def runs():
            try:
                with open(log) as f:
                    return [json.loads(line) for line in f if line.strip()]
            except FileNotFoundError:
                return []
        # Stop before the text, the text (not waited for by the application), then tts_stop.
        done = s.wait_for(lambda: len(runs()) >= 3 and runs(), 10, "three runs of the real spd-say")
        spoken = [r for r in done if r["argv"] != ["-C"]]
        equal([r["argv"] for r in spoken], [["-r", "50", "-l", "en", "--", "hello from the panel"]], "spoken text")
        equal([(r["rc"], r["stderr"]) for r in done], [(0, "")] * 3, "exit status and errors of the real spd-say")
        app.expect_running()
    finally:
        app.stop()
        stop_dispatcher(s)
