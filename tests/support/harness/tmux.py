"""The program in a real terminal: tmux runs it with no display, keys go in with send-keys, the
screen comes out with capture-pane. Each Terminal has a tmux server of its own.

The harness knows when the program has drawn its next screen by what the program writes: tmux
copies every byte the program writes to a file (pipe-pane), and a screen counts once bytes have
come since the last keys were sent and the program has then been quiet for a moment. Waiting for
a visible change instead cannot tell a message from the identical one that follows it.
"""
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness.programs import ARRAYS
from harness.waiting import DEADLINE, wait_until

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pane_runner.py")

# Terminals not yet closed: whatever a test left open is closed as the harness exits.
_open = set()


@atexit.register
def _close_everything_left():
    for terminal in list(_open):
        try:
            terminal.close()
        except (AssertionError, OSError, subprocess.SubprocessError):
            pass


class Terminal:
    # A screen is complete once the program has written nothing for this long.
    QUIET = 0.05
    # Keys go in no faster than a person presses them one after another: the program tells a
    # held key from a new press by the pause before it.
    PACE = 0.2

    def __init__(self, binary=ARRAYS, args=(), width=80, height=24, env=None, stderr_to_file=False,
                 block_hangup=False, cores=False, title="arrays"):
        """`env` adds variables for the program; with `stderr_to_file` its standard error goes to
        a file (read with errors()) instead of the terminal; `title` is the caption of the
        program's messages; `block_hangup` and `cores` are the runner's options."""
        self.message_top = f"┌─ {title} "
        self.hung_up = False
        self.socket = f"arrays-test-{os.getpid()}-{time.monotonic_ns()}"
        self.folder = tempfile.mkdtemp(prefix="arrays-terminal-")  # the program's working folder
        self.output = os.path.join(self.folder, "pane-output")
        self.report = os.path.join(self.folder, "report")
        self.stderr = os.path.join(self.folder, "stderr")
        open(self.output, "wb").close()
        open(self.report, "wb").close()
        self.since = 0
        self.last_keys = 0.0
        channel = f"{self.socket}-go"
        options = ((["--block-hangup"] if block_hangup else []) + (["--cores"] if cores else [])
                   + [f"--harness={os.getpid()}"])
        command = [os.path.abspath(binary), *args]  # the program runs in a folder of its own
        if stderr_to_file:
            command = ["/bin/sh", "-c", f'exec "$0" "$@" 2>"{self.stderr}"', *command]
        variables = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "ARRAYS_BACKEND")}
        extra = env or {}
        _open.add(self)
        try:
            self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height), "-c",
                      self.folder, "env", "-u", "DISPLAY", *[f"{k}={v}" for k, v in extra.items()],
                      sys.executable, RUNNER, channel, self.report, *options, "--", *command, environment=variables)
            # OSC 52 from the program becomes a tmux buffer.
            self.tmux("set-option", "-s", "set-clipboard", "on")
            self.tmux("pipe-pane", "-O", f"cat >> '{self.output}'")
            self.tmux("wait-for", "-S", channel)
        except BaseException:
            self.close()  # the test never gets the object that would close it
            raise

    def tmux(self, *args, environment=None):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True, check=True,
                              timeout=DEADLINE, env=environment).stdout

    # What the program wrote and what is on the screen.

    def written(self):
        """How many bytes the program has written to the terminal so far."""
        return os.path.getsize(self.output)

    def output_bytes(self):
        with open(self.output, "rb") as file:
            return file.read()

    def screen(self):
        return self.tmux("capture-pane", "-p", "-N").split("\n")

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen())

    def last_screen(self):
        """The screen for a failure's report: also when the terminal is gone."""
        try:
            return self.text()
        except subprocess.CalledProcessError:
            return "(the terminal is gone)"

    def settled(self, condition=lambda text: True, what="the screen", timeout=DEADLINE, since=None):
        """The screen text once the program has been quiet for QUIET seconds and the screen
        meets `condition`; with `since`, only after more than `since` bytes were written."""
        state = {"size": -1, "changed": time.monotonic(), "text": None}

        def ready():
            size = self.written()
            now = time.monotonic()
            if size != state["size"]:
                state["size"], state["changed"] = size, now
                return None
            if (since is not None and size <= since) or now - state["changed"] < self.QUIET:
                return None
            text = self.text()
            if self.written() != size:  # written while the screen was read: read it again later
                return None
            state["text"] = text
            return text if condition(text) else None

        def failure():
            written = "" if since is None else f" (after byte {since}; {self.written()} written)"
            return f"{what}{written}; the screen:\n{state['text'] if state['text'] is not None else self.last_screen()}"

        return wait_until(ready, timeout, failure)

    def after_keys(self, condition=lambda text: True, what="the next screen", timeout=DEADLINE):
        """The program's next screen after the keys last sent, once it meets `condition`."""
        return self.settled(condition, what, timeout, since=self.since)

    def wait_for(self, needle, timeout=DEADLINE):
        """The next screen after the keys last sent that shows `needle`."""
        return self.after_keys(lambda text: needle in text, f"{needle!r} on the screen", timeout)

    # Input.

    def keys(self, *keys, literal=False):
        """Sends keys (tmux key names, or text with `literal`), no sooner than PACE after the
        ones before."""
        pause = self.last_keys + self.PACE - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        self.since = self.written()
        self.tmux("send-keys", *(["-l"] if literal else []), *keys)
        self.last_keys = time.monotonic()

    def hold(self, key, count, per_second):
        """`count` presses of `key` at a terminal's automatic repeat rate, as a held key sends.
        They go through one tmux control client, so that no process start delays one."""
        self.since = self.written()
        client = subprocess.Popen(["tmux", "-L", self.socket, "-C", "attach-session"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            start = time.monotonic()
            for i in range(count):
                pause = start + i / per_second - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                client.stdin.write(f"send-keys {key}\n".encode())
                client.stdin.flush()
        finally:
            client.stdin.close()
            client.wait(timeout=10)
        self.last_keys = time.monotonic()

    def click(self, row, column):
        """A left click at a cell, pressed and released, as an xterm reports it (X10 encoding)."""
        position = chr(32 + column + 1) + chr(32 + row + 1)
        self.keys("\x1b[M " + position + "\x1b[M#" + position, literal=True)

    # Reading the screen.

    @staticmethod
    def lines(text):
        return text.split("\n")

    def find(self, needle, text=None):
        """(row, column) of the first place `needle` stands on the screen."""
        text = self.text() if text is None else text
        for row, line in enumerate(self.lines(text)):
            column = line.find(needle)
            if column >= 0:
                return row, column
        raise AssertionError(f"{needle!r} is not on the screen:\n{text}")

    def has_message(self, text):
        return self.message_top in text

    def message_box(self, text):
        """The rows of the topmost message box, from its top frame to its bottom
        frame (or the screen's last row), each cut to the box's width."""
        top, left = self.find(self.message_top, text)
        lines = self.lines(text)
        right = lines[top].index("┐", left)
        rows = []
        for line in lines[top:]:
            rows.append(line[left:right + 1].ljust(right + 1 - left))
            if len(rows) > 1 and line[left:left + 1] == "└":
                break
        return rows

    def message(self, text):
        """The text lines inside the topmost message box: between the blank rows under its top
        frame and over its OK button."""
        inner = [row[1:-1].strip() for row in self.message_box(text)[1:-1]]
        return inner[1:-2]

    def message_count(self, text):
        return text.count(self.message_top)

    # The program's end.

    def report_lines(self):
        with open(self.report, encoding="ascii") as file:
            return file.read().split("\n")

    def pid(self, timeout=DEADLINE):
        """The program's process id."""
        found = wait_until(lambda: [line for line in self.report_lines() if line.startswith("pid ")], timeout,
                           "the program to start")
        return int(found[0].split()[1])

    def ending(self, timeout=DEADLINE):
        """How the program ended: {"status": N, "signal": N or None, "core": bool, "echo": bool}."""
        lines = wait_until(lambda: (lambda lines: lines if any(line.startswith("status ") for line in lines)
                                    else None)(self.report_lines()), timeout,
                           lambda: f"the program to end; the screen:\n{self.last_screen()}")
        fields = dict((line.split() + [""])[:2] for line in lines if line)
        if not self.hung_up:  # the program's last bytes are on the screen once the runner's are
            wait_until(lambda: f"STATUS={fields['status']}".encode() in self.output_bytes(), timeout,
                       "the runner's report of the status after the program's last output")
        return {"status": int(fields["status"]), "signal": int(fields["signal"]) if "signal" in fields else None,
                "core": "core" in fields, "echo": fields.get("echo") == "1"}

    def status(self, timeout=DEADLINE):
        return self.ending(timeout)["status"]

    def errors(self):
        """What the program wrote to standard error (with `stderr_to_file`)."""
        with open(self.stderr, encoding="utf-8", errors="replace") as file:
            return file.read()

    def pane(self, fmt):
        return self.tmux("display-message", "-p", fmt).strip()

    def buffers(self):
        """The contents of tmux's paste buffers, the newest first."""
        names = self.tmux("list-buffers", "-F", "#{buffer_name}").split()
        return [self.tmux("show-buffer", "-b", name) for name in names]

    def resize(self, width, height):
        self.since = self.written()
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def hang_up(self):
        """Closes the terminal under the program, as a lost connection does."""
        self.hung_up = True
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True, timeout=10)

    def close(self):
        """Ends the terminal, and the program if it outlives its terminal; safe to call again."""
        _open.discard(self)
        self.hang_up()
        if not os.path.exists(self.report):
            return  # closed before
        started = [line for line in self.report_lines() if line.startswith("pid ")]
        if started:
            pid = int(started[0].split()[1])
            try:
                wait_until(lambda: not self._runs(pid), DEADLINE, "the program to end with its terminal")
            except AssertionError:
                os.kill(pid, signal.SIGKILL)
                raise
            finally:
                shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.folder, ignore_errors=True)

    def _runs(self, pid):
        """Whether `pid` is still this terminal's program (not a zombie, nor a reused number)."""
        try:
            with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as file:
                state = file.read().rsplit(")", 1)[1].split()[0]
            folder = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            return False
        return state != "Z" and folder == self.folder
