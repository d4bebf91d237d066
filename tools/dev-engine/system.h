// What the development engine asks of the system, one file per platform.
#pragma once

#include <functional>
#include <span>

namespace dev_engine {

// Fills `out` from the system's secure random source; false on failure.
bool random_bytes(std::span<unsigned char> out);

// Calls `on_end` on a thread of its own once process `pid` has ended, however
// it ended. False when there is no such process to watch.
bool watch_process(long pid, std::function<void()> on_end);

}  // namespace dev_engine
