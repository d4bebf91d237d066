#include "base/rotating_log.h"

#include <algorithm>
#include <system_error>

namespace tamri {
namespace fs = std::filesystem;

RotatingLog::RotatingLog(fs::path folder, std::string name, LogLimits limits)
    : folder_(std::move(folder)), name_(std::move(name)), limits_(limits) {
    limits_.max_bytes = std::max<std::uint64_t>(limits_.max_bytes, 1);
    limits_.kept = std::max(limits_.kept, 0);
}

RotatingLog::~RotatingLog() = default;

bool RotatingLog::open_locked() {
    if (file_.is_open()) return true;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const fs::path file = path();
    file_.clear();
    file_.open(file, std::ios::binary | std::ios::app);
    if (!file_.is_open()) return false;
    // What a program prints is nobody else's business on a shared machine.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    const std::uintmax_t size = fs::file_size(file, ec);
    size_ = ec ? 0 : size;
    return true;
}

void RotatingLog::rotate_locked() {
    file_.close();
    std::error_code ec;
    auto numbered = [this](int n) { return folder_ / (name_ + "." + std::to_string(n)); };
    if (limits_.kept == 0) {
        fs::remove(path(), ec);
    } else {
        fs::remove(numbered(limits_.kept), ec);
        for (int n = limits_.kept - 1; n >= 1; --n) fs::rename(numbered(n), numbered(n + 1), ec);
        fs::rename(path(), numbered(1), ec);
    }
    size_ = 0;
}

void RotatingLog::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    while (!bytes.empty()) {
        if (!open_locked()) return;
        if (size_ >= limits_.max_bytes) {
            rotate_locked();
            continue;
        }
        // A piece larger than the room left is split across files, so no
        // file ever passes the cap.
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>(limits_.max_bytes - size_, bytes.size()));
        file_.write(bytes.data(), static_cast<std::streamsize>(room));
        file_.flush();
        if (!file_) {
            // A full disk: drop the rest, and try afresh next time.
            file_.close();
            return;
        }
        size_ += room;
        bytes.remove_prefix(room);
    }
}

}  // namespace tamri
