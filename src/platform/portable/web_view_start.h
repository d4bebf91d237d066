// The web view's start where the runtime finishes it asynchronously, in two
// steps (its environment, then the window's content), within a time limit:
// a start that hangs would hold the instance lock for ever, and every later
// start would hand over to a shell that shows nothing.
//
// UI thread only. A failure is reported once, and through `post`, never from
// inside the runtime's own callback: a dialog there would run the runtime's
// other callbacks inside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tamri {

// The first words of every fatal start message, on the standard error stream
// and in the dialog of a web view that could not start.
inline constexpr const char* kStartFailedMessage = "Lumeno AI Desktop could not start";

// Long enough for a first start on a slow disk (the runtime makes its profile
// folder), short enough that a hung start gives the lock back.
inline constexpr std::chrono::seconds kWebViewStartLimit{30};

struct WebViewStartFailure {
    bool runtime_missing = false;  // the runtime's own answer: none is installed
    std::string detail;            // what went wrong, for the message

    // "Lumeno AI Desktop could not start: <detail>"
    std::string message() const;
};

class WebViewStart {
  public:
    using Post = std::function<void(std::function<void()>)>;
    using Report = std::function<void(const WebViewStartFailure&)>;

    WebViewStart(Post post, Report report);

    // The environment came. False when the start has already failed (the
    // time limit passed first): the caller drops the late environment.
    bool environment_ready();
    // `code`: the runtime's error code.
    void environment_failed(std::uint32_t code, bool runtime_missing);
    // Runs `go` once the environment is here: at once when it is, later when
    // it comes, never when the start fails.
    void when_environment_ready(std::function<void()> go);
    // The window's content exists: the start is over.
    void content_ready();
    void content_failed(std::uint32_t code);
    // The time limit has passed; a start that is over is not affected.
    void time_limit_passed();

    // Ready or failed: nothing is waited for any more.
    bool over() const { return phase_ == Phase::ready || phase_ == Phase::failed; }
    bool failed() const { return phase_ == Phase::failed; }

  private:
    enum class Phase { environment, content, ready, failed };
    void fail(WebViewStartFailure failure);

    Post post_;
    Report report_;
    Phase phase_ = Phase::environment;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace tamri
