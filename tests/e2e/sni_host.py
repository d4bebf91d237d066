"""A panel's side of the StatusNotifierItem protocol, for the tests: what
the watcher took, and a host that reads an item and calls it over the bus."""
from gi.repository import Gio, GLib

from harness import Desktop

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def registrations(watcher):
    """(bus name, object path) of each item the watcher took, in order."""
    return [tuple(line.split()[1:3]) for line in Desktop.output(watcher).splitlines()
            if line.startswith("registered ")]


class Host:
    """What a panel does with an item: reads it and calls it over the bus."""

    def __init__(self, address):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.item = None
        self.signals = []

    def use(self, registration):
        self.item = registration

    def call(self, path, interface, method, args=None, reply=None):
        name = self.item[0]
        return self.bus.call_sync(name, path, interface, method, args,
                                  GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def properties(self):
        return self.call(self.item[1], "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", (ITEM,)), "(a{sv})")[0]

    def menu_path(self):
        return self.properties()["Menu"]

    def layout(self):
        """The menu's entries, top to bottom: (id, properties)."""
        revision, (root, props, children) = self.call(
            self.menu_path(), MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(child[0], child[1]) for child in children]

    def entry(self, label):
        return next(i for i, props in self.layout() if props.get("label") == label)

    def click(self, label):
        self.call(self.menu_path(), MENU, "Event",
                  GLib.Variant("(isvu)", (self.entry(label), "clicked", GLib.Variant("i", 0), 0)))

    def toggle_state(self, label):
        return self.call(self.menu_path(), MENU, "GetProperty",
                         GLib.Variant("(is)", (self.entry(label), "toggle-state")), "(v)")[0]

    def listen_for_menu_changes(self):
        def on_signal(connection, sender, path, interface, name, params):
            self.signals.append((name, params.unpack()))
        self.bus.signal_subscribe(None, MENU, None, None, None, Gio.DBusSignalFlags.NONE, on_signal)

    def received(self, name):
        """Signals of that name seen so far (the bus delivers them to our loop)."""
        while GLib.MainContext.default().iteration(False):
            pass
        return [params for n, params in self.signals if n == name]
