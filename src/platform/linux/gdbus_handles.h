// Owners of GDBus registrations: each gives its id back on scope exit.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace tamri {

// An id from g_bus_watch_name*, g_bus_own_name* or an object registration,
// released by Release on scope exit.
template <void (*Release)(guint)>
class BusId {
  public:
    BusId() = default;
    // An id of 0 makes an empty owner, which releases nothing.
    explicit BusId(guint id) : id_(id) {}
    ~BusId() { reset(); }
    // The source is left with 0, so the id is given back once, by its new owner.
    BusId(BusId&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    BusId& operator=(BusId&& o) noexcept {
        // Without this check a self-move would release the id it is meant to keep.
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    BusId(const BusId&) = delete;
    BusId& operator=(const BusId&) = delete;

    explicit operator bool() const { return id_ != 0; }
    void reset() {
        // The id is zeroed before Release runs, so a second reset() or the destructor finds
        // nothing to give back.
        if (id_) Release(std::exchange(id_, 0));
    }

  private:
    guint id_ = 0;
};

using BusNameWatch = BusId<g_bus_unwatch_name>;
using BusNameOwnership = BusId<g_bus_unown_name>;

// An object exported on a connection; holds the connection while exported.
class ObjectRegistration {
  public:
    ObjectRegistration() = default;
    // Adds its own reference to the connection; the caller keeps theirs. With id 0, which a failed
    // registration returns, the object tests false but still holds the connection until reset().
    ObjectRegistration(GDBusConnection* connection, guint id)
        : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), id_(id) {}
    ~ObjectRegistration() { reset(); }
    ObjectRegistration(ObjectRegistration&& o) noexcept
        : connection_(std::exchange(o.connection_, nullptr)), id_(std::exchange(o.id_, 0)) {}
    ObjectRegistration& operator=(ObjectRegistration&& o) noexcept {
        if (this != &o) {
            // The old id goes back to the connection that issued it before both fields are
            // replaced.
            reset();
            connection_ = std::exchange(o.connection_, nullptr);
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    ObjectRegistration(const ObjectRegistration&) = delete;
    ObjectRegistration& operator=(const ObjectRegistration&) = delete;

    explicit operator bool() const { return id_ != 0; }
    void reset() {
        // Unregistering comes first because it needs the connection, and the reference dropped
        // next may be the last.
        if (id_) g_dbus_connection_unregister_object(connection_, std::exchange(id_, 0));
        if (connection_) g_object_unref(std::exchange(connection_, nullptr));
    }

  private:
    GDBusConnection* connection_ = nullptr;
    guint id_ = 0;
};

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

// Drops one reference, so a VariantPtr must be built from one the caller owns.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace tamri
