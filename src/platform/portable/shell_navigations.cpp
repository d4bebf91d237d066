#include "platform/portable/shell_navigations.h"

#include <algorithm>

#include "base/url.h"

namespace tamri {

bool same_address(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    auto pa = Url::parse(a);
    auto pb = Url::parse(b);
    return pa && pb ? pa->href() == pb->href() : a == b;
}

void ShellNavigations::asked(std::string url) {
    asked_.push_back(std::move(url));
}

void ShellNavigations::refused(const std::string& url) {
    auto it = std::find_if(asked_.rbegin(), asked_.rend(),
                           [&](const std::string& a) { return same_address(a, url); });
    if (it != asked_.rend()) asked_.erase(std::next(it).base());
}

bool ShellNavigations::is_asked(const std::string& url) const {
    return std::any_of(asked_.begin(), asked_.end(),
                       [&](const std::string& a) { return same_address(a, url); });
}

bool ShellNavigations::starting(const std::string& url) {
    auto it = std::find_if(asked_.begin(), asked_.end(),
                           [&](const std::string& a) { return same_address(a, url); });
    if (it == asked_.end()) {
        // The page's, the user's or the history's: it replaces any of ours.
        under_way_.reset();
        return false;
    }
    under_way_ = *it;
    asked_.erase(asked_.begin(), std::next(it));
    return true;
}

std::optional<std::string> ShellNavigations::newest_waiting() const {
    if (asked_.empty()) return std::nullopt;
    return asked_.back();
}

void ShellNavigations::clear() {
    asked_.clear();
    under_way_.reset();
}

}  // namespace tamri
