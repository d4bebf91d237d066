// The window's way to the engine's address: open while the engine runs,
// closed for good once it has ended. Once the engine is gone, any program
// may listen on its port, and a page still shown from there would send it
// requests with the engine's session; so the window leaves for a page of
// our own at once, and the hand-off can no longer send it back.
#pragma once

#include <mutex>
#include <string>

namespace tamri {

class Window;

class EngineEntry {
  public:
    explicit EngineEntry(Window& window) : window_(window) {}

    // Sends the window to `url` on the engine, unless the engine has ended.
    // Returns whether it did. Any thread.
    bool enter(std::string url);

    // The engine has ended unasked: the window leaves whatever it shows for
    // our own page, which then runs `script` (what it says in that state).
    // Only the first call acts. Any thread.
    void close(std::string script);

    bool closed();
    // Whether the window was sent to the engine: the hand-off happened.
    bool entered();
    // Whether `url` is the address the window was sent to.
    bool is_address(const std::string& url);

  private:
    // Held while a request is posted, so the window's queue gets the hand-off
    // and the leave in the order the engine's end was decided.
    std::mutex mutex_;
    Window& window_;
    bool closed_ = false;
    bool entered_ = false;
    std::string address_;
};

}  // namespace tamri
