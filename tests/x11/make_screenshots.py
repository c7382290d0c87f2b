"""Screenshots of the main window and of a message, under Xvfb with a small window manager so
that the captions show: in the toolkit's colours, then in each high-contrast scheme a desktop
publishes through XSETTINGS (high-contrast-*.png, high-contrast-inverse-*.png).
Usage: make_screenshots.py OUTPUT-DIR"""
import os
import subprocess
import sys
import time

from harness.waiting import wait_until
from harness.x11 import Program, XServer
from test_high_contrast import SettingsManager, xsettings

HERE = os.path.dirname(os.path.abspath(__file__))


def crop(server, path, x, y, w, h):
    server.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)


def main(output):
    os.makedirs(output, exist_ok=True)
    server = XServer(dpi=120, width=1024, height=768)
    # In the C locale twm needs only the core fonts; a UTF-8 locale asks for a font of every
    # character set, and twm ends when one is missing.
    manager = subprocess.Popen(["twm", "-f", os.path.join(HERE, "twmrc")], env=dict(server.env, LC_ALL="C"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(0.5)  # twm takes over the screen
        root = server.root()
        for prefix, theme in [("", None), ("high-contrast-", "HighContrast"),
                              ("high-contrast-inverse-", "HighContrastInverse")]:
            settings = SettingsManager(server, xsettings({"Net/ThemeName": theme})) if theme else None
            program = Program(server)
            wait_until(lambda: manager.poll() is not None or server.parent(program.main) != root,
                       what="twm to frame the main window")
            if manager.poll() is not None:
                raise RuntimeError(f"twm ended: {manager.stderr.read().strip()}")
            time.sleep(0.5)  # the frame drawn
            x, y, w, h = server.geometry(program.main)
            frame_top = 24  # room for twm's title bar above the client area
            crop(server, os.path.join(output, prefix + "main-window.png"), x - 8, y - frame_top - 8, w + 16,
                 h + frame_top + 16)
            program.click("Button1")
            message = program.wait_message()
            time.sleep(0.5)
            mx, my, mw, mh = server.geometry(message)
            crop(server, os.path.join(output, prefix + "message.png"), mx - 8, my - frame_top - 8, mw + 16,
                 mh + frame_top + 16)
            program.kill()
            if settings:
                settings.stop()
    finally:
        manager.kill()
        server.stop()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/screenshots")
