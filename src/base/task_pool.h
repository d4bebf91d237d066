// Runs tasks on worker threads. A task may block for as long as it likes (a
// dialog, a network request, a six-hour sleep): when no worker is idle, a new
// one is started, so tasks never wait for each other. Idle workers are reused.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tamri {

class TaskPool {
  public:
    TaskPool();
    // Does not wait: idle workers end, busy ones end after their task.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Returns at once; `task` runs on a worker thread. A task must not throw.
    void start(std::function<void()> task);

    // Workers alive now (busy or idle), and those of them waiting for a task.
    std::size_t worker_count() const;
    std::size_t idle_count() const;

  private:
    struct State;
    static void work(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tamri
