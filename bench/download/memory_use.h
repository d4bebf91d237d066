// The process's own memory as the system counts it, for benchmarks.
#pragma once

#include <cstdint>
#include <optional>

namespace tamri::bench {

struct MemoryUse {
    std::uint64_t resident = 0;       // bytes in memory now (working set)
    std::uint64_t peak_resident = 0;  // the most ever in memory since the process began
    // Private memory the system has promised the process, where it keeps a
    // peak of that too (Windows: the pagefile usage).
    std::optional<std::uint64_t> committed;
    std::optional<std::uint64_t> peak_committed;
};

// Nothing when the system would not say.
std::optional<MemoryUse> memory_use();

}  // namespace tamri::bench
