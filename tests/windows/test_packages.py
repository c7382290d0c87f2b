"""The two forms a Windows user gets the program in, under Wine: the setup program (installs,
runs from where it installed, uninstalls without a trace) and the portable zip."""
import os
import re
import subprocess
import unittest
import zipfile

from harness.waiting import wait_until
from wineharness import WINE_RUN, WineDesktop, WineProgram

ONE_D = "tablica:\n0 1 2 3 4 "
VERSION = os.environ.get("ARRAYS_VERSION", "1.0.0")
ARRAYS_EXE = os.environ["ARRAYS_EXE"]
SETUP = os.environ["ARRAYS_SETUP"]
ZIP = os.environ["ARRAYS_ZIP"]
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\arrays"


def read(path):
    with open(path, "rb") as file:
        return file.read()


class Setup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        cls.drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        cls.folders = cls.desktop.inspect_folders()

    def unix_path(self, windows_path):
        """Where a path on drive C: of the prefix is on this machine."""
        self.assertTrue(windows_path.lower().startswith("c:\\"), windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    def files(self):
        """Every file and folder of drive C:, as paths inside it."""
        found = set()
        for folder, subfolders, names in os.walk(self.drive_c):
            for name in subfolders + names:
                found.add(os.path.relpath(os.path.join(folder, name), self.drive_c))
        return found

    def registry(self, key):
        """The key and everything under it, as reg.exe exports it, section by section; Wine's
        own settings left out (Software\\Wine), which Wine itself rewrites as programs run."""
        path = os.path.join(os.environ["WINEPREFIX"], "export.reg")
        self.desktop.wine("reg", "export", key, path, "/y")
        with open(path, "rb") as exported:
            text = exported.read().decode("utf-16")
        os.remove(path)
        sections = {}
        for section in re.split(r"\r?\n(?=\[)", text)[1:]:
            header, _, body = section.partition("\n")
            if not re.match(r"^\[HKEY_[A-Z_]+\\Software\\Wine(\\|\])", header):
                sections[header.strip()] = body
        return sections

    def uninstall_values(self):
        """The values of the uninstall key, or None when it is not there."""
        result = subprocess.run([WINE_RUN, "reg", "query", UNINSTALL_KEY], env=self.desktop.env,
                                capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            match = re.match(r"^\s{4}(\S+)\s{4}(REG_\w+)\s{4}(.*)$", line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3))
        return values

    def pending_deletions(self):
        """What Windows is to delete at the next restart (PendingFileRenameOperations)."""
        result = subprocess.run([WINE_RUN, "reg", "query", r"HKLM\System\CurrentControlSet\Control\Session Manager",
                                 "/v", "PendingFileRenameOperations"], env=self.desktop.env, capture_output=True,
                                text=True, timeout=60, stdin=subprocess.DEVNULL)
        listed = re.search(r"PendingFileRenameOperations\s+REG_MULTI_SZ\s+(.*)$", result.stdout, re.M)
        items = listed.group(1).split("\\0") if listed else []
        return {item[len("\\??\\"):].lower() for item in items if item.startswith("\\??\\")}

    def test_the_setup_program_carries_the_programs_icon_and_version_information(self):
        resources = self.desktop.resources(SETUP)
        images = [image for group in resources["icon_groups"].values() for image in group]
        self.assertEqual([(i["width"], i["height"], i["bits"], i["bytes"]) for i in images],
                         [(32, 32, 4, 40 + 16 * 4 + 32 * 16 + 32 * 4)], "MAINICON, as arrays.exe has it")
        self.assertEqual(resources["version"]["ProductName"], "arrays")
        self.assertEqual(resources["version"]["ProductVersion"], VERSION)
        self.assertEqual(resources["version"]["OriginalFilename"], f"arrays-{VERSION}-setup.exe")

    def test_a_silent_install_runs_from_program_files_and_a_silent_uninstall_leaves_nothing(self):
        files_before = self.files()
        software_before = (self.registry(r"HKLM\Software"), self.registry(r"HKCU\Software"))
        self.assertIsNone(self.uninstall_values(), "installed before the test")

        self.assertEqual(subprocess.run([WINE_RUN, SETUP, "/S"], env=self.desktop.env, timeout=120,
                                        stdin=subprocess.DEVNULL).returncode, 0)
        folder = self.folders["program_files"] + "\\arrays"
        program = folder + "\\arrays.exe"
        self.assertEqual(sorted(os.listdir(self.unix_path(folder))), ["arrays.exe", "uninstall.exe"])
        self.assertEqual(read(self.unix_path(program)), read(ARRAYS_EXE), "the program as it was built")

        shortcut_path = self.folders["common_programs"] + "\\arrays.lnk"
        shortcut = self.desktop.shortcut(shortcut_path)
        self.assertEqual(shortcut["target"].lower(), program.lower())
        self.assertEqual((shortcut["icon"].lower(), shortcut["icon_index"]), (program.lower(), 0))

        values = self.uninstall_values()
        size_in_kib = (os.path.getsize(self.unix_path(program)) + os.path.getsize(self.unix_path(folder + "\\uninstall.exe"))) // 1024
        self.assertEqual(values, {
            "DisplayName": ("REG_SZ", "arrays"),
            "DisplayVersion": ("REG_SZ", VERSION),
            "Publisher": ("REG_SZ", "arrays developers"),
            "DisplayIcon": ("REG_SZ", program + ",0"),
            "InstallLocation": ("REG_SZ", folder),
            "UninstallString": ("REG_SZ", f'"{folder}\\uninstall.exe"'),
            "QuietUninstallString": ("REG_SZ", f'"{folder}\\uninstall.exe" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
            "EstimatedSize": ("REG_DWORD", values.get("EstimatedSize", ("", ""))[1]),
        })
        self.assertLessEqual(abs(int(values["EstimatedSize"][1], 16) - size_in_kib), 2, "the size in KiB")

        # The installed program, started from where setup put it.
        installed = WineProgram(self.desktop, program)
        self.addCleanup(installed.kill)
        installed.click("Button1")
        self.assertEqual(installed.take_messages(3), [ONE_D] * 3)
        self.assertEqual(installed.close(), 0)

        # As the list of installed programs runs it. The uninstaller runs on from a copy of itself
        # in the temporary folder, so that it can delete its own file: its end is awaited.
        command = values["QuietUninstallString"][1]
        uninstaller, argument = re.match(r'^"([^"]+)" (/S)$', command).groups()
        self.assertEqual(subprocess.run([WINE_RUN, uninstaller, argument], env=self.desktop.env, timeout=120,
                                        stdin=subprocess.DEVNULL).returncode, 0)
        wait_until(lambda: not os.path.exists(self.unix_path(folder)) and self.uninstall_values() is None,
                   timeout=30, what="the uninstaller to remove the folder and the uninstall key")
        self.assertFalse(os.path.exists(self.unix_path(shortcut_path)), "the shortcut is gone")

        # Nothing else changed: no file but the uninstaller's own copy in the temporary folder,
        # which Windows deletes at the next restart, as it was asked to; no registry value.
        left = {path for path in self.files() - files_before}
        pending = self.pending_deletions()
        self.assertEqual({path for path in left if "c:\\" + path.replace("/", "\\").lower() not in pending}, set(),
                         f"left behind, not to be deleted at restart (pending: {pending})")
        self.assertEqual(files_before - self.files(), set(), "files that were there before are gone")
        software_after = (self.registry(r"HKLM\Software"), self.registry(r"HKCU\Software"))
        self.assertEqual(software_after[0], software_before[0], "HKLM\\Software changed")
        self.assertEqual(software_after[1], software_before[1], "HKCU\\Software changed")


class PortableZip(unittest.TestCase):
    def test_the_zip_holds_exactly_the_program_and_a_text_saying_what_it_is(self):
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.namelist(), ["arrays.exe", "README.txt"])
            self.assertEqual(archive.read("arrays.exe"), read(ARRAYS_EXE))
            text = archive.read("README.txt").decode("ascii")
        self.assertIn(f"arrays {VERSION} for Windows", text)
        self.assertNotRegex(text, r"[^\r]\n", "Windows line ends")
        self.assertIn(f"arrays-{VERSION}-setup.exe", text)


if __name__ == "__main__":
    unittest.main()
