/*
 * Builds tray menu items as TrayEntry objects, handed out as MenuItem pointers that create_menu
 * casts back to make a menu. A check entry calls its observers when its state changes. It holds
 * them weakly, so an observation lasts only while someone keeps the pointer observe returned.
 */
#include <algorithm>

#include "platform/tray.h"

namespace tamri {

Result<void> TrayEntry::set_checked(bool checked) {
    if (kind_ != Kind::kCheck) return fail("not a check item");
    // Setting the state it already has notifies nobody, so an observer may repeat the value
    // without recursing.
    if (checked_ == checked) return {};
    checked_ = checked;
    std::erase_if(observers_, [](const auto& o) { return o.expired(); });
    // A copy: an observer may end another observation while it runs.
    for (const auto& observer : std::vector(observers_)) {
        // The lock keeps the callback alive while it runs and skips one dropped earlier in this
        // round.
        if (auto call = observer.lock()) (*call)();
    }
    return {};
}

std::shared_ptr<void> TrayEntry::observe(std::function<void()> on_change) {
    auto observation = std::make_shared<std::function<void()>>(std::move(on_change));
    observers_.push_back(observation);
    return observation;
}

Result<std::shared_ptr<MenuItem>> TrayService::create_command(const std::string& id,
                                                              const std::string& text) {
    return std::make_shared<TrayEntry>(TrayEntry::Kind::kCommand, id, text, false);
}

Result<std::shared_ptr<MenuItem>> TrayService::create_check(const std::string& id,
                                                            const std::string& text, bool checked) {
    return std::make_shared<TrayEntry>(TrayEntry::Kind::kCheck, id, text, checked);
}

Result<std::shared_ptr<MenuItem>> TrayService::create_separator() {
    return std::make_shared<TrayEntry>(TrayEntry::Kind::kSeparator, "", "", false);
}

Result<std::shared_ptr<Menu>> TrayService::create_menu(
    std::vector<std::shared_ptr<MenuItem>> items) {
    std::vector<std::shared_ptr<TrayEntry>> entries;
    for (auto& item : items) {
        // A null item also fails the cast and gets the same error.
        auto entry = std::dynamic_pointer_cast<TrayEntry>(item);
        if (!entry) return fail("menu item of another tray service");
        entries.push_back(std::move(entry));
    }
    return std::make_shared<TrayEntryMenu>(std::move(entries));
}

}  // namespace tamri
