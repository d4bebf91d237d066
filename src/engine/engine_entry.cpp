#include "engine/engine_entry.h"

#include "config/pages.h"
#include "platform/window.h"

namespace tamri {

bool EngineEntry::enter(std::string url) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    address_ = url;
    ignore(window_.navigate(std::move(url)));
    entered_ = true;
    return true;
}

void EngineEntry::close(std::string script) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // The window keeps scripts that come while a page loads for that page.
    ignore(window_.replace_page(splash_page_url()));
    ignore(window_.eval_script(std::move(script)));
}

bool EngineEntry::closed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool EngineEntry::entered() {
    std::lock_guard lock(mutex_);
    return entered_;
}

bool EngineEntry::is_address(const std::string& url) {
    std::lock_guard lock(mutex_);
    return entered_ && address_ == url;
}

}  // namespace tamri
