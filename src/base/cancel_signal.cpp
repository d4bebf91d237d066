#include "base/cancel_signal.h"

namespace tamri {

CancelSignal::Hook::~Hook() {
    if (!signal_) return;
    std::lock_guard lock(signal_->mutex_);
    signal_->interrupt_ = nullptr;
}

void CancelSignal::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // Run under the lock: a Hook being destroyed meanwhile waits for it.
    if (interrupt_) interrupt_();
}

bool CancelSignal::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

CancelSignal::Hook CancelSignal::on_cancel(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
    return Hook(this);
}

}  // namespace tamri
