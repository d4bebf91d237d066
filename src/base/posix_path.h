// Path text helpers with POSIX rules ('/' separates, a leading '/' makes a
// path absolute), as web pages know them: pure string work, no file system.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tamri::posix_path {

// The last part, trailing slashes ignored ("" for "/"). A non-empty `suffix`
// is cut off the end when the part ends with it and is longer than it.
std::string basename(std::string_view path, std::string_view suffix = {});
// Everything before the last part ("." for a bare name, "/" at the root).
std::string dirname(std::string_view path);
// The last part's extension from its last dot; "" when it has none, when
// that dot leads the part (".profile"), and for "..".
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// Collapses repeated slashes, "." and ".." parts; keeps a trailing slash;
// "." for an empty result.
std::string normalize(std::string_view path);
// The non-empty parts joined with '/', then normalised; "." for none.
std::string join(std::span<const std::string> parts);
// An absolute path: the parts taken from right to left until one is absolute,
// in front of them `cwd` when none is; normalised, without a trailing slash.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);

}  // namespace tamri::posix_path
