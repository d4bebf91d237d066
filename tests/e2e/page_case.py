"""Shared by the suites whose stand-in engine serves the test's own pages."""
import os
import unittest

from harness import HERE, Desktop, wait_for

PAGE_ENGINE = os.path.join(HERE, "page_engine.py")


class PageCase(unittest.TestCase):
    """A desktop whose engine serves `pages` ({file name: HTML}); what the
    pages send to /report is read back with reports()."""

    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.desk.close)
        self.pages = os.path.join(self.desk.root, "pages")
        os.makedirs(self.pages)

    def start(self, pages, *args, extra_env=None, cwd=None, handoff=True):
        for name, content in pages.items():
            with open(os.path.join(self.pages, name), "w") as f:
                f.write(content)
        shell = self.desk.start_shell(*args, engine=PAGE_ENGINE,
                                      extra_env={"TAMRI_E2E_PAGES": self.pages, **(extra_env or {})}, cwd=cwd)
        if handoff:
            self.desk.wait_for_handoff(shell, what="the hand-off")
        return shell

    def reports(self):
        try:
            with open(os.path.join(self.desk.records, "reports")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_report(self, line, timeout=30):
        wait_for(lambda: line in self.reports(), timeout=timeout, what=f"the page to report {line!r}")

    def window_region(self):
        window = wait_for(lambda: self.desk.windows(), what="the main window")[0]
        g = self.desk.geometry(window)
        return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]), int(g["Width"]), int(g["Height"]))

    def find_word(self, region, word, timeout=30):
        """Screen position of `word` in region, once OCR reads it there."""
        def look():
            return next(((x, y) for w, x, y in self.desk.read_text(*region) if w == word), None)
        return wait_for(look, timeout=timeout, interval=0.5, what=f"{word!r} on the screen")

    def default_handler(self, scheme):
        """Makes the URL recorder the user's default program for `scheme`
        (or for files of a type such as "text/plain"); what it was asked to
        open is read back with opened()."""
        apps = os.path.join(self.desk.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        kind = scheme if "/" in scheme else f"x-scheme-handler/{scheme}"
        name = f"recorder-{scheme.replace('/', '-')}.desktop"
        with open(os.path.join(apps, name), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={os.path.join(HERE, 'record_url.sh')} %u\nMimeType={kind};\n")
        path = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "mimeapps.list")
        exists = os.path.exists(path)
        with open(path, "a") as f:
            if not exists:
                f.write("[Default Applications]\n")
            f.write(f"{kind}={name}\n")

    def opened(self):
        try:
            with open(os.path.join(self.desk.records, "opened")) as f:
                return f.read().split()
        except FileNotFoundError:
            return []
