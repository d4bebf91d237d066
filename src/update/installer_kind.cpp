/*
 * Maps installer kinds to and from their names and reads the kind fixed at build time. An unknown
 * build value stops compilation, so at run time only the parser's other callers can meet its
 * error.
 */
#include "update/installer_kind.h"

#include <string>

#include "config/build_settings.h"

namespace tamri {
namespace {

// Must accept the same names as parse_installer_kind, since this_build_installer_kind dereferences
// that result without a check.
constexpr bool is_kind_name(std::string_view name) {
    return name.empty() || name == "nsis" || name == "msi";
}
static_assert(is_kind_name(build_settings::kInstallerKind),
              "TAMRI_INSTALLER_KIND must be nsis, msi or empty");

}  // namespace

std::string_view installer_kind_name(std::optional<InstallerKind> kind) {
    if (!kind) return "unknown";
    return *kind == InstallerKind::nsis ? "nsis" : "msi";
}

Result<std::optional<InstallerKind>> parse_installer_kind(std::string_view name) {
    // No kind is a success holding an empty optional, distinct from the error for an unknown name.
    if (name.empty()) return std::optional<InstallerKind>();
    if (name == "nsis") return std::optional<InstallerKind>(InstallerKind::nsis);
    if (name == "msi") return std::optional<InstallerKind>(InstallerKind::msi);
    return fail("unknown installer kind: " + std::string(name));
}

std::optional<InstallerKind> this_build_installer_kind() {
    return *parse_installer_kind(build_settings::kInstallerKind);
}

}  // namespace tamri
