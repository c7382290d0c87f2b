"""Authenticode signatures: the downloads made with a certificate of the test's own (a certificate
authority and a code-signing certificate under it, made with openssl), checked with
`osslsigncode verify` against that authority: arrays.exe in the zip, the setup program, and the
program and the uninstaller that setup installs (under Wine, in a session of this test's own).
Without a certificate, the files stay unsigned and one line says so."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from test_setup import PROGRAM, SETUP, folders, make_setup, need_session, unix_path, wine

VERSION = os.environ.get("ARRAYS_VERSION", "")
SIGN = os.environ.get("ARRAYS_SIGN", "")


def openssl(*arguments, folder):
    done = subprocess.run(["openssl", *arguments], cwd=folder, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"openssl {' '.join(arguments)} failed: {done.stderr}")


def make_certificate(folder):
    """(PKCS#12 file, its password file, the authority's certificate) in `folder`."""
    with open(os.path.join(folder, "password"), "w") as f:
        f.write("a password of the test's own\n")
    with open(os.path.join(folder, "signing.cnf"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=arrays test authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", folder=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signing.key", "-out", "signing.csr",
            "-subj", "/CN=arrays developers", folder=folder)
    openssl("x509", "-req", "-in", "signing.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "signing.pem", "-days", "2", "-extfile", "signing.cnf", folder=folder)
    openssl("pkcs12", "-export", "-inkey", "signing.key", "-in", "signing.pem", "-certfile", "ca.pem",
            "-out", "signing.p12", "-passout", "file:password", folder=folder)
    return tuple(os.path.join(folder, name) for name in ("signing.p12", "password", "ca.pem"))


def verify(path, authority):
    """(status, output) of osslsigncode verify of `path` against the authority's certificate."""
    done = subprocess.run(["osslsigncode", "verify", "-CAfile", authority, "-in", path],
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class Signatures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        need_session()
        if shutil.which("osslsigncode") is None or shutil.which("openssl") is None:
            raise AssertionError("osslsigncode or openssl is missing: scripts/setup.sh windows installs them")
        cls.folder = tempfile.mkdtemp(prefix="arrays-signing-")
        certificate, password, cls.authority = make_certificate(cls.folder)
        cls.setup, zip_file = make_setup(VERSION, os.path.join(cls.folder, "signed"), {
            "ARRAYS_SIGNING_CERTIFICATE": certificate, "ARRAYS_SIGNING_PASSWORD_FILE": password})
        cls.program = os.path.join(cls.folder, "arrays.exe")
        with zipfile.ZipFile(zip_file) as archive, open(cls.program, "wb") as f:
            f.write(archive.read("arrays.exe"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def assert_signed(self, path):
        status, output = verify(path, self.authority)
        self.assertEqual(status, 0, f"{path}: {output}")
        self.assertIn("Signature verification: ok", output)
        self.assertIn("arrays developers", output, "the signer")

    def test_the_program_in_the_zip_and_the_setup_program_are_signed(self):
        for path in (self.program, self.setup):
            with self.subTest(os.path.basename(path)):
                self.assert_signed(path)

    def test_the_installed_program_and_uninstaller_are_signed(self):
        status, output = wine(self.setup, "/S")
        self.assertEqual((status, output), (0, ""))
        program_files, _ = folders()
        for name in ("arrays.exe", "uninstall.exe"):
            with self.subTest(name):
                self.assert_signed(unix_path(program_files + "\\arrays\\" + name))

    def test_a_changed_byte_breaks_the_signature(self):
        changed = os.path.join(self.folder, "changed.exe")
        with open(self.setup, "rb") as f:
            data = bytearray(f.read())
        data[len(data) // 2] ^= 0xFF
        with open(changed, "wb") as f:
            f.write(data)
        status, output = verify(changed, self.authority)
        self.assertNotEqual(status, 0, output)

    def test_the_builds_own_files_are_unsigned(self):
        for path in (PROGRAM, SETUP):
            with self.subTest(os.path.basename(path)):
                status, output = verify(path, self.authority)
                self.assertNotEqual(status, 0, output)


class WithoutCertificate(unittest.TestCase):
    def test_the_files_stay_as_they_are_and_one_line_says_so(self):
        if not SIGN or not PROGRAM:
            raise unittest.SkipTest("ARRAYS_SIGN and ARRAYS_EXE are not set: run through CTest in the Windows build")
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "arrays.exe")
            shutil.copyfile(PROGRAM, copy)
            environment = {k: v for k, v in os.environ.items() if not k.startswith("ARRAYS_SIGNING_")}
            done = subprocess.run([SIGN, copy], capture_output=True, text=True, env=environment)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertEqual(done.stdout, f"sign-windows: ARRAYS_SIGNING_CERTIFICATE is not set, so these stay unsigned: {copy}\n")
            with open(copy, "rb") as a, open(PROGRAM, "rb") as b:
                self.assertTrue(a.read() == b.read(), "the file was changed")


if __name__ == "__main__":
    unittest.main()
