"""The program on Wayland beside itself on X11 through XWayland, on sway (headless, one output of
1024 by 768 at scale 1): from its start until its main window's first picture is on the
compositor (start), and from a key that presses Button2 until its message's first picture is
there (later clicks). Three ways, each round all three in turn:

- wayland: the Wayland backend;
- xwayland-warm: the X11 backend on XWayland already running;
- xwayland-cold: the X11 backend on XWayland that sway starts at its first client, as sway's
  `xwayland enable` does.

The compositor tells the times: sway's IPC reports a window as new once its surface has its
first buffer (its first picture), and as closed once it is gone; the times are taken as those
events arrive here. The program runs as `nobody`, as sway does, so that XWayland lets it in.

Usage: wayland_bench.py ARRAYS WL_INPUT_DRIVER [ROUNDS] [LATER-CLICKS]
"""
import json
import os
import queue
import statistics
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "support"))
os.environ["WL_INPUT_DRIVER"] = sys.argv[2]
from harness import wayland  # noqa: E402  (after the driver is named)
from harness.wayland import KEY_ESCAPE, KEY_SPACE, KEY_TAB, Compositor, Input  # noqa: E402

ARRAYS = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 11
CLICKS = int(sys.argv[4]) if len(sys.argv) > 4 else 10


class Events:
    """sway's window events as they arrive, each with the time it came."""

    def __init__(self, compositor):
        self.process = subprocess.Popen(["swaymsg", "-t", "subscribe", "-m", '["window"]'], env=compositor.env,
                                        stdout=subprocess.PIPE, text=True)
        self.arrived = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.arrived.put((time.monotonic(), json.loads(line)))

    def next(self, change, timeout=30):
        """The time of the next event of `change` ("new", "close")."""
        deadline = time.monotonic() + timeout
        while True:
            at, event = self.arrived.get(timeout=max(0.1, deadline - time.monotonic()))
            if event.get("change") == change:
                return at

    def close(self):
        self.process.kill()
        self.process.wait()


def one_run(kind):
    """(start, [later clicks]) in milliseconds for one run of the program."""
    holder = unittest.TestCase()
    compositor = Compositor(holder, xwayland={"wayland": "disable", "xwayland-warm": "force",
                                              "xwayland-cold": "enable"}[kind])
    try:
        env = dict(wayland.base_environment(), XDG_RUNTIME_DIR=compositor.runtime, HOME="/nonexistent")
        if kind == "wayland":
            env["WAYLAND_DISPLAY"] = compositor.socket
        else:
            env["DISPLAY"] = compositor.x_display()
            if kind == "xwayland-warm":  # XWayland answering before the program starts
                subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "xdpyinfo"],
                               env=env, check=True, capture_output=True, timeout=30)
        events = Events(compositor)
        keys = Input(holder, compositor)
        time.sleep(0.2)  # the subscription and the input devices settled before the clock starts
        started = time.monotonic()
        program = subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", ARRAYS],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = (events.next("new") - started) * 1000
        compositor.window("Form1")
        keys.key(KEY_TAB)  # Button2
        clicks = []
        for _ in range(CLICKS):
            pressed = time.monotonic()
            keys.key(KEY_SPACE)
            clicks.append((events.next("new") - pressed) * 1000)
            keys.key(KEY_ESCAPE)
            events.next("close")
        program.kill()
        program.wait()
        events.close()
        return start, clicks
    finally:
        holder.doCleanups()


def main():
    kinds = ["wayland", "xwayland-warm", "xwayland-cold"]
    starts = {kind: [] for kind in kinds}
    clicks = {kind: [] for kind in kinds}
    again = []
    for round_number in range(ROUNDS):
        turn = kinds[round_number % 3:] + kinds[:round_number % 3]
        for kind in turn:
            try:
                start, later = one_run(kind)
            except (queue.Empty, AssertionError, subprocess.SubprocessError) as failure:
                # Now and then sway stops answering its IPC with XWayland starting (swaymsg's
                # "Unable to receive IPC response"): such a run is run again, and said.
                again.append(f"{kind}: {failure!r}")
                start, later = one_run(kind)
            starts[kind].append(start)
            clicks[kind].extend(later)
    print(f"{ROUNDS} rounds, {CLICKS} later clicks a run; load average {os.getloadavg()[0]:.1f}")
    for failed in again:
        print(f"run again after a failure: {failed}")
    print(f"{'':15} {'start median':>13} {'quartiles':>15} {'later click median':>19} {'quartiles':>15}")
    for kind in kinds:
        s, c = starts[kind], clicks[kind]
        sq, cq = statistics.quantiles(s, n=4), statistics.quantiles(c, n=4)
        print(f"{kind:15} {statistics.median(s):10.1f} ms {sq[0]:6.1f}-{sq[2]:6.1f} ms "
              f"{statistics.median(c):16.1f} ms {cq[0]:6.1f}-{cq[2]:6.1f} ms")


if __name__ == "__main__":
    main()
