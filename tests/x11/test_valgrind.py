"""The program's main paths once under valgrind memcheck: no invalid access, and no definite or
indirect leak but the toolkit's own (toolkit.supp says which, and why)."""
import os
import tempfile
import unittest

from harness.layout import FAULT_FORM, UNIT1
from harness.programs import ARRAYS, FAULT_APP
from harness.x11 import Program, XServer

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolkit.supp")


class UnderValgrind(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def run_checked(self, binary, form, title, drive, options=()):
        log = tempfile.NamedTemporaryFile(prefix="arrays-memcheck-", suffix=".log", delete=False).name
        self.addCleanup(os.unlink, log)
        command = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                   "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
                   f"--suppressions={SUPPRESSIONS}", f"--log-file={log}", *options, binary]
        program = Program(self.server, form=form, title=title, command=command, main_timeout=60)
        self.addCleanup(program.kill)
        drive(program)
        status = program.close()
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

    def test_failing_commands_and_an_allocation_failure(self):
        def drive(program):
            for button in ("ThrowException", "ThrowStandard", "ThrowOther", "FailOnce"):
                program.click(button)
                self.assertEqual(len(program.take_messages(1)), 1)
        # The fault program replaces operator new and delete with malloc and free of its own;
        # memcheck takes over only some of those, and would report the pairs as mismatched.
        self.run_checked(FAULT_APP, FAULT_FORM, "fault_app", drive, options=["--show-mismatched-frees=no"])


if __name__ == "__main__":
    unittest.main()
