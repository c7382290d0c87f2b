"""Installing: the files an install puts in place, the menu entry, the icons at every size, the
manual page, the metainfo, uninstalling; and the Debian package, as lintian and dpkg see it."""
import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from email.utils import parsedate_to_datetime

from harness.programs import BACKEND_INSTALL_DIR as BACKENDS
from harness.programs import BUILD_DIR as BUILD
from harness.programs import SOURCE_DIR
from harness.x11 import Program, XServer

APP_ID = "io.github.arrays"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
EXPECTED_FILES = sorted([
    "bin/arrays",
    f"{BACKENDS}/arrays-accessibility-watch.so",
    f"{BACKENDS}/arrays-accessibility.so",
    f"{BACKENDS}/arrays-terminal.so",
    f"{BACKENDS}/arrays-wayland.so",
    f"{BACKENDS}/arrays-x11.so",
    f"share/applications/{APP_ID}.desktop",
    *(f"share/icons/hicolor/{size}x{size}/apps/arrays.png" for size in ICON_SIZES),
    "share/man/man1/arrays.1",
    f"share/metainfo/{APP_ID}.metainfo.xml",
])
# The icon's pictures: the 32-pixel one the windows show, and those drawn by hand for the sizes
# no whole factor of 32 gives; every other size is the 32-pixel one scaled up by a whole factor.
ICON_PICTURES = {16: "app/icons/MAINICON-16.xpm", 24: "app/icons/MAINICON-24.xpm", 32: "app/MAINICON.xpm",
                 48: "app/icons/MAINICON-48.xpm"}
ICON_TOOL = os.environ.get("ICON_ICO", os.path.join(BUILD, "bin", "icon_ico"))


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as file:
        return re.search(r"project\(arrays VERSION ([0-9.]+)", file.read()).group(1)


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


def decode_ico(path):
    """{size: [0xAARRGGBB ...]} of every image of a Windows icon file of 4-bit bitmaps with masks,
    read as Windows reads them (transparent where the AND mask is set)."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    assert (reserved, kind) == (0, 1), "not an icon file"
    images = {}
    for entry in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * entry:22 + 16 * entry])
        width, height = width or 256, height or 256
        header = struct.unpack("<IiiHHIIiiII", data[offset:offset + 40])
        assert (header[1], header[2], header[4], bits, colours) == (width, 2 * height, 4, 4, 16), "a 16-colour image"
        palette = [0xFF000000 | int.from_bytes(data[offset + 40 + 4 * i:offset + 43 + 4 * i], "little")
                   for i in range(16)]
        colour_row, mask_row = (width * 4 + 31) // 32 * 4, (width + 31) // 32 * 4
        colour_at = offset + 40 + 64
        mask_at = colour_at + colour_row * height
        assert mask_at + mask_row * height == offset + size, "the image's size covers its bits and mask"
        pixels = [0] * (width * height)
        for y in range(height):
            row = height - 1 - y  # stored bottom up
            for x in range(width):
                byte = data[colour_at + row * colour_row + x // 2]
                index = byte >> 4 if x % 2 == 0 else byte & 15
                masked = data[mask_at + row * mask_row + x // 8] & (0x80 >> (x % 8))
                pixels[y * width + x] = 0 if masked else palette[index]
        images[width] = pixels
    return images


def xpm_picture(relative):
    """(width, height, pixels, the picture's own colours) of an XPM of the source tree."""
    with open(os.path.join(SOURCE_DIR, relative)) as source:
        strings = re.findall(r'"([^"]*)"', re.sub(r"/\*.*?\*/", "", source.read(), flags=re.S))
    width, height, count, per_pixel = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + count]:
        key, value = line[:per_pixel], line[per_pixel:].split()[1]
        palette[key] = 0 if value.lower() == "none" else 0xFF000000 | int(value[1:], 16)
    rows = strings[1 + count:1 + count + height]
    pixels = [palette[row[i:i + per_pixel]] for row in rows for i in range(0, width * per_pixel, per_pixel)]
    return width, height, pixels, set(palette.values())


def icon_at(size):
    """The icon at `size` as it must be: its own picture, or the 32-pixel one with each pixel a
    square of size/32 pixels of its colour."""
    if size in ICON_PICTURES:
        return xpm_picture(ICON_PICTURES[size])[2]
    _, _, pixels, _ = xpm_picture(ICON_PICTURES[32])
    factor = size // 32
    return [pixels[(y // factor) * 32 + x // factor] for y in range(size) for x in range(size)]


def transparent_as_zero(pixels):
    # Fully transparent pixels may carry any colour; they compare by their alpha alone.
    return [p if p >> 24 else 0 for p in pixels]


def desktop_entry(path):
    with open(path) as file:
        return dict(line.split("=", 1) for line in file.read().splitlines() if "=" in line)


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="arrays-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.prefix], check=True)

    def test_an_install_holds_exactly_the_program_its_backends_and_the_desktops_files(self):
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

    def test_help_and_version_are_printed_without_a_window_and_other_arguments_are_ignored(self):
        program = os.path.join(self.prefix, "bin/arrays")
        server = XServer()
        self.addCleanup(server.stop)
        for args, expected in [
                (["--version"], f"arrays {project_version()}\n"),
                (["--help"], None),
                (["-x", "file", "--help", "--version"], None),
                (["--version", "--help"], f"arrays {project_version()}\n")]:
            with self.subTest(args=args):
                # With a display to open: the answer comes before any window is looked for.
                result = subprocess.run([program, *args], env=server.env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                if expected is None:
                    self.assertTrue(result.stdout.startswith("Usage: arrays [--help | --version]\n"), result.stdout)
                    self.assertIn("  --version  show the program's version and end\n", result.stdout)
                else:
                    self.assertEqual(result.stdout, expected)
                self.assertEqual(server.windows("Form1"), [])
        # Any other argument is ignored: the program starts as without it.
        started = Program(server, binary=program, args=["--helpful", "-v", "/?", "x"])
        self.addCleanup(started.kill)
        self.assertEqual(started.close(), 0)

    def test_the_metainfo_is_valid_and_its_releases_are_the_changelogs(self):
        metainfo = os.path.join(self.prefix, f"share/metainfo/{APP_ID}.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"^[EWI]: ", "validated without a remark, pedantic ones included")
        with open(metainfo) as file:
            text = file.read()
        for needed in [f"<id>{APP_ID}</id>", f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>',
                       "<binary>arrays</binary>", '<content_rating type="oars-1.1"/>']:
            self.assertIn(needed, text)
        # Each screenshot is one of docs/screenshots, at its size there.
        screenshots = re.findall(r'<image type="source" width="(\d+)" height="(\d+)">https://[^<]*/screenshots/'
                                 r'([^<]+)</image>', text)
        self.assertEqual([name for _, _, name in screenshots], ["main-window.png", "message.png"])
        for width, height, name in screenshots:
            with open(os.path.join(SOURCE_DIR, "docs", "screenshots", name), "rb") as png:
                self.assertEqual(struct.unpack(">II", png.read(24)[16:24]), (int(width), int(height)), name)
        releases = re.findall(r'<release version="([^"]+)" date="([^"]+)"', text)
        changelog = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE_DIR, "debian/changelog"),
                                    "--format", "rfc822", "--all"], capture_output=True, text=True, check=True).stdout
        entries = re.findall(r"^Version: (\S+)$.*?^Date: (.+)$", changelog, flags=re.M | re.S)
        self.assertEqual(releases, [(version, parsedate_to_datetime(date).strftime("%Y-%m-%d"))
                                    for version, date in entries])
        self.assertEqual(releases[0][0], project_version(), "the newest release is CMakeLists.txt's version")

    def test_the_manual_page_is_found_by_man_and_renders_without_a_warning(self):
        environment = dict(os.environ, MANPATH=os.path.join(self.prefix, "share/man"), MANWIDTH="80",
                           MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
        result = subprocess.run(["man", "--warnings", "arrays"], env=environment, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        for needed in ["arrays - show tables of single-precision numbers in messages", "--help", "--version",
                       "DISPLAY", "TERM", "LINES, COLUMNS", "DBUS_SESSION_BUS_ADDRESS", "EXIT STATUS", "FILES",
                       "None written.", f"arrays {project_version()}"]:
            self.assertIn(needed, result.stdout)

    def test_the_icons_are_the_icon_at_each_size_in_its_own_colours_and_the_window_shows_the_32_pixel_one(self):
        _, _, _, colours = xpm_picture(ICON_PICTURES[32])
        for size in ICON_SIZES:
            with self.subTest(size=size):
                width, height, pixels = decode_png(
                    os.path.join(self.prefix, f"share/icons/hicolor/{size}x{size}/apps/arrays.png"))
                self.assertEqual((width, height), (size, size))
                # No blur: nothing but the icon's own colours (and full transparency).
                self.assertLessEqual(set(transparent_as_zero(pixels)), colours)
                self.assertEqual(transparent_as_zero(pixels), transparent_as_zero(icon_at(size)))
        server = XServer()
        self.addCleanup(server.stop)
        program = Program(server, binary=os.path.join(self.prefix, "bin/arrays"))
        self.addCleanup(program.kill)
        shown = [int(v) & 0xffffffff for v in
                 re.findall(r"-?\d+", server.property(program.main, "_NET_WM_ICON", numbers=True))]
        self.assertEqual(shown[:2], [32, 32])
        self.assertEqual(transparent_as_zero(shown[2:]), transparent_as_zero(icon_at(32)))

    def test_the_windows_icon_file_holds_the_icon_at_every_size_in_its_own_colours(self):
        folder = tempfile.mkdtemp(prefix="arrays-ico-")
        self.addCleanup(shutil.rmtree, folder)
        ico = os.path.join(folder, "MAINICON.ico")
        arguments = os.environ["ICON_IMAGES"].split(",")  # size, picture, factor, as the build lists them
        command = [ICON_TOOL, ico] + [item for i in range(0, len(arguments), 3) for item in arguments[i + 1:i + 3]]
        subprocess.run(command, check=True)
        images = decode_ico(ico)
        self.assertEqual(sorted(images), ICON_SIZES)
        _, _, _, colours = xpm_picture(ICON_PICTURES[32])
        for size, pixels in images.items():
            with self.subTest(size=size):
                self.assertLessEqual(set(pixels), colours)
                self.assertEqual(pixels, transparent_as_zero(icon_at(size)))


class MenuEntry(unittest.TestCase):
    """The menu entry is written for the prefix it is installed into: a prefix whose programs are
    on every user's PATH names the program, any other its full name; it starts the program."""

    def install(self, prefix, destdir=None, home=None):
        environment = dict(os.environ, **({"DESTDIR": destdir} if destdir else {}), **({"HOME": home} if home else {}))
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                       env=environment)
        return desktop_entry(os.path.join(destdir or "", prefix.lstrip("/") if destdir else prefix,
                                          f"share/applications/{APP_ID}.desktop"))

    def test_the_entry_is_valid_with_keywords_and_its_exec_fits_the_prefix(self):
        staging = tempfile.mkdtemp(prefix="arrays-entry-")
        self.addCleanup(shutil.rmtree, staging)
        home = os.path.join(staging, "home")
        for prefix, exec_line, icon in [
                ("/usr", "arrays", "arrays"),
                ("/usr/local", "arrays", "arrays"),
                ("/opt/arrays", "/opt/arrays/bin/arrays", "/opt/arrays/share/icons/hicolor/256x256/apps/arrays.png"),
                (f"{home}/.local", f"{home}/.local/bin/arrays", "arrays")]:
            with self.subTest(prefix=prefix):
                destdir = None if prefix.startswith(home) else os.path.join(staging, prefix.strip("/").replace("/", "-"))
                entry = self.install(prefix, destdir=destdir, home=home)
                self.assertEqual((entry["Exec"], entry["Icon"]), (exec_line, icon))
                self.assertEqual(entry["Name"], "arrays")
                self.assertEqual(entry["StartupWMClass"], "Arrays")
                self.assertTrue(entry["Keywords"].endswith(";"))
                path = os.path.join(destdir, prefix.lstrip("/")) if destdir else prefix
                result = subprocess.run(["desktop-file-validate", os.path.join(path, f"share/applications/{APP_ID}.desktop")],
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_the_entry_of_a_prefix_off_the_path_starts_the_program_and_uninstall_removes_the_install(self):
        prefix = tempfile.mkdtemp(prefix="arrays-menu-")
        self.addCleanup(shutil.rmtree, prefix, True)
        os.chmod(prefix, 0o755)
        entry = self.install(prefix)
        self.assertEqual(entry["Exec"], os.path.join(prefix, "bin/arrays"))
        server = XServer()
        self.addCleanup(server.stop)
        # As a launcher does: the Exec line's words, with a PATH that does not hold the prefix.
        program = Program(server, command=entry["Exec"].split(), env={"PATH": "/usr/bin:/bin"})
        self.addCleanup(program.kill)
        self.assertEqual(program.close(), 0)
        manifest = os.path.join(BUILD, "install_manifest.txt")
        self.assertTrue(os.path.exists(manifest))
        subprocess.run(["cmake", "--build", BUILD, "--target", "uninstall"], check=True, capture_output=True)
        self.assertEqual(os.listdir(prefix), [], "the prefix is left as it was before the install")
        self.assertFalse(os.path.exists(manifest))


if __name__ == "__main__":
    unittest.main()
