"""Downloads from the engine's page ask where to go in the save dialog, land
there whole, and leave nothing behind when cancelled or broken off."""
import base64
import os
import re
import signal
import unittest

from harness import wait_for
from page_case import PageCase

ATTACHMENT = bytes(range(256)) * 64  # what the stand-in engine's /attachment sends
EXPORTED = "when,what\n2026-12-14,downloads\n"
DATA = b"made in the page\x00\xff"

PAGE = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>files</title>
<style>body{{background:#fff;color:#000;font:40px sans-serif;margin:60px}}
a,button{{display:block;font:40px sans-serif;margin:30px 0;color:#000}}</style></head>
<body>
<a href="/attachment">Attached</a>
<a href="/pages-copy" download="linked.html">Linked</a>
<button onclick="exportCsv()">Exported</button>
<a href="data:application/octet-stream;base64,{base64.b64encode(DATA).decode()}" download="data.bin">Encoded</a>
<a href="/cut-short">Broken</a>
<a href="/gone" download="gone.bin">Missing</a>
<a href="/slow">Slow</a>
<script>
"use strict";
function exportCsv() {{
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([{EXPORTED!r}], {{type: "text/csv"}}));
  link.download = "export.csv";
  document.body.appendChild(link);
  link.click();
}}
</script></body></html>
"""
COPY = "<p>a page saved as a file</p>\n"


class DownloadCase(PageCase):
    """What the download suites share: the user's view of the dialogs and files."""
    def save_dialog(self):
        return wait_for(lambda: (self.desk.windows(name="^Save File$") or [None])[0],
                        what="the save dialog")

    def point_at(self, window):
        """The pointer on `window`, which so gets the keys."""
        g = self.desk.geometry(window)
        self.desk.run(["xdotool", "mousemove", g["Absolute upper-left X"], g["Absolute upper-left Y"],
                       "mousemove_relative", "40", "40"], check=True)

    def answer(self, dialog, key, path=None):
        """Types into the dialog's name field, then presses `key`."""
        self.point_at(dialog)
        if path:
            self.desk.key("ctrl+a")
            self.desk.run(["xdotool", "type", "--delay", "20", path], check=True)
        self.desk.key(key)
        wait_for(lambda: dialog not in self.desk.windows(name="."), what="the save dialog to close")

    def strays(self, *allowed):
        """Files anywhere under the test's folders that a download could
        have left, other than `allowed`."""
        names = {"notes.txt", "linked.html", "export.csv", "data.bin", "cut.bin", "gone.bin", "slow.bin"}
        found = []
        for folder, dirs, files in os.walk(self.desk.root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                if (name in names or name.startswith(".download-") or "wkdownload" in name) and \
                        path not in allowed and not path.startswith(self.pages):
                    found.append(path)
        return found

    def progress_window(self):
        """The window that follows a download under way, once it says how far
        the download has come: (window, its words)."""
        seen = []

        def shown():
            for window in self.desk.windows():
                if window == self.main:
                    continue
                words = self.desk.window_words(window) or []
                seen[:] = [" ".join(w for w, _, _ in words)]
                if "Downloading slow.bin" in seen[0] and re.search(r"[\d.]+ (kB|MB) of 8\.4 MB", seen[0]):
                    return window, words
            return None
        try:
            return wait_for(shown, timeout=30, interval=0.5, what="the download's progress")
        except AssertionError as e:
            raise AssertionError(f"{e}; it said {seen}") from None

    def hidden_folders(self):
        return [path for path in self.strays() if os.path.basename(path).startswith(".download-")]

    def start_slow_download(self):
        self.desk.click(*self.find_word(self.region, "Slow"))
        self.answer(self.save_dialog(), "Return")
        wait_for(self.hidden_folders, what="the download's hidden folder")


class Downloads(DownloadCase):
    def setUp(self):
        super().setUp()
        self.start({"index.html": PAGE, "pages-copy": COPY})
        self.region = self.window_region()
        self.main = self.desk.windows()[0]

    def test_each_kind_is_saved_where_the_user_says_and_nowhere_else(self):
        saved = os.path.join(self.desk.root, "saved")
        os.makedirs(saved)
        cases = (("Attached", "notes.txt", ATTACHMENT),
                 ("Linked", "linked.html", COPY.encode()),
                 ("Exported", "export.csv", EXPORTED.encode()),
                 ("Encoded", "data.bin", DATA))
        for word, suggested, content in cases:
            with self.subTest(kind=word):
                self.desk.click(*self.find_word(self.region, word))
                # The suggested name, in the folder the dialog opens on
                # (there is no Downloads folder here: the home folder).
                self.answer(self.save_dialog(), "Return")
                target = os.path.join(self.desk.home, suggested)
                wait_for(lambda: os.path.exists(target), what=f"{suggested} to be saved")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), content)
        # A place of the user's own, under another name.
        self.desk.click(*self.find_word(self.region, "Attached"))
        chosen = os.path.join(saved, "kept.bin")
        self.answer(self.save_dialog(), "Return", path=chosen)
        wait_for(lambda: os.path.exists(chosen), what="kept.bin to be saved")
        with open(chosen, "rb") as f:
            self.assertEqual(f.read(), ATTACHMENT)
        self.assertEqual(os.listdir(saved), ["kept.bin"])
        self.assertEqual(self.strays(*(os.path.join(self.desk.home, s) for _, s, _ in cases)), [])

    def test_a_cancelled_dialog_writes_nothing(self):
        self.desk.click(*self.find_word(self.region, "Attached"))
        self.answer(self.save_dialog(), "Escape")
        # The page still answers, and nothing came of the download.
        self.desk.click(*self.find_word(self.region, "Exported"))
        self.answer(self.save_dialog(), "Escape")
        self.assertEqual(self.strays(), [])
        self.assertEqual(self.desk.windows(), [self.main])

    def test_a_file_of_the_same_name_is_replaced_only_when_asked_and_only_by_a_whole_one(self):
        notes, cut = os.path.join(self.desk.home, "notes.txt"), os.path.join(self.desk.home, "cut.bin")
        for path in notes, cut:
            with open(path, "wb") as f:
                f.write(b"the user's own")

        def confirm(chooser, key):
            """Answers the question whether to replace the file."""
            question = wait_for(lambda: next((w for w in self.desk.windows(name="") if w not in (self.main, chooser)),
                                             None), what="the question to replace the file")
            self.point_at(question)
            self.desk.key(key)
            wait_for(lambda: question not in self.desk.windows(name=""), what="the question to close")

        # Not replaced: the dialog stays for another choice, then is cancelled.
        self.desk.click(*self.find_word(self.region, "Attached"))
        chooser = self.save_dialog()
        self.point_at(chooser)
        self.desk.key("Return")
        confirm(chooser, "Escape")
        self.answer(chooser, "Escape")
        # Replaced, but the download breaks off: the user's file stays as it was.
        self.desk.click(*self.find_word(self.region, "Broken"))
        chooser = self.save_dialog()
        self.point_at(chooser)
        self.desk.key("Return")
        confirm(chooser, "Return")
        failure = wait_for(lambda: next((w for w in self.desk.windows() if w != self.main), None),
                           what="the failure dialog")
        self.point_at(failure)
        self.desk.key("Return")
        wait_for(lambda: failure not in self.desk.windows(), what="the failure dialog to close")
        for path in notes, cut:
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"the user's own", path)
        self.assertEqual(self.strays(notes, cut), [])
        # Replaced by a whole one.
        self.desk.click(*self.find_word(self.region, "Attached"))
        chooser = self.save_dialog()
        self.point_at(chooser)
        self.desk.key("Return")
        confirm(chooser, "Return")
        wait_for(lambda: open(notes, "rb").read() == ATTACHMENT, what="notes.txt to be replaced")

    def test_a_download_cut_short_or_refused_by_the_server_says_so_and_leaves_no_file(self):
        for word, name in (("Broken", "cut.bin"), ("Missing", "gone.bin")):
            with self.subTest(kind=word):
                self.desk.click(*self.find_word(self.region, word))
                dialog = wait_for(lambda: next((w for w in self.desk.windows(name=".") if w != self.main), None),
                                  what="the save or failure dialog")
                if word == "Broken":  # the server's answer looks fine until it breaks off
                    self.answer(dialog, "Return")
                message = wait_for(lambda: next((w for w in self.desk.windows(name="^Lumeno AI$")
                                                 if w != self.main), None), what="the failure dialog")
                wait_for(lambda: f"The download of {name} failed." in " ".join(
                    w for w, _, _ in (self.desk.window_words(message) or [])), timeout=30, what="the failure text")
                wait_for(lambda: not self.strays(), what="no file left")
                self.point_at(message)
                self.desk.key("Return")
                wait_for(lambda: message not in self.desk.windows(), what="the failure dialog to close")


    def test_a_long_download_shows_how_far_it_has_come_and_its_cancel_leaves_the_users_file(self):
        own = os.path.join(self.desk.home, "slow.bin")
        with open(own, "wb") as f:
            f.write(b"the user's own")
        for how in ("Escape", "click"):
            with self.subTest(how):
                self.desk.click(*self.find_word(self.region, "Slow"))
                chooser = self.save_dialog()
                self.point_at(chooser)
                self.desk.key("Return")
                question = wait_for(lambda: next((w for w in self.desk.windows(name="")
                                                  if w not in (self.main, chooser)), None),
                                    what="the question to replace the file")
                self.point_at(question)
                self.desk.key("Return")
                window, words = self.progress_window()
                first = self.desk.window_words(window)
                # It moves on while the download runs.
                wait_for(lambda: (self.desk.window_words(window) or first) != first, timeout=20,
                         interval=0.5, what="the progress to move on")
                if how == "click":
                    self.desk.click(*next((x, y) for w, x, y in words if w == "Cancel"))
                else:
                    self.point_at(window)
                    self.desk.key("Escape")
                wait_for(lambda: window not in self.desk.windows(), what="the progress window to close")
                wait_for(lambda: self.strays(own) == [], what="nothing of the download left")
                with open(own, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own")
                # Nothing else was said about it.
                self.assertEqual(self.desk.windows(), [self.main])


class DownloadsAtTheEnd(DownloadCase):
    """The program ends while a download is being written."""

    def setUp(self):
        super().setUp()
        self.desk.start_tray_host()
        self.shell = self.start({"index.html": PAGE, "pages-copy": COPY})
        self.region = self.window_region()
        self.main = self.desk.windows()[0]

    def test_quit_or_a_signal_during_a_download_leaves_no_hidden_folder(self):
        for how in ("SIGTERM", "Quit"):
            with self.subTest(how):
                self.start_slow_download()
                self.progress_window()
                if how == "SIGTERM":
                    self.shell.send_signal(signal.SIGTERM)
                else:
                    icon = wait_for(self.desk.tray_icon, what="the tray icon")
                    self.desk.click(*icon, button=3)
                    menu = (1300, 0, 620, 260)  # it opens below the icon, top right
                    self.desk.click(*wait_for(lambda: next(((x, y) for w, x, y in self.desk.read_text(*menu)
                                                            if w == "Quit"), None), what="the menu's Quit"))
                self.assertEqual(self.shell.wait(timeout=30), 0)
                self.assertEqual(self.hidden_folders(), [])
                self.assertEqual(self.strays(), [])
                if how == "SIGTERM":  # again, for the next round
                    self.shell = self.start({"index.html": PAGE, "pages-copy": COPY})
                    self.region = self.window_region()
                    self.main = self.desk.windows()[0]


if __name__ == "__main__":
    unittest.main()
