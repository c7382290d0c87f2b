"""The program as a screen reader's client library sees it on Wayland: pyatspi on the
accessibility bus of a desktop session of the test's own (see harness.desktop), the real program
on a headless sway of its own with no X display, driven by the tests' virtual keyboard and
pointer. A compositor tells a client nowhere its windows are: the program tells every place in
its window's own coordinates, the screen's too. Run with Debian's python3, whose pyatspi this is."""
import os
import unittest

from harness.desktop import session_read_by_client
from harness.layout import FAULT_FORM, UNIT1
from harness.programs import FAULT_APP
from harness.texts import ONE_D, TWO_D
from harness.screen_reader import HeardEvents, assert_focus, open_message, states, wait_for
from harness.waiting import wait_until
from harness.wayland import KEY_CODES, KEY_ENTER, KEY_TAB, Compositor, Input, Program

# Form1 at the compositor's 96 logical pixels per inch.
DPI = 96
FORM_SIZE = (348, 240)
TAB = 0xFF09  # its key symbol

session = None
pyatspi = None
events = HeardEvents()


def setUpModule():
    global session, pyatspi
    session, pyatspi = session_read_by_client(dpi=DPI)
    pyatspi.Registry.registerEventListener(
        events, "window:activate", "window:deactivate", "object:state-changed:focused")


def tearDownModule():
    session.stop()


def extents(accessible, coordinates):
    box = accessible.queryComponent().getExtents(coordinates)
    return box.x, box.y, box.width, box.height


def inside(box, outer):
    x, y, width, height = box
    return width > 0 and height > 0 and x >= 0 and y >= 0 and x + width <= outer[0] and y + height <= outer[1]


def loaded(process, *names):
    """Those of the libraries `names` (up to ".so") that are mapped into `process`."""
    with open(f"/proc/{process.pid}/maps") as maps:
        files = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
    return {name for name in names for file in files if file == name or file.startswith(name + ".")}


class OnWayland(unittest.TestCase):
    def start(self):
        self.compositor = Compositor(self)
        self.input = Input(self, self.compositor)
        # No X display at all: the program is on the compositor alone.
        self.assertNotIn("DISPLAY", self.compositor.env)
        self.program = Program(self, self.compositor)
        self.main = self.compositor.window("Form1")
        self.application = wait_for(lambda: self.find_application(self.program.process.pid),
                                    "the program on the accessibility bus")
        self.frame = wait_for(lambda: self.application.childCount > 0 and self.application[0],
                              "the main window on the accessibility bus")
        self.buttons = {child.name: child for child in self.frame}

    @staticmethod
    def find_application(pid):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == pid:
                return application
        return None

    def message(self):
        return open_message(self.application)

    def no_message(self):
        wait_for(lambda: self.application.childCount == 1, "the message gone from the bus")

    def assert_focus(self, focused, window):
        assert_focus(self.application, focused, window)


class Tree(OnWayland):
    def test_the_application_its_window_and_buttons_with_roles_states_actions_and_places_in_the_window(self):
        self.start()
        self.assertEqual((self.application.getRole(), self.application.name), (pyatspi.ROLE_APPLICATION, "arrays"))
        self.assertEqual((self.frame.getRole(), self.frame.name), (pyatspi.ROLE_FRAME, "Form1"))
        self.assertEqual(self.frame.childCount, 2)
        self.assert_focus("Button1", "Form1")
        self.assertIn(pyatspi.STATE_SHOWING, states(self.frame))
        # The window at its corner, as big as the compositor shows it; the screen's coordinates
        # are the window's, there being no global place to tell.
        for coordinates in (pyatspi.WINDOW_COORDS, pyatspi.DESKTOP_COORDS):
            self.assertEqual(extents(self.frame, coordinates), (0, 0, self.main["width"], self.main["height"]))
        self.assertEqual((self.main["width"], self.main["height"]), FORM_SIZE)
        for index, name in enumerate(("Button1", "Button2")):
            with self.subTest(name=name):
                button = self.frame[index]
                self.assertEqual((button.getRole(), button.name, button.getIndexInParent()),
                                 (pyatspi.ROLE_PUSH_BUTTON, name, index))
                self.assertLessEqual({pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SHOWING, pyatspi.STATE_ENABLED},
                                     states(button))
                rect = UNIT1.button(name, DPI)
                for coordinates in (pyatspi.WINDOW_COORDS, pyatspi.DESKTOP_COORDS):
                    self.assertEqual(extents(button, coordinates), (rect.left, rect.top, rect.width, rect.height))
                action = button.queryAction()
                self.assertEqual([action.getName(i) for i in range(action.nActions)], ["click"])


class Focus(OnWayland):
    def test_tab_and_shift_tab_move_the_focused_state_and_the_client_hears_of_it(self):
        self.start()
        for shift, focused in ((False, "Button2"), (True, "Button1"), (True, "Button2")):
            with self.subTest(shift=shift, focused=focused):
                del events[:]
                self.input.key(KEY_TAB, shift=shift)
                self.assert_focus(focused, "Form1")
                wait_for(lambda: ("object:state-changed:focused", pyatspi.ROLE_PUSH_BUTTON, focused, 1) in events,
                         f"the event that {focused} has the focus")


    def test_the_window_is_active_while_it_has_the_keyboard(self):
        self.start()
        # Another workspace shown, and then this one again: the compositor takes the keyboard from
        # the window and gives it back, as when the user picks another program and then this one.
        for workspace, focused, active in (("2", None, None), ("1", "Button1", "Form1")):
            with self.subTest(workspace=workspace):
                del events[:]
                self.compositor.command("workspace", workspace)
                self.assert_focus(focused, active)
                change = "window:activate" if active else "window:deactivate"
                wait_for(lambda: (change, pyatspi.ROLE_FRAME, "Form1", 0) in events, f"{change} of Form1")


class Messages(OnWayland):
    def read_message(self, text):
        """The open message, read as a screen reader reads it: an alert with its text whole, OK
        focused, each part inside the message's window as the compositor shows it."""
        message = self.message()
        self.assertEqual((message.getRole(), message.name), (pyatspi.ROLE_ALERT, "arrays"))
        self.assertIn(pyatspi.STATE_MODAL, states(message))
        label, ok = list(message)
        self.assertEqual(label.getRole(), pyatspi.ROLE_LABEL)
        reader = label.queryText()
        self.assertEqual(reader.getText(0, -1), text)
        self.assertEqual(reader.characterCount, len(text))
        self.assertEqual((ok.getRole(), ok.name), (pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.assert_focus("OK", "arrays")
        shown = self.compositor.window("arrays")
        size = (shown["width"], shown["height"])
        self.assertEqual(extents(message, pyatspi.WINDOW_COORDS), (0, 0, *size))
        self.assertEqual(extents(message, pyatspi.DESKTOP_COORDS), (0, 0, *size))
        for part in (label, ok):
            self.assertTrue(inside(extents(part, pyatspi.WINDOW_COORDS), size), extents(part, pyatspi.WINDOW_COORDS))
        # Each drawn character is where the text is drawn, the first line above the second.
        lx, ly, lw, lh = extents(label, pyatspi.WINDOW_COORDS)
        first = reader.getCharacterExtents(0, pyatspi.WINDOW_COORDS)
        second_line = reader.getCharacterExtents(text.index("\n") + 1, pyatspi.WINDOW_COORDS)
        for box in (first, second_line):
            self.assertTrue(lx <= box[0] and box[0] + box[2] <= lx + lw and ly <= box[1] and box[1] + box[3] <= ly + lh,
                            (box, (lx, ly, lw, lh)))
        self.assertGreater(second_line[1], first[1])
        self.assertEqual(reader.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)[0], "tablica:\n")
        return message, ok

    def test_button1_by_a_key_and_button2_by_a_click_show_their_text_read_exactly(self):
        self.start()
        del events[:]
        self.input.key(KEY_ENTER)  # Button1 has the focus
        for _ in range(3):
            message, _ = self.read_message(ONE_D)
            self.input.key(KEY_ENTER)
            # The next message may open at once: this one is gone when it is defunct.
            wait_for(lambda: pyatspi.STATE_DEFUNCT in states(message), "the message dismissed")
        self.no_message()
        self.assert_focus("Button1", "Form1")
        self.assertIn(("window:activate", pyatspi.ROLE_ALERT, "arrays", 0), events)
        self.assertIn(("window:activate", pyatspi.ROLE_FRAME, "Form1", 0), events)
        center = UNIT1.button("Button2", DPI).centre
        self.input.click(self.main["x"] + center[0], self.main["y"] + center[1])
        _, ok = self.read_message(TWO_D)
        # OK's action dismisses it, as its click does.
        self.assertTrue(ok.queryAction().doAction(0))
        self.no_message()
        self.assertIsNone(self.program.process.poll())

    def test_a_buttons_action_shows_its_message_and_the_main_window_presses_nothing_meanwhile(self):
        self.start()
        self.assertTrue(self.buttons["Button2"].queryAction().doAction(0))
        _, ok = self.read_message(TWO_D)
        self.buttons["Button1"].queryAction().doAction(0)  # were it pressed, its message would follow
        self.assertTrue(ok.queryAction().doAction(0))
        self.no_message()
        self.assertFalse(any(w["title"] == "arrays" for w in self.compositor.windows()))


class Scrolling(unittest.TestCase):
    def test_a_text_taller_than_the_output_reads_whole_and_its_characters_follow_the_scrolling(self):
        lines = 40
        text = "".join(f"line {n}\n" for n in range(1, lines + 1)) + "the end"
        compositor = Compositor(self, width=480, height=360)
        keyboard = Input(self, compositor)
        program = Program(self, compositor, args=(f"lines={lines}",), binary=FAULT_APP, form=FAULT_FORM,
                          title="fault_app", input=keyboard, wait_main=True)
        application = wait_for(lambda: OnWayland.find_application(program.process.pid), "the program on the bus")
        keyboard.click(*program.point("LongText"))
        message = wait_for(lambda: application.childCount == 2 and application[1], "the message on the bus")
        shown = program.wait_message()
        label = message[0]
        reader = label.queryText()
        self.assertEqual(reader.getText(0, -1), text)
        view = extents(label, pyatspi.WINDOW_COORDS)
        self.assertTrue(inside(view, (shown["width"], shown["height"])), view)
        first, second = reader.getCharacterExtents(0, pyatspi.WINDOW_COORDS), \
            reader.getCharacterExtents(text.index("line 2"), pyatspi.WINDOW_COORDS)
        line_height = second[1] - first[1]
        self.assertGreater(line_height, 0)
        keyboard.key(KEY_CODES["Down"])  # a line down
        wait_for(lambda: reader.getCharacterExtents(0, pyatspi.WINDOW_COORDS)[1] != first[1],
                 "the characters to move with the text")
        self.assertEqual(tuple(reader.getCharacterExtents(text.index("line 2"), pyatspi.WINDOW_COORDS)),
                         (second[0], second[1] - line_height, second[2], second[3]))
        self.assertEqual(extents(label, pyatspi.WINDOW_COORDS), view)  # the view stays where it is


class Keys(OnWayland):
    def test_keys_reach_the_screen_reader_first_and_one_it_consumes_never_reaches_the_program(self):
        heard = []
        consume = {"Tab"}

        def listener(event):
            heard.append((event.type == pyatspi.KEY_PRESSED_EVENT, event.event_string, event.id))
            return event.event_string in consume

        kinds = (pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT)
        pyatspi.Registry.registerKeystrokeListener(listener, mask=list(range(256)), kind=kinds, synchronous=True,
                                                   preemptive=True)
        self.addCleanup(pyatspi.Registry.deregisterKeystrokeListener, listener, mask=list(range(256)), kind=kinds)
        self.start()
        self.assert_focus("Button1", "Form1")
        self.input.key(KEY_TAB)
        wait_for(lambda: [(True, "Tab", TAB), (False, "Tab", TAB)] == heard[-2:], f"Tab heard (heard {heard})")
        self.assert_focus("Button1", "Form1")  # consumed: the program never moved the focus
        consume.clear()
        self.input.key(KEY_TAB)
        self.assert_focus("Button2", "Form1")
        # Keys told by GTK's names: Page Down by GTK's, not X's "Next"; a letter with Control (a
        # control character) by its symbol's.
        self.input.keys("Next", "ctrl+c")
        for told in ((True, "Page_Down", 0xFF56), (True, "c", 0x63)):
            wait_for(lambda: told in heard, f"{told} heard (heard {heard})")


class Ending(OnWayland):
    def test_a_compositor_lost_while_a_reader_reads_ends_the_program_in_one_line(self):
        self.start()
        self.compositor.stop()
        status, err = self.program.finish()
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("lost the connection to the Wayland compositor", err)
        self.assertEqual([f for f in os.listdir(self.compositor.runtime) if f.startswith("at-spi2-socket")], [])


class Switching(unittest.TestCase):
    def test_off_the_program_loads_only_the_watch_and_comes_onto_the_bus_when_turned_on(self):
        session.set_accessibility("IsEnabled", False)
        self.addCleanup(session.set_accessibility, "IsEnabled", True)
        compositor = Compositor(self)
        program = Program(self, compositor)
        compositor.window("Form1")
        wait_until(lambda: loaded(program.process, "arrays-accessibility-watch.so"), what="the watch loaded")
        self.assertEqual(loaded(program.process, "arrays-accessibility.so", "libatk-1.0.so", "libatk-bridge-2.0.so"),
                         set())
        self.assertIsNone(OnWayland.find_application(program.process.pid))
        session.set_accessibility("IsEnabled", True)
        application = wait_for(lambda: OnWayland.find_application(program.process.pid),
                               "the program on the bus once accessibility is on")
        wait_for(lambda: application.childCount == 1 and application[0].name == "Form1", "its main window")


if __name__ == "__main__":
    unittest.main()
