"""A desktop's notification service (org.freedesktop.Notifications) on the
session bus of DBUS_SESSION_BUS_ADDRESS. Prints one line per event, flushed:

    ready
    notify <app name>|<summary>|<body>
"""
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
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
</interface></node>"""


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, _, _, summary, body, _, _, _ = params.unpack()
        say(f"notify {app}|{summary}|{body}")
        invocation.return_value(GLib.Variant("(u)", (1,)))
    else:
        invocation.return_value(GLib.Variant("(as)", ([],)))


def main():
    return serve(NAME, PATH, XML, on_call)


if __name__ == "__main__":
    sys.exit(main())
