// What must be released before the process ends abruptly (an installer
// started, a second instance handed over), when no final exit event runs:
// the tray icon, which would otherwise stay in the notification area until
// the user moves the pointer over it.
#pragma once

#include <functional>

namespace tamri::win {

// Registers `action` for Shell::cleanup_before_exit. Any thread. The action
// may run on any thread, and runs at most once.
void at_cleanup_before_exit(std::function<void()> action);

// Runs the registered actions in the order they were registered, once.
void run_cleanup_before_exit();

}  // namespace tamri::win
