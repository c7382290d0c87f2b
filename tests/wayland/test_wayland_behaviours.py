"""What every driver checks alike (harness/behaviours.py), on a real Wayland compositor: sway,
headless, with the tests' own virtual keyboard and pointer."""
import unittest

from harness import behaviours
from harness.layout import FAULT_FORM
from harness.programs import FAULT_APP
from harness.wayland import Desktop, Program


class Behaviours(behaviours.Behaviours, unittest.TestCase):
    def session(self, faults=False, args=()):
        desktop = Desktop(self)
        if faults:
            program = Program(self, desktop.compositor, args=args, binary=FAULT_APP, form=FAULT_FORM,
                              main_title=None if args else ..., title="fault_app", input=desktop.input)
        else:
            program = Program(self, desktop.compositor, input=desktop.input)
        return behaviours.WaylandSession(self, desktop, program)


if __name__ == "__main__":
    unittest.main()
