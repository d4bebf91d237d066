// The user's Quit: the window goes at once, the engine is given its time to
// save its work on a thread of its own, and the shell ends with code 0 once
// the engine has ended. The tray answers all the while.
#pragma once

#include <chrono>
#include <string_view>

namespace tamri {

class App;

// Said beside the tray icon when the engine takes longer than this to end.
inline constexpr std::chrono::milliseconds kStoppingNoticeDelay{1000};
inline constexpr std::string_view kStoppingNoticeText = "Closing: the engine is saving its work.";

// UI thread. A second Quit while the first runs does nothing.
void quit(App& app);

// The rest of an ending that has begun (App::begin_ending): the engine
// ends on a thread of its own, then the loop with code 0. UI thread.
void stop_engine_then_exit(App& app);

}  // namespace tamri
