/*
 * Puts a tray icon and its menu on the session bus and announces them to the watcher there. The
 * bus watch drives it: when a watcher appears, both objects are exported and a bus name is
 * requested, and registration goes out once that request is settled either way. Hosts then read
 * properties and call methods, answered from the list of entries, while click handlers wait until
 * the reply has been sent. A check entry that changes raises the menu revision and is signalled to
 * hosts. Callbacks carry the item's raw address, so its destructor has to end them.
 */
#include "platform/linux/status_notifier_gio.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/linux/gdbus_handles.h"
#include "platform/linux/gobject_ptr.h"

namespace tamri {
namespace {

// Serves both as the watcher's bus name and as the interface the registration is called on.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// A watcher may own its name a moment before it serves (a panel starting up)
// and refuse the first calls: those are asked again, each time twice as long
// after, 16 s in all, before the item gives up on that watcher.
constexpr guint kFirstRetryMs = 250;
// Counts calls, not waits: seven attempts leave six waits between them, 250, 500, 1000, 2000, 4000
// and 8000 ms, together 15.75 s.
constexpr int kRegisterAttempts = 7;
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/StatusNotifierItem/Menu";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kLimitsExceeded[] = "org.freedesktop.DBus.Error.LimitsExceeded";

// Far more ids (or events) than the menu has items: a host names the items of
// one menu. Any program on the session bus may call, so a call naming more
// is refused whole, before it costs the UI thread time or memory.
constexpr gsize kMaxIdsPerCall = 256;

// Hosts pick the size nearest to their panel's; 128 covers high-density panels.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48, 64, 128};

// The order of the two interfaces matters, as export_on picks them by index. GDBus checks incoming
// calls against these signatures, so the format strings in menu_call have to change along with the
// argument types here.
constexpr char kInterfaces[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// The image at each size as the protocol carries it: ARGB32 pixels in
// network byte order, row after row.
GVariant* pixmaps_of(GdkPixbuf* image) {
    // Returns a reference the caller owns, already sunk, so that the value can be handed out again
    // and again. An image without width or height gives an empty array.
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a(iiay)"));
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    for (int size : kPixmapSizes) {
        if (width <= 0 || height <= 0) break;
        // The longer side gets the listed size and the other follows the aspect ratio, at least 1
        // pixel: at size 22 an image of 200x100 becomes 22x11, and at size 16 one of 1000x10
        // becomes 16x1, where the division alone would give 0.
        const int w = width >= height ? size : std::max(1, size * width / height);
        const int h = width >= height ? std::max(1, size * height / width) : size;
        GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(image, w, h, GDK_INTERP_HYPER));
        if (!scaled) continue;
        // The loop below reads a fourth byte per pixel, so an image without alpha first gets an
        // opaque channel. A size that cannot be allocated is left out and the others still go
        // through.
        if (!gdk_pixbuf_get_has_alpha(scaled.get())) {
            scaled = GObjectPtr<GdkPixbuf>(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
            if (!scaled) continue;
        }
        // Rows may be padded at their end, so each one is found by the stride and not by w times
        // channels.
        const int stride = gdk_pixbuf_get_rowstride(scaled.get());
        const int channels = gdk_pixbuf_get_n_channels(scaled.get());
        const guchar* pixels = gdk_pixbuf_read_pixels(scaled.get());
        std::vector<guchar> argb;
        argb.reserve(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            const guchar* row = pixels + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                const guchar* p = row + static_cast<size_t>(x) * channels;
                // GdkPixbuf stores red, green, blue, alpha; moving alpha to the front gives A, R,
                // G, B byte by byte, which is network order on any machine.
                argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
            }
        }
        // The array constructor copies the bytes, so argb may go at the end of this turn; the
        // builder takes over the floating array through the @ format.
        g_variant_builder_add(
            &all, "(ii@ay)", w, h,
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return g_variant_ref_sink(g_variant_builder_end(&all));
}

// dbusmenu takes "_" as the mark of an access key; ours have none.
std::string menu_label(const std::string& text) {
    // Doubles each underscore, so "save_as" is sent as "save__as" and shown with one. Going byte
    // by byte is fine for UTF-8, where the byte of "_" does not occur inside a longer character.
    std::string out;
    for (char c : text) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

// An array without children has to be given its element type. The result is floating: the caller
// sinks it or passes it to something that does.
GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Shared so that deferred calls can hold it weakly: the item has the lasting reference, and once
// that is gone a call still queued finds nothing to run.
struct Handlers {
    std::function<void(const std::string&)> on_menu;
    std::function<void()> on_activate;
    std::function<void()> on_secondary_activate;
    std::function<void(bool)> on_shown;
};

// Runs a handler once the D-Bus reply is on its way: a host waits on no
// handler, and Quit blocks until the engine has ended.
void after_reply(const std::shared_ptr<const Handlers>& handlers,
                 std::function<void(const Handlers&)> call) {
    // Owned by the idle source, whose destroy function deletes it whether or not the callback ever
    // ran.
    struct Deferred {
        std::weak_ptr<const Handlers> handlers;
        std::function<void(const Handlers&)> call;
    };
    // The default priority replaces the low one idle sources usually have, so that a click does
    // not wait behind redrawing.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* d = static_cast<Deferred*>(data);
            // The lock keeps the handlers alive for the length of the call, even if the handler
            // itself destroys the item.
            if (auto h = d->handlers.lock()) d->call(*h);
            return G_SOURCE_REMOVE;
        },
        new Deferred{handlers, std::move(call)},
        +[](gpointer data) { delete static_cast<Deferred*>(data); });
}

// Every menu item property that properties() writes.
constexpr std::string_view kItemProperties[] = {
    "children-display", "type", "label", "enabled", "visible", "toggle-type", "toggle-state"};

// Property names a caller asked for; none means all. Only the names this
// menu has are kept, so a list of any length costs one pass and no memory.
class PropertyFilter {
  public:
    // Asking for "label" and "icon-name" sets the flag of "label" alone, the other name being
    // unknown here. An empty list leaves asked_ false, and then wants() agrees to everything.
    explicit PropertyFilter(GVariant* names) {
        GVariantIter it;
        g_variant_iter_init(&it, names);
        const gchar* name = nullptr;
        while (g_variant_iter_next(&it, "&s", &name)) ask(name);
    }
    explicit PropertyFilter(std::string_view one) { ask(one); }
    bool wants(std::string_view name) const {
        if (!asked_) return true;
        for (size_t i = 0; i < std::size(kItemProperties); ++i) {
            if (kItemProperties[i] == name) return wanted_[i];
        }
        // Reached for a name missing from kItemProperties. A property added to properties() has to
        // be listed there too, or callers that ask for it by name will not get it.
        return false;
    }

  private:
    void ask(std::string_view name) {
        // Set for unknown names as well: a caller that asks just for properties this menu lacks
        // gets an empty set, not all of them.
        asked_ = true;
        for (size_t i = 0; i < std::size(kItemProperties); ++i) {
            if (kItemProperties[i] == name) wanted_[i] = true;
        }
    }

    bool asked_ = false;
    std::array<bool, std::size(kItemProperties)> wanted_{};
};

class Item final : public StatusNotifierItem {
  public:
    // Renders the image here, once, so that later property reads answer from pixmaps_ without
    // needing the image. Should the XML fail to parse, interfaces_ is null and export_on does
    // nothing.
    explicit Item(StatusNotifierSpec spec)
        : id_(std::move(spec.id)),
          title_(std::move(spec.title)),
          icon_name_(std::move(spec.icon_name)),
          entries_(std::move(spec.entries)),
          pixmaps_(spec.image ? pixmaps_of(spec.image) : g_variant_ref_sink(empty_pixmaps())),
          handlers_(std::make_shared<const Handlers>(
              Handlers{std::move(spec.on_menu), std::move(spec.on_activate),
                       std::move(spec.on_secondary_activate), std::move(spec.on_shown)})),
          bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
          interfaces_(g_dbus_node_info_new_for_xml(kInterfaces, nullptr)) {
        // Check entries are the ones whose state shows in the menu. The captured index stays right
        // because entries_ does not change after construction.
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i]->kind() != TrayEntry::Kind::kCheck) continue;
            observations_.push_back(entries_[i]->observe([this, i] { mark_changed(i); }));
        }
        // Comes last, when all that the callbacks use is in place. The callbacks themselves arrive
        // later, from the main loop.
        watch_ = BusNameWatch(g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName,
                                               G_BUS_NAME_WATCHER_FLAGS_NONE, watcher_appeared,
                                               watcher_vanished, this, nullptr));
    }

    ~Item() override {
        // The watch goes first, so that no watcher callback can start another registration behind
        // the cancellation. The timer and the call under way both carry this item's address and
        // are ended next.
        watch_.reset();
        cancel_registration();
    }

    // Copying is ruled out because GLib callbacks and the entries' observers hold this object's
    // address.
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

  private:
    // --- the watcher ------------------------------------------------------

    static void watcher_appeared(GDBusConnection* connection, const gchar*, const gchar*,
                                 gpointer self) {
        auto* item = static_cast<Item*>(self);
        item->watcher_present_ = true;
        item->failed_attempts_ = 0;  // each watcher that appears gets them all
        item->export_on(connection);
        // With the first watcher the item's name is still pending, so this does nothing and
        // name_acquired or name_lost registers later. With a later watcher export_on returns at
        // once and the registration goes out from here.
        item->try_register();
    }

    // Also called at once when there is no session bus at all.
    static void watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
        auto* item = static_cast<Item*>(self);
        item->watcher_present_ = false;
        item->cancel_registration();
        item->set_shown(false);
    }

    void export_on(GDBusConnection* connection) {
        // The export is done once and outlives any single watcher. Since connection_ is set before
        // the steps that can fail, a failed export is not repeated when another watcher appears.
        if (connection_ || !interfaces_) return;
        connection_ = GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection)));
        // A session bus that goes away takes the tray with it, not the shell.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        // Both objects share this table, and method_call and get_property tell them apart by
        // interface name. There is no setter because each property is declared read-only.
        static const GDBusInterfaceVTable vtable = {method_call, get_property, nullptr, {}};
        GErrorHolder error;
        // The indices follow the order in kInterfaces: 0 is the item, 1 the menu.
        guint item = g_dbus_connection_register_object(
            connection, kItemPath, interfaces_->interfaces[0], &vtable, this, nullptr, error.out());
        if (!item) return report("could not export the tray icon", error);
        item_object_ = ObjectRegistration(connection, item);
        guint menu = g_dbus_connection_register_object(
            connection, kMenuPath, interfaces_->interfaces[1], &vtable, this, nullptr, error.out());
        if (!menu) return report("could not export the tray menu", error);
        menu_object_ = ObjectRegistration(connection, menu);
        // Requested after both objects are in place, so whoever sees the name can already read
        // them. Without queueing, a name that is taken leads to name_lost at once instead of an
        // open wait, which would hold the registration back.
        name_ = BusNameOwnership(g_bus_own_name_on_connection(
            connection, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, name_acquired,
            name_lost, this, nullptr));
    }

    static void name_acquired(GDBusConnection*, const gchar*, gpointer self) {
        auto* item = static_cast<Item*>(self);
        item->name_state_ = NameState::kOwned;
        item->try_register();
    }

    // Without a name of its own the item registers by its object path, which
    // watchers read with the sender's unique name.
    static void name_lost(GDBusConnection*, const gchar*, gpointer self) {
        auto* item = static_cast<Item*>(self);
        item->name_state_ = NameState::kUnavailable;
        // A name lost after it was owned also ends up here, and the item registers anew by its
        // path.
        item->try_register();
    }

    // Called from each event that may complete the conditions: a watcher appears, the name is
    // settled, a retry falls due. Whichever comes last gets past the check; the earlier ones
    // return without effect. A menu that could not be exported keeps the item from registering at
    // all.
    void try_register() {
        if (!watcher_present_ || !menu_object_ || name_state_ == NameState::kPending) return;
        // Leaves at most one call or timer outstanding, so an older answer cannot overwrite the
        // result of a newer attempt.
        cancel_registration();
        registering_ = GObjectPtr<GCancellable>(g_cancellable_new());
        // For process 4242 this is "org.kde.StatusNotifierItem-4242-1" when the name is owned, and
        // "/StatusNotifierItem" otherwise.
        const char* service = name_state_ == NameState::kOwned ? bus_name_.c_str() : kItemPath;
        // The -1 takes GDBus's default timeout. A watcher that does not answer within it counts as
        // a failed attempt, like one that refuses.
        g_dbus_connection_call(connection_.get(), kWatcherName, kWatcherPath, kWatcherName,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", service), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, registering_.get(), registered, this);
    }

    static void registered(GObject* source, GAsyncResult* result, gpointer self) {
        GErrorHolder error;
        VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        // A cancelled call may outlive its item: touch nothing.
        if (!reply && g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        auto* item = static_cast<Item*>(self);
        // The call is over; dropping its cancellable keeps a later cancel_registration from
        // cancelling something already finished.
        item->registering_.reset();
        // The first failure already reports the icon as not shown, while retries go on. Further
        // failures change nothing for the handler, and a later success is reported as shown.
        item->set_shown(reply != nullptr);
        if (reply) return;
        // The first failure makes the count 1 and waits 250 << 0 = 250 ms, the sixth waits 250 <<
        // 5 = 8000 ms. The seventh fails the comparison and falls through to the report.
        if (item->watcher_present_ && ++item->failed_attempts_ < kRegisterAttempts) {
            return item->register_after(kFirstRetryMs << (item->failed_attempts_ - 1));
        }
        item->report("the status notifier watcher did not take the tray icon", error);
    }

    void register_after(guint ms) {
        retry_ = g_timeout_add(
            ms,
            +[](gpointer self) -> gboolean {
                auto* item = static_cast<Item*>(self);
                // Returning G_SOURCE_REMOVE ends this source. Its id is cleared first, because
                // try_register runs cancel_registration, which would otherwise remove the source a
                // second time.
                item->retry_ = 0;
                item->try_register();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Ends the call under way and the next one waiting for its time.
    void cancel_registration() {
        // Cancelling does not end the call on the spot: registered still runs later, with the
        // cancelled error, and returns there before it touches the item.
        if (registering_) g_cancellable_cancel(registering_.get());
        registering_.reset();
        if (retry_) g_source_remove(std::exchange(retry_, 0));
    }

    void set_shown(bool shown) {
        // An empty shown_ equals neither true nor false, so the first result is passed on even
        // when it is false. After that the handler hears of changes alone.
        if (shown_ == shown) return;
        shown_ = shown;
        // Runs directly and not through after_reply. The handler must not destroy the item, since
        // registered goes on using it after a failure.
        if (handlers_->on_shown) handlers_->on_shown(shown);
    }

    void report(const char* what, const GErrorHolder& error) {
        std::fprintf(stderr, "Lumeno AI Desktop: %s: %s\n", what, error.message());
    }

    // --- calls from hosts -------------------------------------------------

    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                            const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer self) {
        // GDBus has already matched the method and its parameter types with kInterfaces, so the
        // calls below unpack without checking types.
        auto* item = static_cast<Item*>(self);
        if (std::string_view(interface) == "com.canonical.dbusmenu") {
            item->menu_call(method, parameters, invocation);
        } else {
            item->item_call(method, invocation);
        }
    }

    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*,
                                  const gchar* interface, const gchar* name, GError** error,
                                  gpointer self) {
        auto* item = static_cast<Item*>(self);
        GVariant* value = std::string_view(interface) == "com.canonical.dbusmenu"
                              ? item->menu_property(name)
                              : item->item_property(name);
        // GDBus expects an error to be set whenever the getter returns null. A floating value is
        // taken over by GDBus, and of any other one reference is released.
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
        return value;
    }

    GVariant* item_property(std::string_view name) const {
        if (name == "Category") return g_variant_new_string("ApplicationStatus");
        if (name == "Id") return g_variant_new_string(id_.c_str());
        if (name == "Title") return g_variant_new_string(title_.c_str());
        if (name == "Status") return g_variant_new_string("Active");
        if (name == "WindowId") return g_variant_new_int32(0);
        if (name == "IconName") return g_variant_new_string(icon_name_.c_str());
        // The stored value is not floating, so GDBus will drop a reference after use. The extra
        // one taken here keeps pixmaps_ valid for the next read.
        if (name == "IconPixmap") return g_variant_ref(pixmaps_.get());
        if (name == "OverlayIconName" || name == "AttentionIconName" ||
            name == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
        // The fields are icon name, icon pixmaps, title and text; the title alone is filled in as
        // words.
        if (name == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", icon_name_.c_str(), empty_pixmaps(),
                                 title_.c_str(), "");
        }
        // False tells hosts that a plain click should call Activate and not just open the menu.
        if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (name == "Menu") return g_variant_new_object_path(kMenuPath);
        return nullptr;
    }

    void item_call(std::string_view method, GDBusMethodInvocation* invocation) {
        // The item's methods have no results, so an empty reply fits them all and can go out
        // before the method is looked at.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // A left click on most hosts; the tray's own handler decides.
        if (method == "Activate") {
            after_reply(handlers_, [](const Handlers& h) {
                if (h.on_activate) h.on_activate();
            });
        } else if (method == "SecondaryActivate") {
            after_reply(handlers_, [](const Handlers& h) {
                if (h.on_secondary_activate) h.on_secondary_activate();
            });
        }
        // ContextMenu and Scroll: the host opens the exported menu itself, and
        // scrolling means nothing here.
    }

    // --- the menu ---------------------------------------------------------

    // Menu item ids: 0 is the root, entry i is i + 1.
    bool known(int id) const { return id >= 0 && static_cast<size_t>(id) <= entries_.size(); }
    // Gives null for the root as well as for an unknown id, so callers need known() to tell them
    // apart. With three entries, ids 0 to 3 are known, entry(1) is the first and entry(0) is null.
    const TrayEntry* entry(int id) const {
        return id >= 1 && static_cast<size_t>(id) <= entries_.size() ? entries_[id - 1].get()
                                                                     : nullptr;
    }

    // Expects a known id, as any other would be described like the root. The result is floating,
    // and the caller has to sink it or pass it on.
    GVariant* properties(int id, const PropertyFilter& filter) const {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        // Takes over the floating value in either case. One that is not wanted is sunk and
        // released at once, since no builder would do it.
        auto add = [&](const char* name, GVariant* value) {
            if (filter.wants(name)) {
                g_variant_builder_add(&b, "{sv}", name, value);
            } else {
                g_variant_unref(g_variant_ref_sink(value));
            }
        };
        const TrayEntry* e = entry(id);
        // Without an entry this is the root, whose children-display property tells hosts that it
        // holds a menu.
        if (!e) {
            add("children-display", g_variant_new_string("submenu"));
        } else if (e->kind() == TrayEntry::Kind::kSeparator) {
            add("type", g_variant_new_string("separator"));
            add("visible", g_variant_new_boolean(TRUE));
        } else {
            add("label", g_variant_new_string(menu_label(e->text()).c_str()));
            add("enabled", g_variant_new_boolean(TRUE));
            add("visible", g_variant_new_boolean(TRUE));
            if (e->kind() == TrayEntry::Kind::kCheck) {
                add("toggle-type", g_variant_new_string("checkmark"));
                // Read from the entry at the time of the call, so a reply reflects the current
                // mark and there is no copy to keep in step.
                add("toggle-state", g_variant_new_int32(e->checked() ? 1 : 0));
            }
        }
        return g_variant_builder_end(&b);
    }

    // The root is the one item with children, so the recursion goes one level down. Depth 0 leaves
    // the children out; depth 1 gives the root with its entries; -1, which dbusmenu uses for no
    // limit, passes the test because it is not 0.
    GVariant* layout(int id, int depth, const PropertyFilter& filter) const {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        if (id == 0 && depth != 0) {
            for (size_t i = 1; i <= entries_.size(); ++i) {
                g_variant_builder_add(&children, "v",
                                      layout(static_cast<int>(i), depth - 1, filter));
            }
        }
        // The "av" format takes the builder itself and finishes it, and "@a{sv}" takes over the
        // floating properties, so nothing is left to release here.
        return g_variant_new("(i@a{sv}av)", id, properties(id, filter), &children);
    }

    GVariant* menu_property(std::string_view name) const {
        if (name == "Version") return g_variant_new_uint32(3);
        if (name == "TextDirection") return g_variant_new_string("ltr");
        if (name == "Status") return g_variant_new_string("normal");
        if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }

    // True when the event named an item; a click on one runs its handler.
    bool menu_event(int id, std::string_view event) {
        if (!known(id)) return false;
        const TrayEntry* e = entry(id);
        // Events other than a click, and clicks on the root or a separator, are accepted without
        // effect.
        if (event == "clicked" && e && e->kind() != TrayEntry::Kind::kSeparator) {
            // Captures the item's id and not the entry, since the handler runs in a later turn of
            // the main loop, when this item may be gone.
            after_reply(handlers_, [item_id = e->id()](const Handlers& h) {
                if (h.on_menu) h.on_menu(item_id);
            });
        }
        return true;
    }

    void menu_call(std::string_view method, GVariant* parameters,
                   GDBusMethodInvocation* invocation) {
        // Every branch has to answer the invocation exactly once, with a value or an error,
        // because answering gives up the reference to it. That is why each refusal returns right
        // away.
        if (method == "GetLayout") {
            gint32 parent = 0, depth = 0;
            GVariant* names = nullptr;
            g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
            // The @ format hands out a new reference, which this holder releases on each way out.
            // The filter copies flags and not strings, so it does not depend on the list.
            VariantPtr owned(names);
            if (!known(parent)) return unknown_item(invocation, parent);
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u@(ia{sv}av))", revision_,
                                          layout(parent, depth, PropertyFilter(names))));
        } else if (method == "GetGroupProperties") {
            GVariant* ids = nullptr;
            GVariant* names = nullptr;
            g_variant_get(parameters, "(@ai@as)", &ids, &names);
            VariantPtr owned_ids(ids), owned_names(names);
            gsize count = 0;
            // Points into the memory of ids, so owned_ids has to live until the loop is done.
            const auto* wanted =
                static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
            if (count > kMaxIdsPerCall) return too_many(invocation);
            PropertyFilter filter(names);
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
            // Each item once, however often it is named: the reply is never
            // larger than the menu.
            std::vector<bool> answered(entries_.size() + 1);
            for (gsize i = 0; i < count; ++i) {
                // The range check comes first, because it keeps negative and too large ids from
                // indexing answered. With three entries, a call for 2, 2 and 9 gets one answer,
                // for 2; unknown ids are passed over without an error.
                if (known(wanted[i]) && !answered[wanted[i]]) {
                    answered[wanted[i]] = true;
                    g_variant_builder_add(&b, "(i@a{sv})", wanted[i],
                                          properties(wanted[i], filter));
                }
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &b));
        } else if (method == "GetProperty") {
            gint32 id = 0;
            const gchar* name = nullptr;
            g_variant_get(parameters, "(i&s)", &id, &name);
            if (!known(id)) return unknown_item(invocation, id);
            // The lookup below does not take over a floating value, so the dictionary is sunk here
            // and released by its holder.
            VariantPtr props(
                g_variant_ref_sink(properties(id, PropertyFilter(std::string_view(name)))));
            GVariant* value = g_variant_lookup_value(props.get(), name, nullptr);
            // Covers names the menu does not have as well as those this item lacks, such as
            // "toggle-state" on an entry that is no check item.
            if (!value) {
                return g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs,
                                                                  "no such property");
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            // The lookup returned a reference of its own and the reply tuple took another, so this
            // one has to be released.
            g_variant_unref(value);
        } else if (method == "Event") {
            gint32 id = 0;
            const gchar* event = nullptr;
            // The two null pointers skip the event's data and timestamp, which nothing here uses.
            g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
            if (!known(id)) return unknown_item(invocation, id);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            menu_event(id, event);
        } else if (method == "EventGroup") {
            // Counts the events before any is unpacked, so an oversized group is turned away
            // without walking through it.
            VariantPtr all(g_variant_get_child_value(parameters, 0));
            if (g_variant_n_children(all.get()) > kMaxIdsPerCall) return too_many(invocation);
            GVariantIter* events = nullptr;
            g_variant_get(parameters, "(a(isvu))", &events);
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            gint32 id = 0;
            const gchar* event = nullptr;
            size_t total = 0, failed = 0;
            // This first pass just sorts out unknown ids. The reply needs that list and goes out
            // before the events are handled, which takes a second pass.
            while (g_variant_iter_loop(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
                ++total;
                if (!known(id)) {
                    ++failed;
                    g_variant_builder_add(&errors, "i", id);
                }
            }
            g_variant_iter_free(events);
            // A group is refused when all its events name unknown items. With three entries,
            // events for 1 and 9 get a reply that lists 9, and the event for 1 still takes effect;
            // an empty group gets an empty list.
            if (total > 0 && failed == total) {
                // On this path no g_variant_new consumes the builder, so what it holds has to be
                // freed by hand.
                g_variant_builder_clear(&errors);
                return unknown_item(invocation, id);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
            // The first iterator is used up and freed, so a new one starts from the beginning. Ids
            // listed as errors come by again, and menu_event ignores them.
            g_variant_get(parameters, "(a(isvu))", &events);
            while (g_variant_iter_loop(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
                menu_event(id, event);
            }
            g_variant_iter_free(events);
        } else if (method == "AboutToShow") {
            gint32 id = 0;
            g_variant_get(parameters, "(i)", &id);
            if (!known(id)) return unknown_item(invocation, id);
            // No update is needed before showing: the set of entries is fixed, and changed marks
            // are signalled as they happen.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        } else if (method == "AboutToShowGroup") {
            GVariant* ids = nullptr;
            g_variant_get(parameters, "(@ai)", &ids);
            VariantPtr owned(ids);
            gsize count = 0;
            const auto* asked =
                static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
            if (count > kMaxIdsPerCall) return too_many(invocation);
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            // Unknown ids are listed as often as they were named, within the limit checked above;
            // the list of needed updates stays empty for the same reason as in AboutToShow.
            for (gsize i = 0; i < count; ++i) {
                if (!known(asked[i])) g_variant_builder_add(&errors, "i", asked[i]);
            }
            g_dbus_method_invocation_return_value(
                invocation,
                g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                              &errors));
        } else {
            // The view was made from a C string, so its data ends in a null and can be passed on
            // as the message.
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", method.data());
        }
    }

    static void too_many(GDBusMethodInvocation* invocation) {
        const std::string text =
            "more than " + std::to_string(kMaxIdsPerCall) + " menu items in one call";
        g_dbus_method_invocation_return_dbus_error(invocation, kLimitsExceeded, text.c_str());
    }

    static void unknown_item(GDBusMethodInvocation* invocation, int id) {
        const std::string text = "no menu item " + std::to_string(id);
        g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, text.c_str());
    }

    // The mark of entry i changed: hosts that keep the menu update it.
    void mark_changed(size_t i) {
        // Counted even before the menu is exported, so that the first layout a host fetches
        // carries the current number.
        ++revision_;
        if (!menu_object_) return;
        const int id = static_cast<int>(i) + 1;
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a(ia{sv})"));
        // Sends the one property that changed: for i = 2 that is item 3 with its toggle-state. The
        // list of removed properties in the signal stays empty.
        g_variant_builder_add(&changed, "(i@a{sv})", id,
                              properties(id, PropertyFilter(std::string_view("toggle-state"))));
        g_dbus_connection_emit_signal(
            connection_.get(), nullptr, kMenuPath, "com.canonical.dbusmenu",
            "ItemsPropertiesUpdated",
            g_variant_new("(a(ia{sv})@a(ias))", &changed,
                          g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
            nullptr);
        // Names the root, 0, as the parent, so a host that goes by revisions fetches the whole
        // menu again. No destination is given in either signal, which makes them broadcasts.
        g_dbus_connection_emit_signal(connection_.get(), nullptr, kMenuPath,
                                      "com.canonical.dbusmenu", "LayoutUpdated",
                                      g_variant_new("(ui)", revision_, 0), nullptr);
    }

    // While kPending, neither name callback has run and registration waits. Both other states let
    // it go ahead and differ in the service string sent.
    enum class NameState { kPending, kOwned, kUnavailable };

    std::string id_;
    std::string title_;
    std::string icon_name_;
    // Fixed from construction on: the menu ids, the observers' indices and the size of answered
    // all rest on its order and length.
    std::vector<std::shared_ptr<TrayEntry>> entries_;
    VariantPtr pixmaps_;
    std::shared_ptr<const Handlers> handlers_;
    std::string bus_name_;
    NodeInfoPtr interfaces_;
    // Held as long as the item, whose address the observers carry.
    std::vector<std::shared_ptr<void>> observations_;
    guint32 revision_ = 1;
    // Declared before the handles that follow, as members are destroyed in reverse: the name goes
    // first, then the menu and item objects, and the connection after them.
    GObjectPtr<GDBusConnection> connection_;
    ObjectRegistration item_object_;
    ObjectRegistration menu_object_;
    BusNameOwnership name_;
    NameState name_state_ = NameState::kPending;
    bool watcher_present_ = false;
    GObjectPtr<GCancellable> registering_;
    int failed_attempts_ = 0;  // with the watcher there now
    guint retry_ = 0;          // the timer of the next attempt
    // Empty until the first result, which lets set_shown tell "not known yet" from "not shown".
    std::optional<bool> shown_;
    BusNameWatch watch_;
};

}  // namespace

std::unique_ptr<StatusNotifierItem> start_status_notifier_item(StatusNotifierSpec spec) {
    // Returns before the icon is shown. The rest happens in callbacks from the GLib main loop,
    // which has to be running, and on_shown reports the outcome.
    return std::make_unique<Item>(std::move(spec));
}

}  // namespace tamri
