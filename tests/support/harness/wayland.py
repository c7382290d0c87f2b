"""A Wayland session for the tests: sway, headless, with a runtime folder of its own, as the
unprivileged user `nobody` where the tests run as root (sway refuses to run as root); the
program under test runs as the test's own user and reaches it through the socket's full path.
Input comes from the tests' own virtual keyboard and pointer (wl_input_driver), pictures from
grim, the clipboard through wl-clipboard. weston serves where a compositor without a desktop
shell is wanted.

`Desktop` is a compositor with input on it; `Program` the program on one, its windows found by
title in sway's tree (each message a window of its own, told apart by sway's id), its buttons
where the library lays them out at the compositor's 96 logical pixels per inch (harness.layout),
its messages read as a person copies them (Ctrl+C, then the clipboard)."""
import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import time

from . import processes
from .layout import UNIT1
from .programs import ARRAYS, BUILD_DIR
from .waiting import DEADLINE, wait_until

INPUT_DRIVER = os.environ.get("WL_INPUT_DRIVER", os.path.join(BUILD_DIR, "bin", "wl_input_driver"))
# evdev key codes, as the virtual keyboard sends them.
KEY_ESCAPE, KEY_TAB, KEY_ENTER, KEY_SPACE, KEY_SHIFT, KEY_CONTROL, KEY_C, KEY_INSERT = 1, 15, 28, 57, 42, 29, 46, 110
# The modifiers' bits in the "us" keymap.
SHIFT_MASK, CONTROL_MASK = 1, 4
# Keys by their X names (as xdotool takes them), for the keys the tests type.
KEY_CODES = {"Escape": KEY_ESCAPE, "Tab": KEY_TAB, "Return": KEY_ENTER, "space": KEY_SPACE, "c": KEY_C,
             "Insert": KEY_INSERT, "q": 16, "KP_Enter": 96, "Up": 103, "Down": 108, "Prior": 104, "Next": 109,
             "Home": 102, "End": 107}
MODIFIERS = {"shift": (KEY_SHIFT, SHIFT_MASK), "ctrl": (KEY_CONTROL, CONTROL_MASK)}
# The logical pixels per inch of every compositor: what the program lays its windows out at.
LOGICAL_DPI = 96

# What the program and the tools must not inherit from the session the tests run in.
_OUTSIDE = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SWAYSOCK", "ARRAYS_BACKEND")


def base_environment():
    return {k: v for k, v in os.environ.items() if k not in _OUTSIDE}


class Compositor:
    """A compositor of its own for a test (sway, unless `weston` is given), stopped by cleanup."""

    def __init__(self, test, width=1024, height=768, scale=1, weston_shell=None, xwayland="disable"):
        """`width` by `height` is the output's mode, in its pixels; `scale` its scale; `xwayland`
        sway's setting for XWayland ("enable" starts it at its first client, "force" at once)."""
        self.folder = tempfile.mkdtemp(prefix="arrays-wayland-")
        test.addCleanup(shutil.rmtree, self.folder, True)
        os.chmod(self.folder, 0o755)
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        # sway refuses to run as root: as root, the compositor runs as nobody, in a runtime folder
        # of nobody's; otherwise as the test's own user. The change of user clears the signal the
        # harness's processes get when it ends: setpriv sets it again as the compositor's, so that
        # a harness killed at a timeout leaves none.
        as_user = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
            as_user = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups",
                       "--pdeathsig=KILL"]
        # The layout's size, in logical pixels: where the pointer is placed.
        self.width, self.height = width // scale, height // scale
        env = dict(base_environment(), XDG_RUNTIME_DIR=self.runtime, HOME=self.folder)
        if weston_shell is None:
            config = os.path.join(self.folder, "sway.config")
            with open(config, "w") as file:
                file.write(f"output HEADLESS-1 mode {width}x{height} scale {scale}\n"
                           f"xwayland {xwayland}\n"
                           # The X display XWayland serves, told in the runtime folder.
                           "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/x-display\"'\n")
            os.chmod(config, 0o644)
            env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
            command = ["sway", "--config", config]
        else:
            command = ["weston", "--backend=headless-backend.so", f"--shell={weston_shell}",
                       "--socket=wayland-1", f"--width={width}", f"--height={height}", "--no-config"]
        self.log = open(os.path.join(self.folder, "compositor.log"), "w")
        self.process = processes.start(
            [*as_user, *command],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        test.addCleanup(self.stop)
        self.socket = os.path.join(self.runtime, "wayland-1")
        wait_until(lambda: os.path.exists(self.socket) or self.process.poll() is not None, timeout=30,
                   what="the compositor's socket")
        if self.process.poll() is not None:
            raise AssertionError(f"the compositor ended at its start: {self.log_text()}")
        # For the program, a client of the test's own user: the socket by its full path.
        self.env = dict(base_environment(), WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime)
        if weston_shell is None:
            wait_until(self._ipc_socket, timeout=30, what="sway's IPC socket")
            self.env["SWAYSOCK"] = self._ipc_socket()

    def _ipc_socket(self):
        names = [name for name in os.listdir(self.runtime) if name.startswith("sway-ipc")]
        return os.path.join(self.runtime, names[0]) if names else None

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as file:
            return file.read()[-2000:]

    def stop(self):
        processes.end(self.process)
        self.log.close()

    def windows(self):
        """The windows sway shows: each one's sway id, title, app_id, whether it has the keyboard, and
        its content's rectangle in the layout (logical pixels)."""
        tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], env=self.env, capture_output=True,
                                         text=True, timeout=30, check=True).stdout)
        found = []

        def walk(node):
            if node.get("app_id") is not None or node.get("window_properties") is not None:  # or XWayland's
                rect, inner = node["rect"], node["window_rect"]
                deco = node.get("deco_rect") if node.get("deco_rect", {}).get("height") else rect
                found.append({"id": node["id"], "title": node.get("name"), "app_id": node["app_id"], "focused": node["focused"],
                              "x": rect["x"] + inner["x"], "y": rect["y"] + inner["y"],
                              "width": inner["width"], "height": inner["height"],
                              # The frame sway draws around the content: its border, and above
                              # it the title bar (deco_rect, on the layout, for a floating window).
                              "outer_x": rect["x"], "outer_y": min(rect["y"], deco["y"]), "outer_width": rect["width"],
                              "outer_height": rect["y"] + rect["height"] - min(rect["y"], deco["y"])})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(tree)
        return found

    def x_display(self):
        """The X display sway's XWayland serves (sway's children are told it as DISPLAY)."""
        told = os.path.join(self.runtime, "x-display")

        def read():
            if not os.path.exists(told):
                return None
            with open(told) as file:
                return file.read().strip() or None
        return wait_until(read, timeout=30, what="the X display of XWayland")

    def command(self, *words):
        subprocess.run(["swaymsg", *words], env=self.env, check=True, capture_output=True, timeout=30)

    def window(self, title, timeout=15, settle=0.25):
        """The window titled `title`, once sway shows it and has left it where it is for `settle`
        seconds: sway places a new window, and a loaded client acknowledges the place late."""
        seen = {"window": None, "since": 0.0}

        def settled():
            window = next((w for w in self.windows() if w["title"] == title), None)
            now = time.monotonic()
            if window != seen["window"]:
                seen.update(window=window, since=now)
                return None
            return window if window is not None and now - seen["since"] >= settle else None
        return wait_until(settled, timeout=timeout, what=lambda: f"a window \"{title}\" (there are {self.windows()})")

    def windows_titled(self, title):
        return [w for w in self.windows() if w["title"] == title]

    def focus(self, window_id):
        """Gives the window of sway id `window_id` the keyboard, as a click on its frame would, and
        waits until sway says it has it."""
        self.command(f"[con_id={window_id}]", "focus")
        wait_until(lambda: any(w["id"] == window_id and w["focused"] for w in self.windows()),
                   what=lambda: f"the window {window_id} to have the keyboard: {self.windows()}")

    def close_request(self, window_id):
        """Asks the window of sway id `window_id` to close, as a close box does: sway's kill
        (xdg_toplevel.close)."""
        self.command(f"[con_id={window_id}]", "kill")

    def clipboard(self):
        """What the clipboard holds now, as text (wl-paste, through the compositor's data control)."""
        result = subprocess.run(["wl-paste", "--no-newline"], env=self.env, capture_output=True, timeout=30)
        return result.stdout.decode() if result.returncode == 0 else None

    def clear_clipboard(self):
        """Empties the clipboard, and returns once it is empty."""
        subprocess.run(["wl-copy", "--clear"], env=self.env, check=True, capture_output=True, timeout=30)
        wait_until(lambda: not self.clipboard(), what="the clipboard to be empty")

    def picture(self, x, y, width, height):
        """The output's pixels in a rectangle of the layout (logical pixels, at scale 1): rows of
        RGB bytes."""
        shot = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"], env=self.env,
                              check=True, timeout=30, capture_output=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", shot)
        w, h = int(header.group(1)), int(header.group(2))
        data = shot[header.end():]
        return [data[row * 3 * w:(row + 1) * 3 * w] for row in range(h)]

    def picture_of(self, window):
        """The pixels of a window's content (from windows())."""
        return self.picture(window["x"], window["y"], window["width"], window["height"])

    def screenshot(self, path, scale=None):
        """The whole output, at its buffer's pixels (or at `scale` of them)."""
        command = ["grim"] + (["-s", str(scale)] if scale is not None else []) + [path]
        subprocess.run(command, env=self.env, check=True, timeout=30, capture_output=True)
        return path


class Input:
    """The tests' virtual keyboard and pointer on a compositor's seat, for the test's duration."""

    def __init__(self, test, compositor):
        self.compositor = compositor
        self.process = processes.start([INPUT_DRIVER], env=compositor.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.close)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the input driver did not start")

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise AssertionError(f"the input driver failed at \"{command}\"")

    def keys(self, *names):
        """Types keys by their X names, with "ctrl+" and "shift+" before a name held with it."""
        for name in names:
            *held, key = name.split("+")
            self.key(KEY_CODES[key], shift="shift" in held, control="ctrl" in held)

    def hold(self, name):
        """Puts the key named `name` down (without modifiers) until release() is given the same."""
        self.send(f"down {KEY_CODES[name]}")

    def release(self, name):
        self.send(f"up {KEY_CODES[name]}")

    def wheel(self, x, y, steps):
        """The pointer to (x, y) of the layout, and the wheel turned by `steps` notches there."""
        self.send(f"move {x} {y} {self.compositor.width} {self.compositor.height}")
        self.send(f"wheel {steps}")

    def key(self, code, shift=False, control=False):
        held = [(KEY_SHIFT, SHIFT_MASK)] * shift + [(KEY_CONTROL, CONTROL_MASK)] * control
        for modifier, _ in held:
            self.send(f"down {modifier}")
        if held:
            self.send(f"mods {sum(mask for _, mask in held)}")
        self.send(f"down {code}")
        self.send(f"up {code}")
        for modifier, _ in held:
            self.send(f"up {modifier}")
        if held:
            self.send("mods 0")

    def click(self, x, y):
        self.send(f"move {x} {y} {self.compositor.width} {self.compositor.height}")
        self.send("press")
        self.send("release")

    def drag(self, start, end):
        """The left button pressed at `start` (x, y of the layout), the pointer moved to `end`
        with it held, and released there."""
        self.send(f"move {start[0]} {start[1]} {self.compositor.width} {self.compositor.height}")
        self.send("press")
        self.send(f"move {end[0]} {end[1]} {self.compositor.width} {self.compositor.height}")
        self.send("release")

    def close(self):
        processes.end(self.process)


class Desktop:
    """A compositor of the test's own (harness.wayland.Compositor's options) with the tests' keyboard
    and pointer on it, both ended by cleanup."""

    def __init__(self, test, **options):
        self.compositor = Compositor(test, **options)
        self.input = Input(test, self.compositor)


class Program:
    """The program on a compositor, ended by cleanup (with whatever it started: it runs in a group
    of its own). `form` is its main window's layout, `main_title` that window's title (the form's
    caption by default; None where none is expected); `title` its messages'; `input` the
    keyboard and pointer (an Input) that read and dismiss them. With `wait_main`
    (and a main title), the object is made once sway shows the main window; `main` is that
    window (as Compositor.windows() gives it)."""

    def __init__(self, test, compositor, args=(), env=None, binary=ARRAYS, form=UNIT1, main_title=..., title="arrays",
                 wait_main=False, input=None):
        self.compositor = compositor
        self.input = input  # the keyboard and pointer that read and dismiss messages
        self.form = form
        self.main_title = form.caption if main_title is ... else main_title
        self.title = title
        self.stderr = None
        self.process = processes.start([binary, *args], env=dict(compositor.env, **(env or {})),
                                       stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        test.addCleanup(processes.end, self.process)
        self.main = compositor.window(self.main_title) if wait_main and self.main_title else None

    def finish(self, timeout=15):
        """Its status and standard error once it has ended by itself."""
        _, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, err

    def wait(self, timeout=DEADLINE):
        """Its status once it has ended by itself; `stderr` is what it wrote there."""
        processes.finish(self.process, timeout)
        self.stderr = self.process.stderr.read()
        return self.process.returncode

    def button(self, name):
        """Where the button `name` is on the layout (logical pixels), as the main window shows it now."""
        return self.form.button(name, LOGICAL_DPI)

    def point(self, name):
        """The centre of the button `name` on the compositor's layout."""
        x, y = self.button(name).centre
        return self.main["x"] + x, self.main["y"] + y

    def messages(self):
        """The messages sway shows, by their sway ids."""
        return [w["id"] for w in self.compositor.windows_titled(self.title)]

    def wait_message(self):
        """The message shown, once sway has it where it stays: its window (as windows() gives it)."""
        return self.compositor.window(self.title, timeout=DEADLINE)

    def wait_gone(self, message):
        wait_until(lambda: message["id"] not in self.messages(), what=f"the message {message['id']} to close")

    def read_message(self, message):
        """An open message's text, as Ctrl+C copies it; the message stays open."""
        self.compositor.clear_clipboard()
        self.compositor.focus(message["id"])
        self.input.keys("ctrl+c")
        return wait_until(self.compositor.clipboard, what="the message's text on the clipboard")

    def take_messages(self, count):
        """Reads and dismisses (with Enter) `count` messages in turn; returns their texts."""
        texts = []
        for _ in range(count):
            message = self.wait_message()
            texts.append(self.read_message(message))
            self.input.keys("Return")
            self.wait_gone(message)
        return texts

    def click_ok(self, message):
        """Clicks OK in `message` (its window), found in the message's picture: its lower border is
        the first dark row up from the foot in the middle column; the click lands just above it."""
        rows = self.compositor.picture_of(message)
        middle = 3 * (message["width"] // 2)
        border = next((y for y in range(len(rows) - 1, -1, -1) if max(rows[y][middle:middle + 3]) < 0x80), None)
        if border is None:
            raise AssertionError(f"no OK button in the picture of the message {message}")
        self.input.click(message["x"] + message["width"] // 2, message["y"] + border - 4)
