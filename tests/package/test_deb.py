"""The Debian package as a user meets it: installed with apt-get, started
from its launcher on PATH, handing over to its engine, and gone without a
trace after a purge. It changes the system, so it runs only as root (as CI
does) and removes the package whatever happens."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Desktop, wait_for  # noqa: E402

BUILD = os.environ.get("TAMRI_BUILD_DIR", "")
PACKAGE = "tamri-desktop"
APP_ID = "com.kestrova.ai.desktop"
MENU_REGION = (1300, 0, 620, 260)  # the tray menu opens below the icon, top right
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def installed():
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True, text=True)
    return r.returncode == 0 and "installed" in r.stdout.split()


def purge():
    return subprocess.run(["apt-get", "remove", "--purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", PACKAGE],
                          env=APT_ENV, capture_output=True, text=True)


class DebianPackage(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installs a package into the system: runs only as root")
        if not BUILD or not os.path.exists(os.path.join(BUILD, "CPackConfig.cmake")):
            self.skipTest("no build folder with a CPack configuration (TAMRI_BUILD_DIR)")
        if installed():
            self.skipTest(f"{PACKAGE} is installed on this system already; the test would remove it")
        self.work = tempfile.mkdtemp(prefix="tamri-deb-")
        os.chmod(self.work, 0o755)  # apt reads the file as its own unprivileged user
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def make_package(self):
        subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", self.work],
                       check=True, capture_output=True)
        debs = glob.glob(os.path.join(self.work, "*.deb"))
        self.assertEqual(len(debs), 1, debs)
        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", debs[0]], check=True, capture_output=True).stdout
        names = subprocess.run(["tar", "-t"], input=listing, check=True, capture_output=True).stdout
        paths = [os.path.normpath("/" + n) for n in names.decode().splitlines() if n.strip("./")]
        return debs[0], paths

    def test_installs_runs_from_its_launcher_and_purges_without_a_trace(self):
        deb, paths = self.make_package()
        existed = {p for p in paths if os.path.lexists(p)}  # /usr, /usr/bin and such

        # Whatever fails from here on, the system is left as it was.
        self.addCleanup(lambda: installed() and purge())
        r = subprocess.run(["apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=300",
                            "./" + os.path.basename(deb)], cwd=self.work, env=APT_ENV, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(installed())

        with open(f"/usr/share/applications/{APP_ID}.desktop") as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        with Desktop() as desk:
            launcher = shutil.which(entry["Exec"].split()[0], path=desk.env["PATH"])
            self.assertEqual(launcher, "/usr/bin/tamri-desktop")
            desk.start_tray_host()
            shell = desk.start_shell(engine=None, program=launcher)
            # The installed engine answers the token the shell gave it.
            wait_for(lambda: "token accepted" in Desktop.output(shell), timeout=90, what="the hand-off")
            window = wait_for(desk.windows, what="the main window")[0]
            wm_class = desk.run(["xprop", "-id", str(window), "WM_CLASS"]).stdout
            self.assertIn(f'"{APP_ID}", "{APP_ID}"', wm_class)  # the desktop entry's name
            self.assertEqual(entry["StartupWMClass"], APP_ID)
            # Updates come with the system's packages: the tray offers no
            # update check; the other items keep their order.
            desk.click(*wait_for(desk.tray_icon, what="the tray icon"), button=3)
            words = wait_for(lambda: [w for w in desk.read_text(*MENU_REGION) if w[0] in ("Open", "Quit")][1:] and
                             desk.read_text(*MENU_REGION), what="the menu")
            text = " ".join(w for w, _, _ in words)
            self.assertRegex(text, r"Open Lumeno A.*Start when . sign in.*Quit \(stops missions and schedules\)")
            self.assertNotIn("Check", text)
            self.assertNotIn("updates", text)
            desk.click(*next((x, y) for w, x, y in words if w == "Quit"))
            self.assertEqual(shell.wait(timeout=20), 0)

        r = purge()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertFalse(installed())
        left = [p for p in paths if p not in existed and os.path.lexists(p)]
        self.assertEqual(left, [])
        self.assertEqual(glob.glob(f"/var/lib/dpkg/info/{PACKAGE}.*"), [])


if __name__ == "__main__":
    unittest.main()
