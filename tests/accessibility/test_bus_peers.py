"""What other programs on the session bus and the accessibility bus can do to the program: peers
that never answer, flood it, lie about sizes, name addresses it must not connect to, stall, or
call interfaces its objects lack (the fake buses are tests/support/bus_peers); and a standard
error nobody reads. Each against the real program under Xvfb. Run with Debian's python3, whose
GLib bindings the fake buses use."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import processes
from harness.desktop import DesktopSession, program_on_accessibility_bus
from harness.waiting import wait_until
from harness.x11 import Program, XServer

SUPPORT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
LINE = "arrays: no screen reader support: "
# Far more than the program needs, far less than what the faults took (gigabytes).
MOST_RESIDENT_KIB = 200 * 1024
# How long a click may take to open its message while a peer misbehaves. Without the faults it
# takes milliseconds; with them, seconds to forever.
CLICK_ANSWERED_WITHIN = 3.0


class FakeBus:
    """A fake bus (bus_peers.fake_bus) on a socket in `folder`; what it prints is in `heard`."""

    def __init__(self, test, folder, behaviour, address=""):
        self.path = tempfile.mktemp(prefix=f"{behaviour}-", suffix=".sock", dir=folder)
        self.address = f"unix:path={self.path}"
        self.process = processes.start([sys.executable, "-m", "bus_peers.fake_bus", self.path, behaviour, address],
                                       stdout=subprocess.PIPE, text=True, env=dict(os.environ, PYTHONPATH=SUPPORT))
        test.addCleanup(self.stop)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError(f"the fake bus {behaviour} did not start")
        self.heard = []
        threading.Thread(target=lambda: self.heard.extend(line.strip() for line in self.process.stdout),
                         daemon=True).start()

    def stop(self):
        processes.end(self.process)


class StandardError:
    """Reads the program's standard error as it comes, line by line."""

    def __init__(self, program):
        self.lines = []
        threading.Thread(target=lambda: self.lines.extend(program.process.stderr), daemon=True).start()

    def wait_line(self, what, timeout=20.0):
        return wait_until(lambda: self.lines and self.lines[0], timeout, what)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def listener(path):
    """A Unix socket listening at `path`, which accepts without waiting."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    server.setblocking(False)
    return server


def connections(server):
    """How many connections have come to `server` so far."""
    count = 0
    while True:
        try:
            server.accept()[0].close()
            count += 1
        except BlockingIOError:
            return count


class PeerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="arrays-bus-peers-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder])
        self.server = XServer(dpi=96)
        self.addCleanup(self.server.stop)

    def start(self, bus_address, env=None):
        program = Program(self.server, env=dict({"DBUS_SESSION_BUS_ADDRESS": bus_address}, **(env or {})))
        self.addCleanup(program.kill)
        return program

    def assert_answers(self, program):
        """A click opens its message, promptly, and the message goes."""
        program.click("Button2")
        program.dismiss(program.wait_message(timeout=CLICK_ANSWERED_WITHIN))

    def assert_one_line(self, lines, says):
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(LINE) and says in lines[0], lines[0])
        self.assertLess(len(lines[0]), 600)


class SessionBus(PeerTest):
    def test_a_bus_that_never_answers_or_lies_about_sizes_costs_no_memory_and_the_window_answers(self):
        for behaviour, says in (("silent", "the session bus did not answer within 5 seconds"),
                                ("endless-auth", "the session bus closed the connection, or sent what D-Bus does not"),
                                ("garbage", "the session bus closed the connection, or sent what D-Bus does not"),
                                ("huge-header", "the session bus closed the connection, or sent what D-Bus does not")):
            with self.subTest(behaviour=behaviour):
                bus = FakeBus(self, self.folder, behaviour)
                program = self.start(bus.address)
                errors = StandardError(program)
                wait_until(lambda: "connected" in bus.heard, what="the program on the fake bus")
                # Memory is watched while the bus sends all it can, and the program killed at once
                # past the bound (the faults took gigabytes in seconds).
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline:
                    resident = resident_kib(program.process.pid)
                    if resident > MOST_RESIDENT_KIB:
                        program.kill()
                        self.fail(f"{resident} KiB resident")
                    time.sleep(0.05)
                self.assert_answers(program)
                errors.wait_line("the program's line")
                self.assertEqual(program.close(), 0)
                self.assert_one_line(errors.lines, says)
                bus.stop()

    def test_a_flood_of_small_messages_leaves_the_window_answering(self):
        bus = FakeBus(self, self.folder, "flood")
        program = self.start(bus.address)
        errors = StandardError(program)
        # 16 MiB of small signals, all taken in by the program's socket.
        wait_until(lambda: "flooded" in bus.heard, 60, "the flood sent")
        self.assert_answers(program)
        self.assertLess(resident_kib(program.process.pid), MOST_RESIDENT_KIB)
        self.assertEqual(program.close(), 0)
        self.assertEqual(errors.lines, [])


class AccessibilityBusAddress(PeerTest):
    """Addresses of either bus: the session bus's from the environment, the accessibility bus's
    from the session bus (a fake one on which accessibility is on)."""

    def test_only_a_unix_socket_of_the_users_is_connected_to_and_the_line_says_why_in_a_bounded_length(self):
        folder = self.folder
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.bind(("127.0.0.1", 0))
        tcp.listen(16)
        tcp.setblocking(False)
        self.addCleanup(tcp.close)
        sockets = {name: listener(os.path.join(folder, name)) for name in ("qo", "q", "b", "others")}
        for server in sockets.values():
            self.addCleanup(server.close)
        if os.getuid() == 0:  # a socket file of another user's, made by root
            os.chown(os.path.join(folder, "others"), 65534, 65534)
        tcp_address = f"tcp:host=127.0.0.1,port={tcp.getsockname()[1]}"
        two_paths = f"unix:path={folder}/longname.sock,path={folder}/q"
        broken_escape = f"unix:path={folder}/b%zz.sock"
        command = "unixexec:path=/usr/bin/touch,argv0=touch,argv1={ran}"
        cases = [
            # name, the bus it is given for, the address, what the line says (None: no line, as
            # where no bus listens), servers nothing may reach
            ("a command", "accessibility", command, "is not a Unix socket", []),
            ("a command", "session", command, "is not a Unix socket", []),
            ("a TCP port", "accessibility", tcp_address, "is not a Unix socket", [tcp]),
            ("a TCP port", "session", tcp_address, "is not a Unix socket", [tcp]),
            ("two paths", "accessibility", two_paths, "longname.sock cannot be read", [sockets["qo"], sockets["q"]]),
            ("two paths", "session", two_paths, None, [sockets["qo"], sockets["q"]]),
            ("a broken escape", "accessibility", broken_escape, "cannot be read", [sockets["b"]]),
            ("a broken escape", "session", broken_escape, "cannot be read", [sockets["b"]]),
            ("no socket there", "accessibility", f"unix:path={folder}/none", "none cannot be read", []),
            ("an answer too large for a message", "accessibility", "repeat:x:100000000", "closed the connection", []),
            ("a long address", "accessibility", "repeat:x:60000", "cannot be read", []),
        ]
        if os.getuid() == 0:
            for bus in ("accessibility", "session"):
                cases.append(("another user's socket", bus, f"unix:path={folder}/others", "another user's",
                              [sockets["others"]]))
        for number, (name, given_for, address, says, untouched) in enumerate(cases):
            with self.subTest(address=name, bus=given_for):
                ran = os.path.join(folder, f"ran-{number}")  # where the command, were it run, leaves a file
                address = address.replace("{ran}", ran)
                if given_for == "session":
                    program = self.start(address)
                else:
                    bus = FakeBus(self, folder, "launcher", address)
                    program = self.start(bus.address)
                errors = StandardError(program)
                if says is not None:
                    errors.wait_line("the program's line")
                self.assert_answers(program)  # by then the watch has had its answers
                self.assertFalse(os.path.exists(ran), "the command was run")
                for server in untouched:
                    self.assertEqual(connections(server), 0, "a connection the address does not name")
                self.assertEqual(program.close(), 0)
                if says is None:
                    self.assertEqual(errors.lines, [])
                else:
                    self.assert_one_line(errors.lines, says)
                if given_for != "session":
                    bus.stop()

    def test_a_standard_error_nobody_reads_loses_the_line_and_nothing_else(self):
        bus = FakeBus(self, self.folder, "launcher", f"unix:path={self.folder}/none")
        program = self.start(bus.address)
        program.process.stderr.close()  # its reader gone
        # The session bus is let go of right after the line (the first connection to go is the
        # one that only asked who listens).
        wait_until(lambda: program.process.poll() is not None or bus.heard.count("gone") >= 2, 20,
                   "the line written")
        self.assertIsNone(program.process.poll(), "the program ended")
        self.assert_answers(program)
        self.server.run(os.environ["X_CLOSE"], str(program.main))
        self.assertEqual(program.process.wait(timeout=10), 0)


class StallingAccessibilityBus(PeerTest):
    """A bus that lets the program's own greeting through and then stalls: the accessibility
    bridge's connection to it (its greeting, or its connect() on a listen queue that is full),
    the bridge's first calls, or, with a full queue, the status watch's own connection."""

    def test_the_window_answers_clicks_while_a_bus_stalls_and_one_line_says_which(self):
        joining = "did not let the accessibility bridge join within 5 seconds"
        cases = [
            # the session bus's behaviour, the accessibility bus's (None: none is named), what
            # one of them says once the stall has begun, what the program's line says
            ("launcher", "hello-then-stall", "stalled", joining),
            ("launcher", "full-queue-after-hello", "full", joining),
            ("launcher", "stall-after-hello", "stalled", "did not answer the accessibility bridge within 5 seconds"),
            ("launcher", "full-queue", "address given", "the accessibility bus at"),
            ("full-queue", None, "ready", "the session bus did not take the connection within 5 seconds"),
        ]
        for session_behaviour, behaviour, begun, says in cases:
            with self.subTest(session=session_behaviour, accessibility=behaviour):
                accessibility = FakeBus(self, self.folder, behaviour) if behaviour else None
                session = FakeBus(self, self.folder, session_behaviour, accessibility.address if accessibility else "")
                program = self.start(session.address)
                errors = StandardError(program)
                if begun != "ready":
                    told_by = session if begun == "address given" else accessibility
                    wait_until(lambda: begun in told_by.heard, what=f"the fake bus {behaviour} stalling")
                # While the stall holds whatever waits on it (the line comes at its deadline),
                # and after.
                self.assert_answers(program)
                errors.wait_line("the program's line")
                self.assert_answers(program)
                self.assertEqual(program.close(), 0)
                self.assert_one_line(errors.lines, says)
                if behaviour == "full-queue":
                    self.assertIn("did not take the connection within 5 seconds", errors.lines[0])
                for bus in (accessibility, session):
                    if bus:
                        bus.stop()


def process_ids():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


class RealAccessibilityBus(unittest.TestCase):
    """The real desktop stack: the launcher, its dbus-daemon, the registry."""

    def setUp(self):
        self.session = DesktopSession(dpi=96)
        self.addCleanup(self.session.stop)
        self.session.set_accessibility("IsEnabled", True)
        self.address = self.session.accessibility_bus_address()

    def start(self, env=None):
        program = Program(self.session.server, env=env)
        self.addCleanup(program.kill)
        return program

    def stop_accessibility_bus(self):
        # The session's accessibility bus: the dbus-daemon listening in its runtime folder that the
        # launcher started (not a process it has forked to start a service, which for a moment
        # has the same command line, and may already have been handed to another parent).
        found = {pid for pid in process_ids()
                 if "dbus-daemon" in command_line(pid) and f"path={self.session.runtime}/" in command_line(pid)}
        [daemon] = [pid for pid in found if "at-spi-bus-launcher" in command_line(parent(pid))]
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)
        return daemon

    @staticmethod
    def click_six_times(program):
        for _ in range(6):
            program.click("Button2")
            program.dismiss(program.wait_message(timeout=CLICK_ANSWERED_WITHIN))
            time.sleep(0.5)

    def test_an_accessibility_bus_that_stalls_once_the_program_is_on_it_leaves_the_window_answering(self):
        program = self.start()
        errors = StandardError(program)
        self.on_the_bus(program)
        daemon = self.stop_accessibility_bus()
        self.click_six_times(program)  # each message is told to the stalled bus
        os.kill(daemon, signal.SIGCONT)
        self.assertEqual(program.close(), 0)
        self.assertEqual(errors.lines, [])

    def test_a_stalled_accessibility_bus_turns_accessibility_off_and_the_window_answers(self):
        daemon = self.stop_accessibility_bus()
        program = self.start()
        errors = StandardError(program)
        self.click_six_times(program)
        errors.wait_line("the program's line")
        os.kill(daemon, signal.SIGCONT)
        self.assertEqual(program.close(), 0)
        self.assertEqual(len(errors.lines), 1, errors.lines)
        self.assertIn("did not answer within 5 seconds", errors.lines[0])

    def test_a_bus_that_stalls_while_a_reader_listens_to_keys_turns_accessibility_off_in_one_line(self):
        # Each key goes to the screen reader first, through the bus: a bus that stalls would hold
        # every key for the bridge's half second. One key late, and the bus is asked whether it
        # answers at all; it does not, and accessibility goes off for the run.
        program = self.start()
        errors = StandardError(program)
        self.on_the_bus(program)
        heard = self.keystroke_reader()
        program.server.point_at(program.main)
        # The reader hears keys from the program: the bridge knows of its listener.
        wait_until(lambda: program.server.key("shift") or "heard" in heard, 20, "a key heard by the reader")
        daemon = self.stop_accessibility_bus()
        wait_until(lambda: program.server.key("shift") or errors.lines, 30, "the program's line")
        program.click("Button2")  # the bus still stalled
        program.dismiss(program.wait_message(timeout=CLICK_ANSWERED_WITHIN))
        os.kill(daemon, signal.SIGCONT)
        self.assertEqual(program.close(), 0)
        self.assertEqual(len(errors.lines), 1, errors.lines)
        self.assertIn("did not answer the accessibility bridge about keys within 5 seconds", errors.lines[0])

    def keystroke_reader(self):
        """A screen reader's keystroke listener on the session's accessibility bus, as Orca
        registers it, that takes no key: the lines it prints, "heard" for each key it hears."""
        listens = ("import pyatspi\n"
                   "def heard(event):\n"
                   "    print('heard', flush=True)\n"
                   "    return False\n"
                   "pyatspi.Registry.registerKeystrokeListener(heard, mask=list(range(256)),\n"
                   "    kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT), synchronous=True)\n"
                   "print('listening', flush=True)\n"
                   "pyatspi.Registry.start()\n")
        process = processes.start([sys.executable, "-c", listens], stdout=subprocess.PIPE, text=True,
                                  env=self.session.env)
        self.addCleanup(processes.end, process)
        if process.stdout.readline().strip() != "listening":
            raise AssertionError("the keystroke listener did not register")
        lines = []
        threading.Thread(target=lambda: lines.extend(line.strip() for line in process.stdout), daemon=True).start()
        return lines

    def on_the_bus(self, program):
        """The program's connection to the accessibility bus, once its application has its
        window there: the bus as a client sees it, and the program's name on it."""
        bus, name = program_on_accessibility_bus(self.address, program.process.pid)
        self.addCleanup(bus.close)
        return bus, name

    def test_calls_to_interfaces_an_object_lacks_are_refused_as_d_bus_refuses_them_with_no_line(self):
        import dbus
        program = self.start(env={"G_DEBUG": "fatal-criticals"})
        bus, name = self.on_the_bus(program)
        root = bus.get_object(name, "/org/a11y/atspi/accessible/root")
        _, frame_path = root.GetChildAtIndex(0, dbus_interface="org.a11y.atspi.Accessible")
        frame = bus.get_object(name, frame_path)
        calls = [
            (root, "org.a11y.atspi.Text", "GetText", (0, -1)),
            (root, "org.a11y.atspi.Action", "GetNActions", ()),
            (frame, "org.a11y.atspi.Text", "GetCharacterAtOffset", (0,)),
            (frame, "org.a11y.atspi.Value", "SetCurrentValue", (1.0,)),
            (root, "org.freedesktop.DBus.Properties", "Get", ("org.a11y.atspi.Text", "CharacterCount")),
            (frame, "org.freedesktop.DBus.Properties", "GetAll", ("org.a11y.atspi.Table",)),
        ]
        for _ in range(50):  # a flood of them, each refused
            for target, interface, member, arguments in calls:
                with self.assertRaises(dbus.DBusException) as refused:
                    target.get_dbus_method(member, interface)(*arguments, timeout=10)
                self.assertEqual(refused.exception.get_dbus_name(), "org.freedesktop.DBus.Error.UnknownInterface")
        # What the objects have still answers.
        self.assertEqual(frame.Get("org.a11y.atspi.Accessible", "Name",
                                   dbus_interface="org.freedesktop.DBus.Properties"), "Form1")
        self.assertIsNone(program.process.poll(), "the program ended")
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.stderr, "")

    def test_a_call_over_the_bus_with_a_standard_error_nobody_reads_ends_nothing(self):
        import dbus
        program = self.start()
        bus, name = self.on_the_bus(program)
        program.process.stderr.close()  # its reader gone
        root = bus.get_object(name, "/org/a11y/atspi/accessible/root")
        with self.assertRaises(dbus.DBusException):
            root.GetText(0, -1, dbus_interface="org.a11y.atspi.Text", timeout=10)
        self.assertIsNone(program.process.poll(), "the program ended")
        program.click("Button2")
        program.dismiss(program.wait_message(timeout=CLICK_ANSWERED_WITHIN))
        self.session.server.run(os.environ["X_CLOSE"], str(program.main))
        self.assertEqual(program.process.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
