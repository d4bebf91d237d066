// What the splash page says about the engine beyond a plain start: it
// restarts, it could not be kept running, and the two things the user can
// then do. Scripts for the page's `msg`, `.bar` and `#actions` elements.
#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"

namespace tamri {

inline constexpr std::string_view kEngineRestartingText =
    "Lumeno AI engine stopped unexpectedly. Restarting…";
inline constexpr std::string_view kHandOffLostText =
    "Lumeno AI could not connect its window to the engine.";

// "exit code 3", "signal 9"; Windows' status codes in hexadecimal.
std::string describe_end(const ProcessEnd& end);

// Shows the "Restart" and "Open log folder" buttons below the text.
std::string show_engine_actions_script();
// The restarting text with the bar, and no buttons.
std::string restarting_script();
// The restarts have stopped: says so, with how the engine last ended, hides
// the bar and shows the buttons. `log_hint` as written inside a
// single-quoted script string.
std::string restarts_stopped_script(const ProcessEnd& end, std::string_view log_hint);
// The window's web view kept failing while it was handed over to the engine:
// says so, hides the bar and shows the buttons.
std::string hand_off_lost_script(std::string_view log_hint);

}  // namespace tamri
