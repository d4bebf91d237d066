// What the development engine serves and how it starts, the same on every
// system; main.cpp (Linux) and main_win.cpp (Windows) put it behind a server.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace dev_engine {

inline constexpr const char* kSessionCookie = "tamri_session";

struct Settings {
    int port = 0;
    std::string token;
};

// From the environment the shell gives: TAMRI_PORT, TAMRI_DESKTOP_TOKEN and
// TAMRI_PARENT_PID (watched from here on), and TAMRI_DEV_START_DELAY (waited
// before this returns). Nothing when the first two are missing.
std::optional<Settings> read_settings();

std::string env(const char* name);
void log(const std::string& line);
// Compares without an early exit, so timing does not reveal how much of a
// guess was right.
bool same_secret(const std::string& a, const std::string& b);
std::string random_hex(std::size_t bytes);
// The value of cookie `name` in a Cookie header, or empty.
std::string cookie_value(const std::string& header, const std::string& name);
std::string home_page(int port);
std::string refusal_page();

}  // namespace dev_engine
