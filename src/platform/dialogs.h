// Native message dialogs. The waiting calls are made from worker threads;
// the dialog itself runs on the UI thread, so the window stays usable.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace tamri {

struct DialogButtons {
    std::string accept;  // empty: the single OK button of the message form
    std::string decline;
};

// The offer form: the message with an accept and a decline button, and
// below the message optionally details the user can expand and a check box.
struct OfferDialog {
    std::string title;
    std::string text;
    DialogButtons buttons;
    std::string details_label;
    std::optional<std::string> details;    // plain text, shown as it is
    std::optional<std::string> check_box;  // its label; unchecked at first
};

struct OfferAnswer {
    bool accepted = false;
    bool checked = false;  // the check box's state when the dialog closed
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Shows an information dialog without an owner window and blocks the
    // calling (non-UI) thread until it is closed. True when the accept button
    // was chosen; closing it any other way is false.
    virtual Result<bool> show(const std::string& title, const std::string& text,
                              const DialogButtons& buttons) = 0;
    // The offer form, shown and awaited as above; closing it any way other
    // than the accept button is a decline.
    virtual Result<OfferAnswer> offer(const OfferDialog& dialog) = 0;
};

std::unique_ptr<Dialogs> make_system_dialogs();

}  // namespace tamri
