#include <windows.h>

#include <psapi.h>

#include "memory_use.h"

namespace tamri::bench {

std::optional<MemoryUse> memory_use() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return std::nullopt;
    }
    MemoryUse use;
    use.resident = counters.WorkingSetSize;
    use.peak_resident = counters.PeakWorkingSetSize;
    use.committed = counters.PagefileUsage;
    use.peak_committed = counters.PeakPagefileUsage;
    return use;
}

}  // namespace tamri::bench
