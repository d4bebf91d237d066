// The desktop-shell platform: event loop, windows, and moving work onto the
// UI thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "platform/window.h"

namespace tamri {

class Shell {
  public:
    virtual ~Shell() = default;

    // UI thread.
    virtual Result<Window*> create_window(const WindowSpec& spec, NavigationHandler on_navigate,
                                          CloseHandler on_close,
                                          PageMessageHandler on_page_message) = 0;
    virtual Window* find_window(std::string_view label) = 0;

    // Runs the event loop. `on_start` runs once as soon as the loop runs; its
    // error ends the loop and comes back from run(). `on_exit` is the final
    // exit event, sent once when the loop has decided to end. Otherwise
    // returns the exit code of the exit request.
    virtual Result<int> run(std::function<Result<void>()> on_start,
                            std::function<void()> on_exit) = 0;

    // Any thread.
    virtual void request_exit(int code) = 0;
    virtual void post(std::function<void()> task) = 0;
    // Runs `task` on the UI thread once `delay` has passed; never inline.
    // Nothing cancels it: a task that may have become moot checks so itself.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

    // Releases what must not outlive the process when it ends abruptly
    // (an installer start, a second instance handing over).
    virtual void cleanup_before_exit() = 0;

    // Any thread. Ends the process at once with `code`, without the final
    // exit event (an installer has started and is about to replace the
    // program). What lives in the UI thread's keeping (the windows' web
    // views, then what made them) is released there first, in order. Does
    // not return.
    virtual void exit_now(int code) = 0;

    // UI thread. Makes the windows' web views anew without GPU paths, in
    // this process: true once under way. False where the graphics mode is
    // set up for the process before its first web view, so the program must
    // start again for it.
    virtual bool switch_to_safe_graphics() = 0;
};

// Opens the display and the web view runtime. Fails when there is neither.
// Called before any other thread starts: the graphics mode may set up the
// process (its environment) for every web view it makes.
Result<std::unique_ptr<Shell>> make_system_shell(int& argc, char**& argv,
                                                 GraphicsMode graphics = GraphicsMode::kDefault);

}  // namespace tamri
