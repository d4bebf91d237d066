"""The whole update chain under Wine, with the product's own installers.

scripts/release makes the Wine test build at 0.1.0 and at 0.2.0, with a
throwaway key, an endpoint on a release host at 127.0.0.1 and the trust
anchors file that each test fills with a CA of its own. A test installs
0.1.0 into its Wine prefix with the installer a user would run, starts it
minimised, and takes the update from the tray as a user does: the release
host offers 0.2.0, the installer replaces the running program and brings it
back, at 0.2.0, minimised. Failures on the way leave 0.1.0 running and say why.
"""
import base64
import glob
import json
import os
import re
import subprocess
import tempfile
import unittest
import urllib.parse

from harness_wine import ENGINE_IMAGE, WineDesktop, wait_for, windows_path
from test_updates import ReleaseHost, squeeze

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
RELEASES = os.environ.get("TAMRI_WINE_RELEASES", "")
PORT = int(os.environ.get("TAMRI_WINE_UPDATE_PORT") or 47872)
OLD, NEW = "0.1.0", "0.2.0"
PROGRAM_IMAGE = "tamri-desktop.exe"  # the test build, installed under the shipping name
TITLE = "^Lumeno AI update$"
ENTRY = re.compile(r"^http://127\.0\.0\.1:(\d+)/desktop/enter\?token=(\S+)$")


def plain(text):
    """Text for comparing with OCR output, which reads backticks as quotes or
    not at all, and a lone "a" as "@"."""
    return re.sub("[`'\"\u201c\u201d\u2018\u2019]", "", squeeze(re.sub(r"(?<!\S)@(?!\S)", "a", text)))


def quiet(*argv, **kwargs):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, **kwargs)


def ca_file():
    """The trust anchors file the releases are built with; each test's
    release host writes its CA there."""
    return os.path.join(RELEASES, "ca.pem")


def make_release(version, key):
    """A release of the Wine test build at `version`. Both versions build
    in the same folders, kept between runs, so each builds only what changed;
    they sit at the checkout's top level, as build-windows does, so the
    compiler cache serves the first build from that one."""
    out = os.path.join(RELEASES, version)
    subprocess.run(
        [os.path.join(SOURCE, "scripts", "release"), version, "--key", key, "--out", out,
         "--base-url", f"https://127.0.0.1:{PORT}/download/{version}",
         "--build", os.path.join(SOURCE, "build-wine-release"), "--program", "tamri-desktop-wine", "--",
         f"-DTAMRI_UPDATE_ENDPOINTS=https://127.0.0.1:{PORT}/latest.json",
         # A Windows path, backslashes and all, as the program reads it under Wine.
         "-DTAMRI_UPDATE_CA_FILE:STRING=" + windows_path(ca_file())],
        check=True, cwd=SOURCE, stdin=subprocess.DEVNULL)
    with open(os.path.join(out, "latest.json")) as f:
        return out, json.load(f)


releases = {}


def setUpModule():
    if not RELEASES:
        raise unittest.SkipTest("run through ctest: TAMRI_WINE_RELEASES names the releases' folder")
    os.makedirs(RELEASES, exist_ok=True)
    # Throwaway, password-less, made once per build folder and never shipped.
    key = os.path.join(RELEASES, "release.key")
    if not os.path.exists(key):
        quiet("minisign", "-G", "-W", "-f", "-p", os.path.join(RELEASES, "release.pub"), "-s", key)
    for version in (OLD, NEW):
        releases[version] = make_release(version, key)


def package_name(version, kind):
    return f"Lumeno AI-{version}-setup.exe" if kind == "nsis" else f"Lumeno AI-{version}.msi"


class UpdateChain(unittest.TestCase):
    """One test: 0.1.0 installed with the `kind` installer, running minimised."""
    kind = "nsis"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tamri-wine-release-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder])
        # RSA keys: Wine's chain check once refused this host's P-256 CA
        # signature as not valid (TRUST_E_CERT_SIGNATURE) in a clean run.
        self.host = ReleaseHost(self.folder, port=PORT, ca_path=ca_file(), key="rsa")
        self.addCleanup(self.host.stop)
        for version, (out, manifest) in releases.items():
            for entry in manifest["platforms"].values():
                name = urllib.parse.unquote(entry["url"].rsplit("/", 1)[1])
                with open(os.path.join(out, name), "rb") as f:
                    self.host.files[urllib.parse.urlsplit(entry["url"]).path] = f.read()
        self.desk = WineDesktop()
        self.addCleanup(self.desk.close)
        self.desk.app_class = "^" + re.escape(PROGRAM_IMAGE) + "$"
        self.desk.start_tray_host()
        self.install(OLD)
        self.shell = self.desk.start_shell("--minimized", program=self.program_file())
        self.icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon")
        self.entry = self.handed_over(0)

    # --- the product as installed ----------------------------------------

    def install(self, version):
        package = os.path.join(releases[version][0], package_name(version, self.kind))
        if self.kind == "nsis":
            self.desk.wine_output("the installer", package, "/S", timeout=300)
        else:
            self.desk.wine_output("msiexec", "msiexec", "/i", package, "/qn", timeout=300)

    def program_file(self):
        found = glob.glob(os.path.join(self.desk.prefix, "drive_c", "users", "*", "AppData", "Local",
                                       "Programs", "Lumeno AI", PROGRAM_IMAGE))
        self.assertEqual(len(found), 1, "the installed program")
        return found[0]

    def handed_over(self, earlier):
        """The entry address of the `earlier + 1`-th hand-off, once the window
        has been sent there (each start first shows the splash page)."""
        def entry():
            found = [n for n in self.desk.navigations() if ENTRY.match(n)]
            return found[earlier] if len(found) > earlier else None
        return wait_for(entry, timeout=120, what="the hand-off to the engine")

    # --- what the user does and sees --------------------------------------

    def check_for_updates(self):
        def check_item():
            region = self.desk.popup_region()
            words = self.desk.read_text(*region) if region else []
            return next(((x, y) for w, x, y in words if w == "Check"), None)
        self.desk.click(*self.icon, button=3)
        self.desk.click(*wait_for(check_item, timeout=30, what="the menu"))

    def dialog(self, expected, timeout=120):
        """The update dialog once its text holds `expected`: (window, words)."""
        seen = []

        def shown():
            for window in self.desk.windows(TITLE):
                words = self.desk.window_words(window)
                if words is None:
                    continue
                seen[:] = [" ".join(w for w, _, _ in words)]
                if plain(expected) in plain(seen[0]):
                    return window, words
            return None
        try:
            return wait_for(shown, timeout=timeout, interval=0.5, what=f"a dialog saying {expected!r}")
        except AssertionError as e:
            raise AssertionError(f"{e}; the dialog said {seen}; the release host was asked for "
                                 f"{self.host.requests}; the shell printed:\n"
                                 f"{WineDesktop.output(self.shell)}") from None

    def accept_offer(self, manifest):
        self.host.manifest = manifest
        self.check_for_updates()
        _, words = self.dialog(f"Lumeno AI {NEW} is available (you have {OLD}).")
        # The message asks "Install it now?"; the button is the lowest "Install".
        self.desk.click(*max(((x, y) for w, x, y in words if w.lower() == "install"), key=lambda p: p[1]))

    def close_dialog(self, words):
        """Presses the dialog's OK button, its default: the screen reader
        does not read the button's text inside its focus frame, so a click
        on the message makes the dialog the active window and Enter presses
        the button."""
        self.desk.click(*words[0][1:])
        self.desk.key("Return")

    def offer(self, url, signature):
        return {"version": NEW, "platforms": {f"windows-x86_64-{self.kind}": {"url": url, "signature": signature}}}

    def updater_folders(self):
        """The update's temporary folders, in the user's temporary folder:
        users\\<name>\\Temp under Wine 8."""
        return [path for temp in (("Temp",), ("AppData", "Local", "Temp"))
                for path in glob.glob(os.path.join(self.desk.prefix, "drive_c", "users", "*", *temp,
                                                   f"Lumeno AI-{NEW}-updater-*"))]

    def wait_for_exit(self, timeout=120):
        try:
            return self.shell.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            dialogs = []
            for window in self.desk.windows(".", app_class="."):
                g = self.desk.geometry(window)
                title = self.desk.run(["xdotool", "getwindowname", str(window)]).stdout.strip()
                dialogs.append((title, self.desk.text(int(g["Absolute upper-left X"]),
                                                      int(g["Absolute upper-left Y"]),
                                                      int(g["Width"]), int(g["Height"]))))
            raise AssertionError(f"the shell did not end in {timeout} s; the release host was asked for "
                                 f"{self.host.requests}; on the screen: {dialogs}; the shell printed:\n"
                                 f"{WineDesktop.output(self.shell)}") from None

    # --- the chain --------------------------------------------------------

    def update_and_come_back(self):
        old_port, old_token = ENTRY.match(self.entry).groups()
        old_engine_exit = self.desk.watch_exit(ENGINE_IMAGE)
        self.accept_offer(releases[NEW][1])

        # 0.1.0 hands over to the installer and ends; its engine, asked to
        # end, saves its work and goes first.
        self.assertEqual(self.wait_for_exit(), 0, WineDesktop.output(self.shell))
        self.assertEqual(old_engine_exit(), 0)
        package = f"/download/{NEW}/" + urllib.parse.quote(package_name(NEW, self.kind))
        self.assertIn((package, "application/octet-stream"), self.host.requests)
        extension = ".exe" if self.kind == "nsis" else ".msi"
        written = [os.path.join(folder, f"Lumeno AI-{NEW}-installer{extension}")
                   for folder in self.updater_folders()]
        written = [path for path in written if os.path.exists(path)]
        self.assertEqual(len(written), 1, "the installer in the temporary folder")
        with open(written[0], "rb") as f:
            self.assertEqual(f.read(), self.host.files[package])

        # The installer brings the program back as it was started: minimised,
        # in the tray, with a new engine that takes the new window's entry.
        entry = self.handed_over(1)
        port, token = ENTRY.match(entry).groups()
        self.assertNotEqual((port, token), (old_port, old_token))
        self.assertEqual(self.desk.count_processes(PROGRAM_IMAGE), 1)
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)
        self.assertEqual(self.desk.windows(), [])
        self.assertNotEqual(self.desk.windows(only_visible=False), [])
        self.icon = wait_for(self.desk.tray_icon, timeout=90, what="the tray icon of 0.2.0")

        # It is 0.2.0: the release host has nothing newer for it (204).
        self.check_for_updates()
        self.dialog(f"You have the latest version ({NEW}).")


class NsisUpdate(UpdateChain):
    kind = "nsis"

    def test_the_running_program_is_replaced_and_comes_back_minimised_at_the_new_version(self):
        self.update_and_come_back()

    def test_failures_keep_the_running_program_and_say_why(self):
        new_out, new_manifest = releases[NEW]
        old_out, old_manifest = releases[OLD]
        new_entry = new_manifest["platforms"]["windows-x86_64-nsis"]

        # The same package, signed with a key this program does not trust.
        other = os.path.join(self.folder, "other.key")
        quiet("minisign", "-G", "-W", "-f", "-p", os.path.join(self.folder, "other.pub"), "-s", other)
        package = os.path.join(new_out, package_name(NEW, "nsis"))
        quiet("minisign", "-S", "-s", other, "-m", package, "-x", os.path.join(self.folder, "other.minisig"),
              "-t", f"version:{NEW}")
        with open(os.path.join(self.folder, "other.minisig"), "rb") as f:
            other_signature = base64.b64encode(f.read()).decode()

        cases = [
            ("a download that is not there",
             self.offer(self.host.url("/download/missing-setup.exe"), new_entry["signature"]),
             "`Download request failed with status: 404 Not Found`"),
            ("a package signed with another key",
             self.offer(new_entry["url"], other_signature),
             "The signature was created with a different key than the one provided"),
            # 0.1.0's own package and signature, announced as 0.2.0: a downgrade.
            ("a package signed for another version",
             self.offer(old_manifest["platforms"]["windows-x86_64-nsis"]["url"],
                        old_manifest["platforms"]["windows-x86_64-nsis"]["signature"]),
             f"The update was signed for version {OLD} but the update endpoint announced version {NEW}."),
        ]
        for what, manifest, reason in cases:
            with self.subTest(what):
                self.accept_offer(manifest)
                window, words = self.dialog("The update could not be installed: " + reason)
                self.assertIsNone(self.shell.poll(), WineDesktop.output(self.shell))
                self.close_dialog(words)
                wait_for(lambda: window not in self.desk.windows(TITLE), timeout=30, what="the dialog to close")
                self.assertIsNone(self.shell.poll(), WineDesktop.output(self.shell))
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)
        self.assertEqual(len([n for n in self.desk.navigations() if ENTRY.match(n)]), 1)

    def test_cancel_ends_a_silent_download_at_once_and_installs_nothing(self):
        """The host sends the headers and half the package, then nothing:
        Cancel, by a click or by Escape, ends the transfer there and then."""
        new_entry = releases[NEW][1]["platforms"]["windows-x86_64-nsis"]
        path = urllib.parse.urlsplit(new_entry["url"]).path
        for how in ("click", "Escape"):
            with self.subTest(how):
                self.host.hold(path)
                self.host.hung_up.clear()
                self.accept_offer(self.offer(new_entry["url"], new_entry["signature"]))
                window, words = self.dialog(f"Downloading Lumeno AI {NEW}")
                wait_for(lambda: (path, "application/octet-stream") in self.host.requests, timeout=60,
                         what="the download to begin")
                if how == "click":
                    # The only button, at the lower right; the screen reader
                    # does not read it inside its focus frame.
                    g = self.desk.geometry(window)
                    self.desk.click(int(g["Absolute upper-left X"]) + int(g["Width"]) - 47,
                                    int(g["Absolute upper-left Y"]) + int(g["Height"]) - 18)
                else:
                    self.desk.click(*words[0][1:])
                    self.desk.key("Escape")
                wait_for(lambda: window not in self.desk.windows(TITLE), timeout=30, what="the window to close")
                # Nothing more is said, installed or left behind.
                with self.assertRaises(AssertionError):
                    wait_for(lambda: self.desk.windows(TITLE) or None, timeout=5, what="any update dialog")
                self.assertIsNone(self.shell.poll(), WineDesktop.output(self.shell))
                self.assertEqual(self.updater_folders(), [])
                # The run is over, not waiting on the silent server (whose
                # read would end at the client's 60 s time-out): a check
                # asked for now is answered now.
                self.check_for_updates()
                _, words = self.dialog(f"You have the latest version ({OLD}).", timeout=30)
                self.close_dialog(words)
                wait_for(lambda: not self.desk.windows(TITLE), timeout=30, what="the dialog to close")
                self.host.held[path].set()
        self.assertEqual(self.desk.count_processes(ENGINE_IMAGE), 1)
        self.assertEqual(len([n for n in self.desk.navigations() if ENTRY.match(n)]), 1)


class MsiUpdate(UpdateChain):
    kind = "msi"

    def test_the_running_program_is_replaced_and_comes_back_minimised_at_the_new_version(self):
        self.update_and_come_back()


del UpdateChain  # a base, not a suite of its own

if __name__ == "__main__":
    unittest.main()
