"""The Debian package as the tests make it and read it: built by scripts/build-deb.sh, its control
fields through dpkg-deb, and lintian's lines on it."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness.programs import SOURCE_DIR


def lintian_tags(path):
    """lintian's lines on a package, every tag included (-I --pedantic), less its notice that it
    runs as root: (status, lines)."""
    result = subprocess.run(["lintian", "-I", "--pedantic", path], capture_output=True, text=True, timeout=600)
    lines = [line for line in (result.stdout + result.stderr).splitlines()
             if line and line != "running with root privileges is not recommended!"]
    return result.returncode, lines


class BuiltPackage(unittest.TestCase):
    """Tests of one package, made once for the class by scripts/build-deb.sh into a folder of its
    own (`deb`, the file), for the build machine or for the architecture HOST_ARCH names."""

    HOST_ARCH = None

    @classmethod
    def setUpClass(cls):
        cls.output = tempfile.mkdtemp(prefix=f"arrays-package-{cls.HOST_ARCH or 'native'}-")
        arguments = [cls.output] + ([cls.HOST_ARCH] if cls.HOST_ARCH else [])
        built = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "build-deb.sh"), *arguments],
                               capture_output=True, text=True, timeout=1200)
        if built.returncode != 0:
            shutil.rmtree(cls.output)
            raise AssertionError(built.stderr)
        cls.deb = built.stdout.splitlines()[-1]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.output)

    def field(self, name):
        """The package's control field NAME."""
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()
