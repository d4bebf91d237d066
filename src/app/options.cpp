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

SetupOptions read_setup_options(std::span<const std::string> arguments,
                                const std::optional<std::string>& executable_path) {
    return {wants_minimized_start(arguments), is_packaged_install(executable_path)};
}

}  // namespace tamri
