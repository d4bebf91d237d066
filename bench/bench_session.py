"""What the whole-process benches share: a private virtual display and a
session of their own in a scratch folder, so no bench reads or writes the
user's files or shows anything on the user's screen."""
import os
import subprocess


def virtual_display():
    """Starts Xvfb on a free display; returns the process and its name."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten",
                             "tcp", "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    return xvfb, ":" + os.fdopen(read_fd).readline().strip()


def session_env(work, display, **extra):
    """A user session whose home and XDG folders are all below `work`."""
    env = {"PATH": os.environ["PATH"], "HOME": work, "DISPLAY": display, "NO_AT_BRIDGE": "1",
           "XDG_RUNTIME_DIR": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
           "XDG_DATA_HOME": os.path.join(work, "data"), "XDG_CACHE_HOME": os.path.join(work, "cache"),
           "XDG_STATE_HOME": os.path.join(work, "state")}
    env.update(extra)
    return env
