"""The program in a real terminal: tmux runs it with no display, keys go in with send-keys,
the screen comes out with capture-pane. Each harness has a tmux server of its own."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from xharness import wait_until  # noqa: E402

ARRAYS = os.environ.get("ARRAYS_BIN", "../../build/app/arrays")
FAULT_APP = os.environ.get("FAULT_APP", "../../build/tests/fault_app")


class Terminal:
    def __init__(self, binary=ARRAYS, width=80, height=24, env=None):
        self.socket = f"arrays-test-{os.getpid()}-{time.monotonic_ns()}"
        # After the program: its status, whether the terminal echoes again, then an idle shell.
        script = (f"{binary}; echo STATUS=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e -echo; "
                  "exec sleep 600")
        variables = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        variables.update(env or {})
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "env", "-u", "DISPLAY", *[f"{k}={v}" for k, v in (env or {}).items()], "sh", "-c", script,
                  environment=variables)

    def tmux(self, *args, environment=None):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True, check=True,
                              timeout=10, env=environment).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-N").split("\n")

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen())

    def wait_for(self, needle, timeout=10.0):
        return wait_until(lambda: needle in self.text(), timeout, f"{needle!r} on the screen:\n{self.text()}")

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def click(self, row, column):
        """A left click at a cell, as an xterm reports it (X10 encoding)."""
        position = chr(32 + column + 1) + chr(32 + row + 1)
        self.tmux("send-keys", "-l", "\x1b[M " + position)
        self.tmux("send-keys", "-l", "\x1b[M#" + position)

    def find(self, needle):
        """(row, column) of the first place `needle` stands on the screen."""
        for row, line in enumerate(self.screen()):
            column = line.find(needle)
            if column >= 0:
                return row, column
        raise AssertionError(f"{needle!r} is not on the screen:\n{self.text()}")

    def message(self):
        """The text lines inside the topmost message box titled "arrays"."""
        screen = self.screen()
        top, left = self.find("┌─ arrays ")
        right = screen[top].index("┐", left)
        inner = []
        for line in screen[top + 1:]:
            if line[left] == "└":
                break
            inner.append(line[left + 1:right].strip())
        # A blank row, the text, a blank row, the OK button.
        return inner[1:-2]

    def message_count(self):
        return self.text().count("┌─ arrays ")

    def status(self, timeout=10.0):
        # Anywhere on its line: input that came after the program ended may be echoed before it.
        found = wait_until(lambda: re.search(r"STATUS=(\d+)", self.text()), timeout, "the exit status")
        return int(found.group(1))

    def pane(self, fmt):
        return self.tmux("display-message", "-p", fmt).strip()

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True, timeout=10)
