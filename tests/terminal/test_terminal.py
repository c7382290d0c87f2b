"""The program in a terminal, without a display: the same window, buttons and messages."""
import os
import signal
import time
import unittest

from tmuxharness import FAULT_APP, Terminal

ONE_D = ["tablica:", "0 1 2 3 4"]
TWO_D = ["tablica:", "0 1 2", "1 2 3", ""]


class TerminalTest(unittest.TestCase):
    def start(self, **kwargs):
        terminal = Terminal(**kwargs)
        self.addCleanup(terminal.close)
        terminal.wait_for("Button2")
        return terminal

    def take_messages(self, terminal, count, dismiss="Enter"):
        texts = []
        for _ in range(count):
            terminal.wait_for("┌─ arrays ")
            self.assertEqual(terminal.message_count(), 1)
            texts.append(terminal.message())
            before = terminal.text()
            terminal.keys(dismiss)
            # The next message (or none) replaces this one.
            terminal.wait_for("", 0.1)
            deadline = time.monotonic() + 5
            while terminal.text() == before and time.monotonic() < deadline:
                time.sleep(0.02)
        return texts


class Commands(TerminalTest):
    def test_both_commands_by_keyboard_in_tab_order(self):
        terminal = self.start()
        self.assertIn("[>Button1<]", terminal.text(), "the first button in tab order has the focus")
        self.assertIn("Form1", terminal.screen()[0])
        terminal.keys("Enter")
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
        terminal.keys("Tab")
        terminal.wait_for("[>Button2<]")
        terminal.keys("Space")
        self.assertEqual(self.take_messages(terminal, 1, dismiss="Escape"), [TWO_D])
        terminal.keys("BTab")
        terminal.wait_for("[>Button1<]")
        time.sleep(0.2)
        self.assertNotIn("arrays", terminal.text(), "no message is left open")
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_both_commands_by_mouse_and_the_close_mark(self):
        terminal = self.start()
        row, column = terminal.find("Button2")
        terminal.click(row, column + 2)
        terminal.wait_for("┌─ arrays ")
        self.assertEqual(terminal.message(), TWO_D)
        ok_row, ok_column = terminal.find("[ OK ]")
        terminal.click(ok_row, ok_column + 2)
        wait = time.monotonic() + 5
        while "┌─ arrays " in terminal.text() and time.monotonic() < wait:
            time.sleep(0.02)
        self.assertNotIn("┌─ arrays ", terminal.text())
        row, column = terminal.find("Button1")
        terminal.click(row, column)
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
        row, column = terminal.find("[X]")
        terminal.click(row, column + 1)
        self.assertEqual(terminal.status(), 0)

    def test_keys_typed_while_a_message_is_open_go_to_the_message_only(self):
        terminal = self.start()
        terminal.keys("Tab", "Enter")
        terminal.wait_for("┌─ arrays ")
        terminal.keys("Tab", "C-q")  # neither moves the focus nor closes the window
        time.sleep(0.3)
        self.assertEqual(terminal.message(), TWO_D)
        terminal.keys("Enter")
        terminal.wait_for("[>Button2<]")
        time.sleep(0.3)
        self.assertNotIn("┌─ arrays ", terminal.text())


class Screen(TerminalTest):
    def test_a_signal_restores_the_terminal_and_sets_the_status(self):
        for number, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)]:
            with self.subTest(signal=number):
                terminal = self.start()
                terminal.keys("Enter")
                terminal.wait_for("┌─ arrays ")
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}"), "11")
                pid = int(terminal.pane("#{pane_pid}"))
                children = os.popen(f"pgrep -P {pid}").read().split()
                os.kill(int(children[0]), number)
                self.assertEqual(terminal.status(), status)
                terminal.wait_for("\necho")  # stty shows echo on again
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "001")

    def test_ctrl_c_ends_the_program_as_sigint_does(self):
        terminal = self.start()
        terminal.keys("C-c")
        self.assertEqual(terminal.status(), 130)

    def test_a_resize_while_a_message_is_open_redraws_it_centred(self):
        terminal = self.start()
        terminal.keys("Enter")
        terminal.wait_for("┌─ arrays ")
        _, before = terminal.find("┌─ arrays ")
        terminal.resize(120, 40)
        deadline = time.monotonic() + 5
        while terminal.find("┌─ arrays ")[1] == before and time.monotonic() < deadline:
            time.sleep(0.02)
        row, column = terminal.find("┌─ arrays ")
        width = terminal.screen()[row].index("┐", column) - column + 1
        self.assertLessEqual(abs(column + width / 2 - 60), 1)
        self.assertEqual(terminal.message(), ONE_D)
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)

    def test_a_terminal_of_20_by_6_shows_what_fits_and_still_works(self):
        terminal = Terminal(width=20, height=6)
        self.addCleanup(terminal.close)
        terminal.wait_for("Button1")
        self.assertIn("Terminal too small", terminal.text())
        terminal.keys("Enter")
        for _ in range(3):
            terminal.wait_for("arrays")
            self.assertIn("tablica:", terminal.text())
            terminal.keys("Enter")
            time.sleep(0.2)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_a_text_taller_than_the_terminal_scrolls(self):
        terminal = Terminal(binary=FAULT_APP, width=80, height=24)
        self.addCleanup(terminal.close)
        terminal.wait_for("long")
        for _ in range(5):
            terminal.keys("Tab")
        terminal.keys("Enter")
        terminal.wait_for("line 1")
        self.assertIn("lines 1-19 of 61", terminal.text())
        self.assertNotIn("line 20", terminal.text())
        terminal.keys("Down", "NPage")
        terminal.wait_for("lines 21-39 of 61")
        terminal.keys("End")
        terminal.wait_for("the end")
        self.assertIn("lines 43-61 of 61", terminal.text())
        terminal.keys("Enter", "C-q")
        self.assertEqual(terminal.status(), 0)

    def test_without_colour_the_focus_and_frames_still_show(self):
        terminal = self.start(env={"NO_COLOR": "1"})
        self.assertIn("[>Button1<]", terminal.text())
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)


if __name__ == "__main__":
    unittest.main()
