"""A real X server for tests, and the program under it, driven through XTest from outside.

Xvfb is started on a free display number (it picks one itself and reports it), the program is
started with that display, and clicks and keys go through the X server with xdotool, as a
person's would. Message texts are read the way a person copies them: Ctrl+C in the dialog,
then the CLIPBOARD selection.
"""
import os
import subprocess
import time

from harness import processes
from harness.layout import UNIT1
from harness.programs import ARRAYS, X_CLOSE, XVFB
from harness.waiting import DEADLINE, wait_until


class XDisplay:
    """An X display that is there already, read and driven from outside. `dpi` is the density
    the programs on it lay themselves out for."""

    def __init__(self, display, dpi=96, env=None):
        self.display = display
        self.dpi = dpi
        self.env = dict(env if env is not None else os.environ, DISPLAY=display)
        # A Wayland session the tests run in would be taken first (tests/wayland has its own).
        for name in ("WAYLAND_DISPLAY", "ARRAYS_BACKEND"):
            self.env.pop(name, None)

    def run(self, *command, check=True):
        result = subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command} failed: {result.stderr}")
        return result.stdout

    def windows(self, name):
        """Visible windows whose title is exactly `name`."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [int(w) for w in out.split()]

    def geometry(self, window):
        out = self.run("xwininfo", "-id", str(window))
        fields = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def parent(self, window):
        """The window `window` is a child of: the root until a window manager reparents it."""
        for line in self.run("xwininfo", "-children", "-id", str(window)).splitlines():
            if line.strip().startswith("Parent window id:"):
                return int(line.split(":")[1].split()[0], 16)
        raise AssertionError(f"xwininfo names no parent of window {window:#x}")

    def root(self):
        for line in self.run("xwininfo", "-root").splitlines():
            if "Window id:" in line:
                return int(line.split("Window id:")[1].split()[0], 16)
        raise AssertionError("xwininfo names no root window")

    def click(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def point_at(self, window):
        # Without a window manager the keyboard follows the pointer.
        _, _, w, h = self.geometry(window)
        self.run("xdotool", "mousemove", "--window", str(window), str(w // 2), str(h - 3))

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def clipboard(self):
        """The CLIPBOARD selection's text; None when there is none, or its owner did not answer
        within 10 seconds (a busy machine: the caller asks again)."""
        try:
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                    capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout.decode("latin-1") if result.returncode == 0 else None

    def set_clipboard(self, text):
        """Puts `text` on the CLIPBOARD, and returns once the selection holds it. xclip's own
        process ends before the copy it leaves behind has taken the selection: on a busy machine
        that copy would take it only after the program under test had, and the program's text
        would be lost under it."""
        subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(), env=self.env, timeout=30,
                       check=True)
        wait_until(lambda: self.clipboard() == text, what=f"xclip to hold the CLIPBOARD selection ({text!r})")

    def property(self, window, name, numbers=False):
        if numbers:  # every value as a number, not xprop's picture of an icon
            return self.run("xprop", "-id", str(window), "-notype", "-f", name, "32c", " $0+", name)
        return self.run("xprop", "-id", str(window), name)



class XServer(XDisplay):
    """An Xvfb of the test's own, on a free display number, started by scripts/xvfb.sh as every
    X server of the project is. `process` is the server itself."""

    def __init__(self, dpi=120, width=1280, height=1024, depth=24, extra=()):
        """`extra` adds to Xvfb's arguments."""
        read_end, write_end = os.pipe()
        self.process = processes.start(
            [XVFB, str(write_end), "--screen", f"{width}x{height}", "--depth", str(depth), "--dpi", str(dpi),
             "--", *extra],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            status = self.process.poll()
            processes.end(self.process)
            raise RuntimeError(f"{XVFB} did not start an X server (status {status})")
        super().__init__(":" + number, dpi)

    def stop(self):
        """Ends the server: asked first, as a session ends it, then killed if it does not end."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                pass
        processes.end(self.process)


class Program:
    """The program under test, started on `server`, its main window made from `form`.

    `main_title` is the main window's caption (the form's by default; None when no main window
    is expected); `title` is the caption of its messages. `command` replaces the command line
    (for instance to run the program under valgrind); `env` adds to the server's environment;
    `main_timeout` is how long its main window may take to appear. The program runs in a process
    group of its own (harness.processes): `kill()` ends it with whatever it started, and so does
    the harness's exit; once it has ended by itself, what it left in its group is ended too."""

    END_GROUP = True

    def __init__(self, server, binary=ARRAYS, args=(), form=UNIT1, main_title=..., title="arrays",
                 command=None, main_timeout=DEADLINE, env=None):
        self.server = server
        self.form = form
        self.process = processes.start(command or [binary, *args], env=dict(server.env, **(env or {})),
                                       stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.main_title = form.caption if main_title is ... else main_title
        self.title = title
        self.main = None
        if self.main_title:
            try:
                self.main = wait_until(lambda: (server.windows(self.main_title) or [None])[0], main_timeout,
                                       f"the window {self.main_title!r}")
            except BaseException:
                self.kill()  # the test never gets the object that would end it
                raise

    @classmethod
    def watching(cls, server, title):
        """Watches the messages titled `title` of a program started some other way."""
        watcher = cls.__new__(cls)
        watcher.server, watcher.title, watcher.process = server, title, None
        return watcher

    def button(self, name):
        """Where the button `name` is inside the main window, on this server's screen."""
        return self.form.button(name, self.server.dpi)

    def click(self, name_or_point):
        """A click on the centre of a button of the main window, or at an (x, y) inside it."""
        x, y = self.button(name_or_point).centre if isinstance(name_or_point, str) else name_or_point
        self.server.click(self.main, x, y)

    def messages(self):
        return self.server.windows(self.title)

    def wait_message(self, timeout=DEADLINE):
        return wait_until(lambda: (self.messages() or [None])[0], timeout, f"a message titled {self.title!r}")

    def read_message(self, window):
        """The text of an open message, copied with Ctrl+C from the dialog."""
        self.server.point_at(window)
        marker = f"empty-{time.monotonic()}"
        self.server.set_clipboard(marker)
        self.server.key("ctrl+c")
        return wait_until(lambda: (lambda text: text if text is not None and text != marker else None)(
            self.server.clipboard()), what="the message text on the clipboard")

    def dismiss(self, window, key="Return"):
        self.server.point_at(window)
        self.server.key(key)
        wait_until(lambda: window not in self.messages(), what=f"the message to close after {key}")

    def take_messages(self, count):
        """Reads and dismisses `count` messages in turn; returns their texts."""
        texts = []
        for _ in range(count):
            window = self.wait_message()
            texts.append(self.read_message(window))
            self.dismiss(window)
        return texts

    def assert_no_message(self, settle=0.4):
        time.sleep(settle)
        if self.messages():
            raise AssertionError("a message is open that should not be")

    def close(self):
        self.server.run(X_CLOSE, str(self.main))
        return self.wait()

    def wait(self, timeout=DEADLINE):
        processes.finish(self.process, timeout, group=self.END_GROUP)
        self.stderr = self.process.stderr.read()
        return self.process.returncode

    def kill(self):
        """Ends the program and whatever it started, if it still runs; safe to call again."""
        processes.end(self.process)
