"""A desktop session of a test's own, for screen-reader clients: a fresh HOME with its XDG
folders (the accessibility bus launcher keeps its "enabled" setting in the user's dconf), an Xvfb,
and a session bus under dbus-run-session. The accessibility bus launcher, the accessibility bus
and its registry are started by the buses on demand, as on a desktop, and end with the session.
"""
import os
import shutil
import subprocess
import tempfile

from harness import processes
from harness.x11 import XServer

# Variables of the machine's own session, which must not lead the test's programs there.
_OUTSIDE = ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
            "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "WAYLAND_DISPLAY", "GSETTINGS_BACKEND")


class DesktopSession:
    """Everything of the session lives under one temporary folder, removed by stop()."""

    def __init__(self, dpi=96, session_bus=True):
        self.folder = tempfile.mkdtemp(prefix="arrays-desktop-")
        home = os.path.join(self.folder, "home")
        self.runtime = os.path.join(self.folder, "runtime")
        for folder in (home, self.runtime):
            os.makedirs(folder, mode=0o700)
        self.server = XServer(dpi=dpi)
        env = {k: v for k, v in os.environ.items() if k not in _OUTSIDE}
        env.update(HOME=home, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"), DISPLAY=self.server.display,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.holder = None
        if session_bus:
            # The session lasts as long as its one client, which prints the bus's address and
            # waits for its standard input to close.
            self.holder = processes.start(
                ["dbus-run-session", "--", "sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
            address = self.holder.stdout.readline().strip()
            if not address:
                self.stop()
                raise RuntimeError("dbus-run-session did not start a session bus")
            env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env = env
        self.server.env = env

    def set_accessibility(self, name, value):
        """Sets the launcher's org.a11y.Status property `name` (IsEnabled, ScreenReaderEnabled),
        as a desktop's settings do; the call starts the launcher if it is not running."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", f"string:{name}",
                        f"variant:boolean:{'true' if value else 'false'}"],
                       env=self.env, check=True, capture_output=True, timeout=30)

    def accessibility_bus_address(self):
        """The accessibility bus's address, as the launcher gives it to the session's programs."""
        answer = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                env=self.env, check=True, capture_output=True, text=True, timeout=30)
        return answer.stdout.strip()

    def runtime_files(self):
        return sorted(os.listdir(self.runtime))

    def stop(self):
        if self.holder is not None:
            # The session ends with its one client; what the buses started and left is ended
            # with the holder's group.
            if self.holder.returncode is None:
                self.holder.stdin.close()
                try:
                    processes.finish(self.holder, 30)
                except subprocess.TimeoutExpired:
                    pass
            processes.end(self.holder)
            self.holder = None
        self.server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def program_on_accessibility_bus(address, pid, timeout=20):
    """The connection of the program `pid` to the accessibility bus at `address`, once its
    application has its window there: (a client connection to that bus, which the caller closes,
    and the program's unique name on it)."""
    import dbus  # Debian's python3-dbus, a client of the accessibility bus
    from harness.waiting import wait_until
    bus = dbus.bus.BusConnection(address)
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")

    def has_window(name):
        try:
            if daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus") != pid:
                return False
            root = bus.get_object(name, "/org/a11y/atspi/accessible/root", introspect=False)
            return root.Get("org.a11y.atspi.Accessible", "ChildCount",
                            dbus_interface="org.freedesktop.DBus.Properties") > 0
        except dbus.DBusException:
            # A connection that has gone since it was listed: the program's greeting of the
            # bus closes as the bridge joins, the registry's short-lived clients come and go.
            return False

    def program_name():
        names = daemon.ListNames(dbus_interface="org.freedesktop.DBus")
        return next((name for name in names if name.startswith(":") and has_window(name)), None)
    try:
        return bus, wait_until(program_name, timeout, "the program on the accessibility bus")
    except BaseException:
        bus.close()
        raise


def session_read_by_client(dpi):
    """A desktop session at DPI whose accessibility is on, and pyatspi, the screen readers' client
    library, reading it: (session, pyatspi). The library finds the accessibility bus through the
    session's environment, which it reads when it is first imported, so this process takes that
    environment first; one such session a test process."""
    session = DesktopSession(dpi=dpi)
    try:
        session.set_accessibility("IsEnabled", True)
    except BaseException:
        session.stop()
        raise
    os.environ.update(session.env)
    import pyatspi  # noqa: E402 (after the environment is the session's)
    return session, pyatspi
