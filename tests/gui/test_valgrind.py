"""The program's main paths once under valgrind memcheck: no invalid access, and no definite or
indirect leak but the toolkit's own (toolkit.supp says which, and why)."""
import os
import re
import subprocess
import tempfile
import unittest

from xharness import ARRAYS, FAULT_APP, Program, XServer, wait_until

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolkit.supp")


class UnderValgrind(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def run_checked(self, binary, main_title, title, drive, options=()):
        log = tempfile.NamedTemporaryFile(prefix="arrays-memcheck-", suffix=".log", delete=False).name
        self.addCleanup(os.unlink, log)
        command = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                   "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
                   f"--suppressions={SUPPRESSIONS}", f"--log-file={log}", *options, binary]
        program = Program.__new__(Program)
        program.server, program.title, program.main_title = self.server, title, main_title
        program.process = subprocess.Popen(command, env=self.server.env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(program.kill)
        program.main = wait_until(lambda: (self.server.windows(main_title) or [None])[0], 60, "the main window")
        drive(program)
        status = program.close()
        with open(log) as f:
            report = f.read()
        self.assertEqual(status, 0, report)
        self.assertRegex(report, r"ERROR SUMMARY: 0 errors")
        self.assertNotRegex(report, r"(definitely|indirectly) lost: [1-9]")

    def test_both_commands(self):
        def drive(program):
            self.server.click(program.main, 69, 28)
            self.assertEqual(len(program.take_messages(3)), 3)
            self.server.click(program.main, 157, 28)
            self.assertEqual(len(program.take_messages(1)), 1)
        self.run_checked(ARRAYS, "Form1", "arrays", drive)

    def test_failing_commands_and_an_allocation_failure(self):
        def drive(program):
            for x in (50, 150, 250, 350):
                self.server.click(program.main, x, 25)
                self.assertEqual(len(program.take_messages(1)), 1)
        # The fault program replaces operator new and delete with malloc and free of its own;
        # memcheck takes over only some of those, and would report the pairs as mismatched.
        self.run_checked(FAULT_APP, "Faults", "fault_app", drive, options=["--show-mismatched-frees=no"])


if __name__ == "__main__":
    unittest.main()
