/*
 * Passes progress from a worker to a UI and the closing back, under one mutex. The wake and cancel
 * functions run with the mutex released, so a waker may call take() directly.
 */
#include "base/progress_exchange.h"

namespace tamri {

ProgressExchange::ProgressExchange(std::function<void()> on_cancel)
    : on_cancel_(std::move(on_cancel)) {}

void ProgressExchange::set_waker(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

std::function<void()> ProgressExchange::due_wake_locked() {
    if (!wake_ || wake_pending_ || closing_) return nullptr;
    // Stays set until take() clears it, so a burst of states costs one wake.
    wake_pending_ = true;
    return wake_;
}

void ProgressExchange::publish(ProgressState state) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(state);
        wake = due_wake_locked();
    }
    if (wake) wake();
}

void ProgressExchange::close_and_wait() {
    std::function<void()> wake;
    std::unique_lock lock(mutex_);
    close_requested_ = true;
    wake = due_wake_locked();
    lock.unlock();
    if (wake) wake();
    lock.lock();
    // The condition also covers a window that closed before this call: the wait then returns at
    // once.
    closed_cv_.wait(lock, [&] { return closed_; });
}

ProgressExchange::View ProgressExchange::take() {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
    return {latest_, close_requested_};
}

void ProgressExchange::window_closed(bool by_user) {
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        if (closing_) return;
        closing_ = true;
        // Once the worker has asked to close, its work is over and a late click cancels nothing.
        cancel = by_user && !close_requested_;
    }
    // The cancel is given before the worker may see the window gone, so a
    // worker that waited for it finds its work cancelled.
    if (cancel && on_cancel_) on_cancel_();
    std::lock_guard lock(mutex_);
    closed_ = true;
    closed_cv_.notify_all();
}

}  // namespace tamri
