"""A message as a screen reader reads it through AT-SPI, as GTK gives its label and button: the
text's pieces at, before and after an offset by character, word, sentence and line; where each
character is on the screen, checked against the X server's window and the drawn pixels; the
text's attributes and its caret; OK as the default button, with its key and its action, drawn
with the default ring and the focus cue. pyatspi on a desktop session of the test's own (see
harness.desktop), the real program on its Xvfb; Debian's python3, whose pyatspi this is."""
import subprocess
import unittest

from harness.desktop import session_read_by_client
from harness.texts import TWO_D
from harness.waiting import wait_until
from harness.x11 import Program

session = None
pyatspi = None


def setUpModule():
    global session, pyatspi
    session, pyatspi = session_read_by_client(dpi=96)


def tearDownModule():
    session.stop()


class Screenshot:
    """The whole screen as the X server has it, read as a person's screenshot is."""

    def __init__(self):
        picture = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=session.env,
                                 capture_output=True, check=True, timeout=30).stdout
        fields, at = [], 0
        while len(fields) < 4:  # P6, width, height, most
            while picture[at:at + 1].isspace():
                at += 1
            end = at
            while not picture[end:end + 1].isspace():
                end += 1
            fields.append(picture[at:end])
            at = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = picture[at + 1:]

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def ink(self, left, top, width, height, background):
        """The box around every pixel of the area that is not `background`: (left, top, right, bottom)."""
        inked = [(x, y) for y in range(top, top + height) for x in range(left, left + width)
                 if self.pixel(x, y) != background]
        if not inked:
            return None
        return (min(x for x, _ in inked), min(y for _, y in inked), max(x for x, _ in inked) + 1,
                max(y for _, y in inked) + 1)


class Message(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program(session.server)
        try:
            application = wait_until(cls.find_application, 10, "the program on the accessibility bus")
            session.server.point_at(cls.program.main)  # without a window manager, the keyboard follows the pointer
            session.server.key("Tab", "space")  # Button2: one message of three lines
            cls.window = cls.program.wait_message()
            message = wait_until(lambda: application.childCount == 2 and application[1], 10, "a message on the bus")
            cls.label, cls.ok = message[0], message[1]
            cls.text = cls.label.queryText()
        except BaseException:
            cls.program.kill()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.kill()

    @classmethod
    def find_application(cls):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == cls.program.process.pid:
                return application
        return None

    def test_the_piece_at_before_and_after_an_offset_for_each_boundary(self):
        B = pyatspi
        # boundary, offset, (at, before, after) as (text, start, end); TWO_D is "tablica:\n0 1 2 \n1 2 3 \n"
        cases = [
            (B.TEXT_BOUNDARY_CHAR, 0, ("t", 0, 1), ("", 0, 0), ("a", 1, 2)),
            (B.TEXT_BOUNDARY_CHAR, 8, ("\n", 8, 9), (":", 7, 8), ("0", 9, 10)),
            (B.TEXT_BOUNDARY_CHAR, 23, ("", 23, 23), ("\n", 22, 23), ("", 23, 23)),
            (B.TEXT_BOUNDARY_WORD_START, 0, ("tablica:\n", 0, 9), ("", 0, 0), ("0 ", 9, 11)),
            (B.TEXT_BOUNDARY_WORD_START, 10, ("0 ", 9, 11), ("tablica:\n", 0, 9), ("1 ", 11, 13)),
            (B.TEXT_BOUNDARY_WORD_START, 14, ("2 \n", 13, 16), ("1 ", 11, 13), ("1 ", 16, 18)),
            (B.TEXT_BOUNDARY_WORD_END, 3, ("tablica", 0, 7), ("", 0, 0), (":\n0", 7, 10)),
            (B.TEXT_BOUNDARY_WORD_END, 10, (" 1", 10, 12), (":\n0", 7, 10), (" 2", 12, 14)),
            (B.TEXT_BOUNDARY_SENTENCE_START, 4, ("tablica:\n", 0, 9), ("", 0, 0), ("0 1 2 \n", 9, 16)),
            (B.TEXT_BOUNDARY_SENTENCE_START, 20, ("1 2 3 \n", 16, 23), ("0 1 2 \n", 9, 16), ("", 23, 23)),
            (B.TEXT_BOUNDARY_SENTENCE_END, 4, ("tablica:", 0, 8), ("", 0, 0), ("\n0 1 2", 8, 14)),
            (B.TEXT_BOUNDARY_LINE_START, 0, ("tablica:\n", 0, 9), ("", 0, 0), ("0 1 2 \n", 9, 16)),
            (B.TEXT_BOUNDARY_LINE_START, 15, ("0 1 2 \n", 9, 16), ("tablica:\n", 0, 9), ("1 2 3 \n", 16, 23)),
            (B.TEXT_BOUNDARY_LINE_START, 16, ("1 2 3 \n", 16, 23), ("0 1 2 \n", 9, 16), ("", 23, 23)),
            (B.TEXT_BOUNDARY_LINE_END, 3, ("tablica:", 0, 8), ("", 0, 0), ("\n0 1 2 ", 8, 15)),
            (B.TEXT_BOUNDARY_LINE_END, 20, ("\n1 2 3 ", 15, 22), ("\n0 1 2 ", 8, 15), ("\n", 22, 23)),
        ]
        self.assertEqual(self.text.getText(0, -1), TWO_D)
        for boundary, offset, at, before, after in cases:
            with self.subTest(boundary=boundary, offset=offset):
                self.assertEqual(tuple(self.text.getTextAtOffset(offset, boundary)), at)
                self.assertEqual(tuple(self.text.getTextBeforeOffset(offset, boundary)), before)
                self.assertEqual(tuple(self.text.getTextAfterOffset(offset, boundary)), after)
        # The newer call, by granularity, gives the pieces between starts.
        G = pyatspi
        for granularity, offset, piece in ((G.TEXT_GRANULARITY_CHAR, 9, ("0", 9, 10)),
                                           (G.TEXT_GRANULARITY_WORD, 10, ("0 ", 9, 11)),
                                           (G.TEXT_GRANULARITY_SENTENCE, 10, ("0 1 2 \n", 9, 16)),
                                           (G.TEXT_GRANULARITY_LINE, 17, ("1 2 3 \n", 16, 23)),
                                           (G.TEXT_GRANULARITY_PARAGRAPH, 3, ("tablica:\n", 0, 9))):
            with self.subTest(granularity=granularity, offset=offset):
                self.assertEqual(tuple(self.text.getStringAtOffset(offset, granularity)), piece)

    def test_each_character_and_line_is_where_it_is_drawn_on_the_screen(self):
        left, top, _, _ = session.server.geometry(self.window)
        label_x, label_y, label_w, label_h = self.label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        shot = Screenshot()
        background = shot.pixel(left + 2, top + 2)
        count = self.text.characterCount
        for offset in range(count):
            with self.subTest(offset=offset):
                x, y, w, h = self.text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
                self.assertEqual(self.text.getCharacterExtents(offset, pyatspi.WINDOW_COORDS),
                                 (x - left, y - top, w, h))
                self.assertTrue(label_x <= x and x + w <= label_x + label_w and label_y <= y and
                                y + h <= label_y + label_h, (x, y, w, h))
                if TWO_D[offset] != "\n":
                    self.assertGreater(w, 0)
                    self.assertEqual(self.text.getOffsetAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS),
                                     offset)
                if TWO_D[offset] not in " \n":
                    # The glyph's ink lies inside its box (a pixel's spill for smoothing).
                    ink = shot.ink(x - 1, y, w + 2, h, background)
                    self.assertIsNotNone(ink, f"nothing drawn for {TWO_D[offset]!r} at {(x, y, w, h)}")
        # Each line's range holds all the ink of its band of the label, and the lines follow
        # one another down the label.
        line_tops = []
        for start, end in ((0, 8), (9, 14), (16, 21)):
            with self.subTest(line=TWO_D[start:end]):
                x, y, w, h = self.text.getRangeExtents(start, end, pyatspi.DESKTOP_COORDS)
                ink = shot.ink(label_x, y, label_w, h, background)
                self.assertIsNotNone(ink)
                self.assertGreaterEqual(ink[0], x - 1)
                self.assertLessEqual(ink[2], x + w + 1)
                self.assertEqual(x, label_x)
                line_tops.append(y)
        self.assertEqual(line_tops, sorted(line_tops))
        self.assertEqual(len(set(line_tops)), 3)

    def test_attributes_the_text_is_drawn_with(self):
        shot = Screenshot()
        left, top, _, _ = session.server.geometry(self.window)
        defaults = self.text.getDefaultAttributeSet()
        expected = {"family-name", "size", "weight", "fg-color", "bg-color"}
        self.assertTrue(expected <= set(defaults), defaults)
        for offset in (0, 10, 22):
            with self.subTest(offset=offset):
                attributes, start, end = self.text.getAttributeRun(offset)
                self.assertEqual((start, end), (0, self.text.characterCount))
                self.assertEqual(dict(a.split(":", 1) for a in attributes), defaults)
        self.assertEqual(defaults["weight"], "400")
        self.assertEqual(defaults["family-name"], "Sans")
        # The text is 11 pixels high at 96 per inch: 8 points.
        self.assertEqual(defaults["size"], "8")

        def colour(value):
            return tuple(int(part) // 257 for part in value.split(","))
        self.assertEqual(colour(defaults["bg-color"]), shot.pixel(left + 2, top + 2))
        # The darkest pixel of the text is its colour (the stems of "l" and "b" are solid).
        x, y, w, h = self.text.getRangeExtents(0, 8, pyatspi.DESKTOP_COORDS)
        darkest = min((shot.pixel(px, py) for py in range(y, y + h) for px in range(x, x + w)), key=sum)
        self.assertEqual(colour(defaults["fg-color"]), darkest)

    def test_the_caret_of_a_label_that_is_not_editable_stays_at_the_start(self):
        self.assertEqual(self.text.caretOffset, 0)
        self.assertFalse(self.text.setCaretOffset(5))
        self.assertEqual(self.text.caretOffset, 0)
        self.assertEqual(self.text.getNSelections(), 0)

    def test_ok_is_the_default_button_with_its_key_and_the_action_it_does(self):
        self.assertEqual(self.ok.getRoleName(), "push button")
        states = set(self.ok.getState().getStates())
        self.assertTrue({pyatspi.STATE_IS_DEFAULT, pyatspi.STATE_FOCUSED, pyatspi.STATE_FOCUSABLE} <= states, states)
        action = self.ok.queryAction()
        self.assertEqual((action.nActions, action.getName(0), action.getDescription(0), action.getKeyBinding(0)),
                         (1, "click", "Clicks the button", "Return"))

    def test_ok_is_drawn_with_the_default_ring_and_the_focus_cue(self):
        x, y, w, h = self.ok.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        shot = Screenshot()
        # The text's colour: the darkest pixel of the text (the stems of "l" and "b" are solid).
        lx, ly, lw, lh = self.label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        text = min((shot.pixel(px, py) for py in range(ly, ly + lh) for px in range(lx, lx + lw)), key=sum)
        # The ring: the button's outer edge all round, in the text's colour.
        edge = ([(px, y) for px in range(x, x + w)] + [(px, y + h - 1) for px in range(x, x + w)] +
                [(x, py) for py in range(y, y + h)] + [(x + w - 1, py) for py in range(y, y + h)])
        self.assertEqual({shot.pixel(px, py) for px, py in edge}, {text})
        # The cue: a dotted frame inside, whose rows and columns alternate between two colours,
        # one of them far from the face's.
        face = shot.pixel(x + w // 2, y + h - 5)
        dotted = []
        for py in range(y + 2, y + h // 2):
            row = [shot.pixel(px, py) for px in range(x + w // 4, x + 3 * w // 4)]
            changes = sum(1 for a, b in zip(row, row[1:]) if a != b)
            if changes >= len(row) // 2 and any(abs(sum(p) - sum(face)) > 200 for p in row):
                dotted.append(py)
        self.assertTrue(dotted, "no dotted row inside OK")


if __name__ == "__main__":
    unittest.main()
