// Which of the Windows web view's own context menu entries an application's
// menu keeps: editing, spelling, a link's and an image's own entries and a
// media element's controls, none of a browser's. The web view names each
// entry (its English label in lower camel case, the same in every language);
// only names known to be an application's stay, so an entry a later runtime
// adds never shows unless it is added here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamri {

enum class MenuEntryFate {
    keep,
    drop,
    // The web view's "open in a new window", which becomes our "Open link":
    // this window has no other, and a link opens as a click on it would.
    open_link,
};

// `inspector`: the build has the web view's developer tools, whose entry
// may stay.
MenuEntryFate context_menu_entry_fate(std::string_view name, bool inspector);

// One entry of a menu as the filter sees it, after its submenu (if any)
// has been filtered.
struct MenuEntryView {
    std::string name;
    bool separator = false;
    // A submenu with nothing left in it, or an entry that cannot be shown.
    bool emptied = false;
};

// Whether each entry of `entries` stays: kept names, and separators only
// between two entries that stay (never first, last, or twice in a row).
std::vector<bool> kept_menu_entries(std::span<const MenuEntryView> entries, bool inspector);

}  // namespace tamri
