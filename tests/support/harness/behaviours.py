"""What the program does alike on every screen, written once and run against each driver: the
window under a real X server (Xvfb, XTest), the real arrays.exe under Wine, the terminal (tmux),
and the window on a real Wayland compositor (sway, headless, with the tests' own virtual
keyboard and pointer).

`Behaviours` holds the cases; a driver's test class mixes it in and says how to start the
program (`session()`). A session drives the program in the same words everywhere: the buttons
by name, keys by the names in `KEYS`, messages read as `shown()` gives a text. Where a driver
differs by design, its session class says so in its attributes, and the case reads them:

| attribute | X11 | Windows | terminal | Wayland |
| --- | --- | --- | --- | --- |
| `reports_key_release`: a held key is a key down and a key up | yes | yes | no: repeats, told apart by their pace | yes (the program repeats it itself, at the compositor's rate) |
| `message_close_box`: a message has a close box | yes | yes | no | yes: the compositor's close request (sway draws no box; its `kill` sends what a box would) |
| `clicks_ok`: the test finds OK inside a message and clicks it | no: FLTK draws it inside the message's one X window | yes | yes | yes: found in the message's picture (its border), as nothing outside the program knows where it drew it |
| `assert_focus(button)` checks which button has the focus | no: the focus inside a window is FLTK's own | yes | yes | yes: the focus cue in the window's picture |
| `close_keys`: keys that close the main window | none: the window manager's | none: the window manager's | Ctrl+Q | none: the compositor's |
| `ctrl_c_ends`: Ctrl+C on the main window ends the program | no | no | yes, as an interrupt does | no |
| `has_key(key)`: the key can be sent | every key of `KEYS` | every key of `KEYS` | not the keypad Enter | every key of `KEYS` |
| `press(button)`: a button of the main window pressed | clicked | clicked | Tab to it, then Enter: where it stands depends on the terminal's width | clicked |
| `take_error()`: an error message read, and its mark checked | no mark checked: FLTK draws it | the stop icon | (X) before the text | the red disc in its picture |
| `close_requests`: what asks the program to end from outside | WM_DELETE_WINDOW to the main window (as the window manager's close box sends it), the main window destroyed (`xdotool windowclose`) | WM_CLOSE posted to the main window (End task), `taskkill` without /F (WM_CLOSE to each window), logging off (WM_QUERYENDSESSION, WM_ENDSESSION) | SIGTERM, SIGHUP | the compositor's close request to the main window (xdg_toplevel.close); no client can destroy another's window |
"""
import contextlib
import json
import os
import signal
import time

from harness.programs import X_CLOSE
from harness.wine import WININSPECT
from harness.texts import ONE_D, TWO_D
from harness.waiting import DEADLINE, wait_until

# A Windows static control's style: of its type bits (SS_TYPEMASK), an icon's type (SS_ICON).
SS_ICON = 0x3
SS_TYPEMASK = 0x1F

# The keys the cases press, by driver: xdotool's names for X11 and Wine (and for Wayland, whose
# virtual keyboard the harness drives by the same names), tmux's for the terminal;
# None where the driver has no such key (tmux sends its keypad Enter as a sequence the program's
# terminal description does not name: it reaches the program as no key at all).
KEYS = {
    "Enter": ("Return", "Enter"),
    "KeypadEnter": ("KP_Enter", None),
    "Space": ("space", "Space"),
    "Escape": ("Escape", "Escape"),
    "Tab": ("Tab", "Tab"),
    "Shift+Tab": ("shift+Tab", "BTab"),
    "Ctrl+C": ("ctrl+c", "C-c"),
    "Ctrl+Insert": ("ctrl+Insert", "C-IC"),
    "Ctrl+Q": ("ctrl+q", "C-q"),
}


# The fault program's buttons that fail, and the error each reports, in the order pressed.
FAILURES = [("ThrowException", "The command failed on purpose."), ("ThrowStandard", "A standard failure."),
            ("ThrowOther", "A command failed with an exception of unknown type."),
            ("FailOnce", "Out of memory."), ("ThrowException", "The command failed on purpose.")]
BROKEN_DESCRIPTION = 'BrokenForm line 4: Button1.OnClick: TBrokenForm has no published method "Button1Clik".'


class Behaviours:
    """The cases every driver runs. Mixed into a unittest.TestCase whose `session(faults=False,
    args=())` starts the program (with `faults`, the fault program, with `args`) and ends it again
    when the case ends; the program is at its main window unless `args` ask for none."""

    def test_button1_shows_three_messages_and_button2_one_and_again_on_a_second_click(self):
        session = self.session()
        for _ in range(2):
            session.click("Button1")
            self.assertEqual(session.take(3), [session.shown(ONE_D)] * 3)
            session.assert_no_message(settle=0.8)
            session.click("Button2")
            self.assertEqual(session.take(1), [session.shown(TWO_D)])
            session.assert_no_message(settle=0.8)
        self.assertEqual(session.close(), 0)

    def test_the_keyboard_moves_the_focus_in_tab_order_and_presses_with_space_and_enter(self):
        session = self.session()
        session.assert_focus("Button1")  # the first button in tab order has the focus at start
        session.main_keys("Space")
        self.assertEqual(session.take(3), [session.shown(ONE_D)] * 3)
        session.main_keys("Tab")
        session.assert_focus("Button2")
        session.main_keys("Enter")
        self.assertEqual(session.take(1), [session.shown(TWO_D)])
        session.main_keys("Shift+Tab")
        session.assert_focus("Button1")
        session.main_keys("KeypadEnter" if session.has_key("KeypadEnter") else "Enter")
        self.assertEqual(session.take(3), [session.shown(ONE_D)] * 3)

    def test_clicks_and_keys_sent_to_the_main_window_while_a_message_is_open_start_nothing(self):
        session = self.session()
        session.click("Button1")
        first = session.message()
        session.check_main_window_while_message_open()
        session.click("Button2")
        session.click("Button1")
        # Tab moves the focus neither in the message nor in the main window; the close keys
        # close nothing.
        session.main_keys("Tab", *session.close_keys)
        session.settle()
        self.assertEqual(session.messages(), [first], "one message at a time, and the same one")
        # Space goes to the message, and dismisses it instead of pressing a button.
        session.main_keys("Space")
        session.wait_gone(first)
        self.assertEqual(session.take(2), [session.shown(ONE_D)] * 2,
                         "the rest of Button1's messages, none of Button2's")
        session.assert_no_message(settle=0.8)
        self.assertTrue(session.running(), "the program goes on")
        session.check_main_window_after_messages()
        session.assert_focus("Button1")  # where it was
        session.main_keys("Tab")  # the main window takes keys again
        session.assert_focus("Button2")
        if session.close_keys:
            session.main_keys(*session.close_keys)
            self.assertEqual(session.status(), 0)

    def test_a_held_enter_dismisses_no_message_and_a_press_after_it_does(self):
        session = self.session()
        if session.reports_key_release:
            # The key goes down on the main window, opens the first message and repeats into it.
            with session.holding("Enter"):
                first = session.message()
                session.to_message(first)
                time.sleep(0.8)  # held, with the X server's automatic repeat
                self.assertEqual(session.messages(), [first])
            session.settle(0.3)
            self.assertEqual(session.messages(), [first], "releasing the key does not dismiss either")
        else:
            # No key release comes: a press opens the first message, then the key is held, and
            # its repeats come faster than separate presses do.
            session.main_keys("Enter")
            first = session.message()
            self.assertFalse(session.draws_while_held("Enter"), "the program drew nothing while the key was held")
            self.assertEqual(session.messages(), [first])
        session.dismiss(first)  # a press after the key went up
        self.assertEqual(session.take(2), [session.shown(ONE_D)] * 2)

    def test_every_dismissing_key_the_ok_button_and_the_close_box_close_a_message(self):
        session = self.session()
        session.click("Button1")
        # One key for each of Button1's three messages; Enter stands in for a key the driver has not.
        for key in [key if session.has_key(key) else "Enter" for key in ["KeypadEnter", "Space", "Escape"]]:
            with self.subTest(key=key):
                session.dismiss(session.message(), key)
        session.click("Button2")
        message = session.message()
        # Ctrl+Insert copies as Ctrl+C does, and leaves the message open.
        session.copy(message, "Ctrl+Insert", TWO_D)
        self.assertEqual(session.messages(), [message])
        if session.message_close_box:
            session.close_message(message)
        else:
            session.dismiss(message)
        session.assert_no_message()
        if session.clicks_ok:
            session.click("Button2")
            session.click_ok(session.message())
            session.assert_no_message()

    def test_ctrl_c_and_ctrl_insert_copy_a_message_and_leave_it_open(self):
        for key in ["Ctrl+C", "Ctrl+Insert"]:
            with self.subTest(key=key):
                session = self.session()
                session.click("Button2")
                message = session.message()
                session.copy(message, key, TWO_D)
                self.assertEqual(session.take(1, open_already=True), [session.shown(TWO_D)], "the message stays open")
                if session.ctrl_c_ends:
                    session.main_keys("Ctrl+C")  # on the main window Ctrl+C still ends the program
                    self.assertEqual(session.ending()["signal"], signal.SIGINT)
                else:
                    self.assertEqual(session.close(), 0)

    def test_a_failing_command_is_reported_and_the_next_click_works(self):
        session = self.session(faults=True)
        for button, text in FAILURES:
            session.press(button)
            self.assertEqual(session.take_error(), text)
            session.assert_no_message(settle=0.2)
        self.assertEqual(session.close(), 0)

    def test_a_broken_description_shows_one_error_box_then_status_1(self):
        session = self.session(faults=True, args=["broken"])
        session.message()
        self.assertFalse(session.shows_window("Broken"), "the form that could not be read is not shown")
        self.assertEqual(session.take_error(open_already=True), BROKEN_DESCRIPTION)
        self.assertEqual(session.wait(), 1)
        self.assertFalse(session.shows_window("Broken"))

    def test_every_close_request_ends_the_program_with_status_0_also_while_a_message_is_open(self):
        """A message open is closed as if dismissed, and the command runs on to its end without
        showing its later messages (the valgrind cases check that it gives back what it took)."""
        first = self.session()
        for number, request in enumerate(first.close_requests):
            for message_open in (False, True):
                with self.subTest(request=request, message_open=message_open):
                    session = first if (number, message_open) == (0, False) else self.session()
                    if message_open:
                        session.click("Button1")
                        session.message()
                    session.request_close(request)
                    self.assertEqual(session.wait(), 0)
                    session.check_ended_cleanly()
                    if session.stderr() is not None:
                        self.assertEqual(session.stderr(), "")

    def test_the_close_box_ends_the_program_with_status_0_and_escape_does_not(self):
        session = self.session()
        session.main_keys("Escape")
        session.settle()
        self.assertTrue(session.running())
        self.assertEqual(session.close(), 0)
        if session.stderr() is not None:
            self.assertEqual(session.stderr(), "")


class Session:
    """What every driver's session shares: its keys by their names in KEYS (column KEY_COLUMN),
    and the checks that a driver which cannot see what they check leaves empty."""

    KEY_COLUMN = 0

    def has_key(self, key):
        return KEYS[key][self.KEY_COLUMN] is not None

    def names(self, *keys):
        return [KEYS[key][self.KEY_COLUMN] for key in keys]

    @staticmethod
    def settle(seconds=0.3):
        """Time for input that should change nothing to have been handled, before checking so."""
        time.sleep(seconds)

    def assert_focus(self, button):
        """The focus is on `button`, where the driver sees the focus."""

    def check_main_window_while_message_open(self):
        """What the driver sees of the main window while a message is open."""

    def check_main_window_after_messages(self):
        """What the driver sees of the main window once no message is open."""

    def check_ended_cleanly(self):
        """What the driver sees of the program's windows, or its screen, once it has ended."""


class XSession(Session):
    """The program under a real X server, as harness.x11.Program drives it."""

    reports_key_release = True
    message_close_box = True
    clicks_ok = False
    close_keys = ()
    ctrl_c_ends = False
    close_requests = ("WM_DELETE_WINDOW", "xdotool windowclose")

    def __init__(self, test, program):
        self.test = test
        self.program = program
        self.server = program.server

    @staticmethod
    def shown(text):
        """What reading a message of `text` gives: the text itself, byte for byte."""
        return text

    def click(self, button):
        self.program.click(button)

    def press(self, button):
        self.click(button)

    def main_keys(self, *keys):
        """Keys typed into the main window."""
        self.server.point_at(self.program.main)
        self.server.key(*self.names(*keys))

    def to_message(self, message):
        """The keyboard to the message: without a window manager it follows the pointer."""
        self.server.point_at(message)

    @contextlib.contextmanager
    def holding(self, key):
        """`key` held down on the main window for the time of the block."""
        self.server.point_at(self.program.main)
        self.server.run("xdotool", "keydown", *self.names(key))
        try:
            yield
        finally:
            self.server.run("xdotool", "keyup", *self.names(key))

    def message(self):
        return self.program.wait_message()

    def messages(self):
        return self.program.messages()

    def dismiss(self, message, key="Enter"):
        self.program.dismiss(message, *self.names(key))

    def wait_gone(self, message):
        wait_until(lambda: message not in self.messages(), what="the message to close")

    def take(self, count, open_already=False):
        return self.program.take_messages(count)

    def copy(self, message, key, text):
        """Copies the open message with `key`, and waits for `text` on the clipboard."""
        self.to_message(message)
        self.server.set_clipboard("before")
        self.server.key(*self.names(key))
        wait_until(lambda: self.server.clipboard() == text, what=f"the text copied with {key}")

    def close_message(self, message):
        self.server.run(X_CLOSE, str(message))
        wait_until(lambda: message not in self.messages(), what="the message to close by its close box")

    def assert_no_message(self, settle=0.4):
        self.program.assert_no_message(settle)

    def running(self):
        return self.program.process.poll() is None

    def close(self):
        """Closes the main window by its close box; the program's status."""
        return self.program.close()

    def request_close(self, request):
        """Asks the program to end, from another client."""
        if request == "WM_DELETE_WINDOW":
            self.server.run(X_CLOSE, str(self.program.main))
        else:
            self.server.run("xdotool", "windowclose", str(self.program.main))

    def check_ended_cleanly(self):
        self.test.assertEqual(self.messages(), [], "no message is left on the screen")

    def wait(self):
        """The program's status once it has ended by itself."""
        return self.program.wait()

    def take_error(self, open_already=False):
        """Reads and dismisses an error message; returns its text."""
        [text] = self.take(1)
        return text

    def shows_window(self, caption):
        return bool(self.server.windows(caption))

    def stderr(self):
        """What the program wrote to standard error, once it has ended."""
        return self.program.stderr


class WineSession(XSession):
    """arrays.exe under Wine, as harness.wine.WineProgram drives it. Every message read is read
    twice, by the program's Ctrl+C and as the window text of its text control."""

    clicks_ok = True
    close_requests = ("WM_CLOSE", "taskkill", "logoff")

    @classmethod
    def started(cls, test, program):
        """A session on a program just started, once its main window (if it has one) is the
        active window: keys typed before that would go nowhere."""
        if program.main_title:
            wait_until(lambda: program.main_window()["foreground"], what="the main window to be active")
        return cls(test, program)

    def to_message(self, message):
        self.program.wait_message_active()
        super().to_message(message)

    def main_keys(self, *keys):
        # Given to the main window's X window: Windows gives them to the active window, which is
        # the message while one is open, never a disabled window.
        self.server.point_at(self.program.main)
        self.server.run("xdotool", "windowfocus", "--sync", str(self.program.main))
        self.server.key(*self.names(*keys))

    def take(self, count, open_already=False):
        return read_twice(self.test, self.program, count)

    def take_error(self, open_already=False):
        """Reads and dismisses the error box, which carries a stop icon; returns its text."""
        [box] = wait_until(lambda: self.program.message_windows(), what="the error box")
        marks = [c for c in box["children"] if c["class"].lower() == "static" and c["style"] & SS_TYPEMASK == SS_ICON]
        self.test.assertEqual(len(marks), 1, "the error box carries a stop icon")
        return super().take_error()

    def click_ok(self, message):
        [box] = wait_until(lambda: self.program.message_windows(), what="a message window")
        [ok] = [c for c in box["children"] if c["class"].lower() == "button"]
        self.test.assertEqual(ok["text"], "OK")
        x, y, w, h = ok["rect"]
        self.program.click(x + w // 2, y + h // 2, window=box)
        wait_until(lambda: not self.messages(), what="the message to close by its OK button")

    def assert_focus(self, button):
        [hwnd] = [c["hwnd"] for c in self.program.main_window()["children"] if c["text"] == button]
        wait_until(lambda: self.program.main_window()["focus"] == hwnd, what=f"the focus on {button}")

    def check_main_window_while_message_open(self):
        main = self.program.main_window()
        [message] = self.program.message_windows()
        self.test.assertFalse(main["enabled"], "the main window takes no input while a message is open")
        self.test.assertEqual(message["owner"], main["hwnd"], "the message belongs to the main window")

    def check_main_window_after_messages(self):
        self.test.assertTrue(self.program.main_window()["enabled"], "the main window takes input again")

    def request_close(self, request):
        """Asks the program to end as Windows' own tools and the session do."""
        desktop, window_class = self.program.server, self.program.window_class
        if request == "WM_CLOSE":
            desktop.wine(WININSPECT, "close", window_class)
        elif request == "taskkill":
            pid = desktop.wine(WININSPECT, "pid", window_class).strip()
            desktop.wine("taskkill", "/PID", pid)
        else:
            answers = json.loads(desktop.wine(WININSPECT, "end-session", window_class))["answers"]
            self.test.assertTrue(answers and all(answers), f"the program lets the session end: {answers}")

    def check_ended_cleanly(self):
        self.test.assertEqual(self.program.message_windows(), [], "no message is left")
        self.test.assertEqual(self.program.server.windows_of_class(self.program.window_class), [], "no window is left")

    def stderr(self):
        return None  # Wine's own lines go there too


def read_twice(test, program, count):
    """Reads `count` messages of a program under Wine in turn, through the program's Ctrl+C (the
    X clipboard, which Wine fills from the Windows one) and through the window text of the
    message's text control; checks that both agree, with the clipboard's own text in CR LF;
    dismisses each. Returns the texts."""
    texts = []
    for _ in range(count):
        window = program.wait_message()
        copied = program.read_message(window)
        test.assertEqual(program.server.windows_clipboard(), crlf(copied), "the Windows clipboard's own text")
        [message] = program.message_windows()
        test.assertEqual(message["text"], program.title, "the message's caption")
        test.assertEqual(program.text_of(message), crlf(copied), "the message's window text")
        texts.append(copied)
        program.dismiss(window)
    return texts


def crlf(text):
    return text.replace("\n", "\r\n")


class TerminalSession(Session):
    """The program in tmux, as harness.tmux.Terminal drives it. A message there is its lines as
    the screen shows them; two messages of the same text cannot be told apart, so a message is
    waited for as the program's next screen after the input that opens it."""

    reports_key_release = False
    message_close_box = False
    clicks_ok = True
    close_keys = ("Ctrl+Q",)
    ctrl_c_ends = True
    close_requests = ("SIGTERM", "SIGHUP")
    KEY_COLUMN = 1

    def __init__(self, test, terminal, form, main=True):
        """`form` is the main window's layout; without `main` the program shows none."""
        self.test = test
        self.terminal = terminal
        self.order = form.buttons_in_tab_order()
        self.focus = 0  # the first button in tab order has the focus at start
        self.places = {}
        if main:
            text = terminal.settled(lambda text: "[>" in text, "the main window, its focus shown")
            # Where the buttons captioned by their names stand, as the main window drew them.
            self.places = {button: terminal.find(button, text) for button in self.order if button in text}

    @staticmethod
    def shown(text):
        """The lines a message of `text` shows: each without its trailing spaces, and no empty
        line for a last line break."""
        return [line.rstrip() for line in text.removesuffix("\n").split("\n")]

    def click(self, button):
        row, column = self.places[button]  # as the main window drew it, also under a message
        self.terminal.click(row, column + 2)

    def press(self, button):
        """Moves the focus to `button` with Tab and presses Enter: where a button stands on the
        screen depends on the terminal's width."""
        index = self.order.index(button)
        self.terminal.keys(*["Tab"] * ((index - self.focus) % len(self.order)), "Enter")
        self.focus = index

    def main_keys(self, *keys):
        self.terminal.keys(*self.names(*keys))

    def message(self):
        """The message the input last sent opened."""
        text = self.terminal.after_keys(self.terminal.has_message, "a message")
        self.test.assertEqual(self.terminal.message_count(text), 1, text)
        return self.terminal.message(text)

    def messages(self):
        text = self.terminal.settled()
        return [self.terminal.message(text)] * self.terminal.message_count(text)

    def dismiss(self, message, key="Enter"):
        self.terminal.keys(*self.names(key))

    def wait_gone(self, message):
        """Nothing to wait for: the next message, of the same text, is the next screen."""

    def take(self, count, open_already=False):
        return take_from_terminal(self.test, self.terminal, count, open_already)

    def draws_while_held(self, key):
        """Whether the program draws anything while `key` is held: two seconds of its repeats at
        a terminal's automatic repeat rate."""
        before = self.terminal.written()
        self.terminal.hold(*self.names(key), 60, 30)
        self.terminal.settled(what="the program to be quiet after the held key")
        return self.terminal.written() != before

    def copy(self, message, key, text):
        """Copies the open message with `key`: OSC 52, which tmux keeps as a paste buffer."""
        self.terminal.keys(*self.names(key))
        wait_until(lambda: text in self.terminal.buffers(), DEADLINE,
                   lambda: f"the message's text in a tmux buffer; there are {self.terminal.buffers()!r}")

    def click_ok(self, message):
        terminal = self.terminal
        row, column = terminal.find("[< OK >]", terminal.settled(terminal.has_message, "a message"))
        terminal.click(row, column + 3)
        terminal.after_keys(lambda text: not terminal.has_message(text), "the message to close by OK")

    def assert_no_message(self, settle=0.4):
        time.sleep(settle)
        text = self.terminal.settled()
        if self.terminal.has_message(text):
            raise AssertionError(f"a message is open that should not be:\n{text}")

    def assert_focus(self, button):
        self.terminal.settled(lambda text: f"[>{button}<]" in text, f"the focus on {button}")

    def running(self):
        return not any(line.startswith("status ") for line in self.terminal.report_lines())

    def close(self):
        """Closes the main window by its [X] mark; the program's status."""
        row, column = self.terminal.find("[X]")
        self.terminal.click(row, column + 1)
        return self.terminal.status()

    def status(self):
        return self.terminal.status()

    wait = status

    def request_close(self, request):
        """The signal `request` names, as `kill` sends it, or the terminal when its window closes."""
        os.kill(self.terminal.pid(), getattr(signal, request))

    def check_ended_cleanly(self):
        ending = self.terminal.ending()
        self.test.assertIsNone(ending["signal"], "it ended by itself, not by the signal")
        self.test.assertTrue(ending["echo"], "the terminal echoes again")
        self.test.assertEqual(self.terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "001",
                              "the normal screen, no mouse reporting, the cursor shown")

    def take_error(self, open_already=False):
        """Reads and dismisses an error message, marked (X) with its text beside the mark;
        returns the text, its lines as the box wrapped them joined again."""
        terminal = self.terminal
        wait = terminal.settled if open_already else terminal.after_keys
        lines = terminal.message(wait(terminal.has_message, "an error message"))
        self.test.assertTrue(lines[0].startswith("(X) "), lines)
        terminal.keys("Enter")
        terminal.after_keys(lambda text: not terminal.has_message(text), "the error message to close")
        return " ".join([lines[0].removeprefix("(X) "), *lines[1:]])

    def shows_window(self, caption):
        return f"┌─ {caption} " in self.terminal.last_screen()

    def ending(self):
        return self.terminal.ending()

    def stderr(self):
        # Only a terminal started with stderr_to_file has it in a file of its own.
        return self.terminal.errors() if os.path.exists(self.terminal.stderr) else None


def take_from_terminal(test, terminal, count, open_already=False):
    """Reads and dismisses (with Enter) `count` messages in turn, the first opened by the input
    last sent (or on the screen already); returns their lines. After the last, no message is
    left open."""
    texts = []
    for number in range(1, count + 1):
        wait = terminal.settled if open_already and number == 1 else terminal.after_keys
        text = wait(terminal.has_message, f"message {number} of {count}")
        test.assertEqual(terminal.message_count(text), 1, text)
        texts.append(terminal.message(text))
        terminal.keys("Enter")
    terminal.after_keys(lambda text: not terminal.has_message(text), f"no message open after {count}")
    return texts


class WaylandSession(Session):
    """The program on a Wayland compositor (sway, headless), as harness.wayland.Program drives
    it: keys from the tests' virtual keyboard to the window sway gives the keyboard, clicks where
    the library lays the buttons out (in the compositor's logical pixels), messages read as a
    person copies them (Ctrl+C, then the clipboard). A message is known by its sway id: each is a
    window of its own."""

    reports_key_release = True
    message_close_box = True
    clicks_ok = True
    close_keys = ()
    ctrl_c_ends = False
    close_requests = ("xdg_toplevel.close",)

    def __init__(self, test, desktop, program):
        """`program` is at its main window unless its main_title is None."""
        self.test = test
        self.compositor = desktop.compositor
        self.input = desktop.input
        self.program = program
        self.main = None
        if program.main_title:
            program.main = self.compositor.window(program.main_title, timeout=DEADLINE)
            self.main = program.main["id"]
            # Keys typed before the window has the keyboard would go nowhere.
            self.compositor.focus(self.main)

    @staticmethod
    def shown(text):
        return text

    def click(self, button):
        self.input.click(*self.program.point(button))

    def press(self, button):
        self.click(button)

    def main_keys(self, *keys):
        """Keys typed into the main window: sway gives it the keyboard first."""
        self.compositor.focus(self.main)
        self.input.keys(*self.names(*keys))

    def to_message(self, message):
        self.compositor.focus(message)

    @contextlib.contextmanager
    def holding(self, key):
        self.compositor.focus(self.main)
        [name] = self.names(key)
        self.input.hold(name)
        try:
            yield
        finally:
            self.input.release(name)

    def message(self):
        return self.program.wait_message()["id"]

    def messages(self):
        return self.program.messages()

    def window(self, window_id):
        """The program's window of sway id `window_id` as sway shows it (Compositor.windows)."""
        found = [w for w in self.compositor.windows() if w["id"] == window_id]
        self.test.assertEqual(len(found), 1, f"the window {window_id} among {self.compositor.windows()}")
        return found[0]

    def dismiss(self, message, key="Enter"):
        self.to_message(message)
        self.input.keys(*self.names(key))
        self.wait_gone(message)

    def wait_gone(self, message):
        wait_until(lambda: message not in self.messages(), what=f"the message {message} to close")

    def take(self, count, open_already=False):
        return self.program.take_messages(count)

    def copy(self, message, key, text):
        """Copies the open message with `key`, and waits for `text` on the clipboard."""
        self.compositor.clear_clipboard()
        self.to_message(message)
        self.input.keys(*self.names(key))
        wait_until(lambda: self.compositor.clipboard() == text,
                   what=lambda: f"the text copied with {key} (the clipboard holds {self.compositor.clipboard()!r})")

    def close_message(self, message):
        self.compositor.close_request(message)
        wait_until(lambda: message not in self.messages(), what="the message to close by the close request")

    def click_ok(self, message):
        self.program.click_ok(self.window(message))
        wait_until(lambda: message not in self.messages(), what="the message to close by its OK button")

    def assert_no_message(self, settle=0.4):
        time.sleep(settle)
        if self.messages():
            raise AssertionError(f"a message is open that should not be: {self.compositor.windows()}")

    def focus_cues(self):
        """The buttons of the main window that show the focus cue in its picture: a dotted line
        down the inside of the button's left edge, three pixels in (where no caption reaches),
        darker than the button's face beside it."""
        window = self.window(self.main)
        rows = self.compositor.picture_of(window)
        shown = []
        for button in self.program.form.buttons_in_tab_order():
            left, top, _, height = self.program.button(button)
            inside = range(top + 4, top + height - 4)
            darker = sum(rows[y][3 * (left + 3)] + 0x40 < rows[y][3 * (left + 4)] for y in inside)
            if darker > len(inside) // 2:
                shown.append(button)
        return shown

    def assert_focus(self, button):
        wait_until(lambda: self.focus_cues() == [button],
                   what=lambda: f"the focus cue on {button} alone (it is on {self.focus_cues()})")

    def check_main_window_while_message_open(self):
        """The message has the keyboard. That it belongs to the main window (xdg_toplevel's
        parent) and that the main window takes no input, no client can read on Wayland: sway's
        tree tells no parent, and no window has a disabled state; the cases show the latter by
        what clicks and keys on the main window do not do."""
        message = self.window(self.messages()[0])
        self.test.assertTrue(message["focused"], "the message has the keyboard")
        self.test.assertEqual(message["app_id"], self.window(self.main)["app_id"], "the message is the program's")

    def running(self):
        return self.program.process.poll() is None

    def close(self):
        """Closes the main window by the compositor's close request; the program's status."""
        self.compositor.close_request(self.main)
        return self.wait()

    def request_close(self, request):
        self.compositor.close_request(self.main)

    def check_ended_cleanly(self):
        titles = (self.program.main_title, self.program.title)
        self.test.assertEqual([w for w in self.compositor.windows() if w["title"] in titles], [],
                              "no window of the program is left")

    def wait(self):
        return self.program.wait()

    def take_error(self, open_already=False):
        """Reads and dismisses an error message, which carries a red disc; returns its text."""
        message = self.program.wait_message()
        rows = self.compositor.picture_of(message)
        red = sum(1 for row in rows for i in range(0, len(row), 3) if row[i] > 0xe0 and max(row[i + 1:i + 3]) < 0x40)
        self.test.assertGreater(red, 200, "the error's red disc")
        [text] = self.take(1)
        return text

    def shows_window(self, caption):
        return bool(self.compositor.windows_titled(caption))

    def stderr(self):
        return self.program.stderr
