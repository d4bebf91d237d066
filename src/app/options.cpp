#include "app/options.h"

#include <algorithm>

#include "base/utf8.h"

namespace tamri {

bool wants_minimized_start(std::span<const std::string> arguments) {
    return std::ranges::any_of(arguments,
                               [](const std::string& a) { return a == kMinimizedArgument; });
}

bool is_packaged_install(const std::optional<std::string>& executable_path) {
    if (!executable_path) return false;
    // ASCII lower-casing is enough: no non-ASCII character lower-cases into
    // the marker's letters or backslashes, so full Unicode lower-casing
    // cannot create or break a match.
    std::string text = to_valid_utf8(*executable_path);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text.find(kPackageFolderMarker) != std::string::npos;
}

bool is_system_package_install(
    const std::optional<std::string>& executable_path,
    const std::function<std::optional<std::string>()>& package_files) {
    // Only the system's own tree; a copy unpacked anywhere else (or a build
    // folder) keeps updating itself even while the package is installed.
    if (!executable_path || !executable_path->starts_with("/usr/")) return false;
    const std::optional<std::string> files = package_files();
    if (!files) return false;
    std::string_view rest = *files;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (rest.substr(0, end) == *executable_path) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

bool updates_itself(const SetupOptions& options) {
    return !options.packaged_install && !options.system_package;
}

SetupOptions read_setup_options(
    std::span<const std::string> arguments, const std::optional<std::string>& executable_path,
    const std::function<std::optional<std::string>()>& package_files) {
    return {wants_minimized_start(arguments), is_packaged_install(executable_path),
            is_system_package_install(executable_path, package_files),
            read_graphics_request(arguments)};
}

}  // namespace tamri
