"""The program's main paths once under valgrind memcheck, in a window and in a terminal: no invalid
access, and no definite or indirect leak but the toolkit's own (toolkit.supp says which, and why)."""
import os
import shutil
import signal
import tempfile
import unittest

from harness.layout import FAULT_FORM, UNIT1
from harness.programs import ARRAYS, FAULT_APP, X_CLOSE
from harness.tmux import Terminal
from harness.x11 import Program, XServer
from test_high_contrast import MalformedSettings, SettingsManager, xsettings

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolkit.supp")


class UnderValgrind(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def run_checked(self, binary, form, title, drive, options=(), end=lambda program: program.close()):
        log = tempfile.NamedTemporaryFile(prefix="arrays-memcheck-", suffix=".log", delete=False).name
        self.addCleanup(os.unlink, log)
        command = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                   "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
                   f"--suppressions={SUPPRESSIONS}", f"--log-file={log}", *options, binary]
        program = Program(self.server, form=form, title=title, command=command, main_timeout=60)
        self.addCleanup(program.kill)
        drive(program)
        status = end(program)
        with open(log) as f:
            report = f.read()
        self.assertEqual(status, 0, report)
        self.assertRegex(report, r"ERROR SUMMARY: 0 errors")
        self.assertNotRegex(report, r"(definitely|indirectly) lost: [1-9]")

    def test_both_commands(self):
        def drive(program):
            program.click("Button1")
            self.assertEqual(len(program.take_messages(3)), 3)
            program.click("Button2")
            self.assertEqual(len(program.take_messages(1)), 1)
        self.run_checked(ARRAYS, UNIT1, "arrays", drive)

    def test_a_malformed_work_area_set_by_another_client(self):
        # The toolkit reads _NET_WORKAREA as the display opens, whenever it changes, and when a
        # message asks for the usable part of the screen: 8-bit items, or fewer than four values.
        for form, value in [("8c", "1"), ("32c", "0, 0")]:
            with self.subTest(format=form, value=value):
                self.server.run("xprop", "-root", "-format", "_NET_WORKAREA", form, "-set", "_NET_WORKAREA", value)
                self.addCleanup(self.server.run, "xprop", "-root", "-remove", "_NET_WORKAREA")

                def drive(program):
                    program.click("Button2")
                    self.assertEqual(len(program.take_messages(1)), 1)
                    # Set again while the program runs: the toolkit reads it as it changes.
                    self.server.run("xprop", "-root", "-format", "_NET_WORKAREA", form, "-set", "_NET_WORKAREA",
                                    value)
                    program.click("Button2")
                    self.assertEqual(len(program.take_messages(1)), 1)
                self.run_checked(ARRAYS, UNIT1, "arrays", drive)

    def test_settings_properties_that_lie_about_their_lengths(self):
        # Another client's settings property, read as the program starts: lengths past its end,
        # and a well-formed one (high contrast) beside them, read and drawn.
        for case in ("more settings than bytes", "a name longer than the property",
                     "a value longer than the property", "the value cut short", "well formed"):
            with self.subTest(case=case):
                data = MalformedSettings.CASES.get(case, xsettings({"Net/ThemeName": "HighContrast"}))
                manager = SettingsManager(self.server, data, self)

                def drive(program):
                    program.click("Button2")
                    self.assertEqual(len(program.take_messages(1)), 1)
                self.run_checked(ARRAYS, UNIT1, "arrays", drive)
                manager.stop()

    def test_a_close_request_while_a_message_is_open(self):
        # Button1's first message is open when the main window is asked to close: the command
        # runs on to its end, and gives back the table it allocates after it.
        def drive(program):
            program.click("Button1")
            program.wait_message(timeout=60)

        def end(program):
            self.server.run(X_CLOSE, str(program.main))
            return program.wait(timeout=60)
        self.run_checked(ARRAYS, UNIT1, "arrays", drive, end=end)

    def test_failing_commands_and_an_allocation_failure(self):
        def drive(program):
            for button in ("ThrowException", "ThrowStandard", "ThrowOther", "FailOnce"):
                program.click(button)
                self.assertEqual(len(program.take_messages(1)), 1)
        # The fault program replaces operator new and delete with malloc and free of its own;
        # memcheck takes over only some of those, and would report the pairs as mismatched.
        self.run_checked(FAULT_APP, FAULT_FORM, "fault_app", drive, options=["--show-mismatched-frees=no"])


class TerminalUnderValgrind(unittest.TestCase):
    def test_a_close_request_while_a_message_is_open(self):
        # SIGTERM while Button1's first message is open: the program ends as when its window is
        # closed, the command run to its end, everything given back.
        log = tempfile.NamedTemporaryFile(prefix="arrays-memcheck-", suffix=".log", delete=False).name
        self.addCleanup(os.unlink, log)
        terminal = Terminal(binary=shutil.which("valgrind"),
                            args=["--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                                  "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
                                  f"--log-file={log}", ARRAYS])
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "Button2" in text, "the main window", timeout=60)
        terminal.keys("Enter")
        terminal.after_keys(terminal.has_message, "Button1's first message", timeout=60)
        os.kill(terminal.pid(), signal.SIGTERM)
        status = terminal.status(timeout=60)
        with open(log) as f:
            report = f.read()
        self.assertEqual(status, 0, report)
        self.assertRegex(report, r"ERROR SUMMARY: 0 errors")
        self.assertNotRegex(report, r"(definitely|indirectly) lost: [1-9]")


if __name__ == "__main__":
    unittest.main()
