"""A desktop's notification service (org.freedesktop.Notifications) on the
session bus of DBUS_SESSION_BUS_ADDRESS. Prints one line per event, flushed:

    ready
    notify <app name>|<summary>|<body>
    details <id>|<icon>|<actions, comma-separated>|<desktop-entry hint>
    closed by app <id>           (CloseNotification)

SIGUSR1 clicks the newest notification still shown (ActionInvoked "default",
then closed as dismissed, as desktops do), SIGUSR2 dismisses it (only
NotificationClosed); each says "clicked <id>" or "dismissed <id>".
"""
import signal
import sys

from gi.repository import GLib

from session_service import say, serve

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>"""

DISMISSED, CLOSED_BY_CALL = 2, 3
shown = []  # ids, oldest first
state = {"next": 1, "connection": None}


def emit(name, params):
    state["connection"].emit_signal(None, PATH, NAME, name, params)


def close(id_, reason):
    if id_ in shown:
        shown.remove(id_)
        emit("NotificationClosed", GLib.Variant("(uu)", (id_, reason)))


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, _ = params.unpack()
        id_ = replaces or state["next"]
        if not replaces:
            state["next"] += 1
            shown.append(id_)
        say(f"notify {app}|{summary}|{body}")
        say(f"details {id_}|{icon}|{','.join(actions)}|{hints.get('desktop-entry', '')}")
        invocation.return_value(GLib.Variant("(u)", (id_,)))
    elif method == "CloseNotification":
        (id_,) = params.unpack()
        say(f"closed by app {id_}")
        close(id_, CLOSED_BY_CALL)
        invocation.return_value(None)
    else:
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))


def click():
    if shown:
        id_ = shown[-1]
        say(f"clicked {id_}")
        emit("ActionInvoked", GLib.Variant("(us)", (id_, "default")))
        close(id_, DISMISSED)
    return GLib.SOURCE_CONTINUE


def dismiss():
    if shown:
        id_ = shown[-1]
        say(f"dismissed {id_}")
        close(id_, DISMISSED)
    return GLib.SOURCE_CONTINUE


def on_ready(connection):
    state["connection"] = connection
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, click)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, dismiss)


def main():
    return serve(NAME, PATH, XML, on_call, on_ready=on_ready)


if __name__ == "__main__":
    sys.exit(main())
