// A small native window that shows the progress of a long transfer, with a
// "Cancel" button: no owner window, never modal, so the main window and the
// tray stay usable while it is open.
#pragma once

#include <memory>
#include <string>

#include "base/progress_exchange.h"

namespace tamri {

class ProgressDialogs {
  public:
    virtual ~ProgressDialogs() = default;
    // Opens the window with `title`, `heading` and a button labelled
    // `cancel_label`, and returns at once; from
    // then on it follows `exchange`: it shows each state the worker
    // publishes (a bar and the state's detail text) and closes when the
    // worker asks, or when the user presses Cancel or closes it, which
    // reports the window closed by the user. A window that cannot be shown
    // reports itself closed, not by the user. Called from worker threads.
    virtual void open(const std::string& title, const std::string& heading,
                      const std::string& cancel_label,
                      std::shared_ptr<ProgressExchange> exchange) = 0;
};

std::unique_ptr<ProgressDialogs> make_system_progress_dialogs();

}  // namespace tamri
