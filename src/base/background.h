// Handing a job to another thread: what may wait for seconds (a process
// given time to end) never runs on the UI thread.
#pragma once

#include <functional>

namespace tamri {

// Runs `job` on some thread other than the caller's.
using Background = std::function<void(std::function<void()> job)>;

// A thread of the job's own, detached: it ends with the job.
void run_on_own_thread(std::function<void()> job);

}  // namespace tamri
