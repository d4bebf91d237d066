#include "app/page_bridge.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "base/json_strict.h"
#include "base/posix_path.h"
#include "base/url.h"
#include "config/identity.h"
#include "platform/build_target.h"
#include "platform/page_host.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "update/installer_kind.h"

namespace tamri {
namespace {

using json = nlohmann::json;

// A command message has two levels ({"cmd", "args": {...}}) and a few more
// for its arguments; anything much deeper is not ours.
constexpr std::size_t kMaxMessageDepth = 16;
constexpr std::size_t kMaxCommandName = 128;

constexpr bool kPosixPaths = build_target::kTarget == "linux";

std::string reply(json body) {
    // Window titles and folder names need not be valid UTF-8: replace what
    // is not rather than fail the reply.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ok_reply(json value) {
    json body = json::object();
    body["ok"] = std::move(value);
    return reply(std::move(body));
}

std::string error_reply(const std::string& text) {
    json body = json::object();
    body["error"] = text;
    return reply(std::move(body));
}

struct Call {
    App& app;
    std::string_view window_label;
    const std::string& name;
    const json& args;
};

std::string not_available(const std::string& name) {
    return name + " is not available on this platform";
}

Result<std::string> string_arg(const Call& c, const char* key) {
    auto it = c.args.find(key);
    if (it == c.args.end() || !it->is_string())
        return fail(c.name + ": argument " + key + " must be a string");
    return it->get<std::string>();
}

Result<std::string> optional_string_arg(const Call& c, const char* key) {
    auto it = c.args.find(key);
    if (it == c.args.end() || it->is_null()) return std::string();
    return string_arg(c, key);
}

Result<std::vector<std::string>> strings_arg(const Call& c, const char* key) {
    auto it = c.args.find(key);
    const std::string wrong = c.name + ": argument " + key + " must be an array of strings";
    if (it == c.args.end() || !it->is_array()) return fail(wrong);
    std::vector<std::string> out;
    out.reserve(it->size());
    for (const json& v : *it) {
        if (!v.is_string()) return fail(wrong);
        out.push_back(v.get<std::string>());
    }
    return out;
}

// Application queries.

Result<json> app_name(const Call&) {
    return json(std::string(identity::kProductName));
}
Result<json> app_version(const Call&) {
    return json(std::string(identity::kVersion));
}
Result<json> app_identifier(const Call&) {
    return json(std::string(identity::kIdentifier));
}
Result<json> app_installer_kind(const Call&) {
    // null: this build was not packaged with an installer.
    std::optional<InstallerKind> kind = this_build_installer_kind();
    if (!kind) return json(nullptr);
    return json(std::string(installer_kind_name(kind)));
}
Result<json> app_platform_version(const Call& c) {
    const std::optional<std::string>& v = c.app.facts().os_version;
    if (!v) return fail(not_available(c.name));
    return json(*v);
}
Result<json> app_supports_multiple_windows(const Call&) {
    return json(false);
}

// Window queries, on the sender's own window.

Result<Window*> sender_window(const Call& c) {
    Window* w = c.app.services().shell.find_window(c.window_label);
    if (!w) return fail(c.name + ": window " + std::string(c.window_label) + " is not open");
    return w;
}

Result<json> window_title(const Call& c) {
    auto w = sender_window(c);
    if (!w) return std::unexpected(w.error());
    return json((*w)->title());
}
Result<json> window_is_visible(const Call& c) {
    auto w = sender_window(c);
    if (!w) return std::unexpected(w.error());
    return json((*w)->is_visible());
}
Result<json> window_inner_size(const Call& c) {
    auto w = sender_window(c);
    if (!w) return std::unexpected(w.error());
    InnerSize size = (*w)->inner_size();
    return json{{"width", size.width}, {"height", size.height}};
}

// Path helpers.

Result<json> path_basename(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    auto suffix = optional_string_arg(c, "suffix");
    if (!suffix) return std::unexpected(suffix.error());
    return json(posix_path::basename(*path, *suffix));
}
Result<json> path_dirname(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(posix_path::dirname(*path));
}
Result<json> path_extname(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(posix_path::extname(*path));
}
Result<json> path_is_absolute(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(posix_path::is_absolute(*path));
}
Result<json> path_normalize(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(posix_path::normalize(*path));
}
Result<json> path_join(const Call& c) {
    auto parts = strings_arg(c, "paths");
    if (!parts) return std::unexpected(parts.error());
    return json(posix_path::join(*parts));
}
Result<json> path_resolve(const Call& c) {
    auto parts = strings_arg(c, "paths");
    if (!parts) return std::unexpected(parts.error());
    std::string cwd;
    bool needs_cwd = true;
    for (const std::string& p : *parts) {
        if (posix_path::is_absolute(p)) needs_cwd = false;
    }
    if (needs_cwd) {
        std::error_code ec;
        std::filesystem::path here = std::filesystem::current_path(ec);
        if (ec || !posix_path::is_absolute(here.string()))
            return fail(c.name + ": the current folder is not known");
        cwd = here.string();
    }
    return json(posix_path::resolve(*parts, cwd));
}

// A variable of the process's environment as read at start; unset and empty
// are the same.
std::optional<std::string> environment_value(const AppFacts& facts, std::string_view name) {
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
        if (eq + 1 == entry.size()) return std::nullopt;
        return entry.substr(eq + 1);
    }
    return std::nullopt;
}

// The user's folders by the XDG base-directory rules: a variable holding a
// relative path is invalid and ignored.
std::optional<std::string> user_folder(const AppFacts& facts, std::string_view which) {
    auto absolute = [&](std::string_view var) -> std::optional<std::string> {
        auto v = environment_value(facts, var);
        if (!v || !posix_path::is_absolute(*v)) return std::nullopt;
        std::string one[] = {*v};
        return posix_path::resolve(one, "/");  // normalised, no trailing slash
    };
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
        return std::string("/tmp");
    }
    if (which == "app_data") return facts.data_dir;
    return std::nullopt;
}

constexpr std::string_view kFolderNames[] = {"home", "config", "data", "cache", "temp", "app_data"};

Result<json> path_resolve_directory(const Call& c) {
    auto which = string_arg(c, "directory");
    if (!which) return std::unexpected(which.error());
    bool known = false;
    for (std::string_view n : kFolderNames) known = known || n == *which;
    if (!known) return fail(c.name + ": unknown directory " + *which);
    auto folder = user_folder(c.app.facts(), *which);
    if (!folder) return fail(c.name + ": the " + *which + " directory is not known");
    return json(*folder);
}

using Handler = Result<json> (*)(const Call&);

struct Command {
    std::string_view name;
    Handler run;
    bool posix_only = false;
};

// The granted commands this shell serves. Any other granted command is
// answered as not available here.
constexpr Command kCommands[] = {
    {"app.name", app_name},
    {"app.version", app_version},
    {"app.identifier", app_identifier},
    {"app.installer_kind", app_installer_kind},
    {"app.platform_version", app_platform_version},
    {"app.supports_multiple_windows", app_supports_multiple_windows},
    {"window.title", window_title},
    {"window.is_visible", window_is_visible},
    {"window.inner_size", window_inner_size},
    {"path.basename", path_basename, true},
    {"path.dirname", path_dirname, true},
    {"path.extname", path_extname, true},
    {"path.is_absolute", path_is_absolute, true},
    {"path.join", path_join, true},
    {"path.normalize", path_normalize, true},
    {"path.resolve", path_resolve, true},
    {"path.resolve_directory", path_resolve_directory, true},
};

std::string run_message(App& app, std::string_view window_label, std::string_view page_url,
                        std::string_view message) {
    if (message.size() > kMaxPageMessageBytes)
        return error_reply("message is larger than " + std::to_string(kMaxPageMessageBytes) +
                           " bytes");
    auto doc = parse_json_strict(message, kMaxMessageDepth);
    if (!doc) return error_reply("message is not valid JSON: " + doc.error().text);
    if (!doc->duplicate_keys.empty()) return error_reply("message repeats a key");
    const json& value = doc->value;
    if (!value.is_object()) return error_reply("message is not a JSON object");
    auto cmd = value.find("cmd");
    if (cmd == value.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty() ||
        cmd->get_ref<const std::string&>().size() > kMaxCommandName)
        return error_reply("message names no command");
    const std::string& name = cmd->get_ref<const std::string&>();
    static const json kNoArgs = json::object();
    const json* args = &kNoArgs;
    if (auto a = value.find("args"); a != value.end() && !a->is_null()) {
        if (!a->is_object()) return error_reply("args must be an object");
        args = &*a;
    }

    // Unknown commands get the same answer as known ones that are not
    // granted, so a page learns nothing about what exists.
    if (!is_permitted(name, window_label, page_kind(page_url)))
        return error_reply("command " + name + " is not allowed for this page");

    for (const Command& c : kCommands) {
        if (c.name != name) continue;
        if (c.posix_only && !kPosixPaths) break;
        Result<json> r = c.run(Call{app, window_label, name, *args});
        return r ? ok_reply(std::move(*r)) : error_reply(r.error().text);
    }
    return error_reply(not_available(name));
}

}  // namespace

PageKind page_kind(std::string_view page_url) {
    auto url = Url::parse(page_url);
    if (url && url->scheme() == kPageScheme && url->host() == std::string(kPageHost))
        return PageKind::own;
    return PageKind::remote;
}

std::string handle_page_message(App& app, std::string_view window_label, std::string_view page_url,
                                std::string_view message) {
    // Called from the web view's message callback: nothing may escape it.
    try {
        return run_message(app, window_label, page_url, message);
    } catch (...) {
        return R"({"error":"the command failed"})";
    }
}

}  // namespace tamri
