"""Orca's own commands on the program's windows, as its user gives them: where am I, the title,
flat review line by line, word by word and character by character, say all, learn mode, the
speech toggle and key echo, on the main window and on each message. What Orca says to each
command is read from its debug log (see test_orca) and must be exactly what the tables below
list, nothing before it and nothing between. After each command the program's windows are
checked: none of Orca's keys may press a button or dismiss a message. Each table ends with keys
that Orca lets through, whose effect shows that the program has handled every key before them."""
import os
import select
import time
import unittest

from harness.texts import ONE_D, TWO_D
from harness.waiting import DEADLINE, wait_until
from harness.x11 import Program
from test_orca import WithOrca


class Begins(str):
    """An utterance expected to begin with this text: learn mode's long introduction, and the
    version Orca names as it enters it."""


LEARN_MODE = (Begins("Screen reader version "), Begins("Entering learn mode.  Press any key to hear its function."))

# Keys whose second press within Orca's double-press time is a command of its own (twice KP_Add
# reads the whole window, twice KP_Enter is the detailed where am I); the same key given again as
# a single press waits longer than that. Orca times the presses as it takes them in, which is
# after it has said what the one before asked for: the pause counts from then.
DOUBLE_PRESS = 0.5
DOUBLE_PRESS_KEYS = {"KP_Add", "KP_Enter", "KP_Up", "KP_Begin", "KP_Down"}

# A command: the keys typed (xdotool's names) and what Orca says to it, in order; a double press
# (the same key twice) gives what Orca says to its first press and then to its second.
#
# Say all (KP_Add once) reads the focused object's text from its caret; a button has no text, so
# Orca speaks the button, as it does in a GTK message (OK has the focus there too). Twice, it
# reads the whole window through flat review: every line of a message, then OK. The title twice
# (Insert+KP_Enter) reads the status bar, and in a message, which has none, its default button.
MAIN_WINDOW = (
    ("KP_Enter", ["Button1 push button."]),          # where am I: KP_Enter would press Button1
    ("KP_Enter KP_Enter", ["Button1 push button."], ["Button1 push button."]),  # the detailed one
    ("Insert+KP_Enter", ["Form1"]),                  # the title
    ("Insert+KP_Enter Insert+KP_Enter", ["Form1"], ["Status bar not found"]),
    ("KP_Up", ["Button1 Button2"]),                  # flat review: the line, its words, its characters
    ("KP_Begin", ["Button1"]),
    ("KP_Right", ["Button2"]),
    ("KP_Left", ["Button1"]),
    ("KP_Down", ["B"]),
    ("KP_Next", ["u"]),
    ("KP_Next", ["t"]),
    ("KP_End", ["u"]),
    ("KP_Subtract", ["dash ", "Leaving flat review."]),
    ("KP_Add", ["plus ", "Button1 push button."]),  # say all
    ("KP_Add KP_Add", ["plus ", "Button1 push button."], ["plus ", "Button1 Button2"]),
    ("Insert+h", [*LEARN_MODE]),
    ("KP_Enter", ["enter ", "Perform the basic Where Am I operation"]),
    ("space", ["space "]),                            # in learn mode, Space presses nothing either
    ("Escape", ["escape ", "Exiting learn mode."]),
    ("Insert+s", ["Speech disabled."]),
    ("a", []),                                        # not even its echo
    ("Insert+s", ["Speech enabled."]),
    # Key echo, of keys let through to the program.
    ("a", ["a "]),
    ("1", ["1 "]),
    ("Prior", ["page up "]),
    ("ctrl+c", ["left control ", "c "]),
    ("shift+Tab", ["left shift ", "Button2 push button."]),
)

# What flat review finds in each message: its lines, each as its words, exactly as Orca speaks
# them (a word with the spaces and the line's end after it), and OK on the line below.
REVIEWED = {
    ONE_D: [["tablica:\n"], ["0 ", "1 ", "2 ", "3 ", "4 "], ["OK"]],
    TWO_D: [["tablica:\n"], ["0 ", "1 ", "2 \n"], ["1 ", "2 ", "3 \n"], ["OK"]],
}


def in_a_message(text):
    """The commands given in a message showing `text`, with what Orca says to each."""
    lines = REVIEWED[text]
    words = [word for line in lines for word in line]
    numbers = lines[1]
    characters = list("".join(numbers))
    return (
        ("KP_Enter", ["OK push button.", "return"]),   # where am I, with OK's key: KP_Enter would dismiss the message
        ("KP_Enter KP_Enter", ["OK push button.", "return"], ["OK push button.", "return"]),
        ("Insert+KP_Enter", ["arrays"]),
        ("Insert+KP_Enter Insert+KP_Enter", ["arrays"], ["Default button is OK"]),
        # Flat review starts on OK's line, goes up line by line, then word by word through the
        # whole message and back, then down line by line, and along the first row's characters.
        ("KP_Up", ["OK"]),
        *(("KP_Home", ["".join(line)]) for line in reversed(lines[:-1])),
        ("KP_Begin", [words[0]]),
        *(("KP_Right", [word]) for word in words[1:]),
        *(("KP_Left", [word]) for word in reversed(words[:-1])),
        *(("KP_Prior", ["".join(line)]) for line in lines[1:]),
        *(("KP_Home", ["".join(line)]) for line in reversed(lines[1:-1])),
        ("KP_Down", [characters[0]]),
        *(("KP_Next", [character]) for character in characters[1:]),
        ("KP_End", [characters[-2]]),
        ("KP_Subtract", ["dash ", "Leaving flat review."]),
        ("KP_Add", ["plus ", "OK push button."]),
        ("KP_Add KP_Add", ["plus ", "OK push button."], ["plus ", *("".join(line) for line in lines)]),
        ("Insert+h", [*LEARN_MODE]),
        ("Return", ["return "]),                       # in learn mode, Return dismisses nothing
        ("KP_Enter", ["enter ", "Perform the basic Where Am I operation"]),
        ("Escape", ["escape ", "Exiting learn mode."]),
        ("Insert+s", ["Speech disabled."]),
        ("1", []),
        ("Insert+s", ["Speech enabled."]),
        ("1", ["1 "]),
        ("Tab", ["tab "]),                             # OK is the message's one control
        ("ctrl+c", ["left control ", "c "]),           # copies the text: checked after the table
    )


def matches(expected, utterance):
    return utterance.startswith(expected) if isinstance(expected, Begins) else utterance == expected


def interleaved(heard, first, second, whole=True):
    """Whether `heard` is `first` and `second` mixed, each in its own order (or, not `whole`,
    the start of such a mix)."""
    if not heard:
        return not whole or (not first and not second)
    return (bool(first) and matches(first[0], heard[0]) and interleaved(heard[1:], first[1:], second, whole)) or \
        (bool(second) and matches(second[0], heard[0]) and interleaved(heard[1:], first, second[1:], whole))


class OrcaCommands(WithOrca):

    def answer(self, keys, answers, since, where):
        """Waits until Orca has said the `answers` to `keys` after its first `since` utterances,
        and nothing else before or between; returns the count of utterances then, or None when
        Orca took a double press for two single ones (it gave the first answer twice)."""
        speech = [utterance for answer in answers for utterance in answer]

        def said():
            heard = self.orca.utterances()[since:]
            if len(answers) == 1:
                for position, (expected, utterance) in enumerate(zip(speech, heard)):
                    if not matches(expected, utterance):
                        raise AssertionError(f"{where}: after {keys!r} Orca said {heard!r}; expected {speech!r} "
                                             f"(utterance {position} differs)")
            else:
                # Orca echoes the second press as it takes it in, which on a busy machine may be
                # before it has answered the first: each press's speech in order, the two mixed.
                first, second = answers
                if len(heard) >= len(speech) and interleaved(heard[:len(speech)], first, second):
                    return since + len(speech)
                if len(heard) >= 2 * len(first) and interleaved(heard[:2 * len(first)], first, first):
                    return "single"
                if not interleaved(heard[:len(speech)], first, second, whole=False):
                    raise AssertionError(f"{where}: after {keys!r} Orca said {heard!r}; expected {first!r} "
                                         f"and {second!r}, each in order")
                return None
            return since + len(speech) if len(heard) >= len(speech) else None

        found = wait_until(said, DEADLINE, lambda: f"{where}: Orca to say {speech!r} after {keys!r}; it said "
                           f"{self.orca.utterances()[since:]!r}")
        return None if found == "single" else found

    def give(self, commands, since, windows, where):
        """Types each command's keys, waits for what Orca says to it and checks that the
        program's windows are still `windows`; `where` names the window in a failure."""
        last = None
        for keys, *answers in commands:  # in turn: each command starts where the one before left
            for _ in range(3):
                key = keys.split()[0].split("+")[-1]
                if key == last and key in DOUBLE_PRESS_KEYS or len(answers) == 2:
                    time.sleep(DOUBLE_PRESS + 0.3)
                last = keys.split()[-1].split("+")[-1]
                self.session.server.key(*keys.split())
                after = self.answer(keys, answers, since, where)
                if after is not None:
                    since = after
                    break
                # Orca took the presses too far apart, as it may on a busy machine: again.
                since = len(self.orca.utterances())
            else:
                self.fail(f"{where}: Orca never took {keys!r} for a double press")
            self.assertEqual(sorted(self.program.messages()), sorted(windows),
                             f"{where}: after {keys!r} the program's windows changed: a key reached it")
            self.assertEqual(self.written(), b"", f"{where}: after {keys!r} the program wrote")
        return since

    def written(self):
        """What the program has written to its standard output and error so far and not yet
        read, taken without waiting."""
        text = b""
        for stream in (self.program.process.stdout, self.program.process.stderr):
            while select.select([stream], [], [], 0)[0]:
                chunk = os.read(stream.fileno(), 65536)
                if not chunk:
                    break
                text += chunk
        return text

    def start(self):
        """Starts the program, its main window taking the keyboard; returns the count of
        utterances once Orca has said so."""
        since = len(self.orca.utterances())
        self.program = Program(self.session.server)
        self.addCleanup(self.program.kill)
        since = self.orca.wait_said("Form1 frame.", "Button1 push button.", since=since)
        self.session.server.point_at(self.program.main)  # without a window manager, the keyboard follows the pointer
        return since

    def close(self):
        """Closes the program, which must end as it does after no command at all, having
        written nothing."""
        self.assertEqual(self.program.close(), 0)
        self.assertEqual((self.program.process.stdout.read(), self.program.stderr), ("", ""))

    def test_on_the_main_window_every_command_speaks_and_none_presses_a_button(self):
        since = self.start()
        self.give(MAIN_WINDOW, since, windows=[], where="the main window")
        self.close()

    def test_in_every_message_every_command_speaks_flat_review_reads_it_and_none_dismisses_it(self):
        for button, keys, texts in (("Button1", "space", [ONE_D] * 3), ("Button2", "Tab space", [TWO_D])):
            with self.subTest(button=button):
                since = self.start()
                try:
                    self.session.server.key(*keys.split())
                    for number, text in enumerate(texts, start=1):
                        window = self.program.wait_message()
                        since = self.orca.wait_said("alert arrays.", text, "OK push button.", since=since)
                        self.session.server.point_at(window)
                        self.session.server.set_clipboard("before")
                        since = self.give(in_a_message(text), since, windows=[window],
                                          where=f"{button}'s message {number} of {len(texts)}")
                        wait_until(lambda: self.session.server.clipboard() == text,
                                   what=f"{button}'s message {number}: its text copied by the last key")
                        self.program.dismiss(window)  # Return, let through
                    self.close()
                finally:
                    self.program.kill()  # a program a failed case leaves would be read by the next


if __name__ == "__main__":
    unittest.main()
