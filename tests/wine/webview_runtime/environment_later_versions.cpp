#include "environment_later_versions.h"

#include <algorithm>
#include <vector>

#include "cookie_jar.h"
#include "webview.h"

namespace standin {
namespace {

// The environments whose browser process runs, in the order made.
std::vector<Environment*>& running() {
    static std::vector<Environment*> all;
    return all;
}

}  // namespace

bool other_browser_process_runs(const std::wstring& arguments) {
    return std::any_of(running().begin(), running().end(),
                       [&](Environment* e) { return e->arguments() != arguments; });
}

void browser_process_started(Environment* environment) {
    running().push_back(environment);
}

void browser_process_gone(Environment* environment) {
    std::erase(running(), environment);
}

HRESULT Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* h,
                                              EventRegistrationToken* t) {
    entered("Environment", "add_BrowserProcessExited");
    return browser_process_exited_.add(h, t);
}

HRESULT Environment::remove_BrowserProcessExited(EventRegistrationToken t) {
    entered("Environment", "remove_BrowserProcessExited");
    return browser_process_exited_.remove(t);
}

void Environment::view_closed(WebView* view) {
    std::erase(views_, view);
    if (!views_.empty() || gone_) return;
    // Later: the app lets go of what it holds after closing its controller.
    Ref<Environment> self(this);
    post([self] { self->end_if_unused(); });
}

void Environment::end_if_unused() {
    // The task's own reference is the last one.
    if (gone_ || !views_.empty() || counted_.references() > 1) return;
    ended(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL);
}

void Environment::ended(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) {
    gone_ = true;
    browser_process_gone(this);
    // The profile's browser process is gone when no environment's runs.
    if (running().empty()) drop_session_cookies();
    record(kind == COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL
               ? "browser process ended"
               : "browser process ended after a failure");
    Ref<Environment> self(this);  // a handler may release the last reference
    auto args = Ref<BrowserProcessExitedArgs>::adopt(new BrowserProcessExitedArgs(kind));
    browser_process_exited_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    browser_process_exited_.clear();
}

}  // namespace standin
