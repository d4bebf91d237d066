// Running work on the GTK main loop from any thread.
#pragma once

#include <chrono>
#include <functional>

namespace tamri {

// Queues `task` to run on the UI thread; never runs it inline.
void post_to_ui(std::function<void()> task);
// Queues `task` to run on the UI thread once `delay` has passed.
void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task);
bool on_ui_thread();

}  // namespace tamri
