"""A Wayland session for the tests: sway, headless, with a runtime folder of its own, as the
unprivileged user `nobody` where the tests run as root (sway refuses to run as root); the
program under test runs as the test's own user and reaches it through the socket's full path. Input comes from the tests' own
virtual keyboard and pointer (wl_input_driver), pictures from grim. weston serves where a
compositor without a desktop shell is wanted."""
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

from . import processes
from .programs import ARRAYS, BUILD_DIR
from .waiting import wait_until

INPUT_DRIVER = os.environ.get("WL_INPUT_DRIVER", os.path.join(BUILD_DIR, "bin", "wl_input_driver"))
# evdev key codes, as the virtual keyboard sends them.
KEY_ESCAPE, KEY_TAB, KEY_ENTER, KEY_SPACE, KEY_SHIFT, KEY_CONTROL, KEY_C, KEY_INSERT = 1, 15, 28, 57, 42, 29, 46, 110
# The modifiers' bits in the "us" keymap.
SHIFT_MASK, CONTROL_MASK = 1, 4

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
                found.append({"id": node["id"], "title": node.get("name"), "app_id": node["app_id"], "focused": node["focused"],
                              "x": rect["x"] + inner["x"], "y": rect["y"] + inner["y"],
                              "width": inner["width"], "height": inner["height"]})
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

    def clipboard(self):
        """What the clipboard holds now, as text (wl-paste, through the compositor's data control)."""
        result = subprocess.run(["wl-paste", "--no-newline"], env=self.env, capture_output=True, timeout=30)
        return result.stdout.decode() if result.returncode == 0 else None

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

    def close(self):
        processes.end(self.process)


class Program:
    """The program on a compositor, ended by cleanup."""

    def __init__(self, test, compositor, args=(), env=None, binary=ARRAYS):
        self.process = processes.start([binary, *args], env=dict(compositor.env, **(env or {})),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        test.addCleanup(processes.end, self.process)

    def finish(self, timeout=15):
        """Its status and standard error once it has ended by itself."""
        _, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, err
