"""Where a form's window and buttons are on a screen, read from the form's window description.

Sizes in a description are in pixels at its PixelsPerInch; on a screen of another density the
program scales every size, and every place inside the window, to that screen, rounding half away
from zero. The window's Left and Top place it on the screen and are not scaled."""
import re
from typing import NamedTuple

from harness.programs import FAULT_DESCRIPTION, UNIT1_DESCRIPTION

_OBJECT = re.compile(r"^(\w+): (\w+)$")
_PROPERTY = re.compile(r"^([\w.]+) = (.*)$")


def scale(value, numerator, denominator):
    """value * numerator / denominator, rounded half away from zero."""
    product = value * numerator
    magnitude = (abs(product) + denominator // 2) // denominator
    return magnitude if product >= 0 else -magnitude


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
    """A form as its description gives it: the form's own properties and its buttons'."""

    def __init__(self, path):
        self.path = path
        self.name = None
        self.properties = {}
        self.children = {}  # name -> properties, in the order the description lists them
        current = None
        with open(path, encoding="utf-8") as description:
            for number, line in enumerate(description, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                indent = len(line) - len(line.lstrip())
                found = _OBJECT.match(text)
                if found and indent == 0:
                    self.name, current = found.group(1), self.properties
                elif found:
                    current = self.children.setdefault(found.group(1), {})
                elif (found := _PROPERTY.match(text)) and current is not None:
                    current[found.group(1)] = _value(found.group(2))
                else:
                    raise ValueError(f"{path} line {number}: cannot read {text!r}")

    @property
    def caption(self):
        return self.properties.get("Caption", self.name)

    @property
    def pixels_per_inch(self):
        return self.properties.get("PixelsPerInch", 96)

    def client(self, pixels_per_inch):
        """The window's client area on a screen of `pixels_per_inch`."""
        p = self.properties
        return Rect(p.get("Left", 0), p.get("Top", 0), self._scaled(p.get("Width", 0), pixels_per_inch),
                    self._scaled(p.get("Height", 0), pixels_per_inch))

    def button(self, name, pixels_per_inch):
        """Where the button `name` is inside the window on a screen of `pixels_per_inch`."""
        if name not in self.children:
            raise KeyError(f"{self.path} has no control named {name!r}")
        p = self.children[name]
        return Rect(*(self._scaled(p.get(key, 0), pixels_per_inch) for key in ("Left", "Top", "Width", "Height")))

    def buttons_in_tab_order(self):
        return sorted(self.children, key=lambda name: self.children[name].get("TabOrder", 0))

    def _scaled(self, value, pixels_per_inch):
        return scale(value, pixels_per_inch, self.pixels_per_inch)


def _value(text):
    if text.startswith('"') and text.endswith('"'):
        return text[1:-1]
    try:
        return int(text)
    except ValueError:
        return text


UNIT1 = FormLayout(UNIT1_DESCRIPTION)
FAULT_FORM = FormLayout(FAULT_DESCRIPTION)
