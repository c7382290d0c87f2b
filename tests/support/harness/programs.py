"""The programs under test and the files they are made from. CTest names each built program in
the environment; run by hand from the source tree, the build folder `build/` is assumed."""
import os

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD_DIR = os.environ.get("ARRAYS_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))

ARRAYS = os.environ.get("ARRAYS_BIN", os.path.join(BUILD_DIR, "app", "arrays"))
FAULT_APP = os.environ.get("FAULT_APP", os.path.join(BUILD_DIR, "tests", "fault_app"))
ALLOC_PROBE = os.environ.get("ALLOC_PROBE", os.path.join(BUILD_DIR, "tests", "alloc_probe"))
X_CLOSE = os.environ.get("X_CLOSE", os.path.join(BUILD_DIR, "tests", "xdrive", "x_close"))

# Starts every X server of the tests, with the project's options.
XVFB = os.path.join(SOURCE_DIR, "scripts", "xvfb.sh")

# The backend libraries. A program finds them along its run path, relative to itself: in the
# install's layout, BACKEND_INSTALL_DIR under the prefix, beside bin/; the build lays them out
# the same way, in BACKEND_BUILD_DIR.
BACKEND_INSTALL_DIR = os.environ.get("ARRAYS_BACKEND_INSTALL_DIR", os.path.join("lib", "arrays"))
BACKEND_BUILD_DIR = os.environ.get("ARRAYS_BACKEND_BUILD_DIR", os.path.join(BUILD_DIR, BACKEND_INSTALL_DIR))

# The window descriptions the programs are built with.
UNIT1_DESCRIPTION = os.path.join(SOURCE_DIR, "app", "Unit1.desc")
FAULT_DESCRIPTION = os.path.join(SOURCE_DIR, "tests", "support", "programs", "FaultForm.desc")
