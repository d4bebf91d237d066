// The navigations a window's shell asked its web view for, told apart from
// the page's, the user's and the history's when the web view announces
// them. The web view says nothing of who started a navigation but its
// address (the Windows one even counts its host's navigations as the
// user's), and several asks may wait at once: the first page and the
// engine's entry queued while the web view was made, our page when the
// engine ended, a reload after a restart. Every one of them is the shell's
// until it is announced; an announced one takes the asks before it along,
// as they were replaced before they started. UI thread only.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace tamri {

// As the web view may write an address it was given (a bare host gains its
// "/", for instance): compared as parsed, or as written where either does not
// parse.
bool same_address(const std::string& a, const std::string& b);

class ShellNavigations {
  public:
    // The shell hands `url` to the web view.
    void asked(std::string url);
    // That navigation will not start: the web view or the policy refused it.
    void refused(const std::string& url);
    // Whether `url` is one the shell asked for and the web view has not yet
    // started, for a web view that asks about a navigation before it tells
    // whether it is the main frame's.
    bool is_asked(const std::string& url) const;
    // A new navigation of the main frame to `url` starts (not a redirect of
    // one under way): whether it is one the shell asked for. It is then under
    // way until finished() or until another one starts.
    bool starting(const std::string& url);
    // The shell's navigation under way, if the last one that started is the
    // shell's and has not ended yet: its request may have reached the server.
    const std::optional<std::string>& under_way() const { return under_way_; }
    // That navigation ended (completed, failed or was replaced).
    void finished() { under_way_.reset(); }
    // Asks not yet announced: the page the window shows now is about to be
    // left for one of the shell's. Nothing of theirs has been requested yet.
    bool waiting() const { return !asked_.empty(); }
    // The newest of them, the one that wins.
    std::optional<std::string> newest_waiting() const;
    // The web view is gone with all it was asked and doing.
    void clear();

  private:
    std::deque<std::string> asked_;
    std::optional<std::string> under_way_;
};

}  // namespace tamri
