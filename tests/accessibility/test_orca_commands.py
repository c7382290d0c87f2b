"""Orca's own commands on the program's windows, as its user gives them: where am I, the title,
flat review line by line, word by word and character by character, say all, learn mode and the
speech toggle. What Orca says is read from its debug log (see test_orca); after the commands, a
key that Orca lets through shows that the program has handled every key before it, and that
none of Orca's keys pressed a button or dismissed a message."""
import time
import unittest

from harness.texts import TWO_D
from harness.waiting import wait_until
from harness.x11 import Program
from test_orca import WithOrca

LEARN_MODE = "Entering learn mode."
# Orca takes a key typed again within this time as a double press, a command of its own (twice
# Insert+KP_Enter reads the status bar): a user giving two commands waits longer.
DOUBLE_PRESS = 0.5


class OrcaCommands(WithOrca):

    def said(self, *beginnings, since, after=None, timeout=20):
        """Waits until utterances beginning with `beginnings` have been said in this order after
        the first `since`; returns how many utterances there are then."""
        def in_order():
            said = self.orca.utterances()
            position = 0
            for utterance in said[since:]:
                if position < len(beginnings) and utterance.strip().startswith(beginnings[position].strip()):
                    position += 1
            return len(said) if position == len(beginnings) else None
        return wait_until(in_order, timeout, lambda: f"Orca to say {beginnings!r}" + (f" after {after}" if after else "") +
                          f"; it said {self.orca.utterances()[since:]!r}")

    def give(self, commands, since):
        """Types each command's keys and waits for what Orca says to it."""
        last = None
        for keys, speech in commands:  # in turn: each command starts where the one before left
            key = keys.split("+")[-1]
            if key == last:
                time.sleep(DOUBLE_PRESS + 0.3)
            last = key
            self.session.server.key(*keys.split())
            since = self.said(*speech, since=since, after=keys)
        return since

    def start(self):
        since = len(self.orca.utterances())
        program = Program(self.session.server)
        self.addCleanup(program.kill)
        since = self.orca.wait_said("Form1 frame.", "Button1 push button.", since=since)
        self.session.server.point_at(program.main)  # without a window manager, the keyboard follows the pointer
        return program, since

    def test_on_the_main_window_every_command_speaks_and_none_presses_a_button(self):
        program, since = self.start()
        since = self.give([
            ("KP_Enter", ["Button1 push button."]),   # where am I: KP_Enter would press Button1
            ("Insert+KP_Enter", ["Form1"]),            # the title
            ("KP_Up", ["Button1 Button2"]),            # flat review: the current line
            ("KP_Subtract", ["Leaving flat review."]),
            ("KP_Add", ["Button1 push button."]),      # say all
            ("Insert+h", [LEARN_MODE]),
            ("KP_Enter", ["Perform the basic Where Am I operation"]),
            ("space", ["space"]),                       # in learn mode, Space presses nothing either
            ("Escape", ["Exiting learn mode."]),
            ("Insert+s", ["Speech disabled."]),
            ("Insert+s", ["Speech enabled."]),
        ], since)
        self.session.server.key("Tab")  # let through: the program has had every key before it
        self.said("Button2 push button.", since=since)
        self.assertEqual(program.messages(), [], "one of Orca's keys pressed Button1")
        self.assertEqual(program.close(), 0)

    def test_in_a_message_every_command_speaks_flat_review_reads_it_and_none_dismisses_it(self):
        program, since = self.start()
        self.session.server.key("Tab", "space")  # Button2: one message of three lines
        window = program.wait_message()
        since = self.orca.wait_said("alert arrays.", TWO_D, "OK push button.", since=since)
        self.session.server.point_at(window)
        since = self.give([
            ("KP_Enter", ["OK push button."]),         # where am I: KP_Enter would dismiss the message
            ("Insert+KP_Enter", ["arrays"]),
            # Flat review, from OK up the text line by line, then word by word and by character.
            ("KP_Up", ["OK"]),
            ("KP_Home", ["1 2 3"]),
            ("KP_Home", ["0 1 2"]),
            ("KP_Home", ["tablica:"]),
            ("KP_Prior", ["0 1 2"]),
            ("KP_Begin", ["0"]),
            ("KP_Right", ["1"]),
            ("KP_Right", ["2"]),
            ("KP_Left", ["1"]),
            ("KP_Down", ["1"]),                        # the current character
            ("KP_Next", [" "]),
            ("KP_Subtract", ["Leaving flat review."]),
            ("Insert+h", [LEARN_MODE]),
            ("Return", ["return"]),                    # in learn mode, Return dismisses nothing
            ("Escape", ["Exiting learn mode."]),
            ("Insert+s", ["Speech disabled."]),
            ("Insert+s", ["Speech enabled."]),
        ], since)
        # Copying the text is let through, after every key before it.
        self.assertEqual(program.read_message(window), TWO_D)
        self.assertIn(window, program.messages(), "one of Orca's keys dismissed the message")
        program.dismiss(window)
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    unittest.main()
