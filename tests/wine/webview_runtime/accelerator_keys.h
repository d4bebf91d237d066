// The keys the web view acts on itself, as the SDK describes them: a key
// going down raises the controller's AcceleratorKeyPressed first; a handler
// that marks it handled keeps it from the runtime and the page alike, one
// that turns its browser key off leaves it to the page alone; otherwise the
// runtime does what its key does (reload, history, find, print, zoom).
#pragma once

#include <string>

#include "event_args.h"

namespace standin {

struct HeldKeys {
    bool ctrl = false, shift = false, alt = false;
};

// The runtime's own action for `key` held with `held`, or "" for none.
std::string runtime_key_action(UINT key, HeldKeys held);

class AcceleratorKeyArgs final : public ICoreWebView2AcceleratorKeyPressedEventArgs2 {
  public:
    AcceleratorKeyArgs(UINT key, HeldKeys held, bool browser_keys_enabled);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this},
                      {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs, this},
                      {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs2, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override;
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override;
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override;
    HRESULT STDMETHODCALLTYPE
    get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL value) override;

    // What became of the key once the handlers returned, for the log.
    std::string outcome() const;
    bool handled() const { return handled_ != FALSE; }

  private:
    ~AcceleratorKeyArgs() = default;
    Counted counted_;
    UINT key_;
    HeldKeys held_;
    BOOL handled_ = FALSE;
    BOOL browser_key_ = TRUE;
};

// Holds the modifier keys down on this thread's keyboard state while `raise`
// runs, as a user pressing them would: the app reads them with GetKeyState.
template <class F>
void with_keys_held(HeldKeys held, F&& raise) {
    BYTE saved[256] = {};
    GetKeyboardState(saved);
    BYTE now[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(now));
    auto set = [&](int key, bool down) { now[key] = down ? 0x80 : 0; };
    set(VK_CONTROL, held.ctrl);
    set(VK_LCONTROL, held.ctrl);
    set(VK_SHIFT, held.shift);
    set(VK_LSHIFT, held.shift);
    set(VK_MENU, held.alt);
    set(VK_LMENU, held.alt);
    SetKeyboardState(now);
    raise();
    SetKeyboardState(saved);
}

}  // namespace standin
