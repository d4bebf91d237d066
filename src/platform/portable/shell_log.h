// The shell's own log, shell.log in the log folder: one line per event with
// a UTC timestamp, rotated like every log of ours. Nothing is written before
// open_shell_log, and a log that cannot be written is no error.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tamri {

inline constexpr const char* kShellLogName = "shell.log";
inline constexpr const char* kEngineLogName = "engine.log";
// What a secret becomes in a log.
inline constexpr const char* kHiddenSecret = "[hidden]";

// "2026-12-14T20:16:49.123Z text\n"; line breaks and other control
// characters in `text` become spaces, so one event is one line.
std::string log_line(std::chrono::system_clock::time_point when, std::string_view text);

// Without a folder, the log is closed: nothing is written.
void open_shell_log(const std::optional<std::string>& folder);
void log_event(std::string_view text);
// Every later line has `secret` replaced (the access token, should any
// text that is logged ever carry it). The last two secrets given are kept:
// the current engine's token and its predecessor's.
void hide_in_shell_log(std::string secret);

}  // namespace tamri
