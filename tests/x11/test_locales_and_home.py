"""The program in the environments it meets: every locale the keyboard must work in, and a fresh
home (as root, as the tests run) where it must leave nothing behind."""
import os
import random
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness.programs import ARRAYS
from harness.texts import ONE_D, TWO_D
from harness.waiting import wait_until
from harness.x11 import Program, XServer


LOCALES = ["C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8", "de_DE.ISO-8859-1"]

# Calls that make, change, rename or remove a file or directory; open calls are judged by flags.
CHANGING_CALLS = {"creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
                  "link", "linkat", "symlink", "symlinkat", "truncate", "mknod", "mknodat"}
OPEN_CALLS = {"open", "openat", "openat2"}
WRITING_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b")


def installed_locales():
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True, check=True).stdout
    return set(out.split())


def listed_name(name):
    """How `locale -a` lists a locale: the codeset in lower case without punctuation."""
    language, dot, codeset = name.partition(".")
    return language + dot + re.sub(r"[^a-z0-9]", "", codeset.lower()) if dot else name


class Environment(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer(dpi=120)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start(self, **kwargs):
        program = Program(self.server, **kwargs)
        self.addCleanup(program.kill)
        return program

    def test_the_keyboard_presses_dismisses_copies_and_holds_alike_in_every_locale(self):
        installed = installed_locales()
        for name in LOCALES:
            with self.subTest(locale=name):
                self.assertIn(listed_name(name), installed | {"C"},
                              f"the locale {name} is not installed (scripts/setup.sh makes it)")
                program = self.start(env={"LC_ALL": name, "LANG": name})
                server = self.server
                # Space presses the first button, which starts with the focus; each of its three
                # messages is read with Ctrl+C and dismissed with another key.
                server.point_at(program.main)
                server.key("space")
                for key in ["Return", "KP_Enter", "Escape"]:
                    message = program.wait_message()
                    self.assertEqual(program.read_message(message), ONE_D)
                    program.dismiss(message, key)
                # Tab moves to Button2, Enter presses it; Ctrl+Insert copies as Ctrl+C does.
                server.point_at(program.main)
                server.key("Tab", "Return")
                message = program.wait_message()
                server.point_at(message)
                server.set_clipboard("before")
                server.key("ctrl+Insert")
                wait_until(lambda: server.clipboard() == TWO_D, what=f"the text copied with Ctrl+Insert in {name}")
                program.dismiss(message, "space")
                # Shift+Tab back to Button1; a held Enter opens one message and no more.
                server.point_at(program.main)
                server.key("shift+Tab")
                server.run("xdotool", "keydown", "Return")
                first = program.wait_message()
                server.point_at(first)
                time.sleep(0.6)  # held, with the server's automatic repeat
                server.run("xdotool", "keyup", "Return")
                time.sleep(0.2)
                self.assertEqual(program.messages(), [first], f"a held Enter ran through the messages in {name}")
                program.dismiss(first)
                self.assertEqual(program.take_messages(2), [ONE_D] * 2)
                program.assert_no_message(settle=0.2)
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "", f"standard error in {name}")

    def test_the_program_starts_and_shows_a_message_on_one_thread(self):
        program = self.start()
        self.assertEqual(os.listdir(f"/proc/{program.process.pid}/task"), [str(program.process.pid)])
        program.click("Button1")
        message = program.wait_message()
        self.assertEqual(len(os.listdir(f"/proc/{program.process.pid}/task")), 1, "threads with a message open")
        program.dismiss(message)
        program.take_messages(2)

    def test_no_compose_table_is_read_at_start_or_after_a_message(self):
        # Every input method the toolkit opens would parse the locale's compose table (thousands
        # of lines for en_US.UTF-8), at start and again after each message: the program has no
        # text entry for it to serve, and skips it. Xlib still looks the table up (and opens it
        # to see whether a cached copy would do), but reads none of it.
        trace_folder = tempfile.mkdtemp(prefix="arrays-trace-")
        self.addCleanup(shutil.rmtree, trace_folder)
        trace = os.path.join(trace_folder, "calls")
        program = self.start(env={"LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8"},
                             command=["strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=read", ARRAYS])
        program.click("Button2")
        self.assertEqual(program.take_messages(1), [TWO_D])
        self.assertEqual(program.close(), 0)
        with open(trace) as log:
            # With -y each descriptor is followed by the file it is open on: read(4</path>, ...
            read_from = re.findall(r"\bread\(\d+<([^>]+)>", log.read())
        self.assertIn("/usr/share/X11/locale/compose.dir", read_from, "Xlib did not look for a compose table")
        self.assertEqual(sorted({path for path in read_from if os.path.basename(path) == "Compose"
                                 or path.endswith("/.XCompose")}), [], "a compose table was read")

    def test_both_commands_under_a_fresh_home_write_no_file_and_make_no_directory(self):
        # As root (the tests run as root) the toolkit would also reach for its system-wide files.
        home = tempfile.mkdtemp(prefix="arrays-home-")
        self.addCleanup(shutil.rmtree, home)
        trace_folder = tempfile.mkdtemp(prefix="arrays-trace-")
        self.addCleanup(shutil.rmtree, trace_folder)
        trace = os.path.join(trace_folder, "calls")
        calls = ",".join(sorted(CHANGING_CALLS | OPEN_CALLS))
        environment = {"HOME": home, "XDG_CONFIG_HOME": "", "XDG_CACHE_HOME": ""}
        program = self.start(env=environment,
                             command=["strace", "-f", "-qq", "-o", trace, "-e", f"trace={calls}", ARRAYS])
        program.click("Button1")
        self.assertEqual(program.take_messages(3), [ONE_D] * 3)
        program.click("Button2")
        self.assertEqual(program.take_messages(1), [TWO_D])
        self.assertEqual(program.close(), 0)

        with open(trace) as log:
            lines = log.read().splitlines()
        self.assertTrue(any("openat(" in line for line in lines), "the trace saw no call at all")
        offending = []
        for line in lines:
            match = re.match(r"^\d+\s+(\w+)\(", line)
            if not match:
                continue
            call = match.group(1)
            if call in CHANGING_CALLS or (call in OPEN_CALLS and WRITING_FLAGS.search(line)):
                offending.append(line)
        self.assertEqual(offending, [], "files opened for writing or changed")
        self.assertEqual(os.listdir(home), [], "the fresh home is no longer empty")


    def test_the_toolkits_files_in_home_are_never_opened_whatever_they_are(self):
        # The toolkit reads its printer preferences as it loads; a crafted file crashed it, a
        # FIFO or a link to an endless file made it wait forever.
        def crafted(path):
            with open(path, "w") as file:
                file.write("\n\n\n[\nk:v\n")

        def noise(path):
            with open(path, "wb") as file:
                file.write(random.Random(19).randbytes(20000))

        for kind, make in [("a crafted file", crafted), ("20 KB of noise", noise), ("a FIFO", os.mkfifo),
                           ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path))]:
            with self.subTest(kind=kind):
                home = tempfile.mkdtemp(prefix="arrays-home-")
                self.addCleanup(shutil.rmtree, home)
                folder = os.path.join(home, ".fltk", "fltk.org")
                os.makedirs(folder)
                for name in ["printers.prefs", "fltk.prefs"]:
                    make(os.path.join(folder, name))
                trace = os.path.join(home, "calls")
                program = self.start(env={"HOME": home}, command=[
                    "strace", "-f", "-qq", "-o", trace, "-e", "trace=%file", ARRAYS])
                program.click("Button2")
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "")
                with open(trace) as log:
                    touched = [line for line in log if re.search(r'"(/etc/fltk|' + re.escape(home) + r'/\.fltk)', line)]
                self.assertEqual(touched, [], "the toolkit's files were looked at")

if __name__ == "__main__":
    unittest.main()
