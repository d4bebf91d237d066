// The web view's own keys that belong to a browser, not to an application
// window: reload, back and forward would leave the engine's page (and its
// unsent input) or land on a page of ours. The shell takes them from the
// web view; find (Ctrl+F, F3, Escape), print (Ctrl+P), zoom and editing
// stay the web view's. Keys are Windows virtual-key codes.
#pragma once

#include <cstdint>

namespace tamri {

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Whether the shell keeps the web view from acting on `virtual_key` pressed
// with `modifiers`.
bool swallows_browser_key(std::uint32_t virtual_key, KeyModifiers modifiers);

}  // namespace tamri
