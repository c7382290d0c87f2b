"""Installing: the files an install puts in place, the desktop entry, the icon, the package."""
import os
import re
import struct
import subprocess
import tempfile
import unittest
import zlib

from harness.programs import BACKEND_INSTALL_DIR as BACKENDS
from harness.programs import BUILD_DIR as BUILD
from harness.x11 import Program, XServer

EXPECTED_FILES = sorted([
    "bin/arrays",
    f"{BACKENDS}/arrays-accessibility-watch.so",
    f"{BACKENDS}/arrays-accessibility.so",
    f"{BACKENDS}/arrays-terminal.so",
    f"{BACKENDS}/arrays-wayland.so",
    f"{BACKENDS}/arrays-x11.so",
    "share/applications/arrays.desktop",
    "share/icons/hicolor/32x32/apps/arrays.png",
])


def decode_png(path):
    """(width, height, [0xAARRGGBB ...]) of an 8-bit RGBA PNG without filters."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 6), "expected 8-bit RGBA"
    raw = zlib.decompress(idat)
    pixels = []
    for y in range(height):
        row = raw[y * (1 + 4 * width):(y + 1) * (1 + 4 * width)]
        assert row[0] == 0, "expected no filter"
        for x in range(width):
            r, g, b, a = row[1 + 4 * x:5 + 4 * x]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
    return width, height, pixels


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="arrays-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.prefix], check=True)

    def test_an_install_holds_exactly_the_program_its_backends_its_desktop_entry_and_its_icon(self):
        found = sorted(os.path.relpath(os.path.join(folder, name), self.prefix)
                       for folder, _, names in os.walk(self.prefix) for name in names)
        self.assertEqual(found, EXPECTED_FILES)
        self.assertTrue(os.access(os.path.join(self.prefix, "bin/arrays"), os.X_OK))

    def test_the_installed_program_finds_its_backends_and_says_in_one_line_which_it_cannot(self):
        copy = tempfile.mkdtemp(prefix="arrays-install-copy-")
        self.addCleanup(subprocess.run, ["rm", "-rf", copy], check=True)
        subprocess.run(["cp", "-a", self.prefix + "/.", copy], check=True)
        program = os.path.join(copy, "bin/arrays")
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LD_LIBRARY_PATH")}
        # Found beside the program, wherever the install was moved: the terminal backend answers.
        found = subprocess.run([program], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                               text=True, timeout=10)
        self.assertEqual(found.returncode, 1)
        self.assertEqual(found.stderr, "arrays: Cannot start: no display (DISPLAY is not set), and standard "
                                       "input and output are not a terminal.\n")
        os.remove(os.path.join(copy, BACKENDS, "arrays-terminal.so"))
        missing = subprocess.run([program], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                                 text=True, timeout=10)
        self.assertEqual(missing.returncode, 1)
        self.assertEqual(missing.stderr, "arrays: Cannot start: no display (DISPLAY is not set), and cannot find "
                                         "arrays-terminal.so along the program's library path.\n")

    def test_the_desktop_entry_is_valid_and_names_the_program(self):
        entry = os.path.join(self.prefix, "share/applications/arrays.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry) as f:
            lines = set(f.read().splitlines())
        for line in ["Name=arrays", "Exec=arrays", "Icon=arrays", "Categories=Education;", "StartupWMClass=Arrays"]:
            self.assertIn(line, lines)

    def test_the_installed_icon_is_the_one_the_windows_show(self):
        width, height, pixels = decode_png(os.path.join(self.prefix, "share/icons/hicolor/32x32/apps/arrays.png"))
        self.assertEqual((width, height), (32, 32))
        server = XServer()
        self.addCleanup(server.stop)
        program = Program(server, binary=os.path.join(self.prefix, "bin/arrays"))
        self.addCleanup(program.kill)
        shown = [int(v) & 0xffffffff for v in
                 re.findall(r"-?\d+", server.property(program.main, "_NET_WM_ICON", numbers=True))]
        self.assertEqual(shown[:2], [32, 32])
        # Fully transparent pixels may carry any colour; compare those by their alpha alone.
        normalise = [p if p >> 24 else 0 for p in pixels]
        self.assertEqual([p if p >> 24 else 0 for p in shown[2:]], normalise)


class Package(unittest.TestCase):
    def test_the_debian_package_holds_the_install_and_depends_on_the_shared_libraries(self):
        output = tempfile.mkdtemp(prefix="arrays-package-")
        self.addCleanup(subprocess.run, ["rm", "-rf", output])
        subprocess.run(["cpack", "-G", "DEB", "-B", output, "--config", os.path.join(BUILD, "CPackConfig.cmake")],
                       check=True, capture_output=True)
        packages = [name for name in os.listdir(output) if name.endswith(".deb")]
        self.assertEqual(len(packages), 1, packages)
        self.assertRegex(packages[0], r"^arrays_1\.0\.0_amd64\.deb$")
        deb = os.path.join(output, packages[0])
        listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
        files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
        self.assertEqual(files, ["./usr/" + path for path in EXPECTED_FILES])
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], check=True, capture_output=True,
                                 text=True).stdout
        names = sorted(part.split()[0] for part in depends.split(","))
        for library in ["libc6", "libfltk1.3", "libstdc++6", "libx11-6"]:
            self.assertIn(library, names, depends)
        self.assertNotIn("asan", depends)


if __name__ == "__main__":
    unittest.main()
