"""The Windows downloads: the setup program under Wine, and the portable zip.

Each test class that needs Wine runs in a Wine session of its own (scripts/wine-session.sh: a
fresh prefix, its own Xvfb and wineserver), so what one installs no other sees. The state of the
prefix, every file of drive C: and every registry value but the few that Wine itself rewrites as
its processes come and go (HOUSEKEEPING_KEYS and HOUSEKEEPING_VALUES), is taken before setup
runs; what setup writes is the difference, compared with the exact list, and after the silent
uninstall and a restart of Wine the prefix is compared with its state before setup.

What the tests read through Windows itself comes from wininspect.exe, run under Wine: an
executable's icons, version information and manifest, the shortcut's target, the known folders,
a window's texts, the program behind a window.
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from harness.texts import ONE_D
from harness.waiting import wait_until
from harness.wine import WineDesktop, WineProgram

SETUP = os.environ.get("ARRAYS_SETUP", "")
ZIP = os.environ.get("ARRAYS_ZIP", "")
PROGRAM = os.environ.get("ARRAYS_EXE", "")
WININSPECT = os.environ.get("WININSPECT", "")
VERSION = os.environ.get("ARRAYS_VERSION", "")
PUBLISHER = "arrays developers"
COPYRIGHT = os.environ.get("ARRAYS_COPYRIGHT", "")
LICENSE = os.environ.get("ARRAYS_LICENSE", "")
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\arrays"
SESSION_MANAGER = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager"
# What Wine itself writes and takes away again as its own processes come and go, whatever setup
# does: keys (a pattern for the whole key name) and values (patterns for the key and the value's
# name), each left out of every snapshot. Each is narrow: it names the one key or value Wine
# rewrites, so that a value setup writes anywhere else, under Software of either hive, Classes,
# Run and RunOnce, the environment, the services or the fonts, is still seen.
HOUSEKEEPING_KEYS = [
    # The network adapters of the machine Wine runs on, as its network stack finds them: the
    # numbered keys come and go as Wine's services start and stop.
    r"hkey_local_machine\\software\\microsoft\\windows nt\\currentversion\\networkcards\\\d+",
]
HOUSEKEEPING_VALUES = [
    # Counts the starts of the service manager, which Wine starts again for a program that runs
    # after every other has ended.
    (r"hkey_local_machine\\system\\currentcontrolset\\control\\servicecurrent", r"@"),
    # Whether a device interface of Wine's virtual input devices (HID mouse and keyboard) is
    # linked: its plug-and-play manager links them while the device runs and unlinks them when
    # it stops.
    (r"hkey_local_machine\\system\\currentcontrolset\\control\\deviceclasses\\\{[-0-9a-f]+\}"
     r"\\##\?#hid#[^\\]+\\#\\control", r'"Linked"'),
]


def housekeeping_key(key):
    return any(re.fullmatch(pattern, key) for pattern in HOUSEKEEPING_KEYS)


def housekeeping_value(key, name):
    return housekeeping_key(key) or any(
        re.fullmatch(key_pattern, key) and re.fullmatch(name_pattern, name)
        for key_pattern, name_pattern in HOUSEKEEPING_VALUES)


def run(*command, timeout=120):
    """(status, output) of a command whose output goes to a file, not a pipe: a Wine program
    may start a background process that inherits its output and outlives it."""
    with tempfile.TemporaryFile() as output:
        status = subprocess.run(list(command), stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, timeout=timeout).returncode
        output.seek(0)
        return status, output.read().decode("utf-8", "replace")


def wine(*command, timeout=120):
    return run("wine", *command, timeout=timeout)


def probe(*command):
    """What wininspect prints for a command, read as JSON; fails with what it said."""
    status, output = wine(WININSPECT, *command)
    if status != 0:
        raise AssertionError(f"wininspect {' '.join(command)}: status {status}: {output.strip()}")
    return json.loads(output)


def window_texts(caption):
    """The texts of the controls of the window with that caption, or None while there is none."""
    status, output = wine(WININSPECT, "texts", caption)
    return json.loads(output) if status == 0 else None


def texts_of_window_saying(captions, mark):
    """The texts of the controls of the first window with one of those captions that shows a text
    holding `mark`, or None while none does."""
    for caption in captions:
        texts = window_texts(caption)
        if texts and any(mark in text for text in texts):
            return texts
    return None


def resources(path):
    """The icons, version information and manifest of an executable, as wininspect reads them."""
    return probe("resources", path)


def unix_path(windows_path):
    status, output = run("winepath", "-u", windows_path)
    if status != 0:
        raise AssertionError(f"winepath cannot map {windows_path}: {output.strip()}")
    return output.strip()


def read_registry(root):
    """Every value under `root` (HKLM, HKCU) as {(key, name): value}, and the set of keys, from
    the text that `reg export` writes: lines ending in a backslash go on, key names are lower
    cased as Windows compares them."""
    with tempfile.TemporaryDirectory() as folder:
        exported = os.path.join(folder, "export.reg")
        status, output = wine("reg", "export", root, exported, "/y")
        if status != 0:
            raise AssertionError(f"reg export {root} failed: {output.strip()}")
        with open(exported, encoding="utf-16") as f:
            text = f.read()
    values, keys, key = {}, set(), None
    for line in re.sub(r"\\\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1].lower()
            keys.add(key)
        elif key is not None and line:
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if match:
                values[(key, match.group(1))] = match.group(2)
    return values, keys


def value_text(raw):
    """A value of `reg export` as Python: a string, a number for a DWORD, the rest as it is."""
    if raw.startswith('"'):
        return re.sub(r"\\(.)", r"\1", raw[1:-1])
    if raw.startswith("dword:"):
        return int(raw[len("dword:"):], 16)
    return raw


class Snapshot:
    """Every file and folder on drive C: of the prefix, and every registry value."""

    def __init__(self):
        drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.files = set()
        for folder, folders, names in os.walk(drive):
            for name in folders + names:
                self.files.add(os.path.relpath(os.path.join(folder, name), drive).lower())
        self.values, self.keys = {}, set()
        for root in ("HKLM", "HKCU"):
            values, keys = read_registry(root)
            self.values.update({(key, name): value for (key, name), value in values.items()
                                if not housekeeping_value(key, name)})
            self.keys |= {key for key in keys if not housekeeping_key(key)}

    def added_since(self, earlier):
        """Files, keys and values (new or changed) that were not there in `earlier`."""
        return (sorted(self.files - earlier.files), sorted(self.keys - earlier.keys),
                {k: v for k, v in self.values.items() if earlier.values.get(k) != v})

    def removed_since(self, earlier):
        return (sorted(earlier.files - self.files), sorted(earlier.keys - self.keys),
                sorted(k for k in earlier.values if k not in self.values))


def folders():
    """The 32-bit Program Files folder and the Start menu's programs of every user, as Windows
    names them in this prefix."""
    found = probe("folders")
    return found["program_files_x86"], found["common_programs"]


def relative_to_drive(windows_path):
    assert windows_path[1:3] == ":\\", windows_path
    return windows_path[3:].replace("\\", "/").lower()


def uninstaller_running(folder):
    """Whether the uninstaller of `folder` still runs: it goes on in a copy of itself in the temp
    folder (so that it can delete its original), given the folder as "/D=FOLDER", and in a last
    run of that copy that deletes the original once the one that was started has ended."""
    mark = ("uninstall.exe").lower()
    folder_mark = ("/D=" + folder).lower()
    prefix = ("WINEPREFIX=" + os.environ["WINEPREFIX"] + "\0").encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if prefix not in f.read() + b"\0":
                    continue
            # Wine writes the Windows command line there, split at its spaces.
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").lower()
                if mark in command and folder_mark in command:
                    return True
        except OSError:  # ended meanwhile
            continue
    return False


def uninstall(command, folder):
    """Runs the uninstaller's command line and waits until its copy has ended: (status, output)."""
    status, output = wine(WININSPECT, "run", command)
    wait_until(lambda: not uninstaller_running(folder), timeout=60, what="the uninstaller's copy to end")
    return status, output


def program_behind(caption):
    """The program file, as Windows names it, of the window with that caption, or None."""
    status, output = wine(WININSPECT, "window", caption)
    return json.loads(output)["program"] if status == 0 else None


def assert_is_the_licence(test, text, what):
    """`text` (bytes) is the project's LICENSE, line for line, with the CR LF line ends Windows
    editors expect."""
    with open(LICENSE, "rb") as f:
        licence = f.read().replace(b"\r\n", b"\n")
    test.assertTrue(licence.startswith(b"MIT License\n"), "LICENSE is not the MIT licence")
    test.assertNotRegex(text, rb"(^|[^\r])\n", f"{what} has a line that does not end in CR LF")
    test.assertEqual(text.replace(b"\r\n", b"\n").decode("utf-8"), licence.decode("utf-8"), f"{what} is not LICENSE")


def need_session():
    for name, value in [("ARRAYS_SETUP", SETUP), ("ARRAYS_EXE", PROGRAM), ("ARRAYS_LICENSE", LICENSE),
                        ("WININSPECT", WININSPECT), ("ARRAYS_VERSION", VERSION), ("WINEPREFIX", os.environ.get("WINEPREFIX"))]:
        if not value:
            raise unittest.SkipTest(f"{name} is not set: run through CTest in the Windows build")


class SetupProgram(unittest.TestCase):
    """The setup file itself, as Windows shows it before anyone runs it."""

    @classmethod
    def setUpClass(cls):
        need_session()

    def test_setup_carries_the_programs_icon(self):
        # The first icon group of each, as Explorer shows a file's icon.
        setup, program = (next(iter(resources(path)["icon_groups"].values())) for path in (SETUP, PROGRAM))
        # Every image of the program's icon, as the build makes it, and no other.
        self.assertEqual([(image["width"], image["height"]) for image in program],
                         [(size, size) for size in (16, 24, 32, 48, 64, 128, 256)])
        self.assertEqual(setup, program)

    def test_setup_asks_for_administrator_rights_and_its_first_page_says_why(self):
        manifest = resources(SETUP)["manifest"]
        self.assertIn('<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>', manifest)
        setup = subprocess.Popen(["wine", SETUP], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(setup.wait, 30)
        self.addCleanup(wine, "taskkill", "/f", "/im", os.path.basename(SETUP))
        texts = wait_until(lambda: self._texts("arrays Setup"), timeout=30, what="the window 'arrays Setup'")
        page = "\n".join(texts)
        self.assertIn("Setup puts arrays into the Program Files folder and adds it to the Start menu and to the "
                      "list of installed programs, from which it can be removed again. arrays is then there for "
                      "every user of this computer.", page)
        self.assertIn("It asks for administrator rights for that reason alone: the Program Files folder "
                      "belongs to the whole computer.", page)

    @staticmethod
    def _texts(caption):
        texts = window_texts(caption)
        # The page is there once its text is.
        return texts if texts and any("Setup puts arrays" in text for text in texts) else None

    def test_setup_carries_the_version_information(self):
        info = resources(SETUP)["version"]
        self.assertEqual(info["fixed_file_version"], VERSION + ".0")
        self.assertEqual(info["fixed_product_version"], VERSION + ".0")
        self.assertEqual({key: info.get(key) for key in ["ProductName", "ProductVersion", "FileVersion",
                                                         "CompanyName", "LegalCopyright", "FileDescription",
                                                         "OriginalFilename"]},
                         {"ProductName": "arrays", "ProductVersion": VERSION, "FileVersion": VERSION,
                          "CompanyName": PUBLISHER, "LegalCopyright": "© " + COPYRIGHT,
                          "FileDescription": f"arrays {VERSION} setup",
                          "OriginalFilename": f"arrays-{VERSION}-setup.exe"})


class SilentInstall(unittest.TestCase):
    """setup /S in a fresh prefix: what it writes, exactly, and the program it installs."""

    @classmethod
    def setUpClass(cls):
        need_session()
        cls.program_files, cls.start_menu = folders()
        cls.folder = cls.program_files + "\\arrays"
        cls.shortcut = cls.start_menu + "\\arrays.lnk"
        cls.before = Snapshot()
        cls.status, cls.output = wine(SETUP, "/S")
        cls.after = Snapshot()

    def test_setup_ends_with_status_0_and_writes_no_more_than_its_list(self):
        self.assertEqual((self.status, self.output), (0, ""))
        files, keys, values = self.after.added_since(self.before)
        folder = relative_to_drive(self.folder)
        self.assertEqual(files, sorted([folder, folder + "/arrays.exe", folder + "/license.txt",
                                        folder + "/uninstall.exe", relative_to_drive(self.shortcut)]))
        self.assertEqual(keys, [UNINSTALL_KEY.lower()])
        self.assertEqual(sorted({key for key, _ in values}), [UNINSTALL_KEY.lower()])
        self.assertEqual(self.after.removed_since(self.before), ([], [], []))

    def test_the_installed_program_is_the_packaged_one(self):
        with open(unix_path(self.folder + "\\arrays.exe"), "rb") as installed, open(PROGRAM, "rb") as packaged:
            self.assertTrue(installed.read() == packaged.read(), "the installed arrays.exe differs from the packaged one")

    def test_the_installed_licence_is_the_projects_licence(self):
        # Listed as Explorer shows it: the name's case is setup's, not only what Windows matches.
        self.assertIn("LICENSE.txt", os.listdir(unix_path(self.folder)))
        with open(unix_path(self.folder + "\\LICENSE.txt"), "rb") as installed:
            assert_is_the_licence(self, installed.read(), "the installed LICENSE.txt")

    def test_the_uninstall_entry_has_every_value_the_list_of_programs_shows(self):
        entry = {name.strip('"'): value_text(raw) for (key, name), raw in self.after.values.items()
                 if key == UNINSTALL_KEY.lower()}
        program = self.folder + "\\arrays.exe"
        uninstaller = self.folder + "\\uninstall.exe"
        licence = self.folder + "\\LICENSE.txt"
        sizes = sum(os.path.getsize(unix_path(path)) for path in (program, uninstaller, licence))
        self.assertEqual(entry, {
            "DisplayName": "arrays",
            "DisplayVersion": VERSION,
            "Publisher": PUBLISHER,
            "DisplayIcon": program + ",0",
            "InstallLocation": self.folder,
            "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S',
            "EstimatedSize": (sizes + 1023) // 1024,
            "NoModify": 1,
            "NoRepair": 1,
        })

    def test_the_start_menu_shortcut_starts_the_installed_program_with_its_icon(self):
        program = self.folder + "\\arrays.exe"
        self.assertEqual(probe("shortcut", self.shortcut), {
            "target": program, "arguments": "", "workdir": self.folder, "icon": program, "icon_index": 0})
        # As a click on the Start-menu entry does: the shell opens the shortcut.
        status, output = wine("start", self.shortcut)
        self.assertEqual(status, 0, output)
        self.addCleanup(wait_until, lambda: program_behind("Form1") is None, 30, "the program to end")
        self.addCleanup(wine, "taskkill", "/f", "/im", "arrays.exe")
        shown = wait_until(lambda: program_behind("Form1"), timeout=30, what="the window Form1")
        self.assertEqual(shown, program)

    def test_the_installed_program_runs_from_its_folder_and_button1_shows_its_three_messages(self):
        program = WineProgram(WineDesktop(), exe=self.folder + "\\arrays.exe")
        self.addCleanup(program.kill)
        self.assertEqual(program_behind("Form1"), self.folder + "\\arrays.exe")
        program.click("Button1")
        self.assertEqual(program.take_messages(3), [ONE_D] * 3)
        program.assert_no_message(settle=0.8)
        self.assertEqual(program.close(), 0)


class SilentUninstall(unittest.TestCase):
    """setup /S, then the uninstaller as the list of programs starts it silently, then a
    restart of Wine: the prefix is as it was before setup."""

    @classmethod
    def setUpClass(cls):
        need_session()
        program_files, _ = folders()
        cls.folder = program_files + "\\arrays"
        cls.before = Snapshot()
        status, output = wine(SETUP, "/S")
        if status != 0:
            raise AssertionError(f"setup /S failed with status {status}: {output}")
        values, _ = read_registry("HKLM")
        cls.command = value_text(values[(UNINSTALL_KEY.lower(), '"QuietUninstallString"')])
        cls.status, cls.output = uninstall(cls.command, cls.folder)
        cls.uninstalled = Snapshot()
        cls.restart_status, cls.restart_output = run("wineboot", "--restart")
        cls.restarted = Snapshot()

    def test_the_silent_uninstall_ends_with_status_0(self):
        self.assertEqual(self.command, f'"{self.folder}\\uninstall.exe" /S')
        self.assertEqual((self.status, self.output), (0, ""))

    def test_after_the_uninstall_nothing_setup_made_is_left_and_nothing_else_is_gone(self):
        files, keys, values = self.uninstalled.added_since(self.before)
        # What is left until Windows next starts: the uninstaller's own copy in the temp folder,
        # and the request to delete it then.
        temp = [path for path in files if path.startswith("users/") and "/temp/" in path]
        self.assertEqual(files, temp)
        self.assertEqual(len(temp), 2, temp)
        self.assertEqual(keys, [])
        self.assertEqual(list(values), [(SESSION_MANAGER.lower(), '"PendingFileRenameOperations"')])
        self.assertEqual(self.uninstalled.removed_since(self.before), ([], [], []))

    def test_after_a_restart_the_prefix_holds_exactly_what_it_held_before_setup(self):
        self.assertEqual((self.restart_status, self.restart_output), (0, ""))
        self.assertEqual(self.restarted.files, self.before.files)
        self.assertNotIn((SESSION_MANAGER.lower(), '"PendingFileRenameOperations"'), self.restarted.values)


class UninstallKeepsWhatSetupDidNotMake(unittest.TestCase):
    """A file of the user's in the program's folder stays, and so does the folder that holds it."""

    def test_a_file_of_the_users_and_its_folder_stay(self):
        need_session()
        program_files, start_menu = folders()
        folder = program_files + "\\arrays"
        status, output = wine(SETUP, "/S")
        self.assertEqual(status, 0, output)
        installed = unix_path(folder)
        with open(os.path.join(installed, "notes.txt"), "w") as f:
            f.write("mine\n")
        status, output = uninstall(f'"{folder}\\uninstall.exe" /S _?={folder}', folder)
        self.assertEqual(status, 0, output)
        self.assertFalse(os.path.exists(unix_path(start_menu + "\\arrays.lnk")), "the shortcut is left")
        self.assertTrue(os.path.isdir(installed), "the folder that holds the user's file is gone")
        self.assertEqual(os.listdir(installed), ["notes.txt"])
        with open(os.path.join(installed, "notes.txt")) as f:
            self.assertEqual(f.read(), "mine\n")
        self.assertNotIn(UNINSTALL_KEY.lower(), read_registry("HKLM")[1])


def installed_state():
    """What an installation consists of, as a user and the list of programs see it."""
    program_files, start_menu = folders()
    folder = program_files + "\\arrays"
    return {
        "entry": UNINSTALL_KEY.lower() in read_registry("HKLM")[1],
        "files": sorted(os.listdir(unix_path(folder))) if os.path.isdir(unix_path(folder)) else None,
        "shortcut": os.path.exists(unix_path(start_menu + "\\arrays.lnk")),
    }


def entry_values(snapshot):
    """The values of the uninstall entry in a snapshot (Wine's own housekeeping elsewhere in the
    registry changes between any two snapshots)."""
    return {key: value for key, value in snapshot.values.items() if key[0] == UNINSTALL_KEY.lower()}


def quiet_uninstall_command():
    values, _ = read_registry("HKLM")
    return value_text(values[(UNINSTALL_KEY.lower(), '"QuietUninstallString"')])


class WhileTheProgramRuns(unittest.TestCase):
    """Setup and the uninstaller while the installed arrays.exe runs: they say so, change
    nothing and, silently, end with status 32; once it is closed, the uninstall goes through."""

    @classmethod
    def setUpClass(cls):
        need_session()
        program_files, _ = folders()
        cls.folder = program_files + "\\arrays"
        status, output = wine(SETUP, "/S")
        if status != 0:
            raise AssertionError(f"setup /S failed with status {status}: {output}")

    def start_installed_program(self):
        program = WineProgram(WineDesktop(), exe=self.folder + "\\arrays.exe")
        self.addCleanup(program.kill)
        wait_until(lambda: program_behind("Form1"), timeout=30, what="the installed program's window")
        return program

    def test_silently_neither_setup_nor_the_uninstaller_touches_a_running_installation(self):
        program = self.start_installed_program()
        command = quiet_uninstall_command()
        before = Snapshot()
        for what, run_it in [("the uninstaller", lambda: uninstall(command, self.folder)),
                             ("setup", lambda: wine(SETUP, "/S"))]:
            with self.subTest(what):
                status, output = run_it()
                self.assertEqual((status, output), (32, ""), f"{what} while arrays.exe runs")
                now = Snapshot()
                self.assertEqual(now.files, before.files, f"the files after {what}")
                self.assertEqual(entry_values(now), entry_values(before), f"the uninstall entry after {what}")
        self.assertIsNone(program.process.poll(), "the program was not ended for it")
        self.assertEqual(program.close(), 0)
        status, output = uninstall(command, self.folder)
        self.assertEqual((status, output), (0, ""))
        self.assertEqual(installed_state(), {"entry": False, "files": None, "shortcut": False})

    def test_run_interactively_each_says_that_arrays_is_running(self):
        self.start_installed_program()
        path = self.folder + "\\arrays.exe"
        for caption, command in [("arrays Uninstall", f'"{self.folder}\\uninstall.exe" _?={self.folder}'),
                                 ("arrays Setup", None)]:
            with self.subTest(caption):
                if command is None:
                    started = subprocess.Popen(["wine", SETUP], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                else:
                    started = subprocess.Popen(["wine", WININSPECT, "run", command], stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    texts = wait_until(lambda: self._message(caption), timeout=30, what=f"the message of {caption!r}")
                    self.assertIn(f"arrays is running ({path}). Close it, then click Retry.", texts)
                    self.assertLessEqual({"Retry", "Cancel"}, {t.replace("&", "") for t in texts})
                finally:
                    for image in ("uninstall.exe", os.path.basename(SETUP)):
                        wine("taskkill", "/f", "/im", image)
                    started.wait(30)
                self.assertEqual(installed_state(), {"entry": True, "shortcut": True,
                                                     "files": ["LICENSE.txt", "arrays.exe", "uninstall.exe"]})

    @staticmethod
    def _message(caption):
        texts = window_texts(caption)
        return texts if texts and any("is running" in text for text in texts) else None


class UninstallEndsWhenTheRemovalIsDone(unittest.TestCase):
    """The list of installed programs refreshes when the process it started ends: by then the
    entry, the program and the shortcut are gone, and the status is the removal's."""

    def test_when_the_started_uninstaller_ends_the_installation_is_gone(self):
        need_session()
        status, output = wine(SETUP, "/S")
        self.assertEqual(status, 0, output)
        program_files, _ = folders()
        folder = program_files + "\\arrays"
        command = quiet_uninstall_command()
        # As the list starts it, waiting for that process alone, and then reading the entry.
        self.assertEqual(probe("listed", "arrays", command), {"status": 0, "listed": False},
                         "the entry is still there when the uninstaller that was started has ended")
        state = installed_state()
        self.assertFalse(state["shortcut"], "the shortcut is still there when the started uninstaller has ended")
        self.assertNotIn("arrays.exe", state["files"] or [])
        # The uninstaller's own file goes once the process that ran from it has ended.
        wait_until(lambda: not uninstaller_running(folder), timeout=60, what="the uninstaller's copy to end")
        self.assertEqual(installed_state(), {"entry": False, "files": None, "shortcut": False})


class CustomFolderWithParents(unittest.TestCase):
    """A custom folder whose parents setup made: the uninstaller removes those that are empty,
    and nothing else."""

    def test_the_folders_setup_made_go_when_empty_and_a_folder_with_a_file_of_the_users_stays(self):
        need_session()
        parent = "C:\\Zażółć gęślą"
        folder = parent + "\\漢字 arrays"
        before = Snapshot()
        for keep_a_file in (False, True):
            with self.subTest(keep_a_file=keep_a_file):
                # /D= is read from the command line as it is, unquoted and last.
                status, output = wine(WININSPECT, "run", f'"{windows_path_of(SETUP)}" /S /D={folder}')
                self.assertEqual(status, 0, output)
                self.assertEqual(sorted(os.listdir(unix_path(folder))), ["LICENSE.txt", "arrays.exe", "uninstall.exe"])
                if keep_a_file:
                    with open(os.path.join(unix_path(parent), "notes.txt"), "w") as f:
                        f.write("mine\n")
                status, output = uninstall(quiet_uninstall_command(), folder)
                self.assertEqual((status, output), (0, ""))
                after = Snapshot()
                left = [path for path in after.added_since(before)[0]
                        if not (path.startswith("users/") and "/temp/" in path)]
                self.assertEqual(left, ["zażółć gęślą", "zażółć gęślą/notes.txt"] if keep_a_file else [])
                self.assertEqual(after.removed_since(before)[0], [], "files that were there before setup")
                self.assertEqual(entry_values(after), {})


# A text of the licence page alone.
LICENCE_PAGE = "Press Page Down to see the rest of the licence."


class SetupByItsPages(unittest.TestCase):
    """Setup as a user goes through it: Next, Next past the licence, Install, and Finish with
    "Run arrays" ticked, which starts the installed program."""

    def test_the_licence_page_shows_the_licence_and_goes_on_with_next(self):
        need_session()
        desktop = WineDesktop()
        setup = subprocess.Popen(["wine", SETUP], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(setup.wait, 30)
        self.addCleanup(wine, "taskkill", "/f", "/im", os.path.basename(SETUP))
        wait_until(lambda: self._page_with("Setup puts arrays"), timeout=30, what="the welcome page")
        self._press_return(desktop)
        page = wait_until(lambda: self._page_with(LICENCE_PAGE), timeout=30, what="the licence page")
        with open(LICENSE, encoding="utf-8") as f:
            licence = f.read()
        # The licence control holds LICENSE's paragraphs, each wrapped at the control's width (a
        # rich edit control ends its lines with CR alone).
        def paragraphs(text):
            return [" ".join(paragraph.split()) for paragraph in re.split(r"(?:\r\n?|\n)\s*(?:\r\n?|\n)", text.strip())]
        self.assertIn(paragraphs(licence), [paragraphs(text) for text in page])
        buttons = {text.replace("&", "") for text in page}
        self.assertIn("Next >", buttons)
        self.assertNotIn("I Agree", buttons, "MIT asks for no agreement")
        self.assertIn("It asks nothing of you to install it; setup puts it beside the program as LICENSE.txt.",
                      "\n".join(page))
        self._press_return(desktop)
        wait_until(lambda: self._page_with("Choose Install Location"), timeout=30, what="the folder page after Next")

    def test_the_finish_page_runs_the_installed_program(self):
        need_session()
        program_files, _ = folders()
        desktop = WineDesktop()
        setup = subprocess.Popen(["wine", SETUP], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(setup.wait, 30)
        self.addCleanup(wine, "taskkill", "/f", "/im", os.path.basename(SETUP))
        self.addCleanup(wine, "taskkill", "/f", "/im", "arrays.exe")
        for mark in ["Setup puts arrays",          # the welcome page: Return is Next
                     LICENCE_PAGE,                 # the licence page: Return is Next
                     "Choose Install Location"]:   # the folder page: Return is Install
            wait_until(lambda: self._page_with(mark), timeout=30, what=f"the page with {mark!r}")
            self._press_return(desktop)
            wait_until(lambda: not self._page_with(mark), timeout=30, what=f"the page after the one with {mark!r}")
        finish = wait_until(lambda: self._page_with("arrays is installed"), timeout=60, what="the finish page")
        self.assertIn("Run arrays", [text.replace("&", "") for text in finish])
        self._press_return(desktop)  # Finish, "Run arrays" ticked as it comes
        shown = wait_until(lambda: program_behind("Form1"), timeout=30, what="the installed program's window")
        self.assertEqual(shown, program_files + "\\arrays\\arrays.exe")

    # Setup's caption: "arrays Setup" on the first and last pages, with a space after it between.
    CAPTIONS = ("arrays Setup", "arrays Setup ")

    @classmethod
    def _page_with(cls, mark):
        return texts_of_window_saying(cls.CAPTIONS, mark)

    @classmethod
    def _press_return(cls, desktop):
        [window] = wait_until(lambda: [w for caption in cls.CAPTIONS for w in desktop.windows(caption)],
                              what="setup's window")
        desktop.point_at(window)
        desktop.key("Return")


def windows_path_of(path):
    status, output = run("winepath", "-w", path)
    if status != 0:
        raise AssertionError(f"winepath cannot map {path}: {output.strip()}")
    return output.strip()


def drive_files():
    """Every file and folder on drive C: of the prefix (a quick part of a Snapshot)."""
    drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    found = set()
    for folder, folders, names in os.walk(drive):
        for name in folders + names:
            found.add(os.path.relpath(os.path.join(folder, name), drive).lower())
    return found


def setup_command(*switches):
    """Setup's command line, as a deployment script types it: the switches exactly as given."""
    return " ".join([f'"{windows_path_of(SETUP)}"', *switches])


def run_command(command):
    """The whole exit status of a command line: Windows' statuses have 32 bits, of which a Unix
    process status (wine's, or that of `wininspect run`) keeps only 8."""
    return probe("listed", "arrays", command)["status"]


def run_setup(*switches):
    return run_command(setup_command(*switches))


def installed_entry():
    """The uninstall entry's values as Python ({} where there is none)."""
    values, _ = read_registry("HKLM")
    return {name.strip('"'): value_text(raw) for (key, name), raw in values.items() if key == UNINSTALL_KEY.lower()}


class Interactive:
    """A command run as a user starts it, whose pages and messages the test reads and answers."""

    def __init__(self, test, command, caption):
        # Setup's caption has a space after it on the pages between the first and the last.
        self.captions = (caption, caption + " ")
        self.desktop = WineDesktop()
        self.output = tempfile.TemporaryFile()
        test.addCleanup(self.output.close)
        self.process = subprocess.Popen(["wine", WININSPECT, "listed", "arrays", command], stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.DEVNULL)
        test.addCleanup(self.process.wait, 30)
        test.addCleanup(wine, "taskkill", "/f", "/im", os.path.basename(SETUP))
        test.addCleanup(wine, "taskkill", "/f", "/im", "uninstall.exe")

    def _shown(self, mark):
        return texts_of_window_saying(self.captions, mark)

    def message(self, mark):
        """The texts of the window once one of them holds `mark`."""
        return wait_until(lambda: self._shown(mark), timeout=30, what=f"a window {self.captions[0]!r} that says {mark!r}")

    def press_return(self, mark):
        """Return on the page or message that says `mark` (its default button), once it is there;
        then waits until it is gone."""
        self.message(mark)
        shown = wait_until(lambda: [w for caption in self.captions for w in self.desktop.windows(caption)],
                           what=f"the window {self.captions[0]!r}")
        # A message is the smaller of the two windows of that caption, in front of the wizard's.
        window = min(shown, key=lambda w: self.desktop.geometry(w)[2] * self.desktop.geometry(w)[3])
        self.desktop.point_at(window)
        self.desktop.key("Return")
        wait_until(lambda: not self._shown(mark), timeout=30, what=f"the window that says {mark!r} to go")

    def answer(self, mark):
        """Return on the message that says `mark`, and the status the command then ends with."""
        self.press_return(mark)
        self.process.wait(30)
        self.output.seek(0)
        return json.loads(self.output.read())["status"]


class SetupHelp(unittest.TestCase):
    """setup.exe /? shows the switches in a message and ends there, without the wizard."""

    def test_slash_question_mark_shows_the_switches_and_ends_with_status_0(self):
        need_session()
        before = drive_files()
        shown = Interactive(self, setup_command("/?"), "arrays Setup")
        text = "\n".join(shown.message("/D=FOLDER"))
        self.assertNotIn("Setup puts arrays", text, "the wizard's first page")
        for switch in ["/S: installs silently", "/D=FOLDER: installs into FOLDER, a full path: last on the "
                       "command line and without quotes, even where it has spaces", "/?: shows this text"]:
            self.assertIn(switch, text)
        self.assertEqual(shown.answer("/D=FOLDER"), 0)
        self.assertIsNone(window_texts("arrays Setup"), "a window of setup after the message")
        self.assertEqual(drive_files(), before)
        self.assertEqual(installed_entry(), {})


class FoldersSetupRefuses(unittest.TestCase):
    """A /D that setup cannot use: status 2 silently and nothing written, a message naming the
    folder and the reason interactively; never an install into the default folder instead."""

    CASES = [
        ("a relative folder", "/D=arrays", "it is not a full path that starts with a drive"),
        ("a drive without a backslash", "/D=C:arrays", "it is not a full path that starts with a drive"),
        ("a quoted folder", '/D="C:\\Quoted arrays"', "a folder's name has no quotes"),
        ("the whole switch quoted", '"/D=C:\\Quoted arrays"', "a folder's name has no quotes"),
        ("an existing file", "/D=C:\\a-file.txt", "it is a file"),
        ("a drive that does not exist", "/D=Q:\\arrays", "there is no drive Q:"),
        ("an empty /D=", "/D=", "no folder is given"),
        ("the drive's root", "/D=C:\\", "it is the root of drive C:"),
        ("the root reached by ..", "/D=C:\\Windows\\..", "it is the root of drive C:"),
    ]

    @classmethod
    def setUpClass(cls):
        need_session()
        with open(unix_path("C:\\a-file.txt"), "w") as f:
            f.write("a file\n")

    def test_silently_each_ends_with_status_2_and_writes_nothing(self):
        before = drive_files()
        for what, switch, _ in self.CASES:
            with self.subTest(what):
                self.assertEqual(run_setup("/S", switch), 2)
                self.assertEqual(drive_files(), before)
                self.assertEqual(installed_entry(), {})

    def test_interactively_a_message_names_the_folder_and_the_reason(self):
        for what, switch, reason in [self.CASES[0], self.CASES[5]]:
            with self.subTest(what):
                shown = Interactive(self, setup_command(switch), "arrays Setup")
                folder = switch[len("/D="):]
                text = "\n".join(shown.message("cannot be installed"))
                self.assertIn(f'arrays cannot be installed into "{folder}": {reason}', text)
                self.assertEqual(shown.answer("cannot be installed"), 2)
                self.assertEqual(installed_entry(), {})


def lock_folder(test, path):
    """Makes the (empty) Unix folder `path` one that nothing may be written into: immutable for
    root, who may write anywhere else, read-only for anyone else."""
    if os.geteuid() == 0:
        status = subprocess.run(["chattr", "+i", path], capture_output=True, text=True)
        if status.returncode != 0:
            test.skipTest(f"chattr +i {path} failed (the file system has no immutable folders): {status.stderr}")
        test.addCleanup(subprocess.run, ["chattr", "-i", path])
    else:
        os.chmod(path, 0o555)
        test.addCleanup(os.chmod, path, 0o755)


class FailedWrites(unittest.TestCase):
    """A write that fails: setup takes back what it wrote (files, folders, shortcut, entry) and
    ends with status 1603; interactively a message names what, where, and the system's reason."""

    @classmethod
    def setUpClass(cls):
        need_session()
        cls.program_files, cls.start_menu = folders()

    def locked_folder(self):
        """C:\\Locked: a folder outside the prefix, linked into drive C:, that cannot be written."""
        locked = tempfile.mkdtemp(prefix="arrays-locked-")
        self.addCleanup(os.rmdir, locked)
        lock_folder(self, locked)
        link = unix_path("C:\\Locked")
        os.symlink(locked, link)
        self.addCleanup(os.unlink, link)
        return "C:\\Locked"

    def test_silently_no_write_that_fails_leaves_anything_and_each_ends_with_status_1603(self):
        def in_the_way(windows_path):
            os.makedirs(unix_path(windows_path))
            self.addCleanup(os.rmdir, unix_path(windows_path))
        cases = [
            ("a folder that cannot be written", lambda: self.locked_folder() + "\\arrays"),
            ("a folder where the uninstaller goes", lambda: in_the_way("C:\\Blocked\\uninstall.exe") or "C:\\Blocked"),
            ("a folder where the shortcut goes",
             lambda: in_the_way(self.start_menu + "\\arrays.lnk") or self.program_files + "\\arrays"),
        ]
        for what, make in cases:
            with self.subTest(what):
                folder = make()
                before = drive_files()
                self.assertEqual(run_setup("/S", "/D=" + folder), 1603)
                self.assertEqual(drive_files(), before, "what setup left")
                self.assertEqual(installed_entry(), {})
                if os.path.isdir(unix_path(folder)):
                    self.assertNotIn("arrays.exe", os.listdir(unix_path(folder)))

    def test_interactively_the_message_names_the_folder_and_the_reason(self):
        folder = self.locked_folder() + "\\arrays"
        before = drive_files()
        shown = Interactive(self, setup_command("/D=" + folder), "arrays Setup")
        shown.press_return("Setup puts arrays")         # Next on the welcome page
        shown.press_return(LICENCE_PAGE)                # Next on the licence page
        shown.press_return("Choose Install Location")   # Install on the folder page
        # The message, not the page behind it that lists the same line among the details.
        text = "\n".join(shown.message("Setup has taken back"))
        match = re.search(r"Setup cannot make the folder (.*): (.*)\.\r?\n", text)
        self.assertIsNotNone(match, text)
        self.assertEqual(match.group(1), folder)
        self.assertNotIn(match.group(2).lower(), ["", "success", "for a reason the system did not give"])
        self.assertIn("Setup has taken back what it had written", text)
        self.assertEqual(shown.answer("Setup has taken back"), 1603)
        self.assertEqual(drive_files(), before)
        self.assertEqual(installed_entry(), {})


class OneInstallationPerComputer(unittest.TestCase):
    """A second setup into another folder refuses (status 2) and leaves the first installation as it
    was; into the same folder it updates it; once the first folder is gone, another one is fine."""

    def test_a_second_folder_is_refused_while_the_first_holds_the_installation(self):
        need_session()
        program_files, start_menu = folders()
        first = program_files + "\\arrays"
        self.assertEqual(run_setup("/S"), 0)
        entry = installed_entry()
        shortcut = probe("shortcut", start_menu + "\\arrays.lnk")
        before = drive_files()
        self.assertEqual(run_setup("/S", "/D=C:\\Elsewhere\\arrays"), 2)
        self.assertEqual(drive_files(), before)
        self.assertEqual(installed_entry(), entry)
        self.assertEqual(probe("shortcut", start_menu + "\\arrays.lnk"), shortcut)
        with self.subTest("interactively"):
            shown = Interactive(self, setup_command("/D=C:\\Elsewhere\\arrays"), "arrays Setup")
            text = "\n".join(shown.message("already installed"))
            self.assertIn(f"arrays is already installed in {first}. It is installed once per computer: setup "
                          "updates it in that folder. To have it in C:\\Elsewhere\\arrays, uninstall it first.", text)
            self.assertEqual(shown.answer("already installed"), 2)
            self.assertEqual(drive_files(), before)
            self.assertEqual(installed_entry(), entry)
        with self.subTest("into the same folder: an update"):
            self.assertEqual(run_setup("/S", "/D=" + first), 0)
            self.assertEqual(installed_entry(), entry)
        with self.subTest("the first folder deleted by hand"):
            for name in ("arrays.exe", "uninstall.exe"):
                os.remove(unix_path(first + "\\" + name))
            self.assertEqual(run_setup("/S", "/D=C:\\Elsewhere\\arrays"), 0)
            self.assertEqual(installed_entry()["InstallLocation"], "C:\\Elsewhere\\arrays")
            self.assertEqual(probe("shortcut", start_menu + "\\arrays.lnk")["target"],
                             "C:\\Elsewhere\\arrays\\arrays.exe")


class UninstallAsTyped(unittest.TestCase):
    """uninstall.exe /S typed the common ways, without "_?=" or with it quoted as PowerShell
    writes it: the status is the removal's, given once the removal is done."""

    def test_every_way_of_typing_it_waits_and_tells_the_truth(self):
        need_session()
        program_files, _ = folders()
        folder = program_files + "\\arrays"
        uninstaller = f'"{folder}\\uninstall.exe"'
        self.assertEqual(run_setup("/S"), 0)
        program = WineProgram(WineDesktop(), exe=folder + "\\arrays.exe")
        self.addCleanup(program.kill)
        wait_until(lambda: program_behind("Form1"), timeout=30, what="the installed program's window")
        installed = installed_state()
        for typed in [f"{uninstaller} /S", f'{uninstaller} /S "_?={folder}"']:
            with self.subTest(typed):
                self.assertEqual(run_command(typed), 32, "while arrays.exe runs")
                wait_until(lambda: not uninstaller_running(folder), timeout=60, what="the uninstaller's copy to end")
                self.assertEqual(installed_state(), installed)
        self.assertEqual(program.close(), 0)
        self.assertEqual(run_command(f"{uninstaller} /S"), 0)
        state = installed_state()
        self.assertEqual((state["entry"], state["shortcut"]), (False, False), "left when the uninstaller ended")
        self.assertNotIn("arrays.exe", state["files"] or [])
        wait_until(lambda: not uninstaller_running(folder), timeout=60, what="the uninstaller's copy to end")
        self.assertEqual(installed_state(), {"entry": False, "files": None, "shortcut": False})


def make_setup(version, folder, environment=None):
    """A setup program of another version, made as the build makes its own (package.cmake), into
    `folder`: (setup, zip)."""
    command = [os.environ["CMAKE_COMMAND"], f"-DPROGRAM={PROGRAM}", f"-DICON={os.environ['ARRAYS_ICON']}",
               f"-DVERSION={version}", f"-DPUBLISHER={PUBLISHER}", f"-DCOPYRIGHT={COPYRIGHT}",
               f"-DEPOCH={os.environ['ARRAYS_EPOCH']}", f"-DOUTDIR={folder}", "-P", os.environ["ARRAYS_PACKAGE"]]
    made = subprocess.run(command, capture_output=True, text=True, env={**os.environ, **(environment or {})})
    if made.returncode != 0:
        raise AssertionError(f"package.cmake for {version} failed: {made.stdout}{made.stderr}")
    return (os.path.join(folder, f"arrays-{version}-setup.exe"), os.path.join(folder, f"arrays-{version}-win32.zip"))


class NewerVersionInstalled(unittest.TestCase):
    """Setup never replaces a newer version: status 1638 silently, a message interactively, and
    the installation as it was; an older one it updates."""

    def test_a_newer_installation_is_kept_and_an_older_one_updated(self):
        need_session()
        folder = tempfile.mkdtemp(prefix="arrays-versions-")
        self.addCleanup(shutil.rmtree, folder)
        newer, _ = make_setup("9.9.9", folder)
        older, _ = make_setup("0.9.0", folder)
        program_files, _ = folders()
        installation = program_files + "\\arrays"
        self.assertEqual(wine(newer, "/S"), (0, ""))
        before = drive_files()
        self.assertEqual(run_setup("/S"), 1638)
        self.assertEqual(installed_entry()["DisplayVersion"], "9.9.9")
        self.assertEqual(drive_files(), before)
        shown = Interactive(self, setup_command(), "arrays Setup")
        text = "\n".join(shown.message("newer"))
        self.assertIn(f"arrays 9.9.9, which is newer than this setup's {VERSION}, is installed in {installation}.", text)
        self.assertEqual(shown.answer("newer"), 1638)
        self.assertEqual(installed_entry()["DisplayVersion"], "9.9.9")
        status, output = uninstall(f'"{installation}\\uninstall.exe" /S', installation)
        self.assertEqual((status, output), (0, ""))
        with self.subTest("an older installation"):
            self.assertEqual(wine(older, "/S"), (0, ""))
            self.assertEqual(run_setup("/S"), 0)
            self.assertEqual(installed_entry()["DisplayVersion"], VERSION)


class PortableZip(unittest.TestCase):
    def test_the_zip_holds_the_program_its_licence_and_its_text_and_nothing_else(self):
        if not ZIP or not PROGRAM or not LICENSE:
            raise unittest.SkipTest("ARRAYS_ZIP, ARRAYS_EXE and ARRAYS_LICENSE are not set: run through CTest in the "
                                    "Windows build")
        self.assertEqual(os.path.basename(ZIP), f"arrays-{VERSION}-win32.zip")
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.namelist(), ["arrays.exe", "LICENSE.txt", "README.txt"])
            self.assertIsNone(archive.testzip())
            with open(PROGRAM, "rb") as f:
                self.assertTrue(archive.read("arrays.exe") == f.read(), "the zip's arrays.exe differs from the program")
            assert_is_the_licence(self, archive.read("LICENSE.txt"), "the zip's LICENSE.txt")
            text = archive.read("README.txt").decode("ascii")
        self.assertNotRegex(text, r"[^\r]\n", "README.txt has a line that does not end in CR LF")
        self.assertTrue(text.startswith(f"arrays {VERSION} for Windows, portable\r\n"), text[:80])
        self.assertIn(f"arrays-{VERSION}-setup.exe", text)
        self.assertIn("LICENSE.txt", text)


if __name__ == "__main__":
    unittest.main()
