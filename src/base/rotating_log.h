// A log file that never grows without bound: past its cap it becomes
// "<name>.1" (the older ones move up to "<name>.<kept>", the oldest is
// dropped) and a new file starts. Writing is best effort: a log that cannot
// be written never stops the program. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace tamri {

struct LogLimits {
    std::uint64_t max_bytes = 5 * 1024 * 1024;
    int kept = 3;  // old files beside the current one
};

class RotatingLog {
  public:
    // Creates the folder on the first write, not before.
    RotatingLog(std::filesystem::path folder, std::string name, LogLimits limits = {});
    ~RotatingLog();
    RotatingLog(const RotatingLog&) = delete;
    RotatingLog& operator=(const RotatingLog&) = delete;

    void write(std::string_view bytes);
    std::filesystem::path path() const { return folder_ / name_; }

  private:
    bool open_locked();
    void rotate_locked();

    std::mutex mutex_;
    std::filesystem::path folder_;
    std::string name_;
    LogLimits limits_;
    std::ofstream file_;
    std::uint64_t size_ = 0;
};

}  // namespace tamri
