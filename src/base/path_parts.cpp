/*
 * Splits a path into views of the caller's text, uses the list as a stack on which ".." pops the
 * part before it, and joins what is left.
 */
#include "base/path_parts.h"

#include <vector>

namespace tamri::path_parts {

std::string normalize(std::string_view path, bool above_start, bool (*is_separator)(char),
                      char joiner) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t end = i;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A kept ".." is never popped by the next one: "a/../../b" gives "../b" when
            // above_start is set, otherwise "b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (above_start) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view p : parts) {
        if (!out.empty()) out += joiner;
        out += p;
    }
    return out;
}

}  // namespace tamri::path_parts
