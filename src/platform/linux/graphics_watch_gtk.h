// The window's watch over its web view's graphics: what the web view and
// the window report goes into the portable rule, and its verdict to the
// application, at most once.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/portable/graphics_watch.h"

namespace tamri {

class GtkGraphicsWatch {
  public:
    using OnFault = std::function<void(std::string_view why)>;
    // Follows `window` being shown and hidden from now on.
    GtkGraphicsWatch(GtkWindow* window, GraphicsMode mode, OnFault on_fault);
    ~GtkGraphicsWatch();
    GtkGraphicsWatch(const GtkGraphicsWatch&) = delete;
    GtkGraphicsWatch& operator=(const GtkGraphicsWatch&) = delete;

    // The web view's content process ended unasked.
    void process_failed();
    // The main frame committed a document at `uri`, or finished loading it.
    void committed(const std::string& uri);
    void finished(const std::string& uri);
    void splash_painted();

  private:
    static void mapped(GtkWidget*, gpointer self);
    static void unmapped(GtkWidget*, gpointer self);
    void verdict(std::optional<std::string_view> why);
    void check_later();

    GtkWindow* window_;
    GraphicsWatch watch_;
    OnFault on_fault_;
    gulong map_handler_ = 0;
    gulong unmap_handler_ = 0;
    // Timers hold this, not the watch: one that fires after the watch has
    // gone finds it empty.
    std::shared_ptr<GtkGraphicsWatch*> self_;
};

}  // namespace tamri
