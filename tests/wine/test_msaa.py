"""The real arrays.exe under Wine as a screen reader reads it: through the system's accessibility
API (Active Accessibility), with wininspect.exe, the small Windows program of the tests that asks
AccessibleObjectFromWindow and AccessibleChildren for the program's windows and hooks its window
events as a reader does. Wine 8 gives every standard control the client role and no default
action: roles and actions are left to real Windows (docs/windows.md)."""
import json
import os
import subprocess
import threading
import unittest

from harness.waiting import wait_until
from harness.wine import WINE_RUN, WineDesktop, WineProgram

WININSPECT = os.environ.get("WININSPECT", "")
ONE_D = "tablica:\n0 1 2 3 4 "
TWO_D = "tablica:\n0 1 2 \n1 2 3 \n"
STATE_SYSTEM_FOCUSED = 0x4
STATE_SYSTEM_FOCUSABLE = 0x100000
OBJID_WINDOW = 0
OBJID_CLIENT = -4


def crlf(text):
    return text.replace("\n", "\r\n")


def flatten(node):
    yield node
    for child in node["children"]:
        yield from flatten(child)


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()

    def start(self):
        program = WineProgram(self.desktop)
        self.addCleanup(program.kill)
        return program

    def tree(self, window_class):
        return json.loads(self.desktop.wine(WININSPECT, "accessible-tree", window_class))

    @staticmethod
    def place(window, child):
        """Where a control of `window` (as wininspect reports them) is on the screen."""
        left, top = window["client"][:2]
        x, y, w, h = child["rect"]
        return [left + x, top + y, w, h]

    def assert_focused(self, window_class, name):
        """`name` alone is focused among the window's accessible objects (and that window among
        the program's when `name` is its own)."""
        def right():
            tree = self.tree(window_class)
            return all(bool(node["state"] & STATE_SYSTEM_FOCUSED) == (node["name"] == name)
                       for node in flatten(tree) if node["name"])
        wait_until(right, what=lambda: f"{name!r} alone focused in {self.tree(window_class)}")


class MainWindow(AccessibilityTest):
    def test_the_window_and_buttons_by_name_at_their_places_the_focus_following_tab(self):
        program = self.start()
        window = program.main_window()
        tree = self.tree("arrays")
        self.assertEqual((tree["name"], tree["location"]), ("Form1", window["client"]))
        buttons = {child["name"]: child for child in tree["children"]}
        self.assertEqual(list(buttons), ["Button1", "Button2"])
        for control in window["children"]:
            with self.subTest(button=control["text"]):
                button = buttons[control["text"]]
                self.assertEqual(button["location"], self.place(window, control))
                self.assertTrue(button["state"] & STATE_SYSTEM_FOCUSABLE)
        self.assert_focused("arrays", "Button1")
        self.desktop.point_at(program.main)
        for key, focused in (("Tab", "Button2"), ("shift+Tab", "Button1"), ("Tab", "Button2")):
            with self.subTest(key=key):
                self.desktop.key(key)
                self.assert_focused("arrays", focused)


class Messages(AccessibilityTest):
    def test_each_message_its_title_text_and_ok_at_their_places(self):
        for button, texts in (("Button1", [ONE_D] * 3), ("Button2", [TWO_D])):
            with self.subTest(button=button):
                program = self.start()
                program.click(button)
                for text in texts:
                    x_window = program.wait_message()
                    window = program.message_window()
                    tree = self.tree("arrays message")
                    self.assertEqual((tree["name"], tree["location"]), ("arrays", window["client"]))
                    nodes = list(flatten(tree))
                    [shown] = [node for node in nodes if node.get("class") == "Static"]
                    self.assertEqual(shown["name"], crlf(text))
                    [ok] = [node for node in nodes if node["name"] == "OK"]
                    [ok_control] = [c for c in window["children"] if c["text"] == "OK"]
                    self.assertEqual(ok["location"], self.place(window, ok_control))
                    self.assert_focused("arrays message", "OK")  # OK has the keyboard, as a default button
                    program.dismiss(x_window)
                self.assertEqual(program.close(), 0)


class Events(AccessibilityTest):
    def test_a_hook_sees_the_message_created_and_the_focus_move_to_it(self):
        program = self.start()
        probe = subprocess.Popen([WINE_RUN, WININSPECT, "accessible-events", "120", "arrays message"], env=self.desktop.env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: probe.poll() is None and probe.kill())
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(probe.stdout), daemon=True)
        reader.start()
        wait_until(lambda: "ready\n" in lines, timeout=60, what="the event hook")
        program.click("Button2")
        program.dismiss(program.wait_message())
        probe.wait(timeout=60)  # it ends once the focus has left the message
        reader.join(timeout=10)
        heard = [json.loads(line) for line in lines if line.startswith("{")]
        seen = [(e["event"], e["class"], e["object"]) for e in heard]
        # Wine reports a window's creation to a hook in another process after the focus it took,
        # and no destruction: the order of the two, and the end, are for real Windows to show.
        self.assertIn(("create", "arrays message", OBJID_WINDOW), seen)
        self.assertIn(("create", "Button", OBJID_WINDOW), seen)
        [text] = [e for e in heard if e["event"] == "create" and e["class"] == "Static"]
        self.assertEqual(text["text"], crlf(TWO_D))
        # The focus moves into the message, onto its OK, and back to a button of the main window.
        focus = [(e["root"], e["class"], e["text"]) for e in heard if e["event"] == "focus" and e["object"] == OBJID_CLIENT]
        to_ok = focus.index(("arrays message", "Button", "OK"))
        self.assertTrue(any(root == "arrays" and kind == "Button" for root, kind, _ in focus[to_ok + 1:]),
                        f"the focus back on the main window: {focus}")


if __name__ == "__main__":
    unittest.main()
