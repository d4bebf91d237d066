#include "base/task_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tamri {
namespace {

// Waits for a condition set by another thread; the bound only keeps a broken
// build from hanging the suite.
class Signal {
  public:
    void set() {
        std::lock_guard lock(mutex_);
        ++count_;
        cv_.notify_all();
    }
    bool wait_for_count(int n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

TEST(TaskPool, BlockedTasksNeverHoldUpNewOnes) {
    Signal started, release, ended;
    TaskPool pool;
    constexpr int kBlocked = 5;
    for (int i = 0; i < kBlocked; ++i) {
        pool.start([&] {
            started.set();
            release.wait_for_count(1);
            ended.set();
        });
    }
    // Every task is running at the same time, each on its own worker.
    ASSERT_TRUE(started.wait_for_count(kBlocked));
    EXPECT_EQ(pool.worker_count(), static_cast<std::size_t>(kBlocked));
    Signal done;
    pool.start([&] { done.set(); });
    ASSERT_TRUE(done.wait_for_count(1));
    release.set();
    EXPECT_TRUE(ended.wait_for_count(kBlocked));
}

TEST(TaskPool, ReusesAnIdleWorker) {
    TaskPool pool;
    Signal done;
    pool.start([&] { done.set(); });
    ASSERT_TRUE(done.wait_for_count(1));
    while (pool.idle_count() != 1) std::this_thread::yield();
    pool.start([&] { done.set(); });
    ASSERT_TRUE(done.wait_for_count(2));
    EXPECT_EQ(pool.worker_count(), 1u);
}

TEST(TaskPool, ABusyWorkerOutlivesThePoolSafely) {
    Signal started, release, finished;
    {
        TaskPool pool;
        pool.start([&] {
            started.set();
            release.wait_for_count(1);
            finished.set();
        });
        ASSERT_TRUE(started.wait_for_count(1));
    }  // the pool goes away without waiting
    release.set();
    EXPECT_TRUE(finished.wait_for_count(1));
}

}  // namespace
}  // namespace tamri
