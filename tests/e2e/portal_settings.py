#!/usr/bin/python3
"""A desktop's settings portal on the session bus, as far as the appearance
goes: its color-scheme is argv[1] (0 no preference, 1 dark, 2 light); on
SIGUSR1 it changes to the next value given and says so, as the portal does
when the user switches. One line per event on standard output."""
import signal
import sys

from gi.repository import GLib

from session_service import say, serve

XML = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""
PATH = "/org/freedesktop/portal/desktop"
values = [int(v) for v in sys.argv[1:]]


def on_call(connection, sender, path, interface, method, params, invocation):
    space, key = params.unpack()
    say(f"read {space} {key}")
    if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return
    # Read wraps the value once more, as the portal does.
    invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", values[0])),)))


def on_ready(connection):
    def change():
        if len(values) > 1:
            values.pop(0)
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                      GLib.Variant("u", values[0]))))
        connection.flush_sync(None)
        say(f"changed {values[0]}")
        return GLib.SOURCE_CONTINUE
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, change)


if __name__ == "__main__":
    sys.exit(serve("org.freedesktop.portal.Desktop", PATH, XML, on_call, on_ready=on_ready))
