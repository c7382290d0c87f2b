"""The program where its surroundings are odd or hostile: closed standard descriptors, a display
that never answers, X protocol errors, bad screen densities, small screens, odd file names, and
no window manager to hand the keyboard over."""
import os
import shutil
import subprocess
import tempfile
import unittest

from xharness import ARRAYS, X_CLOSE, Program, XServer, wait_until

TWO_D = "tablica:\n0 1 2 \n1 2 3 \n"


def attach(server, process, main_title="Form1", title="arrays"):
    """A Program for a process started here rather than by Program itself."""
    program = Program.__new__(Program)
    program.server, program.process, program.main_title, program.title = server, process, main_title, title
    program.main = wait_until(lambda: (server.windows(main_title) or [None])[0], what=f"the window {main_title!r}")
    return program


class ClosedStandardDescriptors(unittest.TestCase):
    """Started with 0, 1 or 2 closed, the program works as ever. The locale is one the C library
    has and Xlib does not know, so that the toolkit writes a warning on standard error at start."""

    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="arrays-locale-")
        subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", os.path.join(cls.locales, "xx_XX.UTF-8")],
                       check=False, capture_output=True, timeout=60)
        if not os.path.isdir(os.path.join(cls.locales, "xx_XX.UTF-8")):
            raise RuntimeError("localedef did not make the locale xx_XX.UTF-8")
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.locales)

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


class ProgramFileName(unittest.TestCase):
    """The title is the file name cut at its first dot, or the whole name when that leaves
    nothing; it captions the messages and starts each error line."""

    @classmethod
    def setUpClass(cls):
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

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
