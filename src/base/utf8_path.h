// UTF-8 text as a file-system path and back. A path made from a plain
// std::string takes the bytes in the system's narrow code page on Windows,
// which mangles every non-ASCII letter; these read and write UTF-8 on every
// system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamri {

std::filesystem::path utf8_path(std::string_view text);
std::string path_text(const std::filesystem::path& path);

}  // namespace tamri
