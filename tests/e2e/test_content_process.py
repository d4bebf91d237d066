"""The web view's content process ending under the engine's page: the page
loads again; when it ends again soon after, the window shows our page with
"Reload" instead of loading the page over and over, and "Reload" brings the
engine's page back."""
import os
import signal
import unittest

from harness import Desktop, wait_for
from page_case import PageCase

PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head>'
        '<body style="background:#fff;color:#000;font:32px sans-serif">'
        '<p>Chats</p><script>fetch("/report?loaded")</script></body></html>')


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(name), comm))
    out, todo = [], [root]
    while todo:
        for pid, comm in children.get(todo.pop(), []):
            out.append((pid, comm))
            todo.append(pid)
    return out


class ContentProcess(PageCase):
    def web_processes(self, shell):
        return {pid for pid, comm in descendants(shell.pid) if comm.startswith("WebKitWebProces")}

    def kill_web_processes(self, shell):
        pids = wait_for(lambda: self.web_processes(shell), what="the web content process")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return pids

    def loads(self):
        return self.reports().count("loaded")

    def test_a_process_lost_during_the_entry_request_hands_over_to_a_new_engine(self):
        # The engine has taken the token and not answered yet when the web
        # view's processes end: the token is spent, so the window reaches the
        # engine's page through a new engine with a new token, never through
        # the spent address again, and does not stay on the splash page.
        hold = os.path.join(self.desk.root, "hold-entry")
        open(hold, "w").close()
        shell = self.start({"index.html": PAGE}, extra_env={"TAMRI_E2E_ENTRY_HOLD": hold})
        self.kill_web_processes(shell)
        os.remove(hold)
        wait_for(lambda: self.loads() == 1, timeout=60, what="the engine's page")
        self.assertEqual(Desktop.output(shell).count("token accepted"), 2)
        self.assertNotIn("token refused", Desktop.output(shell))
        self.assertIsNone(shell.poll())

    def test_reloads_once_then_offers_reload(self):
        # Without the GPU already: two early ends would otherwise move the
        # shell to the safe graphics mode first (test_graphics_switch).
        shell = self.start({"index.html": PAGE}, "--safe-graphics")
        wait_for(lambda: self.loads() == 1, timeout=30, what="the engine's page")

        self.kill_web_processes(shell)
        wait_for(lambda: self.loads() == 2, timeout=30, what="the page requested again")

        self.kill_web_processes(shell)
        region = self.window_region()
        x, y = self.find_word(region, "Reload")
        self.assertEqual(self.loads(), 2)  # not loaded over and over

        self.desk.click(x, y)
        wait_for(lambda: self.loads() == 3, timeout=30, what="the page after Reload")
        self.assertIsNone(shell.poll())


if __name__ == "__main__":
    unittest.main()
