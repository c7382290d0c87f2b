"""The program where its surroundings are odd or hostile: closed standard descriptors, a display
that never answers, X protocol errors, bad screen densities, small screens, odd file names, and
no window manager to hand the keyboard over."""
import grp
import os
import pwd
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import processes
from harness.layout import UNIT1
from harness.programs import (ARRAYS, BACKEND_BUILD_DIR, BACKEND_INSTALL_DIR, BUILD_DIR, FAULT_APP, SOURCE_DIR,
                              X_CLOSE, installed_copy)
from harness.texts import ONE_D, TWO_D
from harness.tmux import Terminal
from harness.waiting import DEADLINE, wait_until
from harness.x11 import Program, XServer

X_DESTROY = os.environ.get("X_DESTROY", os.path.join(BUILD_DIR, "bin", "x_destroy"))
X_VANISH = os.environ.get("X_VANISH", os.path.join(BUILD_DIR, "bin", "x_vanish"))
X_MAP_WATCH = os.environ.get("X_MAP_WATCH", os.path.join(BUILD_DIR, "bin", "x_map_watch"))
# Built with the sanitizers, whose runtime itself needs /proc and file descriptors to spare.
SANITIZED = os.environ.get("ARRAYS_SANITIZED", "0") == "1"


def attach(server, process, main_title="Form1", title="arrays"):
    """A Program for a process started here rather than by Program itself."""
    program = Program.watching(server, title)
    program.process, program.main_title, program.form = process, main_title, UNIT1
    program.main = wait_until(lambda: (server.windows(main_title) or [None])[0], what=f"the window {main_title!r}")
    return program


def compile_locale(test_class, name, source):
    """Compiles the locale `name` from `source` (UTF-8) into a folder of the class's own, so that
    nothing on the machine changes; returns that folder, for LOCPATH."""
    folder = tempfile.mkdtemp(prefix="arrays-locale-")
    test_class.addClassCleanup(shutil.rmtree, folder)
    subprocess.run(["localedef", "-i", source, "-f", "UTF-8", os.path.join(folder, name)],
                   check=False, capture_output=True, timeout=60)
    if not os.path.isdir(os.path.join(folder, name)):
        raise RuntimeError(f"localedef did not make the locale {name} from {source}")
    return folder


class ClosedStandardDescriptors(unittest.TestCase):
    """Started with 0, 1 or 2 closed, the program works as ever. The locale is one the C library
    has and Xlib does not know, for which the toolkit has a warning at start (which the program
    drops, but a library's text must not reach the X connection either way)."""

    @classmethod
    def setUpClass(cls):
        cls.locales = compile_locale(cls, "xx_XX.UTF-8", "en_US")
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    def test_each_closed_descriptor_leaves_the_program_working(self):
        env = dict(self.server.env, LOCPATH=self.locales, LC_ALL="xx_XX.UTF-8")
        for descriptor in [0, 1, 2]:
            with self.subTest(descriptor=descriptor):
                process = processes.start([ARRAYS], env=env, also_in_child=lambda d=descriptor: os.close(d))
                self.addCleanup(processes.end, process)
                program = attach(self.server, process)
                program.click("Button2")
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.server.run(X_CLOSE, str(program.main))
                self.assertEqual(process.wait(timeout=DEADLINE), 0)


def listen_as_display():
    """A TCP listener on a free X display port of the loopback address, and its display name."""
    for number in range(150, 400):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(("127.0.0.1", 6000 + number))
        except OSError:
            listener.close()
            continue
        listener.listen(8)
        return listener, f"127.0.0.1:{number}"
    raise RuntimeError("no free X display port on 127.0.0.1 from 6150 to 6399")


class RequestReader:
    """The major opcodes of the requests in a client's stream, as it is fed in."""

    def __init__(self):
        self.buffer = b""
        self.setup_read = False
        self.opcodes = set()

    def feed(self, data):
        self.buffer += data
        while True:
            if len(self.buffer) < 12:
                return
            order = "little" if self.buffer[0:1] == b"l" and not self.setup_read else getattr(self, "order", "big")
            if not self.setup_read:
                self.order = order
                name, value = (int.from_bytes(self.buffer[i:i + 2], order) for i in (6, 8))
                size = 12 + (name + 3) // 4 * 4 + (value + 3) // 4 * 4
                self.setup_read = True
            else:
                size = int.from_bytes(self.buffer[2:4], order) * 4
                if size == 0:  # a big request: its length follows
                    size = int.from_bytes(self.buffer[4:8], order) * 4
                self.opcodes.add(self.buffer[0])
            self.buffer = self.buffer[size:]


class SlowRelay:
    """Passes a display's connections on to a real X server, holding back the server's first
    answer on each for `delay` seconds: a live display on a slow link. With `mute_from`, a
    request's major opcode, nothing more of the server's passes once the client has sent that
    request: a display that falls silent once connected."""

    def __init__(self, server, delay=0.0, mute_from=None):
        self.mute_from = mute_from
        self.listener, self.display = listen_as_display()
        self.target = "/tmp/.X11-unix/X" + server.display.lstrip(":")
        self.delay = delay
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            if not select.select([self.listener], [], [], 0.1)[0]:
                continue
            client, _ = self.listener.accept()
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    def relay(self, client):
        upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        upstream.connect(self.target)
        answered = False
        requests = RequestReader()
        with client, upstream:
            while not self.stopping:
                ready = select.select([client, upstream], [], [], 0.1)[0]
                for source in ready:
                    data = source.recv(65536)
                    if not data:
                        return
                    if source is client:
                        requests.feed(data)
                    if source is upstream and self.mute_from in requests.opcodes:
                        continue
                    if source is upstream and not answered:
                        time.sleep(self.delay)
                        answered = True
                    (upstream if source is client else client).sendall(data)

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        self.listener.close()


class SilentDisplay(unittest.TestCase):
    """A display that accepts the connection and never answers (a stale forwarded one) is given
    5 seconds; then the program says so in one line, and uses the terminal when there is one."""

    def setUp(self):
        self.listener, self.display = listen_as_display()  # the kernel accepts; nobody answers
        self.addCleanup(self.listener.close)

    def test_without_a_terminal_one_line_and_status_1(self):
        env = dict(os.environ, DISPLAY=self.display)
        started = time.monotonic()
        result = subprocess.run([ARRAYS], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f'arrays: Cannot start: the display "{self.display}" did not answer within 5 seconds, '
                         "and standard input and output are not a terminal.\n")
        self.assertGreaterEqual(time.monotonic() - started, 5)

    def test_with_a_terminal_it_says_so_and_runs_there(self):
        terminal = Terminal(width=132, env={"DISPLAY": self.display})
        self.addCleanup(terminal.close)
        terminal.wait_for("Button2")
        terminal.keys("Enter")
        terminal.wait_for("┌─ arrays ")
        self.assertEqual(terminal.message(terminal.text()), ["tablica:", "0 1 2 3 4"])
        for _ in range(3):
            terminal.keys("Enter")
            time.sleep(0.3)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)
        # Above the program's screen, and still there once it is gone.
        self.assertIn(f'arrays: the display "{self.display}" did not answer within 5 seconds; '
                      "trying the terminal instead", terminal.text())

    def test_a_display_that_answers_slowly_but_in_time_gives_the_window(self):
        server = XServer()
        self.addCleanup(server.stop)
        relay = SlowRelay(server, delay=1.5)
        self.addCleanup(relay.stop)
        process = processes.start([ARRAYS], env=dict(server.env, DISPLAY=relay.display), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(processes.end, process)
        program = attach(server, process)
        server.run(X_CLOSE, str(program.main))
        self.assertEqual(process.wait(timeout=DEADLINE), 0)
        self.assertEqual(process.stderr.read(), "")
        process.stderr.close()


class DisplaySilentOnceConnected(unittest.TestCase):
    """The 5 seconds cover the whole start, up to the main window: a display that answers the
    connection setup and then nothing more ends the program with one line and status 1."""

    def test_one_line_and_status_1_within_the_deadline(self):
        server = XServer()
        self.addCleanup(server.stop)
        relay = SlowRelay(server, mute_from=16)  # InternAtom: the program's first request once connected
        self.addCleanup(relay.stop)
        started = time.monotonic()
        result = subprocess.run([ARRAYS], env=dict(server.env, DISPLAY=relay.display), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.stderr, f'arrays: the display "{relay.display}" did not answer within 5 seconds\n')
        self.assertEqual(result.returncode, 1)
        self.assertLess(time.monotonic() - started, 8)

    def test_an_error_box_at_start_may_stay_open_past_the_deadline(self):
        # The error box for a broken description comes instead of the main window: once it is
        # up, the display has answered, and the user may take their time.
        server = XServer()
        self.addCleanup(server.stop)
        program = Program(server, FAULT_APP, args=["broken"], main_title=None, title="fault_app")
        self.addCleanup(program.kill)
        message = program.wait_message()
        time.sleep(6)
        self.assertIsNone(program.process.poll(), "the program still runs")
        program.dismiss(message)
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.stderr, "")


class ProtocolErrors(unittest.TestCase):
    """An X protocol error on a window the program no longer has is harmless; any other ends the
    program with one line naming the request, and status 1."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    def start(self):
        program = Program(self.server)
        self.addCleanup(program.kill)
        return program

    def test_a_window_destroyed_by_another_client_is_gone_without_harm(self):
        with self.subTest(destroyed="the message"):
            program = self.start()
            program.click("Button1")
            first = program.wait_message()
            self.server.run(X_DESTROY, str(first))
            # It counts as dismissed: the command goes on to its next two messages.
            wait_until(lambda: first not in program.messages(), what="the destroyed message to be gone")
            self.assertEqual(program.take_messages(2), [ONE_D] * 2)
            program.assert_no_message()
            self.assertEqual(program.close(), 0)
            self.assertEqual(program.stderr, "")
        with self.subTest(destroyed="the main window"):
            program = self.start()
            self.server.run(X_DESTROY, str(program.main))
            self.assertEqual(program.wait(), 0, "it counts as closed")
            self.assertEqual(program.stderr, "")
        with self.subTest(destroyed="the main window, while a message is open"):
            # It counts as closed here too: the program ends (as for every close request, see
            # the table of behaviours).
            program = self.start()
            program.click("Button2")
            program.wait_message()
            self.server.run(X_DESTROY, str(program.main))
            self.assertEqual(program.wait(), 0)
            self.assertEqual(program.messages(), [])
            self.assertEqual(program.stderr, "")

    def test_a_client_gone_before_the_program_answers_it_is_no_error(self):
        # Each client asks and destroys its window in the same flush: the program's answer (the
        # text, or the drag's status) goes to a window that is no longer there.
        for asker, request, arguments in [
                ("a clipboard reader that does not wait", "X_ChangeProperty", lambda program, message: ["clipboard"]),
                ("a drag whose source is gone", "X_SendEvent", lambda program, message: ["drag", str(program.main)])]:
            with self.subTest(asker=asker, request=request):
                program = self.start()
                program.click("Button2")
                message = program.wait_message()
                self.assertEqual(program.read_message(message), TWO_D)  # Ctrl+C: the program owns CLIPBOARD
                self.server.run(X_VANISH, *arguments(program, message))
                time.sleep(0.3)
                if program.process.poll() is not None:
                    self.fail(f"the program ended ({program.wait()}): {program.stderr!r}")
                program.dismiss(message)
                program.click("Button2")
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "")

    def test_any_other_error_is_one_line_naming_the_request_then_status_1(self):
        # A real server out of memory: Xvfb may take no more address space than it has now, so
        # the first sizeable allocation, the main window's back buffer, fails.
        server = XServer()
        self.addCleanup(server.stop)
        with open(f"/proc/{server.process.pid}/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        subprocess.run(["prlimit", "--pid", str(server.process.pid), f"--as={size + 256 * 1024}"], check=True)
        result = subprocess.run([ARRAYS], env=server.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=20)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r'^arrays: the display ":\d+" failed the request \w+( \([\w-]+\))?: '
                                        r"BadAlloc \(insufficient resources for operation\)\n$")


AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def x_connections(pid, display):
    """The sockets process `pid` holds that are connected to the X server of `display` (the
    server's own end of each is bound to its socket, /tmp/.X11-unix/XN, abstract or not)."""
    ours = set()
    for descriptor in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
        except OSError:
            continue
        if target.startswith("socket:["):
            ours.add(target[len("socket:["):-1])
    server_socket = "/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0]
    connected = []
    # ss: kind, state, queues, then each end as its address and its socket's inode.
    for line in subprocess.run(["ss", "-xaH"], capture_output=True, text=True, check=True, timeout=30).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[4].lstrip("@") == server_socket and fields[7] in ours:
            connected.append(fields[7])
    return connected


class WhatTheWindowNeeds(unittest.TestCase):
    """Where something the window needs cannot be had, the program says so in one line of its
    own (no library's text), then uses the terminal when there is one, and otherwise ends with
    status 1."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)
        cls.folder = tempfile.mkdtemp(prefix="arrays-needs-")
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        os.chmod(cls.folder, 0o755)
        cls.no_fonts = os.path.join(cls.folder, "no-fonts.conf")
        with open(cls.no_fonts, "w") as file:
            file.write("<fontconfig/>\n")

    # (what is missing, the command before the program, variables, the reason in the line as a
    # pattern, {display} standing for the display's name)
    CASES = [
        ("threads", AS_NOBODY + ["prlimit", "--nproc=1"], {},
         r'cannot wait for the display "{display}" \(no thread: Resource temporarily unavailable\)'),
        *([] if SANITIZED else [  # the sanitizers' runtime needs descriptors of its own
            ("file descriptors", ["prlimit", "--nofile=4"], {},
             r"too few file descriptors for the window \(\d free of 4 allowed; it needs 8\)")]),
        ("fonts", [], {"FONTCONFIG_FILE": "{no_fonts}"},
         r'no font to draw text with on the display "{display}" \(Fontconfig finds none\)'),
        # Fontconfig died of a segmentation fault at 24 to 41 MB; from 36 MB on it had the
        # toolkit say it found no fonts. (Not with the sanitizers, which need all the address
        # space there is.)
        *([] if SANITIZED else [
            (f"address space of {size} MB", ["prlimit", f"--as={size * 1000 * 1000}"], {},
             r"too little memory for the window \(the address space is limited to \d+ MiB, and the window "
             r"needs 26 MiB more than is in use\)") for size in (28, 38)]),
    ]

    def fill(self, text):
        return text.replace("{display}", re.escape(self.server.display)).replace("{no_fonts}", self.no_fonts)

    def test_without_a_terminal_one_line_and_status_1(self):
        program = installed_copy(self)
        for what, before, variables, reason in self.CASES:
            with self.subTest(what=what):
                env = dict(self.server.env, **{k: self.fill(v) for k, v in variables.items()})
                result = subprocess.run(before + [program], env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=30)
                self.assertRegex(result.stderr, "^arrays: Cannot start: " + self.fill(reason)
                                 + ", and standard input and output are not a terminal\\.\n$")
                self.assertEqual(result.returncode, 1)

    def test_with_a_terminal_one_line_then_the_terminal(self):
        program = installed_copy(self)
        for what, before, variables, reason in self.CASES:
            with self.subTest(what=what):
                command = [shutil.which(before[0]), *before[1:]] if before else []
                terminal = Terminal(binary=(command or [program])[0], args=(command[1:] + [program]) if command else [],
                                    width=200, env=dict({k: self.fill(v) for k, v in variables.items()},
                                                        DISPLAY=self.server.display), stderr_to_file=True)
                self.addCleanup(terminal.close)
                terminal.wait_for("Button2")
                # Nothing of the window is kept for the rest of the run: no connection to the display.
                self.assertEqual(x_connections(terminal.pid(), self.server.display), [])
                terminal.keys("C-q")
                self.assertEqual(terminal.status(), 0)
                self.assertRegex(terminal.errors(), "^arrays: " + self.fill(reason) + "; trying the terminal instead\n$")


def truncate(size):
    def cut(path):
        with open(path, "r+b") as file:
            file.truncate(size)
    return cut


def replace_with_fifo(path):
    os.remove(path)
    os.mkfifo(path)


def backend_interface():
    """The backend interface's number, as the stamps carry it (BackendLibrary.h)."""
    with open(os.path.join(SOURCE_DIR, "platform", "system", "include", "platform", "system", "BackendLibrary.h")) as file:
        return re.search(r'#define ARRAYS_BACKEND_INTERFACE "([^"]+)"', file.read()).group(1)


def restamp(path):
    """The library's stamp made that of another version of the program, of the same length;
    so is every stamp it expects of the modules it loads itself, which it holds too."""
    with open(path, "rb") as file:
        data = file.read()
    match = re.search(rb"arrays ([0-9.]+), backend interface", data)
    if match is None:
        return "(no stamp to change)"
    other = re.sub(rb"[0-9]", b"9", match.group(1))
    with open(path, "wb") as file:
        file.write(data.replace(b"arrays " + match.group(1) + b", backend interface",
                                b"arrays " + other + b", backend interface"))
    return other.decode()


# Runs the program named by its first argument with an empty folder over /proc (in a mount
# namespace of its own: nothing outside it changes).
WITHOUT_PROC = ("import ctypes, os, sys; libc = ctypes.CDLL(None, use_errno=True); "
                "assert libc.mount(b'none', b'/proc', b'tmpfs', 0, None) == 0, os.strerror(ctypes.get_errno()); "
                "os.execv(sys.argv[1], sys.argv[1:])")


# A group that is no user's private group: nogroup, which is no one's primary group of its name.
SHARED_GROUP = 65534
GROUP_WRITABLE = "is writable by its group, which is not its owner's own (chmod g-w {path} mends it)"


def shared_group_writable(path):
    os.chown(path, -1, SHARED_GROUP)
    os.chmod(path, os.stat(path).st_mode | 0o020)


def private_group_of_this_user():
    """Whether the user running the tests has a private group, as Debian gives each user (root's
    is root): the primary group, named as the user, with no other member."""
    user = pwd.getpwuid(os.geteuid())
    group = grp.getgrgid(user.pw_gid)
    others = [entry.pw_name for entry in pwd.getpwall() if entry.pw_gid == group.gr_gid and entry.pw_uid != user.pw_uid]
    return group.gr_name == user.pw_name and set(group.gr_mem) <= {user.pw_name} and not others


class BackendModules(unittest.TestCase):
    """A backend is loaded only from a regular, whole file that carries this program's stamp, in
    the folders the program's run path names from its own folder, where the file and its folder
    are owned by root or the user and writable by no one else. A refused one is one clause of
    the program's line, and the program goes on as without that backend."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    NOT_A_TERMINAL = "standard input and output are not a terminal"
    WINDOW = "the window backend {lib}/arrays-x11.so is refused: "
    TERMINAL = "the terminal backend {lib}/arrays-terminal.so is refused: "

    # (the case, what is done to the copy's library folder, the window's reason, the terminal's)
    CASES = [
        ("its folder is another user's (as /tmp/lib/arrays for a program in /tmp/x)",
         lambda lib: os.chown(lib, 65534, 65534),
         WINDOW + "the folder {lib} is owned by another user", TERMINAL + "the folder {lib} is owned by another user"),
        ("the file is another user's", lambda lib: os.chown(os.path.join(lib, "arrays-x11.so"), 65534, 65534),
         WINDOW + "it is owned by another user", NOT_A_TERMINAL),
        ("its folder is writable by a group that is not its owner's own", lambda lib: shared_group_writable(lib),
         WINDOW + "the folder {lib} " + GROUP_WRITABLE.format(path="{lib}"),
         TERMINAL + "the folder {lib} " + GROUP_WRITABLE.format(path="{lib}")),
        ("the file is writable by a group that is not its owner's own",
         lambda lib: shared_group_writable(os.path.join(lib, "arrays-x11.so")),
         WINDOW + "it " + GROUP_WRITABLE.format(path="{lib}/arrays-x11.so"), NOT_A_TERMINAL),
        ("the file is writable by others", lambda lib: os.chmod(os.path.join(lib, "arrays-x11.so"), 0o646),
         WINDOW + "it is writable by others (chmod o-w {lib}/arrays-x11.so mends it)", NOT_A_TERMINAL),
        ("the file is cut at 4096 bytes", lambda lib: truncate(4096)(os.path.join(lib, "arrays-x11.so")),
         WINDOW + "it is damaged (shorter than its contents, or no library)", NOT_A_TERMINAL),
        ("the file is cut at 50000 bytes", lambda lib: truncate(50000)(os.path.join(lib, "arrays-x11.so")),
         WINDOW + "it is damaged (shorter than its contents, or no library)", NOT_A_TERMINAL),
        ("a FIFO in its place", lambda lib: replace_with_fifo(os.path.join(lib, "arrays-x11.so")),
         WINDOW + "it is not a regular file", NOT_A_TERMINAL),
        ("the terminal's library in the X11 backend's place",
         lambda lib: shutil.copy(os.path.join(lib, "arrays-terminal.so"), os.path.join(lib, "arrays-x11.so")),
         WINDOW + 'it is not this program\'s (its stamp is "arrays {version}, backend interface {interface}, terminal")',
         NOT_A_TERMINAL),
        ("a library of another version", lambda lib: restamp(os.path.join(lib, "arrays-x11.so")),
         WINDOW + 'it is not this program\'s (its stamp is "arrays {other}, backend interface {interface}, x11")',
         NOT_A_TERMINAL),
    ]

    def test_a_refused_backend_is_one_clause_of_the_line(self):
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as file:
            version = re.search(r"project\(arrays VERSION ([0-9.]+)", file.read()).group(1)
        interface = backend_interface()
        for case, change, window, terminal in self.CASES:
            with self.subTest(case=case):
                program = installed_copy(self)
                lib = os.path.join(os.path.dirname(os.path.dirname(program)), BACKEND_INSTALL_DIR)
                other = change(lib)
                fill = lambda text: text.format(lib=lib, version=version, other=other, interface=interface)
                result = subprocess.run([program], env=self.server.env, stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=30)
                self.assertEqual(result.stderr, f"arrays: Cannot start: {fill(window)}, and {fill(terminal)}.\n")
                self.assertEqual(result.returncode, 1)

    def test_a_copy_made_under_umask_002_is_loaded_where_its_group_is_its_owners_own(self):
        # What a build under umask 002 leaves: every file and folder writable by the owner's
        # private group. The program runs in its window and reads the accessibility watch too.
        self.assertTrue(private_group_of_this_user(),
                        "this test needs the user running it to have a private group, as Debian gives each user")
        program_file = installed_copy(self)
        top = os.path.dirname(os.path.dirname(program_file))
        for folder, folders, files in os.walk(top):
            for path in [folder] + [os.path.join(folder, name) for name in files]:
                os.chmod(path, os.stat(path).st_mode | 0o020)
        program = Program(self.server, binary=program_file, env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        self.addCleanup(program.kill)
        program.click("Button2")
        self.assertEqual(program.take_messages(1), [TWO_D])
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.stderr, "")

    def test_a_refused_accessibility_module_is_one_line_and_the_program_goes_on(self):
        # The watch is loaded once the window is painted, where there is a session bus to ask
        # (an address is enough: it is refused before it asks anything).
        watch = "arrays-accessibility-watch.so"
        for case, change, reason in [
                ("the file is another user's", lambda path: os.chown(path, 65534, 65534), "it is owned by another user"),
                ("the file is cut at 4096 bytes", truncate(4096), "it is damaged (shorter than its contents, or no library)"),
                ("a FIFO in its place", replace_with_fifo, "it is not a regular file"),
                ("the file is writable by a group that is not its owner's own", shared_group_writable,
                 "it " + GROUP_WRITABLE.format(path="{path}")),
                ("a library of another version", restamp,
                 'it is not this program\'s (its stamp is "arrays {other}, backend interface {interface}, accessibility watch")')]:
            with self.subTest(case=case):
                program_file = installed_copy(self)
                path = os.path.join(os.path.dirname(os.path.dirname(program_file)), BACKEND_INSTALL_DIR, watch)
                other = change(path)
                program = Program(self.server, binary=program_file,
                                  env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
                self.addCleanup(program.kill)
                program.click("Button2")
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, f"arrays: no screen reader support: {path} is refused: "
                                                 f"{reason.format(other=other, interface=backend_interface(), path=path)}\n")

    def test_the_programs_own_backend_is_loaded_where_others_are_found_first_or_proc_is_missing(self):
        decoys = tempfile.mkdtemp(prefix="arrays-decoys-")
        self.addCleanup(shutil.rmtree, decoys)
        shutil.copy(os.path.join(BACKEND_BUILD_DIR, "arrays-terminal.so"), os.path.join(decoys, "arrays-x11.so"))
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace can be made here")
        for case, command, env in [
                ("a folder of LD_LIBRARY_PATH holds a library of the same name", [], {"LD_LIBRARY_PATH": decoys}),
                *([] if SANITIZED else [
                    ("without /proc", ["unshare", "-m", sys.executable, "-c", WITHOUT_PROC], {})])]:
            with self.subTest(case=case):
                copy = installed_copy(self)
                program = Program(self.server, command=[*command, copy], env=env)
                self.addCleanup(program.kill)
                program.click("Button2")
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "")


class LibraryText(unittest.TestCase):
    """What the libraries would print of their own accord does not reach standard error: the
    reason a server refuses the connection goes into the program's one line, and a warning about
    a locale Xlib does not know is not printed while everything works."""

    def test_a_refused_connection_is_one_line_with_the_servers_reason(self):
        folder = tempfile.mkdtemp(prefix="arrays-auth-")
        self.addCleanup(shutil.rmtree, folder)
        # An authority file with one cookie for every display (family FamilyWild), which the
        # program is not shown.
        cookies = os.path.join(folder, "cookies")
        with open(cookies, "wb") as file:
            file.write((0xFFFF).to_bytes(2, "big"))  # then the address, the display number, the cookie
            for field in [b"", b"", b"MIT-MAGIC-COOKIE-1", os.urandom(16)]:
                file.write(len(field).to_bytes(2, "big") + field)
        server = XServer(extra=["-auth", cookies])
        self.addCleanup(server.stop)
        env = dict(server.env, XAUTHORITY=os.path.join(folder, "none"))
        result = subprocess.run([ARRAYS], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(result.stderr, f'arrays: Cannot start: the display "{server.display}" refused the '
                         "connection (Authorization required, but no authorization protocol specified), "
                         "and standard input and output are not a terminal.\n")
        self.assertEqual(result.returncode, 1)

    def test_fontconfig_complaining_meanwhile_is_not_the_displays_reason(self):
        folder = tempfile.mkdtemp(prefix="arrays-refused-")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        # Fonts to read and no writable cache folder: fontconfig complains once it has read them.
        configuration = os.path.join(folder, "fonts.conf")
        with open(configuration, "w") as file:
            file.write("<fontconfig><dir>/usr/share/fonts</dir><cachedir>/proc/no-cache-here</cachedir></fontconfig>\n")
        server = XServer(extra=["-auth", self.cookies(folder)])
        self.addCleanup(server.stop)
        for display, env, reason in [
                (server.display, {"XAUTHORITY": os.path.join(folder, "none")},
                 f'the display "{server.display}" refused the connection (Authorization required, but no '
                 "authorization protocol specified)"),
                (":4095", {}, 'cannot open the display ":4095"')]:  # nobody listens there
            with self.subTest(display=display):
                result = subprocess.run([ARRAYS], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60,
                                        env=dict(os.environ, DISPLAY=display, FONTCONFIG_FILE=configuration,
                                                 XDG_CACHE_HOME="/proc/no-cache-here", **env))
                self.assertEqual(result.stderr, f"arrays: Cannot start: {reason}, and standard input and output "
                                 "are not a terminal.\n")
                self.assertEqual(result.returncode, 1)

    @staticmethod
    def cookies(folder):
        """An authority file with one cookie for every display (family FamilyWild), which the
        program is not shown."""
        cookies = os.path.join(folder, "cookies")
        with open(cookies, "wb") as file:
            file.write((0xFFFF).to_bytes(2, "big"))  # then the address, the display number, the cookie
            for field in [b"", b"", b"MIT-MAGIC-COOKIE-1", os.urandom(16)]:
                file.write(len(field).to_bytes(2, "big") + field)
        return cookies

    def test_a_locale_xlib_does_not_know_prints_nothing(self):
        locales = compile_locale(self, "xx_XX.UTF-8", "en_US")
        server = XServer()
        self.addCleanup(server.stop)
        program = Program(server, env={"LOCPATH": locales, "LC_ALL": "xx_XX.UTF-8"})
        self.addCleanup(program.kill)
        program.click("Button2")
        self.assertEqual(program.take_messages(1), [TWO_D])
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.stderr, "")


class ScreenDensity(unittest.TestCase):
    """Xft.dpi, read as a C-style number in any locale, counts when it is a plausible density
    (72 to 480 once rounded) and gives 96 otherwise. The server's physical size says 120, which
    Xft.dpi, once set, overrides."""

    @classmethod
    def setUpClass(cls):
        cls.locales = compile_locale(cls, "de_DE.UTF-8", "de_DE")  # decimal comma
        cls.server = XServer(dpi=120, width=1920, height=1280)
        cls.addClassCleanup(cls.server.stop)

    def main_window_size(self, setting, locale="C.UTF-8"):
        self.server.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                        f"Xft.dpi:\t{setting}\n")
        env = dict(self.server.env, LOCPATH=self.locales, LC_ALL=locale)
        process = processes.start([ARRAYS], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        self.addCleanup(processes.end, process)
        program = attach(self.server, process)
        size = self.server.geometry(program.main)[2:]
        self.server.run(X_CLOSE, str(program.main))
        self.assertEqual(process.wait(timeout=DEADLINE), 0)
        self.assertEqual(process.stderr.read(), "")
        process.stderr.close()
        return size

    def test_xft_dpi_counts_when_plausible_and_gives_96_otherwise(self):
        # The main window is 348 by 240 at 96 pixels per inch.
        sizes = {72: (261, 180), 96: (348, 240), 120: (435, 300), 144: (522, 360), 480: (1740, 1200)}
        for setting, locale, density in [
                ("144", "C.UTF-8", 144), ("119.6", "C.UTF-8", 120), ("119.6", "de_DE.UTF-8", 120),
                (" 144 ", "de_DE.UTF-8", 144), ("72", "C.UTF-8", 72), ("71.6", "C.UTF-8", 72),
                ("480", "C.UTF-8", 480), ("71.4", "C.UTF-8", 96), ("480.6", "C.UTF-8", 96),
                ("0", "C.UTF-8", 96), ("-120", "C.UTF-8", 96), ("1", "C.UTF-8", 96), ("1000", "C.UTF-8", 96),
                ("10000", "C.UTF-8", 96), ("1e10", "C.UTF-8", 96), ("inf", "C.UTF-8", 96),
                ("-inf", "C.UTF-8", 96), ("nan", "C.UTF-8", 96), ("abc", "C.UTF-8", 96),
                ("120abc", "C.UTF-8", 96), ("119,6", "de_DE.UTF-8", 96), ("0x78", "C.UTF-8", 96)]:
            with self.subTest(setting=setting, locale=locale):
                self.assertEqual(self.main_window_size(setting, locale), sizes[density])


def grab(server, window):
    """The window's pixels as a person sees them: (width, height, rows of grey levels)."""
    picture = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=server.env,
                             capture_output=True, timeout=30, check=True).stdout
    fields = picture.split(maxsplit=4)  # P6, width, height, 255, pixels
    width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
    rows = [[(pixels[(y * width + x) * 3] + pixels[(y * width + x) * 3 + 1] + pixels[(y * width + x) * 3 + 2]) // 3
             for x in range(width)] for y in range(height)]
    return width, height, rows


def ink_bands(rows, left, right):
    """Runs of rows with dark ink (text, a caption) between columns left and right: a list of
    (top, bottom, first column, last column), from the top down."""
    bands = []
    for y, row in enumerate(rows):
        inked = [x for x in range(left, right) if row[x] < 80]
        if not inked:
            continue
        if bands and bands[-1][1] == y - 1:
            top, _, first, last = bands[-1]
            bands[-1] = (top, y, min(first, inked[0]), max(last, inked[-1]))
        else:
            bands.append((y, y, inked[0], inked[-1]))
    return bands


class MessageLayout(unittest.TestCase):
    """The whole message scales with the density, the OK caption too; on a screen too small for
    it, it shrinks to fit: the text shows, scrolling, and OK is on the screen."""

    def open_message(self, dpi, width, height):
        server = XServer(dpi=dpi, width=width, height=height)
        self.addCleanup(server.stop)
        program = Program(server)
        self.addCleanup(program.kill)
        # The main window at the top left corner, and the pointer on it: the keyboard follows.
        server.run("xdotool", "windowmove", str(program.main), "0", "0")
        server.run("xdotool", "mousemove", "5", "5")
        server.key("space")  # Button1: "tablica:" and "0 1 2 3 4" in each of three messages
        message = program.wait_message()
        time.sleep(0.3)  # drawn
        return server, program, message

    def caption_and_text(self, server, message):
        """The window's size, the OK caption's ink band, and the bands of text above it."""
        width, height, rows = grab(server, message)
        bands = ink_bands(rows, 0, width * 3 // 4)  # not the scroll bar at the right
        self.assertGreaterEqual(len(bands), 2, f"the text and the OK caption in {bands}")
        return width, height, bands[-1], bands[:-1], rows

    def test_the_whole_message_ok_caption_included_scales_with_the_density(self):
        measured = {}
        for dpi in [96, 480]:
            server, program, message = self.open_message(dpi, 1920, 1280)
            width, height, caption, text, _ = self.caption_and_text(server, message)
            measured[dpi] = (width, height, caption[1] - caption[0] + 1, text[0][1] - text[0][0] + 1)
            program.kill()
            server.stop()
        (w96, h96, ok96, line96), (w480, h480, ok480, line480) = measured[96], measured[480]
        for name, small, large in [("width", w96, w480), ("height", h96, h480), ("OK caption", ok96, ok480),
                                   ("first line of text", line96, line480)]:
            with self.subTest(name, at96=small, at480=large):
                self.assertGreaterEqual(large, 4 * small)
                self.assertLessEqual(large, 6 * small)

    def test_a_work_area_outside_the_screen_or_smaller_than_a_message_counts_as_the_screen(self):
        server = XServer(dpi=96, width=1280, height=1024)
        self.addCleanup(server.stop)

        def message_geometry(work_area):
            if work_area:
                server.run("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", work_area)
            else:
                server.run("xprop", "-root", "-remove", "_NET_WORKAREA")
            program = Program(server)
            try:
                program.click("Button2")
                return server.geometry(program.wait_message())
            finally:
                program.kill()

        whole = message_geometry(None)
        for work_area, expected in [("0, 0, 1, 1", whole), ("5000, 5000, 640, 480", whole),
                                    ("-200, -200, 1280, 1024", whole), ("0, 0, 30, 20", whole),
                                    ("640, 0, 640, 1024", (960 - whole[2] // 2, whole[1]) + whole[2:])]:
            with self.subTest(work_area=work_area):
                x, y, width, height = message_geometry(work_area)
                self.assertEqual((width, height), expected[2:])
                self.assertLessEqual(abs(x - expected[0]), 1)
                self.assertLessEqual(abs(y - expected[1]), 1)

    def test_the_message_is_in_the_forms_font_size(self):
        # The ink of "tablica:" (t, b, l above the x-height, no descender) and of "Button1" (B, t
        # and 1 likewise) stands the same height in the same font size, at any density.
        for dpi in [96, 120, 192]:
            with self.subTest(dpi=dpi):
                server, program, message = self.open_message(dpi, 1920, 1280)
                button = program.button("Button1")
                _, _, main_rows = grab(server, program.main)
                inside = [row[button.left + 3:button.left + button.width - 3]
                          for row in main_rows[button.top + 3:button.top + button.height - 3]]
                caption = ink_bands(inside, 0, len(inside[0]))
                self.assertEqual(len(caption), 1, f"one band of ink for the caption, in {caption}")
                _, _, _, text, _ = self.caption_and_text(server, message)
                caption_height = caption[0][1] - caption[0][0] + 1
                text_height = text[0][1] - text[0][0] + 1
                self.assertLessEqual(abs(text_height - caption_height), 1, (text_height, caption_height))
                program.kill()
                server.stop()

    def test_on_a_small_screen_of_a_high_density_the_text_shows_whole_as_at_96(self):
        # At 96 pixels per inch Button2's message (three lines of text) fits 320 by 200 whole.
        for setting in ["240", "480"]:
            with self.subTest(xft_dpi=setting):
                server = XServer(dpi=96, width=320, height=200)
                self.addCleanup(server.stop)
                server.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                           f"Xft.dpi:\t{setting}\n")
                program = Program(server)
                self.addCleanup(program.kill)
                server.run("xdotool", "windowmove", str(program.main), "0", "0")
                server.run("xdotool", "mousemove", "5", "5")
                server.key("Tab", "space")  # Button2
                message = program.wait_message()
                time.sleep(0.3)  # drawn
                x, y, width, height = server.geometry(message)
                self.assertTrue(x >= 0 and y >= 0 and x + width <= 320 and y + height <= 200, (x, y, width, height))
                _, _, caption, text, _ = self.caption_and_text(server, message)
                self.assertEqual(len(text), 3, f"the three lines of text above OK, in {text}")
                self.assertEqual(program.read_message(message), TWO_D)
                program.kill()
                server.stop()

    def test_on_a_small_screen_the_text_shows_scrolls_and_ok_is_on_the_screen(self):
        # Too small for the message whole even at 96 pixels per inch, down to which the density
        # first goes.
        server, program, message = self.open_message(300, 200, 80)
        x, y, width, height = server.geometry(message)
        self.assertTrue(x >= 0 and y >= 0 and x + width <= 200 and y + height <= 80, (x, y, width, height))
        _, _, caption, text, rows = self.caption_and_text(server, message)
        top, bottom, first, last = caption
        self.assertLess(bottom, height - 1, "the OK caption ends inside the window")
        self.assertLessEqual(abs((first + last) / 2 - width / 2), width / 10, "the OK caption is centred")
        self.assertLess(text[-1][1], top, "the text stands above the OK button")
        # The second line is out of view: the wheel over the text scrolls it in.
        above_ok = [row[:width * 3 // 4] for row in rows[:top]]
        server.run("xdotool", "mousemove", "--window", str(message), str(width // 4), str(text[0][0]),
                   "click", "5", "click", "5")
        time.sleep(0.3)
        scrolled = [row[:width * 3 // 4] for row in grab(server, message)[2][:top]]
        self.assertNotEqual(scrolled, above_ok, "the text scrolled")
        # OK, where it shows, dismisses the message: the command's second message follows.
        server.click(message, (first + last) // 2, (top + bottom) // 2)
        wait_until(lambda: message not in program.messages(), what="OK to dismiss the message")
        self.assertEqual(len(program.take_messages(2)), 2)


class FewColours(unittest.TestCase):
    """On a display of 256 colours (8-bit PseudoColor) the captions and the message's text are
    text, not solid bars."""

    @staticmethod
    def inked_share(rows, band):
        """The share of the pixels of a band's box that are ink: a bar is nearly all ink, text
        far from it."""
        top, bottom, first, last = band
        pixels = [value for row in rows[top:bottom + 1] for value in row[first:last + 1]]
        return sum(value < 80 for value in pixels) / len(pixels)

    def test_text_is_readable_at_8_bits(self):
        server = XServer(dpi=96, depth=8)
        self.addCleanup(server.stop)
        program = Program(server)
        self.addCleanup(program.kill)
        button = program.button("Button1")
        _, _, rows = grab(server, program.main)
        inside = [row[button.left + 3:button.left + button.width - 3]
                  for row in rows[button.top + 3:button.top + button.height - 3]]
        # The caption is the largest band (a stray pixel of the focus frame may make another).
        caption = max(ink_bands(inside, 0, len(inside[0])), key=lambda b: (b[1] - b[0] + 1) * (b[3] - b[2] + 1))
        self.assertLess(self.inked_share(inside, caption), 0.5, f"the caption's ink {caption}")
        program.click("Button2")
        message = program.wait_message()
        time.sleep(0.3)  # drawn
        width, _, rows = grab(server, message)
        bands = ink_bands(rows, 0, width * 3 // 4)
        self.assertGreaterEqual(len(bands), 2, f"the text and the OK caption in {bands}")
        for band in bands:
            self.assertLess(self.inked_share(rows, band), 0.5, f"the message's ink {band}")
        self.assertEqual(program.read_message(message), TWO_D)


class KeyboardFocus(unittest.TestCase):
    """With no window manager, or one whose focus follows the mouse (twm), a message has the
    keyboard wherever the pointer is: it takes the input focus when the keyboard would otherwise
    reach none of the program's windows, and keys that reach the program's other windows while
    it is open go to it, and start nothing there."""

    def server_with(self, manager):
        server = XServer()
        self.addCleanup(server.stop)
        if manager:
            twm = processes.start(["twm", "-f", os.path.join(os.path.dirname(os.path.abspath(__file__)), "twmrc")],
                                  env=server.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(processes.end, twm)
        return server

    def framed(self, server, window):
        tree = server.run("xwininfo", "-tree", "-id", str(window))
        parent = next(line for line in tree.splitlines() if "Parent window id:" in line)
        return "(the root window)" not in parent

    def focus(self, server):
        return int(server.run("xdotool", "getwindowfocus", check=False).strip() or 0)

    @staticmethod
    def swapped_onto(server, main, message):
        """A point of the screen on none of the program's windows whose (y, x) is on the main
        window `main` (left, top, width, height)."""
        left, top, width, height = main
        windows = [main, server.geometry(message)]
        inside = lambda x, y, area: area[0] <= x < area[0] + area[2] and area[1] <= y < area[1] + area[3]
        for y in range(left, left + width, 4):
            for x in range(top, top + height, 4):
                if not any(inside(x, y, area) for area in windows):
                    return x, y
        raise AssertionError(f"no such point for the main window at {main}")

    def test_a_message_has_the_keyboard_wherever_the_pointer_is(self):
        servers = {manager: self.server_with(manager) for manager in [None, "twm"]}
        for manager, where, key in [(None, "left on the main window", "Return"),
                                    (None, "on the empty screen", "Escape"),
                                    (None, "on the main window, which is given the focus", "space"),
                                    ("twm", "left on the main window", "Return"),
                                    ("twm", "moved onto the message and back onto the main window", "KP_Enter"),
                                    ("twm", "moved out onto the empty screen", "Return"),
                                    ("twm", "moved onto the message, then out onto the empty screen", "space"),
                                    # Where the pointer's x and y taken the other way round would
                                    # fall on the main window, or off every window of the program.
                                    (None, "on the empty screen where (y, x) is on the main window", "Return"),
                                    (None, "on the main window where (y, x) is on no window", "Escape")]:
            with self.subTest(manager=manager, pointer=where):
                server = servers[manager]
                program = Program(server)
                try:
                    if manager:
                        wait_until(lambda: self.framed(server, program.main),
                                   what="twm to put the main window in a frame")
                        # The pointer on the main window first: twm has given it the focus
                        # when the click opens the message.
                        server.point_at(program.main)
                        wait_until(lambda: self.focus(server) == program.main,
                                   what="twm to give the main window the focus, as it follows the mouse")
                    if where == "on the main window where (y, x) is on no window":
                        # The message opens with the pointer there (Tab, then Space, typed into
                        # the main window, which has the keyboard as the pointer is on it).
                        left, top, width, height = server.geometry(program.main)
                        server.run("xdotool", "mousemove", str(left + width - 3), str(top + 3))
                        server.key("Tab", "space")
                        self.assertGreater(left + width - 3, top + height, "(y, x) is below the main window")
                    else:
                        program.click("Button2")  # Button2, which now has the main window's focus
                    message = program.wait_message()
                    if where == "moved onto the message, then out onto the empty screen":
                        server.run("xdotool", "mousemove", "--window", str(message), "10", "10")
                        wait_until(lambda: self.focus(server) == message,
                                   what="twm to give the message the focus, as it follows the mouse")
                    if where.endswith("the empty screen"):
                        # The keyboard would reach no window of the program: the message takes it.
                        server.run("xdotool", "mousemove", "1270", "1010")
                        wait_until(lambda: self.focus(server) == message,
                                   what="the message to take the input focus")
                    elif where == "on the empty screen where (y, x) is on the main window":
                        left, top, width, height = server.geometry(program.main)
                        point = self.swapped_onto(server, (left, top, width, height), message)
                        server.run("xdotool", "mousemove", *map(str, point))
                        wait_until(lambda: self.focus(server) == message, what="the message to take the input focus")
                    elif where == "on the main window where (y, x) is on no window":
                        # The keyboard reaches the main window, whose keys are the message's: the
                        # message leaves the focus where it is. Ctrl+C copying its text shows it
                        # has handled every event up to its key, its first paint's included.
                        server.set_clipboard("before")
                        server.key("ctrl+c")
                        wait_until(lambda: server.clipboard() == TWO_D, what="the text copied with Ctrl+C")
                        self.assertNotEqual(self.focus(server), message, "the message took the focus")
                    elif where == "on the main window, which is given the focus":
                        server.run("xdotool", "windowfocus", str(program.main))
                        wait_until(lambda: self.focus(server) == program.main,
                                   what="the main window to have the focus")
                    elif where == "moved onto the message and back onto the main window":
                        server.run("xdotool", "mousemove", "--window", str(message), "10", "10")
                        server.run("xdotool", "mousemove", "--window", str(program.main), "300", "200")
                        wait_until(lambda: self.focus(server) == program.main,
                                   what="twm to give the main window the focus, as it follows the mouse")
                    server.key("Tab")  # reaches the message, which has nothing to move to
                    time.sleep(0.2)
                    self.assertEqual(program.messages(), [message])
                    server.key(key)
                    wait_until(lambda: message not in program.messages(), what=f"{key} to dismiss the message")
                    program.assert_no_message()
                    # Nothing reached the main window: Button2 still has its focus.
                    server.point_at(program.main)
                    server.run("xdotool", "windowfocus", str(program.main))
                    server.key("space")
                    self.assertEqual(program.take_messages(1), [TWO_D])
                    self.assertEqual(program.close(), 0)
                finally:
                    program.kill()


class UnmappedMessage(unittest.TestCase):
    """A message another client unmaps (xdotool windowunmap) is mapped again: the main window takes
    no input while a message is open, so the program would otherwise wait with nothing on the
    screen to answer. Counting it as dismissed would let that client answer for the user."""

    def test_a_message_unmapped_by_another_client_comes_back_and_still_answers(self):
        for manager in [None, "twm"]:
            with self.subTest(manager=manager):
                server = XServer()
                self.addCleanup(server.stop)
                if manager:
                    twm = processes.start(["twm", "-f", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                     "twmrc")],
                                          env=server.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    self.addCleanup(processes.end, twm)
                program = Program(server)
                self.addCleanup(program.kill)
                program.click("Button1")
                message = program.wait_message()
                for _ in range(2):  # as often as it is done
                    server.run("xdotool", "windowunmap", "--sync", str(message))
                    wait_until(lambda: message in program.messages(), what="the message mapped again")
                self.assertEqual(program.read_message(message), ONE_D)
                program.dismiss(message)
                self.assertEqual(program.take_messages(2), [ONE_D] * 2, "the rest of Button1's messages")
                program.click("Button2")  # the main window takes clicks again
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "")


class WindowTypes(unittest.TestCase):
    """A message is a dialog to the window manager, typed so before it asks to be mapped: window
    managers then offer it no minimising and no full screen."""

    def test_the_window_manager_sees_a_message_as_a_dialog_when_it_maps_it(self):
        server = XServer()
        self.addCleanup(server.stop)
        manager = processes.start([X_MAP_WATCH], env=server.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(processes.end, manager)
        self.assertEqual(manager.stdout.readline(), "ready\n")
        program = Program(server)
        self.addCleanup(program.kill)
        program.click("Button2")
        message = program.wait_message()
        seen = {}
        while message not in seen:  # a window may ask more than once
            window, kind = manager.stdout.readline().split()
            seen[int(window, 16)] = kind
        self.assertEqual(seen, {program.main: "none", message: "_NET_WM_WINDOW_TYPE_DIALOG"})
        self.assertEqual(program.take_messages(1), [TWO_D])
        self.assertEqual(program.close(), 0)


class ProgramFileName(unittest.TestCase):
    """The title is the file name cut at its first dot, or the whole name when that leaves
    nothing; it captions the messages and starts each error line."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    def test_a_name_that_starts_with_a_dot_is_the_title_whole(self):
        for name, title in [(".arrays", ".arrays"), (".Arrays.BIN", ".arrays.bin")]:
            with self.subTest(name=name):
                renamed = installed_copy(self, name)
                program = Program(self.server, renamed, title=title)
                self.addCleanup(program.kill)
                program.click("Button2")
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                result = subprocess.run([renamed], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=10)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, "^" + title.replace(".", r"\.") + r": Cannot start: [^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
