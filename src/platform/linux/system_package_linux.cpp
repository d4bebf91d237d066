#include "platform/system_package.h"

#include <fstream>
#include <iterator>

namespace tamri {

std::optional<std::string> installed_package_files(std::string_view package) {
    // dpkg's own record of an installed package's files. A package of any
    // other manager is not known here, and such a shell updates itself.
    std::ifstream list("/var/lib/dpkg/info/" + std::string(package) + ".list", std::ios::binary);
    if (!list) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()};
    if (list.bad()) return std::nullopt;
    return text;
}

}  // namespace tamri
