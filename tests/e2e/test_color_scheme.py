"""The desktop's dark or light preference, from its settings portal: the
window's decorations and the engine's pages (prefers-color-scheme) follow
it at start and when the user switches."""
import os
import signal
import subprocess
import unittest

from harness import HERE, Desktop, wait_for
from page_case import PageCase

PORTAL = os.path.join(HERE, "portal_settings.py")
PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body><script>'
        'const dark = matchMedia("(prefers-color-scheme: dark)");'
        'const tell = () => fetch("/report?dark=" + dark.matches);'
        'tell(); dark.addEventListener("change", tell);'
        '</script></body></html>')


class ColorScheme(PageCase):
    def start_portal(self, *values):
        log = open(os.path.join(self.desk.root, "portal.log"), "w+")
        portal = subprocess.Popen(["/usr/bin/python3", PORTAL, *values], env=self.desk.env, stdout=log,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        portal.log = log
        self.desk._procs.append(portal)
        wait_for(lambda: "ready" in Desktop.output(portal), what="the settings portal")
        return portal

    def theme_variant(self):
        window = self.desk.windows()[0]
        return self.desk.run(["xprop", "-id", str(window), "_GTK_THEME_VARIANT"]).stdout.strip()

    def test_dark_at_start_then_light_when_the_user_switches(self):
        self.desk.start_session_bus()
        portal = self.start_portal("1", "2")
        self.start({"index.html": PAGE})
        self.wait_report("dark=true")
        wait_for(lambda: self.theme_variant().endswith('"dark"'), what="dark window decorations")

        portal.send_signal(signal.SIGUSR1)  # the user picks light
        wait_for(lambda: "changed 2" in Desktop.output(portal), what="the portal's change")
        self.wait_report("dark=false")
        wait_for(lambda: not self.theme_variant().endswith('"dark"'), what="light window decorations")

    def test_without_a_portal_the_toolkit_setting_holds(self):
        self.desk.start_session_bus()
        self.start({"index.html": PAGE})
        self.wait_report("dark=false")


if __name__ == "__main__":
    unittest.main()
