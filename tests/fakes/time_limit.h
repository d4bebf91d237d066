// A call that must come back: one that hangs (a loop, a wait on a pipe)
// ends the test program with a message rather than leaving it to the
// runner's time limit, which says nothing of where it hung.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace tamri::testing {

inline void returns_within(std::chrono::seconds limit, std::function<void()> call,
                           const char* what = "the call") {
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        // The runner cannot be stopped or joined: the program ends here. On
        // standard output, as standard error may be captured by the test.
        std::printf("%s did not return within %lld s\n", what,
                    static_cast<long long>(limit.count()));
        std::fflush(nullptr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

}  // namespace tamri::testing
