/*
 * Sends notices to the desktop's notification service over GDBus, either as a single
 * fire-and-forget message or through an object that reports clicks and closings. That object keeps
 * its state in a shared block, which calls in flight hold on to, so they can finish after the
 * object is destroyed. Requests made before the bus connection arrives are queued and sent from
 * the connection callback. Once the object is gone, a flag in the block stops its handlers and
 * answers from being called.
 */
#include "platform/linux/desktop_notification_gio.h"

#include <deque>
#include <memory>
#include <utility>

namespace tamri {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 5000;

// Builds the Notify arguments in the order the service expects: program, id to replace, icon,
// title, body, actions, hints and timeout. An id of 0 asks for a new notice and -1 leaves the
// display time to the service. The result is a floating reference, which the D-Bus call takes
// over.
GVariant* notify_parameters(const DesktopNotice& notice) {
    // Actions come in pairs of key and label; "default" is the click on the
    // notice itself, which has no label of its own.
    const char* const default_action[] = {"default", "", nullptr};
    const char* const no_actions[] = {nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The desktop entry names the program, so the desktop can group its
    // notices and apply the user's settings for it.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(g_get_prgname() ? g_get_prgname() : ""));
    return g_variant_new("(susss^as@a{sv}i)", notice.app_name.c_str(), 0u, notice.icon_name.c_str(),
                         notice.title.c_str(), notice.text.c_str(),
                         notice.clickable ? default_action : no_actions,
                         g_variant_builder_end(&hints), -1);
}

using Shown = std::function<void(std::optional<std::uint32_t>)>;

// Takes back the callback that notify() put on the heap, so it is freed on every path. An error or
// a timeout gives no reply, which reaches the caller as an empty id.
void notified(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    std::optional<std::uint32_t> id;
    if (reply) {
        guint32 value = 0;
        g_variant_get(reply, "(u)", &value);
        g_variant_unref(reply);
        id = value;
    }
    if (*shown) (*shown)(id);
}

// An empty `shown` is allowed; notified() tests it before calling.
void notify(GDBusConnection* bus, const DesktopNotice& notice, Shown shown) {
    g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify", notify_parameters(notice),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           notified, new Shown(std::move(shown)));
}

}  // namespace

void send_desktop_notification(const std::string& app_name, const std::string& icon_name,
                               const std::string& title, const std::string& text) {
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            // Owns the copy made for this callback, so the notice is freed whether or not a bus
            // was obtained.
            std::unique_ptr<DesktopNotice> notice(static_cast<DesktopNotice*>(data));
            GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
            if (bus) notify(bus.get(), *notice, nullptr);
        },
        new DesktopNotice{app_name, icon_name, title, text, false});
}

// Lives while the object or a call of it is under way: the bus may come
// after the object has gone.
struct DesktopNotifications::Shared : std::enable_shared_from_this<Shared> {
    Handlers handlers;
    // Cleared by end(); callbacks that arrive later check it before calling into the owner's code.
    bool alive = true;
    // True until the bus answers. Together with `bus` it gives three states: still asking, so
    // queue; connected, so send; and no bus, so give up at once.
    bool bus_asked = true;
    GObjectPtr<GDBusConnection> bus;
    guint subscriptions[2] = {0, 0};
    std::deque<std::pair<DesktopNotice, Shown>> waiting;  // until the bus is there
    std::deque<std::uint32_t> closing;

    static void on_signal(GDBusConnection*, const char*, const char*, const char*,
                          const char* signal, GVariant* parameters, gpointer data) {
        // The subscription holds only a weak pointer, so a signal delivered late finds either no
        // state or one marked as ended.
        std::shared_ptr<Shared> self = static_cast<std::weak_ptr<Shared>*>(data)->lock();
        if (!self || !self->alive) return;
        guint32 id = 0;
        if (g_str_equal(signal, "ActionInvoked") &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            const char* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            // Other action keys are ignored. The id is passed on unfiltered, and since the service
            // signals for other programs' notices too, a handler may get ids it does not know.
            if (g_str_equal(action, "default") && self->handlers.clicked)
                self->handlers.clicked(id);
        } else if (g_str_equal(signal, "NotificationClosed") &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            if (self->handlers.closed) self->handlers.closed(id);
        }
    }

    // Takes ownership of the connection, which is null when no session bus could be reached. It
    // runs once, and from then on nothing more is queued.
    void connected(GDBusConnection* connection) {
        bus_asked = false;
        bus = GObjectPtr<GDBusConnection>(connection);
        if (!bus || !alive) {
            // With no bus, each waiting caller hears that nothing was shown. If the owner has
            // gone, end() has already emptied the queue.
            for (auto& [notice, shown] : waiting)
                if (shown && alive) shown(std::nullopt);
            waiting.clear();
            return;
        }
        // Only the service's own signals count: any other peer on the bus
        // could send one of the same name.
        const char* names[] = {"ActionInvoked", "NotificationClosed"};
        for (int i = 0; i < 2; ++i) {
            // Each subscription gets its own heap-allocated weak pointer, which GDBus frees
            // through the given function once the subscription is removed.
            subscriptions[i] = g_dbus_connection_signal_subscribe(
                bus.get(), kService, kInterface, names[i], kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                on_signal, new std::weak_ptr<Shared>(weak_from_this()),
                +[](gpointer p) { delete static_cast<std::weak_ptr<Shared>*>(p); });
        }
        for (auto& [notice, shown] : waiting) notify(bus.get(), notice, wrap(std::move(shown)));
        waiting.clear();
        for (std::uint32_t id : closing) send_close(id);
        closing.clear();
    }

    // Called by the owner's destructor. Queued notices are dropped without an answer, and a
    // connection that arrives later is released with the last reference to this block.
    void end() {
        alive = false;
        waiting.clear();
        for (guint& id : subscriptions)
            if (bus && id) g_dbus_connection_signal_unsubscribe(bus.get(), std::exchange(id, 0));
    }

    // Answers come only while the object lives.
    Shown wrap(Shown shown) {
        // The captured shared pointer keeps this block, and so the `alive` flag, valid until the
        // reply comes, even when the owner was destroyed meanwhile.
        return
            [keep = shared_from_this(), shown = std::move(shown)](std::optional<std::uint32_t> id) {
                if (keep->alive && shown) shown(id);
            };
    }

    // Needs a connection, so callers check `bus` first. No callback is given: the outcome of the
    // call is ignored.
    void send_close(std::uint32_t id) {
        g_dbus_connection_call(bus.get(), kService, kPath, kInterface, "CloseNotification",
                               g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                               kCallTimeoutMs, nullptr, nullptr, nullptr);
    }
};

DesktopNotifications::DesktopNotifications(Handlers handlers)
    : shared_(std::make_shared<Shared>()) {
    shared_->handlers = std::move(handlers);
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            // A heap-allocated shared pointer carries the state through the C callback; deleting
            // it here gives up that share.
            std::unique_ptr<std::shared_ptr<Shared>> shared(
                static_cast<std::shared_ptr<Shared>*>(data));
            (*shared)->connected(g_bus_get_finish(result, nullptr));
        },
        new std::shared_ptr<Shared>(shared_));
}

DesktopNotifications::~DesktopNotifications() {
    shared_->end();
}

void DesktopNotifications::show(DesktopNotice notice, Shown shown) {
    if (shared_->bus) {
        notify(shared_->bus.get(), notice, shared_->wrap(std::move(shown)));
    } else if (shared_->bus_asked) {
        shared_->waiting.emplace_back(std::move(notice), std::move(shown));
    } else if (shown) {
        shown(std::nullopt);  // no session bus
    }
}

void DesktopNotifications::close(std::uint32_t id) {
    if (shared_->bus) {
        shared_->send_close(id);
    } else if (shared_->bus_asked) {
        shared_->closing.push_back(id);
    }
}

}  // namespace tamri
