"""scripts/release with a key made here by minisign -G -W and a code-signing
certificate from a CA made here: what it writes, that the packages verify as
the program verifies them, and that every program and both installers carry an
Authenticode signature that chains to that CA."""
import base64
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOOL = os.environ["TAMRI_UPDATE_TOOL"]
BUILD = os.environ["TAMRI_RELEASE_BUILD"]
VERSION = "3.4.5-rc.1"
BASE = "https://downloads.example.test/lumeno/v3.4.5-rc.1/"


PASSWORD = "correct horse 7 battery"
SEVEN_ZIP = shutil.which("7zz") or shutil.which("7z")


def run(*args, timeout=600, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, **kwargs)


def openssl(*args):
    done = run("openssl", *args)
    assert done.returncode == 0, done.stderr


def make_signing_certificates(folder):
    """A CA, and a code-signing certificate it issued: as PEM with its key
    encrypted, and as a PKCS #12 file; both with the password in a file."""
    (folder / "signer.ext").write_text(
        "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
    (folder / "password").write_text(PASSWORD + "\n")
    password = "file:" + str(folder / "password")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Release test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            "-keyout", folder / "ca.key", "-out", folder / "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Release test signer",
            "-keyout", folder / "signer.plain.key", "-out", folder / "signer.csr")
    openssl("x509", "-req", "-in", folder / "signer.csr", "-CA", folder / "ca.pem", "-CAkey", folder / "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", folder / "signer.ext", "-out", folder / "signer.pem")
    openssl("pkey", "-in", folder / "signer.plain.key", "-aes256", "-passout", password,
            "-out", folder / "signer.key")
    openssl("pkcs12", "-export", "-in", folder / "signer.pem", "-inkey", folder / "signer.plain.key",
            "-passout", password, "-out", folder / "signer.p12")


def authenticode(path, ca):
    return run("osslsigncode", "verify", "-CAfile", ca, "-in", path)


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.folder = folder = pathlib.Path(cls.scratch.name)
        cls.secret, cls.public = folder / "key", folder / "key.pub"
        made = run("minisign", "-G", "-W", "-s", cls.secret, "-p", cls.public)
        assert made.returncode == 0, made.stderr
        make_signing_certificates(folder)
        cls.out = folder / "out"
        cls.done = cls.release(cls.out, "--sign-cert", folder / "signer.p12",
                               "--sign-pass-file", folder / "password")

    @classmethod
    def release(cls, out, *options):
        return run(ROOT / "scripts/release", VERSION, "--key", cls.secret, "--out", out, "--base-url", BASE,
                   "--build", BUILD, *options, cwd=ROOT, env=dict(os.environ, TAMRI_UPDATE_TOOL=TOOL),
                   timeout=3000)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def setUp(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)

    def manifest(self):
        return json.loads((self.out / "latest.json").read_text())

    def test_writes_both_installers_signed_and_a_manifest_that_names_them(self):
        nsis, msi = f"Lumeno AI-{VERSION}-setup.exe", f"Lumeno AI-{VERSION}.msi"
        self.assertEqual(sorted(p.name for p in self.out.iterdir()),
                         sorted([nsis, nsis + ".minisig", msi, msi + ".minisig", "latest.json",
                                 "minisign.pub"]))
        self.assertEqual((self.out / nsis).read_bytes()[:2], b"MZ")
        self.assertEqual((self.out / msi).read_bytes()[:8], bytes.fromhex("d0cf11e0a1b11ae1"))
        self.assertEqual((self.out / "minisign.pub").read_text(), self.public.read_text())

        manifest = self.manifest()
        self.assertEqual(manifest["version"], VERSION)
        self.assertRegex(manifest["pub_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        platforms = manifest["platforms"]
        self.assertEqual(platforms["windows-x86_64-nsis"]["url"], BASE + urllib.parse.quote(nsis))
        self.assertEqual(platforms["windows-x86_64-msi"]["url"], BASE + urllib.parse.quote(msi))
        self.assertEqual(platforms["windows-x86_64"], platforms["windows-x86_64-nsis"])
        for name, key in ((nsis, "windows-x86_64-nsis"), (msi, "windows-x86_64-msi")):
            signature = (self.out / (name + ".minisig")).read_bytes()
            self.assertEqual(base64.b64decode(platforms[key]["signature"]), signature)
            checked = run("minisign", "-V", "-p", self.public, "-m", self.out / name)
            self.assertEqual(checked.returncode, 0, checked.stderr)
            self.assertIn(f"version:{VERSION}\tfile:{name}", checked.stdout)

    def test_packages_verify_with_the_key_only_for_their_version(self):
        pubkey = base64.b64encode(self.public.read_bytes()).decode()
        entry = self.manifest()["platforms"]["windows-x86_64-msi"]
        package = self.out / f"Lumeno AI-{VERSION}.msi"
        ok = run(TOOL, "verify", "--pubkey", pubkey, "--signature", entry["signature"],
                 "--version", VERSION, package)
        self.assertEqual((ok.returncode, ok.stdout.strip()), (0, "verified"), ok.stderr)
        other = run(TOOL, "verify", "--pubkey", pubkey, "--signature", entry["signature"],
                    "--version", "3.4.5", package)
        self.assertEqual(other.returncode, 1)
        self.assertIn(f"The update was signed for version {VERSION} but the update endpoint "
                      "announced version 3.4.5.", other.stderr)

    def test_the_msi_carries_the_version_and_the_launch_after_install(self):
        package = str(self.out / f"Lumeno AI-{VERSION}.msi")
        properties = run("msiinfo", "export", package, "Property").stdout
        self.assertIn("ProductVersion\t3.4.5", properties)
        sequence = run("msiinfo", "export", package, "InstallExecuteSequence").stdout
        self.assertIn("LaunchProgram\tAUTOLAUNCHAPP AND NOT REMOVE", sequence)
        files = run("msiinfo", "export", package, "File").stdout
        for name in ("tamri-desktop.exe", "WebView2Loader.dll", "tamri-engine.exe"):
            self.assertIn(name, files)

    def assert_signed(self, path):
        checked = authenticode(path, self.folder / "ca.pem")
        self.assertEqual(checked.returncode, 0, f"{path.name}: {checked.stdout}{checked.stderr}")
        self.assertIn("SHA256", checked.stdout)
        self.assertIn("Release test signer", checked.stdout)

    def test_every_program_and_both_installers_carry_an_authenticode_signature(self):
        nsis, msi = self.out / f"Lumeno AI-{VERSION}-setup.exe", self.out / f"Lumeno AI-{VERSION}.msi"
        self.assertNotIn(PASSWORD, self.done.stdout + self.done.stderr)
        for package in (nsis, msi):
            self.assert_signed(package)

        # The files as the installers unpack them, the uninstaller included.
        unpacked = self.folder / "unpacked"
        opened = run(SEVEN_ZIP, "x", "-y", f"-o{unpacked / 'nsis'}", nsis)
        self.assertEqual(opened.returncode, 0, opened.stdout + opened.stderr)
        opened = run("msiextract", "-C", unpacked / "msi", msi)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        def programs(folder):
            return {p.relative_to(folder).as_posix(): p for p in folder.rglob("*.exe")
                    if "$PLUGINSDIR" not in p.parts}
        from_nsis, from_msi = programs(unpacked / "nsis"), programs(unpacked / "msi")
        self.assertEqual(sorted(from_nsis), ["engine/tamri-engine.exe", "tamri-desktop.exe", "uninstall.exe"])
        self.assertEqual(sorted(p.name for p in from_msi.values()), ["tamri-desktop.exe", "tamri-engine.exe"])
        for program in [*from_nsis.values(), *from_msi.values()]:
            with self.subTest(program.relative_to(unpacked).as_posix()):
                self.assert_signed(program)
        # The web view's loader comes signed by its maker, and stays so.
        loader = pathlib.Path(BUILD + "-nsis/bin/WebView2Loader.dll").read_bytes()
        for folder in (unpacked / "nsis", unpacked / "msi"):
            self.assertEqual([p.read_bytes() == loader for p in folder.rglob("WebView2Loader.dll")], [True])

    def test_a_file_changed_after_signing_fails_the_check(self):
        for name in (f"Lumeno AI-{VERSION}-setup.exe", f"Lumeno AI-{VERSION}.msi"):
            with self.subTest(name):
                changed = self.folder / ("changed-" + name)
                data = bytearray((self.out / name).read_bytes())
                data[len(data) // 2] ^= 0xFF
                changed.write_bytes(data)
                self.assertNotEqual(authenticode(changed, self.folder / "ca.pem").returncode, 0)

    def test_signs_with_a_pem_certificate_and_its_encrypted_key(self):
        out = self.folder / "pem"
        done = self.release(out, "--sign-cert", self.folder / "signer.pem", "--sign-key",
                            self.folder / "signer.key", "--sign-pass-file", self.folder / "password")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_signed(out / f"Lumeno AI-{VERSION}-setup.exe")

    def test_without_a_certificate_builds_unsigned_and_says_so(self):
        out = self.folder / "unsigned"
        done = self.release(out)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("not Authenticode-signed", done.stderr)
        checked = authenticode(out / f"Lumeno AI-{VERSION}-setup.exe", self.folder / "ca.pem")
        self.assertNotEqual(checked.returncode, 0)
        self.assertIn("No signature found", checked.stdout + checked.stderr)

    def test_refuses_signing_options_it_cannot_use_before_building(self):
        f = self.folder
        wrong = f / "wrong-password"
        wrong.write_text("not it\n")
        cases = [
            (["--sign-key", f / "signer.key"], "--sign-key and --sign-pass-file go with --sign-cert"),
            (["--sign-cert", f / "signer.pem", "--sign-pass-file", f / "password"],
             "--sign-key <key> is required with a PEM certificate"),
            (["--sign-cert", f / "signer.pem", "--sign-key", f / "signer.key"], "cannot read the key"),
            (["--sign-cert", f / "signer.p12", "--sign-pass-file", wrong], "cannot read the PKCS #12 file"),
            (["--sign-cert", f / "signer.p12", "--sign-key", f / "signer.key", "--sign-pass-file", f / "password"],
             "leave out --sign-key"),
        ]
        for options, message in cases:
            with self.subTest(message):
                out = f / "refused-signing"
                refused = self.release(out, *options)
                self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
                self.assertIn(message, refused.stderr)
                self.assertNotIn(PASSWORD, refused.stdout + refused.stderr)
                self.assertFalse(out.exists())

    def test_refuses_a_version_that_is_not_semver_before_building(self):
        refused = run(ROOT / "scripts/release", "1.2", "--key", self.secret, "--out",
                      pathlib.Path(self.scratch.name) / "refused", cwd=ROOT)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("1.2 is not a SemVer version", refused.stderr)
        self.assertFalse((pathlib.Path(self.scratch.name) / "refused").exists())


if __name__ == "__main__":
    unittest.main()
