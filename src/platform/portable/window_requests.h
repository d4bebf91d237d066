// The order in which a window's navigate and script requests reach its web
// view, for a web view that is created asynchronously and loads pages
// asynchronously:
//   - requests made before the web view exists wait, in order, and are
//     handed over when it is ready;
//   - a script requested while a page loads waits until that load has ended,
//     since a script run on the page that is going away would be lost.
// The caller reports what the web view does (ready, a load starting, a load
// ending) and carries out the requests each call hands back, in order.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace tamri {

struct WindowRequest {
    enum class Kind { navigate, script };
    Kind kind = Kind::navigate;
    std::string text;  // the address, or the script

    bool operator==(const WindowRequest&) const = default;
};

class WindowRequests {
  public:
    std::vector<WindowRequest> navigate(std::string url);
    std::vector<WindowRequest> script(std::string script);

    // The web view exists: everything waiting so far, as far as it can run.
    std::vector<WindowRequest> ready();
    // The web view has begun loading a page (one we asked for or one the page
    // started itself).
    void load_started();
    // That load ended, however: the scripts that waited for it.
    std::vector<WindowRequest> load_finished();
    // The web view is gone and a new one is being made: from now on requests
    // wait for ready() again, behind a load of `reload_url` (the page to show
    // in the new one). Scripts that waited for a load to end wait behind it
    // too; a navigation asked for meanwhile comes after it, and wins.
    void lost(std::string reload_url);

  private:
    std::vector<WindowRequest> take(WindowRequest request);

    bool ready_ = false;
    bool loading_ = false;
    bool reload_waiting_ = false;  // before_ready_ starts with the reload of lost()
    std::deque<WindowRequest> before_ready_;
    std::deque<WindowRequest> after_load_;
};

}  // namespace tamri
