/*
 * Builds the tray icon with its menu and routes what the user does there to the application.
 * build_tray() creates the items, then the menu, then the icon, and returns the first error it
 * meets. The icon's callbacks pass menu ids to handle_menu_event() and clicks to
 * handle_tray_event(), which call TrayActions or flip start at sign-in.
 */
#include "tray/tray.h"

#include "config/icon.h"
#include "config/identity.h"
#include "platform/autostart.h"
#include "platform/tray.h"

namespace tamri {

Result<void> build_tray(TrayService& tray, Autostart& autostart,
                        std::shared_ptr<TrayActions> actions, TrayItems items) {
    // A state that cannot be read shows as unchecked.
    const bool autostart_on = autostart.is_enabled().value_or(false);

    auto show = tray.create_command(kMenuShow, kMenuShowText);
    if (!show) return std::unexpected(show.error());
    auto autostart_check = tray.create_check(kMenuAutostart, kMenuAutostartText, autostart_on);
    if (!autostart_check) return std::unexpected(autostart_check.error());
    auto update = tray.create_command(kMenuUpdate, kMenuUpdateText);
    if (!update) return std::unexpected(update.error());
    auto quit = tray.create_command(kMenuQuit, kMenuQuitText);
    if (!quit) return std::unexpected(quit.error());
    auto separator = tray.create_separator();
    if (!separator) return std::unexpected(separator.error());

    // Optional items are created above either way and only left out here: without `updates` the
    // menu is show, autostart, separator, quit.
    std::vector<std::shared_ptr<MenuItem>> menu_items{*show};
    if (items.start_at_sign_in) menu_items.push_back(*autostart_check);
    if (items.updates) menu_items.push_back(*update);
    menu_items.insert(menu_items.end(), {*separator, *quit});
    auto menu = tray.create_menu(std::move(menu_items));
    if (!menu) return std::unexpected(menu.error());

    std::shared_ptr<MenuItem> autostart_item = *autostart_check;
    return tray.build_icon(TrayIconSpec{
        .id = kTrayIconId,
        .icon_png = app_icon_png(),
        .icon_name = std::string(identity::kIdentifier),
        .tooltip = kTrayTooltip,
        .menu = *menu,
        .menu_on_left_click = false,
        .on_menu =
            [actions, &autostart, autostart_item](const std::string& id) {
                // `autostart` is captured by reference and must outlive the icon; the actions and
                // the check item are shared.
                handle_menu_event(*actions, autostart, id, *autostart_item);
            },
        .on_event = [actions](const TrayEvent& event) { handle_tray_event(*actions, event); },
    });
}

// An id that matches none of the four does nothing.
void handle_menu_event(TrayActions& actions, Autostart& autostart, const std::string& id,
                       MenuItem& autostart_item) {
    if (id == kMenuShow) {
        actions.show_window();
    } else if (id == kMenuQuit) {
        actions.quit();
    } else if (id == kMenuUpdate) {
        actions.check_for_updates();
    } else if (id == kMenuAutostart) {
        toggle_start_at_sign_in(autostart, autostart_item);
    }
}

void handle_tray_event(TrayActions& actions, const TrayEvent& event) {
    // Only the release of the left button counts, so a press and its release open the window once.
    if (event.kind == TrayEvent::Kind::kClick && event.button == MouseButton::kLeft &&
        event.state == ButtonState::kUp) {
        actions.show_window();
    }
}

void toggle_start_at_sign_in(Autostart& autostart, MenuItem& autostart_item) {
    // An unreadable state counts as off, so the toggle then tries to enable.
    const bool was_on = autostart.is_enabled().value_or(false);
    const bool target = !was_on;
    if (was_on) {
        ignore(autostart.disable());
    } else {
        ignore(autostart.enable());
    }
    // Asking again makes a failed change visible: if enabling fails and the service still reports
    // off, the mark stays off. `target` is used only when that query fails too.
    ignore(autostart_item.set_checked(autostart.is_enabled().value_or(target)));
}

}  // namespace tamri
