#include "base/win32_path.h"

#include "base/path_parts.h"

namespace tamri::win32_path {
namespace {

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool has_drive(std::string_view path) {
    return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
}

// Where a path's root ends, whether it is rooted, and its drive ("C:") or
// share ("\\server\share", written with '\'), if it names one.
struct Root {
    std::size_t end = 0;
    bool absolute = false;
    std::string device;
};

Root root_of(std::string_view path) {
    Root root;
    if (path.empty()) return root;
    if (is_sep(path[0])) {
        root.end = 1;
        root.absolute = true;
        if (path.size() < 2 || !is_sep(path[1])) return root;
        // Two separators start a UNC name; it is a share only with both a
        // server and a share name, otherwise the path is rooted on the
        // current drive.
        std::size_t server_end = 2;
        while (server_end < path.size() && !is_sep(path[server_end])) ++server_end;
        std::size_t share = server_end;
        while (share < path.size() && is_sep(path[share])) ++share;
        if (server_end == 2 || share == server_end || share == path.size()) return root;
        std::size_t share_end = share;
        while (share_end < path.size() && !is_sep(path[share_end])) ++share_end;
        root.device = "\\\\";
        root.device += path.substr(2, server_end - 2);
        root.device += '\\';
        root.device += path.substr(share, share_end - share);
        root.end = share_end;
        return root;
    }
    if (has_drive(path)) {
        root.device = std::string(path.substr(0, 2));
        root.end = 2;
        if (path.size() > 2 && is_sep(path[2])) {
            root.absolute = true;
            root.end = 3;
        }
    }
    return root;
}

bool is_unc(const Root& root) {
    return root.device.size() > 2;
}

bool same_device(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string normalize_parts(std::string_view path, bool above_start) {
    return path_parts::normalize(path, above_start, is_sep, '\\');
}

}  // namespace

std::string basename(std::string_view path, std::string_view suffix) {
    const std::size_t start = has_drive(path) ? 2 : 0;
    std::size_t end = path.size();
    while (end > start && is_sep(path[end - 1])) --end;
    std::size_t begin = end;
    while (begin > start && !is_sep(path[begin - 1])) --begin;
    std::string_view part = path.substr(begin, end - begin);
    if (!suffix.empty() && part.size() > suffix.size() && part.ends_with(suffix))
        part.remove_suffix(suffix.size());
    return std::string(part);
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    const Root root = root_of(path);
    std::size_t root_end = root.end;
    if (is_unc(root)) {
        if (root.end == path.size()) return std::string(path);
        ++root_end;  // the separator after the share belongs to the root
    }
    // The separator before the last part, trailing separators skipped; the
    // separator's own run is kept but for its last one.
    std::size_t end = std::string_view::npos;
    bool in_trailing_separators = true;
    for (std::size_t i = path.size(); i-- > root_end;) {
        if (is_sep(path[i])) {
            if (!in_trailing_separators) {
                end = i;
                break;
            }
        } else {
            in_trailing_separators = false;
        }
    }
    if (end == std::string_view::npos) {
        if (root_end == 0) return ".";
        end = root_end;
    }
    return std::string(path.substr(0, end));
}

std::string extname(std::string_view path) {
    const std::string part = basename(path);
    std::size_t dot = part.rfind('.');
    // A leading dot starts a name, not an extension (".profile"); ".." has none.
    if (dot == std::string::npos || dot == 0 || part == "..") return "";
    return part.substr(dot);
}

bool is_absolute(std::string_view path) {
    if (path.empty()) return false;
    return is_sep(path[0]) || (has_drive(path) && path.size() > 2 && is_sep(path[2]));
}

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    const Root root = root_of(path);
    std::string tail = normalize_parts(path.substr(root.end), !root.absolute);
    if (tail.empty() && !root.absolute) tail = ".";
    if (!tail.empty() && is_sep(path.back())) tail += '\\';
    return root.device + (root.absolute ? "\\" : "") + tail;
}

std::string join(std::span<const std::string> parts) {
    std::string joined;
    std::string_view first;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (joined.empty()) {
            first = p;
        } else {
            joined += '\\';
        }
        joined += p;
    }
    if (joined.empty()) return ".";
    // Only a first part that itself starts a UNC name ("\\server") may make
    // the result one; a run of separators that the joining made becomes one.
    bool starts_unc = first.size() > 2 && is_sep(first[0]) && is_sep(first[1]) && !is_sep(first[2]);
    if (!starts_unc) {
        std::size_t seps = 0;
        while (seps < joined.size() && is_sep(joined[seps])) ++seps;
        if (seps >= 2) joined = "\\" + joined.substr(seps);
    }
    return normalize(joined);
}

std::optional<std::string> resolve(std::span<const std::string> parts, std::string_view cwd) {
    std::string device;
    std::string tail;
    bool absolute = false;
    // Takes one part, rightmost first; true once the result is rooted on a
    // known drive or share.
    auto take = [&](std::string_view part) {
        const Root root = root_of(part);
        if (!root.device.empty()) {
            if (device.empty()) {
                device = root.device;
            } else if (!same_device(root.device, device)) {
                return false;  // another drive's path says nothing about this one
            }
        }
        if (!absolute) {
            tail = std::string(part.substr(root.end)) + "\\" + tail;
            absolute = root.absolute;
        }
        return absolute && !device.empty();
    };
    bool done = false;
    for (std::size_t i = parts.size(); i-- > 0 && !done;) {
        if (!parts[i].empty()) done = take(parts[i]);
    }
    if (!done) {
        if (cwd.empty()) return std::nullopt;
        // The current folder is only known for its own drive; another
        // drive's relative paths start at its root.
        std::string base(cwd);
        if (!device.empty() && !same_device(root_of(cwd).device, device)) base = device + "\\";
        if (!take(base)) return std::nullopt;
    }
    return device + "\\" + normalize_parts(tail, false);
}

bool is_device_name(std::string_view part) {
    // Windows reads the name up to its first dot, trailing spaces dropped.
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper(stem);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    if (upper.size() < 4 || !(upper.starts_with("COM") || upper.starts_with("LPT"))) return false;
    std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    // A superscript one, two or three, in UTF-8.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace tamri::win32_path
