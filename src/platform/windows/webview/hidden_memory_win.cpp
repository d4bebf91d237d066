#include "platform/windows/webview/hidden_memory_win.h"

namespace tamri::win {

void HiddenMemoryLevel::attach(HWND window, ICoreWebView2* view, bool showing) {
    detach();
    window_ = window;
    view_ = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_19>();
    // A new web view starts at the normal level, however long the window
    // has been hidden: it waits its own while.
    if (!showing) showing_changed(false);
}

void HiddenMemoryLevel::detach() {
    stop_timer();
    view_.reset();
    low_ = false;
}

void HiddenMemoryLevel::showing_changed(bool showing) {
    if (!view_) return;
    if (showing) {
        stop_timer();
        if (low_) set(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
        return;
    }
    if (low_ || timing_) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kLightWhenHiddenAfter);
    timing_ = SetTimer(window_, timer_id(), static_cast<UINT>(ms.count()), &on_timer) != 0;
}

void CALLBACK HiddenMemoryLevel::on_timer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    auto* self = reinterpret_cast<HiddenMemoryLevel*>(id);
    self->timing_ = false;
    if (self->view_) self->set(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
}

void HiddenMemoryLevel::set(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    // A view whose browser process has gone refuses; the level is kept as
    // asked, and the next web view starts afresh anyway.
    view_->put_MemoryUsageTargetLevel(level);
    low_ = level == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW;
}

void HiddenMemoryLevel::stop_timer() {
    if (timing_) KillTimer(window_, timer_id());
    timing_ = false;
}

}  // namespace tamri::win
