/*
 * Plays a key press against the app's accelerator key handlers and logs what came of it.
 * Controller::user_presses builds one argument object, raises the event with the modifier keys
 * held down, and then asks that object for its outcome. Handlers steer the result through two
 * flags on it, handled and browser key enabled, so the outcome means something only after the
 * event has been raised.
 */
#include "accelerator_keys.h"

#include "webview.h"

namespace standin {

// The modifiers count as much as the key: Ctrl+R gives "reload" with or without Shift, while
// Ctrl+Shift+F gives "" because find wants Shift up. F5 and the browser keys ignore the modifiers
// altogether.
std::string runtime_key_action(UINT key, HeldKeys held) {
    const bool plain = !held.ctrl && !held.alt;
    switch (key) {
        case VK_F5:
        case VK_BROWSER_REFRESH:
            return "reload";
        case 'R':
            return held.ctrl && !held.alt ? "reload" : "";
        case VK_LEFT:
            return held.alt && !held.ctrl ? "back" : "";
        case VK_RIGHT:
            return held.alt && !held.ctrl ? "forward" : "";
        case VK_BROWSER_BACK:
            return "back";
        case VK_BROWSER_FORWARD:
            return "forward";
        case 'F':
            return held.ctrl && !held.alt && !held.shift ? "find" : "";
        case VK_F3:
            return plain ? (held.shift ? "find previous" : "find next") : "";
        case 'P':
            return held.ctrl && !held.alt && !held.shift ? "print" : "";
        case VK_OEM_PLUS:
            return held.ctrl ? "zoom in" : "";
        case VK_OEM_MINUS:
            return held.ctrl ? "zoom out" : "";
        default:
            return "";
    }
}

AcceleratorKeyArgs::AcceleratorKeyArgs(UINT key, HeldKeys held, bool browser_keys_enabled)
    : counted_("AcceleratorKeyPressedArgs"),
      key_(key),
      held_(held),
      browser_key_(browser_keys_enabled ? TRUE : FALSE) {}

HRESULT AcceleratorKeyArgs::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) {
    STANDIN_ENTER("get_KeyEventKind");
    // With Alt held, Windows sends the key as a system key.
    return give(value, held_.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                 : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
}
HRESULT AcceleratorKeyArgs::get_VirtualKey(UINT* value) {
    STANDIN_ENTER("get_VirtualKey");
    return give(value, key_);
}
HRESULT AcceleratorKeyArgs::get_KeyEventLParam(INT* value) {
    STANDIN_ENTER("get_KeyEventLParam");
    const UINT scan = MapVirtualKeyW(key_, MAPVK_VK_TO_VSC);
    // Laid out as the lParam of a key-down message: repeat count 1 in the low word, the scan code
    // from bit 16, the Alt state in bit 29. A scan code of 0x3F without Alt gives 0x003F0001.
    return give(value, 1 | (scan << 16) | (held_.alt ? 1u << 29 : 0u));
}
HRESULT AcceleratorKeyArgs::get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) {
    STANDIN_ENTER("get_PhysicalKeyStatus");
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    status.RepeatCount = 1;
    status.ScanCode = MapVirtualKeyW(key_, MAPVK_VK_TO_VSC);
    status.IsMenuKeyDown = held_.alt ? TRUE : FALSE;
    return give(value, status);
}
HRESULT AcceleratorKeyArgs::get_Handled(BOOL* value) {
    STANDIN_ENTER("get_Handled");
    return give(value, handled_);
}
HRESULT AcceleratorKeyArgs::put_Handled(BOOL value) {
    STANDIN_ENTER("put_Handled");
    handled_ = value ? TRUE : FALSE;
    return S_OK;
}
HRESULT AcceleratorKeyArgs::get_IsBrowserAcceleratorKeyEnabled(BOOL* value) {
    STANDIN_ENTER("get_IsBrowserAcceleratorKeyEnabled");
    return give(value, browser_key_);
}
HRESULT AcceleratorKeyArgs::put_IsBrowserAcceleratorKeyEnabled(BOOL value) {
    STANDIN_ENTER("put_IsBrowserAcceleratorKeyEnabled");
    browser_key_ = value ? TRUE : FALSE;
    return S_OK;
}

// The order of the tests matters: handled beats everything, and the browser key flag counts only
// for a key the runtime would act on. Ctrl+R with that flag off gives "left to the page, the
// runtime's reload off"; a plain A is just "left to the page".
std::string AcceleratorKeyArgs::outcome() const {
    if (handled_) return "kept from the runtime and the page";
    const std::string action = runtime_key_action(key_, held_);
    if (action.empty()) return "left to the page";
    if (!browser_key_) return "left to the page, the runtime's " + action + " off";
    return "the runtime does " + action;
}

// --- the hook into the controller ---------------------------------------------

void Controller::user_presses(UINT key, bool ctrl, bool shift, bool alt) {
    const HeldKeys held{ctrl, shift, alt};
    // The app's setting is each key's default, which a handler may change.
    const bool browser_keys = view_ && view_->settings().AreBrowserAcceleratorKeysEnabled();
    // Held past the raise, because the outcome and the Escape check below read what the handlers
    // left in it.
    auto args = Ref<AcceleratorKeyArgs>::adopt(new AcceleratorKeyArgs(key, held, browser_keys));
    // Prefixes go on from the inside out, so they read ctrl, shift, alt in the log: Ctrl+Shift+R
    // becomes "ctrl+shift+82".
    std::string name = std::to_string(key);
    if (alt) name = "alt+" + name;
    if (shift) name = "shift+" + name;
    if (ctrl) name = "ctrl+" + name;
    record("AcceleratorKeyPressed " + name);
    with_keys_held(held, [&] {
        accelerator_key_pressed_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    });
    record("key " + name + " " + args->outcome());
    // Escape is the runtime's way out of a page's full screen, unless the
    // app keeps the key.
    if (key == VK_ESCAPE && !args->handled() && view_) view_->user_presses_escape();
}

}  // namespace standin
