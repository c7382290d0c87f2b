"""The desktop's colours on X11: the high-contrast themes a desktop publishes through XSETTINGS
(a settings manager of the tests' own owns the selection and writes the property), the X
resources for colours, a malformed settings property, and OK's size around its caption at every
density. Everything is measured from the X server's pictures of the windows."""
import collections
import os
import re
import struct
import subprocess
import unittest

from harness import processes
from harness.layout import FAULT_FORM, FormLayout
from harness.programs import BUILD_DIR, FAULT_APP, SOURCE_DIR
from harness.waiting import wait_until
from harness.x11 import Program, XServer

X_SETTINGS_OWNER = os.environ.get("X_SETTINGS_OWNER", os.path.join(BUILD_DIR, "bin", "x_settings_owner"))

LARGE_FONT_FORM = FormLayout(os.path.join(SOURCE_DIR, "tests", "support", "programs", "LargeFontForm.desc"))

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
SCHEMES = {"HighContrast": (WHITE, BLACK), "HighContrastInverse": (BLACK, WHITE)}  # background, text


def xsettings(settings, big_endian=False):
    """An _XSETTINGS_SETTINGS property holding `settings` ({name: str or int}), as a manager
    writes it."""
    order = ">" if big_endian else "<"
    data = bytes([1 if big_endian else 0, 0, 0, 0]) + struct.pack(order + "II", 7, len(settings))
    for name, value in settings.items():
        encoded = name.encode()
        data += struct.pack(order + "BBH", 0 if isinstance(value, int) else 1, 0, len(encoded))
        data += encoded + bytes(-len(encoded) % 4) + struct.pack(order + "I", 3)
        if isinstance(value, int):
            data += struct.pack(order + "i", value)
        else:
            text = value.encode()
            data += struct.pack(order + "I", len(text)) + text + bytes(-len(text) % 4)
    return data


def luminance(colour):
    """WCAG 2's relative luminance of an sRGB colour."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """WCAG 2's contrast ratio of two colours, 1 to 21."""
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


class Picture:
    """A window's picture as the X server has it."""

    def __init__(self, server, window):
        data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=server.env,
                              capture_output=True, timeout=20, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.data = data[header.end():]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def pixels(self, left, top, width, height):
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def background(self):
        return collections.Counter(self.pixels(0, 0, self.width, self.height)).most_common(1)[0][0]

    def ink_runs(self, y, left, right, face, rows=1):
        """How many separate runs of ink (contrast of at least 3 against `face`) lie on the rows
        y..y+rows-1 taken together, from `left` to `right`: a dotted line shows in one of two
        neighbouring rows."""
        runs, inside = 0, False
        for x in range(left, right):
            ink = any(contrast(self.pixel(x, row), face) >= 3 for row in range(y, y + rows))
            runs += ink and not inside
            inside = ink
        return runs

    def ink_box(self, left, top, right, bottom, face):
        """The smallest box around the ink inside left..right-1 by top..bottom-1: (l, t, r, b)."""
        xs, ys = [], []
        for y in range(top, bottom):
            for x in range(left, right):
                if contrast(self.pixel(x, y), face) >= 3:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    def save(self, server, window, path):
        subprocess.run(["import", "-window", str(window), path], env=server.env, timeout=20, check=True)


def ok_rect(picture, background):
    """OK's outer rectangle (left, top, right, bottom, inclusive) in a message's picture: the
    lowest run of rows holding anything but the background, and its columns."""
    rows = [y for y in range(1, picture.height - 1)
            if any(p != background for p in picture.pixels(1, y, picture.width - 2, 1))]
    bottom = rows[-1]
    top = bottom
    while top - 1 in rows:
        top -= 1
    columns = [x for x in range(picture.width) if any(p != background for p in picture.pixels(x, top, 1, bottom - top + 1))]
    return columns[0], top, columns[-1], bottom


class SettingsManager:
    """x_settings_owner, owning the display's settings selection with `data` as its property;
    stopped when `test` ends, where one is given, or by stop()."""

    def __init__(self, server, data, test=None):
        self.process = processes.start([X_SETTINGS_OWNER, data.hex()], env=server.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
        if test is not None:
            test.addCleanup(self.stop)
        line = self.process.stdout.readline()
        if line != "ready\n":
            raise AssertionError(f"x_settings_owner did not start: {line!r} {self.process.stderr.read()}")

    def stop(self):
        if not self.process.stdout.closed:
            processes.end(self.process)
            self.process.stdout.close()
            self.process.stderr.close()


class DesktopColoursTest(unittest.TestCase):
    dpi = 96

    @classmethod
    def setUpClass(cls):
        cls.server = XServer(dpi=cls.dpi, width=1024, height=768)
        cls.addClassCleanup(cls.server.stop)

    def setUp(self):
        self.set_resources("")

    def set_resources(self, text):
        if text:
            self.server.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text)
        else:
            self.server.run("xprop", "-root", "-remove", "RESOURCE_MANAGER")

    def start(self, settings=None, **kwargs):
        """The program, with a settings manager of `settings` in place of the one before."""
        if getattr(self, "manager", None) is not None:
            self.manager.stop()
            self.manager = None
        if settings is not None:
            self.manager = SettingsManager(self.server, settings, self)
        program = Program(self.server, **kwargs)
        self.addCleanup(program.kill)
        return program

    def button_face(self, picture, rect):
        """A button's face colour, its caption's colour (the pixel that stands out most against
        the face) and how many of its pixels have at least 7:1 against the face."""
        inside = picture.pixels(rect.left + 3, rect.top + 3, rect.width - 6, rect.height - 6)
        face = collections.Counter(inside).most_common(1)[0][0]
        caption = max(inside, key=lambda p: contrast(p, face))
        return face, caption, sum(contrast(p, face) >= 7 for p in inside)

    def cue_runs(self, picture, rect, face):
        """Runs of ink across the sixth of a button at its left, before its caption, through its
        middle rows."""
        return picture.ink_runs(rect.top + rect.height // 2 - 1, rect.left, rect.left + rect.width // 6, face, rows=2)


class HighContrastThemes(DesktopColoursTest):
    def test_every_part_follows_each_scheme_with_at_least_7_to_1(self):
        for theme, (background, text) in SCHEMES.items():
            with self.subTest(theme=theme):
                program = self.start(xsettings({"Net/IconThemeName": "Adwaita", "Gtk/CursorThemeSize": 24,
                                                "Net/ThemeName": theme}))
                main = Picture(self.server, program.main)
                self.assertEqual(main.background(), background)
                runs = {}
                for name in ("Button1", "Button2"):
                    rect = program.button(name)
                    face, caption, strong = self.button_face(main, rect)
                    self.assertEqual(face, background, name)
                    self.assertGreaterEqual(contrast(caption, face), 7, f"{name}'s caption {caption} on {face}")
                    self.assertGreater(strong, 20, f"{name}'s caption pixels at 7:1")
                    runs[name] = self.cue_runs(main, rect, face)
                # Button1 has the focus: its cue is one more line than Button2 shows (the frame).
                self.assertEqual((runs["Button1"], runs["Button2"]), (2, 1))

                program.click("Button1")
                window = program.wait_message()
                message = Picture(self.server, window)
                self.assertEqual(message.background(), background)
                left, top, right, bottom = ok_rect(message, background)
                text_pixels = message.pixels(0, 0, message.width, top - 1)
                strong = [p for p in text_pixels if contrast(p, background) >= 7]
                self.assertGreater(len(strong), 50, "the text's pixels at 7:1")
                self.assertEqual(max(text_pixels, key=lambda p: contrast(p, background)), text)
                # OK: the default ring, OK's own frame and the focus cue, each a line of its own.
                middle = (top + bottom) // 2 - 1
                self.assertEqual(message.ink_runs(middle, left, left + (right - left) // 4, background, rows=2), 3)
                program.dismiss(window)
                program.take_messages(2)
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "")

    def test_the_error_mark_is_drawn_in_the_text_colour(self):
        for theme, (background, text) in SCHEMES.items():
            with self.subTest(theme=theme):
                program = self.start(xsettings({"Net/ThemeName": theme}), binary=FAULT_APP, form=FAULT_FORM,
                                     title="fault_app")
                program.click("ThrowException")
                window = program.wait_message()
                message = Picture(self.server, window)
                self.assertEqual(message.background(), background)
                mark = message.pixels(12, 12, 32, 32)  # 12 from the corner, 32 wide at 96 pixels per inch
                self.assertGreater(mark.count(text) / len(mark), 0.4, collections.Counter(mark).most_common(3))
                self.assertEqual(contrast(text, background), 21)
                program.dismiss(window)
                self.assertEqual(program.close(), 0)

    def test_a_scrolling_text_has_its_slider_in_the_text_colour(self):
        for theme, (background, text) in SCHEMES.items():
            with self.subTest(theme=theme):
                program = self.start(xsettings({"Net/ThemeName": theme}), binary=FAULT_APP, args=("lines=300",),
                                     form=FAULT_FORM, title="fault_app")
                program.click("LongText")
                window = program.wait_message()
                message = Picture(self.server, window)
                # The scroll bar, 16 wide at 96 pixels per inch, stands at the text's right, 12 in.
                column = message.pixels(message.width - 12 - 8, 0, 1, message.height)
                longest, run = 0, 0
                for pixel in column:
                    run = run + 1 if pixel == text else 0
                    longest = max(longest, run)
                self.assertGreater(longest, 40, collections.Counter(column).most_common(3))
                program.dismiss(window)
                self.assertEqual(program.close(), 0)

    def test_a_big_endian_manager_is_read_too(self):
        program = self.start(xsettings({"Net/ThemeName": "HighContrastInverse"}, big_endian=True))
        self.assertEqual(Picture(self.server, program.main).background(), BLACK)

    def test_the_theme_wins_over_the_resources(self):
        self.set_resources("*background:\t#336699\n*foreground:\tyellow\n")
        program = self.start(xsettings({"Net/ThemeName": "HighContrast"}))
        self.assertEqual(Picture(self.server, program.main).background(), WHITE)


class Resources(DesktopColoursTest):
    def test_background_and_foreground_resources_colour_the_window_and_text(self):
        # One colour as a number, read by the program; one by name, which the server looks up.
        for resources, background, text in [
                ("*background:\t#336699\n*foreground:\tyellow\n", (0x33, 0x66, 0x99), (255, 255, 0)),
                ("arrays.background:\tnavy\nArrays*foreground:\t#fff\n", (0, 0, 128), (0xf0, 0xf0, 0xf0))]:
            with self.subTest(resources=resources):
                self.set_resources(resources)
                program = self.start(xsettings({"Net/ThemeName": "Adwaita"}))
                main = Picture(self.server, program.main)
                self.assertEqual(main.background(), background)
                program.click("Button2")
                window = program.wait_message()
                message = Picture(self.server, window)
                self.assertEqual(message.background(), background)
                self.assertEqual(max(message.pixels(0, 0, message.width, message.height // 2),
                                     key=lambda p: contrast(p, background)), text)
                program.dismiss(window)
                self.assertEqual(program.close(), 0)

    def test_the_toolkit_scheme_keeps_a_visible_focus_cue(self):
        program = self.start()
        main = Picture(self.server, program.main)
        faces = {name: self.button_face(main, program.button(name))[0] for name in ("Button1", "Button2")}
        runs = {name: self.cue_runs(main, program.button(name), faces[name]) for name in faces}
        self.assertEqual(runs["Button1"], runs["Button2"] + 1, runs)


class MalformedSettings(DesktopColoursTest):
    """Another client's property that lies about its lengths or stops short is no settings at
    all: the program starts in the toolkit's colours, works, and ends cleanly."""

    CASES = {
        "empty": b"",
        "short": b"\x00\x00\x00",
        "no count": b"\x00\x00\x00\x00\x07\x00\x00\x00",
        "a byte order that is neither": b"\x05" + xsettings({"Net/ThemeName": "HighContrast"})[1:],
        "more settings than bytes": xsettings({"Net/ThemeName": "HighContrast"})[:8] + struct.pack("<I", 0x7fffffff)
        + xsettings({"Net/ThemeName": "HighContrast"})[12:],
        "a name longer than the property": xsettings({"Net/ThemeName": "HighContrast"})[:14] + struct.pack("<H", 0xffff)
        + xsettings({"Net/ThemeName": "HighContrast"})[16:],
        "a value longer than the property": xsettings({"Net/ThemeName": "HighContrast"})[:36]
        + struct.pack("<I", 0xfffffff0) + b"HighContrast",
        "the value cut short": xsettings({"Net/ThemeName": "HighContrast"})[:-6],
        "an unknown type": xsettings({"Net/ThemeName": "HighContrast"})[:12] + b"\x09"
        + xsettings({"Net/ThemeName": "HighContrast"})[13:],
        "the theme as a number": xsettings({"Net/ThemeName": 1}),
    }

    def test_each_malformed_property_leaves_the_toolkit_colours(self):
        plain = self.start()
        toolkit = Picture(self.server, plain.main).background()
        self.assertEqual(plain.close(), 0)
        for case, data in self.CASES.items():
            with self.subTest(case=case):
                program = self.start(data)
                self.assertEqual(Picture(self.server, program.main).background(), toolkit)
                program.click("Button2")
                self.assertEqual(len(program.take_messages(1)), 1)
                self.assertEqual(program.close(), 0)
                self.assertEqual(program.stderr, "")


class OkAtEveryDensity(unittest.TestCase):
    """OK's caption shows whole inside its focus cue, at every density and in every message font:
    the program's own (10 pixels at 96 pixels per inch), the default (14), and a form's of 40,
    for which OK's usual 28 pixels at 96 are far too low."""

    def test_ok_caption_inside_its_focus_cue(self):
        for dpi in (96, 144, 192):
            server = XServer(dpi=dpi, width=1600, height=1200)
            self.addCleanup(server.stop)
            server.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", f"Xft.dpi:\t{dpi}\n")
            SettingsManager(server, xsettings({"Net/ThemeName": "HighContrast"}), self)
            for binary, args, form, title, button in [
                    (None, (), None, "arrays", "Button2"),
                    (FAULT_APP, (), FAULT_FORM, "fault_app", "ThrowStandard"),
                    (FAULT_APP, ("large-font",), LARGE_FONT_FORM, "fault_app", "Show")]:
                with self.subTest(dpi=dpi, form=form.name if form else "Form1"):
                    kwargs = {"binary": binary, "args": args, "form": form} if binary else {}
                    program = Program(server, title=title, **kwargs)
                    self.addCleanup(program.kill)
                    program.click(button)
                    window = program.wait_message()
                    message = Picture(server, window)
                    left, top, right, bottom = ok_rect(message, WHITE)
                    middle_row = (top + bottom) // 2
                    # From each edge inwards: the ring, OK's frame, then the focus cue; past it, at
                    # least a pixel free before the caption. Across, a dotted line shows in one of
                    # four neighbouring rows; down, every row with ink between the cue's sides
                    # counts, so a caption that touched the cue would run into it.
                    inner_left = self.inside_third_line(range(left, right), lambda x: any(
                        message.pixel(x, middle_row + d) != WHITE for d in range(4)))
                    inner_right = self.inside_third_line(range(right, left, -1), lambda x: any(
                        message.pixel(x, middle_row + d) != WHITE for d in range(4)))
                    row_has_ink = lambda y: any(p != WHITE for p in message.pixels(inner_left, y, inner_right - inner_left + 1, 1))
                    inner_top = self.inside_third_line(range(top, bottom), row_has_ink)
                    inner_bottom = self.inside_third_line(range(bottom, top, -1), row_has_ink)
                    inner = [inner_left, inner_top, inner_right, inner_bottom]
                    caption = message.ink_box(inner[0], inner[1], inner[2] + 1, inner[3] + 1, WHITE)
                    self.assertIsNotNone(caption, "no caption inside the cue")
                    self.assertGreater(caption[0], inner[0], (inner, caption))
                    self.assertGreater(caption[1], inner[1], (inner, caption))
                    self.assertLess(caption[2], inner[2], (inner, caption))
                    self.assertLess(caption[3], inner[3], (inner, caption))
                    program.dismiss(window)
                    program.kill()

    @staticmethod
    def inside_third_line(steps, has_ink):
        """The first step past the third run of steps that have ink, walking `steps` from an edge
        inwards."""
        lines, inside = 0, False
        for step in steps:
            ink = has_ink(step)
            if inside and not ink and lines == 3:
                return step
            lines += ink and not inside
            inside = ink
        raise AssertionError("fewer than three lines at OK's edge")


if __name__ == "__main__":
    unittest.main()
