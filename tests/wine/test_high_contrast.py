"""arrays.exe under Wine in high-contrast schemes, measured on the screen: the main window, its
buttons, a message's text and its OK in the scheme's colours, set before the program starts and
changed while it runs, each text at 7:1 or more against its background, the focus cue visible;
and OK holding its caption with a large message font. Runs in a Wine session of its own, as it
changes the colours and the fonts every window of the session shows."""
import collections
import re
import subprocess
import sys
import unittest

from harness.layout import scale
from harness.waiting import wait_until
from harness.wine import WININSPECT, WineDesktop, WineProgram
from schemes import COLOUR_INDICES, SCHEMES, SESSION_COLOURS, set_before_start

LEAST_CONTRAST = 7.0
# A focus cue must stand out from the face as any part of a control must (WCAG's 3:1).
LEAST_CUE_CONTRAST = 3.0


def luminance(colour):
    """WCAG's relative luminance of an sRGB colour."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = colour
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


class Picture:
    """A part of the screen as the X server shows it."""

    def __init__(self, desktop, x, y, w, h):
        data = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                               "ppm:-"], env=desktop.env, capture_output=True, timeout=20, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = data[header.end():]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def inside(self, inset):
        return [(x, y) for y in range(inset, self.height - inset) for x in range(inset, self.width - inset)]

    def background(self, inset=0):
        """The most common colour."""
        return collections.Counter(self.at(x, y) for x, y in self.inside(inset)).most_common(1)[0][0]

    def ink(self, background, inset=0):
        """The colour that stands out most from `background`: a text's own colour."""
        return max({self.at(x, y) for x, y in self.inside(inset)}, key=lambda c: contrast(c, background))

    def bands(self, background, inset, columns, least=LEAST_CUE_CONTRAST):
        """The bands of rows inside `inset` holding pixels of `columns` (a range) at `least`
        contrast to `background`, each (first row, rows, leftmost, rightmost, pixels marked)."""
        bands, current = [], None
        for y in range(inset, self.height - inset + 1):
            xs = [x for x in columns
                  if y < self.height - inset and contrast(self.at(x, y), background) >= least]
            if not xs:
                if current:
                    bands.append(tuple(current))
                current = None
            elif current is None:
                current = [y, 1, min(xs), max(xs), len(xs)]
            else:
                current = [current[0], current[1] + 1, min(current[2], min(xs)), max(current[3], max(xs)),
                           current[4] + len(xs)]
        return bands


def focus_rows(picture, face, frame):
    """The rows of a dotted focus rectangle across a button whose frame is `frame` wide, looked
    for in the middle of its width (its sides are the frame's and the rectangle's own): one-row
    bands of every other pixel marked, from one end of the middle to the other. Empty where
    there is none."""
    middle = range(picture.width // 5, picture.width - picture.width // 5)
    return [band for band in picture.bands(face, frame, middle)
            if band[1] == 1 and band[3] - band[2] >= len(middle) - 2
            and 0.3 <= band[4] / (band[3] - band[2] + 1) <= 0.7]


def on_screen(window, control):
    """A control's rectangle (x, y, w, h) on the screen, from its place in `window`'s client area."""
    cx, cy, _, _ = window["client"]
    x, y, w, h = control["rect"]
    return cx + x, cy + y, w, h


class HighContrast(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        # The colours of the session as it started (its visual style's own), for putting back.
        listed = cls.desktop.wine("reg", "query", SESSION_COLOURS)
        cls.style_colours = {name: tuple(int(v) for v in value.split())
                             for name, value in re.findall(r"^\s+(\w+)\s+REG_SZ\s+(\d+ \d+ \d+)\s*$", listed, re.M)}
        if not {"ButtonFace", "ButtonText", "Window"} <= cls.style_colours.keys():
            raise AssertionError(f"no colours of the session in {SESSION_COLOURS}: {listed}")
        # Read in the inset of a button past its frame (the default button's black one, the 3D edges).
        cls.frame = scale(3, cls.desktop.dpi, 120)

    def set_before_start(self, colours):
        set_before_start(self.desktop, colours)

    def set_while_running(self, program, colours):
        """The colours changed while the program runs, as a change of the user's scheme reaches it."""
        self.desktop.wine(WININSPECT, "set-colours", program.window_class,
                          *(f"{COLOUR_INDICES[name]}={r:02x}{g:02x}{b:02x}" for name, (r, g, b) in colours.items()))

    def setUp(self):
        self.addCleanup(self.set_before_start, self.style_colours)

    def start(self):
        program = WineProgram(self.desktop)
        self.addCleanup(program.kill)
        return program

    def wait_drawn(self, window, face, what):
        """Waits for the client area of `window` to show the background `face`."""
        x, y, w, h = window["client"]
        wait_until(lambda: Picture(self.desktop, x, y, w, h).background() == face,
                   what=f"{what} drawn on {face}")

    def assert_text_on(self, picture, scheme, what, inset=0):
        """The picture's background is the scheme's face, its text in the scheme's button text at
        7:1 or more; returns the ratio."""
        face, text = SCHEMES[scheme]["ButtonFace"], SCHEMES[scheme]["ButtonText"]
        background = picture.background(inset)
        self.assertEqual(background, face, f"{what}: the background is the scheme's {face}")
        ink = picture.ink(background, inset)
        self.assertEqual(ink, text, f"{what}: the text is in the scheme's {text}")
        ratio = contrast(ink, background)
        self.assertGreaterEqual(ratio, LEAST_CONTRAST, f"{what}: contrast {ratio:.2f}:1")
        print(f"{scheme}: {what}: text {ink} on {background}, {ratio:.2f}:1", file=sys.stderr)
        return ratio

    def focus_cue(self, picture, face):
        return focus_rows(picture, face, self.frame)

    @staticmethod
    def bands_of(picture, scheme):
        return picture.bands(SCHEMES[scheme]["ButtonFace"], 0, range(picture.width))

    def assert_button(self, window, control, scheme, focused):
        picture = Picture(self.desktop, *on_screen(window, control))
        what = f"the button {control['text']!r}"
        self.assert_text_on(picture, scheme, what, self.frame)
        cue = self.focus_cue(picture, SCHEMES[scheme]["ButtonFace"])
        if focused:
            self.assertEqual(len(cue), 2, f"{what} shows its focus rectangle above and below its caption: "
                                          f"{self.bands_of(picture, scheme)}")
        else:
            self.assertEqual(cue, [], f"{what} has no focus rectangle")

    def assert_main_window(self, program, scheme, focused):
        """The window in the scheme's colours, the button of index `focused` (None: none, while a
        message has the keyboard) showing its focus."""
        main = program.main_window()
        cx, cy, cw, ch = main["client"]
        self.assertEqual(Picture(self.desktop, cx, cy, cw, ch).background(), SCHEMES[scheme]["ButtonFace"],
                         "the window's background")
        for index, button in enumerate(main["children"]):
            self.assert_button(main, button, scheme, focused=index == focused)

    def assert_message(self, program, scheme):
        message = program.message_window()
        [pane] = [c for c in message["children"] if c["grandchildren"]]
        [text] = pane["grandchildren"]
        px, py, _, _ = on_screen(message, pane)
        tx, ty, tw, th = text["rect"]
        self.assert_text_on(Picture(self.desktop, px + tx, py + ty, tw, th), scheme, "the message's text")
        [ok] = [c for c in message["children"] if c["class"].lower() == "button"]
        self.assert_button(message, ok, scheme, focused=True)

    def test_a_scheme_set_before_start_colours_the_window_its_buttons_and_a_message(self):
        for scheme in SCHEMES:
            with self.subTest(scheme=scheme):
                self.set_before_start(SCHEMES[scheme])
                program = self.start()
                self.wait_drawn(program.main_window(), SCHEMES[scheme]["ButtonFace"], "the main window")
                self.assert_main_window(program, scheme, focused=0)
                program.click("Button1")
                self.wait_drawn(program.message_window(), SCHEMES[scheme]["ButtonFace"], "the message")
                self.assert_message(program, scheme)
                program.kill()
                wait_until(lambda: not self.desktop.windows_of_class("arrays"), what="the program's window to go")

    def test_a_scheme_changed_while_running_repaints_the_window_and_the_open_message(self):
        program = self.start()
        main = program.main_window()
        self.wait_drawn(main, self.style_colours["ButtonFace"], "the main window")
        button = on_screen(main, main["children"][0])
        styled = Picture(self.desktop, *button).pixels
        program.click("Button2")
        shown = program.wait_message()
        message = program.message_window()
        self.wait_drawn(message, self.style_colours["ButtonFace"], "the message")
        for scheme in ("black", "white"):
            with self.subTest(scheme=scheme):
                self.set_while_running(program, SCHEMES[scheme])
                face = SCHEMES[scheme]["ButtonFace"]
                self.wait_drawn(message, face, "the message")
                self.wait_drawn(main, face, "the main window")
                wait_until(lambda: Picture(self.desktop, *button).background(self.frame) == face,
                           what=f"Button1 drawn on {face}")
                self.assert_message(program, scheme)
                self.assert_main_window(program, scheme, focused=None)
        # Dismissed, the message gives the focus back to the button that showed it.
        program.dismiss(shown)
        wait_until(lambda: self.focus_cue(Picture(self.desktop, *on_screen(main, main["children"][1])),
                                          SCHEMES["white"]["ButtonFace"]), what="the focus back on Button2")
        self.assert_main_window(program, "white", focused=1)
        # The session's own colours again, the focus on Button1 again: the visual style draws the
        # buttons as at the start.
        self.set_while_running(program, {name: self.style_colours[name] for name in SCHEMES["black"]})
        self.desktop.point_at(program.main)
        self.desktop.key("shift+Tab")
        wait_until(lambda: Picture(self.desktop, *button).pixels == styled,
                   what="Button1 drawn by the visual style again, as at the start")


class LargeMessageFont(unittest.TestCase):
    """With the message font at 225 % (the largest text size Windows offers), OK grows to hold its
    caption, as the system's own message box grows its buttons."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()

    def ok_of(self, program):
        message = program.message_window()
        [ok] = [c for c in message["children"] if c["class"].lower() == "button"]
        [window] = [w for w in self.desktop.fonts("arrays message") if w["hwnd"] == message["hwnd"]]
        [font] = [c["font"] for c in window["controls"] if c["hwnd"] == ok["hwnd"]]
        return ok, font

    def assert_caption_inside(self, picture, frame):
        """The caption drawn whole: inside the focus rectangle (a frame's width in), clear of it
        all round."""
        face = picture.background(frame)
        cue = focus_rows(picture, face, frame)
        self.assertEqual(len(cue), 2, f"OK shows its focus rectangle: {picture.bands(face, 0, range(picture.width))}")
        top, bottom = cue[0][0], cue[1][0]
        middle = range(picture.width // 5, picture.width - picture.width // 5)
        first, rows, _, _, _ = max(picture.bands(face, frame, middle), key=lambda band: band[1])
        self.assertTrue(top + 1 < first and first + rows < bottom,
                        f"the caption's rows {first} to {first + rows - 1} lie between the focus rectangle's, "
                        f"{top} and {bottom}")
        inside = range(frame + 1, picture.width - frame - 1)
        [(_, _, left, right, _)] = [band for band in picture.bands(face, frame, inside)
                                    if band[0] <= first < band[0] + band[1]]
        self.assertTrue(inside.start < left and right < inside.stop - 1,
                        f"the caption's columns {left} to {right} lie inside the focus rectangle's sides, "
                        f"{inside.start - 1} and {inside.stop}")

    def ok_at_start(self):
        program = WineProgram(self.desktop)
        try:
            program.click("Button1")
            ok, font = self.ok_of(program)
            message = program.message_window()
            frame = scale(3, self.desktop.dpi, 120)
            # A caption larger than OK covers the rows of its focus rectangle.
            shown = lambda: Picture(self.desktop, *on_screen(message, ok))  # noqa: E731
            drawn = wait_until(lambda: (lambda p: p if len(focus_rows(p, p.background(frame), frame)) == 2 else None)(
                shown()), what=lambda: "OK drawn with its focus rectangle clear of the caption, its bands of rows: "
                                       f"{(lambda p: p.bands(p.background(frame), 0, range(p.width)))(shown())}")
            self.assert_caption_inside(drawn, frame)
            return ok, font
        finally:
            program.kill()
            wait_until(lambda: not self.desktop.windows_of_class("arrays"), what="the program's window to go")

    def system_box_ok(self):
        """The OK of the system's own message box (the usage arrays.exe shows for /?)."""
        program = WineProgram(self.desktop, args=["/?"], main_title=None)
        try:
            box = wait_until(lambda: [w for w in self.desktop.inspect()["windows"] if w["class"] == "#32770"],
                             what="the system's message box")[0]
            [ok] = [c for c in box["children"] if c["class"].lower() == "button" and c["text"] == "OK"]
            return ok["rect"]
        finally:
            program.kill()

    def test_ok_holds_its_caption_in_the_message_font(self):
        dpi = self.desktop.dpi
        normal, _ = self.ok_at_start()
        self.assertEqual(normal["rect"][2:], [scale(88, dpi, 96), scale(26, dpi, 96)],
                         "the dialog button's size with the usual message font")
        height = int(self.desktop.wine(WININSPECT, "message-font"))
        self.addCleanup(self.desktop.wine, WININSPECT, "set-message-font", str(height))
        self.desktop.wine(WININSPECT, "set-message-font", str(round(height * 2.25)))
        ok, font = self.ok_at_start()
        system = self.system_box_ok()
        print(f"message font {height} -> {round(height * 2.25)}: OK {normal['rect'][2:]} -> {ok['rect'][2:]}, "
              f"the system's box's OK {system[2:]}, caption cell {font['cell_height']}", file=sys.stderr)
        caption = sum(font["advances"][ord(c) - ord(" ")] for c in "OK")
        # Room each side for the button's frame and focus rectangle, and a gap inside them.
        room = scale(4, dpi, 96)
        _, _, w, h = ok["rect"]
        self.assertGreaterEqual(w, caption + 2 * room, f"OK {ok['rect']} holds its caption, {caption} wide")
        self.assertGreaterEqual(h, font["cell_height"] + 2 * room,
                                f"OK {ok['rect']} holds its caption, {font['cell_height']} high")
        self.assertGreater(w, normal["rect"][2], "OK grows with the font")
        self.assertGreater(h, normal["rect"][3], "OK grows with the font")


if __name__ == "__main__":
    unittest.main()
