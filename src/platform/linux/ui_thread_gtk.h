// Running work on the GTK main loop from any thread.
#pragma once

#include <functional>

namespace tamri {

// Queues `task` to run on the UI thread; never runs it inline.
void post_to_ui(std::function<void()> task);
bool on_ui_thread();

}  // namespace tamri
