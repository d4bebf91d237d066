"""Files into the engine's page: chosen in the file chooser, or dropped onto
the window from another program, they reach the page; a drop the page does
not take changes nothing: the window stays, nothing is opened elsewhere, and
a dragged script address never runs."""
import os
import unittest
import urllib.parse

import xdnd_source
from harness import wait_for
from page_case import PAGE_ENGINE, PageCase

STYLE = "<style>body{background:#fff;color:#000;font:40px sans-serif;margin:60px}" \
        "button{font:40px sans-serif}</style>"
REPORT = """
const report = text => navigator.sendBeacon("/report", text);
const hex = bytes => [...new Uint8Array(bytes)].map(b => b.toString(16).padStart(2, "0")).join("");
const visit = Math.random().toString(36).slice(2);
report("loaded");
addEventListener("pagehide", () => report("left"));
"""
# Takes every drop: reports the files with their bytes, and what else came.
TAKING = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>{STYLE}</head>
<body><p>Drop here</p><script>{REPORT}
document.addEventListener("dragover", e => e.preventDefault());
document.addEventListener("drop", async e => {{
  e.preventDefault();
  const data = e.dataTransfer;
  const files = [...data.files];
  const link = data.getData("text/uri-list").trim(), text = data.getData("text/plain").trim();
  const read = await Promise.all(files.map(async f => f.name + "=" + hex(await f.arrayBuffer())));
  report(`drop files=${{read.join(" ")}} link=${{link}} text=${{text}}`);
}});
</script></body></html>"""
# Has no drop handler; its button says the page is still the one loaded.
PLAIN = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>{STYLE}</head>
<body><p>Nothing here</p><button onclick="report('still ' + visit)">Check</button>
<script>{REPORT} report("visit " + visit);</script></body></html>"""
SECOND = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>{STYLE}</head>
<body><p>Second</p><script>navigator.sendBeacon("/report", "second");</script></body></html>"""


def uri_list(*uris):
    return {"text/uri-list": "".join(u + "\r\n" for u in uris).encode()}


class Drops(PageCase):
    def setUp(self):
        super().setUp()
        for kind in ("http", "https", "file", "data", "text/plain", "text/html"):
            self.default_handler(kind)
        self.files = os.path.join(self.desk.root, "files")
        os.makedirs(self.files)

    def make_file(self, name, content):
        path = os.path.join(self.files, name)
        with open(path, "wb") as f:
            f.write(content)
        return "file://" + urllib.parse.quote(path)

    def drop(self, items):
        """Drops `items` in the middle of the window, as another program would."""
        x, y, w, h = self.region
        return xdnd_source.drop(self.desk.display, x + w // 2, y + h // 2, items)

    def start_pages(self, index):
        shell = self.start({"index.html": index, "second.html": SECOND})
        self.port = engine_port(self.desk.output(shell))
        self.region = self.window_region()
        self.wait_report("loaded")
        return shell

    def test_the_pages_handler_gets_what_is_dropped_on_it(self):
        self.start_pages(TAKING)
        # A link dragged from a browser, with its text; words alone.
        link = "https://example.com/article?id=7"
        self.drop({**uri_list(link), "text/plain": link.encode()})
        self.wait_report(f"drop files= link={link} text={link}")
        self.drop({"text/plain;charset=utf-8": "naïve words".encode(), "text/plain": b"naive words"})
        self.wait_report("drop files= link= text=naïve words")
        self.assertEqual(self.opened(), [])
        self.assertEqual(self.reports().count("loaded"), 1)

    def test_the_pages_handler_gets_the_files_dropped_on_it(self):
        self.start_pages(TAKING)
        notes = "naïve notes\n".encode() + b"\x00\xff\r\n"
        table = b"a,b\n1,2\n"
        one, two = self.make_file("notes one.txt", notes), self.make_file("b.csv", table)
        self.drop(uri_list(one))
        got = wait_for(lambda: next((r for r in self.reports() if r.startswith("drop ")), None),
                       what="the page's drop handler")
        if got == "drop files= link= text=":
            # The web view hands the page the drop but none of its files: it
            # withholds them from every page since its fix for CVE-2025-13947.
            self.skipTest("this web view gives pages no dropped files")
        self.assertEqual(got, f"drop files=notes one.txt={notes.hex()} link= text=")
        # Two at once, from a file manager that offers them in more forms.
        self.drop({**uri_list(one, two), "text/plain": f"{one}\n{two}".encode()})
        self.wait_report(f"drop files=notes one.txt={notes.hex()} b.csv={table.hex()} link= text=")
        self.assertEqual(self.opened(), [])
        self.assertEqual(self.reports().count("loaded"), 1)

    def test_a_drop_the_page_does_not_take_changes_nothing(self):
        self.start_pages(PLAIN)
        visit = wait_for(lambda: next((r for r in self.reports() if r.startswith("visit ")), None),
                         what="the page's visit")[len("visit "):]
        file_one = self.make_file("notes.txt", b"Dropped words\n")
        file_two = self.make_file("page.html", b"<h1>Dropped page</h1>")
        cases = {
            "a file": uri_list(file_one),
            "two files": uri_list(file_one, file_two),
            "a link elsewhere": {**uri_list("https://example.com/x"), "text/plain": b"https://example.com/x"},
            "a link to the engine": uri_list(f"http://127.0.0.1:{self.port}/second.html"),
            "a data address": uri_list("data:text/html,<h1>Elsewhere</h1>"),
            "a script address": {**uri_list("javascript:navigator.sendBeacon('/report','script ran')"),
                                 "_NETSCAPE_URL": b"javascript:navigator.sendBeacon('/report','script ran')\nrun"},
            "words": {"text/plain": b"just some words"},
        }
        checks = 0
        for what, items in cases.items():
            with self.subTest(drop=what):
                self.drop(items)
                # The button answers only while the page is the one loaded.
                checks += 1
                self.desk.click(*self.find_word(self.region, "Check"))
                wait_for(lambda: self.reports().count(f"still {visit}") == checks, what="the page to answer")
        self.assertEqual(self.opened(), [])
        for line in self.reports():
            self.assertNotIn(line, ("left", "second", "script ran"))

    def test_our_own_page_ignores_a_drop(self):
        # An engine that takes its time: the splash page stays meanwhile.
        shell = self.desk.start_shell(engine=PAGE_ENGINE, extra_env={
            "TAMRI_E2E_PAGES": self.pages, "TAMRI_DEV_START_DELAY": "120"})
        self.region = self.window_region()
        wait_for(lambda: "starting" in self.desk.text(*self.region), timeout=30, interval=0.5,
                 what="the splash page")
        for items in (uri_list(self.make_file("notes.txt", b"Dropped words\n")),
                      uri_list("https://example.com/x"),
                      uri_list("javascript:document.body.textContent='Changed'")):
            self.drop(items)
        # One more drag through the same page, answered after anything the
        # ones before could have started.
        self.drop({"text/plain": b"words"})
        words = " ".join(w for w, _, _ in self.desk.read_text(*self.region))
        self.assertIn("starting", words)
        self.assertNotIn("Dropped", words)
        self.assertNotIn("Changed", words)
        self.assertEqual(self.opened(), [])
        self.assertIsNone(shell.poll())


CHOOSING = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>{STYLE}
<style>input{{display:block;width:100%;height:28vh;font:40px sans-serif}}</style></head><body>
<input type="file" id="one"><input type="file" id="many" multiple><input type="file" id="table" accept="text/csv">
<script>{REPORT}
for (const input of document.querySelectorAll("input")) {{
  input.addEventListener("change", async () => {{
    const read = await Promise.all([...input.files].map(async f => f.name + "=" + hex(await f.arrayBuffer())));
    report(input.id + " " + read.join(" "));
  }});
}}
</script></body></html>"""


class FileChooser(PageCase):
    def test_a_file_chooser_answered_with_keys_gives_the_page_the_files_bytes(self):
        # The user's own setting: the chooser opens in the folder the
        # program was started in, which holds the files to choose.
        folder = os.path.join(self.desk.root, "work")
        os.makedirs(folder)
        files = {"a notes.txt": "naïve notes\n".encode() + b"\x00\xff", "b.csv": b"a,b\n1,2\n"}
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        settings = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")
        self.start({"index.html": CHOOSING}, extra_env={"GSETTINGS_BACKEND": "keyfile"}, cwd=folder)
        x, y, w, h = self.window_region()
        main = self.desk.windows()[0]

        def bytes_of(*names):
            return " ".join(f"{name}={files[name].hex()}" for name in names)

        # Each input in turn: the keys, and what the page read. The page's
        # filter (a type: the web view hands the chooser no file name
        # endings) leaves the table alone to be chosen first.
        cases = (("one", ["Home", "Return"], bytes_of("a notes.txt")),
                 ("many", ["ctrl+a", "Return"], bytes_of("a notes.txt", "b.csv")),
                 ("table", ["Home", "Return"], bytes_of("b.csv")))
        for index, (input_id, keys, read) in enumerate(cases):
            with self.subTest(input=input_id):
                self.desk.click(x + w // 2, y + int(h * (0.14 + 0.28 * index)))
                dialog = wait_for(lambda: next((d for d in self.desk.windows(name=".") if d != main), None),
                                  what="the file chooser")
                g = self.desk.geometry(dialog)
                region = (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]),
                          int(g["Width"]), int(g["Height"]))
                # Keys only once the folder is read and shown as the user sees it.
                wait_for(lambda: {"work", "b.csv"} <= set(self.desk.text(*region).split()),
                         timeout=30, interval=0.5, what="the folder's files in the chooser")
                self.desk.run(["xdotool", "mousemove", str(region[0] + 40), str(region[1] + 40)], check=True)
                self.desk.key(*keys)
                wait_for(lambda: dialog not in self.desk.windows(name="."), what="the chooser to close")
                self.wait_report(f"{input_id} {read}")
        self.assertEqual(self.reports().count("loaded"), 1)


def engine_port(output):
    """The port the stand-in engine said it listens on."""
    return int(output.split("listening on 127.0.0.1:")[1].split()[0])


if __name__ == "__main__":
    unittest.main()
