"""arrays.exe on a small screen (640 by 480, the session's ARRAYS_WINE_SCREEN) at high
densities: the main window stays inside the work area, and a long text wraps to the screen's
width at the density's scale."""
import unittest

from harness.layout import FAULT_FORM
from harness.waiting import wait_until
from test_wine import WineTest, scaled
from harness.wine import FAULT_APP, WineProgram, settle


def wrap(text, width, advance):
    """`text` (one line) broken greedily at `width`: after the last space that fits, else
    between characters, as a message breaks its lines."""
    lines = []
    while text:
        fit, used = 0, 0
        while fit < len(text) and used + advance(text[fit]) <= width:
            used += advance(text[fit])
            fit += 1
        if fit == len(text):
            lines.append(text)
            break
        space = text.rfind(" ", 0, fit)
        take = space + 1 if space > 0 else max(fit, 1)
        lines.append(text[:take])
        text = text[take:]
    return lines


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


class SmallScreen(WineTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work_area = cls.desktop.inspect()["work_area"]
        if cls.work_area[2:] != [640, 480]:
            raise unittest.SkipTest(f"the screen is {cls.work_area[2:]}, not 640 by 480: run in a session of "
                                    "ARRAYS_WINE_SCREEN=640x480")

    def at(self, dpi):
        self.desktop.set_pixels_per_inch(dpi)
        self.addCleanup(self.desktop.set_pixels_per_inch, 120)

    def test_the_main_window_is_moved_into_the_work_area_and_shrunk_only_where_larger(self):
        _, _, ww, wh = self.work_area
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                self.at(dpi)
                program = WineProgram(self.desktop)
                try:
                    main = program.main_window()
                    self.assertTrue(inside(main["window"], self.work_area), f"{main['window']} leaves the screen")
                    self.assertEqual(main["window"][2:], [min(scaled(435, dpi), ww), min(scaled(300, dpi), wh)])
                    # The close box is on the screen: the window closes by it.
                    self.assertEqual(program.close(), 0)
                finally:
                    program.kill()

    def test_a_long_text_wraps_to_the_width_of_the_screen_at_the_densitys_scale(self):
        _, _, ww, _ = self.work_area
        word = "".join(chr(ord("a") + i % 26) for i in range(400))
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                self.at(dpi)
                program = WineProgram(self.desktop, FAULT_APP, form=FAULT_FORM, title="fault_app")
                self.addCleanup(program.kill)
                # The form is wider than this screen at this density: its last button, "wide", is
                # reached with the keyboard.
                wait_until(lambda: program.main_window()["foreground"], what="the window to be active")
                self.desktop.point_at(program.main)
                self.desktop.key(*["Tab"] * 6, "space")
                shown = program.wait_message()
                message = program.message_window()
                self.assertTrue(inside(message["window"], self.work_area), message["window"])
                # Broken between characters, the word fills its lines to within a character: the
                # message is as wide as the screen less 12 pixels at 96 (scaled) each side.
                margins = ww - message["window"][2]
                self.assertGreaterEqual(margins, scaled(24, dpi, 96), message["window"])
                self.assertLessEqual(margins, scaled(24 + 10, dpi, 96),
                                     f"{message['window']}: the lines break well before the screen's edge")
                # Where the lines break: the text control is as tall as the lines the text makes
                # when broken at its width, in the message's font (OK's, read inside the program).
                [text] = [inner for child in message["children"] for inner in child["grandchildren"]]
                [window] = [w for w in self.desktop.fonts("fault_app message") if w["hwnd"] == message["hwnd"]]
                [font] = [c["font"] for c in window["controls"] if c["text"] == "OK"]
                advance = lambda c: font["advances"][ord(c) - ord(" ")]  # noqa: E731
                lines = wrap(f"wide: {word} end", text["rect"][2] - 1, advance)
                self.assertEqual(lines[0], "wide: ", "the word starts a line of its own")
                self.assertEqual(text["rect"][3], len(lines) * (font["cell_height"] + font["external_leading"]),
                                 f"{text['rect']}: not the {len(lines)} lines the text makes at its width")
                self.assertEqual(max(sum(map(advance, line)) for line in lines) + 1, text["rect"][2],
                                 "the text is as wide as its widest line")
                self.assertEqual(program.read_message(shown), f"wide: {word} end")
                program.dismiss(shown)
                program.kill()
