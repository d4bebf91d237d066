// What the POSIX and Windows path helpers share: the parts of a path
// without empty and "." parts, each ".." applied to what is before it.
#pragma once

#include <string>
#include <string_view>

namespace tamri::path_parts {

// The parts of `path` split at every character `is_separator` accepts,
// joined again with `joiner`. A ".." that has nothing left to remove stays
// only when the path may climb above its start (relative paths).
std::string normalize(std::string_view path, bool above_start, bool (*is_separator)(char),
                      char joiner);

}  // namespace tamri::path_parts
