#include "base/background.h"

#include <thread>

namespace tamri {

void run_on_own_thread(std::function<void()> job) {
    std::thread(std::move(job)).detach();
}

}  // namespace tamri
