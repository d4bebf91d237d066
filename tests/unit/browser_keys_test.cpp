/*
 * Holds swallows_browser_key() to a table of key presses: those that would navigate or reload are
 * taken, while typing, editing, searching and printing pass through.
 */
#include "platform/portable/browser_keys.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

// The numbers are Windows virtual-key codes, so a letter has the same code with or without Shift,
// and only the modifiers tell R typed from Ctrl+R.
TEST(BrowserKeys, HistoryAndReloadAreTakenFindPrintAndEditingStay) {
    struct Case {
        const char* what;
        std::uint32_t key;
        KeyModifiers mods;
        bool swallowed;
    };
    // AltGr arrives as Ctrl and Alt together, hence ctrl_alt in its rows. Ctrl+R and Alt+Left are
    // taken but the same keys with both modifiers are not: a test for Ctrl or Alt alone would eat
    // characters typed with AltGr.
    constexpr KeyModifiers none{}, ctrl{.ctrl = true}, shift{.shift = true}, alt{.alt = true},
        ctrl_shift{.ctrl = true, .shift = true}, ctrl_alt{.ctrl = true, .alt = true};
    const Case cases[] = {
        {"F5", 0x74, none, true},
        {"Shift+F5", 0x74, shift, true},
        {"Ctrl+F5", 0x74, ctrl, true},
        {"Ctrl+R", 0x52, ctrl, true},
        {"Ctrl+Shift+R", 0x52, ctrl_shift, true},
        {"Alt+Left", 0x25, alt, true},
        {"Alt+Right", 0x27, alt, true},
        {"the Back key", 0xA6, none, true},
        {"the Forward key", 0xA7, none, true},
        {"the Refresh key", 0xA8, none, true},
        {"the Home key of a keyboard's browser row", 0xAC, none, true},
        // The page's and the web view's own.
        {"R typed", 0x52, none, false},
        {"Shift+R typed", 0x52, shift, false},
        {"AltGr+R", 0x52, ctrl_alt, false},
        {"Left in a text field", 0x25, none, false},
        {"Ctrl+Left, a word back", 0x25, ctrl, false},
        {"Shift+Left, a selection", 0x25, shift, false},
        {"AltGr+Left", 0x25, ctrl_alt, false},
        {"Backspace", 0x08, none, false},
        {"Ctrl+F", 0x46, ctrl, false},
        {"F3", 0x72, none, false},
        {"Shift+F3", 0x72, shift, false},
        {"Escape", 0x1B, none, false},
        {"Ctrl+P", 0x50, ctrl, false},
        {"Ctrl+C", 0x43, ctrl, false},
        {"Ctrl+V", 0x56, ctrl, false},
        {"Ctrl+Z", 0x5A, ctrl, false},
        {"Ctrl+plus", 0xBB, ctrl, false},
        {"Ctrl+0", 0x30, ctrl, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(swallows_browser_key(c.key, c.mods), c.swallowed) << c.what;
}

}  // namespace
}  // namespace tamri
