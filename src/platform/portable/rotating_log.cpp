#include "platform/portable/rotating_log.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/private_files.h"

namespace tamri {
namespace fs = std::filesystem;

RotatingLog::RotatingLog(fs::path folder, std::string name, LogLimits limits)
    : folder_(std::move(folder)), name_(std::move(name)), limits_(limits) {
    limits_.max_bytes = std::max<std::uint64_t>(limits_.max_bytes, 1);
    limits_.kept = std::max(limits_.kept, 0);
}

RotatingLog::~RotatingLog() = default;

void RotatingLog::report_once_locked(bool& reported, const std::string& what) {
    if (reported) return;
    reported = true;
    const std::string line = path().string() + ": " + what + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool RotatingLog::open_locked() {
    if (file_) return true;
    auto folder = make_private_folder(folder_);
    auto file = folder ? open_private_append(path()) : std::unexpected(folder.error());
    if (!file) {
        // Tried again at the next write: the way may be clear by then.
        report_once_locked(told_open_, "the log cannot be opened (" + file.error().text + ")");
        return false;
    }
    file_ = std::move(*file);
    return true;
}

bool RotatingLog::rotate_locked() {
    file_.reset();
    std::error_code ec;
    auto numbered = [this](int n) { return folder_ / (name_ + "." + std::to_string(n)); };
    // Only the current file's move decides: an old file that cannot move up
    // is overwritten by the one below it or stays, and either way the log
    // goes on in a new file.
    if (limits_.kept == 0) {
        fs::remove(path(), ec);
    } else {
        fs::remove(numbered(limits_.kept), ec);
        for (int n = limits_.kept - 1; n >= 1; --n) fs::rename(numbered(n), numbered(n + 1), ec);
        ec.clear();
        fs::rename(path(), numbered(1), ec);
    }
    // Gone already (removed by hand): nothing to move, a new file starts.
    if (!ec || ec == std::errc::no_such_file_or_directory) return true;
    report_once_locked(told_full_, "the log is full and cannot be rotated (" + ec.message() +
                                       "); nothing more is written to it");
    return false;
}

void RotatingLog::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    while (!bytes.empty() && !full_) {
        if (!open_locked()) return;
        if (file_->size() >= limits_.max_bytes) {
            // Once only: a rotation that failed would fail the same way again
            // at once, and the writer (the engine's output, the UI thread)
            // must not wait on it.
            if (!rotate_locked()) full_ = true;
            continue;
        }
        // A piece larger than the room left is split across files, so no
        // file ever passes the cap.
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>(limits_.max_bytes - file_->size(), bytes.size()));
        if (!file_->write(bytes.substr(0, room))) {
            // A full disk: drop the rest, and try afresh next time.
            file_.reset();
            return;
        }
        bytes.remove_prefix(room);
    }
}

}  // namespace tamri
