// The small window that follows one download of the page: what has arrived
// of how much, under a bar, and a Cancel button. It belongs to the main
// window (above it, closed with it) without blocking it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tamri {

class DownloadWindow {
  public:
    // Comes up only once the download has run for a moment, so a quick one
    // never flashes a window. `on_cancel` runs, once, when the user presses
    // Cancel, Escape or the close box; the window is gone by then.
    DownloadWindow(GtkWindow* parent, const std::string& file_name,
                   std::function<void()> on_cancel);
    ~DownloadWindow();
    DownloadWindow(const DownloadWindow&) = delete;
    DownloadWindow& operator=(const DownloadWindow&) = delete;

    // `total`: the length the server announced, if any.
    void show_progress(std::uint64_t received, std::optional<std::uint64_t> total);

  private:
    static gboolean show_now(gpointer self);
    static gboolean pulse(gpointer self);
    void close();

    GtkWidget* dialog_ = nullptr;
    GtkWidget* bar_ = nullptr;
    GtkWidget* detail_ = nullptr;
    guint show_timer_ = 0;
    guint pulse_timer_ = 0;
    std::function<void()> on_cancel_;
};

}  // namespace tamri
