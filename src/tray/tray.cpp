#include "tray/tray.h"

#include "app/app.h"
#include "app/quit.h"
#include "app/setup.h"
#include "config/icon.h"
#include "config/identity.h"
#include "platform/autostart.h"
#include "platform/tray.h"

namespace tamri {

Result<void> build_tray(App& app, const SetupOptions& options) {
    TrayService& tray = app.services().tray;
    const bool autostart_on = app.services().autostart.is_enabled().value_or(false);

    auto show = tray.create_command(kMenuShow, kMenuShowText);
    if (!show) return std::unexpected(show.error());
    auto autostart = tray.create_check(kMenuAutostart, kMenuAutostartText, autostart_on);
    if (!autostart) return std::unexpected(autostart.error());
    auto update = tray.create_command(kMenuUpdate, kMenuUpdateText);
    if (!update) return std::unexpected(update.error());
    auto quit = tray.create_command(kMenuQuit, kMenuQuitText);
    if (!quit) return std::unexpected(quit.error());
    auto separator = tray.create_separator();
    if (!separator) return std::unexpected(separator.error());

    std::vector<std::shared_ptr<MenuItem>> items{*show};
    if (!options.packaged_install) items.push_back(*autostart);
    if (updates_itself(options)) items.push_back(*update);
    items.insert(items.end(), {*separator, *quit});
    auto menu = tray.create_menu(std::move(items));
    if (!menu) return std::unexpected(menu.error());

    std::shared_ptr<MenuItem> autostart_item = *autostart;
    return tray.build_icon(TrayIconSpec{
        .id = kTrayIconId,
        .icon_png = app_icon_png(),
        .icon_name = std::string(identity::kIdentifier),
        .tooltip = kTrayTooltip,
        .menu = *menu,
        .menu_on_left_click = false,
        .on_menu = [&app, autostart_item](
                       const std::string& id) { handle_menu_event(app, id, *autostart_item); },
        .on_event = [&app](const TrayEvent& event) { handle_tray_event(app, event); },
    });
}

void handle_menu_event(App& app, const std::string& id, MenuItem& autostart_item) {
    if (id == kMenuShow) {
        show_main_window(app);
    } else if (id == kMenuQuit) {
        quit(app);
    } else if (id == kMenuUpdate) {
        app.start_update_check();
    } else if (id == kMenuAutostart) {
        toggle_start_at_sign_in(app, autostart_item);
    }
}

void handle_tray_event(App& app, const TrayEvent& event) {
    if (event.kind == TrayEvent::Kind::kClick && event.button == MouseButton::kLeft &&
        event.state == ButtonState::kUp) {
        show_main_window(app);
    }
}

void toggle_start_at_sign_in(App& app, MenuItem& autostart_item) {
    Autostart& autostart = app.services().autostart;
    const bool was_on = autostart.is_enabled().value_or(false);
    const bool target = !was_on;
    if (was_on) {
        ignore(autostart.disable());
    } else {
        ignore(autostart.enable());
    }
    ignore(autostart_item.set_checked(autostart.is_enabled().value_or(target)));
}

}  // namespace tamri
