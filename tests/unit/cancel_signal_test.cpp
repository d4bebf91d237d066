/*
 * Checks that a hook registered with on_cancel runs once, inside cancel() on the calling thread,
 * and only if it was registered before the cancel and its handle is still alive.
 */
#include "base/cancel_signal.h"

#include <gtest/gtest.h>

#include <thread>

namespace tamri {
namespace {

TEST(CancelSignal, RunsTheLiveHookOnceOnTheCancellingThread) {
    CancelSignal signal;
    int runs = 0;
    std::thread::id ran_on;
    {
        auto hook = signal.on_cancel([&] {
            ++runs;
            ran_on = std::this_thread::get_id();
        });
        std::thread other([&] { signal.cancel(); });
        // The join orders the hook's writes before the reads below, so plain variables suffice.
        other.join();
        // The hook is still registered here, so a repeated cancel must not rerun it.
        signal.cancel();
        EXPECT_TRUE(signal.cancelled());
    }
    EXPECT_EQ(runs, 1);
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(CancelSignal, AHookThatIsGoneOrCameLateDoesNotRun) {
    CancelSignal early;
    early.cancel();
    int runs = 0;
    {
        // Registered after the cancel: the worker finds cancelled() instead.
        auto hook = early.on_cancel([&] { ++runs; });
        EXPECT_TRUE(early.cancelled());
    }
    CancelSignal late;
    {
        auto hook = late.on_cancel([&] { ++runs; });
    }
    late.cancel();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace tamri
