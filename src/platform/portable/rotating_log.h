// A log file that never grows without bound: past its cap it becomes
// "<name>.1" (the older ones move up to "<name>.<kept>", the oldest is
// dropped) and a new file starts. Writing is best effort: a log that cannot
// be written never stops the program. The files and the folder are the
// owner's alone. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tamri {

class AppendFile;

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
    bool rotate_locked();
    // Standard error hears of each kind of trouble once, not at every line.
    void report_once_locked(bool& reported, const std::string& what);

    std::mutex mutex_;
    std::filesystem::path folder_;
    std::string name_;
    LogLimits limits_;
    std::unique_ptr<AppendFile> file_;
    // A full file that could not be moved aside (folders in the way, a
    // read-only folder, a program holding it open): the file keeps what it
    // has and takes nothing more, which keeps the disk within the cap.
    bool full_ = false;
    bool told_open_ = false;
    bool told_full_ = false;
};

}  // namespace tamri
