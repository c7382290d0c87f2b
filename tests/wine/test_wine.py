"""The real arrays.exe under Wine: its commands, its windows, its keyboard, its failures, and the
file itself (resources, imports, size)."""
import collections
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import behaviours
from harness.behaviours import crlf
from harness.layout import scale
from harness.texts import ONE_D, TWO_D
from harness.waiting import wait_until
from harness.wine import ARRAYS_EXE, FAULT_APP, FAULT_FORM, WineDesktop, WineProgram, settle

WS_TABSTOP = 0x00010000
WS_OVERLAPPEDWINDOW = 0x00CF0000  # caption, system menu, sizing frame, minimise and maximise boxes
WS_VSCROLL = 0x00200000
BS_TYPEMASK = 0xF
BS_DEFPUSHBUTTON = 0x1
UISF_HIDEFOCUS = 0x1


def scaled(value, dpi, design=120):
    """value * dpi / design, rounded half away from zero, as the library scales sizes."""
    return scale(value, dpi, design)




class WineTest(unittest.TestCase):
    dpi = 120

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        cls.desktop.set_pixels_per_inch(cls.dpi)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.set_pixels_per_inch(120)

    def start(self, *args, **kwargs):
        program = WineProgram(self.desktop, *args, **kwargs)
        self.addCleanup(program.kill)
        return program

    def start_faults(self, *args):
        return self.start(FAULT_APP, args=args, form=FAULT_FORM, main_title=... if not args else None,
                          title="fault_app")

    def take(self, program, count):
        """Reads and dismisses `count` messages in turn, each read twice (behaviours.read_twice);
        returns the texts."""
        return behaviours.read_twice(self, program, count)


class Commands(WineTest):
    def test_a_message_is_centred_in_the_work_area_and_a_text_larger_than_it_scrolls(self):
        program = self.start()
        program.click("Button1")
        program.wait_message()
        desktop = self.desktop.inspect()
        [message] = program.message_windows()
        wx, wy, ww, wh = desktop["work_area"]
        x, y, w, h = message["window"]
        self.assertLessEqual(abs((x + w / 2) - (wx + ww / 2)), 1, message)
        self.assertLessEqual(abs((y + h / 2) - (wy + wh / 2)), 1, message)
        program.take_messages(3)

        faults = self.start(FAULT_APP, form=FAULT_FORM, title="fault_app")
        faults.click("LongText")
        faults.wait_message()
        [tall] = faults.message_windows()
        x, y, w, h = tall["window"]
        self.assertGreaterEqual(y, wy)
        self.assertLessEqual(y + h, wy + wh, "capped to the work area")
        [pane] = [c for c in tall["children"] if c["grandchildren"]]
        self.assertTrue(pane["style"] & WS_VSCROLL, "the text scrolls")
        expected = "".join(f"line {n}\n" for n in range(1, 61)) + "the end"
        self.assertEqual(faults.text_of(tall), crlf(expected))
        self.assertEqual(self.take(faults, 1), [expected])

    def test_a_word_wider_than_the_screen_is_broken_across_lines_and_kept_whole(self):
        program = self.start(FAULT_APP, form=FAULT_FORM, title="fault_app")
        program.click("ThrowException")  # a one-line message first, for the height of a line
        line = program.message_window()
        [one_line] = [inner for child in line["children"] for inner in child["grandchildren"]]
        self.take(program, 1)
        program.click("WideText")
        wide = program.message_window()
        wx, _, ww, _ = self.desktop.inspect()["work_area"]
        x, _, w, _ = wide["window"]
        self.assertGreaterEqual(x, wx)
        self.assertLessEqual(x + w, wx + ww, "no wider than the work area")
        [text] = [inner for child in wide["children"] for inner in child["grandchildren"]]
        self.assertGreaterEqual(text["rect"][3], 3 * one_line["rect"][3], "the word takes several lines")
        word = "".join(chr(ord("a") + i % 26) for i in range(400))
        self.assertEqual(self.take(program, 1), [f"wide: {word} end"])

    def test_the_title_is_the_file_name_cut_at_its_first_dot_in_lower_case_after_the_first_letter(self):
        folder = tempfile.mkdtemp(prefix="arrays-title-")
        self.addCleanup(shutil.rmtree, folder)
        renamed = os.path.join(folder, "ARRAYS.Copy.exe")
        shutil.copy(ARRAYS_EXE, renamed)
        program = self.start(renamed, title="Arrays", window_class="arrays")
        program.click("Button2")
        self.assertEqual(self.take(program, 1), [TWO_D])


class Behaviours(behaviours.Behaviours, WineTest):
    """What every driver checks alike (harness/behaviours.py), on arrays.exe under Wine."""

    def session(self, faults=False, args=()):
        return behaviours.WineSession.started(self, self.start_faults(*args) if faults else self.start())


def text_rows(desktop, area):
    """The rows of the screen's `area` (x, y, w, h) that hold anything but its background (its
    most common colour): where lines of text are drawn."""
    x, y, w, h = area
    picture = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                              "ppm:-"], env=desktop.env, capture_output=True, timeout=20, check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", picture)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = picture[header.end():]
    colours = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3))
    background = colours.most_common(1)[0][0]
    row_bytes = 3 * width
    return [row for row in range(height)
            if any(pixels[row * row_bytes + i:row * row_bytes + i + 3] != background for i in range(0, row_bytes, 3))]


def xpm_pixels(path):
    """The icon's pixels as 0xAARRGGBB, from the XPM source (the same rule as the library's)."""
    with open(path) as source:
        strings = re.findall(r'"([^"]*)"', re.sub(r"/\*.*?\*/", "", source.read(), flags=re.S))
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + colours]:
        key, value = line[:per_pixel], line[per_pixel:].split()[1]
        palette[key] = 0 if value.lower() == "none" else 0xFF000000 | int(value[1:], 16)
    rows = strings[1 + colours:1 + colours + height]
    return width, height, [palette[row[i:i + per_pixel]] for row in rows for i in range(0, width * per_pixel, per_pixel)]


class Window(WineTest):
    def test_main_window_geometry_captions_controls_and_tab_order(self):
        program = self.start()
        main = program.main_window()
        self.assertEqual(main["text"], "Form1")
        self.assertEqual(main["style"] & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW,
                         "resizable, minimisable and maximisable, with a close box")
        self.assertEqual(main["window"], [200, 123, 435, 300],
                         "the whole window, frame included, at the form's Left and Top, at 120 pixels per inch")
        wx, wy, ww, wh = main["window"]
        cx, cy, cw, ch = main["client"]
        self.assertTrue(wx < cx and wy < cy and cx + cw < wx + ww and cy + ch < wy + wh,
                        f"the client area {main['client']} is what the frame leaves of the window")
        # Wine's X window is the whole window, where Windows puts it.
        self.assertEqual(list(self.desktop.geometry(program.main)), main["window"])
        self.assertEqual([(c["class"].lower(), c["text"], c["rect"]) for c in main["children"]],
                         [("button", "Button1", [32, 16, 75, 25]), ("button", "Button2", [120, 16, 75, 25])])
        self.assertTrue(all(c["style"] & WS_TABSTOP for c in main["children"]))
        # The buttons are where the description puts them: a click just outside does nothing.
        for x, y in [(30, 28), (110, 28), (69, 14), (69, 43)]:
            program.click(x, y)
        program.assert_no_message()
        program.click(33, 17)
        self.take(program, 3)
        program.click(194, 40)
        self.take(program, 1)

    def test_the_window_icon_is_mainicon_32_by_32_in_at_most_16_colours(self):
        program = self.start()
        numbers = [int(v) for v in re.findall(r"-?\d+", self.desktop.property(program.main, "_NET_WM_ICON", numbers=True))]
        images = {}
        while numbers:
            width, height = numbers[0], numbers[1]
            images[(width, height)] = [v & 0xFFFFFFFF for v in numbers[2:2 + width * height]]
            numbers = numbers[2 + width * height:]
        self.assertIn((32, 32), images, "an image of 32 by 32, the resource's own size")
        width, height, pixels = xpm_pixels(os.environ["ARRAYS_XPM"])
        self.assertEqual((width, height), (32, 32))
        self.assertLessEqual(len(set(images[(32, 32)])), 16)
        self.assertEqual(images[(32, 32)], pixels, "the window shows MAINICON, the picture of the XPM")


class WindowAt96(WineTest):
    dpi = 96

    def test_sizes_follow_the_screen_density(self):
        program = self.start()
        main = program.main_window()
        self.assertEqual(main["window"], [200, 123, 348, 240], "the whole window, frame included")
        self.assertEqual([c["rect"] for c in main["children"]], [[26, 13, 60, 20], [96, 13, 60, 20]])
        # Button2 at (96, 13), 60 by 20: both corners inside, just outside nothing.
        program.click(95, 22)
        program.assert_no_message()
        program.click(97, 14)
        self.take(program, 1)
        program.click(155, 32)
        self.take(program, 1)


class Densities(WineTest):
    """The main window at densities from 96 to 480 pixels per inch: the window as a whole, its
    buttons and their captions scale from the description's 120; a broken setting counts as 96."""

    def window_at(self, dpi):
        """The main window of a program started at `dpi`, and its buttons' fonts; the program is
        ended again."""
        self.desktop.set_pixels_per_inch(dpi)
        program = self.start()
        try:
            main = program.main_window()
            [window] = [w for w in self.desktop.fonts("arrays") if w["hwnd"] == main["hwnd"]]
            return main, [(c["text"], c["font"]) for c in window["controls"]]
        finally:
            program.kill()
            wait_until(lambda: not self.desktop.windows_of_class("arrays"), what="the program's window to go")

    def test_the_window_its_buttons_and_their_captions_scale_with_the_density(self):
        for dpi in (96, 120, 144, 192, 288, 480):
            main, fonts = self.window_at(dpi)
            wx, wy, ww, wh = self.desktop.inspect()["work_area"]
            x, y, w, h = main["window"]
            with self.subTest(dpi=dpi, part="window"):
                self.assertEqual((w, h), (min(scaled(435, dpi), ww), min(scaled(300, dpi), wh)),
                                 "the description's size, the frame included, no larger than the work area")
                self.assertTrue(wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh, main["window"])
                self.assertEqual([c["rect"] for c in main["children"]],
                                 [[scaled(left, dpi), scaled(16, dpi), scaled(75, dpi), scaled(25, dpi)]
                                  for left in (32, 120)])
            with self.subTest(dpi=dpi, part="captions"):
                self.assertEqual([text for text, _ in fonts], ["Button1", "Button2"])
                for text, font in fonts:
                    self.assertTrue(font["has_font"], f"{text} has the description's font")
                    self.assertEqual(font["character_height"], scaled(13, dpi),
                                     f"{text}'s captions are the description's 13 pixels at 120, scaled: {font}")
                    self.assertTrue(font["face"] == "MS Sans Serif" or font["outline"],
                                    f"{text}: the face named, or an outline face in its stead: {font}")

    def test_a_density_outside_72_to_480_counts_as_96(self):
        for dpi in (1, 0xFFFFFFFF):
            with self.subTest(dpi=dpi):
                main, fonts = self.window_at(dpi)
                self.assertEqual(main["window"], [200, 123, 348, 240])
                self.assertEqual([c["rect"] for c in main["children"]], [[26, 13, 60, 20], [96, 13, 60, 20]])
                self.assertEqual([font["character_height"] for _, font in fonts], [10, 10])


class Message(WineTest):
    def text_control(self, program):
        [message] = wait_until(lambda: program.message_windows(), what="a message window")
        [text] = [inner for child in message["children"] for inner in child["grandchildren"]]
        return message, text

    def test_a_trailing_line_break_adds_no_line_and_the_text_stays_exact(self):
        program = self.start()
        program.click("Button1")
        _, two_lines = self.text_control(program)  # "tablica:\n0 1 2 3 4 "
        self.assertEqual(self.take(program, 3), [ONE_D] * 3)
        program.click("Button2")
        message, three_lines = self.text_control(program)  # "tablica:\n0 1 2 \n1 2 3 \n"
        line = two_lines["rect"][3] / 2
        self.assertEqual(three_lines["rect"][3], 3 * line, "three lines, no empty fourth one")
        [ok] = [c for c in message["children"] if c["class"].lower() == "button"]
        [pane] = [c for c in message["children"] if c["grandchildren"]]
        self.assertLess(ok["rect"][1] - (pane["rect"][1] + pane["rect"][3]), line, "no blank line's gap above OK")
        self.assertEqual(self.take(program, 1), [TWO_D], "the copied text still ends in its line break")

    def test_ok_has_the_focus_and_shows_it_as_a_default_button(self):
        # Wine's settings show keyboard cues (UserPreferencesMask), so OK's focus rectangle
        # shows from the start; Tab leaves the focus where it is.
        program = self.start()
        program.click("Button1")
        message, _ = self.text_control(program)
        ok = self.ok_of(program)
        self.assertEqual(ok["style"] & BS_TYPEMASK, BS_DEFPUSHBUTTON, "OK is drawn as the default button")
        wait_until(lambda: program.message_windows()[0]["focus"] == ok["hwnd"], what="the focus on OK")
        self.assertFalse(self.ok_of(program)["uistate"] & UISF_HIDEFOCUS, "OK's focus rectangle shows")
        self.desktop.point_at(program.x_window_of(message))
        self.desktop.key("Tab")
        settle()
        self.assertEqual(program.message_windows()[0]["focus"], ok["hwnd"], "Tab leaves the focus on OK")
        self.assertFalse(self.ok_of(program)["uistate"] & UISF_HIDEFOCUS, "OK's focus rectangle shows")
        self.desktop.key("Return")
        self.assertEqual(self.take(program, 2), [ONE_D] * 2)

    def test_a_text_taller_than_a_window_can_be_shows_every_line_to_its_end(self):
        # 5000 lines are some 80000 pixels at this density: a window is at most 32767 tall.
        count = 5000
        program = self.start(FAULT_APP, args=[f"lines={count}"], form=FAULT_FORM, title="fault_app")
        program.click("LongText")
        shown = program.wait_message()
        message, text = self.text_control(program)
        expected = "".join(f"line {n}\n" for n in range(1, count + 1)) + "the end"
        self.assertEqual(program.text_of(message), crlf(expected))
        [pane] = [c for c in message["children"] if c["grandchildren"]]
        self.assertTrue(pane["style"] & WS_VSCROLL, "the text scrolls")
        cx, cy, _, _ = message["client"]
        px, py, _, ph = pane["rect"]
        area = (cx + px, cy + py, text["rect"][2], ph)  # the text's column of the pane, on the screen
        self.assertGreater(len(text_rows(self.desktop, area)), 10, "the first page shows its lines")
        self.desktop.point_at(shown)
        for key, where in [("End", "the end"), ("Prior", "a page above the end")]:
            with self.subTest(scrolled_to=where):
                self.desktop.key(key)
                settle()
                self.assertGreater(len(text_rows(self.desktop, area)), 10, f"{where} shows lines, not blank")
        self.assertEqual(program.read_message(shown), expected)
        program.dismiss(shown)

    @staticmethod
    def ok_of(program):
        [message] = program.message_windows()
        [ok] = [c for c in message["children"] if c["class"].lower() == "button"]
        return ok


class Faults(WineTest):
    def assert_error_box(self, program, text):
        self.assertEqual(behaviours.WineSession(self, program).take_error(), text)

    def test_a_main_window_that_cannot_be_made_says_why_and_never_success(self):
        # A hook refuses the window, as software that watches windows can: with an error, whose
        # system text the line carries, or with none, as such refusals most often leave it.
        for code, text in [(None, 'Cannot create the window "Faults" for a reason the system did not give.'),
                           (5, 'Cannot create the window "Faults": Access denied.')]:
            with self.subTest(error=code):
                program = self.start_faults("refuse-window" if code is None else f"refuse-window={code}")
                self.assert_error_box(program, text)
                self.assertEqual(program.wait(), 1)

    def test_when_even_the_error_box_has_no_memory_the_system_message_box_says_it(self):
        program = self.start_faults()
        program.click("FailTwice")
        # The system's own box, its dialog class "#32770": not the program's error box.
        box = wait_until(lambda: [w for w in self.desktop.inspect()["windows"] if w["class"] == "#32770"],
                         what="the system message box")[0]
        self.assertEqual(box["text"], "fault_app")
        self.assertIn("Out of memory.", [c["text"] for c in box["children"]])
        self.assertEqual(program.message_windows(), [])
        self.desktop.key("Return")
        wait_until(lambda: not [w for w in self.desktop.inspect()["windows"] if w["class"] == "#32770"],
                   what="the system message box to close")
        program.click("ThrowStandard")  # the loop goes on
        self.assert_error_box(program, "A standard failure.")
        self.assertEqual(program.close(), 0)


class InformationOptions(WineTest):
    """`/?` and `--help` show the usage, `--version` the version, in a message box of the
    system's, before any window of the program's; closed, the program ends with status 0."""

    def test_each_shows_its_text_in_a_message_box_and_the_program_ends_with_status_0(self):
        version = f"arrays {os.environ['ARRAYS_VERSION']}"
        for args, starts in [(["/?"], "Usage: arrays [--help | --version]"), (["--help"], "Usage: arrays [--help | --version]"),
                             (["--version"], version), (["-x", "/?"], "Usage: arrays [--help | --version]")]:
            with self.subTest(args=args):
                program = self.start(args=args, main_title=None)
                box = wait_until(lambda: [w for w in self.desktop.inspect()["windows"] if w["class"] == "#32770"],
                                 what="the message box")[0]
                self.assertEqual(box["text"], "arrays")
                texts = [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]
                self.assertEqual(len(texts), 1, box)
                self.assertTrue(texts[0].startswith(starts), texts[0])
                self.assertEqual(self.desktop.windows_of_class("arrays"), [], "no window of the program's own")
                self.desktop.key("Return")
                self.assertEqual(program.wait(), 0)


class TheFile(WineTest):
    """arrays.exe itself: what a Windows user downloads."""

    SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "uxtheme.dll", "msvcrt.dll"}

    def test_a_static_gui_program_under_1_mib_that_imports_only_system_dlls(self):
        dump = subprocess.run([os.environ["OBJDUMP"], "-p", ARRAYS_EXE], capture_output=True, text=True,
                              check=True).stdout
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertTrue(imports, "no import table found")
        self.assertLessEqual(imports, self.SYSTEM_DLLS, "a DLL that is not part of Windows")
        self.assertIn("(Windows GUI)", dump, "the GUI subsystem: no console window")
        self.assertIn("file format pei-i386", dump, "a 32-bit program")
        self.assertNotIn(".debug", subprocess.run([os.environ["OBJDUMP"], "-h", ARRAYS_EXE], capture_output=True,
                                                  text=True, check=True).stdout, "stripped")
        self.assertLess(os.path.getsize(ARRAYS_EXE), 1 << 20)

    def test_its_resources_are_the_icon_the_version_and_the_manifest(self):
        resources = self.desktop.resources(ARRAYS_EXE)
        self.assertEqual(list(resources["icon_groups"]), ["MAINICON"])
        images = resources["icon_groups"]["MAINICON"]
        # Every size Windows draws the icon at, each in 16 colours with its AND mask.
        self.assertEqual([image["width"] for image in images], [16, 24, 32, 48, 64, 128, 256])
        for image in images:
            size = image["width"]
            self.assertEqual((image["height"], image["colours"], image["bits"]), (size, 16, 4))
            self.assertEqual((image["dib_bits"], image["dib_rows"]), (4, 2 * size), "4 bits per pixel, and the mask's rows")
            # Header, palette of 16, colour rows and mask rows, each padded to 4 bytes.
            self.assertEqual(image["bytes"], 40 + 16 * 4 + size * ((size * 4 + 31) // 32 * 4) + size * ((size + 31) // 32 * 4))
        version = resources["version"]
        self.assertEqual(version["ProductName"], "arrays")
        self.assertEqual(version["ProductVersion"], os.environ["ARRAYS_VERSION"])
        self.assertEqual(version["FileVersion"], os.environ["ARRAYS_VERSION"])
        self.assertEqual(version["OriginalFilename"], "arrays.exe")
        self.assertEqual(version["CompanyName"], "arrays developers")
        self.assertEqual(version["LegalCopyright"], "© " + os.environ["ARRAYS_COPYRIGHT"], "as setup's version information says")
        self.assertEqual(version["FileDescription"], "arrays", "the name Task Manager and the elevation prompt show")
        manifest = resources["manifest"]
        for needed in ['name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                       ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                       'level="asInvoker"',
                       "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                       "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]:
            self.assertIn(needed, re.sub(r"\s+", " ", manifest))


if __name__ == "__main__":
    unittest.main()
