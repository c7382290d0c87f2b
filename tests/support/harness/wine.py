"""Windows programs under Wine, driven from outside as on X11.

The Wine session (scripts/wine-session.sh) provides the prefix, the X server (DISPLAY) and the
persistent wineserver; Wine's windows are X windows on that server, each the whole window with
the caption and frame Wine draws (there is no window manager), so clicks and keys go
through XTest with xdotool as for the Linux programs, and the X CLIPBOARD selection mirrors the
Windows clipboard. What only Windows knows (window classes, window texts, owners, the keyboard
focus, the clipboard's own text) is read by wininspect.exe, a small Windows program of the tests
that reads other programs' windows as accessibility tools do.
"""
import json
import os
import subprocess
import time

from harness.layout import FAULT_FORM, UNIT1
from harness.programs import SOURCE_DIR
from harness.waiting import DEADLINE, wait_until
from harness.x11 import Program, XDisplay

BUILD_DIR = os.environ.get("ARRAYS_WINDOWS_BUILD_DIR", os.path.join(SOURCE_DIR, "build-windows"))
WINE_RUN = os.environ.get("WINE_RUN", os.path.join(SOURCE_DIR, "scripts", "wine-run.sh"))
ARRAYS_EXE = os.environ.get("ARRAYS_EXE", os.path.join(BUILD_DIR, "bin", "arrays.exe"))
FAULT_APP = os.environ.get("FAULT_APP", os.path.join(BUILD_DIR, "bin", "fault_app.exe"))
WININSPECT = os.environ.get("WININSPECT", os.path.join(BUILD_DIR, "bin", "wininspect.exe"))


class WineDesktop(XDisplay):
    """The session's X display, and the Windows desktop Wine shows on it."""

    def __init__(self):
        if "DISPLAY" not in os.environ or "WINEPREFIX" not in os.environ:
            raise RuntimeError("no Wine session: run the tests with scripts/wine-session.sh BUILD-DIR ctest ...")
        super().__init__(os.environ["DISPLAY"], dpi=120)

    def wine(self, *command, check=True):
        result = subprocess.run([WINE_RUN, *command], env=self.env, capture_output=True, text=True, timeout=60,
                                stdin=subprocess.DEVNULL)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command} failed with status {result.returncode}: {result.stderr}")
        return result.stdout

    def inspect(self):
        """The work area and every visible top-level window, as wininspect reports them."""
        return json.loads(self.wine(WININSPECT, "windows"))

    def windows_of_class(self, window_class):
        return [w for w in self.inspect()["windows"] if w["class"] == window_class]

    def fonts(self, window_class):
        """The font of every control of each visible window of `window_class`, as Windows
        realised it inside the program: [{"hwnd", "controls": [{"class", "text", "font":
        {"face", "character_height", "cell_height", "external_leading", "outline", "has_font",
        "advances": of " " to "~"}}]}]."""
        return json.loads(self.wine(WININSPECT, "fonts", window_class))

    def set_clipboard(self, text):
        """Puts `text` on the X clipboard, and returns once Wine has taken it into the Windows
        clipboard too: Wine does that a moment after the X clipboard changes owner, and a copy
        the program made before it would be overwritten by it (on a busy machine, a Ctrl+C's
        text was lost so)."""
        super().set_clipboard(text)
        wait_until(lambda: self.windows_clipboard() == text, what=f"Wine to take {text!r} into the Windows clipboard")

    def windows_clipboard(self):
        """The Windows clipboard's own text (CF_UNICODETEXT), before any translation for X."""
        return json.loads(self.wine(WININSPECT, "clipboard"))

    def resources(self, path):
        return json.loads(self.wine(WININSPECT, "resources", path))

    def set_pixels_per_inch(self, dpi):
        """LogPixels in the prefix's registry: what programs started from now on see."""
        self.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                  "/d", str(dpi), "/f")
        self.dpi = dpi


class WineProgram(Program):
    """A Windows program of the build, started under Wine in the session.

    `window_class` is the class of its main window, its title in lower case; its messages are of
    the class "<window_class> message".
    """

    # What a Windows program leaves behind once it ends is Wine's (its services and desktop, which
    # the session's other programs share): not ended with it.
    END_GROUP = False

    def __init__(self, desktop, exe=ARRAYS_EXE, args=(), form=UNIT1, main_title=..., title="arrays",
                 window_class=None):
        self.window_class = window_class or title.lower()
        self.main_frame = None
        # Generous deadlines: the first program of a fresh prefix builds Wine's font cache, and
        # the machine may be busy. Waiting ends as soon as the window is there.
        super().__init__(desktop, WINE_RUN, (exe, *args), form=form, main_title=main_title, title=title,
                         main_timeout=30.0)

    def wait_message(self, timeout=DEADLINE):
        return super().wait_message(timeout)

    def click(self, x_or_button, y=None, window=None):
        """A click on a button of the main window by its name, or at (x, y) of the client area of
        `window` (the main window by default), as Windows measures it. Wine draws the caption and
        frame itself, inside the X window, so the client area starts that far in."""
        if y is None:
            x, y = self.button(x_or_button).centre
        else:
            x = x_or_button
        if window is None:
            if self.main_frame is None:  # the frame's size stays: read once
                self.main_frame = self.frame_of(self.main_window())
            target, (left, top) = self.main, self.main_frame
        else:
            target, (left, top) = self.x_window_of(window), self.frame_of(window)
        self.server.click(target, left + x, top + y)

    @staticmethod
    def frame_of(info):
        """Where the client area starts inside the window."""
        return info["client"][0] - info["window"][0], info["client"][1] - info["window"][1]

    def x_window_of(self, info):
        """The X window Wine shows a Windows window in: the one with its caption and its place."""
        for candidate in self.server.windows(info["text"]):
            if list(self.server.geometry(candidate)) == info["window"]:
                return candidate
        raise AssertionError(f"no X window for {info['class']!r} {info['text']!r} at {info['window']}")

    def main_window(self):
        """What Windows knows of the main window."""
        return wait_until(lambda: (self.server.windows_of_class(self.window_class) or [None])[0],
                          what=f"a window of class {self.window_class!r}")

    def message_windows(self):
        return self.server.windows_of_class(self.window_class + " message")

    def wait_message_active(self):
        """Returns once Windows has made the open message the active window. Wine activates a
        window a moment after it is mapped, and keys typed before that go to the main window,
        which takes none while the message is open: on a busy machine a Ctrl+C was lost so."""
        wait_until(lambda: any(message["foreground"] for message in self.message_windows()),
                   what="the message to be the active window")

    def read_message(self, window):
        self.wait_message_active()
        return super().read_message(window)

    def message_window(self):
        return wait_until(lambda: (self.message_windows() or [None])[0], what="a message window")

    @staticmethod
    def text_of(window):
        """The message's text: the window text of its static control."""
        statics = [inner for child in window["children"] for inner in child["grandchildren"]
                   if inner["class"].lower() == "static"]
        if len(statics) != 1:
            raise AssertionError(f"expected one text control in the message, found {statics}")
        return statics[0]["text"]

    def wait(self, timeout=DEADLINE):
        return super().wait(timeout)


def settle(seconds=0.4):
    """Time for input that should change nothing to have been handled, before checking so."""
    time.sleep(seconds)
