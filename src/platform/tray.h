// Notification-area icon with a context menu.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tamri {

class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual Result<void> set_checked(bool checked) = 0;  // check items only
};

class Menu {
  public:
    virtual ~Menu() = default;
};

// The menu's items as data, which every tray back end shows in its own way
// (a native popup menu, a GTK menu, a menu exported over D-Bus).
class TrayEntry final : public MenuItem {
  public:
    enum class Kind { kCommand, kCheck, kSeparator };

    TrayEntry(Kind kind, std::string id, std::string text, bool checked)
        : kind_(kind), id_(std::move(id)), text_(std::move(text)), checked_(checked) {}

    Result<void> set_checked(bool checked) override;

    Kind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    const std::string& text() const { return text_; }
    bool checked() const { return checked_; }

    // on_change runs after each change of the mark, so a tray keeps its view
    // in step, for as long as the caller keeps the returned observation.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> on_change);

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

enum class MouseButton { kLeft, kRight, kMiddle };
enum class ButtonState { kDown, kUp };

struct TrayEvent {
    enum class Kind { kClick, kDoubleClick, kEnter, kMove, kLeave };
    Kind kind = Kind::kClick;
    MouseButton button = MouseButton::kLeft;
    ButtonState state = ButtonState::kUp;
};

struct TrayIconSpec {
    std::string id;
    std::span<const unsigned char> icon_png;
    // The same image's name in the desktop's icon theme, for trays that
    // look icons up by name.
    std::string icon_name;
    std::string tooltip;
    std::shared_ptr<Menu> menu;
    bool menu_on_left_click = false;
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(const TrayEvent&)> on_event;
};

class TrayService {
  public:
    virtual ~TrayService() = default;
    // The system trays make TrayEntry items and a TrayEntryMenu of them.
    virtual Result<std::shared_ptr<MenuItem>> create_command(const std::string& id,
                                                             const std::string& text);
    virtual Result<std::shared_ptr<MenuItem>> create_check(const std::string& id,
                                                           const std::string& text, bool checked);
    virtual Result<std::shared_ptr<MenuItem>> create_separator();
    virtual Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items);
    // The service owns the icon and its menu until the process ends.
    virtual Result<void> build_icon(TrayIconSpec spec) = 0;
    // A short notice beside the icon: its balloon on Windows, a desktop
    // notification on Linux. Best effort: a desktop without a notification
    // service shows nothing, and that is no error.
    virtual void notify(const std::string& title, const std::string& text) = 0;
};

std::unique_ptr<TrayService> make_system_tray();

}  // namespace tamri
