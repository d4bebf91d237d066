"""What the tests' stand-ins for desktop services share: one object under a
well-known name on the session bus of DBUS_SESSION_BUS_ADDRESS, served until
SIGTERM, with one line per event on standard output, flushed ("ready" once
the name is ours, "name taken" when it is not)."""
import os
import signal
import sys

from gi.repository import Gio, GLib


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def serve(name, path, xml, on_call, on_get=None, on_ready=None, serve_after=0):
    """Serves until SIGTERM; on_ready(connection) runs once the name is ours.
    serve_after: seconds between taking the name and serving the object, as
    a service still starting up has the name but no object yet."""
    loop = GLib.MainLoop()
    connection = Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

    def export():
        connection.register_object(path, info, on_call, on_get, None)
        if serve_after:
            say("serving")
        return GLib.SOURCE_REMOVE

    if not serve_after:
        export()
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", (name, 4)),  # do not queue
                                 GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        say("name taken")
        return 1
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    if serve_after:
        GLib.timeout_add(int(serve_after * 1000), export)
    if on_ready:
        on_ready(connection)
    say("ready")
    loop.run()
    return 0
