// What a downloaded update package is, and turning it into an installer
// file in a new temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/random.h"
#include "update/installer_kind.h"

namespace tamri {

inline constexpr std::string_view kInvalidUpdaterBinaryFormat = "invalid updater binary format";
inline constexpr std::string_view kNoInstallerInArchive =
    "binary for the current target not found in the archive";

enum class PackageKind { nsis, msi, zip, unknown };

// Decided by the first bytes only.
PackageKind package_kind(std::span<const std::uint8_t> package);

struct InstallerFile {
    InstallerKind kind;
    std::filesystem::path path;  // absolute
};

struct PackageNames {
    std::string_view product;  // "Lumeno AI"
    std::string_view version;  // the offer's version
};

// Creates "{product}-{version}-updater-" followed by 6 random letters and
// digits in `temp_root` (made absolute), drawing again while the name exists.
Result<std::filesystem::path> create_update_folder(const std::filesystem::path& temp_root,
                                                   const PackageNames& names, RandomSource& random);

// The first of `files` (an archive's files as extracted into `folder`,
// relative to it, in the archive's order) that lies in the folder itself and
// whose extension is exactly "exe" or "msi". The archive's order, not the
// order the system lists the folder in, makes the choice the same
// everywhere.
Result<InstallerFile> choose_installer(const std::filesystem::path& folder,
                                       std::span<const std::filesystem::path> files);

// Decides the kind, creates the update folder and writes the installer
// ("{product}-{version}-installer.exe" / ".msi") or extracts the archive
// into it. The package is written from where it lies.
Result<InstallerFile> prepare_installer(std::span<const std::uint8_t> package,
                                        const std::filesystem::path& temp_root,
                                        const PackageNames& names, RandomSource& random);

}  // namespace tamri
