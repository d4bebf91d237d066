#include <fstream>
#include <string>

#include "memory_use.h"

namespace tamri::bench {

std::optional<MemoryUse> memory_use() {
    std::ifstream status("/proc/self/status");
    MemoryUse use;
    bool rss = false, hwm = false;
    std::string line;
    // Lines such as "VmHWM:	  123456 kB".
    while (std::getline(status, line)) {
        auto kib = [&] { return std::stoull(line.substr(line.find(':') + 1)) * 1024; };
        if (line.starts_with("VmRSS:")) {
            use.resident = kib();
            rss = true;
        } else if (line.starts_with("VmHWM:")) {
            use.peak_resident = kib();
            hwm = true;
        }
    }
    if (!rss || !hwm) return std::nullopt;
    return use;
}

}  // namespace tamri::bench
