// Owning pointer for GObject instances: one reference, dropped on scope exit.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tamri {

template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "full transfer" return).
    explicit GObjectPtr(T* owned) : p_(owned) {}
    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    // Sinks a floating reference (new widgets) or adds one.
    static GObjectPtr sink(T* object) {
        return GObjectPtr(static_cast<T*>(g_object_ref_sink(object)));
    }

    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) g_object_unref(std::exchange(p_, nullptr));
    }

  private:
    T* p_ = nullptr;
};

// Frees a GError on scope exit.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
    const char* message() const { return error ? error->message : "unknown error"; }
};

}  // namespace tamri
