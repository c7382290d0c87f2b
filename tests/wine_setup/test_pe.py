"""The PE headers of arrays.exe and of the setup program, read from the files by a small reader of
this test's own (the layout of the PE/COFF format: DOS header, PE signature, file header,
optional header, data directories), and what the header promises checked against the code."""
import os
import re
import struct
import subprocess
import unittest

PROGRAM = os.environ.get("ARRAYS_EXE", "")
SETUP = os.environ.get("ARRAYS_SETUP", "")
OBJDUMP = os.environ.get("OBJDUMP", "")

# File header characteristics and optional header DLL characteristics.
LARGE_ADDRESS_AWARE = 0x0020
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
NO_SEH = 0x0400
TERMINAL_SERVER_AWARE = 0x8000
DIRECTORIES = ["export", "import", "resource", "exception", "security", "base_relocation", "debug",
               "architecture", "global_pointer", "tls", "load_config", "bound_import", "iat",
               "delay_import", "clr", "reserved"]


class PeHeader:
    """The fields of a PE file's headers that say how Windows loads it."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:2] != b"MZ":
            raise AssertionError(f"{path} has no DOS header")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise AssertionError(f"{path} has no PE signature at {pe:#x}")
        (self.machine, self.sections, self.timestamp, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        (self.magic,) = struct.unpack_from("<H", data, optional)
        if self.magic != 0x10B:
            raise AssertionError(f"{path}: optional header magic {self.magic:#x}, not PE32's 0x10b")
        (self.os_version, self.image_version, self.subsystem_version) = (
            struct.unpack_from("<HH", data, optional + 40), struct.unpack_from("<HH", data, optional + 44),
            struct.unpack_from("<HH", data, optional + 48))
        (self.checksum, self.subsystem, self.dll_characteristics) = struct.unpack_from("<IHH", data, optional + 64)
        (count,) = struct.unpack_from("<I", data, optional + 92)
        self.directories = {DIRECTORIES[i]: struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(min(count, len(DIRECTORIES)))}
        self.optional_size = optional_size


class ProgramHeader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not OBJDUMP:
            raise unittest.SkipTest("ARRAYS_EXE and OBJDUMP are not set: run through CTest in the Windows build")
        cls.header = PeHeader(PROGRAM)

    def test_a_32_bit_gui_program_for_windows_7_without_a_link_time(self):
        header = self.header
        self.assertEqual((header.machine, header.subsystem), (0x14C, 2), "i386, the Windows GUI subsystem")
        self.assertEqual(header.subsystem_version, (6, 1), "the subsystem version of Windows 7")
        self.assertEqual(header.os_version, (6, 1))
        self.assertEqual(header.timestamp, 0, "the link time is in the header: two builds differ")
        self.assertTrue(header.characteristics & LARGE_ADDRESS_AWARE, "4 GiB on 64-bit Windows")

    def test_the_safety_options_that_a_32_bit_program_can_have(self):
        flags = self.header.dll_characteristics
        for name, flag in [("DYNAMIC_BASE", DYNAMIC_BASE), ("NX_COMPAT", NX_COMPAT),
                           ("TERMINAL_SERVER_AWARE", TERMINAL_SERVER_AWARE), ("NO_SEH", NO_SEH)]:
            with self.subTest(name):
                self.assertTrue(flags & flag, f"{name} is not set: DllCharacteristics {flags:#06x}")
        # A random base needs the relocations to move the image there.
        self.assertGreater(self.header.directories["base_relocation"][1], 0, "no relocations: ASLR cannot move it")
        # HIGH_ENTROPY_VA asks for 64-bit address randomisation, which a PE32 image cannot have:
        # the bit means nothing there, and is left clear as every 32-bit linker leaves it.
        self.assertFalse(flags & HIGH_ENTROPY_VA)

    def test_no_code_registers_a_frame_based_exception_handler(self):
        # NO_SEH says no address in the file is an exception handler, which holds only while no
        # code links a handler into the chain at fs:[0], as SEH frames do.
        disassembly = subprocess.run([OBJDUMP, "-d", PROGRAM], capture_output=True, text=True, check=True).stdout
        self.assertIn("%fs:0x18", disassembly, "the reader sees fs accesses (the runtime reads the TEB)")
        chained = [line for line in disassembly.splitlines() if re.search(r"%fs:0x0(?![0-9a-f])", line)]
        self.assertEqual(chained, [], "code that reads or writes the exception handler chain")


class SetupHeader(unittest.TestCase):
    def test_the_setup_program_has_the_same_safety_options(self):
        if not SETUP:
            raise unittest.SkipTest("ARRAYS_SETUP is not set: run through CTest in the Windows build")
        header = PeHeader(SETUP)
        flags = header.dll_characteristics
        for name, flag in [("DYNAMIC_BASE", DYNAMIC_BASE), ("NX_COMPAT", NX_COMPAT),
                           ("TERMINAL_SERVER_AWARE", TERMINAL_SERVER_AWARE)]:
            with self.subTest(name):
                self.assertTrue(flags & flag, f"{name} is not set: DllCharacteristics {flags:#06x}")
        self.assertEqual(header.subsystem_version, (6, 1))


class DocumentedFigures(unittest.TestCase):
    """docs/windows.md gives the figures of arrays.exe that the build reads from the file
    (cmake/WindowsFigures.cmake): they are the built file's."""

    BEGIN = "<!-- figures of the build: the test windows_documented_figures checks them -->"
    END = "<!-- end of the figures of the build -->"

    def test_the_figures_in_the_documentation_are_the_built_files(self):
        figures, docs = os.environ.get("ARRAYS_FIGURES", ""), os.environ.get("ARRAYS_DOCS", "")
        if not figures or not docs:
            raise unittest.SkipTest("ARRAYS_FIGURES and ARRAYS_DOCS are not set: run through CTest in the Windows build")
        with open(docs, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual((text.count(self.BEGIN), text.count(self.END)), (1, 1), f"the lines that mark the figures in {docs}")
        documented = text.split(self.BEGIN + "\n", 1)[1].split(self.END, 1)[0]
        with open(figures, encoding="utf-8") as f:
            built = f.read()
        self.assertTrue(documented == built,
                        f"the figures in {docs} are not those of the built file; these are:\n{built}")


if __name__ == "__main__":
    unittest.main()
