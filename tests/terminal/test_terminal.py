"""The program in a terminal, without a display: the same window, buttons and messages."""
import os
import signal
import unittest

from harness.programs import FAULT_APP
from harness.tmux import Terminal

ONE_D = ["tablica:", "0 1 2 3 4"]
TWO_D = ["tablica:", "0 1 2", "1 2 3", ""]


class TerminalTest(unittest.TestCase):
    def start(self, **kwargs):
        terminal = Terminal(**kwargs)
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "Button2" in text, "the main window")
        return terminal

    def take_messages(self, terminal, count, dismiss="Enter", open_already=False):
        """Reads and dismisses `count` messages in turn, the first opened by the input last
        sent (or on the screen already); returns their texts. After the last, no message is left
        open."""
        texts = []
        for number in range(1, count + 1):
            wait = terminal.settled if open_already and number == 1 else terminal.after_keys
            text = wait(terminal.has_message, f"message {number} of {count}")
            self.assertEqual(terminal.message_count(text), 1, text)
            texts.append(terminal.message(text))
            terminal.keys(dismiss)
        terminal.after_keys(lambda text: not terminal.has_message(text), f"no message open after {count}")
        return texts


class Commands(TerminalTest):
    def test_both_commands_by_keyboard_in_tab_order(self):
        terminal = self.start()
        text = terminal.text()
        self.assertIn("[>Button1<]", text, "the first button in tab order has the focus")
        self.assertIn("Form1", terminal.lines(text)[0])
        terminal.keys("Enter")
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
        terminal.keys("Tab")
        terminal.wait_for("[>Button2<]")
        terminal.keys("Space")
        self.assertEqual(self.take_messages(terminal, 1, dismiss="Escape"), [TWO_D])
        terminal.keys("BTab")
        terminal.wait_for("[>Button1<]")
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_both_commands_by_mouse_and_the_close_mark(self):
        terminal = self.start()
        row, column = terminal.find("Button2")
        terminal.click(row, column + 2)
        text = terminal.after_keys(terminal.has_message, "Button2's message")
        self.assertEqual(terminal.message(text), TWO_D)
        ok_row, ok_column = terminal.find("[ OK ]", text)
        terminal.click(ok_row, ok_column + 2)
        text = terminal.after_keys(lambda text: not terminal.has_message(text), "the message to close by OK")
        row, column = terminal.find("Button1", text)
        terminal.click(row, column)
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
        row, column = terminal.find("[X]")
        terminal.click(row, column + 1)
        self.assertEqual(terminal.status(), 0)

    def test_keys_typed_while_a_message_is_open_go_to_the_message_only(self):
        terminal = self.start()
        terminal.keys("Tab", "Enter")
        terminal.after_keys(terminal.has_message, "Button2's message")
        terminal.keys("Tab", "C-q")  # neither moves the focus nor closes the window
        self.assertEqual(self.take_messages(terminal, 1, open_already=True), [TWO_D])
        self.assertIn("[>Button2<]", terminal.text())
        terminal.keys("Tab")  # the window is still open, and takes keys again
        terminal.wait_for("[>Button1<]")
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)


class Screen(TerminalTest):
    def test_a_signal_restores_the_terminal_and_sets_the_status(self):
        for number, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)]:
            with self.subTest(signal=number):
                terminal = self.start()
                terminal.keys("Enter")
                terminal.after_keys(terminal.has_message, "a message")
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}"), "11")
                os.kill(terminal.pid(), number)
                ending = terminal.ending()
                self.assertEqual(ending["status"], status)
                self.assertTrue(ending["echo"], "the terminal echoes again")
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "001")

    def test_ctrl_c_ends_the_program_as_sigint_does(self):
        terminal = self.start()
        terminal.keys("C-c")
        self.assertEqual(terminal.status(), 130)

    def test_a_resize_while_a_message_is_open_redraws_it_centred(self):
        terminal = self.start()
        terminal.keys("Enter")
        terminal.after_keys(terminal.has_message, "a message")
        terminal.resize(120, 40)

        def centred(text):
            if not terminal.has_message(text):
                return False
            row, column = terminal.find(terminal.message_top, text)
            width = terminal.lines(text)[row].index("┐", column) - column + 1
            return abs(column + width / 2 - 60) <= 1

        text = terminal.after_keys(centred, "the message centred in 120 columns")
        self.assertEqual(terminal.message(text), ONE_D)
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)

    def test_a_terminal_of_20_by_6_shows_what_fits_and_still_works(self):
        terminal = Terminal(width=20, height=6)
        self.addCleanup(terminal.close)
        text = terminal.settled(lambda text: "Button1" in text, "the main window")
        self.assertIn("Terminal too small", text)
        terminal.keys("Enter")
        for text in self.take_messages(terminal, 3):
            self.assertIn("tablica:", text)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_a_text_taller_than_the_terminal_scrolls(self):
        terminal = Terminal(binary=FAULT_APP, width=80, height=24, title="fault_app")
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "long" in text, "the fault program's window")
        terminal.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Enter")
        text = terminal.wait_for("line 1")
        self.assertIn("lines 1-19 of 61", text)
        self.assertNotIn("line 20", text)
        terminal.keys("Down", "NPage")
        terminal.wait_for("lines 21-39 of 61")
        terminal.keys("End")
        self.assertIn("lines 43-61 of 61", terminal.wait_for("the end"))
        terminal.keys("Enter")
        terminal.after_keys(lambda text: not terminal.has_message(text), "the message to close")
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_without_colour_the_focus_and_frames_still_show(self):
        terminal = self.start(env={"NO_COLOR": "1"})
        self.assertIn("[>Button1<]", terminal.text())
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)


if __name__ == "__main__":
    unittest.main()
