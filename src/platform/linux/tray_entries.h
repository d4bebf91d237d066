// The tray menu's entries as data, shown by both Linux trays: the XEmbed
// icon's GTK menu and the menu a StatusNotifierItem exports over D-Bus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tray.h"

namespace tamri {

class TrayEntry final : public MenuItem {
  public:
    enum class Kind { kCommand, kCheck, kSeparator };

    TrayEntry(Kind kind, std::string id, std::string text, bool checked)
        : kind_(kind), id_(std::move(id)), text_(std::move(text)), checked_(checked) {}

    Result<void> set_checked(bool checked) override {
        if (kind_ != Kind::kCheck) return fail("not a check item");
        if (checked_ == checked) return {};
        checked_ = checked;
        std::erase_if(observers_, [](const auto& o) { return o.expired(); });
        for (const auto& observer : std::vector(observers_)) {
            if (auto call = observer.lock()) (*call)();
        }
        return {};
    }

    Kind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    const std::string& text() const { return text_; }
    bool checked() const { return checked_; }

    // on_change runs after each change of the mark, so a tray keeps its view
    // in step, for as long as the caller keeps the returned observation.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> on_change) {
        auto observation = std::make_shared<std::function<void()>>(std::move(on_change));
        observers_.push_back(observation);
        return observation;
    }

  private:
    Kind kind_;
    std::string id_;
    std::string text_;
    bool checked_;
    std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

class TrayEntryMenu final : public Menu {
  public:
    explicit TrayEntryMenu(std::vector<std::shared_ptr<TrayEntry>> entries)
        : entries_(std::move(entries)) {}
    const std::vector<std::shared_ptr<TrayEntry>>& entries() const { return entries_; }

  private:
    std::vector<std::shared_ptr<TrayEntry>> entries_;
};

}  // namespace tamri
