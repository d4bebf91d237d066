// Application-level handlers for window and run events.
#pragma once

namespace tamri {

class App;
class Window;

// A request to close a window: the close is vetoed and the window hidden,
// so the shell lives on in the tray.
void handle_window_event(Window& window);

// The event loop's final exit event: the engine goes with the shell.
void handle_run_event(App& app);

}  // namespace tamri
