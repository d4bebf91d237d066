#include "platform/portable/shell_log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "base/secret_mask.h"
#include "base/utf8_path.h"
#include "platform/portable/rotating_log.h"

namespace tamri {
namespace {

// The token of the engine that runs now, and the one before it: a line
// about the old engine (its end, a late load of its entry address) may still
// come after a restart. Older ones belong to engines long gone.
constexpr std::size_t kSecretsKept = 2;

struct ShellLogState {
    std::mutex mutex;
    std::unique_ptr<RotatingLog> log;
    std::deque<std::string> secrets;  // newest last
};

ShellLogState& state() {
    static ShellLogState s;
    return s;
}

}  // namespace

std::string log_line(std::chrono::system_clock::time_point when, std::string_view text) {
    using namespace std::chrono;
    // floor rounds down even before 1970, so the time of day below is never negative.
    const auto ms = floor<milliseconds>(when);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss time{ms - day};
    char stamp[40];
    std::snprintf(
        stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    std::string line(stamp);
    line.reserve(line.size() + text.size() + 1);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A line break becomes a space, which keeps one event on one line. The unsigned value
        // matters: where char is signed, UTF-8 bytes from 0x80 up would count as below 0x20.
        line += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
    line += '\n';
    return line;
}

void open_shell_log(const std::optional<std::string>& folder) {
    ShellLogState& s = state();
    std::lock_guard lock(s.mutex);
    s.log = folder ? std::make_unique<RotatingLog>(utf8_path(*folder), kShellLogName) : nullptr;
}

void log_event(std::string_view text) {
    ShellLogState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.log) return;
    std::string line = log_line(std::chrono::system_clock::now(), text);
    for (const std::string& secret : s.secrets) {
        SecretMask mask(secret, kHiddenSecret);
        line = mask.feed(line) + mask.finish();
    }
    s.log->write(line);
}

void hide_in_shell_log(std::string secret) {
    if (secret.empty()) return;
    ShellLogState& s = state();
    std::lock_guard lock(s.mutex);
    if (std::find(s.secrets.begin(), s.secrets.end(), secret) != s.secrets.end()) return;
    s.secrets.push_back(std::move(secret));
    while (s.secrets.size() > kSecretsKept) s.secrets.pop_front();
}

}  // namespace tamri
