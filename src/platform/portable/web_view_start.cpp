/*
 * Moves a start from environment through content to ready, with failed as the exit from the first
 * two phases. Callbacks that need the environment queue in waiting_ until environment_ready runs
 * them in order. The three failure paths meet in fail, and phase checks make late or repeated
 * runtime answers do nothing.
 */
#include "platform/portable/web_view_start.h"

#include <cstdio>
#include <utility>

namespace tamri {
namespace {

std::string error_code(std::uint32_t code) {
    char text[16];
    // Zero padding makes code 5 read 0x00000005: ten characters and the NUL, within the 16.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace

std::string WebViewStartFailure::message() const {
    return std::string(kStartFailedMessage) + ": " + detail;
}

WebViewStart::WebViewStart(Post post, Report report)
    : post_(std::move(post)), report_(std::move(report)) {}

bool WebViewStart::environment_ready() {
    if (phase_ != Phase::environment) return false;
    phase_ = Phase::content;
    // A window that asks while these run is served at once.
    std::vector<std::function<void()>> waiting;
    // Looping over a local list keeps the callbacks intact if one of them reports a failure and
    // fail clears waiting_.
    waiting.swap(waiting_);
    for (auto& go : waiting) go();
    return true;
}

void WebViewStart::environment_failed(std::uint32_t code, bool runtime_missing) {
    if (phase_ != Phase::environment) return;
    fail({runtime_missing, "the web view could not be started (error " + error_code(code) + ")"});
}

void WebViewStart::when_environment_ready(std::function<void()> go) {
    if (phase_ == Phase::failed) return;
    if (phase_ == Phase::environment) {
        waiting_.push_back(std::move(go));
        return;
    }
    go();
}

void WebViewStart::content_ready() {
    // After a time-out the phase is failed, so late content cannot revive the start.
    if (phase_ == Phase::content) phase_ = Phase::ready;
}

void WebViewStart::content_failed(std::uint32_t code) {
    if (over()) return;
    fail({false, "the web view could not be created (error " + error_code(code) + ")"});
}

void WebViewStart::time_limit_passed() {
    if (over()) return;
    fail({false, "the web view did not start within " + std::to_string(kWebViewStartLimit.count()) +
                     " seconds"});
}

void WebViewStart::fail(WebViewStartFailure failure) {
    phase_ = Phase::failed;
    waiting_.clear();
    if (!report_) return;
    // The task holds its own copies, so it can run after this object is gone.
    post_([report = report_, failure = std::move(failure)] { report(failure); });
}

}  // namespace tamri
