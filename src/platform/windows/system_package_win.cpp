#include "platform/system_package.h"

namespace tamri {

// Windows has no system package manager that installs this program: it comes
// with an installer of its own or as an app package.
std::optional<std::string> installed_package_files(std::string_view) {
    return std::nullopt;
}

}  // namespace tamri
