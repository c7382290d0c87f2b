"""The program as a screen reader's client library sees it on the X11 desktop: pyatspi on the
accessibility bus of a session of the test's own (see harness.desktop), the real program on its
Xvfb. Run with Debian's python3, whose pyatspi this is."""
import os
import subprocess
import sys
import unittest

from harness.desktop import DesktopSession, program_on_accessibility_bus, session_read_by_client
from harness.layout import UNIT1
from harness.texts import ONE_D, TWO_D
from harness.screen_reader import HeardEvents, assert_focus, open_message, states, wait_for
from harness.waiting import wait_until
from harness.x11 import Program

DPI = 96

session = None
pyatspi = None
events = HeardEvents()


def setUpModule():
    global session, pyatspi
    session, pyatspi = session_read_by_client(dpi=DPI)
    pyatspi.Registry.registerEventListener(
        events, "window:create", "window:activate", "window:deactivate", "window:destroy",
        "object:state-changed:focused", "object:state-changed:active", "object:children-changed")


def tearDownModule():
    session.stop()


class ScreenReaderClient(unittest.TestCase):
    def start(self):
        program = Program(session.server)
        self.addCleanup(program.kill)
        self.application = wait_for(lambda: self.find_application(program.process.pid),
                                    "the program on the accessibility bus")
        self.frame = wait_for(lambda: self.application.childCount > 0 and self.application[0],
                              "the main window on the accessibility bus")
        self.buttons = {child.name: child for child in self.frame}
        return program

    @staticmethod
    def find_application(pid):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == pid:
                return application
        return None

    def message(self):
        return open_message(self.application)

    def assert_focus(self, focused, window):
        assert_focus(self.application, focused, window)


class Tree(ScreenReaderClient):
    def test_the_application_its_main_window_and_buttons_with_roles_names_states_and_places(self):
        program = self.start()
        left, top, width, height = session.server.geometry(program.main)
        expected = [
            # path, role, name, states it has, states it has not, where on the screen
            ((), pyatspi.ROLE_APPLICATION, "arrays", set(), set(), None),
            ((0,), pyatspi.ROLE_FRAME, "Form1", {pyatspi.STATE_ACTIVE, pyatspi.STATE_SHOWING}, set(),
             (left, top, width, height)),
            ((0, 0), pyatspi.ROLE_PUSH_BUTTON, "Button1",
             {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_SHOWING}, set(), "Button1"),
            ((0, 1), pyatspi.ROLE_PUSH_BUTTON, "Button2", {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SHOWING},
             {pyatspi.STATE_FOCUSED}, "Button2"),
        ]
        self.assertEqual(self.application.childCount, 1)
        self.assertEqual(self.frame.childCount, 2)
        for path, role, name, has, has_not, place in expected:
            with self.subTest(name=name):
                accessible = self.application
                for index in path:
                    accessible = accessible[index]
                self.assertEqual((accessible.getRole(), accessible.name), (role, name))
                if path:
                    self.assertEqual(accessible.getIndexInParent(), path[-1])
                self.assertLessEqual(has, states(accessible))
                self.assertFalse(has_not & states(accessible))
                if isinstance(place, str):
                    rect = UNIT1.button(place, DPI)
                    place = (left + rect.left, top + rect.top, rect.width, rect.height)
                if place is not None:
                    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    self.assertEqual((extents.x, extents.y, extents.width, extents.height), place)
                if role == pyatspi.ROLE_PUSH_BUTTON:
                    action = accessible.queryAction()
                    self.assertEqual([action.getName(i) for i in range(action.nActions)], ["click"])


class Actions(ScreenReaderClient):
    def test_each_button_through_its_action_shows_its_messages_and_ok_through_its_action_dismisses_them(self):
        for button, texts in (("Button1", [ONE_D] * 3), ("Button2", [TWO_D])):
            with self.subTest(button=button):
                program = self.start()
                # The call returns while the message it opened is still up: were it answered only
                # once the message ended, the wait below would never see the message.
                self.assertTrue(self.buttons[button].queryAction().doAction(0))
                for text in texts:
                    message = self.message()
                    self.assertEqual((message.getRole(), message.name), (pyatspi.ROLE_ALERT, "arrays"))
                    label, ok = list(message)
                    self.assertEqual(label.getRole(), pyatspi.ROLE_LABEL)
                    self.assertEqual(label.queryText().getText(0, -1), text)
                    self.assertEqual((ok.getRole(), ok.name), (pyatspi.ROLE_PUSH_BUTTON, "OK"))
                    self.assert_focus("OK", "arrays")
                    window = program.wait_message()
                    extents = message.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    self.assertEqual((extents.x, extents.y, extents.width, extents.height),
                                     session.server.geometry(window))
                    self.assertEqual(program.read_message(window), text)  # what the client read is what shows
                    # While a message is open, the main window's buttons press nothing, as clicks
                    # do nothing there: were Button2 pressed, its message would come next, or last.
                    self.buttons["Button2"].queryAction().doAction(0)
                    self.assertTrue(ok.queryAction().doAction(0))
                    wait_until(lambda: window not in program.messages(), what="the message to close after OK")
                self.assert_focus("Button1", "Form1")  # the action pressed the button; the focus stayed
                wait_for(lambda: self.application.childCount == 1, "the messages gone from the bus")
                program.assert_no_message()
                self.assertEqual(program.close(), 0)


class Focus(ScreenReaderClient):
    def test_tab_and_shift_tab_move_the_focused_state_and_the_client_hears_of_it(self):
        program = self.start()
        self.assert_focus("Button1", "Form1")
        session.server.point_at(program.main)  # without a window manager, the keyboard follows the pointer
        for key, focused in (("Tab", "Button2"), ("shift+Tab", "Button1"), ("shift+Tab", "Button2")):
            with self.subTest(key=key):
                del events[:]
                session.server.key(key)
                self.assert_focus(focused, "Form1")
                wait_for(lambda: ("object:state-changed:focused", pyatspi.ROLE_PUSH_BUTTON, focused, 1) in events,
                         f"the event that {focused} has the focus")


    def test_the_window_is_active_while_it_has_the_keyboard(self):
        program = self.start()
        # The input focus given to the desktop (the root window), then back to the window, as a
        # window manager does when another program is picked and then this one again.
        for given, focused, active in ((program.main, "Button1", "Form1"), (session.server.root(), None, None),
                                       (program.main, "Button1", "Form1")):
            session.server.run("xdotool", "windowfocus", str(given))
            self.assert_focus(focused, active)


class Events(ScreenReaderClient):
    def test_a_message_is_announced_as_it_opens_and_closes(self):
        self.start()
        del events[:]
        self.buttons["Button2"].queryAction().doAction(0)
        opened = [
            ("object:children-changed:add", pyatspi.ROLE_APPLICATION, "arrays"),
            ("window:create", pyatspi.ROLE_ALERT, "arrays"),
            ("window:deactivate", pyatspi.ROLE_FRAME, "Form1"),
            ("window:activate", pyatspi.ROLE_ALERT, "arrays"),
            ("object:state-changed:focused", pyatspi.ROLE_PUSH_BUTTON, "OK"),
        ]
        self.assert_heard_in_order(opened)
        ok = list(self.message())[1]
        del events[:]
        ok.queryAction().doAction(0)
        closed = [
            ("window:destroy", pyatspi.ROLE_ALERT, "arrays"),
            ("object:children-changed:remove", pyatspi.ROLE_APPLICATION, "arrays"),
            ("window:activate", pyatspi.ROLE_FRAME, "Form1"),
            ("object:state-changed:focused", pyatspi.ROLE_PUSH_BUTTON, "Button1"),
        ]
        self.assert_heard_in_order(closed)

    def test_a_client_that_starts_after_the_program_hears_which_window_is_active_and_what_has_the_focus(self):
        self.start()
        # A client of its own, whose listeners are announced after the program's start: it waits
        # for the events, hearing nothing else from the program meanwhile.
        listens = (
            "import sys, pyatspi\n"
            "from gi.repository import GLib\n"
            "heard = set()\n"
            "def event(e):\n"
            "    if e.detail1 or e.type.startswith('window'): heard.add((e.type, e.source.name))\n"
            "    if {('window:activate', 'Form1'), ('object:state-changed:focused', 'Button1')} <= heard:\n"
            "        pyatspi.Registry.stop()\n"
            "pyatspi.Registry.registerEventListener(event, 'window:activate', 'object:state-changed:focused')\n"
            "GLib.timeout_add_seconds(20, lambda: sys.exit(f'heard only {heard}'))\n"
            "pyatspi.Registry.start()\n")
        result = subprocess.run([sys.executable, "-c", listens], env=session.env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])

    def assert_heard_in_order(self, expected):
        def in_order():
            heard_now = [event[:3] for event in events if event[3] != 0 or event[0].startswith(("window", "object:ch"))]
            position = 0
            for event in heard_now:
                if position < len(expected) and event == expected[position]:
                    position += 1
            return position == len(expected)
        wait_for(in_order, lambda: f"{expected} in order among {events}")


class Switching(unittest.TestCase):
    """Whether the program loads anything at all, and when."""

    @staticmethod
    def mapped(program):
        """The files mapped into the program, by name, each also by its name up to ".so" and the
        first number after it (libatk-1.0.so.0.24609.1 also as libatk-1.0.so.0)."""
        with open(f"/proc/{program.process.pid}/maps") as maps:
            names = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
        return names | {name[:name.index(".so.") + 4] + name[name.index(".so.") + 4:].split(".")[0]
                        for name in names if ".so." in name}

    def test_off_the_program_loads_only_the_watch_and_libdbus_and_comes_onto_the_bus_when_turned_on(self):
        session.set_accessibility("IsEnabled", False)
        self.addCleanup(session.set_accessibility, "IsEnabled", True)
        program = Program(session.server)
        self.addCleanup(program.kill)
        wait_until(lambda: "arrays-accessibility-watch.so" in self.mapped(program), what="the watch loaded")
        self.assertIn("libdbus-1.so.3", self.mapped(program))  # the watch's one library
        # A click answered: the watch has had its answer long before (it asked at the first paint).
        program.click("Button2")
        program.dismiss(program.wait_message())
        self.assertFalse({"arrays-accessibility.so", "libatk-1.0.so.0", "libatk-bridge-2.0.so.0"} & self.mapped(program))
        self.assertIsNone(ScreenReaderClient.find_application(program.process.pid))
        session.set_accessibility("IsEnabled", True)
        application = wait_for(lambda: ScreenReaderClient.find_application(program.process.pid),
                               "the program on the bus once accessibility is on")
        wait_for(lambda: application.childCount == 1 and application[0].name == "Form1", "its main window")

    def test_without_a_session_bus_nothing_is_loaded(self):
        bare = DesktopSession(dpi=DPI, session_bus=False)
        self.addCleanup(bare.stop)
        program = Program(bare.server)
        self.addCleanup(program.kill)
        program.click("Button2")
        program.dismiss(program.wait_message())
        self.assertFalse({"arrays-accessibility-watch.so", "arrays-accessibility.so", "libdbus-1.so.3"} &
                         self.mapped(program))


class DirectConnection(ScreenReaderClient):
    def test_a_client_that_asks_for_the_programs_own_address_is_told_there_is_none(self):
        # A socket of the program's own would be served on the window's thread, with writes that
        # wait for the client to read: clients speak to the program through the bus alone, and
        # nothing of the program's is left in the session's runtime folder.
        program = self.start()
        bus, name = program_on_accessibility_bus(session.accessibility_bus_address(), program.process.pid)
        self.addCleanup(bus.close)
        root = bus.get_object(name, "/org/a11y/atspi/accessible/root", introspect=False)
        self.assertEqual(root.GetApplicationBusAddress(dbus_interface="org.a11y.atspi.Application"), "")
        self.buttons["Button2"].queryAction().doAction(0)  # read and driven through the bus
        wait_for(lambda: self.application.childCount == 2, "the message on the accessibility bus")
        self.assertEqual([f for f in session.runtime_files() if f.startswith("at-spi2-socket")], [])
        program.dismiss(program.wait_message())
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    unittest.main()
