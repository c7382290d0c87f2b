"""The program on a real Wayland compositor, headless: what its window and messages show, a long
text scrolling in a message on a small output, the frames, a compositor that goes away, the
choice of backend and its fallbacks, and sharp pictures at scale 2. The keyboard, the pointer,
the clipboard and the close requests are the shared table's (test_wayland_behaviours.py)."""
import os
import re
import subprocess
import tempfile
import unittest

from harness import processes
from harness.layout import FAULT_FORM, UNIT1
from harness.programs import ARRAYS, FAULT_APP, SOURCE_DIR
from harness.x11 import XServer
from harness.waiting import wait_until
from harness.wayland import KEY_ENTER, LOGICAL_DPI, Compositor, Desktop, Input, Program, base_environment

# Form1 at the compositor's 96 logical pixels per inch: 435 by 300 at its own 120.
FORM_SIZE = tuple(UNIT1.client(LOGICAL_DPI)[2:])


def pixels(path, x, y, width, height):
    """The RGB bytes of a part of a picture, row by row."""
    return subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=30).stdout


class WaylandCase(unittest.TestCase):
    def start(self, scale=1, **options):
        desktop = Desktop(self, scale=scale, **options)
        self.compositor, self.input = desktop.compositor, desktop.input
        self.program = Program(self, self.compositor, input=self.input, wait_main=True)
        self.main = self.program.main
        return self.main

    def message(self):
        return self.program.wait_message()

    def no_message(self):
        wait_until(lambda: not self.program.messages(), what="the message to go")



class TestWindow(WaylandCase):
    def test_the_main_window_is_the_forms_size_with_the_desktop_entrys_app_id(self):
        main = self.start()
        self.assertEqual((main["width"], main["height"]), FORM_SIZE)
        # The desktop entry's id, by which the compositor finds the program's name and icon.
        self.assertEqual(main["app_id"], "io.github.arrays")
        self.assertTrue(os.path.exists(os.path.join(SOURCE_DIR, "packaging", "linux", main["app_id"] + ".desktop.in")))
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "window.png"))
        # The buttons are drawn at their places: darker border pixels among the grey.
        button1 = self.program.button("Button1")
        row = pixels(shot, main["x"] + button1.left, main["y"] + button1.centre[1], button1.width, 1)
        self.assertTrue(any(value < 0x80 for value in row), "no button border where Button1 should be")
        background = pixels(shot, main["x"] + 10, main["y"] + 100, 10, 10)
        self.assertEqual(set(background), {0xbf}, "the window's grey")

    def test_button2_by_a_click_and_its_message_closed_by_a_click_on_ok(self):
        main = self.start()
        self.input.click(*self.program.point("Button2"))
        message = self.message()
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "message.png"))
        text = pixels(shot, message["x"] + 12, message["y"] + 12, message["width"] - 24, 40)
        self.assertTrue(any(value < 0x40 for value in text), "the message's text")
        self.program.click_ok(message)
        self.no_message()

    def test_an_error_shows_the_stop_mark_beside_its_text(self):
        desktop = Desktop(self)
        self.compositor, self.input = desktop.compositor, desktop.input
        self.program = Program(self, self.compositor, binary=FAULT_APP, form=FAULT_FORM, title="fault_app",
                               input=self.input, wait_main=True)
        self.input.click(*self.program.point("ThrowException"))
        error = self.program.wait_message()
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "error.png"))
        mark = pixels(shot, error["x"] + 12, error["y"] + 12, 32, 32)  # the mark: 32 by 32 inside the margin
        red = sum(1 for i in range(0, len(mark), 3) if mark[i] > 0xe0 and mark[i + 1] < 0x40 and mark[i + 2] < 0x40)
        self.assertGreater(red, 32 * 32 // 2, "the red disc")
        self.input.key(KEY_ENTER)
        self.no_message()


class TestLongText(unittest.TestCase):
    """A text taller than the output shows whole, as on X11: its message fits the output, frame
    and OK included, and the text scrolls in it with the arrow keys, Page Up and Down, Home, End,
    the wheel and the scroll bar."""

    def test_on_a_small_output_the_text_scrolls_and_ok_is_on_the_output(self):
        width, height = 480, 360
        desktop = Desktop(self, width=width, height=height)
        compositor, keyboard = desktop.compositor, desktop.input
        program = Program(self, compositor, binary=FAULT_APP, form=FAULT_FORM, title="fault_app", input=keyboard,
                          wait_main=True)
        keyboard.click(*program.point("LongText"))  # 61 lines
        message = program.wait_message()
        inside = (message["outer_x"] >= 0 and message["outer_y"] >= 0 and
                  message["outer_x"] + message["outer_width"] <= width and
                  message["outer_y"] + message["outer_height"] <= height)
        self.assertTrue(inside, f"the message and its frame on the {width} by {height} output: {message}")

        def text():
            """The message's picture left of its scroll bar, which moves as the text does."""
            return [row[:3 * (message["width"] * 2 // 3)] for row in compositor.picture_of(message)]

        def after(*keys, then=None, differs_from=None):
            keyboard.keys(*keys)
            if then is not None:
                return wait_until(lambda: text() == then, what=f"the picture expected after {keys}")
            return wait_until(lambda: (lambda now: now if now != differs_from else None)(text()),
                              what=f"the text to scroll after {keys}")

        top = text()
        down = after("Down", differs_from=top)
        after("Up", then=top)
        # A notch of the wheel over the message scrolls by a line, as Down does. The pointer (which
        # the pictures show) stays right of the scroll bar, out of the part compared.
        keyboard.wheel(message["x"] + message["width"] - 4, message["y"] + message["height"] // 3, 1)
        wait_until(lambda: text() == down, what="the wheel to scroll the text by a line")
        after("Home", then=top)
        page = after("Next", differs_from=top)
        after("Home", then=top)
        bottom = after("End", differs_from=top)
        above_bottom = after("Up", differs_from=bottom)
        after("End", then=bottom)
        # Down at the end scrolls no further: Up after it shows the line above the end again.
        after("Down", "Up", then=above_bottom)

        def presses_to_the_end(key):
            after("Home", then=top)
            now, count = top, 0
            while now != bottom:
                self.assertLess(count, 61, f"{key} never reached the end")
                now = after(key, differs_from=now)
                count += 1
            return count

        lines, pages = presses_to_the_end("Down"), presses_to_the_end("Next")
        self.assertTrue(1 < pages < lines, f"to the end: {lines} lines, {pages} pages")
        after("Prior", differs_from=top)

        # The scroll bar, found in the picture: its right border the first dark pixel from the
        # message's right edge, halfway down; its left border the next one, across its trough;
        # its ends the first and last dark pixels of its middle column.
        after("Home", then=top)
        rows = compositor.picture_of(message)
        half = len(rows) // 3  # below the slider, which stands at the top
        right = next(x for x in range(message["width"] - 1, 0, -1) if rows[half][3 * x] < 0x80)
        left = next(x for x in range(right - 1, 0, -1) if rows[half][3 * x] < 0x80)
        bar = right - left + 1
        column = 3 * (left + bar // 2)
        dark = [y for y in range(len(rows)) if rows[y][column] < 0x80]
        first, last = dark[0], dark[-1]
        x = message["x"] + left + bar // 2
        # Its lower arrow scrolls by a line, its trough by a view, its slider dragged to the foot
        # to the end.
        keyboard.click(x, message["y"] + last - bar // 2)
        wait_until(lambda: text() == down, what="the lower arrow to scroll the text by a line")
        after("Home", then=top)
        keyboard.click(x, message["y"] + (first + last) // 2)
        wait_until(lambda: text() == page, what="a click in the trough to scroll the text by a view")
        after("Home", then=top)
        keyboard.drag((x, message["y"] + first + bar + 2), (x, message["y"] + last))
        wait_until(lambda: text() == bottom, what="the slider dragged to the foot to scroll the text to its end")
        # The text is whole: Ctrl+C copies all of it.
        copied = program.read_message(message)
        self.assertEqual(copied, "".join(f"line {n}\n" for n in range(1, 61)) + "the end")
        # OK is in view, and dismisses the message.
        program.click_ok(message)
        program.wait_gone(message)


class TestEnding(WaylandCase):
    def test_a_compositor_that_goes_away_ends_the_program_in_one_line(self):
        self.start()
        self.compositor.stop()
        status, err = self.program.finish()
        self.assertEqual(status, 1)
        self.assertEqual(err, f"arrays: lost the connection to the Wayland compositor \"{self.compositor.socket}\"\n")


def doubled_pixels(path, x, y, width, height):
    """How many pixels of a part of a picture differ from that part made of its own pixels at
    every second row and column, each doubled: none where the picture was drawn at half its
    size and enlarged, many where it was drawn at its full size."""
    folder = os.path.dirname(path)
    part, doubled = os.path.join(folder, "part.png"), os.path.join(folder, "doubled.png")
    subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", part], check=True, timeout=30)
    subprocess.run(["convert", part, "-sample", "50%", "-sample", "200%", doubled], check=True, timeout=30)
    result = subprocess.run(["compare", "-metric", "AE", part, doubled, "null:"], capture_output=True, text=True,
                            timeout=30)
    return int(float(result.stderr.split()[0]))


class TestScale(WaylandCase):
    """At output scale 2 the window is the form's size in logical pixels, drawn at twice as many
    pixels, not enlarged: its buttons' captions have detail no doubled picture has."""

    @staticmethod
    def buttons():
        """Button1 and Button2 with their captions, in logical pixels of the window."""
        one, two = UNIT1.button("Button1", LOGICAL_DPI), UNIT1.button("Button2", LOGICAL_DPI)
        return one.left, one.top, two.left + two.width - one.left, one.height

    def doubled_in_buttons(self, shot, main):
        x, y, width, height = self.buttons()
        return doubled_pixels(shot, (main["x"] + x) * 2, (main["y"] + y) * 2, width * 2, height * 2)

    def sharp_enough(self, differing):
        # Drawn at scale 2, the captions and borders differ from their doubled copy in about a
        # tenth of the pixels; enlarged by the compositor, in none.
        _, _, width, height = self.buttons()
        return differing > width * height * 4 // 50

    def test_at_scale_2_the_window_is_the_forms_logical_size_and_sharp(self):
        self.compositor = Compositor(self, width=2048, height=1536, scale=2)
        self.program = Program(self, self.compositor)
        main = self.compositor.window("Form1")
        self.assertEqual((main["width"], main["height"]), FORM_SIZE)
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "scale2.png"))
        differing = self.doubled_in_buttons(shot, main)
        self.assertTrue(self.sharp_enough(differing), f"pixel-doubled: {differing} pixels differ")

    def test_a_change_of_scale_redraws_the_window_at_the_new_one(self):
        self.compositor = Compositor(self, width=2048, height=1536, scale=1)
        self.program = Program(self, self.compositor)
        self.compositor.window("Form1")
        self.compositor.command("output", "HEADLESS-1", "scale", "2")
        self.compositor.command('[title="^Form1$"]', "move", "position", "100", "100")
        # Once sway has moved it onto the output, now 1024 by 768 logical pixels.
        main = wait_until(lambda: next((w for w in self.compositor.windows()
                                        if w["title"] == "Form1" and w["x"] < 200 and w["y"] < 200), None),
                          what=lambda: f"Form1 moved near (100, 100): {self.compositor.windows()}")
        self.assertEqual((main["width"], main["height"]), FORM_SIZE)
        shot = os.path.join(self.compositor.folder, "rescaled.png")
        # The new picture comes once the program has heard of the new scale.
        wait_until(lambda: self.sharp_enough(self.doubled_in_buttons(self.compositor.screenshot(shot), main)),
                   what=lambda: f"a sharp picture at scale 2 ({self.doubled_in_buttons(shot, main)} pixels differ)")


class TestFrame(unittest.TestCase):
    """Who draws the windows' frames: the compositor, where it offers to (sway, through
    xdg-decoration), with libdecor and its frame plugin never loaded; libdecor, where it does
    not (weston). Read from the program's own protocol trace (WAYLAND_DEBUG) and its mappings."""

    def run_traced(self, compositor):
        trace = open(os.path.join(compositor.folder, "trace"), "w+")
        self.addCleanup(trace.close)
        program = processes.start([ARRAYS], env=dict(compositor.env, WAYLAND_DEBUG="1"), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=trace)
        self.addCleanup(processes.end, program)
        return program, trace.name

    @staticmethod
    def read(path):
        with open(path) as file:
            return file.read()

    @staticmethod
    def mapped(program):
        with open(f"/proc/{program.pid}/maps") as file:
            return file.read()

    @staticmethod
    def frame_parts_drawn(trace):
        """The surfaces the program made parts of its first window (subsurfaces of it) and gave a picture."""
        surfaces = re.findall(r"wl_compositor@\d+\.create_surface\(new id wl_surface@(\d+)\)", trace)
        if not surfaces:
            return set()
        parts = set(re.findall(rf"get_subsurface\(new id wl_subsurface@\d+, wl_surface@(\d+), wl_surface@{surfaces[0]}\)",
                               trace))
        return {part for part in parts if re.search(rf"-> wl_surface@{part}\.attach\(wl_buffer@", trace)}

    def test_sway_draws_the_frames_of_the_window_and_its_message(self):
        compositor = Compositor(self)
        keys = Input(self, compositor)
        program, trace = self.run_traced(compositor)
        compositor.window("Form1")
        keys.key(KEY_ENTER)
        compositor.window("arrays")
        text = self.read(trace)
        # Server-side (2), asked for and granted, for each window.
        self.assertEqual(len(re.findall(r"zxdg_toplevel_decoration_v1@\d+\.set_mode\(2\)", text)), 2, text[-3000:])
        self.assertEqual(len(re.findall(r"zxdg_toplevel_decoration_v1@\d+\.configure\(2\)", text)), 2, text[-3000:])
        main, message = re.findall(r"get_toplevel\(new id xdg_toplevel@(\d+)\)", text)
        self.assertIn(f"xdg_toplevel@{message}.set_parent(xdg_toplevel@{main})", text)
        self.assertEqual(self.frame_parts_drawn(text), set())
        maps = self.mapped(program)
        self.assertNotIn("libdecor/plugins", maps)
        self.assertNotIn("libpango", maps)

    def test_under_weston_libdecor_draws_the_frame(self):
        compositor = Compositor(self, weston_shell="desktop-shell.so")
        program, trace = self.run_traced(compositor)
        # The frame's parts (its shadow and title bar) drawn, then the window inside them.
        wait_until(lambda: len(self.frame_parts_drawn(self.read(trace))) >= 2,
                   what=lambda: f"libdecor's frame around the window: {self.read(trace)[-3000:]}")
        self.assertIn("libdecor/plugins-1/libdecor-cairo.so", self.mapped(program))
        self.assertNotIn("zxdg_toplevel_decoration_v1", self.read(trace))


def run_alone(env, timeout=30):
    result = subprocess.run([ARRAYS], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=timeout)
    return result.returncode, result.stderr


class TestChoice(unittest.TestCase):
    """Which backend the program takes, and what it says when it can take none. Standard input and
    output are no terminal here, so the terminal is never had."""

    def test_no_compositor_where_wayland_display_points(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        missing = os.path.join(folder, "wayland-9")
        status, err = run_alone(dict(base_environment(), WAYLAND_DISPLAY=missing, XDG_RUNTIME_DIR=folder))
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn(f"the Wayland compositor \"{missing}\" cannot be reached (No such file or directory)", err)
        self.assertIn("no display (DISPLAY is not set)", err)

    def test_a_compositor_that_cannot_be_had_gives_way_to_x11_in_one_line(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        server = XServer(dpi=96)
        self.addCleanup(server.stop)
        missing = os.path.join(folder, "wayland-9")
        program = processes.start([ARRAYS], env=dict(server.env, WAYLAND_DISPLAY=missing, XDG_RUNTIME_DIR=folder),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(processes.end, program)
        wait_until(lambda: server.windows("Form1"), what="Form1 on X11")
        program.kill()
        err = program.stderr.read()
        self.assertEqual(err, f"arrays: the Wayland compositor \"{missing}\" cannot be reached "
                              "(No such file or directory); trying X11 instead\n")

    def test_a_compositor_without_a_desktop_shell(self):
        weston = Compositor(self, weston_shell="fullscreen-shell.so")
        status, err = run_alone(weston.env)
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn(f"the Wayland compositor \"{weston.socket}\" offers no xdg_wm_base for windows, no display", err)

    def test_arrays_backend_names_the_one_to_take(self):
        compositor = Compositor(self)
        cases = [
            ("nonsense", 1, "arrays: Cannot start: ARRAYS_BACKEND is \"nonsense\", which names no backend "
                            "(wayland, x11 or terminal).\n"),
            ("x11", 1, "arrays: Cannot start: no display (DISPLAY is not set) (ARRAYS_BACKEND is x11).\n"),
        ]
        for value, status, err in cases:
            with self.subTest(ARRAYS_BACKEND=value):
                self.assertEqual(run_alone(dict(compositor.env, ARRAYS_BACKEND=value)), (status, err))
        with self.subTest(ARRAYS_BACKEND="terminal"):
            status, err = run_alone(dict(compositor.env, ARRAYS_BACKEND="terminal"))
            self.assertEqual(status, 1)
            self.assertIn("(ARRAYS_BACKEND is terminal)", err)
            self.assertNotIn("Wayland", err)
        with self.subTest(ARRAYS_BACKEND="wayland"):
            program = Program(self, compositor, env={"ARRAYS_BACKEND": "wayland"})
            compositor.window("Form1")
            self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    unittest.main()
