"""The program where its surroundings are odd or hostile: closed standard descriptors, a display
that never answers, X protocol errors, bad screen densities, small screens, odd file names, and
no window manager to hand the keyboard over."""
import os
import shutil
import subprocess
import tempfile
import unittest

from xharness import ARRAYS, X_CLOSE, Program, XServer, wait_until

X_DESTROY = os.environ.get("X_DESTROY", "../../build/tests/x_destroy")
ONE_D = "tablica:\n0 1 2 3 4 "
TWO_D = "tablica:\n0 1 2 \n1 2 3 \n"


def attach(server, process, main_title="Form1", title="arrays"):
    """A Program for a process started here rather than by Program itself."""
    program = Program.__new__(Program)
    program.server, program.process, program.main_title, program.title = server, process, main_title, title
    program.main = wait_until(lambda: (server.windows(main_title) or [None])[0], what=f"the window {main_title!r}")
    return program


def compile_locale(test_class, name, source):
    """Compiles the locale `name` from `source` (UTF-8) into a folder of the class's own, so that
    nothing on the machine changes; returns that folder, for LOCPATH."""
    folder = tempfile.mkdtemp(prefix="arrays-locale-")
    test_class.addClassCleanup(shutil.rmtree, folder)
    subprocess.run(["localedef", "-i", source, "-f", "UTF-8", os.path.join(folder, name)],
                   check=False, capture_output=True, timeout=60)
    if not os.path.isdir(os.path.join(folder, name)):
        raise RuntimeError(f"localedef did not make the locale {name} from {source}")
    return folder


class ClosedStandardDescriptors(unittest.TestCase):
    """Started with 0, 1 or 2 closed, the program works as ever. The locale is one the C library
    has and Xlib does not know, so that the toolkit writes a warning on standard error at start."""

    @classmethod
    def setUpClass(cls):
        cls.locales = compile_locale(cls, "xx_XX.UTF-8", "en_US")
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    def test_each_closed_descriptor_leaves_the_program_working(self):
        env = dict(self.server.env, LOCPATH=self.locales, LC_ALL="xx_XX.UTF-8")
        for descriptor in [0, 1, 2]:
            with self.subTest(descriptor=descriptor):
                process = subprocess.Popen([ARRAYS], env=env, preexec_fn=lambda d=descriptor: os.close(d))
                self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
                program = attach(self.server, process)
                self.server.click(program.main, 157, 28)
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.server.run(X_CLOSE, str(program.main))
                self.assertEqual(process.wait(timeout=10), 0)


class ProtocolErrors(unittest.TestCase):
    """An X protocol error on a window the program no longer has is harmless; any other ends the
    program with one line naming the request, and status 1."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    def start(self):
        program = Program(self.server)
        self.addCleanup(program.kill)
        return program

    def test_a_window_destroyed_by_another_client_is_gone_without_harm(self):
        with self.subTest(destroyed="the message"):
            program = self.start()
            self.server.click(program.main, 69, 28)
            first = program.wait_message()
            self.server.run(X_DESTROY, str(first))
            # It counts as dismissed: the command goes on to its next two messages.
            wait_until(lambda: first not in program.messages(), what="the destroyed message to be gone")
            self.assertEqual(program.take_messages(2), [ONE_D] * 2)
            program.assert_no_message()
            self.assertEqual(program.close(), 0)
            self.assertEqual(program.stderr, "")
        with self.subTest(destroyed="the main window"):
            program = self.start()
            self.server.run(X_DESTROY, str(program.main))
            self.assertEqual(program.wait(), 0, "it counts as closed")
            self.assertEqual(program.stderr, "")
        with self.subTest(destroyed="the main window, while a message is open"):
            # A message holds off closing the main window (as it does the close box): the
            # toolkit puts up the window again, and the program goes on.
            program = self.start()
            self.server.click(program.main, 157, 28)
            message = program.wait_message()
            self.server.run(X_DESTROY, str(program.main))
            again = wait_until(lambda: [w for w in self.server.windows("Form1") if w != program.main],
                               what="the main window to be put up again")
            self.assertEqual(program.read_message(message), TWO_D)
            program.dismiss(message)
            program.main = again[0]
            self.server.click(program.main, 69, 28)
            self.assertEqual(program.take_messages(3), [ONE_D] * 3)
            self.assertEqual(program.close(), 0)
            self.assertEqual(program.stderr, "")

    def test_any_other_error_is_one_line_naming_the_request_then_status_1(self):
        # A real server out of memory: Xvfb may take no more address space than it has now, so
        # the first sizeable allocation, the main window's back buffer, fails.
        server = XServer()
        self.addCleanup(server.stop)
        with open(f"/proc/{server.process.pid}/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        subprocess.run(["prlimit", "--pid", str(server.process.pid), f"--as={size + 256 * 1024}"], check=True)
        result = subprocess.run([ARRAYS], env=server.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=20)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r'^arrays: the display ":\d+" failed the request \w+( \([\w-]+\))?: '
                                        r"BadAlloc \(insufficient resources for operation\)\n$")


class ScreenDensity(unittest.TestCase):
    """Xft.dpi, read as a C-style number in any locale, counts when it is a plausible density
    (72 to 480 once rounded) and gives 96 otherwise. The server's physical size says 120, which
    Xft.dpi, once set, overrides."""

    @classmethod
    def setUpClass(cls):
        cls.locales = compile_locale(cls, "de_DE.UTF-8", "de_DE")  # decimal comma
        cls.server = XServer(dpi=120, width=1920, height=1280)
        cls.addClassCleanup(cls.server.stop)

    def main_window_size(self, setting, locale="C.UTF-8"):
        self.server.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                        f"Xft.dpi:\t{setting}\n")
        env = dict(self.server.env, LOCPATH=self.locales, LC_ALL=locale)
        process = subprocess.Popen([ARRAYS], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        program = attach(self.server, process)
        size = self.server.geometry(program.main)[2:]
        self.server.run(X_CLOSE, str(program.main))
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertEqual(process.stderr.read(), "")
        process.stderr.close()
        return size

    def test_xft_dpi_counts_when_plausible_and_gives_96_otherwise(self):
        # The main window is 348 by 240 at 96 pixels per inch.
        sizes = {72: (261, 180), 96: (348, 240), 120: (435, 300), 144: (522, 360), 480: (1740, 1200)}
        for setting, locale, density in [
                ("144", "C.UTF-8", 144), ("119.6", "C.UTF-8", 120), ("119.6", "de_DE.UTF-8", 120),
                (" 144 ", "de_DE.UTF-8", 144), ("72", "C.UTF-8", 72), ("71.6", "C.UTF-8", 72),
                ("480", "C.UTF-8", 480), ("71.4", "C.UTF-8", 96), ("480.6", "C.UTF-8", 96),
                ("0", "C.UTF-8", 96), ("-120", "C.UTF-8", 96), ("1", "C.UTF-8", 96), ("1000", "C.UTF-8", 96),
                ("10000", "C.UTF-8", 96), ("1e10", "C.UTF-8", 96), ("inf", "C.UTF-8", 96),
                ("-inf", "C.UTF-8", 96), ("nan", "C.UTF-8", 96), ("abc", "C.UTF-8", 96),
                ("120abc", "C.UTF-8", 96), ("119,6", "de_DE.UTF-8", 96), ("0x78", "C.UTF-8", 96)]:
            with self.subTest(setting=setting, locale=locale):
                self.assertEqual(self.main_window_size(setting, locale), sizes[density])


class ProgramFileName(unittest.TestCase):
    """The title is the file name cut at its first dot, or the whole name when that leaves
    nothing; it captions the messages and starts each error line."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.stop)

    def test_a_name_that_starts_with_a_dot_is_the_title_whole(self):
        folder = tempfile.mkdtemp(prefix="arrays-name-")
        self.addCleanup(shutil.rmtree, folder)
        for name, title in [(".arrays", ".arrays"), (".Arrays.BIN", ".arrays.bin")]:
            with self.subTest(name=name):
                renamed = os.path.join(folder, name)
                shutil.copy(ARRAYS, renamed)
                program = Program(self.server, renamed, title=title)
                self.addCleanup(program.kill)
                self.server.click(program.main, 157, 28)
                self.assertEqual(program.take_messages(1), [TWO_D])
                self.assertEqual(program.close(), 0)
                env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                result = subprocess.run([renamed], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=10)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, "^" + title.replace(".", r"\.") + r": Cannot start: [^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
