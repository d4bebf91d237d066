#include "base/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tamri {

// Shared with the workers, so a worker still busy when the pool goes away
// finishes safely.
struct TaskPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t workers = 0;
    std::size_t idle = 0;
    bool stopping = false;
};

void TaskPool::work(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    while (true) {
        ++state->idle;
        state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
        --state->idle;
        if (state->queue.empty()) break;  // stopping
        std::function<void()> task = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // release what the task captured before idling
        lock.lock();
        if (state->stopping) break;
    }
    --state->workers;
}

TaskPool::TaskPool() : state_(std::make_shared<State>()) {}

TaskPool::~TaskPool() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
}

void TaskPool::start(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    // Every queued task needs its own idle worker, or a new one.
    if (state_->idle >= state_->queue.size()) {
        state_->wake.notify_one();
        return;
    }
    ++state_->workers;
    std::thread(work, state_).detach();
}

std::size_t TaskPool::worker_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->workers;
}

std::size_t TaskPool::idle_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle;
}

}  // namespace tamri
