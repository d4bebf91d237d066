/*
 * Plays a worker and a UI thread against one exchange to check who ends a progress window and when
 * that counts as a cancel. The test's own thread is the worker: it publishes two states and then
 * blocks until the window is gone. The waker posts a task to the UI thread, which takes the
 * current view and answers a close request.
 */
#include "base/progress_exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <optional>
#include <thread>

namespace tamri {
namespace {

// A UI thread of its own that runs what the exchange's waker posts.
class UiThread {
  public:
    UiThread() : thread_([this] { loop(); }) {}
    ~UiThread() {
        // An empty function is the stop sign. It queues behind the tasks already posted, so those
        // still run before the join.
        post(nullptr);
        thread_.join();
    }
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        cv_.notify_all();
    }

  private:
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (!task) return;
            // Runs with the mutex released, so a task may post another one.
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    // Declared last because members are built in order: the thread uses the mutex, the condition
    // and the queue at once.
    std::thread thread_;
};

TEST(ProgressExchange, TheWorkerWaitsForTheWindowToGoAndOnlyTheUsersCloseCancels) {
    for (bool user_first : {false, true}) {
        std::atomic<int> cancels = 0;
        auto exchange = std::make_shared<ProgressExchange>([&] { ++cancels; });
        std::vector<std::string> shown;
        bool gone = false;
        std::optional<UiThread> ui_thread;
        UiThread& ui = ui_thread.emplace();
        exchange->set_waker([&] {
            ui.post([&] {
                auto view = exchange->take();
                // Once the window is gone, a later view must not report its closing again.
                if (gone) return;
                if (view.state) shown.push_back(view.state->detail);
                if (view.close_requested) {
                    gone = true;
                    exchange->window_closed(false);
                }
            });
        });
        exchange->publish({"1 of 2", 0.5});
        if (user_first) {
            // The user's Cancel, handled before the worker asks to close.
            std::promise<void> handled;
            ui.post([&] {
                gone = true;
                exchange->window_closed(true);
                handled.set_value();
            });
            handled.get_future().wait();
        }
        exchange->publish({"2 of 2", 1.0});
        // Returns only once the UI has let the window go.
        exchange->close_and_wait();
        ui.post([&] {
            // A late close by the user, after the worker's: no cancel.
            exchange->window_closed(true);
        });
        // Joins the UI thread, after which its plain variables can be read here without a lock.
        ui_thread.reset();
        EXPECT_EQ(cancels.load(), user_first ? 1 : 0) << user_first;
        if (!user_first) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), "2 of 2");
        }
    }
}

}  // namespace
}  // namespace tamri
