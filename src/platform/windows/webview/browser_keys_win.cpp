#include "platform/windows/webview/browser_keys_win.h"

#include "platform/portable/browser_keys.h"

namespace tamri::win {

void take_browser_keys(ICoreWebView2Controller* controller) {
    EventRegistrationToken token{};
    controller->add_AcceleratorKeyPressed(
        make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
                args->get_KeyEventKind(&kind);
                // The web view acts when a key goes down; Alt's combinations
                // come as system keys.
                if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
                    kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
                    return S_OK;
                UINT key = 0;
                if (FAILED(args->get_VirtualKey(&key))) return S_OK;
                COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
                args->get_PhysicalKeyStatus(&status);
                const KeyModifiers modifiers{.ctrl = GetKeyState(VK_CONTROL) < 0,
                                             .shift = GetKeyState(VK_SHIFT) < 0,
                                             .alt = status.IsMenuKeyDown != FALSE};
                if (!swallows_browser_key(key, modifiers)) return S_OK;
                // The page still gets the key (an editor may use F5 itself);
                // only the web view's own action is off. An older runtime
                // can only keep the key from both.
                auto per_key = ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs>(args)
                                   .query<ICoreWebView2AcceleratorKeyPressedEventArgs2>();
                if (!per_key || FAILED(per_key->put_IsBrowserAcceleratorKeyEnabled(FALSE)))
                    args->put_Handled(TRUE);
                return S_OK;
            })
            .get(),
        &token);
}

}  // namespace tamri::win
