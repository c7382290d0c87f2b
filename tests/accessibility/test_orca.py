"""Orca itself reading the program on the X11 desktop: Debian's orca in a desktop session of the
test's own (see harness.desktop), what it says taken from its own debug log, where every
utterance is written as it goes to speech.

Orca writes that log through a buffer, which a plain file would hold back until it fills; the
log is therefore a pseudo-terminal, which Python writes a line at a time, read as it comes."""
import fcntl
import os
import re
import signal
import subprocess
import tempfile
import threading
import tty
import unittest

from harness.desktop import DesktopSession
from harness.texts import ONE_D, TWO_D
from harness.waiting import wait_until
from harness.x11 import Program


# A record of the log starts with the time of day; its further lines are indented.
_RECORD = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - ", re.M)
_SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(\[?\{.*\}\]?|None)?\s*$", re.S)


class OrcaTurn:
    """This user's one Orca, held from creation to release(): a lock on a file that every run of
    the test shares, then the wait for any other Orca of the user to end."""

    LOCK = os.path.join(tempfile.gettempdir(), f"arrays-orca-{os.getuid()}.lock")

    def __init__(self, timeout=600):
        self.file = open(self.LOCK, "a")
        try:
            wait_until(self._locked, timeout, "the other runs of the Orca test to end")
            wait_until(lambda: subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                              capture_output=True).returncode != 0,
                       60, "another Orca of this user to end")
        except BaseException:
            self.release()
            raise

    def _locked(self):
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False

    def release(self):
        if not self.file.closed:
            self.file.close()  # which lets go of the lock


class ScreenReader:
    """Orca, running in `session` until stop()."""

    def __init__(self, session):
        self.session = session
        self.log_reader, self.log_writer = os.openpty()
        tty.setraw(self.log_writer)  # the lines as written, without a terminal's changes
        self.log = []
        self.log_lock = threading.Lock()
        threading.Thread(target=self._read_log, daemon=True).start()
        preferences = os.path.join(session.env["HOME"], "orca")
        self.output = open(os.path.join(session.folder, "orca-output.txt"), "w")
        self.process = subprocess.Popen(["orca", "--debug-file", os.ttyname(self.log_writer),
                                         "--user-prefs", preferences],
                                        env=session.env, stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        try:
            self.wait_said("Screen reader on.", since=0, timeout=60)
        except BaseException:
            self.stop()
            raise

    def output_text(self):
        with open(self.output.name, errors="replace") as output:
            return output.read()

    def _read_log(self):
        while True:
            try:
                chunk = os.read(self.log_reader, 65536)
            except OSError:  # closed
                return
            if not chunk:
                return
            with self.log_lock:
                self.log.append(chunk)

    def utterances(self):
        """Everything said so far, in order."""
        with self.log_lock:
            text = b"".join(self.log).decode("utf-8", errors="replace")
        starts = [m.start() for m in _RECORD.finditer(text)] + [len(text)]
        said = []
        for begin, end in zip(starts, starts[1:]):
            record = text[begin:end]
            body = record[record.index(" - ") + 3:]
            found = _SPOKEN.match(body)
            if found:
                lines = found.group(1).split("\n")
                # Continuation lines are indented to the record's text.
                said.append("\n".join([lines[0]] + [line[18:] if line.startswith(" " * 18) else line.lstrip()
                                                     for line in lines[1:]]))
        return said

    def wait_said(self, *phrases, since, timeout=20):
        """Waits until `phrases` have been said in this order after the first `since` utterances;
        returns how many utterances there are then."""
        def said_in_order():
            said = self.utterances()
            position = 0
            for utterance in said[since:]:
                if position < len(phrases) and utterance.strip() == phrases[position].strip():
                    position += 1
            return len(said) if position == len(phrases) else None
        return wait_until(said_in_order, timeout, lambda: f"Orca to say {phrases!r}; it said "
                          f"{self.utterances()[since:]!r}; its output ends: {self.output_text()[-2000:]}")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()
        os.close(self.log_writer)
        os.close(self.log_reader)
        # A speech server Orca may have started for the session ends with it.
        pid_file = os.path.join(self.session.runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
        if os.path.exists(pid_file):
            with open(pid_file) as f:
                try:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
                except (ValueError, ProcessLookupError):
                    pass


class WithOrca(unittest.TestCase):
    """Tests of a class that share one desktop session, with its screen reader turned on and Orca
    reading it: `session` and `orca`."""

    @classmethod
    def setUpClass(cls):
        # Orca runs once a user: beside another it refuses to start, and asked to replace it, it
        # kills it (every Orca of the user, whichever session it reads). The test's Orca waits for
        # its turn instead, behind a lock that every run of this test takes on the machine.
        cls.turn = OrcaTurn()
        cls.session = DesktopSession()
        # What a desktop does when its screen reader is turned on.
        try:
            cls.session.set_accessibility("ScreenReaderEnabled", True)
            cls.orca = ScreenReader(cls.session)
        except BaseException:
            cls.session.stop()
            cls.turn.release()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.orca.stop()
        cls.session.stop()
        cls.turn.release()


class OrcaReads(WithOrca):

    def start(self):
        since = len(self.orca.utterances())
        program = Program(self.session.server)
        self.addCleanup(program.kill)
        return program, since

    def test_the_window_as_it_opens_and_each_button_as_tab_reaches_it(self):
        program, since = self.start()
        since = self.orca.wait_said("Form1 frame.", "Button1 push button.", since=since)
        self.session.server.point_at(program.main)  # without a window manager, the keyboard follows the pointer
        for key, name in (("Tab", "Button2"), ("shift+Tab", "Button1"), ("Tab", "Button2")):
            with self.subTest(key=key):
                self.session.server.key(key)
                since = self.orca.wait_said(f"{name} push button.", since=since)

    def test_every_message_as_it_opens_its_title_and_text(self):
        # Worked from the keyboard, as a screen reader's user does. (After a mouse click Orca
        # looks for the active window itself, and when the message is active by then, it takes
        # it in without a word and speaks only its OK.)
        for keys, texts in ((("space",), [ONE_D] * 3), (("Tab", "space"), [TWO_D])):
            with self.subTest(keys=keys):
                program, since = self.start()
                since = self.orca.wait_said("Button1 push button.", since=since)
                self.session.server.point_at(program.main)  # without a window manager, the keyboard follows the pointer
                self.session.server.key(*keys)
                for text in texts:
                    window = program.wait_message()
                    since = self.orca.wait_said("alert arrays.", text, "OK push button.", since=since)
                    program.dismiss(window)
                self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    unittest.main()
