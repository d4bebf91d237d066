// Application-level handlers for window and run events.
#pragma once

#include <string>
#include <vector>

namespace tamri {

class App;
class Window;

// A request to close a window: the close is vetoed and the window hidden,
// so the shell lives on in the tray.
void handle_window_event(Window& window);

// The event loop's final exit event: the engine goes with the shell.
void handle_run_event(App& app);

// The program was started again: the user wants the window, wherever it is.
// Of its arguments only --safe-graphics counts; its folder plays no part.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tamri
