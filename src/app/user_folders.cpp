/*
 * Answers a folder name with a path worked out from the environment list in `AppFacts`, without
 * touching the disk. `user_folder` picks the rules by path style; both rule sets read variables
 * through `environment_value` and drop a value that is not a full path before trying the next
 * source. Nothing is cached or changed, so the same facts give the same answer.
 */
#include "app/user_folders.h"

#include "base/posix_path.h"
#include "base/win32_path.h"

namespace tamri {
namespace {

// Each name needs a branch in `posix_folder` and `windows_folder`, or in `user_folder` as
// "app_data" has; a name without one is listed but yields nothing.
constexpr std::string_view kNames[] = {"home", "config", "data", "cache", "temp", "app_data"};

// A variable of the process's environment as read at start; unset and empty
// are the same.
std::optional<std::string> environment_value(const AppFacts& facts, std::string_view name) {
    // Folds ASCII letters only, and only when the facts say so: "Path" then equals "PATH", while
    // other bytes must match exactly.
    auto same = [&](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (facts.environment_ignores_case) {
                if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
                if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
            }
            if (x != y) return false;
        }
        return true;
    };
    for (const std::string& entry : facts.environment) {
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos || !same(std::string_view(entry).substr(0, eq), name)) continue;
        // The first matching entry decides, so an empty one ends the search even if a later
        // duplicate holds a value.
        if (eq + 1 == entry.size()) return std::nullopt;
        return entry.substr(eq + 1);
    }
    return std::nullopt;
}

std::optional<std::string> posix_folder(const AppFacts& facts, std::string_view which) {
    auto absolute = [&](std::string_view var) -> std::optional<std::string> {
        auto v = environment_value(facts, var);
        if (!v || !posix_path::is_absolute(*v)) return std::nullopt;
        std::string one[] = {*v};
        return posix_path::resolve(one, "/");  // normalised, no trailing slash
    };
    // A relative value in `var` falls through to HOME just as an unset one does: with
    // HOME=/home/ana, "config" becomes /home/ana/.config. HOME must itself be absolute, otherwise
    // there is no answer.
    auto under_home = [&](std::string_view var, std::string rest) -> std::optional<std::string> {
        if (auto v = absolute(var)) return v;
        auto home = absolute("HOME");
        if (!home) return std::nullopt;
        std::string parts[] = {*home, std::move(rest)};
        return posix_path::join(parts);
    };
    if (which == "home") return absolute("HOME");
    if (which == "config") return under_home("XDG_CONFIG_HOME", ".config");
    if (which == "data") return under_home("XDG_DATA_HOME", ".local/share");
    if (which == "cache") return under_home("XDG_CACHE_HOME", ".cache");
    if (which == "temp") {
        if (auto v = absolute("TMPDIR")) return v;
        // Unlike the other folders, this one does not depend on the environment, so "temp" has an
        // answer even when HOME is missing.
        return std::string("/tmp");
    }
    return std::nullopt;
}

std::optional<std::string> windows_folder(const AppFacts& facts, std::string_view which) {
    // Only a path on a drive or share counts: "\Users\ana" would depend on
    // the current drive.
    auto qualified = [](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        std::string one[] = {*v};
        return win32_path::resolve(one, {});
    };
    auto first_of = [&](std::initializer_list<std::string_view> vars) -> std::optional<std::string> {
        for (std::string_view var : vars) {
            if (auto v = qualified(environment_value(facts, var))) return v;
        }
        return std::nullopt;
    };
    auto home = [&]() -> std::optional<std::string> {
        if (auto v = first_of({"USERPROFILE"})) return v;
        auto drive = environment_value(facts, "HOMEDRIVE");
        auto path = environment_value(facts, "HOMEPATH");
        if (!drive || !path) return std::nullopt;
        // Neither half is a full path alone: "C:" and "\Users\ana" are joined as they stand, with
        // no separator added, and only the result is checked.
        return qualified(*drive + *path);
    };
    if (which == "home") return home();
    if (which == "config" || which == "data") return first_of({"APPDATA"});
    if (which == "cache") return first_of({"LOCALAPPDATA"});
    if (which == "temp") return first_of({"TMP", "TEMP", "USERPROFILE", "SYSTEMROOT"});
    return std::nullopt;
}

}  // namespace

std::span<const std::string_view> user_folder_names() {
    return kNames;
}

std::optional<std::string> user_folder(const AppFacts& facts, std::string_view which,
                                       PathStyle style) {
    // Taken before the style is looked at and passed on as stored, without the checks and
    // normalising the other names get.
    if (which == "app_data") return facts.data_dir;
    return style == PathStyle::windows ? windows_folder(facts, which) : posix_folder(facts, which);
}

}  // namespace tamri
