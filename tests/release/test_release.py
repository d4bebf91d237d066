"""scripts/release with a key made here by minisign -G -W: what it writes, and
that the packages verify as the program verifies them."""
import base64
import json
import os
import pathlib
import subprocess
import tempfile
import unittest
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOOL = os.environ["TAMRI_UPDATE_TOOL"]
BUILD = os.environ["TAMRI_RELEASE_BUILD"]
VERSION = "3.4.5-rc.1"
BASE = "https://downloads.example.test/lumeno/v3.4.5-rc.1/"


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        folder = pathlib.Path(cls.scratch.name)
        cls.secret, cls.public = folder / "key", folder / "key.pub"
        made = run("minisign", "-G", "-W", "-s", cls.secret, "-p", cls.public)
        assert made.returncode == 0, made.stderr
        cls.out = folder / "out"
        cls.done = run(ROOT / "scripts/release", VERSION, "--key", cls.secret, "--out", cls.out,
                       "--base-url", BASE, "--build", BUILD, cwd=ROOT, env=dict(os.environ, TAMRI_UPDATE_TOOL=TOOL))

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

    def test_refuses_a_version_that_is_not_semver_before_building(self):
        refused = run(ROOT / "scripts/release", "1.2", "--key", self.secret, "--out",
                      pathlib.Path(self.scratch.name) / "refused", cwd=ROOT)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("1.2 is not a SemVer version", refused.stderr)
        self.assertFalse((pathlib.Path(self.scratch.name) / "refused").exists())


if __name__ == "__main__":
    unittest.main()
