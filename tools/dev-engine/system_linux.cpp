/*
 * Takes random bytes from getrandom and watches a process through a pidfd, which poll reports as
 * readable once that process has ended.
 */
#include <poll.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "system.h"

namespace dev_engine {

bool random_bytes(std::span<unsigned char> out) {
    return getrandom(out.data(), out.size(), 0) == static_cast<ssize_t>(out.size());
}

bool watch_process(long pid, std::function<void()> on_end) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return false;
    std::thread([fd, on_end = std::move(on_end)] {
        pollfd p{fd, POLLIN, 0};
        // A signal can interrupt poll with -1, so it is simply called again.
        while (poll(&p, 1, -1) < 0) {
        }
        on_end();
    }).detach();
    return true;
}

}  // namespace dev_engine
