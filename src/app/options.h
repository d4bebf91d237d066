// The two facts that shape a start.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamri {

inline constexpr std::string_view kMinimizedArgument = "--minimized";
inline constexpr std::string_view kPackageFolderMarker = "\\windowsapps\\";

struct SetupOptions {
    bool start_minimized = false;
    bool packaged_install = false;
};

// True when one argument (the program path included) is exactly "--minimized".
bool wants_minimized_start(std::span<const std::string> arguments);
// True when the executable lies below a folder named WindowsApps, any case.
bool is_packaged_install(const std::optional<std::string>& executable_path);

SetupOptions read_setup_options(std::span<const std::string> arguments,
                                const std::optional<std::string>& executable_path);

}  // namespace tamri
