"""The program on a real Wayland compositor, headless: its window and messages, the keyboard and
the pointer, the close request, a compositor that goes away, the choice of backend and its
fallbacks, and sharp pictures at scale 2."""
import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import processes
from harness.programs import ARRAYS, FAULT_APP, SOURCE_DIR
from harness.x11 import XServer
from harness.waiting import wait_until
from harness.texts import ONE_D, TWO_D
from harness.wayland import (KEY_C, KEY_ENTER, KEY_ESCAPE, KEY_INSERT, KEY_SPACE, KEY_TAB, Compositor, Input,
                             Program, base_environment)

# Form1 at the compositor's 96 logical pixels per inch: 435 by 300 at its own 120.
FORM_SIZE = (348, 240)
# Button1 and Button2's centres in the window, in logical pixels (26 + 60 / 2, 13 + 20 / 2 ...).
BUTTON1, BUTTON2 = (56, 23), (126, 23)


def pixels(path, x, y, width, height):
    """The RGB bytes of a part of a picture, row by row."""
    return subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=30).stdout


class WaylandCase(unittest.TestCase):
    def start(self, scale=1):
        self.compositor = Compositor(self, scale=scale)
        self.input = Input(self, self.compositor)
        self.program = Program(self, self.compositor)
        self.main = self.compositor.window("Form1")
        return self.main

    def message(self):
        return self.compositor.window("arrays")

    def no_message(self):
        wait_until(lambda: not any(w["title"] == "arrays" for w in self.compositor.windows()),
                   what="the message to go")

    def message_id(self):
        """The sway id of the message shown: each message is a window of its own."""
        return self.message()["id"]

    def dismiss_and_wait_next(self, key, previous_id):
        self.input.key(key)
        wait_until(lambda: all(w["title"] != "arrays" or w["id"] != previous_id for w in self.compositor.windows()),
                   what="the message to be dismissed")


class TestWindow(WaylandCase):
    def test_the_main_window_is_the_forms_size_with_the_desktop_entrys_app_id(self):
        main = self.start()
        self.assertEqual((main["width"], main["height"]), FORM_SIZE)
        # The desktop entry's id, by which the compositor finds the program's name and icon.
        self.assertEqual(main["app_id"], "io.github.arrays")
        self.assertTrue(os.path.exists(os.path.join(SOURCE_DIR, "packaging", "linux", main["app_id"] + ".desktop.in")))
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "window.png"))
        # The buttons are drawn at their places: darker border pixels among the grey.
        row = pixels(shot, main["x"] + 26, main["y"] + BUTTON1[1], 60, 1)
        self.assertTrue(any(value < 0x80 for value in row), "no button border where Button1 should be")
        background = pixels(shot, main["x"] + 10, main["y"] + 100, 10, 10)
        self.assertEqual(set(background), {0xbf}, "the window's grey")

    def test_button1s_three_messages_are_dismissed_with_enter_space_and_escape(self):
        self.start()
        self.input.key(KEY_ENTER)  # Button1 has the focus at start
        for key in (KEY_ENTER, KEY_SPACE, KEY_ESCAPE):
            shown = self.message_id()
            self.assertTrue(next(w for w in self.compositor.windows() if w["title"] == "arrays")["focused"],
                            "the message takes the keyboard")
            self.dismiss_and_wait_next(key, shown)
        self.no_message()
        self.assertIsNone(self.program.process.poll())

    def test_tab_and_shift_tab_move_the_focus_between_the_buttons(self):
        self.start()
        self.input.key(KEY_TAB)
        self.input.key(KEY_SPACE)
        button2_message = self.message()
        self.input.key(KEY_ENTER)
        self.no_message()
        self.input.key(KEY_TAB, shift=True)
        self.input.key(KEY_ENTER)
        button1_message = self.message()
        # Button2's message shows a table of two rows, Button1's one row.
        self.assertGreater(button2_message["height"], button1_message["height"])

    def test_button2_by_a_click_and_its_message_closed_by_a_click_on_ok(self):
        main = self.start()
        self.input.click(main["x"] + BUTTON2[0], main["y"] + BUTTON2[1])
        message = self.message()
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "message.png"))
        text = pixels(shot, message["x"] + 12, message["y"] + 12, message["width"] - 24, 40)
        self.assertTrue(any(value < 0x40 for value in text), "the message's text")
        # OK: 88 by 28, centred, 12 above the foot.
        self.input.click(message["x"] + message["width"] // 2, message["y"] + message["height"] - 12 - 14)
        self.no_message()

    def test_a_key_held_as_a_message_opens_does_not_dismiss_it(self):
        self.start()
        self.input.send(f"down {KEY_ENTER}")
        shown = self.message_id()
        time.sleep(1.0)  # past the compositor's repeat delay: repeats come as presses
        self.assertEqual(self.message_id(), shown)
        self.input.send(f"up {KEY_ENTER}")
        self.assertEqual(self.message_id(), shown)
        self.dismiss_and_wait_next(KEY_ENTER, shown)
        self.message_id()  # the second of Button1's three


    def test_ctrl_c_and_ctrl_insert_copy_the_message_and_leave_it_open(self):
        self.start()
        self.input.key(KEY_TAB)
        self.input.key(KEY_ENTER)
        shown = self.message_id()
        self.input.key(KEY_C, control=True)
        wait_until(lambda: self.compositor.clipboard() == TWO_D,
                   what=lambda: f"Button2's text in the clipboard (it holds {self.compositor.clipboard()!r})")
        self.dismiss_and_wait_next(KEY_ENTER, shown)
        self.input.key(KEY_TAB, shift=True)
        self.input.key(KEY_ENTER)
        shown = self.message_id()
        self.input.key(KEY_INSERT, control=True)
        wait_until(lambda: self.compositor.clipboard() == ONE_D,
                   what=lambda: f"Button1's text in the clipboard (it holds {self.compositor.clipboard()!r})")
        self.assertEqual(self.message_id(), shown, "copying dismisses nothing")


    def test_an_error_shows_the_stop_mark_beside_its_text(self):
        self.compositor = Compositor(self)
        self.input = Input(self, self.compositor)
        self.program = Program(self, self.compositor, binary=FAULT_APP)
        faults = self.compositor.window("Faults")
        self.input.click(faults["x"] + 40, faults["y"] + 20)  # "Exception", 80 by 40 at the corner
        error = self.compositor.window("fault_app")
        shot = self.compositor.screenshot(os.path.join(self.compositor.folder, "error.png"))
        mark = pixels(shot, error["x"] + 12, error["y"] + 12, 32, 32)  # the mark: 32 by 32 inside the margin
        red = sum(1 for i in range(0, len(mark), 3) if mark[i] > 0xe0 and mark[i + 1] < 0x40 and mark[i + 2] < 0x40)
        self.assertGreater(red, 32 * 32 // 2, "the red disc")
        self.input.key(KEY_ENTER)
        wait_until(lambda: not any(w["title"] == "fault_app" for w in self.compositor.windows()),
                   what="the error to go")


class TestEnding(WaylandCase):
    def test_the_close_request_ends_the_program_with_or_without_a_message_open(self):
        for with_message in (False, True):
            with self.subTest(with_message=with_message):
                self.start()
                if with_message:
                    self.input.key(KEY_ENTER)
                    self.message()
                self.compositor.command('[title="^Form1$"] kill')
                status, err = self.program.finish()
                self.assertEqual((status, err), (0, ""))
                self.doCleanups()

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

    # Button1 and Button2 with their captions, in logical pixels of the window.
    BUTTONS = (26, 13, 130, 20)

    def doubled_in_buttons(self, shot, main):
        x, y, width, height = self.BUTTONS
        return doubled_pixels(shot, (main["x"] + x) * 2, (main["y"] + y) * 2, width * 2, height * 2)

    def sharp_enough(self, differing):
        # Drawn at scale 2, the captions and borders differ from their doubled copy in about a
        # tenth of the pixels; enlarged by the compositor, in none.
        _, _, width, height = self.BUTTONS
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
