// Keeps the main window on the shell's own pages and the engine; web and
// mail addresses elsewhere go to the user's default programs.
#pragma once

#include <string>

namespace tamri {

class App;
class Opener;

inline constexpr const char* kLoopbackHost = "127.0.0.1";

class NavigationPolicy {
  public:
    explicit NavigationPolicy(App& app);
    // True lets the navigation go ahead in the window.
    bool allow(const std::string& url) const;

  private:
    Opener& opener_;
};

}  // namespace tamri
