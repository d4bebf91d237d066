#include "config/permissions.h"

#include "config/pages.h"

namespace tamri {
namespace {

using Names = std::string_view;

// Core areas: the default sets hold queries (and a few harmless internals);
// what changes a window or a web view sits outside them.

constexpr Names kApplicationDefault[] = {
    "app.name",           "app.version",          "app.identifier",
    "app.installer_kind", "app.platform_version", "app.supports_multiple_windows",
    "app.listen",         "app.unlisten",
};
// Defined but outside the default set: find_command knows these names, and is_permitted refuses
// them because it never reads an area's other commands.
constexpr Names kApplicationOther[] = {
    "app.show",
    "app.hide",
    "app.set_theme",
    "app.set_icon",
};

constexpr Names kEventsDefault[] = {
    "event.emit",
    "event.emit_to",
    "event.listen",
    "event.unlisten",
};

constexpr Names kImagesDefault[] = {
    "image.from_bytes", "image.from_path", "image.from_pixels", "image.pixels", "image.size",
};

constexpr Names kMenusDefault[] = {
    "menu.new",
    "menu.new_item",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.items",
    "menu.get",
    "menu.popup",
    "menu.create_default",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    "menu.accelerator",
    "menu.set_accelerator",
};

constexpr Names kPathsDefault[] = {
    "path.basename", "path.dirname",   "path.extname", "path.is_absolute",
    "path.join",     "path.normalize", "path.resolve", "path.resolve_directory",
};

constexpr Names kResourcesDefault[] = {
    "resource.close",
};

constexpr Names kTrayDefault[] = {
    "tray.new",
    "tray.get_by_id",
    "tray.get_default",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_icon_as_template",
    "tray.set_icon_folder",
    "tray.set_menu",
    "tray.set_menu_on_left_click",
    "tray.set_title",
    "tray.set_tooltip",
    "tray.set_visible",
};

// Moving a name from the other set to this one is enough to open it to the main window's own
// pages, since the grant covers the whole default set.
constexpr Names kWebviewsDefault[] = {
    "webview.list",
    "webview.position",
    "webview.size",
    "webview.internal_toggle_devtools",
};
constexpr Names kWebviewsOther[] = {
    "webview.create",    "webview.close",      "webview.show",
    "webview.hide",      "webview.set_size",   "webview.set_position",
    "webview.set_focus", "webview.set_zoom",   "webview.set_background_color",
    "webview.reparent",  "webview.print",      "webview.clear_browsing_data",
    "webview.navigate",  "webview.eval_script"};

constexpr Names kWindowsDefault[] = {
    "window.list",
    "window.title",
    "window.theme",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.available_monitors",
    "window.cursor_position",
    "window.is_fullscreen",
    "window.is_minimized",
    "window.is_maximized",
    "window.is_focused",
    "window.is_decorated",
    "window.is_resizable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.is_closable",
    "window.is_visible",
    "window.is_enabled",
    "window.is_always_on_top",
    "window.is_on_all_workspaces",
    "window.is_skip_taskbar",
    "window.internal_toggle_maximize",
};
// For "window.close", find_command answers with the area "windows" and false, and is_permitted
// returns false for every window. "window.toggle_maximize" is refused in the same way, although
// "window.internal_toggle_maximize" is in the default set.
constexpr Names kWindowsOther[] = {
    "window.create",
    "window.close",
    "window.destroy",
    "window.show",
    "window.hide",
    "window.set_focus",
    "window.set_title",
    "window.set_size",
    "window.set_min_size",
    "window.set_max_size",
    "window.set_position",
    "window.center",
    "window.minimize",
    "window.unminimize",
    "window.maximize",
    "window.unmaximize",
    "window.toggle_maximize",
    "window.set_fullscreen",
    "window.set_resizable",
    "window.set_decorations",
    "window.set_always_on_top",
    "window.set_skip_taskbar",
    "window.set_icon",
    "window.set_theme",
    "window.set_enabled",
    "window.set_cursor_icon",
    "window.set_cursor_position",
    "window.start_dragging",
    "window.request_user_attention",
};

// An area added here becomes known to find_command, but its default set is granted only once its
// name is also in kDefaultCoreSet.
constexpr PermissionArea kCoreAreas[] = {
    {"application", kApplicationDefault, kApplicationOther},
    {"events", kEventsDefault, {}},
    {"images", kImagesDefault, {}},
    {"menus", kMenusDefault, {}},
    {"paths", kPathsDefault, {}},
    {"resources", kResourcesDefault, {}},
    {"tray", kTrayDefault, {}},
    {"webviews", kWebviewsDefault, kWebviewsOther},
    {"windows", kWindowsDefault, kWindowsOther},
};

// The services' page commands. They are defined so that a page asking for
// them is refused by the same rule as any other command, never granted.
constexpr Names kOpenerCommands[] = {
    "opener.open_url",
    "opener.open_path",
    "opener.reveal_item_in_folder",
};
constexpr Names kDialogCommands[] = {
    "dialog.message", "dialog.ask", "dialog.confirm", "dialog.open", "dialog.save",
};
constexpr Names kProcessCommands[] = {
    "process.exit",
    "process.restart",
};
constexpr Names kAutostartCommands[] = {
    "autostart.enable",
    "autostart.disable",
    "autostart.is_enabled",
};
constexpr Names kUpdaterCommands[] = {
    "updater.check",
    "updater.download",
    "updater.install",
    "updater.download_and_install",
};

// The default sets are empty, so even a grant that named one of these areas would permit none of
// its commands.
constexpr PermissionArea kServiceAreas[] = {
    {"opener", {}, kOpenerCommands},   {"dialog", {}, kDialogCommands},
    {"process", {}, kProcessCommands}, {"autostart", {}, kAutostartCommands},
    {"updater", {}, kUpdaterCommands},
};

// Commands that serve the shell's own pages alone: they act on what the
// window shows, so no other page may ever call them.
constexpr Names kOwnPageCommands[] = {
    "shell.reload_shown_page",
    "shell.restart_engine",
    "shell.open_log_folder",
    "shell.splash_painted",
    "shell.reload_without_graphics_acceleration",
};

// Of those, the ones that belong to one of our pages: the splash page alone
// reports its painting, and only our page that offers a reload (shown when
// the page's process keeps failing) may move the shell off the GPU.
struct OnePageCommand {
    std::string_view command;
    std::string_view page_path;
};
constexpr OnePageCommand kOnePageCommands[] = {
    {"shell.splash_painted", kSplashPagePath},
    {"shell.reload_without_graphics_acceleration", kRecoveryPagePath},
};

// The one grant: the main window, the shell's own pages, the default core set.
constexpr Names kGrantWindows[] = {"main"};
// Must match the names in kCoreAreas letter for letter; is_permitted passes over a name that has
// no area, so a misspelling silently withdraws that area's commands.
constexpr Names kDefaultCoreSet[] = {
    "application", "events", "images", "menus", "paths", "resources", "tray", "webviews", "windows",
};
constexpr PermissionGrant kGrants[] = {
    {kGrantWindows, /*remote_pages=*/false, kDefaultCoreSet},
};

// Compares whole names, case included: there are no prefixes or wildcards, so "window" does not
// cover "window.title".
bool contains(std::span<const std::string_view> names, std::string_view name) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// The result points into the static tables, so it stays valid; it is null for an unknown name,
// "shell" among them.
const PermissionArea* find_area(std::string_view name) {
    for (const PermissionArea& a : kCoreAreas) {
        if (a.name == name) return &a;
    }
    for (const PermissionArea& a : kServiceAreas) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

}  // namespace

std::span<const PermissionArea> core_permission_areas() {
    return kCoreAreas;
}

std::span<const PermissionArea> service_permission_areas() {
    return kServiceAreas;
}

std::span<const PermissionGrant> permission_grants() {
    return kGrants;
}

std::span<const std::string_view> own_page_commands() {
    return kOwnPageCommands;
}

std::optional<std::string_view> page_of_command(std::string_view command) {
    for (const OnePageCommand& c : kOnePageCommands)
        if (c.command == command) return c.page_path;
    return std::nullopt;
}

// The flag in the result says whether the command is in its area's default set, not whether a
// given page may call it. An undefined command gives nothing.
std::optional<CommandDefinition> find_command(std::string_view command) {
    // These belong to no area, so they get the name "shell" here, and false because no default set
    // holds them.
    if (contains(kOwnPageCommands, command)) return CommandDefinition{"shell", false};
    for (auto areas : {core_permission_areas(), service_permission_areas()}) {
        for (const PermissionArea& a : areas) {
            if (contains(a.default_commands, command)) return CommandDefinition{a.name, true};
            if (contains(a.other_commands, command)) return CommandDefinition{a.name, false};
        }
    }
    return std::nullopt;
}

// A single matching grant is enough, and whatever no grant covers is refused, undefined commands
// included. An own page in "main" asking for "window.title" gets past the window and page checks,
// reaches the area "windows" and finds the name in its default set; the same request from a remote
// page stops at the page check.
bool is_permitted(std::string_view command, std::string_view window_label, PageKind kind) {
    for (const PermissionGrant& g : kGrants) {
        if (!contains(g.windows, window_label)) continue;
        if (kind == PageKind::remote && !g.remote_pages) continue;
        // The page kind is tested again here, so a grant that admitted remote pages would still
        // not open these commands to them. The window must match a grant all the same.
        if (kind == PageKind::own && contains(kOwnPageCommands, command)) return true;
        for (std::string_view area_name : g.default_sets_of) {
            const PermissionArea* area = find_area(area_name);
            // Only default_commands is consulted; reading other_commands here would grant every
            // command that changes a window or a web view.
            if (area && contains(area->default_commands, command)) return true;
        }
    }
    return false;
}

}  // namespace tamri
