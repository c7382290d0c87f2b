"""A real X server for tests, and the program under it, driven through XTest from outside.

Xvfb is started on a free display number (it picks one itself and reports it), the program is
started with that display, and clicks and keys go through the X server with xdotool, as a
person's would. Message texts are read the way a person copies them: Ctrl+C in the dialog,
then the CLIPBOARD selection.
"""
import os
import signal
import subprocess
import time

ARRAYS = os.environ.get("ARRAYS_BIN", "../../build/app/arrays")
FAULT_APP = os.environ.get("FAULT_APP", "../../build/tests/fault_app")
ALLOC_PROBE = os.environ.get("ALLOC_PROBE", "../../build/tests/alloc_probe")
X_CLOSE = os.environ.get("X_CLOSE", "../../build/tests/x_close")


def wait_until(condition, timeout=10.0, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class XServer:
    def __init__(self, dpi=120, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-dpi", str(dpi), "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)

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

    def click(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def point_at(self, window):
        # Without a window manager the keyboard follows the pointer.
        _, _, w, h = self.geometry(window)
        self.run("xdotool", "mousemove", "--window", str(window), str(w // 2), str(h - 3))

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=10)
        return result.stdout.decode("latin-1") if result.returncode == 0 else None

    def property(self, window, name, numbers=False):
        if numbers:  # every value as a number, not xprop's picture of an icon
            return self.run("xprop", "-id", str(window), "-notype", "-f", name, "32c", " $0+", name)
        return self.run("xprop", "-id", str(window), name)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class Program:
    """The program under test, started on `server`."""

    def __init__(self, server, binary=ARRAYS, args=(), main_title="Form1", title="arrays", env=None, command=()):
        """`env` adds to the server's environment; `command` goes before the program (a tracer)."""
        self.server = server
        self.process = subprocess.Popen([*command, binary, *args], env=dict(server.env, **(env or {})),
                                        stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.main_title = main_title
        self.title = title
        self.main = None
        if main_title:
            self.main = wait_until(lambda: (server.windows(main_title) or [None])[0],
                                   what=f"the window {main_title!r}")

    def messages(self):
        return self.server.windows(self.title)

    def wait_message(self, timeout=10.0):
        return wait_until(lambda: (self.messages() or [None])[0], timeout, "a message")

    def read_message(self, window):
        """The text of an open message, copied with Ctrl+C from the dialog."""
        self.server.point_at(window)
        marker = f"empty-{time.monotonic()}"
        subprocess.run(["xclip", "-selection", "clipboard"], input=marker.encode(), env=self.server.env,
                       timeout=10)
        self.server.key("ctrl+c")
        return wait_until(lambda: (lambda text: text if text is not None and text != marker else None)(
            self.server.clipboard()), what="the message text on the clipboard")

    def dismiss(self, window, key="Return"):
        self.server.point_at(window)
        self.server.key(key)
        wait_until(lambda: window not in self.messages(), what="the message to close")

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

    def wait(self, timeout=10):
        self.process.wait(timeout=timeout)
        self.stderr = self.process.stderr.read()
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()
