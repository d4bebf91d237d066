#include "base/background.h"

#include <system_error>
#include <thread>

namespace tamri {

void run_on_own_thread(std::function<void()> job) {
    try {
        std::thread(job).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the job still has to be done, late as that
        // leaves the caller, rather than an engine left running.
        job();
    }
}

}  // namespace tamri
