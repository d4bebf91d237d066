// The command lines that start a Windows installer and ask it to start the
// program again afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/updater_settings.h"
#include "update/package.h"

namespace tamri {

struct InstallerCommand {
    std::string program;
    std::string parameters;  // one command-line text
};

// One argument by the Windows command-line rules: wrapped in double quotes
// when empty or holding a space, a tab or '/'; a double quote becomes \" with
// the backslashes before it doubled, and so do the backslashes before a
// closing quote.
std::string quote_windows_argument(std::string_view arg);

// One argument inside an installer property value: four double quotes for
// an empty one; one holding a space or a double quote gets every quote as
// four quotes and is wrapped in two quotes on each side (an "-name=value"
// argument only after its first '='); others stay as they are.
std::string escape_installer_property_argument(std::string_view arg);

// `system_root`: the SYSTEMROOT environment value, when set.
InstallerCommand installer_command(const InstallerFile& installer, InstallMode mode,
                                   std::span<const std::string> launch_args,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::string>& system_root);

}  // namespace tamri
