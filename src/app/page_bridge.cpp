/*
 * Turns one JSON text from a page into one JSON reply. A message is measured, parsed, searched for
 * a command name and arguments, and matched against the permissions of the sending window and
 * page; only then is the name looked up in a table of handlers. Each handler takes the same Call
 * and returns a JSON value or an error text, which one place wraps as "ok" or "error". Handlers
 * read the app's facts, act on the sender's window or compute paths by the rules of the platform
 * the shell is built for. Nothing but constants is kept here between messages.
 */
#include "app/page_bridge.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/graphics_switch.h"
#include "app/user_folders.h"
#include "base/json_strict.h"
#include "base/posix_path.h"
#include "base/url.h"
#include "base/utf8_path.h"
#include "base/win32_path.h"
#include "config/identity.h"
#include "config/pages.h"
#include "platform/build_target.h"
#include "platform/opener.h"
#include "platform/portable/graphics_watch.h"
#include "platform/portable/shell_log.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "update/installer_kind.h"

namespace tamri {
namespace {

using json = nlohmann::json;

// A command message has two levels ({"cmd", "args": {...}}) and a few more
// for its arguments; anything much deeper is not ours.
constexpr std::size_t kMaxMessageDepth = 16;
// Counted in bytes; a name of exactly 128 still passes. Error replies repeat the name, so this
// also bounds that part of them.
constexpr std::size_t kMaxCommandName = 128;

std::string reply(json body) {
    // Window titles and folder names need not be valid UTF-8: replace what
    // is not rather than fail the reply.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A handler with nothing to report passes null, which gives {"ok":null}: the key marks success,
// not its value.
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

// Holds references and a view only: name and args point into the document parsed by run_message,
// so they last no longer than the handler's run. Work put off until later must copy what it needs.
struct Call {
    App& app;
    std::string_view window_label;
    const std::string& name;
    const json& args;
};

std::string not_available(const std::string& name) {
    return name + " is not available on this platform";
}

// A missing key and a value of another type give the same error. The string returned is a copy, so
// it does not depend on the parsed message.
Result<std::string> string_arg(const Call& c, const char* key) {
    auto it = c.args.find(key);
    if (it == c.args.end() || !it->is_string())
        return fail(c.name + ": argument " + key + " must be a string");
    return it->get<std::string>();
}

// Left out and null both give an empty string, but any other type still fails: a suffix of 5 is an
// error, not "no suffix".
Result<std::string> optional_string_arg(const Call& c, const char* key) {
    auto it = c.args.find(key);
    if (it == c.args.end() || it->is_null()) return std::string();
    return string_arg(c, key);
}

// All or nothing: ["a", 1] is refused as a whole. An empty array passes and gives an empty list.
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
// An unknown version gets the same text as a command missing from the table, so a page has one
// case to handle.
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
    // The label is resolved again for each command and a null result becomes an error, so callers
    // that hold a value may use the pointer unchecked.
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
    // Read once, so that width and height come from the same reading.
    InnerSize size = (*w)->inner_size();
    return json{{"width", size.width}, {"height", size.height}};
}

// The shell's own pages.

Result<json> shell_reload_shown_page(const Call& c) {
    auto w = sender_window(c);
    if (!w) return std::unexpected(w.error());
    if (auto r = (*w)->reload_shown_page(); !r) return std::unexpected(r.error());
    return json(nullptr);
}

// The splash page painted its first frame: its graphics work. Said in the
// log, where a window that showed nothing is looked into.
Result<json> shell_splash_painted(const Call& c) {
    auto w = sender_window(c);
    if (!w) return std::unexpected(w.error());
    log_event("the splash page painted its first frame");
    (*w)->splash_painted();
    return json(nullptr);
}

// Already without acceleration, the button does what "Reload" does.
Result<json> shell_reload_without_graphics_acceleration(const Call& c) {
    // A true result ends the command here. Otherwise the same Call is handed on, so a window that
    // is not open is reported under this command's name.
    if (switch_to_safe_graphics(c.app, kSafeGraphicsFromRecoveryPage, GraphicsSwitch::on_request))
        return json(nullptr);
    return shell_reload_shown_page(c);
}

// A folder as a file address for the system's opener. Characters that would
// end the path are escaped here; the URL parser escapes the rest and turns a
// Windows path's backslashes into the file scheme's slashes.
std::string file_url(const std::string& path) {
    std::string escaped = path.starts_with('/') ? "file://" : "file:///";
    for (char ch : path) {
        // A folder really named "a%20b" would otherwise be read as "a b". Going through the path
        // once, into a second string, keeps the added percent signs from being escaped again.
        if (ch == '%')
            escaped += "%25";
        else if (ch == '#')
            escaped += "%23";
        else if (ch == '?')
            escaped += "%3F";
        else
            escaped += ch;
    }
    // If the parser rejects the address, the text escaped so far is returned, so the caller still
    // has something to open.
    auto url = Url::parse(escaped);
    return url ? url->href() : escaped;
}

Result<json> shell_restart_engine(const Call& c) {
    if (!c.app.restart_engine()) return fail(c.name + ": the engine is not started yet");
    return json(nullptr);
}

Result<json> shell_open_log_folder(const Call& c) {
    const std::optional<std::string>& folder = c.app.facts().log_dir;
    if (!folder) return fail(c.name + ": the log folder is not known");
    if (auto r = c.app.services().opener.open_url(file_url(*folder)); !r)
        return std::unexpected(r.error());
    return json(nullptr);
}

// Path helpers, by the rules of the platform's own paths.

constexpr PathStyle kPathStyle =
    build_target::kTarget == "windows" ? PathStyle::windows : PathStyle::posix;
// Fixed at compile time, but the branch not taken is still compiled in these plain functions, so
// both path modules must compile for each platform.
constexpr bool kWindowsPaths = kPathStyle == PathStyle::windows;

Result<json> path_basename(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    auto suffix = optional_string_arg(c, "suffix");
    if (!suffix) return std::unexpected(suffix.error());
    return json(kWindowsPaths ? win32_path::basename(*path, *suffix)
                              : posix_path::basename(*path, *suffix));
}
Result<json> path_dirname(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(kWindowsPaths ? win32_path::dirname(*path) : posix_path::dirname(*path));
}
Result<json> path_extname(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(kWindowsPaths ? win32_path::extname(*path) : posix_path::extname(*path));
}
Result<json> path_is_absolute(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(kWindowsPaths ? win32_path::is_absolute(*path) : posix_path::is_absolute(*path));
}
Result<json> path_normalize(const Call& c) {
    auto path = string_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    return json(kWindowsPaths ? win32_path::normalize(*path) : posix_path::normalize(*path));
}
Result<json> path_join(const Call& c) {
    // Here the argument is "paths", an array, where the single-path commands read "path".
    auto parts = strings_arg(c, "paths");
    if (!parts) return std::unexpected(parts.error());
    return json(kWindowsPaths ? win32_path::join(*parts) : posix_path::join(*parts));
}
Result<json> path_resolve(const Call& c) {
    auto parts = strings_arg(c, "paths");
    if (!parts) return std::unexpected(parts.error());
    // Asked each time: the folder is the process's, not the page's.
    std::error_code ec;
    // This overload reports failure through ec instead of throwing, so an unreadable folder need
    // not fail the command.
    std::string cwd = path_text(std::filesystem::current_path(ec));
    if (ec) cwd.clear();
    std::optional<std::string> resolved;
    if constexpr (kWindowsPaths) {
        resolved = win32_path::resolve(*parts, cwd);
    } else {
        // One absolute part makes the current folder irrelevant. ["/a", "b"] resolves even when
        // the folder is unknown, while ["a", "b"] then leaves the result empty and fails below. An
        // empty list also needs the folder.
        bool needs_cwd = true;
        for (const std::string& p : *parts) needs_cwd = needs_cwd && !posix_path::is_absolute(p);
        if (!needs_cwd || posix_path::is_absolute(cwd)) resolved = posix_path::resolve(*parts, cwd);
    }
    if (!resolved) return fail(c.name + ": the current folder is not known");
    return json(*resolved);
}

Result<json> path_resolve_directory(const Call& c) {
    auto which = string_arg(c, "directory");
    if (!which) return std::unexpected(which.error());
    // Checked against the list first, so a misspelt name and a known directory without a folder
    // give different errors.
    bool known = false;
    for (std::string_view n : user_folder_names()) known = known || n == *which;
    if (!known) return fail(c.name + ": unknown directory " + *which);
    auto folder = user_folder(c.app.facts(), *which, kPathStyle);
    if (!folder) return fail(c.name + ": the " + *which + " directory is not known");
    return json(*folder);
}

using Handler = Result<json> (*)(const Call&);

// A plain function pointer lets the table be constexpr; a handler therefore captures nothing and
// gets its context through Call.
struct Command {
    std::string_view name;
    Handler run;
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
    {"path.basename", path_basename},
    {"path.dirname", path_dirname},
    {"path.extname", path_extname},
    {"path.is_absolute", path_is_absolute},
    {"path.join", path_join},
    {"path.normalize", path_normalize},
    {"path.resolve", path_resolve},
    {"path.resolve_directory", path_resolve_directory},
    {"shell.reload_shown_page", shell_reload_shown_page},
    {"shell.restart_engine", shell_restart_engine},
    {"shell.open_log_folder", shell_open_log_folder},
    {"shell.splash_painted", shell_splash_painted},
    {"shell.reload_without_graphics_acceleration", shell_reload_without_graphics_acceleration},
};

std::string run_message(App& app, std::string_view window_label, std::string_view page_url,
                        std::string_view message) {
    // The limit itself passes: 65536 bytes are parsed, 65537 are not.
    if (message.size() > kMaxPageMessageBytes)
        return error_reply("message is larger than " + std::to_string(kMaxPageMessageBytes) +
                           " bytes");
    auto doc = parse_json_strict(message, kMaxMessageDepth);
    if (!doc) return error_reply("message is not valid JSON: " + doc.error().text);
    // With two "cmd" entries, which one counts would depend on the parser, so neither is picked.
    if (!doc->duplicate_keys.empty()) return error_reply("message repeats a key");
    const json& value = doc->value;
    if (!value.is_object()) return error_reply("message is not a JSON object");
    auto cmd = value.find("cmd");
    // The type test must stay first: get_ref throws on a value that is not a string.
    if (cmd == value.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty() ||
        cmd->get_ref<const std::string&>().size() > kMaxCommandName)
        return error_reply("message names no command");
    // Refers into doc, which must stay alive and unchanged until the reply is built.
    const std::string& name = cmd->get_ref<const std::string&>();
    // Lets handlers rely on an object: leaving "args" out, null and {} all look the same to them.
    static const json kNoArgs = json::object();
    const json* args = &kNoArgs;
    if (auto a = value.find("args"); a != value.end() && !a->is_null()) {
        if (!a->is_object()) return error_reply("args must be an object");
        args = &*a;
    }

    // Unknown commands get the same answer as known ones that are not
    // granted, so a page learns nothing about what exists.
    const std::optional<std::string_view> only_page = page_of_command(name);
    // Passing the permission set is not enough for a command tied to one page: the sender must be
    // that very page, and another of the shell's own pages is refused too.
    if (!is_permitted(name, window_label, page_kind(page_url)) ||
        (only_page && own_page_path(page_url) != *only_page))
        return error_reply("command " + name + " is not allowed for this page");

    // The first match answers, so a second row with the same name would never run.
    for (const Command& c : kCommands) {
        if (c.name != name) continue;
        Result<json> r = c.run(Call{app, window_label, name, *args});
        return r ? ok_reply(std::move(*r)) : error_reply(r.error().text);
    }
    // Reached only by a command that is permitted but has no row in the table.
    return error_reply(not_available(name));
}

}  // namespace

// Uses the same test as the navigation policy, so both agree on which addresses are the shell's
// own pages.
PageKind page_kind(std::string_view page_url) {
    return own_page_at(page_url) ? PageKind::own : PageKind::remote;
}

// The label and address are given by the caller, not read from the message, so the JSON cannot
// name another window or page as its sender.
std::string handle_page_message(App& app, std::string_view window_label, std::string_view page_url,
                                std::string_view message) {
    // Called from the web view's message callback: nothing may escape it.
    try {
        return run_message(app, window_label, page_url, message);
    } catch (...) {
        // A ready-made text, so that answering does not go through the JSON code that may just
        // have thrown.
        return R"({"error":"the command failed"})";
    }
}

}  // namespace tamri
