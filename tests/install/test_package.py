"""The Debian package that scripts/build-deb.sh makes with dpkg-buildpackage, as lintian and dpkg
see it."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness.debian import BuiltPackage, lintian_tags
from harness.programs import SOURCE_DIR
from test_install import EXPECTED_FILES, project_version


class Package(BuiltPackage):
    """The Debian package that scripts/build-deb.sh makes with dpkg-buildpackage."""

    def test_its_build_dependencies_are_met_here_and_name_the_libraries_it_is_built_with(self):
        control = os.path.join(SOURCE_DIR, "debian", "control")
        result = subprocess.run(["dpkg-checkbuilddeps", control], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(control) as file:
            build_depends = {line.strip().rstrip(",").split()[0] for line in
                             re.search(r"^Build-Depends:(.*?)^\S", file.read(), flags=re.M | re.S).group(1).splitlines()
                             if line.strip()}
        # Every pkg-config module the program's build looks for (not the tests' nor the
        # benchmarks'), and FLTK's fltk-config, by the package that holds its file here.
        modules = set()
        for listing in ["CMakeLists.txt", "platform/CMakeLists.txt"]:
            with open(os.path.join(SOURCE_DIR, listing)) as file:
                for arguments in re.findall(r"pkg_check_modules\(\w+ REQUIRED IMPORTED_TARGET (?:GLOBAL )?([^)]*)\)",
                                            file.read()):
                    modules.update(arguments.split())
        self.assertGreater(len(modules), 10, modules)
        files = [subprocess.run(["pkg-config", "--variable=pcfiledir", module], capture_output=True, text=True,
                                check=True).stdout.strip() + f"/{module}.pc" for module in sorted(modules)]
        files.append(shutil.which("fltk-config"))
        for path in files:
            owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True, text=True,
                                   check=True).stdout.split(":")[0]
            self.assertIn(owner, build_depends, f"{path} is in {owner}")

    def test_lintian_reports_nothing_on_the_package_and_its_upload(self):
        for path in [self.deb, self.deb[:-len(".deb")] + ".changes"]:
            with self.subTest(path=os.path.basename(path)):
                status, lines = lintian_tags(path)
                self.assertEqual((status, lines), (0, []))

    def test_it_holds_the_install_under_usr_and_its_documents(self):
        self.assertEqual(os.path.basename(self.deb), f"arrays_{project_version()}_amd64.deb")
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], check=True, capture_output=True, text=True).stdout
        files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
        expected = ["./usr/" + path.replace(".1", ".1.gz") if path.startswith("share/man") else "./usr/" + path
                    for path in EXPECTED_FILES] + ["./usr/share/doc/arrays/changelog.gz", "./usr/share/doc/arrays/copyright",
                                             "./usr/share/lintian/overrides/arrays"]
        self.assertEqual(files, sorted(expected))

    def test_the_accessibility_libraries_are_recommended_and_the_rest_depended_on(self):
        depends = [part.split()[0] for part in self.field("Depends").split(",")]
        recommends = [part.split()[0] for part in self.field("Recommends").split(",")]
        for library in ["libc6", "libfltk1.3", "libstdc++6", "libx11-6", "libncursesw6",
                        "libwayland-client0", "libxkbcommon0", "libdecor-0-0", "libcairo2"]:
            self.assertIn(library, depends)
        for library in ["libatk1.0-0", "libatk-bridge2.0-0", "libglib2.0-0", "libdbus-1-3", "at-spi2-core"]:
            self.assertIn(library, recommends)
            self.assertNotIn(library, depends)
        self.assertNotIn("asan", self.field("Depends"))

    def test_installed_and_removed_it_leaves_nothing_for_purge(self):
        # In a dpkg root of the test's own: the machine's own packages stay as they are.
        root = tempfile.mkdtemp(prefix="arrays-dpkg-root-")
        self.addCleanup(shutil.rmtree, root)
        for folder in ["var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"]:
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
        dpkg = ["dpkg", f"--root={root}", "--force-depends", "--force-not-root", "--log=/dev/null"]
        control = subprocess.run(["dpkg-deb", "-I", self.deb], check=True, capture_output=True, text=True).stdout
        for script in ["preinst", "postinst", "prerm", "postrm", "conffiles"]:
            self.assertNotRegex(control, rf"\b{script}\b", "no maintainer script runs ldconfig or anything else")
        subprocess.run(dpkg + ["-i", self.deb], check=True, capture_output=True)
        status = subprocess.run(["dpkg-query", f"--root={root}", "-W", "-f=${db:Status-Abbrev}", "arrays"],
                                capture_output=True, text=True)
        self.assertEqual(status.stdout.strip(), "ii")
        page = subprocess.run(["man", "--warnings", "-l", os.path.join(root, "usr/share/man/man1/arrays.1.gz")],
                              env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", LC_ALL="C.UTF-8"),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((page.returncode, page.stderr), (0, ""))
        self.assertIn("arrays - show tables of single-precision numbers in messages", page.stdout)
        subprocess.run(dpkg + ["-r", "arrays"], check=True, capture_output=True)
        status = subprocess.run(["dpkg-query", f"--root={root}", "-W", "-f=${db:Status-Abbrev}", "arrays"],
                                capture_output=True, text=True)
        self.assertNotIn("rc", status.stdout, "removed, the package is not left with files for purge to take")
        left = [os.path.relpath(os.path.join(folder, name), root) for folder, _, names in os.walk(root)
                for name in names if not os.path.relpath(folder, root).startswith("var/lib/dpkg")]
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main()
