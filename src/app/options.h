// The two facts that shape a start.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/portable/graphics_mode.h"

namespace tamri {

inline constexpr std::string_view kMinimizedArgument = "--minimized";
inline constexpr std::string_view kPackageFolderMarker = "\\windowsapps\\";

struct SetupOptions {
    bool start_minimized = false;
    bool packaged_install = false;
    // Installed by the system's package manager, which also updates it.
    bool system_package = false;
    // "--safe-graphics" or "--no-safe-graphics", the later of the two.
    GraphicsRequest graphics_request = GraphicsRequest::kNone;
};

// Whether the shell looks for updates itself: not when a package does it.
bool updates_itself(const SetupOptions& options);

// True when one argument (the program path included) is exactly "--minimized".
bool wants_minimized_start(std::span<const std::string> arguments);
// True when the executable lies below a folder named WindowsApps, any case.
bool is_packaged_install(const std::optional<std::string>& executable_path);

// True when the executable lies under /usr/ and the system's record of the
// package's files (read only then) names it.
bool is_system_package_install(
    const std::optional<std::string>& executable_path,
    const std::function<std::optional<std::string>()>& package_files);

SetupOptions read_setup_options(
    std::span<const std::string> arguments, const std::optional<std::string>& executable_path,
    const std::function<std::optional<std::string>()>& package_files);

}  // namespace tamri
