// Native message dialogs. The waiting calls are made from worker threads;
// the dialog itself runs on the UI thread, so the window stays usable.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace tamri {

struct DialogButtons {
    std::string accept;  // empty: the single OK button of the message form
    std::string decline;
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Shows an information dialog without an owner window and blocks the
    // calling (non-UI) thread until it is closed. True when the accept button
    // was chosen; closing it any other way is false.
    virtual Result<bool> show(const std::string& title, const std::string& text,
                              const DialogButtons& buttons) = 0;
};

std::unique_ptr<Dialogs> make_system_dialogs();

}  // namespace tamri
