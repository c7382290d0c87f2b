"""What a terminal screen reader that follows the cursor reads: the program in a real terminal
(tmux), with no display, and the text at the terminal's cursor after each step."""
import unittest

from harness.tmux import Terminal


class CursorOnTheFocus(unittest.TestCase):
    def at_cursor(self, terminal):
        """The screen's text from the cursor to the end of its line."""
        column, row = (int(n) for n in terminal.pane("#{cursor_x},#{cursor_y}").split(","))
        return terminal.screen()[row][column:].rstrip()

    def test_the_cursor_is_on_the_focused_button_and_at_the_start_of_each_message(self):
        for size in ((80, 24), (40, 12)):
            with self.subTest(size=size):
                terminal = Terminal(width=size[0], height=size[1])
                self.addCleanup(terminal.close)
                terminal.settled(lambda text: "Button2" in text, "the main window")
                steps = [
                    # keys, what the cursor is on after them
                    ((), "Button1"),
                    (("Tab",), "Button2"),
                    (("BTab",), "Button1"),
                    (("Enter",), "tablica:"),  # the first of Button1's three messages
                    (("Enter",), "tablica:"),
                    (("Enter",), "tablica:"),
                    (("Enter",), "Button1"),  # all dismissed: back on the button
                    (("Tab", "Space"), "tablica:"),
                    (("Escape",), "Button2"),
                ]
                for keys, expected in steps:
                    if keys:
                        terminal.keys(*keys)
                        terminal.after_keys(what=f"the screen after {keys}")
                    self.assertTrue(self.at_cursor(terminal).startswith(expected),
                                    f"after {keys}: {self.at_cursor(terminal)!r} at the cursor on\n{terminal.text()}")
                terminal.keys("C-q")
                self.assertEqual(terminal.status(), 0)

    def test_ok_is_marked_focused_and_default_in_text_a_terminal_without_colour_shows(self):
        # The screen as text alone, without its colours and reverse video.
        terminal = Terminal()
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "Button2" in text, "the main window")
        self.assertNotIn("[< OK >]", terminal.text())
        terminal.keys("Tab", "Space")
        text = terminal.settled(terminal.has_message, "the message")
        box = terminal.message_box(text)
        self.assertEqual([row for row in box if "[< OK >]" in row], [box[-2]], "\n".join(box))
        terminal.keys("Escape")
        terminal.after_keys(lambda text: not terminal.has_message(text), "the message to close")
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

if __name__ == "__main__":
    unittest.main()
