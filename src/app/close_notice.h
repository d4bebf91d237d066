// A word on closing, once: the first time the user closes the window, which
// only hides it, the tray says where the program went. Never again after
// that (a marker in the data folder), and never in a session started
// minimised, whose user already knows.
#pragma once

#include <optional>
#include <string>

namespace tamri {

class TrayService;

inline constexpr const char* kCloseNoticeMarker = "close-notice-shown";
inline constexpr const char* kCloseNoticeText =
    "Lumeno AI is still running. Open it from the tray icon; use Quit there to close it.";

class CloseNotice {
  public:
    CloseNotice(std::optional<std::string> data_dir, bool started_minimized)
        : data_dir_(std::move(data_dir)), quiet_(started_minimized) {}

    // The window has just been closed. UI thread.
    void window_closed(TrayService& tray);

  private:
    std::optional<std::string> data_dir_;
    bool quiet_;
    bool done_ = false;
};

}  // namespace tamri
