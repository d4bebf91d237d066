// A stop request that one thread gives and another thread's blocking work
// obeys: the worker registers how to interrupt what it is waiting on, and
// cancel() runs that on the canceller's thread.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace tamri {

class CancelSignal {
  public:
    // While a Hook lives, cancel() runs its function. Its destructor waits
    // for a run under way, so what the function touches may go right after.
    class [[nodiscard]] Hook {
      public:
        Hook() = default;
        explicit Hook(CancelSignal* signal) : signal_(signal) {}
        Hook(Hook&& other) noexcept : signal_(std::exchange(other.signal_, nullptr)) {}
        Hook& operator=(Hook&&) = delete;
        ~Hook();

      private:
        CancelSignal* signal_ = nullptr;
    };

    // Idempotent; the hook, if any, runs once, on this thread.
    void cancel();
    bool cancelled() const;

    // One hook at a time. A cancel that came before this call does not run
    // it: check cancelled() after registering.
    Hook on_cancel(std::function<void()> interrupt);

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> interrupt_;
};

}  // namespace tamri
