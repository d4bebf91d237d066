// Notification-area icon with a context menu.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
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
    virtual Result<std::shared_ptr<MenuItem>> create_command(const std::string& id,
                                                             const std::string& text) = 0;
    virtual Result<std::shared_ptr<MenuItem>> create_check(const std::string& id,
                                                           const std::string& text,
                                                           bool checked) = 0;
    virtual Result<std::shared_ptr<MenuItem>> create_separator() = 0;
    virtual Result<std::shared_ptr<Menu>> create_menu(
        std::vector<std::shared_ptr<MenuItem>> items) = 0;
    // The service owns the icon and its menu until the process ends.
    virtual Result<void> build_icon(TrayIconSpec spec) = 0;
    // A short notice beside the icon: its balloon on Windows, a desktop
    // notification on Linux. Best effort: a desktop without a notification
    // service shows nothing, and that is no error.
    virtual void notify(const std::string& title, const std::string& text) = 0;
};

std::unique_ptr<TrayService> make_system_tray();

}  // namespace tamri
