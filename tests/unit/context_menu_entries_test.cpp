/*
 * Checks how a web view's context menu is cut down to what suits an application.
 * context_menu_entry_fate() judges one entry by its name, and kept_menu_entries() applies such
 * judgements to a whole menu and then tidies the separators.
 */
#include "platform/portable/context_menu_entries.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

// The names form an allow list: a name the function does not know is dropped, so a new entry
// cannot appear unasked. The match is exact, as "Copy" and "copy " with a trailing space show.
TEST(ContextMenuEntries, OnlyAnApplicationsEntriesStay) {
    struct Case {
        const char* name;
        MenuEntryFate release;
        MenuEntryFate with_inspector;
    };
    constexpr auto keep = MenuEntryFate::keep, drop = MenuEntryFate::drop,
                   open = MenuEntryFate::open_link;
    const Case cases[] = {
        {"cut", keep, keep},
        {"copy", keep, keep},
        {"paste", keep, keep},
        {"pasteAndMatchStyle", keep, keep},
        {"selectAll", keep, keep},
        {"undo", keep, keep},
        {"redo", keep, keep},
        {"emoji", keep, keep},
        {"spellCheck", keep, keep},
        {"addToDictionary", keep, keep},
        {"copyLinkLocation", keep, keep},
        {"copyImage", keep, keep},
        {"copyImageLocation", keep, keep},
        {"loop", keep, keep},
        {"showAllControls", keep, keep},
        {"openLinkInNewWindow", open, open},
        {"inspectElement", drop, keep},
        {"back", drop, drop},
        {"forward", drop, drop},
        {"reload", drop, drop},
        {"saveAs", drop, drop},
        {"print", drop, drop},
        {"createQrCode", drop, drop},
        {"copyLinkToHighlight", drop, drop},
        {"saveLinkAs", drop, drop},
        {"saveImageAs", drop, drop},
        {"openImageInNewTab", drop, drop},
        {"saveMediaAs", drop, drop},
        {"pictureInPicture", drop, drop},
        {"share", drop, drop},
        {"webCapture", drop, drop},
        {"readAloud", drop, drop},
        {"extension", drop, drop},
        {"custom", drop, drop},
        {"writingDirection", drop, drop},
        // A later runtime's new entry, and names spelt otherwise.
        {"askCopilot", drop, drop},
        {"", drop, drop},
        {"Copy", drop, drop},
        {"copy ", drop, drop},
    };
    // Each name is asked twice; inspectElement is the one row whose answer changes with the flag.
    for (const Case& c : cases) {
        EXPECT_EQ(context_menu_entry_fate(c.name, false), c.release) << c.name;
        EXPECT_EQ(context_menu_entry_fate(c.name, true), c.with_inspector) << c.name;
    }
}

// The result has one flag per menu item, in menu order. An entry whose fate is open_link counts as
// kept.
TEST(ContextMenuEntries, SeparatorsStayOnlyBetweenEntriesThatStay) {
    const MenuEntryView sep{.separator = true};
    auto entry = [](const char* name) { return MenuEntryView{.name = name}; };
    struct Case {
        const char* what;
        std::vector<MenuEntryView> menu;
        std::vector<bool> kept;
    };
    // In the third menu "cut" stays, and so does the separator after it, because "copy" follows
    // later. "share" goes, the two separators after it would only repeat the first, and the
    // leading and trailing ones have nothing on one side. An emptied submenu goes even though its
    // name is on the list.
    const Case cases[] = {
        {"a browser's page menu",
         {entry("back"), entry("forward"), entry("reload"), sep, entry("saveAs"), entry("print"),
          sep, entry("inspectElement")},
         {false, false, false, false, false, false, false, false}},
        {"a link's",
         {entry("openLinkInNewWindow"), entry("saveLinkAs"), entry("copyLinkLocation"), sep,
          entry("inspectElement")},
         {true, false, true, false, false}},
        {"runs of separators around dropped entries",
         {sep, entry("cut"), sep, entry("share"), sep, sep, entry("copy"), sep},
         {false, true, true, false, false, false, true, false}},
        {"an emptied submenu goes, and its separator with it",
         {entry("copy"), sep, {.name = "spellCheck", .emptied = true}},
         {true, false, false}},
        {"nothing at all", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept_menu_entries(c.menu, false), c.kept) << c.what;
}

}  // namespace
}  // namespace tamri
