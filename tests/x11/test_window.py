"""The program in a real window: its commands, its window, its keyboard and its failures."""
import collections
import os
import re
import subprocess
import unittest

from harness import behaviours, processes
from harness.layout import FAULT_FORM
from harness.programs import ALLOC_PROBE, ARRAYS, FAULT_APP, installed_copy
from harness.texts import ONE_D, TWO_D
from harness.waiting import wait_until
from harness.x11 import Program, XServer


def bands(server, window):
    """The runs of rows of `window`'s picture that hold anything but its background (its most
    common colour): lines of text, and the OK button last. [(first row, last row)]."""
    picture = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=server.env, capture_output=True,
                             timeout=20, check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", picture)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = picture[header.end():]
    row_bytes = 3 * width
    colours = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3 * 7))
    background = colours.most_common(1)[0][0]
    found, start = [], None
    for y in range(1, height - 1):  # inside the outermost rows, which a frame may draw
        row = pixels[y * row_bytes + 3:(y + 1) * row_bytes - 3]
        busy = any(row[i:i + 3] != background for i in range(0, len(row), 3))
        if busy and start is None:
            start = y
        elif not busy and start is not None:
            found.append((start, y - 1))
            start = None
    return found


class ProgramTest(unittest.TestCase):
    dpi = 120

    @classmethod
    def setUpClass(cls):
        cls.server = XServer(dpi=cls.dpi)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start(self, *args, **kwargs):
        program = Program(self.server, *args, **kwargs)
        self.addCleanup(program.kill)
        return program


class Commands(ProgramTest):
    def test_a_trailing_line_break_adds_no_empty_line_above_ok(self):
        # Button1's text ends without a line break, Button2's with one: the space between the
        # last line and OK is the same under both.
        program = self.start()
        gaps = {}
        for button, count, text in (("Button1", 3, ONE_D), ("Button2", 1, TWO_D)):
            program.click(button)
            message = program.wait_message()
            found = wait_until(lambda: (lambda b: b if len(b) >= 3 else None)(bands(self.server, message)),
                               what=f"the lines of {button}'s message drawn")
            gaps[button] = found[-1][0] - found[-2][1]
            self.assertEqual(program.take_messages(count), [text] * count, "the copied text is the exact one")
        self.assertEqual(gaps["Button2"], gaps["Button1"], f"the space above OK: {gaps}")

    def test_a_text_taller_than_the_screen_is_capped_to_it_and_complete(self):
        program = self.start(FAULT_APP, form=FAULT_FORM, title="fault_app")
        program.click("LongText")
        message = program.wait_message()
        _, y, _, height = self.server.geometry(message)
        self.assertLessEqual(height, 1024)
        self.assertGreaterEqual(y, 0)
        text = program.read_message(message)
        self.assertTrue(text.startswith("line 1\nline 2\n") and text.endswith("line 60\nthe end"), text)
        program.dismiss(message)

    def test_button2_releases_every_allocation_rows_before_the_table(self):
        probe = processes.start([ALLOC_PROBE], env=self.server.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(processes.end, probe)
        watcher = Program.watching(self.server, "alloc_probe")
        for _ in range(3):
            watcher.dismiss(watcher.wait_message())
        out, _ = probe.communicate(timeout=10)
        self.assertEqual(probe.returncode, 0)
        pointer = int(out.split("pointer ")[1].split()[0])  # 8 or 4: the table's size is the target's
        clicks = out.split("click ")[1:]
        self.assertEqual(len(clicks), 3)
        for log in clicks:
            lines = log.strip().splitlines()[1:]
            ops = [line.split() for line in lines]
            live = {}
            for op in ops:
                if op[0] == "new":
                    live[op[2]] = int(op[1])
                else:
                    self.assertIn(op[1], live, f"released a block not taken in this click: {lines}")
                    del live[op[1]]
            self.assertEqual(live, {}, f"blocks left behind: {lines}")
            # The command's own blocks come last: the table of 2 row pointers, each row of 3
            # floats, then the rows released in order, then the table.
            table, row0, row1 = ops[-6][2], ops[-5][2], ops[-4][2]
            self.assertEqual(ops[-6:], [["new", str(2 * pointer), table], ["new", "12", row0], ["new", "12", row1],
                                        ["delete", row0], ["delete", row1], ["delete", table]])


class Behaviours(behaviours.Behaviours, ProgramTest):
    """What every driver checks alike (harness/behaviours.py), on the window under X11."""

    def session(self, faults=False, args=()):
        if faults:
            return behaviours.XSession(self, self.start(FAULT_APP, args=args, form=FAULT_FORM,
                                                        main_title=None if args else ..., title="fault_app"))
        return behaviours.XSession(self, self.start())


class Window(ProgramTest):
    def test_main_window_geometry_captions_class_and_icon(self):
        program = self.start()
        self.assertEqual(self.server.geometry(program.main), (200, 123, 435, 300))
        self.assertIn('"arrays", "Arrays"', self.server.property(program.main, "WM_CLASS"))
        icon = [int(v) for v in re.findall(r"-?\d+", self.server.property(program.main, "_NET_WM_ICON", numbers=True))]
        self.assertEqual(icon[:2], [32, 32])
        self.assertEqual(len(icon), 2 + 32 * 32)
        self.assertLessEqual(len(set(icon[2:])), 16)
        # The buttons are where the description puts them: a click just outside does nothing,
        # one on a button's first or last pixel presses it.
        for point in program.button("Button1").just_outside() + program.button("Button2").just_outside():
            program.click(point)
        program.assert_no_message()
        program.click(program.button("Button1").first_pixel)
        program.take_messages(3)
        program.click(program.button("Button2").last_pixel)
        program.take_messages(1)

    def test_a_message_is_captioned_with_the_title_centred_and_transient_for_the_main_window(self):
        program = self.start()
        program.click("Button1")
        message = program.wait_message()
        x, y, w, h = self.server.geometry(message)
        self.assertLessEqual(abs(x + w / 2 - 640), 1)
        self.assertLessEqual(abs(y + h / 2 - 512), 1)
        self.assertIn(hex(program.main), self.server.property(message, "WM_TRANSIENT_FOR"))
        self.assertIn('"arrays", "Arrays"', self.server.property(message, "WM_CLASS"))
        self.assertRegex(self.server.property(message, "_NET_WM_ICON", numbers=True), r" 32, 32, ")
        program.take_messages(3)


    def test_the_title_is_the_file_name_cut_at_its_first_dot_in_lower_case_after_the_first_letter(self):
        program = self.start(installed_copy(self, "ARRAYS.Copy.bin"), title="Arrays")
        program.click("Button2")
        self.assertEqual(program.take_messages(1), [TWO_D])


class WindowAt96(ProgramTest):
    dpi = 96

    def test_sizes_follow_the_screen_density(self):
        program = self.start()
        self.assertEqual(self.server.geometry(program.main), (200, 123, 348, 240))
        # Button2 scaled to 96 pixels per inch: both corners inside, just left of it nothing.
        button = program.button("Button2")
        program.click(button.just_outside()[0])
        program.assert_no_message()
        program.click(button.first_pixel)
        program.take_messages(1)
        program.click(button.last_pixel)
        program.take_messages(1)


class Faults(ProgramTest):
    def test_when_even_the_error_box_has_no_memory_the_report_goes_to_standard_error(self):
        program = self.start(FAULT_APP, form=FAULT_FORM, title="fault_app")
        program.click("FailTwice")
        program.assert_no_message()
        program.click("ThrowStandard")  # the loop goes on
        self.assertEqual(program.take_messages(1), ["A standard failure."])
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.stderr, "fault_app: Out of memory.\n")

    def test_without_a_display_it_says_so_and_ends_with_status_1(self):
        # An empty DISPLAY names no display, as an unset one does.
        for display, reason in [(None, "no display (DISPLAY is not set)"), ("", "no display (DISPLAY is not set)"),
                                (":4095", 'cannot open the display ":4095"')]:
            with self.subTest(display=display):
                env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                if display is not None:
                    env["DISPLAY"] = display
                result = subprocess.run([ARRAYS], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"arrays: Cannot start: {reason}, and standard input and output "
                                 "are not a terminal.\n")

    def test_losing_the_x_server_while_a_message_is_open_ends_with_status_1(self):
        server = XServer()
        self.addCleanup(server.stop)
        program = Program(server)
        self.addCleanup(program.kill)
        program.click("Button1")
        program.wait_message()
        server.process.kill()
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.stderr, f'arrays: lost the connection to the display "{server.display}"\n')


if __name__ == "__main__":
    unittest.main()
