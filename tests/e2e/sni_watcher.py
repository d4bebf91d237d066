"""A StatusNotifierWatcher as desktop panels run one, with a host registered:
owns org.kde.StatusNotifierWatcher on the session bus of
DBUS_SESSION_BUS_ADDRESS and prints one line per event, flushed:

    ready
    registered <bus name> <object path>

An item may register by bus name (its object is then /StatusNotifierItem) or
by object path (its bus name is then the caller's), as watchers accept both.
It ends on SIGTERM, as a panel that restarts would. With `--serve-after
SECONDS` it takes its name that long before it serves the watcher's object, as
a panel still starting up does ("serving" then follows).
"""
import sys

from gi.repository import GLib

from session_service import say, serve

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

items = []


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        if service.startswith("/"):
            bus_name, object_path = sender, service
        else:
            bus_name, object_path = service, "/StatusNotifierItem"
        items.append(bus_name + object_path)
        invocation.return_value(None)
        connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (bus_name + object_path,)))
        say(f"registered {bus_name} {object_path}")
    else:
        invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def main():
    serve_after = float(sys.argv[2]) if sys.argv[1:2] == ["--serve-after"] else 0
    return serve(NAME, PATH, XML, on_call, on_get, serve_after=serve_after)


if __name__ == "__main__":
    sys.exit(main())
