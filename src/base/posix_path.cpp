/*
 * Works on path text alone, by two routes. basename() and extname() cut out the last part, and
 * dirname() scans for the slash before it, all without resolving "." or "..". normalize(), join()
 * and resolve() go through the shared part splitter, which drops leading and trailing slashes, so
 * each puts back those its result needs.
 */
#include "base/posix_path.h"

#include "base/path_parts.h"

namespace tamri::posix_path {
namespace {

bool is_slash(char c) {
    return c == '/';
}

std::string normalize_parts(std::string_view path, bool above_start) {
    return path_parts::normalize(path, above_start, is_slash, '/');
}

// [begin, end) of the last part, trailing slashes skipped; empty when the
// path holds nothing but slashes.
std::pair<std::size_t, std::size_t> last_part(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    std::size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/') --begin;
    return {begin, end};
}

}  // namespace

std::string basename(std::string_view path, std::string_view suffix) {
    auto [begin, end] = last_part(path);
    std::string_view part = path.substr(begin, end - begin);
    // The strict size test keeps a part that equals the suffix whole: ".txt" without ".txt" stays
    // ".txt".
    if (!suffix.empty() && part.size() > suffix.size() && part.ends_with(suffix))
        part.remove_suffix(suffix.size());
    return std::string(part);
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path[0] == '/';
    // The slash before the last part, trailing slashes skipped; the
    // separator's own run of slashes is kept but for its last one.
    std::size_t end = std::string_view::npos;
    bool in_trailing_slashes = true;
    // Index 0 is left out because `rooted` covers it. For "/a/b/" the scan skips the last slash,
    // passes "b" and stops at index 2, which gives "/a".
    for (std::size_t i = path.size() - 1; i >= 1; --i) {
        if (path[i] == '/') {
            if (!in_trailing_slashes) {
                end = i;
                break;
            }
        } else {
            in_trailing_slashes = false;
        }
    }
    if (end == std::string_view::npos) return rooted ? "/" : ".";
    // Only a path with two leading slashes, such as "//a", ends up here.
    if (rooted && end == 1) return "//";
    return std::string(path.substr(0, end));
}

std::string extname(std::string_view path) {
    auto [begin, end] = last_part(path);
    std::string_view part = path.substr(begin, end - begin);
    std::size_t dot = part.rfind('.');
    // A leading dot starts a name, not an extension (".profile"); ".." has none.
    if (dot == std::string_view::npos || dot == 0 || part == "..") return "";
    return std::string(part.substr(dot));
}

bool is_absolute(std::string_view path) {
    return !path.empty() && path[0] == '/';
}

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = path[0] == '/';
    const bool trailing = path.back() == '/';
    // An absolute path cannot climb above its root, so "/../a" becomes "/a", while "../a" keeps
    // its "..".
    std::string out = normalize_parts(path, !absolute);
    if (out.empty()) {
        if (absolute) return "/";
        return trailing ? "./" : ".";
    }
    if (trailing) out += '/';
    return absolute ? "/" + out : out;
}

std::string join(std::span<const std::string> parts) {
    std::string joined;
    for (const std::string& p : parts) {
        // Skipping empty parts also keeps an empty first part from adding a leading slash, which
        // would make the result absolute.
        if (p.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += p;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    // Stops once an absolute part is in front, as parts to its left no longer matter: "/x", "/a",
    // "b" gives "/a/b".
    for (std::size_t i = parts.size(); i-- > 0 && !absolute;) {
        const std::string& p = parts[i];
        if (p.empty()) continue;
        resolved = p + "/" + resolved;
        absolute = p[0] == '/';
    }
    if (!absolute && !cwd.empty()) {
        resolved = std::string(cwd) + "/" + resolved;
        absolute = cwd[0] == '/';
    }
    std::string out = normalize_parts(resolved, !absolute);
    // The result is absolute only if a part or `cwd` was.
    if (absolute) return "/" + out;
    return out.empty() ? "." : out;
}

}  // namespace tamri::posix_path
