#include "platform/portable/browser_keys.h"

namespace tamri {
namespace {

constexpr std::uint32_t kLeft = 0x25, kRight = 0x27, kR = 0x52, kF5 = 0x74;
constexpr std::uint32_t kBrowserBack = 0xA6, kBrowserForward = 0xA7, kBrowserRefresh = 0xA8,
                        kBrowserHome = 0xAC;

}  // namespace

bool swallows_browser_key(std::uint32_t virtual_key, KeyModifiers m) {
    switch (virtual_key) {
        // Reload, with or without the cache, whatever else is held.
        case kF5:
        case kBrowserRefresh:
        // The keyboard's own history keys.
        case kBrowserBack:
        case kBrowserForward:
        case kBrowserHome:
            return true;
        case kR:
            return m.ctrl && !m.alt;
        // Back and forward; Ctrl+Alt is AltGr on many layouts.
        case kLeft:
        case kRight:
            return m.alt && !m.ctrl;
        default:
            return false;
    }
}

}  // namespace tamri
