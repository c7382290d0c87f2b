"""The programs under test and the files they are made from. CTest names each built program in
the environment; run by hand from the source tree, the build folder `build/` is assumed."""
import os
import shutil
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD_DIR = os.environ.get("ARRAYS_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))

# The build is laid out as an install is: every program in bin/, and the backends beside bin/,
# in BACKEND_INSTALL_DIR, where a program's run path leads from its own folder.
ARRAYS = os.environ.get("ARRAYS_BIN", os.path.join(BUILD_DIR, "bin", "arrays"))
FAULT_APP = os.environ.get("FAULT_APP", os.path.join(BUILD_DIR, "bin", "fault_app"))
ALLOC_PROBE = os.environ.get("ALLOC_PROBE", os.path.join(BUILD_DIR, "bin", "alloc_probe"))
X_CLOSE = os.environ.get("X_CLOSE", os.path.join(BUILD_DIR, "bin", "x_close"))

# Starts every X server of the tests, with the project's options.
XVFB = os.path.join(SOURCE_DIR, "scripts", "xvfb.sh")

BACKEND_INSTALL_DIR = os.environ.get("ARRAYS_BACKEND_INSTALL_DIR", os.path.join("lib", "arrays"))
BACKEND_BUILD_DIR = os.path.normpath(os.path.join(os.path.dirname(ARRAYS), os.pardir, BACKEND_INSTALL_DIR))


def installed_copy(test, name="arrays"):
    """A copy of the program named NAME (its name is its title), laid out as an install (bin/NAME,
    and its backends beside bin/) in a folder of the test's own that every user may read and that
    goes when the test ends; returns the copy's path."""
    folder = tempfile.mkdtemp(prefix="arrays-copy-")
    test.addCleanup(shutil.rmtree, folder)
    os.chmod(folder, 0o755)
    os.mkdir(os.path.join(folder, "bin"))
    shutil.copytree(BACKEND_BUILD_DIR, os.path.join(folder, BACKEND_INSTALL_DIR))
    program = os.path.join(folder, "bin", name)
    shutil.copy(ARRAYS, program)
    return program


# The window descriptions the programs are built with.
UNIT1_DESCRIPTION = os.path.join(SOURCE_DIR, "app", "Unit1.desc")
FAULT_DESCRIPTION = os.path.join(SOURCE_DIR, "tests", "support", "programs", "FaultForm.desc")
