"""Screenshots of arrays.exe under Wine: the main window and a message, each with the caption
and frame Wine draws for it, at 120 pixels per inch (the description's own density) and at 96
and 192, and at 120 in the black high-contrast scheme. Run inside a Wine session (scripts/screenshots.sh does).
Usage: make_screenshots.py OUTPUT-DIR"""
import os
import sys
import time

from harness.waiting import wait_until
from harness.wine import WineDesktop, WineProgram
from schemes import SCHEMES, set_before_start

# The density, and what the file names say of it.
DENSITIES = [(120, ""), (96, "-96dpi"), (192, "-192dpi")]


def crop(desktop, path, x, y, w, h):
    desktop.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)


def shoot(desktop, output, suffix):
    """The main window, and the first message of Button1, of a program started now."""
    program = WineProgram(desktop)
    try:
        time.sleep(0.5)  # drawn
        x, y, w, h = program.main_window()["window"]
        crop(desktop, os.path.join(output, f"windows-main-window{suffix}.png"), x, y, w, h)
        program.click("Button1")
        program.wait_message()
        time.sleep(0.5)
        x, y, w, h = program.message_window()["window"]
        crop(desktop, os.path.join(output, f"windows-message{suffix}.png"), x, y, w, h)
    finally:
        program.kill()
    wait_until(lambda: not desktop.windows_of_class("arrays"), what="the program's window to go")


def main(output):
    os.makedirs(output, exist_ok=True)
    desktop = WineDesktop()
    try:
        for dpi, suffix in DENSITIES:
            desktop.set_pixels_per_inch(dpi)
            shoot(desktop, output, suffix)
    finally:
        desktop.set_pixels_per_inch(120)
    # Last: the session keeps the scheme.
    set_before_start(desktop, SCHEMES["black"])
    shoot(desktop, output, "-high-contrast")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/screenshots")
