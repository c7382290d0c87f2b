"""The Debian package of another architecture (ARRAYS_DEB_ARCH), made by scripts/build-deb.sh
with dpkg-buildpackage --host-arch: named and built for that architecture, its dependencies
those of the architecture's own libraries, clean to lintian, and, installed by dpkg against that
architecture's set of packages, the program it holds starts and works in a terminal under the
architecture's emulator (ARRAYS_EMULATOR_PROGRAM, with the sysroot ARRAYS_SYSROOT as its root)."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness.debian import BuiltPackage, lintian_tags
from harness.tmux import Terminal

ARCH = os.environ["ARRAYS_DEB_ARCH"]
EMULATOR = os.environ["ARRAYS_EMULATOR_PROGRAM"]
SYSROOT = os.environ["ARRAYS_SYSROOT"]
# The sysroot's own dpkg database (scripts/cross-sysroot.sh): the architecture's packages.
DATABASE = os.path.join(os.path.dirname(SYSROOT), "dpkg")
# ELF's e_machine of each architecture's programs.
MACHINES = {"arm64": 183, "armhf": 40, "s390x": 22}


def elf_machine(path):
    with open(path, "rb") as file:
        header = file.read(20)
    assert header[:4] == b"\x7fELF", path
    return int.from_bytes(header[18:20], "little" if header[5] == 1 else "big")


class ArchitecturePackage(BuiltPackage):
    HOST_ARCH = ARCH

    def test_it_is_named_and_built_for_the_architecture_and_depends_on_its_libraries(self):
        self.assertTrue(os.path.basename(self.deb).endswith(f"_{ARCH}.deb"), self.deb)
        self.assertEqual(self.field("Architecture"), ARCH)
        contents = tempfile.mkdtemp(prefix="arrays-contents-")
        self.addCleanup(shutil.rmtree, contents)
        subprocess.run(["dpkg-deb", "-x", self.deb, contents], check=True)
        programs = [os.path.join(folder, name) for folder, _, names in os.walk(contents) for name in names
                    if (name == "arrays" and folder.endswith("/usr/bin")) or name.endswith(".so")]
        self.assertEqual(len(programs), 6, programs)  # the program and its five modules
        for program in programs:
            self.assertEqual(elf_machine(program), MACHINES[ARCH], program)
        depends = [part.split()[0] for part in self.field("Depends").split(",")]
        recommends = [part.split()[0] for part in self.field("Recommends").split(",")]
        for library in ["libc6", "libfltk1.3", "libstdc++6", "libx11-6", "libncursesw6",
                        "libwayland-client0", "libxkbcommon0", "libdecor-0-0", "libcairo2"]:
            self.assertIn(library, depends)
        for library in ["libatk1.0-0", "libatk-bridge2.0-0", "libglib2.0-0", "libdbus-1-3"]:
            self.assertIn(library, recommends)

    def test_lintian_reports_nothing_on_it(self):
        self.assertEqual(lintian_tags(self.deb), (0, []))

    def test_installed_against_the_architectures_packages_the_program_works_in_a_terminal(self):
        # dpkg installs it into a folder of the test's own, checking its dependencies against a
        # copy of the sysroot's database; the machine's own packages stay as they are.
        work = tempfile.mkdtemp(prefix="arrays-install-")
        self.addCleanup(shutil.rmtree, work)
        database = os.path.join(work, "dpkg")
        shutil.copytree(DATABASE, database)
        with open(os.path.join(database, "arch"), "w") as file:
            file.write(f"{subprocess.run(['dpkg', '--print-architecture'], capture_output=True, text=True).stdout}{ARCH}\n")
        root = os.path.join(work, "root")
        os.mkdir(root)
        installed = subprocess.run(["dpkg", f"--admindir={database}", f"--instdir={root}", "--log=/dev/null",
                                    "-i", self.deb], capture_output=True, text=True)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        status = subprocess.run(["dpkg-query", f"--admindir={database}", "-W", "-f=${db:Status-Abbrev}",
                                 f"arrays:{ARCH}"], capture_output=True, text=True)
        self.assertEqual(status.stdout.strip(), "ii")

        # The installed program, run by the emulator with the sysroot's libraries.
        launcher = os.path.join(work, "arrays")
        with open(launcher, "w") as file:
            file.write(f"#!/bin/sh\nexec '{EMULATOR}' -L '{SYSROOT}' '{root}/usr/bin/arrays' \"$@\"\n")
        os.chmod(launcher, stat.S_IRWXU)
        terminal = Terminal(binary=launcher)
        self.addCleanup(terminal.close)
        terminal.settled(lambda text: "Button2" in text, "the main window", timeout=60)
        terminal.keys("Enter")  # Button1 has the focus: three messages
        for _ in range(3):
            text = terminal.after_keys(terminal.has_message, "a message", timeout=30)
            self.assertIn("0 1 2 3 4", text)
            terminal.keys("Enter")
        terminal.after_keys(lambda text: not terminal.has_message(text), "the last message to close", timeout=30)
        terminal.keys("C-q")
        self.assertEqual(terminal.status(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
