#include "platform/portable/context_menu_entries.h"

#include <algorithm>
#include <array>

namespace tamri {
namespace {

constexpr std::array<std::string_view, 15> kApplicationEntries = {
    // Editing.
    "undo",
    "redo",
    "cut",
    "copy",
    "paste",
    "pasteAndMatchStyle",
    "selectAll",
    "emoji",
    // Spelling: the guesses (and the submenu that holds them) and the
    // user's own dictionary.
    "spellCheck",
    "addToDictionary",
    // A link's, an image's.
    "copyLinkLocation",
    "copyImage",
    "copyImageLocation",
    // A media element's own controls.
    "loop",
    "showAllControls",
};

constexpr std::string_view kOpenInNewWindow = "openLinkInNewWindow";
constexpr std::string_view kInspector = "inspectElement";

}  // namespace

MenuEntryFate context_menu_entry_fate(std::string_view name, bool inspector) {
    if (name == kOpenInNewWindow) return MenuEntryFate::open_link;
    if (inspector && name == kInspector) return MenuEntryFate::keep;
    return std::ranges::find(kApplicationEntries, name) != kApplicationEntries.end()
               ? MenuEntryFate::keep
               : MenuEntryFate::drop;
}

std::vector<bool> kept_menu_entries(std::span<const MenuEntryView> entries, bool inspector) {
    std::vector<bool> kept(entries.size(), false);
    bool after_entry = false;                // an entry that stays came before
    std::size_t separator = entries.size();  // the one waiting for an entry after it
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntryView& e = entries[i];
        if (e.separator) {
            if (after_entry && separator == entries.size()) separator = i;
            continue;
        }
        if (e.emptied || context_menu_entry_fate(e.name, inspector) == MenuEntryFate::drop)
            continue;
        kept[i] = true;
        if (separator != entries.size()) kept[separator] = true;
        separator = entries.size();
        after_entry = true;
    }
    return kept;
}

}  // namespace tamri
