"""The program in a terminal, without a display: the same window, buttons and messages."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

from harness import behaviours, texts
from harness.layout import FAULT_FORM, UNIT1
from harness.programs import ARRAYS, FAULT_APP
from harness.tmux import Terminal
from harness.waiting import wait_until

ONE_D = behaviours.TerminalSession.shown(texts.ONE_D)  # ["tablica:", "0 1 2 3 4"]

# Every signal whose default action ends the process, and whether that action dumps core; but
# SIGTERM and SIGHUP, which ask the program to close (the table of behaviours checks them), and
# SIGPIPE, which the program ignores from its start (a write to a reader that has gone fails).
ENDING_SIGNALS = [(signal.SIGINT, False), (signal.SIGQUIT, True), (signal.SIGILL, True),
                  (signal.SIGTRAP, True), (signal.SIGABRT, True), (signal.SIGBUS, True), (signal.SIGFPE, True),
                  (signal.SIGUSR1, False), (signal.SIGSEGV, True), (signal.SIGUSR2, False),
                  (signal.SIGALRM, False), (signal.SIGSTKFLT, False),
                  (signal.SIGXCPU, True), (signal.SIGXFSZ, True), (signal.SIGVTALRM, False), (signal.SIGPROF, False),
                  (signal.SIGIO, False), (signal.SIGPWR, False), (signal.SIGSYS, True),
                  (signal.SIGRTMIN, False), (signal.SIGRTMAX, False)]
# Under emulation (a cross build's tests name their emulator in ARRAYS_EMULATOR) these signals
# are left out: qemu-user 7.2 does not deliver SIGRTMIN to the program it runs, but ends itself by
# it, so the program cannot restore the terminal. A native build checks them.
EMULATOR = os.environ.get("ARRAYS_EMULATOR")
NOT_DELIVERED_UNDER_EMULATION = {signal.SIGRTMIN}


def core_limit(pid):
    """The soft limit on the size of a core dump of process `pid`."""
    with open(f"/proc/{pid}/limits", encoding="ascii") as limits:
        for line in limits:
            if line.startswith("Max core file size"):
                soft = line.split()[4]
                return float("inf") if soft == "unlimited" else int(soft)
    raise AssertionError(f"/proc/{pid}/limits has no core file size")


def child_of(parent):
    """A process whose parent is `parent`, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()  # after the name, which may hold spaces
        except OSError:
            continue
        if int(fields[1]) == parent:
            return int(entry)
    return None


class TerminalTest(unittest.TestCase):
    def start(self, **kwargs):
        terminal = Terminal(**kwargs)
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "Button2" in text, "the main window")
        return terminal

    def take_messages(self, terminal, count, open_already=False):
        return behaviours.take_from_terminal(self, terminal, count, open_already)


class Behaviours(behaviours.Behaviours, unittest.TestCase):
    """What every driver checks alike (harness/behaviours.py), in the terminal."""

    def session(self, faults=False, args=()):
        # The fault program's window is 95 columns wide.
        terminal = Terminal(binary=FAULT_APP if faults else ARRAYS, args=args, width=100 if faults else 80,
                            title="fault_app" if faults else "arrays", stderr_to_file=True)
        self.addCleanup(terminal.close)
        return behaviours.TerminalSession(self, terminal, FAULT_FORM if faults else UNIT1, main=not args)


class Commands(TerminalTest):
    def test_the_main_window_is_captioned_by_the_form_and_ctrl_q_closes_it(self):
        terminal = self.start()
        self.assertIn("Form1", terminal.lines(terminal.text())[0])
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_keys_typed_before_a_message_opens_do_not_reach_it(self):
        terminal = Terminal(binary=FAULT_APP, title="fault_app")
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "long" in text, "the fault program's window")
        terminal.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Enter", "End")  # End typed ahead
        text = terminal.wait_for("line 1")
        self.assertIn("lines 1-19 of 61", text)
        terminal.keys("End")  # the same key once the message shows
        self.assertIn("lines 43-61 of 61", terminal.wait_for("the end"))


    def test_tab_and_shift_tab_go_round_seven_buttons_in_tab_order_both_ways(self):
        count = len(FAULT_FORM.buttons_in_tab_order())
        self.assertEqual(count, 7)
        terminal = Terminal(binary=FAULT_APP, width=100, title="fault_app")
        self.addCleanup(terminal.close)

        def focused(text):
            """Which button, in the order they stand in their row, has the focus ("[>" ... "<]");
            the fault program's stand in one row, in tab order. Captions may be cut short there."""
            row = next((line for line in terminal.lines(text) if "[>" in line), "")
            starts = [i for i, c in enumerate(row) if c == "["]
            return starts.index(row.index("[>")) if row else None

        terminal.settled(lambda text: focused(text) == 0, "the main window, the focus on the first button")
        focus = 0
        # Backwards from the first wraps to the last and goes on down; forwards wraps back.
        for key, step in [("BTab", -1)] * 3 + [("Tab", 1)] * 4 + [("BTab", -1)]:
            terminal.keys(key)
            focus = (focus + step) % count
            terminal.after_keys(lambda text, expected=focus: focused(text) == expected,
                                f"the focus on button {focus + 1} of {count} after {key}")
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)


class Screen(TerminalTest):
    def test_every_signal_that_ends_the_program_restores_the_terminal_and_ends_it_as_the_signal_does(self):
        ending_signals = ENDING_SIGNALS
        if EMULATOR:
            ending_signals = [s for s in ENDING_SIGNALS if s[0] not in NOT_DELIVERED_UNDER_EMULATION]
            for number in NOT_DELIVERED_UNDER_EMULATION:
                with self.subTest(signal=signal.Signals(number).name):
                    self.skipTest(f"{EMULATOR} does not deliver {signal.Signals(number).name} to the program")
        terminals = []
        for number, _ in ending_signals:  # all at once: each runs in a terminal of its own
            terminal = Terminal(cores=True)
            self.addCleanup(terminal.close)
            terminals.append(terminal)
        for terminal in terminals:
            terminal.settled(lambda text: "Button2" in text, "the main window")
            terminal.keys("Enter")
        cores = []
        for terminal, (number, _) in zip(terminals, ending_signals):
            terminal.after_keys(terminal.has_message, "a message")
            self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "110")
            cores.append(core_limit(terminal.pid()) > 0)
            os.kill(terminal.pid(), number)
        for terminal, (number, dumps_core), may_dump in zip(terminals, ending_signals, cores):
            with self.subTest(signal=signal.Signals(number).name):
                ending = terminal.ending()
                self.assertEqual((ending["status"], ending["signal"]), (128 + number, number))
                self.assertEqual(ending["core"], dumps_core and may_dump)
                self.assertTrue(ending["echo"], "the terminal echoes again")
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "001")

    def test_ctrl_c_on_the_main_window_ends_the_program_as_sigint_does(self):
        terminal = self.start()
        terminal.keys("C-c")
        ending = terminal.ending()
        self.assertEqual((ending["status"], ending["signal"], ending["echo"]), (130, signal.SIGINT, True))
        self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "001")

    def test_a_hung_up_terminal_ends_the_program_even_with_sighup_blocked(self):
        for with_message in [False, True]:
            with self.subTest(message_open=with_message):
                terminal = Terminal(block_hangup=True, stderr_to_file=True)
                self.addCleanup(terminal.close)
                terminal.settled(lambda text: "Button2" in text, "the main window")
                if with_message:
                    terminal.keys("Enter")
                    terminal.after_keys(terminal.has_message, "a message")
                tty = terminal.pane("#{pane_tty}")
                terminal.hang_up()
                self.assertEqual(terminal.ending()["status"], 1)
                self.assertEqual(terminal.errors(), f'arrays: lost the terminal "{tty}"\n')

    def test_a_terminal_that_cannot_move_the_cursor_is_refused_in_one_line(self):
        for term, why in [("dumb", "cannot move the cursor"), ("no-such-terminal", "is not known")]:
            with self.subTest(term=term):
                terminal = Terminal(env={"TERM": term}, stderr_to_file=True)
                self.addCleanup(terminal.close)
                self.assertEqual(terminal.status(), 1)
                self.assertEqual(terminal.errors(), "arrays: Cannot start: no display (DISPLAY is not set), and "
                                                    f'the terminal type "{term}" {why}.\n')

    def test_a_non_blocking_standard_input_is_read_as_ever(self):
        # Left non-blocking by a program before it (one that crashed, say).
        make_non_blocking = ("import fcntl, os, sys; fcntl.fcntl(0, fcntl.F_SETFL, "
                             "fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK); os.execv(sys.argv[1], sys.argv[1:])")
        terminal = self.start(binary=sys.executable, args=["-c", make_non_blocking, ARRAYS], stderr_to_file=True)
        terminal.keys("Enter")
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)
        self.assertEqual(terminal.errors(), "")

    def in_a_shell(self):
        """A terminal with an interactive shell, which has job control; returns it and the
        program's process id once the program runs in it."""
        terminal = Terminal(binary="/bin/bash", args=["--norc", "--noprofile", "-i"], env={"PS1": "$ "})
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "$" in text, "the shell's prompt")
        terminal.keys(ARRAYS, literal=True)
        terminal.keys("Enter")
        terminal.after_keys(lambda text: "Button2" in text, "the main window")
        shell = terminal.pid()
        return terminal, wait_until(lambda: child_of(shell), what="the program's process")

    def test_ctrl_z_hands_the_terminal_back_and_fg_takes_it_again(self):
        for with_message in [False, True]:
            with self.subTest(message_open=with_message):
                terminal, _ = self.in_a_shell()
                if with_message:
                    terminal.keys("Enter")
                    terminal.after_keys(terminal.has_message, "a message")
                terminal.keys("C-z")
                text = terminal.after_keys(lambda text: "Stopped" in text, "the shell's word that it stopped")
                self.assertNotIn("Button2", text, "the program's screen is gone")
                # The normal screen, no mouse reporting, the cursor shown: the shell's as it was.
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "001")
                terminal.keys("fg", literal=True)
                terminal.keys("Enter")
                text = terminal.after_keys(lambda text: "Button2" in text and "Stopped" not in text,
                                           "the program's screen again, whole")
                self.assertEqual(terminal.pane("#{alternate_on}#{mouse_any_flag}#{cursor_flag}"), "110")
                self.assertEqual(terminal.has_message(text), with_message)
                if with_message:
                    self.assertEqual(self.take_messages(terminal, 3, open_already=True), [ONE_D] * 3)
                else:
                    terminal.keys("Enter")
                    self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
                terminal.keys("C-q")
                terminal.after_keys(lambda text: "Button2" not in text, "the shell again")

    def test_stopped_and_continued_from_outside_it_draws_its_screen_again_at_once(self):
        terminal, program = self.in_a_shell()
        os.kill(program, signal.SIGSTOP)  # which no program can catch
        terminal.settled(lambda text: "Stopped" in text, "the shell's word that it stopped")
        terminal.keys("fg", literal=True)
        terminal.keys("Enter")
        # No key after fg: the screen comes back whole by itself.
        terminal.after_keys(lambda text: "Button2" in text and "Stopped" not in text and "fg" not in text,
                            "the program's screen again, whole")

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

    def test_the_terminals_real_size_counts_and_impossible_sizes_in_the_environment_are_ignored(self):
        # The pane is 80 by 24; the main window takes 60 by 17 of it. A size the environment
        # gives (exported, or left behind by a shell) is not the pane's.
        for variables in [{"LINES": "5000", "COLUMNS": "5000"}, {"LINES": "100000"}, {"COLUMNS": "100000"},
                          {"LINES": "12", "COLUMNS": "40"}, {"LINES": "-1", "COLUMNS": "abc"}]:
            with self.subTest(**variables):
                terminal = self.start(env=variables)
                text = terminal.text()
                self.assertNotIn("Terminal too small", text)
                self.assertEqual(len(terminal.lines(text)[0].rstrip()), 60, "the main window's top frame")
                with open(f"/proc/{terminal.pid()}/status") as status:
                    resident = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
                self.assertLess(resident, 100 * 1024, "kB resident")
                terminal.keys("Enter")
                self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
                terminal.keys("C-q")
                self.assertEqual(terminal.status(), 0)

    def test_sizes_beyond_any_terminal_are_refused_from_every_source_with_the_source_named(self):
        folder = tempfile.mkdtemp(prefix="arrays-terminfo-")
        self.addCleanup(shutil.rmtree, folder)
        # A terminal description that claims the largest size it can: on a terminal that reports
        # none (0 by 0), ncurses would take it.
        source = os.path.join(folder, "huge.src")
        with open(source, "w", encoding="ascii") as file:
            file.write("huge|a terminal of 32767 by 32767,\n\tlines#32767, cols#32767, use=screen,\n")
        subprocess.run(["tic", "-o", folder, source], check=True, capture_output=True, timeout=30)
        limits = "is more than a terminal has (at most 1000 rows by 2000 columns)"
        for size, variables, reason in [
                ("30000 30000", {}, f"the terminal's size, 30000 rows by 30000 columns as the terminal reports it, {limits}"),
                ("65535 1", {}, f"the terminal's size, 65535 rows by 1 column as the terminal reports it, {limits}"),
                ("0 0", {"TERMINFO": folder, "TERM": "huge"},
                 "the terminal's size, 32767 rows by 32767 columns as the terminal type \"huge\" describes it, "
                 + limits)]:
            with self.subTest(stty=size, **variables):
                rows, columns = size.split()
                terminal = Terminal(binary="/bin/sh", env=variables, stderr_to_file=True,
                                    args=["-c", f'stty rows {rows} cols {columns} && exec "$0"', os.path.abspath(ARRAYS)])
                self.addCleanup(terminal.close)
                self.assertEqual(terminal.status(), 1)
                self.assertEqual(terminal.errors(), f"arrays: Cannot start: no display (DISPLAY is not set), and {reason}.\n")

    def test_a_resize_beyond_any_terminal_is_bounded_and_the_program_goes_on(self):
        terminal = self.start()
        terminal.resize(3000, 3000)
        terminal.after_keys(lambda text: "Button2" in text, "the main window drawn again after the resize")
        # ncurses keeps a few copies of the screen, some 90 bytes a cell: at most 1000 by 2000
        # cells take about 170 MiB; the 3000 by 3000 the terminal reports would take 750.
        with open(f"/proc/{terminal.pid()}/status") as status:
            resident = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
        self.assertLess(resident, 300 * 1024, "kB resident")
        terminal.resize(80, 24)
        terminal.after_keys(lambda text: "Button2" in text, "the main window drawn again")
        terminal.keys("Enter")
        self.assertEqual(self.take_messages(terminal, 3), [ONE_D] * 3)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)

    def test_a_damaged_terminal_description_gets_no_line_of_ncurses_own(self):
        # The screen description with one of its absent strings given an offset no description
        # has: ncurses reads the rest, and prints a warning of its own about it.
        found = subprocess.run(["infocmp", "-D"], capture_output=True, text=True, timeout=30).stdout.split()
        original = next(path for path in (os.path.join(folder, "s", "screen") for folder in found)
                        if os.path.exists(path))
        with open(original, "rb") as file:
            entry = bytearray(file.read())
        magic, names, booleans, numbers, strings, _ = struct.unpack_from("<6h", entry)
        offsets = 12 + names + booleans
        offsets += offsets % 2 + numbers * (4 if magic == 0o1036 else 2)
        absent = next(i for i in range(strings) if struct.unpack_from("<h", entry, offsets + 2 * i)[0] == -1)
        struct.pack_into("<h", entry, offsets + 2 * absent, -3)
        folder = tempfile.mkdtemp(prefix="arrays-terminfo-")
        self.addCleanup(shutil.rmtree, folder)
        os.mkdir(os.path.join(folder, "d"))
        with open(os.path.join(folder, "d", "damaged"), "wb") as file:
            file.write(entry)
        terminal = self.start(env={"TERMINFO": folder, "TERM": "damaged"}, stderr_to_file=True)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)
        self.assertEqual(terminal.errors(), "")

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

    def test_a_text_taller_or_wider_than_any_pane_shows_there_is_more_and_scrolls_to_it(self):
        # (width, height, whether the "lines a-b of n" note has room, whether "line 1" fits a line)
        cases = [(80, 5, True, True), (80, 4, True, True), (80, 3, False, True), (80, 2, False, True),
                 (80, 1, False, True), (20, 24, True, True), (12, 8, True, True), (7, 6, False, False),
                 (3, 3, False, False)]
        terminals = []
        for width, height, _, _ in cases:  # all at once, each step taken in every terminal in turn
            terminal = Terminal(binary=FAULT_APP, width=width, height=height, title="fault_app")
            self.addCleanup(terminal.close)
            terminals.append(terminal)

        def each(step):
            for terminal, (width, height, note, whole) in zip(terminals, cases):
                with self.subTest(width=width, height=height):
                    step(terminal, note, whole)

        def opened(terminal, note, whole):
            text = terminal.after_keys(lambda text: "↓" in text, "the sign that there is more below")
            self.assertNotIn("↑", text)
            if whole:
                self.assertIn("line 1", text)
            if note:
                self.assertRegex(text, r"\b1-\d+( of |/)61\b")

        def at_the_end(terminal, note, whole):
            text = terminal.after_keys(lambda text: "↑" in text, "the sign that there is more above")
            self.assertNotIn("↓", text, "the end of the text shows")
            if whole:
                self.assertIn("the end", text)
            if note:
                self.assertRegex(text, r"\b\d+-61( of |/)61\b")

        each(lambda terminal, *_: terminal.settled(lambda text: terminal.written() > 0, "the fault program's window"))
        each(lambda terminal, *_: terminal.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Enter"))
        each(opened)
        each(lambda terminal, *_: terminal.keys("End"))
        each(at_the_end)
        each(lambda terminal, *_: terminal.keys("Home"))
        each(lambda terminal, *_: terminal.after_keys(lambda text: "↓" in text and "↑" not in text,
                                                      "the start of the text"))
        each(lambda terminal, *_: terminal.keys("Enter"))
        each(lambda terminal, *_: terminal.after_keys(lambda text: "↓" not in text, "the message to close"))
        each(lambda terminal, *_: terminal.keys("C-q"))
        each(lambda terminal, *_: self.assertEqual(terminal.status(), 0))

    def test_without_colour_the_focus_and_frames_still_show(self):
        terminal = self.start(env={"NO_COLOR": "1"})
        self.assertIn("[>Button1<]", terminal.text())
        terminal.keys("C-q")
        self.assertEqual(terminal.status(), 0)


if __name__ == "__main__":
    unittest.main()
