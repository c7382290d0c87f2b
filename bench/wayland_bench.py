"""The program on Wayland beside a GTK 3 program doing the same on Wayland and beside itself on X11
through XWayland, on sway (headless, one output of 1024 by 768 at scale 1): from its start until
its main window's first picture is on the compositor (start), and from a key that presses Button2
until its message's first picture is there (later clicks). Each round runs every way once, in an
order that turns from round to round:

- wayland: the Wayland backend;
- before (with --before): another build of the program, on Wayland too, to compare builds;
- gtk3 (with --gtk): bench/gtk3_window, the same window, buttons and texts in plain GTK 3, with
  GTK's message dialogs, on Wayland;
- xwayland-warm: the X11 backend (ARRAYS_BACKEND=x11, with DISPLAY and WAYLAND_DISPLAY both set,
  as on a desktop) on XWayland already running;
- xwayland-cold: the same on XWayland that sway starts at its first client, as sway's
  `xwayland enable` does.

The compositor tells the times: sway's IPC reports a window as new once its surface has its
first buffer (its first picture), and as closed once it is gone; the times are taken as those
events arrive here. Every program runs as `nobody`, as sway does, so that XWayland lets it in,
with no session bus and no home. A run's later click is the median of its later clicks; medians
are over the rounds, quartiles beside them, and each way's ratio to the Wayland backend's is a
ratio of medians with a 95 % interval from resampling the paired rounds.

Usage: wayland_bench.py ARRAYS WL_INPUT_DRIVER [ROUNDS] [LATER-CLICKS] [--gtk GTK3_WINDOW]
                        [--before OTHER-ARRAYS] [--ways NAME,...]
"""
import argparse
import json
import os
import queue
import random
import statistics
import subprocess
import sys
import threading
import time
import unittest

parser = argparse.ArgumentParser(description="Start and later clicks on Wayland, beside GTK 3 and XWayland.")
parser.add_argument("arrays")
parser.add_argument("input_driver")
parser.add_argument("rounds", nargs="?", type=int, default=11)
parser.add_argument("clicks", nargs="?", type=int, default=10)
parser.add_argument("--gtk", help="bench/gtk3_window, run beside the program")
parser.add_argument("--before", help="another build of the program, run on Wayland beside it")
parser.add_argument("--ways", help="the ways to run, by name, separated by commas (all of those given, else)")
ARGS = parser.parse_args()
if ARGS.rounds < 2 or ARGS.clicks < 1:
    parser.error("quartiles need 2 rounds or more, and a run 1 later click or more")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "support"))
os.environ["WL_INPUT_DRIVER"] = ARGS.input_driver
from harness import wayland  # noqa: E402  (after the driver is named)
from harness.wayland import KEY_ESCAPE, KEY_SPACE, KEY_TAB, Compositor, Input  # noqa: E402

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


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


class Way:
    """One way of running: which program, and on what."""

    def __init__(self, name, program, xwayland="disable", warm=False, env=None):
        self.name, self.program, self.xwayland, self.warm, self.env = name, program, xwayland, warm, env or {}


def ways():
    arrays = os.path.abspath(ARGS.arrays)
    found = [Way("wayland", arrays)]
    if ARGS.before:
        found.append(Way("before", os.path.abspath(ARGS.before)))
    if ARGS.gtk:
        found.append(Way("gtk3", os.path.abspath(ARGS.gtk), env={"GDK_BACKEND": "wayland"}))
    found.append(Way("xwayland-warm", arrays, xwayland="force", warm=True, env={"ARRAYS_BACKEND": "x11"}))
    found.append(Way("xwayland-cold", arrays, xwayland="enable", env={"ARRAYS_BACKEND": "x11"}))
    if ARGS.ways:
        wanted = ARGS.ways.split(",")
        unknown = set(wanted) - {way.name for way in found}
        if unknown:
            parser.error(f"--ways: {', '.join(sorted(unknown))} is not among {', '.join(way.name for way in found)}")
        if "wayland" not in wanted:
            parser.error("--ways: wayland, the reference of every ratio, must be among them")
        found = [way for way in found if way.name in wanted]
    return found


def one_run(way):
    """(start, median of the later clicks) in milliseconds for one run of a program."""
    holder = unittest.TestCase()
    compositor = Compositor(holder, xwayland=way.xwayland)
    try:
        env = dict(wayland.base_environment(), XDG_RUNTIME_DIR=compositor.runtime, HOME="/nonexistent",
                   WAYLAND_DISPLAY=compositor.socket, **way.env)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if way.xwayland != "disable":
            env["DISPLAY"] = compositor.x_display()
        if way.warm:  # XWayland answering before the program starts
            subprocess.run([*AS_NOBODY, "xdpyinfo"], env=env, check=True, capture_output=True, timeout=30)
        events = Events(compositor)
        keys = Input(holder, compositor)
        time.sleep(0.2)  # the subscription and the input devices settled before the clock starts
        started = time.monotonic()
        program = subprocess.Popen([*AS_NOBODY, way.program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        start = (events.next("new") - started) * 1000
        compositor.window("Form1")
        keys.key(KEY_TAB)  # Button2
        clicks = []
        for _ in range(ARGS.clicks):
            pressed = time.monotonic()
            keys.key(KEY_SPACE)
            clicks.append((events.next("new") - pressed) * 1000)
            keys.key(KEY_ESCAPE)
            events.next("close")
        program.kill()
        program.wait()
        events.close()
        return start, statistics.median(clicks)
    finally:
        holder.doCleanups()


def ratio_interval(mine, reference, draws=2000):
    """The ratio of the medians of paired rounds, and its 95 % interval by resampling the rounds."""
    pick = random.Random(1)
    count = len(mine)
    ratios = []
    for _ in range(draws):
        rounds = [pick.randrange(count) for _ in range(count)]
        ratios.append(statistics.median(mine[i] for i in rounds) / statistics.median(reference[i] for i in rounds))
    ratios.sort()
    return (statistics.median(mine) / statistics.median(reference), ratios[int(draws * 0.025)],
            ratios[int(draws * 0.975) - 1])


def main():
    every = ways()
    starts = {way.name: [] for way in every}
    clicks = {way.name: [] for way in every}
    again = []
    load_before = os.getloadavg()[0]
    for round_number in range(ARGS.rounds):
        turn = every[round_number % len(every):] + every[:round_number % len(every)]
        for way in turn:
            try:
                start, later = one_run(way)
            except (queue.Empty, AssertionError, subprocess.SubprocessError) as failure:
                # Now and then sway stops answering its IPC with XWayland starting (swaymsg's
                # "Unable to receive IPC response"): such a run is run again, and said.
                again.append(f"{way.name}: {failure!r}")
                start, later = one_run(way)
            starts[way.name].append(start)
            clicks[way.name].append(later)
    print(f"{ARGS.rounds} rounds, {ARGS.clicks} later clicks a run; load average {load_before:.1f} before, "
          f"{os.getloadavg()[0]:.1f} after")
    for failed in again:
        print(f"run again after a failure: {failed}")
    print(f"{'':14} {'start, ms':>21} {'/ wayland':>19}   {'later click, ms':>18} {'/ wayland':>19}")
    for way in every:
        row = f"{way.name:14}"
        for figures in (starts, clicks):
            mine, reference = figures[way.name], figures["wayland"]
            quartiles = statistics.quantiles(mine, n=4)
            ratio, low, high = ratio_interval(mine, reference)
            row += (f" {statistics.median(mine):6.1f} ({quartiles[0]:5.1f}-{quartiles[2]:5.1f})"
                    f" {ratio:5.2f} ({low:4.2f}-{high:4.2f})  ")
        print(row.rstrip())


if __name__ == "__main__":
    main()
