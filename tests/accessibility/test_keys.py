"""Keys reach assistive technology before the program: a keystroke listener registered through
AT-SPI as Orca registers its own (pyatspi, synchronous and preemptive, every modifier
combination) hears each key typed into the program's windows, and a key it consumes never
reaches the program. The real program on the Xvfb of a desktop session of the test's own (see
harness.desktop); Debian's python3, whose pyatspi this is."""
import subprocess
import unittest

from harness.desktop import session_read_by_client
from harness.texts import TWO_D
from harness.screen_reader import wait_for
from harness.waiting import wait_until
from harness.x11 import Program

session = None
pyatspi = None


def setUpModule():
    global session, pyatspi
    session, pyatspi = session_read_by_client(dpi=96)


def tearDownModule():
    session.stop()


def keycodes():
    """The X server's key code of each key symbol, as xmodmap lists them."""
    codes = {}
    for line in session.server.run("xmodmap", "-pke").splitlines():
        head, _, symbols = line.partition("=")
        for symbol in symbols.split():
            codes.setdefault(symbol, int(head.split()[1]))
    return codes


class KeysFirstToTheScreenReader(unittest.TestCase):
    # The key symbols of the keys typed.
    SYMBOLS = {"Tab": 0xFF09, "Return": 0xFF0D, "KP_Enter": 0xFF8D}

    def setUp(self):
        self.heard = []  # (pressed, key string, key symbol, key code, modifiers, time)
        self.consume = set()  # the key strings the listener consumes; None for every key
        pyatspi.Registry.registerKeystrokeListener(self.listener, mask=list(range(256)),
                                                   kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                                   synchronous=True, preemptive=True)
        self.addCleanup(pyatspi.Registry.deregisterKeystrokeListener, self.listener, mask=list(range(256)),
                        kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))
        self.program = Program(session.server)
        self.addCleanup(self.program.kill)
        self.application = wait_for(self.find_application, "the program on the accessibility bus")
        self.frame = wait_for(lambda: self.application.childCount > 0 and self.application[0],
                              "the main window on the accessibility bus")
        self.wait_focused("Button1")
        session.server.point_at(self.program.main)  # without a window manager, the keyboard follows the pointer

    def listener(self, event):
        pressed = event.type == pyatspi.KEY_PRESSED_EVENT
        self.heard.append((pressed, event.event_string, event.id, event.hw_code, event.modifiers, event.timestamp))
        return self.consume is None or event.event_string in self.consume

    def find_application(self):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == self.program.process.pid:
                return application
        return None

    def focused(self):
        for window in self.application:
            for child in window:
                if pyatspi.STATE_FOCUSED in child.getState().getStates():
                    return child.name
        return None

    def wait_focused(self, name):
        wait_for(lambda: self.focused() == name, f"{name} focused")

    def press(self, *keys):
        """Types `keys` while the client's loop turns, as a screen reader's does all along."""
        typing = subprocess.Popen(["xdotool", "key", *keys], env=session.server.env)
        wait_for(lambda: typing.poll() is not None, f"xdotool to type {keys}")
        self.assertEqual(typing.returncode, 0)

    def assert_heard(self, key):
        """The listener heard `key` go down and up, with its symbol, key code and time."""
        def both():
            return [h for h in self.heard if h[1] == key and h[2] == self.SYMBOLS[key]]
        events = wait_for(lambda: len(both()) >= 2 and both(), f"the listener to hear {key} pressed and released")
        press, release = events[-2], events[-1]
        self.assertEqual((press[0], release[0]), (True, False))
        self.assertEqual(press[3], keycodes()[key])
        self.assertEqual(release[3], press[3])
        self.assertLessEqual(press[5], release[5])
        self.assertGreater(press[5], 0)

    def test_tab_enter_and_keypad_enter_are_heard_and_then_reach_the_program(self):
        self.press("Tab")
        self.assert_heard("Tab")
        self.wait_focused("Button2")
        self.press("Return")
        self.assert_heard("Return")
        window = self.program.wait_message()
        self.press("KP_Enter")
        self.assert_heard("KP_Enter")
        wait_until(lambda: window not in self.program.messages(), what="KP_Enter to dismiss the message")
        self.wait_focused("Button2")

    # The string a listener hears with each key pressed, as GTK's gives it (Orca echoes a key by
    # it and knows Page_Up as an action key): the text the key types where that shows, and
    # otherwise the name of its key symbol, by GTK's names.
    STRINGS = (
        ("a", "a", "a"), ("shift+a", "a", "A"), ("1", "1", "1"), ("space", "space", "space"),
        ("ctrl+c", "c", "c"),  # Control makes the letter a control character, which shows nothing
        ("ctrl+space", "space", "space"), ("Escape", "Escape", "Escape"),
        ("Prior", "Prior", "Page_Up"), ("Next", "Next", "Page_Down"),
        ("KP_Prior", "KP_Prior", "KP_Page_Up"), ("KP_Next", "KP_Next", "KP_Next"), ("ctrl+2", "2", "2"),
    )

    def test_each_key_is_told_by_the_string_gtk_gives_it(self):
        self.consume = None  # every key: none reaches the program
        codes = keycodes()
        for keys, key, string in self.STRINGS:
            with self.subTest(keys=keys):
                self.heard.clear()
                self.press(keys)
                pressed = wait_for(lambda: [h for h in self.heard if h[0] and h[3] == codes[key]],
                                   f"the listener to hear {keys} pressed")
                self.assertEqual(pressed[0][1], string)
        self.assertEqual(self.program.messages(), [])

    def test_a_consumed_key_reaches_neither_a_button_nor_a_message(self):
        # Each consumed key is followed by one that is not, whose effect shows that the program
        # has handled every key before it.
        self.consume = {"KP_Enter", "Return"}
        self.press("KP_Enter")
        self.press("Tab")
        self.wait_focused("Button2")
        self.assertEqual(self.program.messages(), [], "a consumed KP_Enter pressed Button1")
        self.consume = {"KP_Enter"}
        self.press("Return")  # Button2's one message
        window = self.program.wait_message()
        self.consume = {"KP_Enter", "Return"}
        for key in ("KP_Enter", "Return"):
            with self.subTest(key=key):
                session.server.set_clipboard("before")
                self.press(key, "ctrl+c")
                wait_until(lambda: session.server.clipboard() == TWO_D, what="the message's text copied after the key")
                self.assertIn(window, self.program.messages(), f"a consumed {key} dismissed the message")
        self.assert_heard("KP_Enter")
        self.consume = set()
        self.press("Return")
        wait_until(lambda: window not in self.program.messages(), what="Return to dismiss the message")
        self.assertEqual(self.program.close(), 0)


if __name__ == "__main__":
    unittest.main()
