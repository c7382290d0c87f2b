"""Where a form's window and buttons are on a screen, as the program's own library lays them out.

The library hands each backend the form's layout at the density the form was made at, and the
backend scales every size, and every place inside the window, to its screen, rounding half away
from zero; the window's Left and Top place it on the screen and are not scaled. form_layout, a
tool built from the library (tests/support/programs/form_layout.cpp), prints that layout for a
density as JSON; this module runs it and reads what it prints, so that neither the description
nor the rule is read a second way here. A Windows build's tool (a .exe) runs under Wine."""
import functools
import json
import os
import subprocess
from typing import NamedTuple

from harness.programs import BUILD_DIR, FAULT_DESCRIPTION, SOURCE_DIR, UNIT1_DESCRIPTION

FORM_LAYOUT = os.environ.get("FORM_LAYOUT", os.path.join(BUILD_DIR, "bin", "form_layout"))


def _form_layout(*arguments):
    """What form_layout prints for `arguments`."""
    command = [FORM_LAYOUT, *(str(a) for a in arguments)]
    if FORM_LAYOUT.lower().endswith(".exe"):
        command.insert(0, os.environ.get("WINE_RUN", os.path.join(SOURCE_DIR, "scripts", "wine-run.sh")))
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed with status {result.returncode}: {result.stderr.strip()}")
    return result.stdout


@functools.lru_cache(maxsize=None)
def scale(value, numerator, denominator):
    """value * numerator / denominator, rounded half away from zero: the library's own rule."""
    return int(_form_layout("scale", value, numerator, denominator))


class Rect(NamedTuple):
    left: int
    top: int
    width: int
    height: int

    @property
    def centre(self):
        return self.left + self.width // 2, self.top + self.height // 2

    @property
    def first_pixel(self):
        return self.left, self.top

    @property
    def last_pixel(self):
        return self.left + self.width - 1, self.top + self.height - 1

    def just_outside(self, margin=2):
        """A point `margin` pixels beyond each side, level with the centre."""
        x, y = self.centre
        right, bottom = self.last_pixel
        return [(self.left - margin, y), (right + margin, y), (x, self.top - margin), (x, bottom + margin)]


class FormLayout:
    """A form of a program of the build, laid out by the library at each density asked for."""

    def __init__(self, path):
        self.path = path
        self._at = {}  # pixels per inch -> what form_layout printed for it

    def _layout(self, pixels_per_inch=None):
        """The layout at `pixels_per_inch`; for what no density changes, any one already read."""
        if pixels_per_inch is None:
            if self._at:
                return next(iter(self._at.values()))
            pixels_per_inch = 96
        if pixels_per_inch not in self._at:
            self._at[pixels_per_inch] = json.loads(_form_layout(self.path, pixels_per_inch))
        return self._at[pixels_per_inch]

    @property
    def name(self):
        return self._layout()["name"]

    @property
    def caption(self):
        return self._layout()["caption"]

    @property
    def pixels_per_inch(self):
        """The density the form was made at."""
        return self._layout()["design_pixels_per_inch"]

    def client(self, pixels_per_inch):
        """The window's client area on a screen of `pixels_per_inch`."""
        return Rect(*self._layout(pixels_per_inch)["window"])

    def button(self, name, pixels_per_inch):
        """Where the button `name` is inside the window on a screen of `pixels_per_inch`."""
        for button in self._layout(pixels_per_inch)["buttons"]:
            if button["name"] == name:
                return Rect(*button["rect"])
        raise KeyError(f"{self.path} has no control named {name!r}")

    def buttons_in_tab_order(self):
        return [button["name"] for button in self._layout()["buttons"]]


UNIT1 = FormLayout(UNIT1_DESCRIPTION)
FAULT_FORM = FormLayout(FAULT_DESCRIPTION)
