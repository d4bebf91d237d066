/*
 * Reports facts about the running process and its surroundings, and works out the user's folders
 * for application data and logs. Lookups that can fail give nullopt instead of throwing. The
 * folder functions only build a path and create nothing; both fall back to home_dir when their XDG
 * variable is unset or not absolute.
 */
#include "platform/process_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace tamri {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> executable_path() {
    std::error_code ec;
    // The kernel keeps this link pointing at the running binary, so argv[0] and the current folder
    // play no part.
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p.string();
}

std::optional<std::string> environment_variable(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise. A variable set to
    // nothing yields an empty string, not nullopt.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

long current_process_id() {
    return static_cast<long>(getpid());
}

std::optional<std::string> os_version() {
    utsname u{};
    if (uname(&u) != 0) return std::nullopt;
    return std::string(u.sysname) + " " + u.release;
}

namespace {

// An empty HOME counts as unset; the password database is asked next.
std::optional<std::string> home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> application_data_dir(std::string_view identifier) {
    // Relative values are invalid by the base-directory rules and are ignored.
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/') {
        return (std::filesystem::path(d) / identifier).string();
    }
    auto home = home_dir();
    if (!home) return std::nullopt;
    // With home /home/u and identifier app this gives /home/u/.local/share/app.
    return (std::filesystem::path(*home) / ".local" / "share" / identifier).string();
}

std::optional<std::string> application_log_dir(std::string_view identifier) {
    if (const char* d = std::getenv("XDG_STATE_HOME"); d && d[0] == '/') {
        return (std::filesystem::path(d) / identifier / "logs").string();
    }
    auto home = home_dir();
    if (!home) return std::nullopt;
    return (std::filesystem::path(*home) / ".local" / "state" / identifier / "logs").string();
}

}  // namespace tamri
