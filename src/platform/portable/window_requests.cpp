#include "platform/portable/window_requests.h"

namespace tamri {

std::vector<WindowRequest> WindowRequests::take(WindowRequest request) {
    std::vector<WindowRequest> now;
    if (!ready_) {
        before_ready_.push_back(std::move(request));
    } else if (request.kind == WindowRequest::Kind::navigate) {
        // A navigation we start counts as loading at once: the web view
        // reports its start only later, and a script sent in between must
        // not run on the page that is about to go.
        loading_ = true;
        now.push_back(std::move(request));
    } else if (loading_) {
        after_load_.push_back(std::move(request));
    } else {
        now.push_back(std::move(request));
    }
    return now;
}

std::vector<WindowRequest> WindowRequests::navigate(std::string url) {
    return take({WindowRequest::Kind::navigate, std::move(url)});
}

std::vector<WindowRequest> WindowRequests::script(std::string script) {
    return take({WindowRequest::Kind::script, std::move(script)});
}

std::vector<WindowRequest> WindowRequests::ready() {
    if (ready_) return {};
    ready_ = true;
    reload_waiting_ = false;
    std::vector<WindowRequest> now;
    std::deque<WindowRequest> waiting = std::move(before_ready_);
    before_ready_.clear();
    for (WindowRequest& r : waiting) {
        for (WindowRequest& n : take(std::move(r))) now.push_back(std::move(n));
    }
    return now;
}

void WindowRequests::load_started() {
    if (ready_) loading_ = true;
}

std::vector<WindowRequest> WindowRequests::load_finished() {
    loading_ = false;
    std::vector<WindowRequest> now(std::make_move_iterator(after_load_.begin()),
                                   std::make_move_iterator(after_load_.end()));
    after_load_.clear();
    return now;
}

void WindowRequests::lost(std::string reload_url) {
    // Lost again before the new one was ready: only the newest page reloads.
    if (!ready_ && reload_waiting_) before_ready_.pop_front();
    ready_ = false;
    loading_ = false;
    reload_waiting_ = true;
    std::deque<WindowRequest> waiting;
    waiting.push_back({WindowRequest::Kind::navigate, std::move(reload_url)});
    for (WindowRequest& r : after_load_) waiting.push_back(std::move(r));
    for (WindowRequest& r : before_ready_) waiting.push_back(std::move(r));
    after_load_.clear();
    before_ready_ = std::move(waiting);
}

}  // namespace tamri
