// Keeps the main window on the shell's own pages and the engine; web and
// mail addresses elsewhere go to the user's default programs when the user
// asked for them.
#pragma once

#include <string>

#include "platform/window.h"

namespace tamri {

class App;

inline constexpr const char* kLoopbackHost = "127.0.0.1";

class NavigationPolicy {
  public:
    // Reads the engine's port from `app` at every call, so a restarted
    // engine's new port is kept from then on.
    explicit NavigationPolicy(App& app);
    // True lets the navigation go ahead in the window.
    bool allow(const NavigationRequest& request) const;

  private:
    App* app_;
};

}  // namespace tamri
