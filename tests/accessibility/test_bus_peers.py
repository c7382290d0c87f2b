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

from harness.desktop import DesktopSession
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
        self.process = subprocess.Popen([sys.executable, "-m", "bus_peers.fake_bus", self.path, behaviour, address],
                                        stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, PYTHONPATH=SUPPORT))
        test.addCleanup(self.stop)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError(f"the fake bus {behaviour} did not start")
        self.heard = []
        threading.Thread(target=lambda: self.heard.extend(line.strip() for line in self.process.stdout),
                         daemon=True).start()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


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
    """The session bus says accessibility is on and names the accessibility bus."""

    def test_only_a_unix_socket_of_the_users_is_connected_to_and_the_line_says_why_in_a_bounded_length(self):
        folder = self.folder
        ran = os.path.join(folder, "ran")
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.bind(("127.0.0.1", 0))
        tcp.listen(16)
        tcp.setblocking(False)
        self.addCleanup(tcp.close)
        sockets = {name: listener(os.path.join(folder, name)) for name in ("qo", "q", "b", "others")}
        for server in sockets.values():
            self.addCleanup(server.close)
        cases = [
            # name, address the session bus gives, what the line says, servers nothing may reach
            ("a command", f"unixexec:path=/usr/bin/touch,argv0=touch,argv1={ran}", "is not a Unix socket", []),
            ("a TCP port", f"tcp:host=127.0.0.1,port={tcp.getsockname()[1]}", "is not a Unix socket", [tcp]),
            ("two paths", f"unix:path={folder}/longname.sock,path={folder}/q", "longname.sock cannot be read",
             [sockets["qo"], sockets["q"]]),
            ("a broken escape", f"unix:path={folder}/b%zz.sock", "cannot be read", [sockets["b"]]),
            ("no socket there", f"unix:path={folder}/none", "none cannot be read", []),
            ("an answer too large for a message", "repeat:x:100000000", "closed the connection", []),
            ("a long address", "repeat:x:60000", "cannot be read", []),
        ]
        if os.getuid() == 0:  # a socket file of another user's, made by root
            os.chown(os.path.join(folder, "others"), 65534, 65534)
            cases.append(("another user's socket", f"unix:path={folder}/others", "another user's", [sockets["others"]]))
        for name, address, says, untouched in cases:
            with self.subTest(address=name):
                bus = FakeBus(self, folder, "launcher", address)
                program = self.start(bus.address)
                errors = StandardError(program)
                errors.wait_line("the program's line")
                self.assertFalse(os.path.exists(ran), "the command was run")
                for server in untouched:
                    self.assertEqual(connections(server), 0, "a connection the address does not name")
                self.assert_answers(program)
                self.assertEqual(program.close(), 0)
                self.assert_one_line(errors.lines, says)
                bus.stop()

    def test_a_standard_error_nobody_reads_loses_the_line_and_nothing_else(self):
        bus = FakeBus(self, self.folder, "launcher", f"unix:path={self.folder}/none")
        program = self.start(bus.address)
        program.process.stderr.close()  # its reader gone
        # The session bus is let go of right after the line.
        wait_until(lambda: "gone" in bus.heard and program.process.poll() is not None or
                   bus.heard.count("gone") >= 2, 20, "the line written")
        self.assertIsNone(program.process.poll(), "the program ended")
        self.assert_answers(program)
        self.server.run(os.environ["X_CLOSE"], str(program.main))
        self.assertEqual(program.process.wait(timeout=10), 0)


def processes():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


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
        answer = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                env=self.session.env, check=True, capture_output=True, text=True, timeout=30)
        self.address = answer.stdout.strip()

    def start(self, env=None):
        program = Program(self.session.server, env=env)
        self.addCleanup(program.kill)
        return program

    def test_a_stalled_accessibility_bus_turns_accessibility_off_and_the_window_answers(self):
        # The session's accessibility bus: the dbus-daemon listening in its runtime folder.
        [daemon] = [pid for pid in processes()
                    if "dbus-daemon" in command_line(pid) and f"path={self.session.runtime}/" in command_line(pid)]
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)
        program = self.start()
        errors = StandardError(program)
        for _ in range(6):
            program.click("Button2")
            program.dismiss(program.wait_message(timeout=CLICK_ANSWERED_WITHIN))
            time.sleep(0.5)
        errors.wait_line("the program's line")
        os.kill(daemon, signal.SIGCONT)
        self.assertEqual(program.close(), 0)
        self.assertEqual(len(errors.lines), 1, errors.lines)
        self.assertIn("did not answer within 5 seconds", errors.lines[0])

    def test_calls_to_interfaces_an_object_lacks_are_refused_as_d_bus_refuses_them_with_no_line(self):
        import dbus  # Debian's python3-dbus, a client of the accessibility bus
        program = self.start(env={"G_DEBUG": "fatal-criticals"})
        bus = dbus.bus.BusConnection(self.address)
        self.addCleanup(bus.close)
        daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")

        def program_name():
            for name in daemon.ListNames(dbus_interface="org.freedesktop.DBus"):
                if name.startswith(":") and daemon.GetConnectionUnixProcessID(
                        name, dbus_interface="org.freedesktop.DBus") == program.process.pid:
                    root = bus.get_object(name, "/org/a11y/atspi/accessible/root")
                    if root.Get("org.a11y.atspi.Accessible", "ChildCount",
                                dbus_interface="org.freedesktop.DBus.Properties") > 0:
                        return name
            return None
        name = wait_until(program_name, 20, "the program on the accessibility bus")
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


if __name__ == "__main__":
    unittest.main()
