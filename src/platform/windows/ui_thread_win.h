// Running work on the UI thread from any thread.
#pragma once

#include <chrono>
#include <functional>

#include "base/result.h"

namespace tamri::win {

// Makes the calling thread the UI thread: creates the message-only window
// that posted work arrives through. Once per process, before any post.
Result<void> start_ui_thread();

// Queues `task` to run on the UI thread; never runs it inline. It runs inside
// the modal loops of menus and dialogs too, which a thread message would not.
void post_to_ui(std::function<void()> task);
// Queues `task` to run on the UI thread once `delay` has passed.
void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task);
bool on_ui_thread();

}  // namespace tamri::win
