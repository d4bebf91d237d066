// What the system's package manager records of the programs it installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamri {

// The files the system's package manager installed for `package`, one path a
// line, when it has that package installed; nothing otherwise.
std::optional<std::string> installed_package_files(std::string_view package);

}  // namespace tamri
