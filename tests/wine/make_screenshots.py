"""Screenshots of arrays.exe under Wine: the main window and a message, each with the caption
and frame Wine draws for it. Run inside a Wine session (scripts/screenshots.sh does).
Usage: make_screenshots.py OUTPUT-DIR"""
import os
import subprocess
import sys
import time

from harness.wine import WineDesktop, WineProgram


def crop(desktop, path, x, y, w, h):
    desktop.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)


def main(output):
    os.makedirs(output, exist_ok=True)
    desktop = WineDesktop()
    program = WineProgram(desktop)
    try:
        time.sleep(0.5)  # drawn
        x, y, w, h = program.main_window()["window"]
        crop(desktop, os.path.join(output, "windows-main-window.png"), x, y, w, h)
        program.click(69, 28)
        program.wait_message()
        time.sleep(0.5)
        x, y, w, h = program.message_window()["window"]
        crop(desktop, os.path.join(output, "windows-message.png"), x, y, w, h)
    finally:
        program.kill()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/screenshots")
