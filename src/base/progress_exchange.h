// What a progress window shares between the worker whose work it shows and
// the UI thread that shows it. The worker publishes states and finally asks
// the window to close; the UI takes the latest state when woken and reports
// the window gone. A window the user closes (its Cancel button, its close
// box) before the worker asked cancels the work.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tamri {

struct ProgressState {
    std::string detail;              // for instance "1.5 MB of 12.0 MB"
    std::optional<double> fraction;  // 0 to 1; none: a moving bar
};

class ProgressExchange {
  public:
    // `on_cancel` runs on the UI thread when the user closes the window.
    explicit ProgressExchange(std::function<void()> on_cancel);

    // UI side, before anything is published: how to wake the UI for a new
    // state or a close request (a UI that polls sets none). Called at most
    // once per wake-up that is still to be served.
    void set_waker(std::function<void()> wake);

    // Worker side. The latest state wins; states in between may never show.
    void publish(ProgressState state);
    // Asks the window to close and waits until it has gone, so a Cancel
    // can no longer come in afterwards.
    void close_and_wait();

    // UI side. The latest state (none before the first), and whether the
    // worker has asked for the window to close; serves the pending wake-up.
    struct View {
        std::optional<ProgressState> state;
        bool close_requested = false;
    };
    View take();
    // The window has gone: `by_user` when the user closed it. Only the first
    // report counts.
    void window_closed(bool by_user);

  private:
    // Returns the waker to call, outside the lock, when one is due.
    std::function<void()> due_wake_locked();

    std::function<void()> on_cancel_;
    std::mutex mutex_;
    std::condition_variable closed_cv_;
    std::function<void()> wake_;
    std::optional<ProgressState> latest_;
    bool wake_pending_ = false;
    bool close_requested_ = false;
    bool closing_ = false;  // reported gone; on_cancel may still be running
    bool closed_ = false;
};

}  // namespace tamri
